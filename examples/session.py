#!/usr/bin/env python3
"""Writes examples/session.jsonl: one request per method and per edit operation
over one small configuration (a VPC with two subnets, a security group with
two ingress blocks, an instance, variables with a sensitive one, locals, an
output, a backend, a variable file, the lock file and a JSON-syntax file).

Request lines are long, since every request carries the texts it needs; this
script keeps the configuration in one place. Run it after changing it:

    python3 examples/session.py > examples/session.jsonl
"""
import json

MAIN = '''provider "aws" {
  region = var.region
}

# The network
resource "aws_vpc" "main" {
  cidr_block = "10.0.0.0/16"
  tags       = local.tags
}

resource "aws_subnet" "public" {
  vpc_id     = aws_vpc.main.id
  cidr_block = "10.0.1.0/24"
}

resource "aws_subnet" "private" {
  vpc_id     = aws_vpc.main.id
  cidr_block = "10.0.2.0/24"
}

resource "aws_security_group" "web" {
  vpc_id = aws_vpc.main.id

  ingress {
    from_port   = 80
    to_port     = 80
    protocol    = "tcp"
    cidr_blocks = ["0.0.0.0/0"]
  }

  ingress {
    from_port   = 443
    to_port     = 443
    protocol    = "tcp"
    cidr_blocks = ["0.0.0.0/0"]
  }
}

resource "aws_instance" "web" {
  ami                    = "ami-0c55b159cbfafe1f0" # Ubuntu 22.04
  instance_type          = "t3.micro"
  subnet_id              = aws_subnet.public.id
  vpc_security_group_ids = [aws_security_group.web.id]
  tags                   = merge(local.tags, { Name = "web" })
}

locals {
  tags = {
    Project = "shop"
  }
}
'''

VARIABLES = '''variable "region" {
  type    = string
  default = "eu-west-1"
}

variable "db_password" {
  type      = string
  sensitive = true
}
'''

OUTPUTS = '''output "web_ip" {
  value = aws_instance.web.public_ip
}
'''

BACKEND = '''terraform {
  required_version = ">= 1.5"

  required_providers {
    aws = {
      source  = "hashicorp/aws"
      version = "~> 5.0"
    }
  }

  backend "s3" {
    bucket = "shop-tf-state"
    key    = "prod/terraform.tfstate"
    region = "eu-west-1"
  }
}
'''

TFVARS = '''region      = "eu-central-1"
db_password = "s3cr3t"
'''

LOCK = '''provider "registry.terraform.io/hashicorp/aws" {
  version     = "5.31.0"
  constraints = "~> 5.0"
}
'''

DNS_JSON = '{"resource":{"aws_route53_zone":{"shop":{"name":"shop.example.com"}}}}'

FILES = [
    ("main.tf", MAIN),
    ("variables.tf", VARIABLES),
    ("outputs.tf", OUTPUTS),
    ("backend.tf", BACKEND),
    ("prod.tfvars", TFVARS),
    (".terraform.lock.hcl", LOCK),
    ("dns.tf.json", DNS_JSON),
]


def files(*names):
    """The named files of the set, or all of them."""
    return [{"name": n, "text": t} for n, t in FILES if not names or n in names]


def edit(op, *names):
    return ("edit", {"files": files(*names), "op": op})


SG = "aws_security_group.web"

