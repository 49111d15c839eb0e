/*
 * Checks the lookup from resource type to service key against a simple reference scan. The scan
 * reads the same rows as the real lookup, so it can confirm the search method but not the table.
 * The contents are covered separately by fixed counts, uniqueness checks and a list of known
 * answers.
 */
#include "helper/catalog/services.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tfh {
namespace {

// The answer by the plain rule: visit every prefix, keep the strictly
// longest one the type starts with.
std::string_view serviceByScan(std::string_view type) {
  // Both start empty, so a type that matches no prefix yields "".
  std::string_view best, service;
  for (const ServiceRow& row : serviceRows()) {
    for (std::string_view p : row.prefixes) {
      // substr() shortens the range when the type is shorter than the prefix, so the comparison
      // simply fails. Two matching prefixes of equal length would be the same text, which
      // TableShape rules out, so ties need no rule.
      if (type.substr(0, p.size()) == p && p.size() > best.size()) {
        best = p;
        service = row.service;
      }
    }
  }
  return service;
}

// A prefix listed twice would make the answer depend on row order, so every prefix and every
// service key must be unique. The two totals have to be updated together with the table.
TEST(Services, TableShape) {
  size_t prefixes = 0;
  std::set<std::string_view> seenPrefixes, seenKeys;
  for (const ServiceRow& row : serviceRows()) {
    EXPECT_TRUE(seenKeys.insert(row.service).second) << "service key twice: " << row.service;
    EXPECT_FALSE(row.prefixes.empty()) << row.service;
    for (std::string_view p : row.prefixes) {
      ++prefixes;
      EXPECT_TRUE(seenPrefixes.insert(p).second) << "prefix twice: " << p;
    }
  }
  EXPECT_EQ(serviceRows().size(), 273u);
  EXPECT_EQ(prefixes, 437u);
}

// Each case runs through both functions, so a wrong expectation and a wrong lookup can be told
// apart. Matching is exact in case, and "aws_vp" shows that a partly typed prefix does not count.
TEST(Services, LongestPrefixWins) {
  struct Case {
    std::string_view type, service;
  };
  const Case cases[] = {
      {"aws_nat_gateway", "vpc"},
      {"aws_route53_health_check", "route53"},  // beats aws_route
      {"aws_route_table", "vpc"},
      {"azurerm_mssql_database", "azure-sql"},  // beats azurerm_mssql_
      {"azurerm_mssql_server", "azure-sqlserver"},
      {"azurerm_mssql_managed_instance", "azure-sqlmi"},
      {"kubernetes_deployment_v1", "k8s-deploy"},  // beats kubernetes_
      {"kubernetes_horizontal_pod_autoscaler_v2beta2", "k8s-hpa"},
      {"kubernetes_persistent_volume_claim_v1", "k8s-pvc"},
      {"kubernetes_persistent_volume_v1", "k8s-pv"},
      {"kubernetes_role_binding_v1", "k8s-rb"},
      {"kubernetes_something_new", "k8s-logo"},
      {"cloudflare_zero_trust_tunnel_cloudflared", "cf-tunnel"},
      {"cloudflare_zero_trust_list", "cf-zero-trust"},
      {"cloudflare_workers_kv_namespace", "cf-kv"},
      {"cloudflare_workers_script", "cf-workers"},
      {"cloudflare_zone", "cf-mark"},
      {"aws_vpc_security_group_ingress_rule", "sg"},
      {"aws_vpc_endpoint_service", "privatelink"},
      {"aws_vpc_ipam", "vpc"},
      {"aws_default_subnet", "subnet"},
      {"aws_default_vpc", "vpc"},
      {"aws_kinesis_firehose_delivery_stream", "firehose"},
      {"aws_kinesis_stream", "kinesis"},
      {"aws_cloudwatch_event_rule", "eventbridge"},
      {"aws_cloudwatch_metric_alarm", "cloudwatch"},
      {"google_compute_instance", "gcp-compute"},
      {"google_compute_disk", "gcp-disk"},
      {"google_compute_network", "gcp-network"},
      {"google_project_iam_member", "gcp-security"},
      {"google_project_service", "gcp-management"},
      {"helm_release", "helm"},
      {"random_password", ""},
      {"", ""},
      {"aws", ""},
      {"aws_", ""},
      {"AWS_VPC", ""},
      {"aws_Vpc", ""},
      {"aws_vp", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serviceOf(c.type), c.service) << c.type;
    EXPECT_EQ(serviceByScan(c.type), c.service) << c.type;
  }
}

// The indexed lookup must give the scan's answer for every prefix and for
// the types just around it.
TEST(Services, IndexAgreesWithScan) {
  for (const ServiceRow& row : serviceRows()) {
    for (std::string_view p : row.prefixes) {
      std::string s(p);
      // The probes sit at the edges of a match: the prefix itself, two longer types, one that is a
      // character short and must fall back to a shorter prefix or to none, and the prefix doubled.
      const std::string probes[] = {s, s + "x", s + "_", s.substr(0, s.size() - 1), s + s};
      for (const std::string& t : probes) EXPECT_EQ(serviceOf(t), serviceByScan(t)) << t;
      // No prefix that matches `s` can be longer than `s`, so its own row has to win.
      EXPECT_EQ(serviceOf(s), row.service) << s;
    }
  }
}

// The tail follows the prefix without an underscore, which shows that a match need not end at a
// word boundary, even in a type of over a million characters.
TEST(Services, VeryLongType) {
  std::string t = "kubernetes_deployment" + std::string(1 << 20, 'x');
  EXPECT_EQ(serviceOf(t), "k8s-deploy");
}

}  // namespace
}  // namespace tfh
