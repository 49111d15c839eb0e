// End-to-end answers of the catalog methods: types, links, place and
// blockAttrs, through the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness.h"

namespace tfh::e2e {
namespace {

// The one answer both exchanges of the Types test expect. The adjacent raw pieces join into a
// single line with no break in it, and the id 1 is part of the text, so a request compared with it
// must carry id 1. Entries stand in byte order of the type name, and the service is not always
// readable from that name: aws_db_instance belongs to rds and aws_lb to elb.
const char* const kTypes =
    R"({"id":1,"result":[)"
    R"({"type":"aws_db_instance","service":"rds","label":"RDS instance"},)"
    R"({"type":"aws_db_subnet_group","service":"rds","label":"DB subnet group"},)"
    R"({"type":"aws_ecs_cluster","service":"ecs","label":"ECS cluster"},)"
    R"({"type":"aws_ecs_service","service":"ecs","label":"ECS service"},)"
    R"({"type":"aws_iam_policy","service":"iam","label":"IAM policy"},)"
    R"({"type":"aws_iam_role","service":"iam","label":"IAM role"},)"
    R"({"type":"aws_instance","service":"ec2","label":"EC2 instance"},)"
    R"({"type":"aws_kms_key","service":"kms","label":"KMS key"},)"
    R"({"type":"aws_lambda_function","service":"lambda","label":"Lambda function"},)"
    R"({"type":"aws_lb","service":"elb","label":"Load balancer"},)"
    R"({"type":"aws_lb_target_group","service":"elb","label":"Target group"},)"
    R"({"type":"aws_route53_record","service":"route53","label":"DNS record"},)"
    R"({"type":"aws_route53_zone","service":"route53","label":"Hosted zone"},)"
    R"({"type":"aws_s3_bucket","service":"s3","label":"S3 bucket"},)"
    R"({"type":"aws_security_group","service":"sg","label":"Security group"},)"
    R"({"type":"aws_subnet","service":"subnet","label":"Subnet"},)"
    R"({"type":"aws_vpc","service":"vpc","label":"VPC"}]})";

// The second request adds a params object naming aws_vpc and still expects the full list, so
// params neither filter the answer nor cause an error.
TEST(CatalogE2E, Types) {
  // Each row is a name, a request line and the answer expected for it.
  expectExchanges({
      {"types", R"({"id":1,"method":"types"})", kTypes},
      // Parameters mean nothing to types.
      {"types ignores params", R"({"id":1,"method":"types","params":{"type":"aws_vpc"}})", kTypes},
  });
}

// An answer is an array with one object per link, and finding nothing gives an empty array, not
// null or an error. A placement link counts as a link too: db_subnet_group_name is listed here and
// is also what place returns for the same pair of types.
TEST(CatalogE2E, Links) {
  // The negative rows pair up with positive ones. An aws_db_instance has two links to aws_kms_key,
  // but asking with from and to swapped gives []. An aws_instance links to aws_security_group, but
  // aws_Instance does not, because type names are compared with regard to case.
  expectExchanges({
      {"two reference links in table order",
       R"({"id":1,"method":"links","params":{"from":"aws_db_instance","to":"aws_kms_key"}})",
       R"({"id":1,"result":[{"attr":"kms_key_id","form":"single","suffix":"arn"},)"
       R"({"attr":"performance_insights_kms_key_id","form":"single","suffix":"arn"}]})"},
      {"placement link only",
       R"({"id":2,"method":"links","params":{"from":"aws_db_instance","to":"aws_db_subnet_group"}})",
       R"({"id":2,"result":[{"attr":"db_subnet_group_name","form":"single","suffix":"name"}]})"},
      {"list link",
       R"({"id":3,"method":"links","params":{"from":"aws_instance","to":"aws_security_group"}})",
       R"({"id":3,"result":[{"attr":"vpc_security_group_ids","form":"list","suffix":"id"}]})"},
      {"no link is an empty list",
       R"({"id":4,"method":"links","params":{"from":"aws_s3_bucket","to":"aws_vpc"}})",
       R"({"id":4,"result":[]})"},
      {"links are directed",
       R"({"id":5,"method":"links","params":{"from":"aws_kms_key","to":"aws_db_instance"}})",
       R"({"id":5,"result":[]})"},
      {"no params", R"({"id":6,"method":"links"})", R"({"id":6,"result":[]})"},
      {"exact type names",
       R"({"id":7,"method":"links","params":{"from":"aws_Instance","to":"aws_security_group"}})",
       R"({"id":7,"result":[]})"},
  });
}

// Unlike links, place answers with one object or null. An instance does link to a security group
// through vpc_security_group_ids, yet that is a reference and not a placement, so place answers
// null for the pair.
TEST(CatalogE2E, Place) {
  // The form tells whether the attribute holds one parent or several: subnet_id of an instance is
  // single, subnets of a load balancer is a list. Only a direct parent counts, so an instance
  // asked about a vpc gets null although it can sit in a subnet.
  expectExchanges({
      {"instance in subnet",
       R"({"id":1,"method":"place","params":{"type":"aws_instance","parent":"aws_subnet"}})",
       R"({"id":1,"result":{"attr":"subnet_id","form":"single","suffix":"id"}})"},
      {"instance not directly in a vpc",
       R"({"id":2,"method":"place","params":{"type":"aws_instance","parent":"aws_vpc"}})",
       R"({"id":2,"result":null})"},
      {"load balancer in subnets",
       R"({"id":3,"method":"place","params":{"type":"aws_lb","parent":"aws_subnet"}})",
       R"({"id":3,"result":{"attr":"subnets","form":"list","suffix":"id"}})"},
      {"db instance in subnet group",
       R"({"id":4,"method":"place","params":{"type":"aws_db_instance","parent":"aws_db_subnet_group"}})",
       R"({"id":4,"result":{"attr":"db_subnet_group_name","form":"single","suffix":"name"}})"},
      {"reference links are not placements",
       R"({"id":5,"method":"place","params":{"type":"aws_instance","parent":"aws_security_group"}})",
       R"({"id":5,"result":null})"},
      {"exact type names",
       R"({"id":6,"method":"place","params":{"type":"aws_Instance","parent":"aws_subnet"}})",
       R"({"id":6,"result":null})"},
  });
}

// Here null means that the type has no entry, where links would give an empty list. Missing params
// are answered the same way and are not an error.
TEST(CatalogE2E, BlockAttrs) {
  // The entries do not follow the list that types returns: aws_route_table has one without being
  // in that list, while aws_instance is in the list and has none. Names come in alphabetical
  // order, egress before ingress.
  expectExchanges({
      {"route table", R"({"id":1,"method":"blockAttrs","params":{"type":"aws_route_table"}})",
       R"({"id":1,"result":["route"]})"},
      {"security group", R"({"id":2,"method":"blockAttrs","params":{"type":"aws_security_group"}})",
       R"({"id":2,"result":["egress","ingress"]})"},
      {"network acl",
       R"({"id":3,"method":"blockAttrs","params":{"type":"aws_default_network_acl"}})",
       R"({"id":3,"result":["egress","ingress"]})"},
      {"type without entry", R"({"id":4,"method":"blockAttrs","params":{"type":"aws_instance"}})",
       R"({"id":4,"result":null})"},
      {"no params", R"({"id":5,"method":"blockAttrs"})", R"({"id":5,"result":null})"},
  });
}

}  // namespace
}  // namespace tfh::e2e
