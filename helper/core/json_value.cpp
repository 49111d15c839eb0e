#include "helper/core/json_value.h"

#include <algorithm>

#include "helper/core/json_writer.h"

namespace tfh {

JsonValue::~JsonValue() {
  if (list_.empty() && map_.empty()) return;
  std::vector<JsonValue> work;
  auto take = [&work](JsonValue& v) {
    for (auto& item : v.list_) {
      if (!item.list_.empty() || !item.map_.empty()) work.push_back(std::move(item));
    }
    for (auto& m : v.map_) {
      if (!m.second.list_.empty() || !m.second.map_.empty()) work.push_back(std::move(m.second));
    }
    v.list_.clear();
    v.map_.clear();
  };
  take(*this);
  while (!work.empty()) {
    JsonValue v = std::move(work.back());
    work.pop_back();
    take(v);
  }  // each v is shallow when it is destroyed here
}

JsonValue JsonValue::makeBool(bool b) {
  JsonValue v;
  v.kind_ = Kind::boolean;
  v.bool_ = b;
  return v;
}

JsonValue JsonValue::makeNumber(double d) {
  JsonValue v;
  v.kind_ = Kind::number;
  v.number_ = d;
  return v;
}

JsonValue JsonValue::makeString(std::string s) {
  JsonValue v;
  v.kind_ = Kind::string;
  v.string_ = std::move(s);
  return v;
}

JsonValue JsonValue::makeList(List items) {
  JsonValue v;
  v.kind_ = Kind::list;
  v.list_ = std::move(items);
  return v;
}

JsonValue JsonValue::makeMap(std::vector<Member> members) {
  JsonValue v;
  v.kind_ = Kind::map;
  // Stable sort keeps source order among equal keys; the last one wins.
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.first < b.first; });
  Map out;
  out.reserve(members.size());
  for (auto& m : members) {
    if (!out.empty() && out.back().first == m.first) {
      out.back().second = std::move(m.second);
    } else {
      out.push_back(std::move(m));
    }
  }
  v.map_ = std::move(out);
  return v;
}

const JsonValue* JsonValue::find(std::string_view key) const {
  if (kind_ != Kind::map) return nullptr;
  auto it = std::lower_bound(map_.begin(), map_.end(), key,
                             [](const Member& m, std::string_view k) { return m.first < k; });
  if (it == map_.end() || it->first != key) return nullptr;
  return &it->second;
}

const JsonValue* JsonValue::findField(std::string_view name) const {
  if (const JsonValue* v = find(name)) return v;
  if (kind_ != Kind::map) return nullptr;
  const JsonValue* found = nullptr;
  for (const auto& m : map_) {
    if (foldEqual(m.first, name)) found = &m.second;
  }
  return found;
}

void JsonValue::set(std::string key, JsonValue v) {
  if (kind_ == Kind::null) kind_ = Kind::map;
  if (kind_ != Kind::map) return;
  auto it = std::lower_bound(map_.begin(), map_.end(), key,
                             [](const Member& m, const std::string& k) { return m.first < k; });
  if (it != map_.end() && it->first == key) {
    it->second = std::move(v);
  } else {
    map_.insert(it, Member(std::move(key), std::move(v)));
  }
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case JsonValue::Kind::null: return true;
    case JsonValue::Kind::boolean: return a.bool_ == b.bool_;
    case JsonValue::Kind::number: return a.number_ == b.number_;
    case JsonValue::Kind::string: return a.string_ == b.string_;
    case JsonValue::Kind::list: return a.list_ == b.list_;
    case JsonValue::Kind::map: return a.map_ == b.map_;
  }
  return false;
}

void JsonValue::write(JsonWriter& w) const {
  // Explicit stack: values decoded from requests are depth-bounded, but
  // values built in code need not be, and writing must not recurse deeply.
  struct Frame {
    const JsonValue* v;
    size_t next;
  };
  std::vector<Frame> stack;
  auto open = [&](const JsonValue& v) {
    switch (v.kind_) {
      case Kind::null: w.null(); break;
      case Kind::boolean: w.boolean(v.bool_); break;
      case Kind::number: w.number(v.number_); break;
      case Kind::string: w.string(v.string_); break;
      case Kind::list:
        w.beginArray();
        stack.push_back({&v, 0});
        break;
      case Kind::map:
        w.beginObject();
        stack.push_back({&v, 0});
        break;
    }
  };
  open(*this);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const JsonValue* v = f.v;
    if (v->kind_ == Kind::list) {
      if (f.next == v->list_.size()) {
        w.endArray();
        stack.pop_back();
        continue;
      }
      const JsonValue& item = v->list_[f.next++];
      open(item);  // may invalidate f
    } else {
      if (f.next == v->map_.size()) {
        w.endObject();
        stack.pop_back();
        continue;
      }
      const Member& m = v->map_[f.next++];
      w.key(m.first);
      open(m.second);
    }
  }
}

std::string JsonValue::toJson() const {
  JsonWriter w;
  write(w);
  return w.take();
}

namespace {

// Reads one character as its case-folded ASCII letter when it has one;
// returns the number of bytes consumed and the folded byte (or 0 when the
// character is not folded and must match byte for byte).
size_t foldAt(std::string_view s, size_t i, char& out) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c >= 'A' && c <= 'Z') {
    out = static_cast<char>(c - 'A' + 'a');
    return 1;
  }
  if (c < 0x80) {
    out = static_cast<char>(c);
    return 1;
  }
  // U+017F LATIN SMALL LETTER LONG S (C5 BF) folds onto "s".
  if (c == 0xC5 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF) {
    out = 's';
    return 2;
  }
  // U+212A KELVIN SIGN (E2 84 AA) folds onto "k".
  if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x84 &&
      static_cast<unsigned char>(s[i + 2]) == 0xAA) {
    out = 'k';
    return 3;
  }
  out = 0;
  return 1;
}

}  // namespace

bool foldEqual(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char ca, cb;
    size_t na = foldAt(a, i, ca), nb = foldAt(b, j, cb);
    if (ca == 0 || cb == 0) {
      // Non-folding bytes must be equal themselves.
      if (ca != cb || a[i] != b[j]) return false;
    } else if (ca != cb) {
      return false;
    }
    i += na;
    j += nb;
  }
  return i == a.size() && j == b.size();
}

}  // namespace tfh
