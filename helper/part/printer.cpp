#include "helper/part/printer.h"

#include <cassert>
#include <charconv>
#include <system_error>

#include "hcl/ident.h"
#include "hcl/unicode.h"
#include "hcl/token.h"
#include "helper/part/text.h"

namespace tfh::part {

namespace {

// quoted() without its enclosing quotes. Printable ASCII without a quote,
// a backslash or a template sign is its own body (and already NFC): most
// template pieces are, and go in without the quoted copy.
void appendQuotedBody(std::string& out, std::string_view s) {
  bool plain = true;
  for (size_t i = 0; i < s.size() && plain; ++i) {
    const char c = s[i];
    plain = c >= 0x20 && c <= 0x7E && c != '"' && c != '\\' &&
            !((c == '$' || c == '%') && i + 1 < s.size() && s[i + 1] == '{');
  }
  if (plain) {
    out += s;
    return;
  }
  const std::string q = quoted(s);
  out.append(q, 1, q.size() - 2);
}

// Where the items of the lists and maps being printed lie in the text, as
// a stack shared by the nested ones of one thread (each takes its own top
// and gives it back), so that printing a list allocates nothing of its own.
class ItemSpans {
 public:
  ItemSpans() : base_(all().size()) {}
  ~ItemSpans() {
    all().resize(base_);
    // (A stack grown by one huge list is not kept.)
    if (base_ == 0 && all().capacity() > 65536) std::vector<std::pair<size_t, size_t>>().swap(all());
  }
  ItemSpans(const ItemSpans&) = delete;
  ItemSpans& operator=(const ItemSpans&) = delete;
  void add(size_t from, size_t to) { all().emplace_back(from, to); }
  size_t size() const { return all().size() - base_; }
  // By index: a nested list may move the stack while this one is in use.
  std::pair<size_t, size_t>& operator[](size_t i) { return all()[base_ + i]; }

 private:
  static std::vector<std::pair<size_t, size_t>>& all() {
    thread_local std::vector<std::pair<size_t, size_t>> spans;
    return spans;
  }
  size_t base_;
};

// The one-line form of a list or map, put aside while the other form is
// written in its place (nothing is printed meanwhile, so one per thread).
std::string& oneLine() {
  thread_local std::string one;
  if (one.capacity() > (1u << 20)) std::string().swap(one);
  return one;
}

// Whether a number's written form may stand for x: one number literal (after
// one leading "-") that reads back as exactly x.
bool numberSpells(std::string_view text, double x) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  const std::vector<Tok> toks = tokens(digits);
  if (toks.size() != 2 || toks[0].type != hcl::TokenType::NumberLit) return false;
  double d = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, d);
  return ec == std::errc() && ptr == end && d == x;
}

// Whether the text starts with the name "for": right after "[" or "{" that
// name begins a for expression.
bool startsWithFor(std::string_view text) {
  if (text.substr(0, 3) != "for") return false;
  if (text.size() == 3) return true;
  char32_t cp = 0;
  if (hcl::decodeUtf8(text, 3, cp) == 0) return true;
  return !(cp == '-' || hcl::isIdContinue(cp));
}

bool isKind(const Part* p, Kind k) { return p && p->kind == k; }

}  // namespace

bool fits(std::string_view text) {
  size_t points = 0;
  for (const char c : text) {
    if (c == '\n') return false;
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++points;
  }
  return points <= 80;
}

bool keywordRoot(std::string_view ref) {
  // Every reference the reader takes comes through here: most start with
  // none of the three letters.
  if (ref.empty() || (ref[0] != 't' && ref[0] != 'f' && ref[0] != 'n')) return false;
  const std::string_view root = ref.substr(0, ref.find('.'));
  return root == "true" || root == "false" || root == "null";
}

int Printer::level(std::string_view op) {
  if (op.empty() || op.size() > 2) return 0;
  if (op == "||") return 1;
  if (op == "&&") return 2;
  if (op == "==" || op == "!=") return 3;
  if (op == "<" || op == "<=" || op == ">" || op == ">=") return 4;
  if (op == "+" || op == "-") return 5;
  if (op == "*" || op == "/" || op == "%") return 6;
  return 0;
}

std::string Printer::fail(std::string_view detail) {
  if (!error_) error_ = wrap(Sentinel::badValue, detail);
  return {};
}

std::string Printer::print(const Part* p, std::string_view indent) {
  std::string out;
  printTo(p, indent, out);
  return out;
}

std::vector<std::string> Printer::all(const PartList& parts, std::string_view indent) {
  std::vector<std::string> out;
  out.reserve(parts.size());
  for (const Part* p : parts) out.push_back(print(p, indent));
  return out;
}

std::string Printer::operand(const Part* p, int lvl, bool rightSide, std::string_view indent) {
  std::string out;
  operandTo(p, lvl, rightSide, indent, out);
  return out;
}

