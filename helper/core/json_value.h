// JsonValue: a decoded free-form JSON value (the `value` and `attrs`
// request parameters, operation values).
//
// Numbers are held as doubles. Objects are maps from string to value with
// their keys kept sorted in ascending byte order; when a key repeats in the
// source, the last occurrence wins.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tfh {

class JsonWriter;

class JsonValue {
 public:
  enum class Kind { null, boolean, number, string, list, map };
  using List = std::vector<JsonValue>;
  using Member = std::pair<std::string, JsonValue>;
  using Map = std::vector<Member>;  // sorted by key, keys unique

  JsonValue() = default;
  JsonValue(const JsonValue&) = default;
  JsonValue(JsonValue&&) noexcept = default;
  JsonValue& operator=(const JsonValue&) = default;
  JsonValue& operator=(JsonValue&&) noexcept = default;
  // Tears nested values down with an explicit stack, so a deep value cannot
  // overflow the call stack.
  ~JsonValue();
  static JsonValue makeBool(bool b);
  static JsonValue makeNumber(double d);
  static JsonValue makeString(std::string s);
  static JsonValue makeList(List items = {});
  // Members in any order; sorted here, the last of repeated keys kept.
  static JsonValue makeMap(std::vector<Member> members = {});

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::null; }
  bool isBool() const { return kind_ == Kind::boolean; }
  bool isNumber() const { return kind_ == Kind::number; }
  bool isString() const { return kind_ == Kind::string; }
  bool isList() const { return kind_ == Kind::list; }
  bool isMap() const { return kind_ == Kind::map; }

  bool asBool() const { return bool_; }
  double asNumber() const { return number_; }
  const std::string& asString() const { return string_; }
  const List& asList() const { return list_; }
  List& asList() { return list_; }
  const Map& asMap() const { return map_; }

  // Map lookup by exact key; null when absent or not a map.
  const JsonValue* find(std::string_view key) const;
  // Map lookup the way request fields are matched: an exact key wins,
  // otherwise a key equal to `name` without regard to letter case.
  const JsonValue* findField(std::string_view name) const;
  // Inserts or replaces a member (turns a null value into an empty map).
  void set(std::string key, JsonValue v);

  friend bool operator==(const JsonValue& a, const JsonValue& b);

  // Compact JSON text of the value (map keys in ascending byte order).
  void write(JsonWriter& w) const;
  std::string toJson() const;

 private:
  Kind kind_ = Kind::null;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  List list_;
  Map map_;
};

// Letter-case-insensitive equality of two field names, as used for matching
// request keys to fields (ASCII letters, plus the two non-ASCII characters
// that fold onto ASCII letters: U+017F onto "s" and U+212A onto "k").
bool foldEqual(std::string_view a, std::string_view b);

}  // namespace tfh
