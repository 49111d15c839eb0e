/*
 * Builds the immutable types and values that evaluation passes around, and converts, unifies and
 * compares them. Factories put strings and names into one normal form and sort attributes, and the
 * later steps lean on that: lookup is a binary search, and two attribute lists are compared
 * position by position. Compound contents sit behind shared pointers to const, so copies are cheap
 * and nothing may alter them once built. Conversion recurses through a value and rebuilds it with
 * the same factories, falling back on types alone where a null or unknown has no content to try.
 * Unification works on types only, while number parsing and spelling work as a pair that keeps the
 * written digits when a double would lose them.
 */
#include "hcl/value.h"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace hcl {

// ---------------------------------------------------------------- types

struct Type::Detail {
  // A factory fills just the member that fits the kind and leaves the others empty. Copies of a
  // Type share one Detail through a pointer to const, so it must be complete before it is stored
  // in detail_.
  Type elem;                // list, map, set
  std::vector<Type> elems;  // tuple
  TypeAttrs attrs;          // object
};

namespace {
// The accessors return references, so the fallback for a kind without the requested part needs
// static storage; a temporary would dangle.
const Type& dynamicType() {
  static const Type t;
  return t;
}
const std::vector<Type>& noTypes() {
  static const std::vector<Type> v;
  return v;
}
const TypeAttrs& noTypeAttrs() {
  static const TypeAttrs v;
  return v;
}
}  // namespace

// Wraps the element types in a fresh Detail. An empty vector is a valid tuple type and still gets
// a Detail.
Type Type::tuple(std::vector<Type> elems) {
  Type t(Kind::Tuple);
  auto d = std::make_shared<Detail>();
  d->elems = std::move(elems);
  t.detail_ = std::move(d);
  return t;
}

