// Typed values of the HCL language: what evaluating an expression yields.
//
// A Value is small and cheap to copy: collections share their elements.
// Every value has a Type; a value may be null (of any type, dynamic
// included) or unknown (a placeholder of some type, which only erroneous
// sub-expressions produce when there are no variables).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace hcl {

class Type;
using TypeAttrs = std::vector<std::pair<std::string, Type>>;

class Type {
 public:
  enum class Kind : uint8_t { Dynamic, String, Number, Bool, Tuple, Object, List, Map, Set };

  Type() = default;  // dynamic
  static Type dynamic() { return Type(); }
  static Type string() { return Type(Kind::String); }
  static Type number() { return Type(Kind::Number); }
  static Type boolean() { return Type(Kind::Bool); }
  static Type tuple(std::vector<Type> elems);
  // Attribute names are sorted in byte order; a repeated name keeps the last type.
  static Type object(TypeAttrs attrs);
  static Type list(Type elem);
  static Type map(Type elem);
  static Type set(Type elem);

  Kind kind() const { return kind_; }
  bool isDynamic() const { return kind_ == Kind::Dynamic; }
  bool isPrimitive() const { return kind_ == Kind::String || kind_ == Kind::Number || kind_ == Kind::Bool; }
  bool isCollection() const { return kind_ == Kind::List || kind_ == Kind::Map || kind_ == Kind::Set; }
  // Tuples, lists and sets: the kinds a splat or a numeric index walks.
  bool isSequence() const { return kind_ == Kind::Tuple || kind_ == Kind::List || kind_ == Kind::Set; }

  // The element type of a list, map or set (dynamic for other kinds).
  const Type& element() const;
  // The element types of a tuple (empty for other kinds).
  const std::vector<Type>& tupleElements() const;
  // The attribute types of an object, sorted by name (empty for other kinds).
  const TypeAttrs& attributes() const;

  bool operator==(const Type& o) const;
  bool operator!=(const Type& o) const { return !(*this == o); }

  // "string", "number", "bool", "tuple", "object", "list of number",
  // "map of string", "set of bool", "dynamic".
  std::string friendlyName() const;

 private:
  explicit Type(Kind k) : kind_(k) {}
  static Type collection(Kind kind, Type elem);
  struct Detail;
  Kind kind_ = Kind::Dynamic;
  std::shared_ptr<const Detail> detail_;
};

// A number. Arithmetic is done in doubles. A literal whose exact decimal
// value a double cannot spell (too many digits, or beyond the double range
// such as 1e400, whose double is infinite) keeps its exact plain-decimal text
// so that converting it to a string gives the digits written.
struct Number {
  double value = 0;
  std::string exact;  // plain decimal text when it differs from value's; usually empty

  Number() = default;
  Number(double d) : value(d) {}
  // True for a finite literal whose magnitude is beyond the double range.
  bool outOfRange() const;
  Number negated() const;
};

// Reads a decimal number: optional sign (when allowSign), digits with an
// optional fraction and exponent ("1", "01", "1.5", "1.e5", ".5", "1E-3").
// Returns nothing for any other text.
std::optional<Number> parseNumber(std::string_view text, bool allowSign = false);

// The number as a string, the way templates and string conversion spell it:
// the shortest digits that read back, in plain notation (no exponent), "-"
// for negatives (including "-0"), "+Inf" / "-Inf" for infinities, "NaN".
std::string numberText(double d);
std::string numberText(const Number& n);

// Unicode normalisation form C. Text that is not valid UTF-8 is returned
// unchanged.
std::string nfc(std::string_view s);

class Value;
using ValueAttrs = std::vector<std::pair<std::string, Value>>;

class Value {
 public:
  Value() = default;  // null of dynamic type

  static Value null(Type t = Type::dynamic());
  static Value unknown(Type t = Type::dynamic());
  // The string is put into NFC.
  static Value string(std::string_view s);
  // For text known to be NFC already.
  static Value stringNFC(std::string s);
  static Value number(double d);
  static Value number(Number n);
  static Value boolean(bool b);
  static Value tuple(std::vector<Value> elems);
  // Names are put into NFC and sorted in byte order; a repeated name keeps
  // the last value.
  static Value object(ValueAttrs attrs);
  // Collections with an explicit element type (elements must already have it).
  static Value list(Type elem, std::vector<Value> elems);
  static Value set(Type elem, std::vector<Value> elems);
  static Value map(Type elem, ValueAttrs attrs);

  const Type& type() const { return type_; }
  bool isNull() const { return state_ == State::Null; }
  bool isKnown() const { return state_ != State::Unknown; }
  // Known and not null.
  bool isPresent() const { return state_ == State::Known; }
  // Known, and no element at any depth is unknown.
  bool isWhollyKnown() const;

  bool isString() const { return type_.kind() == Type::Kind::String; }
  bool isNumber() const { return type_.kind() == Type::Kind::Number; }
  bool isBool() const { return type_.kind() == Type::Kind::Bool; }

  // Accessors for present values of the matching kind.
  const std::string& asString() const;
  const Number& asNumber() const;
  double asDouble() const { return asNumber().value; }
  bool asBool() const;
  // The elements of a tuple, list or set (empty otherwise).
  const std::vector<Value>& elements() const;
  // The attributes of an object or map, sorted by name (empty otherwise).
  const ValueAttrs& attributes() const;
  // The named attribute of an object or map, or null when absent.
  const Value* attribute(std::string_view name) const;
  // Elements or attributes.
  size_t length() const;

  // Same type, same state and same content, element by element. Unknowns of
  // the same type are identical to each other. For tests and caches.
  bool rawEquals(const Value& o) const;

  // A short rendering for tests and messages: "\"a\"", "1.5", "true",
  // "null", "[1, \"a\"]", "{a = 1}", "(unknown string)".
  std::string debugString() const;

 private:
  enum class State : uint8_t { Known, Null, Unknown };
  using Elems = std::shared_ptr<const std::vector<Value>>;
  using Attrs = std::shared_ptr<const ValueAttrs>;

  Type type_;
  State state_ = State::Null;
  std::variant<std::monostate, bool, Number, std::string, Elems, Attrs> data_;
};

// The result of a conversion: the converted value, or why it failed.
struct Conversion {
  Value value;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Converts a value to a type the way HCL converts implicitly: number and
// bool to string, string to number ("1.5") and to bool ("true", "false",
// "1", "0"), tuples to lists and tuples, objects to maps and objects, null
// and unknown to the same state of the wanted type; anything to dynamic.
// Numbers and bools never convert to each other.
Conversion convert(const Value& v, const Type& want);

// The type both types convert to, if any: equal types give themselves,
// dynamic absorbs everything, number or bool with string gives string,
// tuples of one length unify element by element, other sequences give a
// list, objects of one attribute set unify by attribute, other objects and
// maps give a map. On failure, *why (when given) says what differs.
std::optional<Type> unify(const Type& a, const Type& b, std::string* why = nullptr);

// Equality as the == operator sees it: a known bool, or an unknown bool when
// either side (or an element compared) is unknown. Nulls are equal to each
// other whatever their types; otherwise types must match and numbers compare
// by value.
Value equals(const Value& a, const Value& b);

// "a string", "an object", "a list of number": the type with its article.
std::string typeWithArticle(const Type& t);

}  // namespace hcl
