/*
 * Checks how a resource type and its attributes become a service, a label and a one-line summary.
 * The builders at the top make literal and expression attributes, which then go through describe()
 * or straight into literalText(). Types with a catalog row take their texts from that row; other
 * types get a service by prefix and a label derived from the words of the type. Further cases fix
 * the table sizes, the sort order, the number format and the name and default attributes.
 */
#include "helper/catalog/catalog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>
#include <vector>

namespace tfh {
namespace {

// `v` is a by-value parameter that dies on return, while `a.value` is made from a view of it.
// ownStrings() therefore has to run inside this function, and after both the name and the value
// are set.
Attr literal(std::string_view name, LiteralValue v) {
  Attr a;
  a.name = name;
  a.kind = "literal";
  a.value = viewOf(v);
  a.ownStrings();
  return a;
}
// The view is turned into a std::string so that the literal takes the string form of LiteralValue;
// num and boolean pass their own type in the same way.
Attr str(std::string_view name, std::string_view v) { return literal(name, std::string(v)); }
Attr num(std::string_view name, double v) { return literal(name, v); }
Attr boolean(std::string_view name, bool v) { return literal(name, v); }
// Leaves `value` unset: an expression has no literal text, so summaries must treat it like a
// missing attribute.
Attr expr(std::string_view name) {
  Attr a;
  a.name = name;
  a.kind = "expression";
  a.ownStrings();
  return a;
}

// Guards against a row or word being added or lost unnoticed. Whoever changes the tables has to
// update these counts. Of the 73 words, 37 are shown simply in upper case, and the other 36 have a
// display form of their own.
TEST(Catalog, TableShape) {
  EXPECT_EQ(resInfos().size(), 17u);
  EXPECT_EQ(labelWords().size(), 73u);
  size_t upper = 0;
  for (const auto& [word, display] : labelWords()) {
    std::string up;
    // The cast to unsigned char is needed because toupper has undefined behaviour for negative
    // values other than EOF, and plain char may be signed.
    for (char c : word) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (display == up) ++upper;
  }
  EXPECT_EQ(upper, 37u);
}

// Byte order puts a shorter name before a longer one that begins with it, so aws_lb comes before
// aws_lb_target_group. Each listed type must also carry the service and label of its row in
// resInfos().
TEST(Catalog, TypesSortedByByteOrder) {
  const std::vector<std::string_view> want = {"aws_db_instance",
                                              "aws_db_subnet_group",
                                              "aws_ecs_cluster",
                                              "aws_ecs_service",
                                              "aws_iam_policy",
                                              "aws_iam_role",
                                              "aws_instance",
                                              "aws_kms_key",
                                              "aws_lambda_function",
                                              "aws_lb",
                                              "aws_lb_target_group",
                                              "aws_route53_record",
                                              "aws_route53_zone",
                                              "aws_s3_bucket",
                                              "aws_security_group",
                                              "aws_subnet",
                                              "aws_vpc"};
  std::vector<std::string_view> got;
  for (const TypeInfo& t : typeInfos()) {
    got.push_back(t.type);
    // at() throws when the type has no row, so a listed type that is unknown to the table fails
    // the test here.
    const ResInfo& row = resInfos().at(std::string(t.type));
    EXPECT_EQ(t.service, row.service);
    EXPECT_EQ(t.label, row.label);
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(typeInfos().front().service, "rds");
  EXPECT_EQ(typeInfos().front().label, "RDS instance");
  EXPECT_EQ(typeInfos().back().label, "VPC");
}

// These types have no catalog row, so the label is built from the type: drop a leading provider
// word, drop a kubernetes API version, turn underscores into blanks, swap in display words and
// capitalise the start. For example, kubernetes_deployment_v1 loses both ends and becomes
// "Deployment". An empty word still yields its blank, which is why aws_x__y has two blanks. In
// kubernetes_v1 the version is all that remains after the provider word, so it stays as "V1".
TEST(Catalog, DescribeTypesOutsideTheCatalog) {
  struct Case {
    std::string_view type, service, label;
  };
  const Case cases[] = {
      {"aws_nat_gateway", "vpc", "NAT gateway"},
      {"aws_route53_health_check", "route53", "Route53 health check"},
      {"azurerm_mssql_database", "azure-sql", "SQL database"},
      {"kubernetes_deployment_v1", "k8s-deploy", "Deployment"},
      {"kubernetes_horizontal_pod_autoscaler_v2beta2", "k8s-hpa", "Horizontal pod autoscaler"},
      {"cloudflare_zero_trust_tunnel_cloudflared", "cf-tunnel", "Zero trust tunnel cloudflared"},
      {"helm_release", "helm", "Helm release"},
      {"random_password", "", "Random password"},
      {"aws_x__y", "", "X  y"},
      // Only kubernetes types lose their API version.
      {"google_x_v2", "", "X v2"},
      {"kubernetes_x_v2", "k8s-logo", "X"},
      {"kubernetes_x_v2beta", "k8s-logo", "X v2beta"},
      {"kubernetes_x_v", "k8s-logo", "X v"},
      {"kubernetes_x_v1_v2", "k8s-logo", "X v1"},
      {"kubernetes_v1", "k8s-logo", "V1"},
      // Display words apply to every word; capitalisation only to the first.
      {"aws_ec2_transit_gateway", "tgw", "EC2 transit gateway"},
      {"aws_apigatewayv2_api", "apigateway", "API Gateway v2 API"},
      {"google_pubsub_topic", "gcp-integration", "Pub/Sub topic"},
      {"aws_sfn_state_machine", "stepfunctions", "Step Functions state machine"},
      {"aws_iam_instance_profile", "iam", "IAM instance profile"},
      {"azurerm_cosmosdb_account", "azure-cosmos", "Cosmos DB account"},
      {"cloudflare_d1_database", "cf-d1", "D1 database"},
      {"aws_s3_bucket_policy", "s3", "S3 bucket policy"},
      {"google_cloud_run_service", "gcp-run", "Cloud Run service"},
      // Only one provider word, only at the very start.
      {"aws_aws_thing", "", "Aws thing"},
      {"x_aws_y", "", "X aws y"},
      {"aws", "", "Aws"},
      {"aws_", "", ""},
      {"", "", ""},
      {"_x", "", " x"},
      {"AWS_VPC", "", "AWS VPC"},
      {"1abc_def", "", "1abc def"},
      {"aws_Instance", "", "Instance"},
  };
  for (const Case& c : cases) {
    // The attributes are real literals that some catalog rows do use, such as cidr_block for
    // aws_subnet. An empty summary therefore shows that a type without a row ignores its
    // attributes.
    Description d = describe(c.type, {str("name", "n"), str("cidr_block", "10.0.0.0/16")});
    EXPECT_EQ(d.service, c.service) << c.type;
    EXPECT_EQ(d.label, c.label) << c.type;
    EXPECT_EQ(d.summary, "") << c.type;
  }
}

// A summary consists of groups joined by a middle dot, and a group consists of pieces joined by a
// blank. For aws_db_instance, engine and engine_version form the first group and instance_class
// the second, giving "postgres 16.3 · db.t4g.micro". The row decides the order, not the attribute
// list. A piece without text also drops its suffix, and an empty group drops its separator, so no
// stray " MB" or dot is left behind.
TEST(Catalog, DescribeSummaries) {
  struct Case {
    const char* what;
    std::string_view type;
    std::vector<Attr> attrs;
    std::string_view service, label, summary;
  };
  const Case cases[] = {
      {"two groups",
       "aws_lambda_function",
       {str("runtime", "nodejs20.x"), num("memory_size", 512)},
       "lambda",
       "Lambda function",
       "nodejs20.x \u00b7 512 MB"},
      {"expression drops its piece and suffix",
       "aws_lambda_function",
       {str("runtime", "nodejs20.x"), expr("memory_size")},
       "lambda",
       "Lambda function",
       "nodejs20.x"},
      {"only the second group",
       "aws_lambda_function",
       {num("memory_size", 128)},
       "lambda",
       "Lambda function",
       "128 MB"},
      {"pieces of one group joined by a blank",
       "aws_db_instance",
       {str("engine", "postgres"), str("engine_version", "16.3"),
        str("instance_class", "db.t4g.micro")},
       "rds",
       "RDS instance",
       "postgres 16.3 \u00b7 db.t4g.micro"},
      {"source order does not matter",
       "aws_db_instance",
       {str("instance_class", "db.t4g.micro"), str("engine_version", "16.3"),
        str("engine", "postgres")},
       "rds",
       "RDS instance",
       "postgres 16.3 \u00b7 db.t4g.micro"},
      {"one literal",
       "aws_db_instance",
       {expr("engine"), str("instance_class", "db.t4g.micro")},
       "rds",
       "RDS instance",
       "db.t4g.micro"},
      {"missing first piece",
       "aws_db_instance",
       {str("engine_version", "16.3")},
       "rds",
       "RDS instance",
       "16.3"},
      {"literal zero",
       "aws_ecs_service",
       {num("desired_count", 0)},
       "ecs",
       "ECS service",
       "0 tasks"},
      {"both groups",
       "aws_ecs_service",
       {str("launch_type", "FARGATE"), num("desired_count", 3)},
       "ecs",
       "ECS service",
       "FARGATE \u00b7 3 tasks"},
      {"empty string contributes nothing",
       "aws_ecs_service",
       {str("launch_type", ""), num("desired_count", 2)},
       "ecs",
       "ECS service",
       "2 tasks"},
      {"row without parts", "aws_ecs_cluster", {str("name", "main")}, "ecs", "ECS cluster", ""},
      {"row without parts",
       "aws_db_subnet_group",
       {str("name", "db"), str("description", "x")},
       "rds",
       "DB subnet group",
       ""},
      {"no literals", "aws_instance", {expr("instance_type")}, "ec2", "EC2 instance", ""},
      {"no attributes", "aws_vpc", {}, "vpc", "VPC", ""},
      {"bool literal",
       "aws_security_group",
       {boolean("description", true)},
       "sg",
       "Security group",
       "true"},
      {"number literal", "aws_lb_target_group", {num("port", 8080)}, "elb", "Target group", "8080"},
      {"two groups, same attribute order as the row",
       "aws_route53_record",
       {str("name", "www"), str("type", "A")},
       "route53",
       "DNS record",
       "A \u00b7 www"},
      {"catalog row wins over services",
       "aws_subnet",
       {str("cidr_block", "10.0.1.0/24")},
       "subnet",
       "Subnet",
       "10.0.1.0/24"},
  };
  // `what` names the case in a failure message, because many cases share one type.
  for (const Case& c : cases) {
    Description d = describe(c.type, c.attrs);
    EXPECT_EQ(d.service, c.service) << c.what;
    EXPECT_EQ(d.label, c.label) << c.what;
    EXPECT_EQ(d.summary, c.summary) << c.what;
  }
}

// Numbers are written with the fewest digits that still identify the double, and without an
// exponent. So 1e21 becomes a 1 with 21 zeros, 1e-7 becomes 0.0000001, and 0.1 + 0.2 keeps its
// trailing 4. Negative zero keeps its sign.
TEST(Catalog, LiteralText) {
  const std::vector<Attr> attrs = {
      expr("a"),
      str("a", "first"),
      str("a", "second"),
      boolean("b", false),
      num("c", -3),
      num("d", 0.5),
      num("e", 1e21),
      str("f", ""),
      num("g", 0.1 + 0.2),
      num("h", 1e-7),
      num("i", 123456789012345680000.0),
      num("j", -0.0),
      num("k", 2.5e-3),
  };
  struct Case {
    std::string_view name, want;
  };
  // "f" holds an empty string and "missing" does not exist, yet both give "". A caller cannot tell
  // the two apart from the text alone.
  const Case cases[] = {
      {"a", "first"},  // expressions are skipped, the first literal wins
      {"b", "false"},     {"c", "-3"},
      {"d", "0.5"},       {"e", "1000000000000000000000"},
      {"f", ""},          {"g", "0.30000000000000004"},
      {"h", "0.0000001"}, {"i", "123456789012345680000"},
      {"j", "-0"},        {"k", "0.0025"},
      {"missing", ""},    {"A", ""},  // names are exact
  };
  for (const Case& c : cases) EXPECT_EQ(literalText(attrs, c.name), c.want) << c.name;
  EXPECT_EQ(literalText({}, "a"), "");
  // Only a literal kind with a value counts.
  Attr noValue = expr("x");
  // Two half-literals come before the real one: the first has the kind but no value, the second a
  // value but the wrong kind. Both must be passed over so that "lit" is found.
  noValue.kind = "literal";
  Attr exprWithValue = str("x", "expr");
  exprWithValue.kind = "expression";
  EXPECT_EQ(literalText({noValue, exprWithValue, str("x", "lit")}, "x"), "lit");
  EXPECT_EQ(numberText(512), "512");
  EXPECT_EQ(numberText(0), "0");
  EXPECT_EQ(numberText(100), "100");
  EXPECT_EQ(numberText(12.5), "12.5");
  // The largest double is about 1.7976931348623157e308: 17 significant digits followed by 292
  // zeros make 309 digits in full.
  EXPECT_EQ(numberText(std::numeric_limits<double>::max()),
            "17976931348623157" + std::string(292, '0'));
  // The smallest positive double is about 4.94e-324, and the single digit 5 is enough to identify
  // it. It stands at the 324th decimal place, hence the 323 zeros before it.
  EXPECT_EQ(numberText(-std::numeric_limits<double>::denorm_min()),
            "-0." + std::string(323, '0') + "5");
}

// The cut comes after the first underscore and no later, so aws_db_instance keeps "db_instance".
// Without an underscore the type is returned whole, and a trailing underscore leaves an empty
// name.
TEST(Catalog, ShortName) {
  struct Case {
    std::string_view type, want;
  };
  const Case cases[] = {
      {"aws_instance", "instance"},
      {"aws_db_instance", "db_instance"},
      {"helm_release", "release"},
      {"noprefix", "noprefix"},
      {"", ""},
      {"_x", "x"},
      {"x_", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shortName(c.type), c.want) << c.type;
}

// Fixes which attribute carries a resource's name and which attributes have a default value.
// Lookups are exact in case, and a type without an entry gives an empty container.
TEST(Catalog, NameAndDefaultAttrs) {
  struct Case {
    std::string_view type, attr;
  };
  const Case names[] = {
      {"aws_s3_bucket", "bucket"},       {"aws_iam_role", "name"},
      {"aws_db_instance", "identifier"}, {"aws_lambda_function", "function_name"},
      {"aws_security_group", "name"},    {"aws_lb", "name"},
      {"aws_lb_target_group", "name"},
  };
  for (const Case& c : names) {
    // The size is asserted first because the next line reads element 0, which would be out of
    // range for an empty list.
    ASSERT_EQ(nameAttrs(c.type).size(), 1u) << c.type;
    EXPECT_EQ(nameAttrs(c.type)[0], c.attr) << c.type;
  }
  EXPECT_TRUE(nameAttrs("aws_instance").empty());
  EXPECT_TRUE(nameAttrs("AWS_S3_BUCKET").empty());

  using M = std::map<std::string, std::string>;
  // The extra parentheses keep the preprocessor from splitting the braced initialiser at its
  // comma.
  EXPECT_EQ(defaultAttrs("aws_db_instance"), (M{{"instance_class", "db.t4g.micro"}}));
  EXPECT_EQ(defaultAttrs("aws_instance"), (M{{"instance_type", "t3.micro"}}));
  EXPECT_TRUE(defaultAttrs("aws_vpc").empty());
  EXPECT_TRUE(defaultAttrs("").empty());
}

// A default-constructed lookup stands for having no attributes at all. The service must still come
// from the row, and the summary must stay empty.
TEST(Catalog, DescribeWithoutLookup) {
  Description d = describe("aws_instance", LiteralTextOf());
  EXPECT_EQ(d.service, "ec2");
  EXPECT_EQ(d.summary, "");
}

// Types come in at any length, so a name of about a million characters has to work too. The
// provider word and "_v1" are cut off and capitalising changes no length, which leaves exactly the
// 1 << 20 letters.
TEST(Catalog, VeryLongType) {
  std::string t = "kubernetes_" + std::string(1 << 20, 'a') + "_v1";
  Description d = describe(t, std::vector<Attr>{});
  EXPECT_EQ(d.service, "k8s-logo");
  EXPECT_EQ(d.label.size(), (1u << 20));
  // Nothing but underscores: no provider word is dropped, and each underscore turns into one
  // blank, so the length stays the same.
  std::string many(1 << 20, '_');
  EXPECT_EQ(describe(many, std::vector<Attr>{}).label, std::string(1 << 20, ' '));
}

}  // namespace
}  // namespace tfh
