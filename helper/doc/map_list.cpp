/*
 * Plans the text edits that turn an object or tuple constructor into one holding exactly the
 * strings asked for, touching only the items that differ. The planning entry points take an
 * already parsed attribute and return splices; the other two start from a record, parse its value
 * again to find the item ranges, and pass the splices to applyClean for the new text. Both routes
 * meet in mapSplices and listSplices, which check the desired value before planning anything, then
 * collect removals and insertions. Every offset counts in the whole, still unedited text, so the
 * attribute or record must describe that same text.
 */
#include "helper/doc/map_list.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hcl/ast.h"
#include "hcl/parser.h"
#include "helper/doc/attribute_edit.h"
#include "helper/doc/clean.h"
#include "helper/doc/layout.h"
#include "helper/doc/value_text.h"

namespace tfh {

namespace {

// The attribute's value parsed on its own, offsets counted in the whole text.
hcl::ParsedExpr parseValue(std::string_view text, const Attr& attr) {
  // The range is clamped to the text, so substr cannot throw. Starting the position at byte s
  // makes the parsed ranges count in the whole text, and splices can use them without shifting.
  Span v = spanOf(attr.valueRange);
  size_t s = std::min(v.start, text.size());
  size_t e = std::min(std::max(v.end, s), text.size());
  hcl::Pos start;
  start.byte = static_cast<int64_t>(s);
  return hcl::parseExpression(text.substr(s, e - s), "", start);
}

// Once to is clamped, from < to also proves that from lies inside the text, which substr requires.
bool spansLine(std::string_view text, size_t from, size_t to) {
  to = std::min(to, text.size());
  return from < to && text.substr(from, to - from).find('\n') != std::string_view::npos;
}

// For {a = 1} at offset 0 this gives [1, 6): the brackets themselves stay outside.
Span insideOf(const hcl::Extent& open, const hcl::Extent& close) { return Span{open.end.byte, close.start.byte}; }

// The splices that make the object constructor hold exactly the desired
// keys. current is the constructor's plain map (keys to their values, the
// last value of a repeated key), attrStart the start of the attribute that
// holds it.
Result<Splices> mapSplices(std::string_view text, const hcl::ObjectConsExpr& obj, const stringMap* current,
                           size_t attrStart, const hcl::Value& desired) {
  if (!desired.isPresent() || (desired.type().kind() != hcl::Type::Kind::Object &&
                               desired.type().kind() != hcl::Type::Kind::Map)) {
    return errorOf(Sentinel::badValue);
  }
  // One value that is not a string refuses the whole request. A key is removed by leaving it out
  // of desired.
  for (const auto& [k, v] : desired.attributes()) {
    if (!v.isPresent() || !v.isString()) return errorOf(Sentinel::badValue);
  }

  const std::string_view nl = newlineOf(text);
  // Views into current. Without a plain map this stays empty, so every wanted key that exists has
  // its value rewritten, even to the same text.
  std::unordered_map<std::string_view, std::string_view> now;
  if (current) {
    for (size_t i = 0; i < current->keys.size() && i < current->values.size(); ++i) {
      now[current->keys[i]] = current->values[i];
    }
  }
  Splices splices;
  // Each item from its key to its value, and whether it goes.
  std::vector<Span> items;
  std::vector<bool> gone;
  items.reserve(obj.items.size());
  gone.reserve(obj.items.size());
  std::unordered_set<std::string> seen;
  for (const auto& item : obj.items) {
    auto key = mapKey(*item.key);
    // A computed key cannot be matched against the wanted names, so the whole edit fails.
    if (!key) return errorOf(Sentinel::expression);
    const hcl::Value* want = desired.attribute(*key);
    if (want) {
      auto cur = now.find(*key);
      if (cur == now.end() || cur->second != want->asString()) {
        splices.push_back(splice{item.value->range.start.byte, item.value->range.end.byte,
                                 quotedString(want->asString())});
      }
    }
    gone.push_back(want == nullptr);
    seen.insert(std::move(*key));
    items.push_back(Span{item.key->range.start.byte, item.value->range.end.byte});
  }
  // Also true for an empty object, but that case returns before allGone is read.
  const bool allGone = std::find(gone.begin(), gone.end(), false) == gone.end();
  // Removing item by item keeps the blanks inside the braces, as in { a = "1" }, for entries that
  // take the old ones' place.
  for (auto& s : removeItems(text, items, gone, insideOf(obj.openRange, obj.closeRange), AllGone::itemByItem)) {
    splices.push_back(std::move(s));
  }

  // New keys, in ascending byte order (the object value keeps its names
  // sorted).
  std::vector<std::string> entries;
  for (const auto& [k, v] : desired.attributes()) {
    if (seen.count(k)) continue;
    entries.push_back(keyText(k) + " = " + quotedString(v.asString()));
  }
  if (entries.empty()) return splices;
  // With no item to copy a layout from, the whole constructor is rewritten over several lines:
  // entries sit two blanks deeper than the attribute's line, and the closing brace aligns with it.
  if (items.empty()) {
    std::string indent(lineIndent(text, attrStart));
    std::string repl = "{";
    repl += nl;
    for (const auto& e : entries) {
      repl += indent;
      repl += "  ";
      repl += e;
      repl += nl;
    }
    repl += indent + "}";
    splices.push_back(splice{obj.range.start.byte, obj.range.end.byte, repl});
    return splices;
  }
  const Span last = items.back();
  // Only the stretch from the last item to the closing brace decides the layout; line breaks
  // between earlier items do not count.
  if (!spansLine(text, last.end, obj.closeRange.start.byte)) {
    std::string ins;
    if (allGone) {
      // Every old item goes: the new ones take the first one's place.
      for (size_t i = 0; i < entries.size(); ++i) ins += (i ? ", " : "") + entries[i];
      // The insertion shares its offset with the first item's deletion, so it goes ahead of it in
      // the list.
      splices.insert(splices.begin(), splice{items.front().start, items.front().start, ins});
    } else {
      // This holds even when the last item goes: replacing b by c in {a = "1", b = "2"} deletes
      // from the end of a's value to last.end, and the text inserted there brings its own comma.
      for (const auto& e : entries) ins += ", " + e;
      splices.push_back(splice{last.end, last.end, ins});
    }
    return splices;
  }
  auto lead = leadIn(text, items.front().start);
  std::string indent = lead ? std::string(*lead) : std::string(lineIndent(text, attrStart)) + "  ";
  std::string ins;
  for (const auto& e : entries) ins += indent + e + std::string(nl);
  // Past the last item's whole line, so a trailing comment stays with its item. The line break
  // found above puts this point before the closing brace.
  size_t at = lineEnd(text, last.end);
  splices.push_back(splice{at, at, ins});
  return splices;
}

// The splices that make the tuple constructor hold the desired strings;
// current is its plain string list.
Result<Splices> listSplices(std::string_view text, const hcl::TupleConsExpr& tup,
                            const std::vector<std::string>* current, const hcl::Value& desired) {
  if (!desired.isPresent() || !desired.type().isSequence()) return errorOf(Sentinel::badValue);
  const std::vector<hcl::Value>& want = desired.elements();
  for (const auto& w : want) {
    if (!w.isPresent() || !w.isString()) return errorOf(Sentinel::badValue);
  }
  // Compared as a multiset: each element takes the first equal string still
  // wanted; an element without one is removed.
  std::unordered_map<std::string_view, size_t> available;
  for (const auto& w : want) ++available[w.asString()];
  std::vector<Span> ranges;
  std::vector<bool> removed;
  ranges.reserve(tup.elements.size());
  removed.reserve(tup.elements.size());
  std::unordered_map<std::string_view, size_t> matched;
  // Without a plain string list nothing can match, so every element counts as removed.
  const size_t known = current ? current->size() : 0;
  for (size_t i = 0; i < tup.elements.size(); ++i) {
    ranges.push_back(spanOf(tup.elements[i]->range));
    bool found = false;
    if (i < known) {
      const std::string& cur = (*current)[i];
      auto it = available.find(cur);
      // For "a", "a", "b" with a and b wanted, the first "a" uses up the count and the second is
      // removed.
      if (it != available.end() && it->second > 0) {
        --it->second;
        ++matched[cur];
        found = true;
      }
    }
    removed.push_back(!found);
  }
  std::vector<const hcl::Value*> wanted;
  // Drops as many copies of each string as were matched; the rest keep the requested order. A
  // request that only reorders the list yields no splices.
  for (const auto& w : want) {
    auto it = matched.find(w.asString());
    if (it != matched.end() && it->second > 0) {
      --it->second;
      continue;
    }
    wanted.push_back(&w);
  }
  bool anyRemoved = std::find(removed.begin(), removed.end(), true) != removed.end();
  // Swapping one string for another is therefore refused, and appendItem below runs only when
  // every element stays.
  if (anyRemoved && !wanted.empty()) return wrap(Sentinel::badValue, "add or remove, not both");

  Splices splices = removeItems(text, ranges, removed, insideOf(tup.openRange, tup.closeRange), AllGone::emptyInside);
  if (!wanted.empty()) {
    std::string items;
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (i) items += ", ";
      items += quotedString(wanted[i]->asString());
    }
    // The new strings go in as one item, so on a multi-line list they share a single line.
    for (auto& s : appendItem(text, tup, items)) splices.push_back(std::move(s));
  }
  return splices;
}

}  // namespace