REQUESTS = [
    ("types", None),
    ("parse", {"filename": "variables.tf", "text": VARIABLES}),
    ("roundTrip", {"text": 'resource "aws_s3_bucket" "logs" {\n  bucket = "shop-logs"\n  force_destroy=true\n}\n'}),
    ("links", {"from": "aws_instance", "to": "aws_subnet"}),
    ("place", {"type": "aws_subnet", "parent": "aws_vpc"}),
    ("blockAttrs", {"type": "aws_security_group"}),
    ("setAttribute", {"text": MAIN, "addr": {"type": "resource", "labels": ["aws_instance", "web"]},
                      "name": "monitoring", "value": True}),
    ("removeAttribute", {"text": MAIN, "addr": {"type": "resource", "labels": ["aws_security_group", "web"],
                                                 "block": {"name": "ingress", "index": 0}},
                         "name": "protocol"}),
    ("appendBlock", {"text": VARIABLES, "type": "variable", "labels": ["instance_count"],
                     "attrs": {"default": 2, "description": "How many web servers to run"}}),
    ("appendImport", {"text": MAIN, "to": "aws_instance.web", "id": "i-0abc123"}),
    # The lock file and variable files are no configuration: the host leaves them out of graph.
    ("graph", {"files": files("main.tf", "variables.tf", "outputs.tf", "backend.tf", "dns.tf.json")}),
    ("hasBackend", {"files": files()}),
    ("env", {"files": files()}),
    edit({"op": "setAttr", "addr": "aws_instance.web", "name": "instance_type", "value": "t3.small"}, "main.tf"),
    edit({"op": "setAttr", "addr": "aws_route53_zone.shop", "name": "comment", "value": "shop"}),
    edit({"op": "setExpr", "addr": "aws_instance.web", "name": "ami", "value": "data.aws_ami.ubuntu.id"}, "main.tf"),
    edit({"op": "setExpr", "addr": "aws_instance.web", "name": "instance_type",
          "value": {"kind": "cond",
                    "test": {"kind": "op", "op": "==", "left": {"kind": "ref", "ref": "var.region"},
                             "right": {"kind": "value", "value": "eu-west-1"}},
                    "then": {"kind": "value", "value": "t3.micro"},
                    "else": {"kind": "value", "value": "t3.small"}}}, "main.tf"),
    edit({"op": "removeAttr", "addr": "aws_instance.web", "name": "tags", "mode": "replace"}, "main.tf"),
    edit({"op": "useVariable", "addr": "aws_instance.web", "name": "ami", "to": "ami", "create": True},
         "main.tf", "variables.tf"),
    edit({"op": "addBlock", "addr": SG, "name": "egress"}, "main.tf"),
    edit({"op": "removeBlock", "addr": SG, "block": {"name": "ingress", "index": 0}}, "main.tf"),
    edit({"op": "moveBlock", "addr": SG, "block": {"name": "ingress", "index": 1}, "toIndex": 0}, "main.tf"),
    edit({"op": "connect", "from": "aws_instance.web", "to": "aws_subnet.private", "attr": "subnet_id"}, "main.tf"),
    edit({"op": "disconnect", "from": "aws_instance.web", "to": SG, "attr": "vpc_security_group_ids"}, "main.tf"),
    edit({"op": "reparent", "addr": "aws_instance.web", "to": "aws_subnet.private"}, "main.tf"),
    edit({"op": "setVar", "file": "prod.tfvars", "name": "region", "value": "us-east-1"}),
    edit({"op": "setBackend", "name": "s3", "attrs": {"key": "shop/terraform.tfstate", "use_lockfile": True}}),
    edit({"op": "addResource", "type": "aws_subnet", "parent": "aws_vpc.main", "file": "main.tf"}, "main.tf"),
    edit({"op": "addBlock", "kind": "output", "name": "vpc_id"}, "main.tf", "outputs.tf"),
    edit({"op": "delete", "addr": "aws_subnet.public", "mode": "delete"}, "main.tf", "outputs.tf"),
    edit({"op": "delete", "addr": "aws_instance.web", "mode": "forget"}, "main.tf", "outputs.tf"),
    edit({"op": "delete", "addr": "var.region", "mode": "delete"}, "main.tf", "variables.tf"),
    edit({"op": "rename", "addr": "aws_instance.web", "to": "app", "state": ["aws_instance.web"]},
         "main.tf", "outputs.tf"),
    edit({"op": "paste", "file": "main.tf", "after": True,
          "text": MAIN[MAIN.index('resource "aws_subnet" "public"'):MAIN.index('resource "aws_subnet" "private"')]},
         "main.tf"),
]


def main():
    for n, (method, params) in enumerate(REQUESTS, 1):
        req = {"id": n, "method": method}
        if params is not None:
            req["params"] = params
        print(json.dumps(req, ensure_ascii=False, separators=(",", ":")))


if __name__ == "__main__":
    main()