std::string Printer::value(const Part& p) {
  std::string out;
  valueTo(p, out);
  return out;
}

std::string Printer::templ(const Part& p, std::string_view indent) {
  std::string out;
  templTo(p, indent, out);
  return out;
}

void Printer::printTo(const Part* p, std::string_view indent, std::string& out) {
  if (!p) {
    fail("a part is missing");
    return;
  }
  // Trees from the reader and the decoder are never this deep; one built
  // in code may be, and printing recurses.
  if (depth_ >= kMaxPartDepth) {
    fail("nesting deeper than " + std::to_string(kMaxPartDepth) + " levels");
    return;
  }
  ++depth_;
  switch (p->kind) {
    case Kind::op: {
      const int lvl = level(p->op);
      if (lvl == 0) {
        fail("operator " + quote(p->op));
      } else {
        operandTo(p->left, lvl, false, indent, out);
        out += ' ';
        out += p->op;
        out += ' ';
        operandTo(p->right, lvl, true, indent, out);
      }
      break;
    }
    case Kind::map: mapTo(*p, indent, out); break;
    case Kind::ref: refTo(*p, indent, out); break;
    case Kind::call: callTo(*p, indent, out); break;
    case Kind::cond:
      operandTo(p->test, 0, false, indent, out);
      out += " ? ";
      printTo(p->then, indent, out);
      out += " : ";
      printTo(p->otherwise, indent, out);
      break;
    case Kind::list: listTo(*p, indent, out); break;
    case Kind::value: valueTo(*p, out); break;
    case Kind::templ: templTo(*p, indent, out); break;
    case Kind::empty:
    case Kind::other: fail("kind " + quote(p->kindText())); break;
  }
  --depth_;
}

void Printer::operandTo(const Part* p, int lvl, bool rightSide, std::string_view indent, std::string& out) {
  bool paren = isKind(p, Kind::cond);
  if (isKind(p, Kind::op)) {
    const int own = level(p->op);
    paren = own < lvl || (rightSide && own == lvl);
  }
  if (paren) out += '(';
  printTo(p, indent, out);
  if (paren) out += ')';
}

void Printer::refTo(const Part& p, std::string_view indent, std::string& out) {
  // The words true, false and null read as literals, never as the root of
  // a reference: a reference spelled with one would change meaning.
  const bool keyword = keywordRoot(p.ref);
  const auto names = [&p] { return idents(p.ref, ".") && (p.path.empty() || idents(p.path, ".")); };
  assert(!parsedNames_ || names());
  if ((!parsedNames_ && !names()) || keyword || (p.index && p.splat)) {
    fail("reference " + quote(p.ref));
    return;
  }
  if (p.splat && *forEach_ && (*forEach_)(p.ref)) {
    out += "values(";
    out += p.ref;
    out += ')';
  } else {
    out += p.ref;
  }
  if (p.index) {
    out += '[';
    printTo(p.index, indent, out);
    out += ']';
  }
  if (p.splat) out += "[*]";
  if (!p.path.empty()) {
    out += '.';
    out += p.path;
  }
}

void Printer::callTo(const Part& p, std::string_view indent, std::string& out) {
  assert(!parsedNames_ || idents(p.fn, "::"));
  if (!parsedNames_ && !idents(p.fn, "::")) {
    fail("function " + quote(p.fn));
    return;
  }
  out += p.fn;
  out += '(';
  const PartList& args = p.args;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    printTo(args[i], indent, out);
  }
  if (p.expand && !args.empty()) out += "...";
  out += ')';
}

void Printer::listTo(const Part& p, std::string_view indent, std::string& out) {
  const PartList& items = p.items;
  if (items.empty()) {
    out += "[]";
    return;
  }
  std::string inner(indent);
  inner += "  ";
  // The one-line form first, in place; the item texts are remembered by
  // where they lie in it, for the other form.
  const size_t start = out.size();
  ItemSpans at;
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    const size_t from = out.size();
    printTo(items[i], inner, out);
    at.add(from, out.size());
  }
  // A first item that starts with the name "for" is put in parentheses,
  // which keep it from reading as a for expression.
  if (startsWithFor(std::string_view(out).substr(at[0].first, at[0].second - at[0].first))) {
    out.insert(at[0].second, 1, ')');
    out.insert(at[0].first, 1, '(');
    at[0].second += 2;
    for (size_t i = 1; i < at.size(); ++i) {
      at[i].first += 2;
      at[i].second += 2;
    }
  }
  if (p.trailing) out += ',';
  out += ']';
  if (fits(std::string_view(out).substr(start))) return;
  std::string& one = oneLine();
  one.assign(out, start);
  out.resize(start);
  out += '[';
  for (size_t i = 0; i < at.size(); ++i) {
    out += '\n';
    out += inner;
    out.append(one, at[i].first - start, at[i].second - at[i].first);
    if (i + 1 < at.size() || p.trailing) out += ',';
  }
  out += '\n';
  out += indent;
  out += ']';
}

