// rename through Edit: the label, every reference, and the moved blocks
// (added for a deployed resource, dropped on a rename back, an older move
// carried on to the new name).
#include <gtest/gtest.h>

#include "helper/edit/tests/edit_cases.h"

namespace tfh {
namespace {

using testing::EditCase;
using testing::expectEdits;

// The state list holds the addresses that are deployed, and the defaults mean none is. With
// unknown set, the list need not name the address: a resource is then treated as deployed and gets
// a moved block.
Op ren(std::string addr, std::string to, std::vector<std::string> state = {}, bool unknown = false) {
  Op o;
  o.op = "rename";
  o.addr = std::move(addr);
  o.to = std::move(to);
  o.state = std::move(state);
  o.stateUnknown = unknown;
  return o;
}

// The quoted label occurs once, so swapping it in quotes yields the renamed block without touching
// the type or the arguments.
const std::string kWeb =
    "resource \"aws_instance\" \"web\" {\n"
    "  ami = \"x\"\n"
    "}\n";

// Holds the shapes a reference can take: followed by a dot, inside a template, with a splat, and
// as a bare address in an import block. aws_instance.webby shares the prefix but is another
// resource and must survive the rename.
const std::string kUses =
    "resource \"aws_eip\" \"e\" {\n"
    "  instance = aws_instance.web.id\n"
    "  name     = \"${aws_instance.web.tags[\"n\"]}-${aws_instance.webby.id}\"\n"
    "  all      = aws_instance.web[*].id\n"
    "}\n"
    "\n"
    "import {\n"
    "  to = aws_instance.web\n"
    "  id = \"i-1\"\n"
    "}\n";

// Replaces all occurrences, going on behind the inserted text. That matters when the new text
// contains the old one: a line break at position 5 becomes two characters, the search resumes at
// 7, and the same break is not found again. The searched text must not be empty, or the loop would
// not end.
std::string swap(std::string s, std::string_view from, std::string_view to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
  return s;
}

// Used in two directions: as the block a rename of a deployed web to app must add, and as the one
// that renaming app back to web must remove.
const std::string kMovedWebApp = "moved {\n  from = aws_instance.web\n  to   = aws_instance.app\n}\n";

// A row without a list of changed files expects none, as for a rename to the present name. The
// moved entry is expected where the operation adds a block, not where it edits or drops an older
// one.
TEST(EditRename, Cases) {
  // The character after the name is part of the search, a dot or a bracket, since a plain swap of
  // aws_instance.web would also turn webby into appby.
  const std::string usesApp = swap(swap(kUses, "aws_instance.web.", "aws_instance.app."), "aws_instance.web[", "aws_instance.app[");
  // The address in the import block ends at the line break, so neither of the two swaps above
  // reaches it.
  const std::string usesApp2 = swap(usesApp, "to = aws_instance.web\n", "to = aws_instance.app\n");
  const std::string webApp = swap(kWeb, "\"web\"", "\"app\"");
  // Starts with an older move from a to b. If b is not deployed, renaming it to c makes that move
  // end at c. If b is deployed, the move stays and one from b to c is added, which gives the chain
  // a, b, c.
  const std::string ab = "resource \"aws_instance\" \"b\" {\n}\n\nmoved {\n  from = aws_instance.a\n  to   = aws_instance.b\n}\n";
  // For a move between instance keys, the rename changes just the end that names the present
  // address: web[a] to web[b] becomes web[a] to app[b]. Renaming back gives web[a] to web[b]
  // again, and the block must stay because its two keys differ, whereas a plain web to app move
  // would cancel out. The data source row sets the state to unknown on purpose, to show that this
  // adds no move there.
  expectEdits({
      {"in state: label, references everywhere, a moved block after the resource",
       {{"web.tf", kWeb}, {"uses.tf", kUses}},
       ren("aws_instance.web", "app", {"aws_instance.web"}),
       {{"web.tf", webApp + "\n" + kMovedWebApp}, {"uses.tf", usesApp2}},
       {{"moved", "true"}}},
      {"not in state: no moved block",
       {{"web.tf", kWeb}, {"uses.tf", kUses}},
       ren("aws_instance.web", "app", {"aws_instance.other"}),
       {{"web.tf", webApp}, {"uses.tf", usesApp2}}},
      {"state unknown counts as in state, CRLF kept",
       {{"web.tf", swap(kWeb, "\n", "\r\n")}},
       ren("aws_instance.web", "app", {}, true),
       {{"web.tf", swap(webApp + "\n" + kMovedWebApp, "\n", "\r\n")}},
       {{"moved", "true"}}},
      {"renaming back drops the move it undoes",
       {{"web.tf", webApp + "\n" + kMovedWebApp}},
       ren("aws_instance.app", "web", {"aws_instance.app"}),
       {{"web.tf", kWeb}}},
      {"not in state: an older move to the old name now ends at the new one",
       {{"b.tf", ab}},
       ren("aws_instance.b", "c"),
       {{"b.tf", swap(swap(ab, "\"b\"", "\"c\""), "to   = aws_instance.b", "to   = aws_instance.c")}}},
      {"in state: the older move stays, a new one is added",
       {{"b.tf", ab}},
       ren("aws_instance.b", "c", {"aws_instance.b"}),
       {{"b.tf", "resource \"aws_instance\" \"c\" {\n}\n\nmoved {\n  from = aws_instance.b\n  to   = aws_instance.c\n}\n" +
                     ab.substr(ab.find("\nmoved"))}},
       {{"moved", "true"}}},
      {"a data source: label and references at their third step, never a move",
       {{"main.tf", "data \"aws_ami\" \"u\" {\n}\n\nlocals {\n  a = data.aws_ami.u.id\n}\n"}},
       ren("data.aws_ami.u", "ubuntu", {}, true),
       {{"main.tf", "data \"aws_ami\" \"ubuntu\" {\n}\n\nlocals {\n  a = data.aws_ami.ubuntu.id\n}\n"}}},
      {"with count", {{"web.tf", "resource \"aws_instance\" \"web\" {\n  count = 2\n}\n\noutput \"o\" {\n  value = aws_instance.web[0].id\n}\n"}},
       ren("aws_instance.web", "app"),
       {{"web.tf", "resource \"aws_instance\" \"app\" {\n  count = 2\n}\n\noutput \"o\" {\n  value = aws_instance.app[0].id\n}\n"}}},
      {"a move between instance keys is carried to the new name, and back again",
       {{"m.tf", "moved {\n  from = aws_instance.web[\"a\"]\n  to   = aws_instance.web[\"b\"]\n}\n"}, {"web.tf", kWeb}},
       ren("aws_instance.web", "app"),
       {{"m.tf", "moved {\n  from = aws_instance.web[\"a\"]\n  to   = aws_instance.app[\"b\"]\n}\n"}, {"web.tf", webApp}}},
      {"... renaming back does not take it for the undo of a rename",
       {{"m.tf", "moved {\n  from = aws_instance.web[\"a\"]\n  to   = aws_instance.app[\"b\"]\n}\n"}, {"web.tf", webApp}},
       ren("aws_instance.app", "web"),
       {{"m.tf", "moved {\n  from = aws_instance.web[\"a\"]\n  to   = aws_instance.web[\"b\"]\n}\n"}, {"web.tf", kWeb}}},
      {"a bare label stays bare", {{"web.tf", "resource aws_instance web {\n}\n"}}, ren("aws_instance.web", "app"),
       {{"web.tf", "resource aws_instance app {\n}\n"}}},
      {"to the name it has: a change to nothing", {{"web.tf", kWeb}}, ren("aws_instance.web", "web", {"aws_instance.web"})},
      {"a name taken", {{"web.tf", kWeb + "resource \"aws_instance\" \"app\" {}\n"}}, ren("aws_instance.web", "app"), {}, {},
       "exists: name already taken: app"},
      {"a name taken in a .tf.json file",
       {{"web.tf", kWeb}, {"a.tf.json", R"({"resource":{"aws_instance":{"app":{}}}})"}},
       ren("aws_instance.web", "app"), {}, {}, "exists: name already taken: app"},
      {"not an identifier", {{"web.tf", kWeb}}, ren("aws_instance.web", "a b"), {}, {},
       "bad_name: invalid identifier or label: \"a b\""},
      {"a variable", {{"v.tf", "variable \"x\" {}\n"}}, ren("var.x", "y"), {}, {},
       "bad_value: value must be a string, bool or number: var.x edits only its arguments"},
      {"a broken file anywhere", {{"web.tf", kWeb}, {"bad.tf", "x = \n"}}, ren("aws_instance.web", "app"), {}, {},
       "parse: syntax error in bad.tf line 1: fix it in code first"},
  });
}

}  // namespace
}  // namespace tfh