Result<Splices> planSetMap(std::string_view text, const hcl::Attribute& attr, const hcl::Value& desired) {
  const auto* obj = attr.expr->as<hcl::ObjectConsExpr>();
  if (!obj) return errorOf(Sentinel::expression);
  auto current = plainMap(*attr.expr);
  return mapSplices(text, *obj, current ? &*current : nullptr, attr.range.start.byte, desired);
}

Result<Splices> planSetList(std::string_view text, const hcl::Attribute& attr, const hcl::Value& desired) {
  const auto* tup = attr.expr->as<hcl::TupleConsExpr>();
  if (!tup) return errorOf(Sentinel::expression);
  auto current = stringList(*attr.expr);
  return listSplices(text, *tup, current ? &*current : nullptr, desired);
}

Result<std::string> setMap(std::string_view text, const Attr& attr, const hcl::Value& desired) {
  hcl::ParsedExpr pe = parseValue(text, attr);
  if (pe.diags.hasErrors() || !pe.expr) return errorOf(Sentinel::expression);
  const auto* obj = pe.expr->as<hcl::ObjectConsExpr>();
  if (!obj) return errorOf(Sentinel::expression);
  std::optional<stringMap> current;
  // The record holds views while mapSplices takes owned strings, so keys and values are copied.
  if (attr.map) current.emplace(stringMap{{attr.map->keys.begin(), attr.map->keys.end()},
                                          {attr.map->values.begin(), attr.map->values.end()}});
  auto splices = mapSplices(text, *obj, current ? &*current : nullptr, spanOf(attr.range).start, desired);
  if (!splices.ok()) return std::move(splices).error();
  return applyClean(text, std::move(*splices));
}

Result<std::string> setList(std::string_view text, const Attr& attr, const hcl::Value& desired) {
  hcl::ParsedExpr pe = parseValue(text, attr);
  if (pe.diags.hasErrors() || !pe.expr) return errorOf(Sentinel::expression);
  const auto* tup = pe.expr->as<hcl::TupleConsExpr>();
  if (!tup) return errorOf(Sentinel::expression);
  std::optional<std::vector<std::string>> current;
  if (attr.list) current.emplace(attr.list->begin(), attr.list->end());
  // Entry i of the record's list is compared with element i of the fresh parse, so both must
  // describe the same text.
  auto splices = listSplices(text, *tup, current ? &*current : nullptr, desired);
  if (!splices.ok()) return std::move(splices).error();
  return applyClean(text, std::move(*splices));
}

}  // namespace tfh
