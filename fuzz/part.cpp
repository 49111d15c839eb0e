// Expression parts under arbitrary input, three ways:
// - the bytes as JSON, decoded as a Part tree and printed;
// - the bytes as a tree description (a first byte 0x01): a tree built from
//   them node by node, with kinds, operators, names and values from small
//   tables that include bad ones, then printed;
// - the bytes as HCL (a configuration, and one expression) through partOf.
// Never a crash; any text printed without error parses as an expression;
// partOf gives one of tree or reason, and a tree prints to the source's
// tokens, reads back from its printed text as the same tree, and survives
// its own JSON form; a lone reference written without its tree is written
// as its tree is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hcl/parser.h"
#include "helper/main/decode.h"
#include "helper/part/printer.h"
#include "helper/part/reader.h"
#include "helper/part/text.h"

namespace {

using namespace tfh;
using namespace tfh::part;

bool forEachEven(std::string_view addr) { return addr.size() % 2 == 0; }

void check(bool ok) {
  if (!ok) std::abort();
}

// A tree that printed must parse as one expression.
void printAndParse(const Part& p) {
  Result<std::string> text = printPart(p, forEachEven);
  if (!text.ok()) return;
  hcl::ParsedExpr pe = hcl::parseExpression(*text, "");
  check(!pe.diags.hasErrors());
  // Read back, it gives a tree or a reason, never a failure.
  PartOf back = partOf(*pe.expr, *text, forEachEven);
  check((back.part != nullptr) != !back.reason.empty());
}

void throughJson(std::string_view bytes) {
  Result<JsonValue> v = decodeJson(bytes);
  if (!v.ok()) return;
  Result<Tree> p = decodePart(*v);
  if (p.ok()) printAndParse(*p->root());
}

// Builds trees from bytes.
class Builder {
 public:
  Builder(std::string_view b, Room room) : b_(b), room_(room) {}

  const Part& node(int depth) {
    static const char* const kinds[] = {"value", "template", "ref", "call", "cond", "op",
                                        "list",  "map",      "value", "ref", "empty", "x"};
    const std::string_view kind = kinds[byte() % 12];
    Part& p = room_.node(kindOf(kind));
    if (p.kind == Kind::other) p.name = kind;
    if (depth > 12) p.kind = Kind::value;
    if (p.kind == Kind::value) {
      static const char* const values[] = {"1", "-2.5", "\"a\"", "null", "true", "1e400", "[1]", "\"$\"",
                                           "\"%\"", "\"{\"", "\"${x}\"", "\"\\n\\\"\"", "0", "\"for\"", "", "\"\\u00e9\""};
      p.value = values[byte() % 16];
      static const char* const texts[] = {"", "", "1.0", "-1e0", "01", "1 ", "0x1", "2"};
      p.text = texts[byte() % 8];
    } else if (p.kind == Kind::ref) {
      p.ref = name();
      if (byte() % 3 == 0) p.index = child(depth);
      p.splat = byte() % 3 == 0;
      if (byte() % 2) p.path = name();
    } else if (p.kind == Kind::call) {
      static const char* const fns[] = {"f", "values", "provider::a::b", "a.b", "", "for"};
      p.fn = fns[byte() % 6];
      p.args = children(depth);
      p.expand = byte() % 2;
    } else if (p.kind == Kind::cond) {
      p.test = child(depth);
      p.then = child(depth);
      p.otherwise = child(depth);
    } else if (p.kind == Kind::op) {
      static const char* const ops[] = {"||", "&&", "==", "!=", "<", "<=", ">", ">=", "+", "-", "*", "/", "%", "^"};
      p.op = ops[byte() % 14];
      p.left = child(depth);
      p.right = child(depth);
    } else if (p.kind == Kind::list) {
      p.items = children(depth);
      p.trailing = byte() % 2;
    } else if (p.kind == Kind::map) {
      p.entries = room_.list<Entry>(byte() % 4);
      for (Entry& e : p.entries) {
        static const char* const keys[] = {"a", "for", "a b", "1", "${x}", "", "if", "my-key"};
        e.key = keys[byte() % 8];
        e.quoted = byte() % 2;
        e.value = child(depth);
      }
      p.colon = byte() % 2;
      p.commas = byte() % 2;
      p.trailing = byte() % 2;
    } else if (p.kind == Kind::templ) {
      p.parts = children(depth);
    }
    return p;
  }

 private:
  unsigned byte() { return i_ < b_.size() ? static_cast<unsigned char>(b_[i_++]) : 0; }
  std::string_view name() {
    static const char* const names[] = {"a", "var.x", "for", "true", "a.b.c", "", "a..b", "aws_instance.web", "a-b"};
    return names[byte() % 9];
  }
  const Part* child(int depth) {
    if (byte() % 8 == 0) return nullptr;
    return &node(depth + 1);
  }
  PartList children(int depth) {
    PartList l = room_.list<const Part*>(byte() % 4);
    for (const Part*& c : l) c = child(depth);
    return l;
  }

  std::string_view b_;
  Room room_;
  size_t i_ = 0;
};

void readBack(const hcl::Expr& e, std::string_view text) {
  PartOf r = partOf(e, text, forEachEven);
  check((r.part != nullptr) != !r.reason.empty());
  if (!r.part) return;
  Result<std::string> printed = printPart(*r.part, forEachEven);
  check(printed.ok());
  check(tokens(*printed) == tokens(hcl::rangeSource(text, e.range)));
  hcl::ParsedExpr again = hcl::parseExpression(*printed, "");
  check(!again.diags.hasErrors());
  PartOf back = partOf(*again.expr, *printed, forEachEven);
  check(back.part != nullptr);
  const std::string json = partJson(*r.part);
  check(partJson(*back.part) == json);
  // The tree's own JSON form decodes to the same tree.
  Result<JsonValue> v = decodeJson(json);
  check(v.ok());
  Result<Tree> decoded = decodePart(*v);
  check(decoded.ok() && partJson(*decoded->root()) == json);
  // A lone reference written straight from its text has the tree's bytes.
  if (const std::string_view ref = spelledReference(e, text); !ref.empty()) {
    JsonWriter w;
    writeRefPart(w, ref, text);
    check(w.take() == json);
  }
}

void walk(const hcl::Body& body, std::string_view text) {
  for (const hcl::Attribute& a : body.attributes) readBack(*a.expr, text);
  for (const hcl::Block& b : body.blocks) walk(b.body, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty() && bytes[0] == '\x01') {
    Tree t;
    printAndParse(Builder(bytes.substr(1), t.room()).node(0));
    return 0;
  }
  throughJson(bytes);
  hcl::File f = hcl::parseConfig(bytes, "fuzz.tf");
  if (!f.diags.hasErrors()) walk(f.body, bytes);
  hcl::ParsedExpr e = hcl::parseExpression(bytes, "");
  if (!e.diags.hasErrors()) {
    readBack(*e.expr, bytes);
  } else {
    // Trees of broken expressions need not be faithful, but reading them
    // must not fail.
    PartOf r = partOf(*e.expr, bytes, forEachEven);
    check((r.part != nullptr) != !r.reason.empty());
  }
  return 0;
}