// Sorts by name and then merges neighbours, so that equality and conversion can walk two attribute
// lists in step.
Type Type::object(TypeAttrs attrs) {
  // The sort has to be stable: equal names must stay in the order given for the merge below to
  // keep the last one. For a:string, b:number, a:bool it yields a:string, a:bool, b:number, and
  // the merge leaves a:bool, b:number.
  std::stable_sort(attrs.begin(), attrs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Keep the last of each run of equal names.
  TypeAttrs out;
  out.reserve(attrs.size());
  for (auto& a : attrs) {
    if (!out.empty() && out.back().first == a.first)
      out.back().second = std::move(a.second);
    else
      out.push_back(std::move(a));
  }
  Type t(Kind::Object);
  auto d = std::make_shared<Detail>();
  d->attrs = std::move(out);
  t.detail_ = std::move(d);
  return t;
}

// Shared by list, map and set, which differ only in kind; all three store their element type in
// Detail::elem.
Type Type::collection(Kind kind, Type elem) {
  Type t(kind);
  auto d = std::make_shared<Detail>();
  d->elem = std::move(elem);
  t.detail_ = std::move(d);
  return t;
}

Type Type::list(Type elem) { return collection(Kind::List, std::move(elem)); }

Type Type::map(Type elem) { return collection(Kind::Map, std::move(elem)); }

Type Type::set(Type elem) { return collection(Kind::Set, std::move(elem)); }

const Type& Type::element() const {
  // The detail_ test matters as well as the kind: a moved-from Type keeps its kind_ but has given
  // up its detail_. The reference returned lives as long as some Type shares this Detail.
  return (isCollection() && detail_) ? detail_->elem : dynamicType();
}

const std::vector<Type>& Type::tupleElements() const {
  return (kind_ == Kind::Tuple && detail_) ? detail_->elems : noTypes();
}

const TypeAttrs& Type::attributes() const {
  return (kind_ == Kind::Object && detail_) ? detail_->attrs : noTypeAttrs();
}

// Compares structure, not identity: types built separately are equal when their parts are equal at
// every depth.
bool Type::operator==(const Type& o) const {
  if (kind_ != o.kind_) return false;
  // Copies share their Detail, so this often avoids the deep walk. It also settles the kinds
  // without a Detail, where both pointers are null.
  if (detail_ == o.detail_) return true;
  switch (kind_) {
    case Kind::List:
    case Kind::Map:
    case Kind::Set:
      return element() == o.element();
    case Kind::Tuple:
      return tupleElements() == o.tupleElements();
    case Kind::Object:
      // Compares names and types pair by pair. Both lists are sorted, so the order in which
      // attributes were given to the factory plays no part.
      return attributes() == o.attributes();
    default:
      return true;
  }
}

// Collections recurse into their element type, giving names such as "map of list of number";
// tuples and objects are named without their parts.
std::string Type::friendlyName() const {
  switch (kind_) {
    case Kind::Dynamic: return "dynamic";
    case Kind::String: return "string";
    case Kind::Number: return "number";
    case Kind::Bool: return "bool";
    case Kind::Tuple: return "tuple";
    case Kind::Object: return "object";
    case Kind::List: return "list of " + element().friendlyName();
    case Kind::Map: return "map of " + element().friendlyName();
    case Kind::Set: return "set of " + element().friendlyName();
  }
  return "dynamic";
}

std::string typeWithArticle(const Type& t) {
  std::string n = t.friendlyName();
  // Looks only at the first letter, which is enough for the names friendlyName produces: "object"
  // takes "an", the others "a".
  bool vowel = !n.empty() && std::string_view("aeiou").find(n[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + n;
}

// ---------------------------------------------------------------- numbers

namespace {

// Digits d1 d2 ... dn with the decimal point after `point` digits (point
// may be negative or beyond n), written without exponent.
std::string plainDecimal(bool negative, std::string_view digits, long point) {
  // The digits must be non-empty and already free of superfluous zeros, since they are copied as
  // they stand. With digits "15", point -1 gives "0.015", point 1 gives "1.5" and point 4 gives
  // "1500".
  std::string s;
  if (negative) s += '-';
  long n = static_cast<long>(digits.size());
  if (point <= 0) {
    s += "0.";
    s.append(static_cast<size_t>(-point), '0');
    s += digits;
  } else if (point >= n) {
    s += digits;
    s.append(static_cast<size_t>(point - n), '0');
  } else {
    s += digits.substr(0, static_cast<size_t>(point));
    s += '.';
    s += digits.substr(static_cast<size_t>(point));
  }
  return s;
}

// Literals with more significant digits than this are spelled from their
// double: the exact text would outgrow what any reader of it can use.
constexpr size_t kMaxExactDigits = 150;
// Longest exact plain text kept (1e400 fits, 1e100000 does not).
constexpr long kMaxExactLength = 1100;

}  // namespace

// Both tests are needed: an infinity that comes out of arithmetic has no exact text, and exact
// text alone may just mean more digits than a double holds.
bool Number::outOfRange() const { return !exact.empty() && std::isinf(value); }

// Flips the sign in both representations, since numberText prefers the exact text and would
// otherwise print the old sign.
Number Number::negated() const {
  Number n(-value);
  if (!exact.empty()) n.exact = exact[0] == '-' ? exact.substr(1) : "-" + exact;
  return n;
}

// Takes the shortest round-trip digits from std::to_chars in scientific form, then moves the
// decimal point itself. 1500 arrives as "1.5e+03", so digits "15" and exponent 3 give point 4 and
// the text "1500".
std::string numberText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
  bool negative = false;
  if (!t.empty() && t[0] == '-') {
    negative = true;
    t.remove_prefix(1);
  }
  size_t e = t.find('e');
  std::string_view mant = t.substr(0, e);
  int exp = 0;
  // std::from_chars accepts a minus sign but no plus, so a '+' after the 'e' is stepped over
  // first.
  std::from_chars(t.data() + e + 1 + (t[e + 1] == '+' ? 1 : 0), t.data() + t.size(), exp);
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Zero is handled apart because plainDecimal would spell a lone "0" with point 1 correctly only
  // as long as the exponent is 0; the sign is kept here too.
  if (digits == "0") return negative ? "-0" : "0";
  return plainDecimal(negative, digits, exp + 1);
}

std::string numberText(const Number& n) { return n.exact.empty() ? numberText(n.value) : n.exact; }

// Scans the text by hand to check the grammar and collect the digits, lets std::from_chars compute
// the double, and then decides whether the exact text must be kept beside it.
std::optional<Number> parseNumber(std::string_view text, bool allowSign) {
  size_t i = 0, n = text.size();
  bool negative = false;
  if (allowSign && i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  size_t mantStart = i;
  std::string digits;  // all mantissa digits
  // Counts the digits before the '.', leading zeros included; the position of the decimal point is
  // worked out from it below.
  long intDigits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    digits += text[i++];
    ++intDigits;
  }
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') digits += text[i++];
  }
  // At least one digit is needed on either side of the point, so "", "-" and "." are refused here.
  if (digits.empty()) return std::nullopt;
  long exp = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) eneg = text[i++] == '-';
    size_t es = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      // Once exp reaches 1000000000, further digits are consumed but no longer added, so an
      // endless exponent stays bounded and still parses.
      if (exp < 1000000000L) exp = exp * 10 + (text[i] - '0');
      ++i;
    }
    // An 'e' must be followed by at least one digit: "1e" and "1e+" are not numbers.
    if (i == es) return std::nullopt;
    if (eneg) exp = -exp;
  }
  // The whole text has to be used up; blanks or trailing letters make it no number.
  if (i != n) return std::nullopt;

  // Significant digits and the position of the decimal point among them.
  size_t lead = digits.find_first_not_of('0');
  Number num;
  // With no non-zero digit the value is zero whatever the exponent says. Returning here keeps the
  // code below free of an empty digit string, and the sign survives as -0.0.
  if (lead == std::string::npos) {
    num.value = negative ? -0.0 : 0.0;
    return num;
  }
  std::string sig = digits.substr(lead);
  while (!sig.empty() && sig.back() == '0') sig.pop_back();
  // Dropping leading zeros shifts the point. ".05" has digits "05", intDigits 0 and lead 1, so
  // point is -1 and sig is "5", which spells "0.05"; "01" gives 2 - 1 = 1 and spells "1".
  long point = intDigits - static_cast<long>(lead) + exp;  // digits before the point

  // The double: from_chars takes no leading '+'.
  std::string_view body = text.substr(mantStart);
  double d = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), d, std::chars_format::general);
  // std::from_chars reports overflow and underflow with the same code and leaves d unchanged, so
  // the point tells them apart: "1e400" has point 401 and becomes infinite, "1e-400" has point
  // -399 and becomes zero.
  if (r.ec == std::errc::result_out_of_range) {
    d = point > 0 ? HUGE_VAL : 0.0;
  } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  num.value = negative ? -d : d;

  // An upper bound on the plain text before any of it is built: digits up to the point, digits
  // after it, and two more for a leading "0." or a '.'. Checking it first stops a short literal
  // with a huge exponent from allocating a huge string.
  long plainLen = std::max<long>(point, 0) + std::max<long>(static_cast<long>(sig.size()) - point, 0) + 2;
  if (sig.size() <= kMaxExactDigits && plainLen <= kMaxExactLength) {
    std::string exact = plainDecimal(negative, sig, point);
    // Exact text is stored only if the double spells something else. "0.1" prints back as itself
    // and stores nothing; "9007199254740993" rounds to a double that prints 9007199254740992, so
    // its digits are kept.
    if (exact != numberText(num.value)) num.exact = std::move(exact);
  }
  return num;
}

