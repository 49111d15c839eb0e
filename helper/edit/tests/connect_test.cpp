// Connect, disconnect and reparent through Edit: the attribute that holds
// the reference rewritten, extended, added or taken out, and the errors of
// each, against one small configuration.
#include <gtest/gtest.h>

#include "helper/edit/edit.h"
#include "helper/edit/tests/edit_expect.h"

namespace tfh {
namespace {

// Applies connect, disconnect and reparent operations to a fixed set of files and checks which
// file changes and how, or which error comes back. A case goes from edgeOp or reparentOp into a
// Change or Failure, then through expectChanges or expectFailures into Edit. The expected text is
// the file's own text from textOf with one piece swapped by replaced. kSet reads kNet while it is
// initialized, so kNet has to stay defined above it. The cases share these blocks, so altering one
// can shift several results.
const std::string kNet =
    "resource \"aws_vpc\" \"core\" {\n"
    "  cidr_block = \"10.0.0.0/16\"\n"
    "}\n"
    "\n"
    "resource \"aws_subnet\" \"a\" {\n"
    "  vpc_id = aws_vpc.core.id\n"
    "}\n"
    "\n"
    "resource \"aws_subnet\" \"b\" {\n"
    "  vpc_id = aws_vpc.core.id\n"
    "}\n"
    "\n"
    "resource \"aws_security_group\" \"sg\" {\n"
    "}\n"
    "\n"
    "resource \"aws_security_group\" \"old\" {\n"
    "}\n"
    "\n"
    "resource \"aws_db_subnet_group\" \"g\" {\n"
    "  subnet_ids = [aws_subnet.a.id, aws_subnet.b.id]\n"
    "}\n"
    "\n"
    "resource \"aws_s3_bucket\" \"logs\" {\n"
    "}\n"
    "\n"
    "resource \"aws_iam_instance_profile\" \"p\" {\n"
    "  count = 1\n"
    "}\n"
    "\n"
    "resource \"aws_iam_instance_profile\" \"q\" {\n"
    "}\n"
    "\n"
    "data \"aws_subnet\" \"d\" {\n"
    "  vpc_id = aws_vpc.core.id\n"
    "}\n";

// The sources, each in a file of its own so that a case shows its whole
// change.
const std::vector<File> kSet = {
    {"net.tf", kNet},
    {"web.tf",
     "resource \"aws_instance\" \"web\" {\n"
     "  ami       = \"ami-1\" # image\n"
     "  subnet_id = aws_subnet.a.id\n"
     "}\n"},
    {"bare.tf",
     "resource \"aws_instance\" \"bare\" {\n"
     "  ami = \"ami-1\"\n"
     "}\n"},
    {"lit.tf",
     "resource \"aws_instance\" \"lit\" {\n"
     "  subnet_id              = \"subnet-123\"\n"
     "  vpc_security_group_ids = [aws_security_group.old.id]\n"
     "  iam_instance_profile   = lookup(var.p, \"x\")\n"
     "}\n"},
    {"multi.tf",
     "resource \"aws_instance\" \"multi\" {\n"
     "  vpc_security_group_ids = [\n"
     "    aws_security_group.old.id,\n"
     "    \"sg-1\", # kept\n"
     "  ]\n"
     "}\n"},
    {"odd.tf",
     "resource \"aws_instance\" \"odd\" {\n"
     "  vpc_security_group_ids = concat([aws_security_group.sg.id], var.more)\n"
     "  subnet_id              = element(var.subnets, 0)\n"
     "}\n"
     "\n"
     "resource \"aws_instance\" \"mixed\" {\n"
     "  vpc_security_group_ids = [aws_security_group.sg.id, one(local.x)]\n"
     "  tags = {\n"
     "    Name = aws_security_group.sg.id\n"
     "    Note = \"${aws_security_group.sg.id}-x\"\n"
     "  }\n"
     "}\n"},
    {"lb.tf",
     "resource \"aws_lb\" \"front\" {\n"
     "  subnets = [aws_subnet.a.id, aws_subnet.b.id]\n"
     "}\n"
     "\n"
     "resource \"aws_lb\" \"one\" {\n"
     "  subnets = [aws_subnet.a.id]\n"
     "}\n"},
    {"db.tf",
     "resource \"aws_db_instance\" \"placed\" {\n"
     "  db_subnet_group_name = aws_db_subnet_group.g.name\n"
     "}\n"
     "\n"
     "resource \"aws_db_instance\" \"free\" {\n"
     "  engine = \"pg\"\n"
     "}\n"},
    {"line.tf", "resource \"aws_instance\" \"line\" { ami = \"x\" }\n"},
    {"tag.tf",
     "resource \"aws_instance\" \"tagged\" {\n"
     "  tags = {\n"
     "    Name = aws_security_group.sg.id\n"
     "  }\n"
     "  labels = { a = aws_security_group.old.id, b = \"x\" }\n"
     "}\n"},
    {"crlf.tf", "resource \"aws_instance\" \"win\" {\r\n  ami = \"ami-1\"\r\n}\r\n"},
};

// from is the block whose attribute holds the reference, to is the block referred to. Connecting
// aws_instance.web to aws_subnet.b by subnet_id therefore edits web.tf, where the instance stands,
// and not net.tf.
Op edgeOp(std::string op, std::string from, std::string to, std::string attr) {
  Op o;
  o.op = std::move(op);
  o.from = std::move(from);
  o.to = std::move(to);
  o.attr = std::move(attr);
  return o;
}

// The block goes in addr, not in from, and no attribute is given: Edit has to find the one that
// places the block, such as subnet_id for an instance or subnets for a load balancer. An empty to
// takes the block out of its container.
Op reparentOp(std::string addr, std::string to) {
  Op o;
  o.op = "reparent";
  o.addr = std::move(addr);
  o.to = std::move(to);
  return o;
}

// The view points into kSet, which lives until the program ends, so it stays valid after the call.
// An unknown name records a failure and yields empty text, and the test goes on.
std::string_view textOf(std::string_view name) {
  for (const File& f : kSet) {
    if (f.name == name) return f.text;
  }
  // Static because the returned view would otherwise point to a string destroyed on return.
  static const std::string none;
  ADD_FAILURE() << "no file " << name;
  return none;
}

std::string replaced(std::string s, std::string_view from, std::string_view to) {
  size_t p = s.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  // EXPECT_NE does not stop the test, and replace at npos would throw std::out_of_range; the guard
  // lets the remaining cases run.
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// One successful edit, told as a single replacement in one file. When file is empty, from and to
// are not read.
struct Change {
  std::string name;
  Op op;
  std::string file;  // the one file changed; empty: nothing changed
  std::string from;  // in that file's text, this is replaced ...
  std::string to;    // ... by this
};

// Each case starts again from the unchanged kSet, so no case sees another's edit and their order
// does not matter.
void expectChanges(const std::vector<Change>& cases) {
  for (const Change& c : cases) {
    // The empty name is handled here because textOf would record a failure for it.
    std::string want = c.file.empty() ? std::string() : replaced(std::string(textOf(c.file)), c.from, c.to);
    // Edit gets the whole set because source and target can stand in different files:
    // aws_instance.web in web.tf refers to a subnet in net.tf.
    edittest::expectOneFile(c.name, Edit(kSet, c.op), c.file, want);
  }
}

// Different refusals share a code, so the message is needed to tell them apart: expression covers
// both a target with count and a function call in the attribute.
struct Failure {
  std::string name;
  Op op;
  std::string code;
  std::string message;
};

void expectFailures(const std::vector<Failure>& cases) {
  for (const Failure& c : cases) edittest::expectError(c.name, Edit(kSet, c.op), c.code, c.message);
}

// A list attribute gets the reference in brackets and a single one gets it bare, with a suffix
// that depends on the target: aws_subnet.a.id, but aws_db_subnet_group.g.name. A new attribute
// takes the file's line ending, and its equals sign is not aligned with the lines above.
TEST(EditConnect, Changes) {
  // How a list grows depends on its layout. On one line the reference follows a comma and a space;
  // over several lines it gets its own indented line ending in a comma, below the last element and
  // its trailing comment. A reference already in the list is not added twice. A single attribute
  // has room for one target, so connecting overwrites the old reference or literal.
  expectChanges({
      {"a missing list attribute is added before the closing brace",
       edgeOp("connect", "aws_instance.bare", "aws_security_group.sg", "vpc_security_group_ids"), "bare.tf",
       "  ami = \"ami-1\"\n", "  ami = \"ami-1\"\n  vpc_security_group_ids = [aws_security_group.sg.id]\n"},
      {"a one-line list gets the reference after a comma",
       edgeOp("connect", "aws_instance.lit", "aws_security_group.sg", "vpc_security_group_ids"), "lit.tf",
       "[aws_security_group.old.id]", "[aws_security_group.old.id, aws_security_group.sg.id]"},
      {"a list already referring to the target is left as it is",
       edgeOp("connect", "aws_instance.lit", "aws_security_group.old", "vpc_security_group_ids"), "", "", ""},
      {"a multi-line list with a trailing comma gets a line of its own",
       edgeOp("connect", "aws_instance.multi", "aws_security_group.sg", "vpc_security_group_ids"), "multi.tf",
       "    \"sg-1\", # kept\n", "    \"sg-1\", # kept\n    aws_security_group.sg.id,\n"},
      {"a literal in a single attribute is replaced",
       edgeOp("connect", "aws_instance.lit", "aws_subnet.b", "subnet_id"), "lit.tf", "\"subnet-123\"",
       "aws_subnet.b.id"},
      {"a reference in a single attribute is replaced, the comment above it kept",
       edgeOp("connect", "aws_instance.web", "aws_subnet.b", "subnet_id"), "web.tf", "aws_subnet.a.id",
       "aws_subnet.b.id"},
      {"a placement link connects too, with its suffix",
       edgeOp("connect", "aws_db_instance.free", "aws_db_subnet_group.g", "db_subnet_group_name"), "db.tf",
       "  engine = \"pg\"\n", "  engine = \"pg\"\n  db_subnet_group_name = aws_db_subnet_group.g.name\n"},
      {"a CRLF file gets a CRLF line",
       edgeOp("connect", "aws_instance.win", "aws_subnet.a", "subnet_id"), "crlf.tf", "  ami = \"ami-1\"\r\n",
       "  ami = \"ami-1\"\r\n  subnet_id = aws_subnet.a.id\r\n"},
  });
}

// A single attribute disappears with its whole line, while a list or object stays as [] or {} when
// its last entry goes, so the attribute itself remains.
TEST(EditDisconnect, Changes) {
  // Separators go with the entry: dropping the last element of a one-line list also takes the
  // comma before it, and dropping the first item of labels takes the comma after it. Unlike
  // connect, disconnect does not ask for a link that names the attribute.
  expectChanges({
      {"an attribute that is only the reference goes with its line",
       edgeOp("disconnect", "aws_instance.web", "aws_subnet.a", "subnet_id"), "web.tf",
       "  subnet_id = aws_subnet.a.id\n", ""},
      {"the only list element leaves []",
       edgeOp("disconnect", "aws_instance.lit", "aws_security_group.old", "vpc_security_group_ids"), "lit.tf",
       "[aws_security_group.old.id]", "[]"},
      {"a list element alone on its line goes with the line",
       edgeOp("disconnect", "aws_instance.multi", "aws_security_group.old", "vpc_security_group_ids"), "multi.tf",
       "    aws_security_group.old.id,\n", ""},
      {"the last element of a one-line list goes with the separator before it",
       edgeOp("disconnect", "aws_lb.front", "aws_subnet.b", "subnets"), "lb.tf",
       "[aws_subnet.a.id, aws_subnet.b.id]", "[aws_subnet.a.id]"},
      {"the only item of an object leaves {}",
       edgeOp("disconnect", "aws_instance.tagged", "aws_security_group.sg", "tags"), "tag.tf",
       "{\n    Name = aws_security_group.sg.id\n  }", "{}"},
      {"an object item goes, the others stay",
       edgeOp("disconnect", "aws_instance.tagged", "aws_security_group.old", "labels"), "tag.tf",
       "{ a = aws_security_group.old.id, b = \"x\" }", "{ b = \"x\" }"},
      {"any attribute can be disconnected, without a link",
       edgeOp("disconnect", "aws_subnet.a", "aws_vpc.core", "vpc_id"), "net.tf",
       "resource \"aws_subnet\" \"a\" {\n  vpc_id = aws_vpc.core.id\n", "resource \"aws_subnet\" \"a\" {\n"},
  });
}

// The new parent is written in the form already there: a bare reference stays bare, and the single
// entry of aws_lb.one stays in its brackets.
TEST(EditReparent, Changes) {
  // With an empty parent and no placement to remove, the edit succeeds without a change, whereas
  // disconnect answers not_found for a missing attribute. A data source can be taken out of its
  // container, but the Errors cases refuse to put one in.
  expectChanges({
      {"into another subnet: only the value changes", reparentOp("aws_instance.web", "aws_subnet.b"), "web.tf",
       "aws_subnet.a.id", "aws_subnet.b.id"},
      {"out of every container: the placement line goes", reparentOp("aws_instance.web", ""), "web.tf",
       "  subnet_id = aws_subnet.a.id\n", ""},
      {"into a subnet from nowhere: the attribute is added", reparentOp("aws_instance.bare", "aws_subnet.a"),
       "bare.tf", "  ami = \"ami-1\"\n", "  ami = \"ami-1\"\n  subnet_id = aws_subnet.a.id\n"},
      {"a list placement of one subnet is rewritten in brackets", reparentOp("aws_lb.one", "aws_subnet.b"), "lb.tf",
       "[aws_subnet.a.id]", "[aws_subnet.b.id]"},
      {"a DB instance without a group is put into one", reparentOp("aws_db_instance.free", "aws_db_subnet_group.g"),
       "db.tf", "  engine = \"pg\"\n", "  engine = \"pg\"\n  db_subnet_group_name = aws_db_subnet_group.g.name\n"},
      {"nothing to remove and no parent: no change", reparentOp("aws_instance.bare", ""), "", "", ""},
      {"a data source can leave its container", reparentOp("data.aws_subnet.d", ""), "net.tf",
       "data \"aws_subnet\" \"d\" {\n  vpc_id = aws_vpc.core.id\n", "data \"aws_subnet\" \"d\" {\n"},
  });
}

// The codes split by cause: no_link when no link fits the blocks or the attribute, not_found when
// an address, attribute or reference is absent, parse when a one-line block cannot take a new
// line, and expression when the value or target does not allow a plain rewrite.
TEST(EditEdges, Errors) {
  // One element that is an expression blocks the whole list: one(local.x) in aws_instance.mixed
  // stops connect and disconnect, although the reference beside it is plain. In tags, removing
  // Name would leave the same group inside the Note template, so the edit is refused. A target
  // with count needs an index in Terraform, as in p[0], to name one instance. Reparent refuses
  // aws_lb.front, whose two subnets give no single value to replace, while aws_lb.one with one
  // subnet is accepted.
  expectFailures({
      {"no link names the attribute",
       edgeOp("connect", "aws_instance.web", "aws_security_group.sg", "security_groups"), "no_link",
       "no link between these types: security_groups from aws_instance.web to aws_security_group.sg"},
      {"no link between the types", edgeOp("connect", "aws_instance.web", "aws_s3_bucket.logs", "bucket"), "no_link",
       "no link between these types: bucket from aws_instance.web to aws_s3_bucket.logs"},
      {"connect from a data source", edgeOp("connect", "data.aws_subnet.d", "aws_vpc.core", "vpc_id"), "no_link",
       "no link between these types: vpc_id from data.aws_subnet.d to aws_vpc.core"},
      {"disconnect from a data source", edgeOp("disconnect", "data.aws_subnet.d", "aws_vpc.core", "vpc_id"), "no_link",
       "no link between these types: vpc_id from data.aws_subnet.d to aws_vpc.core"},
      {"connect through a function call",
       edgeOp("connect", "aws_instance.lit", "aws_iam_instance_profile.q", "iam_instance_profile"), "expression",
       "attribute holds an expression; edit it in code: aws_instance.lit.iam_instance_profile"},
      {"the target has count", edgeOp("connect", "aws_instance.lit", "aws_iam_instance_profile.p", "iam_instance_profile"),
       "expression", "attribute holds an expression; edit it in code: aws_iam_instance_profile.p uses count"},
      {"a list attribute that is not a list constructor",
       edgeOp("connect", "aws_instance.odd", "aws_security_group.old", "vpc_security_group_ids"), "expression",
       "attribute holds an expression; edit it in code: aws_instance.odd.vpc_security_group_ids"},
      {"a single attribute holding an expression", edgeOp("connect", "aws_instance.odd", "aws_subnet.a", "subnet_id"),
       "expression", "attribute holds an expression; edit it in code: aws_instance.odd.subnet_id"},
      {"a list with an element that is an expression",
       edgeOp("connect", "aws_instance.mixed", "aws_security_group.old", "vpc_security_group_ids"), "expression",
       "attribute holds an expression; edit it in code: aws_instance.mixed.vpc_security_group_ids"},
      {"a new attribute in a one-line block", edgeOp("connect", "aws_instance.line", "aws_subnet.a", "subnet_id"),
       "parse", "cannot add attribute to single-line block"},
      {"connect from an output", edgeOp("connect", "output.x", "aws_subnet.a", "subnet_id"), "not_found",
       "block or attribute not found: \"output.x\""},
      {"the target is missing", edgeOp("connect", "aws_instance.web", "aws_subnet.zz", "subnet_id"), "not_found",
       "block or attribute not found"},
      {"disconnect a missing attribute", edgeOp("disconnect", "aws_instance.bare", "aws_subnet.a", "subnet_id"),
       "not_found", "block or attribute not found: aws_instance.bare.subnet_id"},
      {"disconnect an attribute referring elsewhere", edgeOp("disconnect", "aws_instance.web", "aws_subnet.b", "subnet_id"),
       "not_found", "block or attribute not found: aws_subnet.b in aws_instance.web.subnet_id"},
      {"disconnect from a list holding an expression",
       edgeOp("disconnect", "aws_instance.mixed", "aws_security_group.sg", "vpc_security_group_ids"), "expression",
       "attribute holds an expression; edit it in code: aws_instance.mixed.vpc_security_group_ids"},
      {"disconnect leaving a reference inside a template",
       edgeOp("disconnect", "aws_instance.mixed", "aws_security_group.sg", "tags"), "expression",
       "attribute holds an expression; edit it in code: aws_instance.mixed.tags"},
      {"disconnect a reference inside a function call",
       edgeOp("disconnect", "aws_instance.odd", "aws_security_group.sg", "vpc_security_group_ids"), "expression",
       "attribute holds an expression; edit it in code: aws_instance.odd.vpc_security_group_ids"},
      {"reparent placed by a list of two", reparentOp("aws_lb.front", "aws_subnet.a"), "expression",
       "attribute holds an expression; edit it in code: aws_lb.front placed by subnets"},
      {"reparent placed by a group that is no container", reparentOp("aws_db_instance.placed", ""), "expression",
       "attribute holds an expression; edit it in code: aws_db_instance.placed placed by db_subnet_group_name"},
      {"reparent placed by an expression", reparentOp("aws_instance.odd", "aws_subnet.a"), "expression",
       "attribute holds an expression; edit it in code: aws_instance.odd placed by subnet_id"},
      {"reparent into a bucket", reparentOp("aws_instance.web", "aws_s3_bucket.logs"), "no_link",
       "no link between these types: aws_instance.web in aws_s3_bucket.logs"},
      {"a data source into a container", reparentOp("data.aws_subnet.d", "aws_vpc.core"), "no_link",
       "no link between these types: data.aws_subnet.d in aws_vpc.core"},
      {"reparent into a parent with count", reparentOp("aws_instance.web", "aws_iam_instance_profile.p"), "expression",
       "attribute holds an expression; edit it in code: aws_iam_instance_profile.p uses count"},
  });
}

}  // namespace
}  // namespace tfh
