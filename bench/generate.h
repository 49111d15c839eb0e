// A large, realistic configuration made up on the spot for the benchmarks:
// VPCs, subnets, instances, security groups with nested blocks, heredoc
// policies, locals, variables, outputs and comments.
#pragma once

#include <string>

namespace bench {

// `resources` blocks numbered from `first`; with `header`, the terraform,
// provider and region variable blocks first. Files of one configuration
// take consecutive ranges of numbers, and only one of them the header.
inline std::string generateConfig(int resources, int first = 0, bool header = true) {
  std::string s;
  // About 300 bytes are written per number, so 420 leaves room and the string need not grow and
  // copy itself on the way. `resources` must not be negative: the cast would turn it into a huge
  // size.
  s.reserve(static_cast<size_t>(resources) * 420);
  s += "# Generated configuration for benchmarks\n\n";
  if (header) s += "terraform {\n  required_version = \">= 1.5\"\n  required_providers {\n"
       "    aws = {\n      source  = \"hashicorp/aws\"\n      version = \"~> 5.0\"\n    }\n  }\n}\n\n";
  if (header) s += "provider \"aws\" {\n  region = var.region\n}\n\n";
  if (header) s += "variable \"region\" {\n  type    = string\n  default = \"eu-west-1\"\n}\n\n";
  // Numbers run on through the files: 200 blocks from 200 are 200 to 399, beginning with sg_200
  // (200 % 6 is 2), whose vpc_198 lies in the range before.
  int i = first;
  while (i < first + resources) {
    const std::string n = std::to_string(i);
    // The remainder alone picks the kind, so the other benchmarks can work out a block's name from
    // its number; changing the cycle breaks their addresses.
    switch (i % 6) {
      case 0:
        s += "resource \"aws_vpc\" \"vpc_" + n + "\" {\n  cidr_block           = \"10." +
             std::to_string(i % 250) + ".0.0/16\"\n  enable_dns_hostnames = true\n\n"
             "  tags = {\n    Name = \"vpc-" + n + "\" # the network\n    Env  = local.env\n  }\n}\n\n";
        break;
      case 1:
        // One back is always the VPC: subnet_7 names vpc_6. The `% 256` goes into the text as part
        // of the expression and is not worked out here.
        s += "resource \"aws_subnet\" \"subnet_" + n + "\" {\n  vpc_id            = aws_vpc.vpc_" +
             std::to_string(i - 1) + ".id\n  cidr_block        = cidrsubnet(\"10.0.0.0/16\", 8, " + n +
             " % 256)\n  availability_zone = \"${var.region}a\"\n  tags = merge(local.tags, {\n"
             "    Name = \"subnet-" + n + "\"\n  })\n}\n\n";
        break;
      case 2:
        s += "resource \"aws_security_group\" \"sg_" + n + "\" {\n  name   = \"sg-" + n +
             "\"\n  vpc_id = aws_vpc.vpc_" + std::to_string(i - 2) +
             ".id\n\n  ingress {\n    from_port   = 443\n    to_port     = 443\n    protocol    = \"tcp\"\n"
             "    cidr_blocks = [\"0.0.0.0/0\"]\n  }\n\n  dynamic \"egress\" {\n    for_each = var.egress_rules\n"
             "    content {\n      from_port = egress.value.from\n      to_port   = egress.value.to\n"
             "      protocol  = \"-1\"\n    }\n  }\n}\n\n";
        break;
      case 3:
        // Steps back to the subnet and the security group of its own cycle: web_9 names subnet_7
        // and sg_8. The `<<-` heredoc may have its end marker indented.
        s += "resource \"aws_instance\" \"web_" + n + "\" {\n  ami                    = data.aws_ami.ubuntu.id\n"
             "  instance_type          = var.instance_type\n  subnet_id              = aws_subnet.subnet_" +
             std::to_string(i - 2) + ".id\n  vpc_security_group_ids = [aws_security_group.sg_" +
             std::to_string(i - 1) + ".id]\n  count                  = var.enabled ? 2 : 0\n\n"
             "  /* root volume */\n  root_block_device {\n    volume_size = 20\n    encrypted   = true\n  }\n"
             "  user_data = <<-EOT\n    #!/bin/bash\n    echo \"hello ${var.region}\" > /tmp/hello\n  EOT\n}\n\n";
        break;
      case 4:
        s += "resource \"aws_iam_policy\" \"policy_" + n + "\" {\n  name   = \"policy-" + n +
             "\"\n  policy = <<EOF\n{\n  \"Version\": \"2012-10-17\",\n  \"Statement\": [\n    {\n"
             "      \"Effect\": \"Allow\",\n      \"Action\": [\"s3:GetObject\"],\n"
             "      \"Resource\": \"arn:aws:s3:::bucket-" + n + "/*\"\n    }\n  ]\n}\nEOF\n}\n\n";
        break;
      default:
        // One number makes three blocks here and no resource, so `resources` counts numbers, not
        // resource blocks. Two back is the instance: out_5 reads web_3.
        s += "locals {\n  name_" + n + " = \"app-" + n + "\"\n  list_" + n +
             " = [for x in var.items : upper(x) if x != \"\"]\n}\n\n"
             "variable \"v_" + n + "\" {\n  type        = map(string)\n  description = \"Value " + n +
             "\"\n  default     = {}\n}\n\n"
             "output \"out_" + n + "\" {\n  value = aws_instance.web_" + std::to_string(i - 2) +
             "[*].id // all ids\n}\n\n";
        break;
    }
    ++i;
  }
  return s;
}

}  // namespace bench