// ---------------------------------------------------------------- strings

std::string nfc(std::string_view s) {
  // Pure ASCII is already in NFC, so the common case needs no call into utf8proc.
  bool ascii = true;
  for (unsigned char c : s)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::string(s);
  utf8proc_uint8_t* out = nullptr;
  utf8proc_ssize_t len =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), static_cast<utf8proc_ssize_t>(s.size()),
                   &out, static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
  // A negative length is utf8proc's error report, for instance on invalid UTF-8; the input is then
  // handed back as it came.
  if (len < 0 || out == nullptr) {
    std::free(out);
    return std::string(s);
  }
  std::string r(reinterpret_cast<const char*>(out), static_cast<size_t>(len));
  // utf8proc_map allocates the result with malloc and leaves it to the caller, so it is released
  // with free once copied.
  std::free(out);
  return r;
}

// ---------------------------------------------------------------- values

namespace {
// As with the type fallbacks above, these give the accessors something lasting to refer to when a
// value does not hold the kind asked for.
const std::vector<Value>& noValues() {
  static const std::vector<Value> v;
  return v;
}
const ValueAttrs& noValueAttrs() {
  static const ValueAttrs v;
  return v;
}
const std::string& noString() {
  static const std::string s;
  return s;
}
const Number& noNumber() {
  static const Number n;
  return n;
}

// The value-side twin of the merge in Type::object: stable sort, then the last of equal names
// wins. Both must order names alike, because an object's type and its content are matched by
// position.
ValueAttrs sortedAttrs(ValueAttrs attrs) {
  std::stable_sort(attrs.begin(), attrs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ValueAttrs out;
  out.reserve(attrs.size());
  for (auto& a : attrs) {
    if (!out.empty() && out.back().first == a.first)
      out.back().second = std::move(a.second);
    else
      out.push_back(std::move(a));
  }
  return out;
}
}  // namespace

// Only type and state are set; data_ stays empty, so the accessors give their fallbacks and
// length() gives 0.
Value Value::null(Type t) {
  Value v;
  v.type_ = std::move(t);
  v.state_ = State::Null;
  return v;
}

Value Value::unknown(Type t) {
  Value v;
  v.type_ = std::move(t);
  v.state_ = State::Unknown;
  return v;
}

Value Value::string(std::string_view s) { return stringNFC(nfc(s)); }

// Stores the bytes unchecked. Equality compares bytes, so text that is not in NFC would differ
// from the same text made by string().
Value Value::stringNFC(std::string s) {
  Value v;
  v.type_ = Type::string();
  v.state_ = State::Known;
  v.data_ = std::move(s);
  return v;
}

Value Value::number(double d) { return number(Number(d)); }

Value Value::number(Number n) {
  Value v;
  v.type_ = Type::number();
  v.state_ = State::Known;
  v.data_ = std::move(n);
  return v;
}

Value Value::boolean(bool b) {
  Value v;
  v.type_ = Type::boolean();
  v.state_ = State::Known;
  v.data_ = b;
  return v;
}

// Derives the tuple's type from its elements, which must happen before elems is moved into the
// shared vector.
Value Value::tuple(std::vector<Value> elems) {
  std::vector<Type> types;
  types.reserve(elems.size());
  for (const auto& e : elems) types.push_back(e.type());
  Value v;
  v.type_ = Type::tuple(std::move(types));
  v.state_ = State::Known;
  v.data_ = std::make_shared<const std::vector<Value>>(std::move(elems));
  return v;
}

Value Value::object(ValueAttrs attrs) {
  // Names are normalised before sorting, because two spellings of one name become duplicates only
  // afterwards, and normalising can change the sort position.
  for (auto& a : attrs) a.first = nfc(a.first);
  ValueAttrs sorted = sortedAttrs(std::move(attrs));
  TypeAttrs types;
  types.reserve(sorted.size());
  // The types are read from the sorted and merged list, so position i in the type and position i
  // in the content name the same attribute.
  for (const auto& a : sorted) types.emplace_back(a.first, a.second.type());
  Value v;
  v.type_ = Type::object(std::move(types));
  v.state_ = State::Known;
  v.data_ = std::make_shared<const ValueAttrs>(std::move(sorted));
  return v;
}

// The element type is passed in rather than derived, which lets an empty list have one. The
// elements are not checked against it.
Value Value::list(Type elem, std::vector<Value> elems) {
  Value v;
  v.type_ = Type::list(std::move(elem));
  v.state_ = State::Known;
  v.data_ = std::make_shared<const std::vector<Value>>(std::move(elems));
  return v;
}

Value Value::set(Type elem, std::vector<Value> elems) {
  // Sets hold each element once.
  std::vector<Value> uniq;
  // Each element is compared with those kept so far, so the first of equal elements stays, in the
  // order given, and the cost grows with the square of the size. The test is rawEquals, under
  // which 0 and -0 are two elements.
  for (auto& e : elems) {
    bool seen = false;
    for (const auto& u : uniq)
      if (u.rawEquals(e)) {
        seen = true;
        break;
      }
    if (!seen) uniq.push_back(std::move(e));
  }
  Value v;
  v.type_ = Type::set(std::move(elem));
  v.state_ = State::Known;
  v.data_ = std::make_shared<const std::vector<Value>>(std::move(uniq));
  return v;
}

Value Value::map(Type elem, ValueAttrs attrs) {
  for (auto& a : attrs) a.first = nfc(a.first);
  Value v;
  v.type_ = Type::map(std::move(elem));
  v.state_ = State::Known;
  v.data_ = std::make_shared<const ValueAttrs>(sortedAttrs(std::move(attrs)));
  return v;
}

// A null counts as known. The two loops need no test of the kind, since elements() and
// attributes() are empty for values that hold something else.
bool Value::isWhollyKnown() const {
  if (state_ == State::Unknown) return false;
  for (const auto& e : elements())
    if (!e.isWhollyKnown()) return false;
  for (const auto& a : attributes())
    if (!a.second.isWhollyKnown()) return false;
  return true;
}

const std::string& Value::asString() const {
  const auto* s = std::get_if<std::string>(&data_);
  return s ? *s : noString();
}

const Number& Value::asNumber() const {
  const auto* n = std::get_if<Number>(&data_);
  return n ? *n : noNumber();
}

bool Value::asBool() const {
  const auto* b = std::get_if<bool>(&data_);
  return b ? *b : false;
}

const std::vector<Value>& Value::elements() const {
  const auto* e = std::get_if<Elems>(&data_);
  // The inner pointer is tested too, because a moved-from Value can still hold the alternative
  // with a null pointer.
  return (e && *e) ? **e : noValues();
}

const ValueAttrs& Value::attributes() const {
  const auto* a = std::get_if<Attrs>(&data_);
  return (a && *a) ? **a : noValueAttrs();
}

const Value* Value::attribute(std::string_view name) const {
  // Binary search over the sorted names, comparing bytes, so the name has to be in NFC to find an
  // entry stored that way. The pointer returned refers into the shared vector and is valid while
  // some Value holds that vector.
  const auto& attrs = attributes();
  auto it = std::lower_bound(attrs.begin(), attrs.end(), name,
                             [](const auto& a, std::string_view n) { return a.first < n; });
  if (it != attrs.end() && it->first == name) return &it->second;
  return nullptr;
}

size_t Value::length() const {
  if (std::holds_alternative<Elems>(data_)) return elements().size();
  if (std::holds_alternative<Attrs>(data_)) return attributes().size();
  return 0;
}

// Stricter than equals(): it tells apart numbers that compare equal but would print differently,
// and it answers for nulls and unknowns too.
bool Value::rawEquals(const Value& o) const {
  if (state_ != o.state_ || type_ != o.type_) return false;
  if (state_ != State::Known) return true;
  // std::get throws when the other side holds a different alternative, so the indexes must match
  // before the calls below.
  if (data_.index() != o.data_.index()) return false;
  if (const auto* n = std::get_if<Number>(&data_)) {
    const Number& m = std::get<Number>(o.data_);
    // Plain == would make NaN differ from itself and -0 equal to 0. The NaN test and the sign test
    // undo both, and comparing exact separates literals that round to the same double.
    bool same = n->value == m.value || (std::isnan(n->value) && std::isnan(m.value));
    return same && std::signbit(n->value) == std::signbit(m.value) && n->exact == m.exact;
  }
  if (const auto* b = std::get_if<bool>(&data_)) return *b == std::get<bool>(o.data_);
  if (const auto* s = std::get_if<std::string>(&data_)) return *s == std::get<std::string>(o.data_);
  if (std::holds_alternative<Elems>(data_)) {
    const auto& a = elements();
    const auto& b = o.elements();
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!a[i].rawEquals(b[i])) return false;
    return true;
  }
  if (std::holds_alternative<Attrs>(data_)) {
    const auto& a = attributes();
    const auto& b = o.attributes();
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].first != b[i].first || !a[i].second.rawEquals(b[i].second)) return false;
    return true;
  }
  return true;
}

