/*
 * Tells what a resource type is called and sums up one resource in a line. describe looks the type
 * up in a fixed table: a hit gives the service, the label and the attribute groups that make up
 * the summary, while a miss takes the service from serviceOf, builds a label word by word in
 * labelOf and leaves the summary empty. The tables and the two patterns are function-local
 * statics, built on first use and only read afterwards, and initCatalog forces that build early.
 * The sorted type list is derived from the same fixed table, so a new row shows up in both.
 */
#include "helper/catalog/catalog.h"

#include "hcl/value.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "helper/catalog/services.h"

namespace tfh {

namespace {

// The last field of a row is a list of groups. describe joins the pieces of one group with a blank
// and the groups with a middle dot, so an aws_db_instance with engine "postgres", engine_version
// "16" and instance_class "db.t4g.micro" reads "postgres 16 · db.t4g.micro". The views in the rows
// point at string literals, which live as long as the program; text built at run time would need
// an owner.
StringTable<ResInfo> buildResInfos() {
  StringTable<ResInfo> t;
  t.emplace("aws_db_subnet_group", ResInfo{"rds", "DB subnet group", {}});
  t.emplace("aws_ecs_cluster", ResInfo{"ecs", "ECS cluster", {}});
  t.emplace("aws_vpc", ResInfo{"vpc", "VPC", {{{"cidr_block", ""}}}});
  t.emplace("aws_subnet", ResInfo{"subnet", "Subnet", {{{"cidr_block", ""}}}});
  t.emplace("aws_security_group", ResInfo{"sg", "Security group", {{{"description", ""}}}});
  t.emplace("aws_instance", ResInfo{"ec2", "EC2 instance", {{{"instance_type", ""}}}});
  t.emplace("aws_db_instance",
            ResInfo{"rds",
                    "RDS instance",
                    {{{"engine", ""}, {"engine_version", ""}}, {{"instance_class", ""}}}});
  t.emplace("aws_s3_bucket", ResInfo{"s3", "S3 bucket", {{{"bucket", ""}}}});
  t.emplace("aws_iam_role", ResInfo{"iam", "IAM role", {{{"name", ""}}}});
  t.emplace("aws_iam_policy", ResInfo{"iam", "IAM policy", {{{"name", ""}}}});
  // A suffix is appended directly after the text, so it brings its own leading blank: memory_size
  // 512 gives "512 MB".
  t.emplace("aws_lambda_function",
            ResInfo{"lambda", "Lambda function", {{{"runtime", ""}}, {{"memory_size", " MB"}}}});
  t.emplace("aws_ecs_service",
            ResInfo{"ecs", "ECS service", {{{"launch_type", ""}}, {{"desired_count", " tasks"}}}});
  t.emplace("aws_lb", ResInfo{"elb", "Load balancer", {{{"load_balancer_type", ""}}}});
  t.emplace("aws_lb_target_group", ResInfo{"elb", "Target group", {{{"port", ""}}}});
  t.emplace("aws_route53_zone", ResInfo{"route53", "Hosted zone", {{{"name", ""}}}});
  t.emplace("aws_route53_record",
            ResInfo{"route53", "DNS record", {{{"type", ""}}, {{"name", ""}}}});
  t.emplace("aws_kms_key", ResInfo{"kms", "KMS key", {{{"description", ""}}}});
  return t;
}

// Keys must be lower case and free of "_", because labelOf splits at "_" and looks each word up
// unchanged. An entry also matters for plain words that need a capital past the first position:
// with "run" listed, "google_cloud_run_service" becomes "Cloud Run service" rather than "Cloud run
// service".
StringTable<std::string> buildLabelWords() {
  return {
      {"acm", "ACM"},
      {"ai", "AI"},
      {"ami", "AMI"},
      {"api", "API"},
      {"arn", "ARN"},
      {"d1", "D1"},
      {"db", "DB"},
      {"dns", "DNS"},
      {"ebs", "EBS"},
      {"ec2", "EC2"},
      {"ecr", "ECR"},
      {"ecs", "ECS"},
      {"efs", "EFS"},
      {"eip", "EIP"},
      {"eks", "EKS"},
      {"gke", "GKE"},
      {"iam", "IAM"},
      {"ip", "IP"},
      {"kms", "KMS"},
      {"kv", "KV"},
      {"lb", "LB"},
      {"mq", "MQ"},
      {"msk", "MSK"},
      {"nat", "NAT"},
      {"nsg", "NSG"},
      {"r2", "R2"},
      {"rds", "RDS"},
      {"s3", "S3"},
      {"sns", "SNS"},
      {"sql", "SQL"},
      {"ssl", "SSL"},
      {"sqs", "SQS"},
      {"ssm", "SSM"},
      {"tls", "TLS"},
      {"vm", "VM"},
      {"vpc", "VPC"},
      {"waf", "WAF"},
      {"apigateway", "API Gateway"},
      {"apigatewayv2", "API Gateway v2"},
      {"appconfig", "AppConfig"},
      {"appsync", "AppSync"},
      {"bigquery", "BigQuery"},
      {"bigtable", "Bigtable"},
      {"cloudformation", "CloudFormation"},
      {"cloudfront", "CloudFront"},
      {"cloudtrail", "CloudTrail"},
      {"cloudwatch", "CloudWatch"},
      {"codebuild", "CodeBuild"},
      {"codecommit", "CodeCommit"},
      {"codedeploy", "CodeDeploy"},
      {"codepipeline", "CodePipeline"},
      {"cosmosdb", "Cosmos DB"},
      {"documentdb", "DocumentDB"},
      {"dynamodb", "DynamoDB"},
      {"elasticache", "ElastiCache"},
      {"eventbridge", "EventBridge"},
      {"fsx", "FSx"},
      {"guardduty", "GuardDuty"},
      {"mariadb", "MariaDB"},
      {"memorydb", "MemoryDB"},
      {"mssql", "SQL"},
      {"mysql", "MySQL"},
      {"opensearch", "OpenSearch"},
      {"postgresql", "PostgreSQL"},
      {"pubsub", "Pub/Sub"},
      {"quicksight", "QuickSight"},
      {"run", "Run"},
      {"sagemaker", "SageMaker"},
      {"secretsmanager", "Secrets Manager"},
      {"securityhub", "Security Hub"},
      {"sfn", "Step Functions"},
      {"stepfunctions", "Step Functions"},
      {"vault", "Vault"},
  };
}

StringTable<std::vector<std::string>> buildNameAttrs() {
  return {
      {"aws_s3_bucket", {"bucket"}},       {"aws_iam_role", {"name"}},
      {"aws_db_instance", {"identifier"}}, {"aws_lambda_function", {"function_name"}},
      {"aws_security_group", {"name"}},    {"aws_lb", {"name"}},
      {"aws_lb_target_group", {"name"}},
  };
}

StringTable<std::map<std::string, std::string>> buildDefaultAttrs() {
  return {
      {"aws_db_instance", {{"instance_class", "db.t4g.micro"}}},
      {"aws_instance", {{"instance_type", "t3.micro"}}},
  };
}

// The rows hold views into the resInfos table, not copies, so they stay valid only because that
// static table is not changed once built. The explicit sort makes the result independent of the
// table's own order.
std::vector<TypeInfo> buildTypeInfos() {
  std::vector<TypeInfo> out;
  for (const auto& [type, info] : resInfos()) out.push_back({type, info.service, info.label});
  std::sort(out.begin(), out.end(),
            [](const TypeInfo& a, const TypeInfo& b) { return a.type < b.type; });
  return out;
}

// The two patterns work on bytes: types are matched byte for byte, whatever
// their encoding.
std::unique_ptr<RE2> compile(const char* pattern) {
  RE2::Options opts;
  opts.set_encoding(RE2::Options::EncodingLatin1);
  opts.set_log_errors(false);
  return std::make_unique<RE2>(pattern, opts);
}

const RE2& providerPrefix() {
  static const std::unique_ptr<RE2> re = compile("^(aws|google|azurerm|cloudflare|kubernetes)_");
  return *re;
}

// Matches an API version at the very end only, such as "_v1" or "_v2beta2"; a version in the
// middle of a type is left alone.
const RE2& versionSuffix() {
  static const std::unique_ptr<RE2> re = compile("_v\\d+(beta\\d+)?$");
  return *re;
}

// Where the match of `re` in `s` starts and how long it is; npos when none.
std::pair<size_t, size_t> findMatch(const RE2& re, std::string_view s) {
  re2::StringPiece m;
  if (!re.Match(re2::StringPiece(s.data(), s.size()), 0, s.size(), RE2::UNANCHORED, &m, 1)) {
    return {std::string_view::npos, 0};
  }
  return {static_cast<size_t>(m.data() - s.data()), m.size()};
}

}  // namespace

const StringTable<ResInfo>& resInfos() {
  static const StringTable<ResInfo> t = buildResInfos();
  return t;
}

const StringTable<std::string>& labelWords() {
  static const StringTable<std::string> t = buildLabelWords();
  return t;
}

// An unknown type gets a reference to one shared empty vector, so the returned reference stays
// valid in both cases. defaultAttrs works the same way.
const std::vector<std::string>& nameAttrs(std::string_view type) {
  static const StringTable<std::vector<std::string>> t = buildNameAttrs();
  static const std::vector<std::string> none;
  auto it = t.find(type);
  return it == t.end() ? none : it->second;
}

const std::map<std::string, std::string>& defaultAttrs(std::string_view type) {
  static const StringTable<std::map<std::string, std::string>> t = buildDefaultAttrs();
  static const std::map<std::string, std::string> none;
  auto it = t.find(type);
  return it == t.end() ? none : it->second;
}

const std::vector<TypeInfo>& typeInfos() {
  static const std::vector<TypeInfo> t = buildTypeInfos();
  return t;
}

std::string numberText(double v) { return hcl::numberText(v); }

// Once string and bool are ruled out, the rest is read as a double; std::get would throw if the
// variant held another alternative.
std::string literalTextOf(const LiteralView& v) {
  if (const std::string_view* str = std::get_if<std::string_view>(&v)) return std::string(*str);
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  return numberText(std::get<double>(v));
}

// A literal empty string also gives "", so callers cannot tell it from a missing attribute.
std::string literalText(const std::vector<Attr>& attrs, std::string_view name) {
  for (const Attr& a : attrs) {
    if (a.name == name && a.kind == "literal" && a.value) return literalTextOf(*a.value);
  }
  return {};
}

std::string_view shortName(std::string_view type) {
  size_t us = type.find('_');
  return us == std::string_view::npos ? type : type.substr(us + 1);
}

// Works in three steps: drop the provider word, drop a kubernetes version, then map the remaining
// words. "kubernetes_deployment_v1" shrinks to "deployment_v1", then "deployment", and ends as
// "Deployment"; "aws_sqs_queue" gives "SQS queue".
std::string labelOf(std::string_view type) {
  std::string_view rest = type;
  auto [at, len] = findMatch(providerPrefix(), rest);
  // Without a match `at` is npos and nothing is removed, so a type of another provider keeps its
  // first word: "random_id" becomes "Random id".
  if (at == 0) rest.remove_prefix(len);
  // Tests `type` because `rest` has already lost its provider word. Types of other providers keep
  // a trailing version as part of the label.
  if (type.substr(0, 11) == "kubernetes_") {
    auto [vat, vlen] = findMatch(versionSuffix(), rest);
    if (vat != std::string_view::npos && vat + vlen == rest.size()) rest = rest.substr(0, vat);
  }
  const StringTable<std::string>& words = labelWords();
  std::string label;
  label.reserve(rest.size() + 8);
  bool first = true;
  for (;;) {
    size_t us = rest.find('_');
    std::string_view word = rest.substr(0, us);
    if (!first) label += ' ';
    auto it = words.find(word);
    if (it != words.end()) {
      label += it->second;
    } else if (first && !word.empty()) {
      // Only an ASCII letter is raised, by plain arithmetic, so the result does not depend on the
      // locale and bytes of other encodings pass through. Later words without an entry are copied
      // unchanged.
      char c = word[0];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      label += c;
      label.append(word.substr(1));
    } else {
      label.append(word);
    }
    first = false;
    // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would not end.
    if (us == std::string_view::npos) break;
    rest.remove_prefix(us + 1);
  }
  return label;
}

Description describe(std::string_view type, const LiteralTextOf& literal) {
  Description d;
  auto it = resInfos().find(type);
  if (it == resInfos().end()) {
    d.service = std::string(serviceOf(type));
    d.label = labelOf(type);
    return d;
  }
  const ResInfo& info = it->second;
  d.service = std::string(info.service);
  d.label = std::string(info.label);
  // An empty function object means that no summary is wanted; calling it would throw.
  if (!literal) return d;
  // Each group goes straight onto the summary (no string of its own): the
  // separator before it is written with its first piece that has text.
  for (const std::vector<Piece>& group : info.parts) {
    bool started = false;
    for (const Piece& p : group) {
      const std::string t = literal(p.attr);
      // A piece without text is dropped together with its suffix, so no lone " MB" appears.
      if (t.empty()) continue;
      // `started` is set by the first piece with text, not by the first piece. If engine is
      // missing but engine_version is "16", the group is just "16" with no leading blank, and a
      // group with no text at all adds no dot.
      if (started) {
        d.summary += ' ';
      } else if (!d.summary.empty()) {
        d.summary += " \u00b7 ";
      }
      started = true;
      d.summary += t;
      d.summary.append(p.suffix);
    }
  }
  return d;
}

Description describe(std::string_view type, const std::vector<Attr>& attrs) {
  // Capturing by reference is enough, as `literal` is used only during the call.
  return describe(type, [&attrs](std::string_view name) { return literalText(attrs, name); });
}

// The arguments and results of these lookups do not matter; each call is there to run the static
// initialisers. Their order is free, since typeInfos builds resInfos itself if needed. A new table
// or pattern should be added here, or its first user pays for the build.
void initCatalog() {
  (void)resInfos();
  (void)labelWords();
  (void)nameAttrs("");
  (void)defaultAttrs("");
  (void)typeInfos();
  (void)providerPrefix();
  (void)versionSuffix();
  initServices();
}

}  // namespace tfh
