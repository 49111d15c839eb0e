/*
 * Checks the link tables from both sides. Placement links say where a resource sits, reference
 * links say what else it points to, and linksBetween() joins the two for a pair of types. The
 * merge rule is also tested alone with hand-made links, so its edge cases do not depend on table
 * contents. Lookups are exact in case, and the direction from source to target matters.
 */
#include "helper/catalog/links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tfh {
namespace {

// A null pointer is the answer for a pair without a placement, whether the types are unknown,
// reversed or differ in case.
TEST(Links, PlaceLinks) {
  struct Case {
    std::string_view from, to;
    bool found;
    Link link;
  };
  const Case cases[] = {
      {"aws_instance", "aws_subnet", true, {"subnet_id", "single", "id"}},
      {"aws_nat_gateway", "aws_subnet", true, {"subnet_id", "single", "id"}},
      {"aws_lb", "aws_subnet", true, {"subnets", "list", "id"}},
      {"aws_db_subnet_group", "aws_subnet", true, {"subnet_ids", "list", "id"}},
      {"aws_db_instance", "aws_db_subnet_group", true, {"db_subnet_group_name", "single", "name"}},
      {"aws_subnet", "aws_vpc", true, {"vpc_id", "single", "id"}},
      {"aws_security_group", "aws_vpc", true, {"vpc_id", "single", "id"}},
      {"aws_lb_target_group", "aws_vpc", true, {"vpc_id", "single", "id"}},
      {"aws_internet_gateway", "aws_vpc", true, {"vpc_id", "single", "id"}},
      {"aws_route_table", "aws_vpc", true, {"vpc_id", "single", "id"}},
      // An instance sits in a subnet, never directly in a VPC.
      {"aws_instance", "aws_vpc", false, {}},
      {"aws_subnet", "aws_instance", false, {}},
      {"aws_Instance", "aws_subnet", false, {}},
      {"aws_instance", "aws_Subnet", false, {}},
      {"", "", false, {}},
  };
  for (const Case& c : cases) {
    const Link* l = placeLink(c.from, c.to);
    // The assertion stops the test on a mismatch. For cases with `found` false, `link` is a mere
    // filler and is not compared.
    ASSERT_EQ(l != nullptr, c.found) << c.from << " in " << c.to;
    if (l) {
      EXPECT_EQ(*l, c.link) << c.from << " in " << c.to;
    }
  }
}

// A type that is placed nowhere and a type that is unknown both give an empty map, so callers can
// loop over the result without a check.
TEST(Links, PlaceParentsAscending) {
  const auto& parents = placeParents("aws_subnet");
  ASSERT_EQ(parents.size(), 1u);
  EXPECT_EQ(parents.begin()->first, "aws_vpc");
  EXPECT_TRUE(placeParents("aws_vpc").empty());
  EXPECT_TRUE(placeParents("nothing").empty());
}

// One attribute can need a different suffix for each target: target_id takes the arn of a Lambda
// function but the id of an instance. The last two checks show that links do not work backwards
// and that a placement such as aws_instance in aws_subnet is not listed as a reference.
TEST(Links, RefLinks) {
  using L = std::vector<Link>;
  EXPECT_EQ(
      refLinks("aws_db_instance", "aws_kms_key"),
      (L{{"kms_key_id", "single", "arn"}, {"performance_insights_kms_key_id", "single", "arn"}}));
  EXPECT_EQ(refLinks("aws_lb_target_group_attachment", "aws_lambda_function"),
            (L{{"target_id", "single", "arn"}}));
  EXPECT_EQ(refLinks("aws_lb_target_group_attachment", "aws_instance"),
            (L{{"target_id", "single", "id"}}));
  EXPECT_EQ(refLinks("aws_instance", "aws_iam_instance_profile"),
            (L{{"iam_instance_profile", "single", "name"}}));
  EXPECT_TRUE(refLinks("aws_kms_key", "aws_db_instance").empty());
  EXPECT_TRUE(refLinks("aws_instance", "aws_subnet").empty());
}

// The subnet cases get their link from the placement table, the key cases from the reference
// table. Where both tables are empty for a pair, the result is an empty vector.
TEST(Links, LinksBetweenMergesBothTables) {
  using L = std::vector<Link>;
  struct Case {
    std::string_view from, to;
    L want;
  };
  const Case cases[] = {
      {"aws_db_instance",
       "aws_kms_key",
       {{"kms_key_id", "single", "arn"}, {"performance_insights_kms_key_id", "single", "arn"}}},
      {"aws_db_instance", "aws_db_subnet_group", {{"db_subnet_group_name", "single", "name"}}},
      {"aws_instance", "aws_security_group", {{"vpc_security_group_ids", "list", "id"}}},
      {"aws_db_instance", "aws_security_group", {{"vpc_security_group_ids", "list", "id"}}},
      {"aws_lambda_function", "aws_iam_role", {{"role", "single", "arn"}}},
      {"aws_lb_target_group_attachment",
       "aws_lb_target_group",
       {{"target_group_arn", "single", "arn"}}},
      {"aws_instance", "aws_subnet", {{"subnet_id", "single", "id"}}},
      {"aws_s3_bucket", "aws_vpc", {}},
      {"aws_instance", "aws_vpc", {}},
      {"aws_Instance", "aws_security_group", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(linksBetween(c.from, c.to), c.want) << c.from << " -> " << c.to;
}

// Equality covers all three fields. `sameAttr` shares the attribute and suffix with `place` but
// has the form "list", so `place` is still added after it. When an equal entry already exists, the
// list stays as it is, wherever that entry stands.
TEST(Links, MergeSkipsAPlacementEqualToAReference) {
  using L = std::vector<Link>;
  const Link place{"vpc_id", "single", "id"};
  const Link sameAttr{"vpc_id", "list", "id"};
  EXPECT_EQ(mergeLinks({}, nullptr), L{});
  EXPECT_EQ(mergeLinks({}, &place), L{place});
  EXPECT_EQ(mergeLinks({place}, &place), L{place});
  EXPECT_EQ(mergeLinks({sameAttr, place}, &place), (L{sameAttr, place}));
  EXPECT_EQ(mergeLinks({sameAttr}, &place), (L{sameAttr, place}));
  EXPECT_EQ(mergeLinks({sameAttr}, nullptr), L{sameAttr});
}

// Null means that the type has no entry, which is different from an empty list. The names inside
// an entry are compared in order.
TEST(Links, BlockAttrTable) {
  using V = std::vector<std::string>;
  struct Case {
    std::string_view type;
    bool found;
    V want;
  };
  const Case cases[] = {
      {"aws_security_group", true, {"egress", "ingress"}},
      {"aws_default_security_group", true, {"egress", "ingress"}},
      {"aws_network_acl", true, {"egress", "ingress"}},
      {"aws_default_network_acl", true, {"egress", "ingress"}},
      {"aws_route_table", true, {"route"}},
      {"aws_default_route_table", true, {"route"}},
      {"aws_instance", false, {}},
      {"aws_Route_table", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    const V* got = blockAttrTable(c.type);
    ASSERT_EQ(got != nullptr, c.found) << c.type;
    if (got) {
      EXPECT_EQ(*got, c.want) << c.type;
    }
  }
}

// Attributes are collected over all source types and repeats are merged. aws_instance and
// aws_nat_gateway both use subnet_id, which appears once. In the list form, subnet_ids sorts
// before subnets because the byte for an underscore is smaller than that for "s".
TEST(Links, LinkAttrSets) {
  using V = std::vector<std::string>;
  EXPECT_EQ(linkAttrs("aws_subnet", "single"), V{"subnet_id"});
  EXPECT_EQ(linkAttrs("aws_subnet", "list"), (V{"subnet_ids", "subnets"}));
  EXPECT_EQ(linkAttrs("aws_db_subnet_group", "single"), V{"db_subnet_group_name"});
  EXPECT_EQ(linkAttrs("aws_vpc", "single"), V{"vpc_id"});
  EXPECT_TRUE(linkAttrs("aws_vpc", "list").empty());
  EXPECT_TRUE(linkAttrs("aws_instance", "single").empty());
}

}  // namespace
}  // namespace tfh