// Escapes quotes and backslashes only; other bytes, line breaks included, go through unchanged.
static void quoteInto(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// State is looked at before kind, since a null or unknown value has a type but no content to
// print. Nested values are rendered by recursion.
std::string Value::debugString() const {
  if (state_ == State::Unknown) return "(unknown " + type_.friendlyName() + ")";
  if (state_ == State::Null) return "null";
  std::string out;
  switch (type_.kind()) {
    case Type::Kind::String:
      quoteInto(out, asString());
      return out;
    case Type::Kind::Number:
      return numberText(asNumber());
    case Type::Kind::Bool:
      return asBool() ? "true" : "false";
    case Type::Kind::Tuple:
    case Type::Kind::List:
    case Type::Kind::Set: {
      out = type_.kind() == Type::Kind::Tuple ? "[" : (type_.kind() == Type::Kind::List ? "list[" : "set[");
      bool first = true;
      for (const auto& e : elements()) {
        if (!first) out += ", ";
        first = false;
        out += e.debugString();
      }
      out += ']';
      return out;
    }
    case Type::Kind::Object:
    case Type::Kind::Map: {
      out = type_.kind() == Type::Kind::Object ? "{" : "map{";
      bool first = true;
      for (const auto& a : attributes()) {
        if (!first) out += ", ";
        first = false;
        out += a.first;
        out += " = ";
        out += a.second.debugString();
      }
      out += '}';
      return out;
    }
    case Type::Kind::Dynamic:
      break;
  }
  return "null";
}

// ---------------------------------------------------------------- conversion

namespace {

std::string required(const Type& t) { return typeWithArticle(t) + " is required"; }

// Answers from the types alone whether a conversion may work, for values without content. String
// to number is therefore allowed here, although convert() can still refuse a particular string.
bool typeConvertible(const Type& from, const Type& to) {
  if (from.isDynamic() || to.isDynamic() || from == to) return true;
  using K = Type::Kind;
  switch (to.kind()) {
    case K::String:
      return from.isPrimitive();
    case K::Number:
    case K::Bool:
      return from.kind() == K::String;
    case K::List:
    case K::Set:
      if (from.kind() == K::Tuple) {
        for (const auto& e : from.tupleElements())
          if (!typeConvertible(e, to.element())) return false;
        return true;
      }
      return (from.kind() == K::List || from.kind() == K::Set) && typeConvertible(from.element(), to.element());
    case K::Map:
      if (from.kind() == K::Object) {
        for (const auto& a : from.attributes())
          if (!typeConvertible(a.second, to.element())) return false;
        return true;
      }
      return from.kind() == K::Map && typeConvertible(from.element(), to.element());
    case K::Tuple: {
      if (from.kind() != K::Tuple || from.tupleElements().size() != to.tupleElements().size()) return false;
      for (size_t i = 0; i < to.tupleElements().size(); ++i)
        if (!typeConvertible(from.tupleElements()[i], to.tupleElements()[i])) return false;
      return true;
    }
    case K::Object: {
      // Reading the attributes before testing the kind is harmless: other kinds give an empty
      // list. The names can then be compared by position because both lists are sorted.
      const auto& fa = from.attributes();
      const auto& ta = to.attributes();
      if (from.kind() != K::Object || fa.size() != ta.size()) return false;
      for (size_t i = 0; i < ta.size(); ++i)
        if (fa[i].first != ta[i].first || !typeConvertible(fa[i].second, ta[i].second)) return false;
      return true;
    }
    case K::Dynamic:
      return true;
  }
  return false;
}

// Folds ASCII capitals in s only, so word must be given in lower case.
bool equalsFold(std::string_view s, std::string_view word) {
  if (s.size() != word.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// The message must not be empty, because Conversion::ok() takes an empty error for success.
Conversion fail(std::string why) { return Conversion{Value::unknown(), std::move(why)}; }

}  // namespace

// Works from the wanted type down, converting parts recursively and stopping at the first that
// fails. Each level puts its position in front of the message, as in: element 1: attribute "a": a
// number is required.
Conversion convert(const Value& v, const Type& want) {
  using K = Type::Kind;
  // A dynamic target accepts the value as it is, with its own type. Nested dynamic parts behave
  // the same way, so a tuple wanted with a dynamic element comes back with that element's real
  // type.
  if (want.isDynamic() || v.type() == want) return Conversion{v, {}};
  // Must come before the switch, which reads content. A null tuple of strings becomes a null list
  // of string, while a null number wanted as a bool is still an error.
  if (!v.isKnown() || v.isNull()) {
    if (!typeConvertible(v.type(), want)) return fail(required(want));
    return Conversion{v.isNull() ? Value::null(want) : Value::unknown(want), {}};
  }
  const K from = v.type().kind();
  switch (want.kind()) {
    case K::String:
      // Goes through the Number rather than its double, so exact digits reach the string.
      if (from == K::Number) return Conversion{Value::stringNFC(numberText(v.asNumber())), {}};
      if (from == K::Bool) return Conversion{Value::stringNFC(v.asBool() ? "true" : "false"), {}};
      return fail(required(want));
    case K::Number:
      if (from == K::String) {
        if (auto n = parseNumber(v.asString(), true)) return Conversion{Value::number(*n), {}};
        std::string why = "a number is required; the string ";
        quoteInto(why, v.asString());
        why += " does not hold a number";
        return fail(std::move(why));
      }
      return fail(required(want));
    case K::Bool:
      if (from == K::String) {
        const std::string& s = v.asString();
        if (s == "true" || s == "1") return Conversion{Value::boolean(true), {}};
        if (s == "false" || s == "0") return Conversion{Value::boolean(false), {}};
        // Other capitalisations are refused, but with a hint at the spelling that would work.
        if (equalsFold(s, "true")) return fail("a bool is required; write true in lowercase");
        if (equalsFold(s, "false")) return fail("a bool is required; write false in lowercase");
        return fail("a bool is required");
      }
      return fail(required(want));
    case K::List:
    case K::Set: {
      if (!v.type().isSequence()) return fail(required(want));
      std::vector<Value> out;
      out.reserve(v.elements().size());
      size_t i = 0;
      for (const auto& e : v.elements()) {
        Conversion c = convert(e, want.element());
        if (!c.ok()) return fail("element " + std::to_string(i) + ": " + c.error);
        out.push_back(std::move(c.value));
        ++i;
      }
      // Conversion can make elements equal that were not before: the tuple ["1", 1] turned into a
      // set of string ends up with one element, because Value::set drops the repeat.
      return Conversion{want.kind() == K::List ? Value::list(want.element(), std::move(out))
                                               : Value::set(want.element(), std::move(out)),
                        {}};
    }
    case K::Map: {
      if (from != K::Object && from != K::Map) return fail(required(want));
      ValueAttrs out;
      out.reserve(v.attributes().size());
      for (const auto& a : v.attributes()) {
        Conversion c = convert(a.second, want.element());
        if (!c.ok()) {
          std::string why = "attribute ";
          quoteInto(why, a.first);
          return fail(why + ": " + c.error);
        }
        out.emplace_back(a.first, std::move(c.value));
      }
      return Conversion{Value::map(want.element(), std::move(out)), {}};
    }
    case K::Tuple: {
      const auto& te = want.tupleElements();
      if (from != K::Tuple || v.elements().size() != te.size()) return fail(required(want));
      std::vector<Value> out;
      out.reserve(te.size());
      for (size_t i = 0; i < te.size(); ++i) {
        Conversion c = convert(v.elements()[i], te[i]);
        if (!c.ok()) return fail("element " + std::to_string(i) + ": " + c.error);
        out.push_back(std::move(c.value));
      }
      return Conversion{Value::tuple(std::move(out)), {}};
    }
    case K::Object: {
      const auto& ta = want.attributes();
      const auto& va = v.attributes();
      if (from != K::Object || va.size() != ta.size()) return fail(required(want));
      ValueAttrs out;
      out.reserve(ta.size());
      for (size_t i = 0; i < ta.size(); ++i) {
        // The counts are equal and both lists are sorted, so names are matched by position. With a
        // and c wanted and a and b given, the second position differs and the message asks for
        // "c".
        if (va[i].first != ta[i].first) {
          std::string why = "attribute ";
          quoteInto(why, ta[i].first);
          return fail(why + " is required");
        }
        Conversion c = convert(va[i].second, ta[i].second);
        if (!c.ok()) {
          std::string why = "attribute ";
          quoteInto(why, ta[i].first);
          return fail(why + ": " + c.error);
        }
        out.emplace_back(ta[i].first, std::move(c.value));
      }
      return Conversion{Value::object(std::move(out)), {}};
    }
    case K::Dynamic:
      break;
  }
  return Conversion{v, {}};
}

// ---------------------------------------------------------------- unification

namespace {

// Declared ahead because unifyPair and unifyAll call each other for nested types.
std::optional<Type> unifyAll(const std::vector<Type>& types, std::string* why);

// Tries the most specific result first: the same type, then a tuple or object of matching shape,
// then a list, set or map. *why is written only where two attributes clash, so a caller that
// prints it should start with an empty string.
std::optional<Type> unifyPair(const Type& a, const Type& b, std::string* why) {
  using K = Type::Kind;
  if (a == b) return a;
  if (a.isDynamic() || b.isDynamic()) return Type::dynamic();
  if (a.isPrimitive() && b.isPrimitive()) {
    // String is the one primitive the others convert to; number with bool has no common type.
    if (a.kind() == K::String || b.kind() == K::String) return Type::string();
    return std::nullopt;
  }
  if (a.kind() == K::Tuple && b.kind() == K::Tuple && a.tupleElements().size() == b.tupleElements().size()) {
    std::vector<Type> out;
    for (size_t i = 0; i < a.tupleElements().size(); ++i) {
      auto u = unifyPair(a.tupleElements()[i], b.tupleElements()[i], why);
      if (!u) return std::nullopt;
      out.push_back(std::move(*u));
    }
    return Type::tuple(std::move(out));
  }
  // Tuples of different length, or a tuple with a list or set, lose their shape: all element types
  // are pooled into one. A tuple of number with a tuple of string and number gives a list of
  // string. The result is a set only when both sides are sets.
  if (a.isSequence() && b.isSequence()) {
    std::vector<Type> all;
    for (const Type* t : {&a, &b}) {
      if (t->kind() == K::Tuple)
        all.insert(all.end(), t->tupleElements().begin(), t->tupleElements().end());
      else
        all.push_back(t->element());
    }
    auto u = unifyAll(all, why);
    if (!u) return std::nullopt;
    if (a.kind() == K::Set && b.kind() == K::Set) return Type::set(*u);
    return Type::list(*u);
  }
  bool aObj = a.kind() == K::Object || a.kind() == K::Map;
  bool bObj = b.kind() == K::Object || b.kind() == K::Map;
  if (aObj && bObj) {
    if (a.kind() == K::Object && b.kind() == K::Object) {
      const auto& aa = a.attributes();
      const auto& ba = b.attributes();
      bool sameNames = aa.size() == ba.size();
      for (size_t i = 0; sameNames && i < aa.size(); ++i) sameNames = aa[i].first == ba[i].first;
      if (sameNames) {
        TypeAttrs out;
        for (size_t i = 0; i < aa.size(); ++i) {
          // The inner reason is dropped on purpose of the message below, which names the attribute
          // at this level instead.
          auto u = unifyPair(aa[i].second, ba[i].second, nullptr);
          if (!u) {
            if (why) *why = "attribute \"" + aa[i].first + "\" differs";
            return std::nullopt;
          }
          out.emplace_back(aa[i].first, std::move(*u));
        }
        return Type::object(std::move(out));
      }
    }
    // Without matching names only a map can hold both sides, so the attribute types are pooled: an
    // object with a number a and one with a string b give a map of string.
    std::vector<Type> all;
    for (const Type* t : {&a, &b}) {
      if (t->kind() == K::Object)
        for (const auto& at : t->attributes()) all.push_back(at.second);
      else
        all.push_back(t->element());
    }
    auto u = unifyAll(all, why);
    if (!u) return std::nullopt;
    return Type::map(*u);
  }
  return std::nullopt;
}

// Folds from the left, carrying the common type so far: number, string, bool goes to string and
// stays there. An empty list puts no demand on the type and gives dynamic.
std::optional<Type> unifyAll(const std::vector<Type>& types, std::string* why) {
  if (types.empty()) return Type::dynamic();
  Type acc = types[0];
  for (size_t i = 1; i < types.size(); ++i) {
    auto u = unifyPair(acc, types[i], why);
    if (!u) return std::nullopt;
    acc = std::move(*u);
  }
  return acc;
}

}  // namespace

std::optional<Type> unify(const Type& a, const Type& b, std::string* why) { return unifyPair(a, b, why); }

// ---------------------------------------------------------------- equality

Value equals(const Value& a, const Value& b) {
  // Comes before the null test, so comparing an unknown with null is unknown rather than false.
  if (!a.isKnown() || !b.isKnown()) return Value::unknown(Type::boolean());
  if (a.isNull() || b.isNull()) return Value::boolean(a.isNull() && b.isNull());
  // Nothing is converted here: the number 1 and the string "1" are unequal, and so are a tuple and
  // a list with the same elements.
  if (a.type() != b.type()) return Value::boolean(false);
  using K = Type::Kind;
  switch (a.type().kind()) {
    case K::String:
      return Value::boolean(a.asString() == b.asString());
    case K::Number:
      // Compares doubles only: 0 equals -0, NaN equals nothing, and literals that differ only in
      // their exact text are equal.
      return Value::boolean(a.asDouble() == b.asDouble());
    case K::Bool:
      return Value::boolean(a.asBool() == b.asBool());
    case K::Tuple:
    case K::List:
    case K::Set: {
      const auto& ea = a.elements();
      const auto& eb = b.elements();
      if (ea.size() != eb.size()) return Value::boolean(false);
      // An unknown element does not end the loop, because a later definite difference still
      // decides the result: [unknown, 1] against [unknown, 2] is false, and only without such a
      // difference is the answer unknown.
      bool unknown = false;
      for (size_t i = 0; i < ea.size(); ++i) {
        Value e = equals(ea[i], eb[i]);
        if (!e.isKnown())
          unknown = true;
        else if (!e.asBool())
          return Value::boolean(false);
      }
      return unknown ? Value::unknown(Type::boolean()) : Value::boolean(true);
    }
    case K::Object:
    case K::Map: {
      const auto& aa = a.attributes();
      const auto& ba = b.attributes();
      if (aa.size() != ba.size()) return Value::boolean(false);
      bool unknown = false;
      for (size_t i = 0; i < aa.size(); ++i) {
        // Objects of equal type have the same names already; for maps the keys are not part of the
        // type, so they have to be compared here.
        if (aa[i].first != ba[i].first) return Value::boolean(false);
        Value e = equals(aa[i].second, ba[i].second);
        if (!e.isKnown())
          unknown = true;
        else if (!e.asBool())
          return Value::boolean(false);
      }
      return unknown ? Value::unknown(Type::boolean()) : Value::boolean(true);
    }
    case K::Dynamic:
      break;
  }
  return Value::boolean(false);
}

}  // namespace hcl
