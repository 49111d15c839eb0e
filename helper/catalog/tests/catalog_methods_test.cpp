/*
 * Pins the exact JSON text that the catalog's writer functions put into a JsonWriter. Answers are
 * compared as whole strings, so key order and spacing count as part of the contract. A missing
 * placement or block table is written as null, while a pair of types without links gives an empty
 * array.
 */
#include "helper/catalog/catalog_methods.h"

#include <gtest/gtest.h>

#include <string>

namespace tfh {
namespace {

// Every call gets a fresh writer, so each result is one complete JSON text with nothing left from
// an earlier call.
template <class F>
std::string json(F&& f) {
  JsonWriter w;
  f(w);
  return w.take();
}

TEST(CatalogMethods, Types) {
  std::string got = json([](JsonWriter& w) { writeTypes(w); });
  // The two ends fix the row order and the key order; the rows between them are only counted.
  EXPECT_TRUE(got.starts_with(
      R"([{"type":"aws_db_instance","service":"rds","label":"RDS instance"},)"
      R"({"type":"aws_db_subnet_group","service":"rds","label":"DB subnet group"},)"))
      << got;
  EXPECT_TRUE(got.ends_with(R"(},{"type":"aws_vpc","service":"vpc","label":"VPC"}])")) << got;
  size_t rows = 0;
  // The search resumes one character after the last hit, otherwise the same row would be found
  // forever.
  for (size_t at = got.find("{\"type\""); at != std::string::npos;
       at = got.find("{\"type\"", at + 1))
    ++rows;
  EXPECT_EQ(rows, 17u);
}

TEST(CatalogMethods, Answers) {
  struct Case {
    const char* what;
    std::string got, want;
  };
  // All answers are computed while this array is built, before the first comparison runs.
  const Case cases[] = {
      {"place found", json([](JsonWriter& w) { writePlace(w, "aws_instance", "aws_subnet"); }),
       R"({"attr":"subnet_id","form":"single","suffix":"id"})"},
      {"place list", json([](JsonWriter& w) { writePlace(w, "aws_lb", "aws_subnet"); }),
       R"({"attr":"subnets","form":"list","suffix":"id"})"},
      {"place none", json([](JsonWriter& w) { writePlace(w, "aws_instance", "aws_vpc"); }), "null"},
      {"links two", json([](JsonWriter& w) { writeLinks(w, "aws_db_instance", "aws_kms_key"); }),
       R"([{"attr":"kms_key_id","form":"single","suffix":"arn"},)"
       R"({"attr":"performance_insights_kms_key_id","form":"single","suffix":"arn"}])"},
      {"links placement",
       json([](JsonWriter& w) { writeLinks(w, "aws_db_instance", "aws_db_subnet_group"); }),
       R"([{"attr":"db_subnet_group_name","form":"single","suffix":"name"}])"},
      {"links none", json([](JsonWriter& w) { writeLinks(w, "aws_s3_bucket", "aws_vpc"); }), "[]"},
      {"links empty params", json([](JsonWriter& w) { writeLinks(w, "", ""); }), "[]"},
      {"blockAttrs two", json([](JsonWriter& w) { writeBlockAttrs(w, "aws_security_group"); }),
       R"(["egress","ingress"])"},
      {"blockAttrs one", json([](JsonWriter& w) { writeBlockAttrs(w, "aws_route_table"); }),
       R"(["route"])"},
      {"blockAttrs none", json([](JsonWriter& w) { writeBlockAttrs(w, "aws_instance"); }), "null"},
      {"blockAttrs case", json([](JsonWriter& w) { writeBlockAttrs(w, "AWS_ROUTE_TABLE"); }),
       "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace
}  // namespace tfh