void Printer::mapTo(const Part& p, std::string_view indent, std::string& out) {
  if (p.entries.empty()) {
    out += "{}";
    return;
  }
  const List<Entry>& entries = p.entries;
  std::string inner(indent);
  inner += "  ";
  // The one-line form first, in place, as for lists: each item (its key,
  // separator and value) remembered by where it lies.
  const size_t start = out.size();
  ItemSpans at;
  out += "{ ";
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (i > 0) out += ", ";
    const size_t from = out.size();
    // A first key "for" stands in quotes: bare, it would begin a for
    // expression.
    const bool bare = !e.quoted && idents(e.key, "") && !(i == 0 && e.key == "for");
    if (bare) {
      out += e.key;
    } else {
      out += quoted(e.key);
    }
    out += p.colon ? ": " : " = ";
    printTo(e.value, inner, out);
    at.add(from, out.size());
  }
  if (p.trailing) out += ',';
  out += " }";
  const std::string_view one = std::string_view(out).substr(start);
  const bool single =
      at.size() == 1 && std::string_view(out).substr(at[0].first, at[0].second - at[0].first).find('\n') ==
                            std::string_view::npos;
  if (single || (p.commas && fits(one))) return;
  std::string& kept = oneLine();
  kept.assign(out, start);
  out.resize(start);
  out += '{';
  for (size_t i = 0; i < at.size(); ++i) {
    out += '\n';
    out += inner;
    out.append(kept, at[i].first - start, at[i].second - at[i].first);
    const bool last = i + 1 == at.size();
    if ((!last && p.commas) || (last && p.trailing)) out += ',';
  }
  out += '\n';
  out += indent;
  out += '}';
}

namespace {

// A JSON string that is also its own HCL literal: printable ASCII without
// escapes, quotes or the template signs "${" and "%{".
// (A table of the bytes that stand for themselves: every string value
// printed comes through.)
struct HclPlain {
  bool plain[256] = {};
  constexpr HclPlain() {
    for (int c = 0x20; c <= 0x7E; ++c) plain[c] = c != '"' && c != '\\' && c != '$' && c != '%';
  }
};
constexpr HclPlain kHclPlain;

bool sameAsHcl(std::string_view json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return false;
  for (size_t i = 1; i + 1 < json.size(); ++i) {
    const char c = json[i];
    if (kHclPlain.plain[static_cast<unsigned char>(c)]) continue;
    if ((c == '$' || c == '%') && json[i + 1] != '{') continue;
    return false;
  }
  return true;
}

}  // namespace

void Printer::valueTo(const Part& p, std::string& out) {
  // Plain strings and integers are spelled in HCL as in JSON.
  if (sameAsHcl(p.value) || (p.text.empty() && plainInteger(p.value))) {
    out += p.value;
    return;
  }
  const std::optional<Scalar> s = decodeScalar(p.value);
  if (!s) {
    fail(std::string("value ").append(p.value));
    return;
  }
  switch (s->kind) {
    case Scalar::Kind::null: out += "null"; break;
    case Scalar::Kind::boolean: out += s->boolean ? "true" : "false"; break;
    case Scalar::Kind::string: out += quoted(s->string); break;
    case Scalar::Kind::number:
      if (!p.text.empty() && numberSpells(p.text, s->number)) {
        out += p.text;
      } else {
        out += numberText(s->number);
      }
      break;
  }
}

void Printer::templTo(const Part& p, std::string_view indent, std::string& out) {
  out += '"';
  std::string pending;
  for (const Part* piece : p.parts) {
    if (piece && piece->kind == Kind::value && plainJsonString(piece->value)) {
      pending.append(piece->value.substr(1, piece->value.size() - 2));
      continue;
    }
    if (std::optional<std::string> s = stringOf(piece)) {
      pending += *s;
      continue;
    }
    // A "$" right before the interpolation would make "$${", the escape of
    // a literal "${": such a run is written as an interpolated string.
    size_t body = pending.size();
    while (body > 0 && pending[body - 1] == '$') --body;
    appendQuotedBody(out, std::string_view(pending).substr(0, body));
    if (body < pending.size()) {
      out += "${";
      out += quoted(std::string_view(pending).substr(body));
      out += '}';
    }
    out += "${";
    printTo(piece, indent, out);
    out += '}';
    pending.clear();
  }
  appendQuotedBody(out, pending);
  out += '"';
}

Result<std::string> printPart(const Part& p, const ForEach& forEach) {
  Printer printer(forEach, Printer::Borrow{});
  std::string text = printer.print(&p, "");
  if (printer.error()) return *printer.error();
  return text;
}

}  // namespace tfh::part
