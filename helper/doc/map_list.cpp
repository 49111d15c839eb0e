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
#include "helper/doc/splice.h"
#include "helper/doc/value_text.h"

namespace tfh {

namespace {

// The attribute's value parsed on its own, offsets counted in the whole text.
hcl::ParsedExpr parseValue(std::string_view text, const Attr& attr) {
  Span v = spanOf(attr.valueRange);
  size_t s = std::min(v.start, text.size());
  size_t e = std::min(std::max(v.end, s), text.size());
  hcl::Pos start;
  start.byte = static_cast<int64_t>(s);
  return hcl::parseExpression(text.substr(s, e - s), "", start);
}

bool spansLine(std::string_view text, size_t from, size_t to) {
  to = std::min(to, text.size());
  return from < to && text.substr(from, to - from).find('\n') != std::string_view::npos;
}

// The leading blanks and tabs of the line holding pos.
std::string leadingBlanks(std::string_view text, size_t pos) {
  size_t ls = lineStart(text, pos);
  size_t e = ls;
  while (e < text.size() && (text[e] == ' ' || text[e] == '\t')) ++e;
  return std::string(text.substr(ls, e - ls));
}

struct MapItem {
  size_t keyStart;
  size_t valueStart;
  size_t valueEnd;
  bool keep;
};

}  // namespace

Result<std::string> setMap(std::string_view text, const Attr& attr, const hcl::Value& desired) {
  hcl::ParsedExpr pe = parseValue(text, attr);
  if (pe.diags.hasErrors() || !pe.expr) return errorOf(Sentinel::expression);
  const auto* obj = pe.expr->as<hcl::ObjectConsExpr>();
  if (!obj) return errorOf(Sentinel::expression);
  if (!desired.isPresent() || (desired.type().kind() != hcl::Type::Kind::Object &&
                               desired.type().kind() != hcl::Type::Kind::Map)) {
    return errorOf(Sentinel::badValue);
  }
  for (const auto& [k, v] : desired.attributes()) {
    if (!v.isPresent() || !v.isString()) return errorOf(Sentinel::badValue);
  }

  const std::string_view nl = newlineOf(text);
  std::unordered_map<std::string_view, std::string_view> current;
  if (attr.map) {
    for (size_t i = 0; i < attr.map->keys.size() && i < attr.map->values.size(); ++i) {
      current[attr.map->keys[i]] = attr.map->values[i];
    }
  }
  std::vector<splice> splices;
  std::vector<MapItem> items;
  std::unordered_set<std::string> seen;
  for (const auto& item : obj->items) {
    auto key = mapKey(*item.key);
    if (!key) return errorOf(Sentinel::expression);
    MapItem mi{item.key->range.start.byte, item.value->range.start.byte, item.value->range.end.byte, true};
    const hcl::Value* want = desired.attribute(*key);
    if (want) {
      auto cur = current.find(*key);
      if (cur == current.end() || cur->second != want->asString()) {
        splices.push_back(splice{mi.valueStart, mi.valueEnd, quotedString(want->asString())});
      }
    } else {
      mi.keep = false;
    }
    seen.insert(std::move(*key));
    items.push_back(mi);
  }

  // Removed items. A neighbour that goes too is no anchor for the
  // separator: the span reaches to the next kept item, or back to the
  // previous kept one, so no stray commas are left behind.
  size_t keptCount = 0;
  for (const auto& it : items) keptCount += it.keep ? 1 : 0;
  // The nearest kept item before and after each item (any item when none is
  // kept at all).
  std::vector<std::optional<size_t>> prevKept(items.size()), nextKept(items.size());
  for (size_t i = 1; i < items.size(); ++i) {
    prevKept[i] = (items[i - 1].keep || keptCount == 0) ? std::optional<size_t>(i - 1) : prevKept[i - 1];
  }
  for (size_t i = items.size(); i-- > 1;) {
    nextKept[i - 1] = (items[i].keep || keptCount == 0) ? std::optional<size_t>(i) : nextKept[i];
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const MapItem& it = items[i];
    if (it.keep) continue;
    size_t ls = lineStart(text, it.keyStart);
    size_t le = lineEnd(text, it.valueEnd);
    std::string_view tail = trimSpace(text.substr(it.valueEnd, le - it.valueEnd));
    if (!tail.empty() && tail.front() == ',') tail.remove_prefix(1);
    if (onlyBlanks(text.substr(ls, it.keyStart - ls)) && onlyComment(tail) &&
        le <= obj->closeRange.start.byte) {
      splices.push_back(splice{ls, le, ""});
      continue;
    }
    const std::optional<size_t> next = nextKept[i], prev = prevKept[i];
    if (next) {
      splices.push_back(splice{it.keyStart, items[*next].keyStart, ""});
    } else if (prev) {
      splices.push_back(splice{items[*prev].valueEnd, it.valueEnd, ""});
    } else {
      splices.push_back(splice{it.keyStart, it.valueEnd, ""});
    }
  }

  // New keys, in ascending byte order (the object value keeps its names
  // sorted).
  std::vector<std::string> entries;
  for (const auto& [k, v] : desired.attributes()) {
    if (seen.count(k)) continue;
    entries.push_back(keyText(k) + " = " + quotedString(v.asString()));
  }
  if (!entries.empty()) {
    if (!items.empty()) {
      const MapItem& last = items.back();
      size_t close = obj->closeRange.start.byte;
      if (!spansLine(text, last.valueEnd, close)) {
        if (keptCount == 0) {
          // Every old item goes: the new ones take the first one's place.
          std::string ins;
          for (size_t i = 0; i < entries.size(); ++i) ins += (i ? ", " : "") + entries[i];
          splices.insert(splices.begin(), splice{items.front().keyStart, items.front().keyStart, ins});
        } else {
          std::string ins;
          for (const auto& e : entries) ins += ", " + e;
          splices.push_back(splice{last.valueEnd, last.valueEnd, ins});
        }
      } else {
        size_t first = items.front().keyStart;
        size_t fls = lineStart(text, first);
        std::string indent(text.substr(fls, first - fls));
        if (!onlyBlanks(indent)) {
          indent = leadingBlanks(text, spanOf(attr.range).start) + "  ";
        }
        std::string ins;
        for (const auto& e : entries) ins += indent + e + std::string(nl);
        size_t at = lineEnd(text, last.valueEnd);
        splices.push_back(splice{at, at, ins});
      }
    } else {
      std::string indent = leadingBlanks(text, spanOf(attr.range).start);
      std::string repl = "{";
      repl += nl;
      for (const auto& e : entries) {
        repl += indent;
        repl += "  ";
        repl += e;
        repl += nl;
      }
      repl += indent + "}";
      splices.push_back(splice{obj->range.start.byte, obj->range.end.byte, repl});
    }
  }
  if (splices.empty()) return std::string(text);
  return clean(tfh::apply(text, std::move(splices)));
}

Result<std::string> setList(std::string_view text, const Attr& attr, const hcl::Value& desired) {
  hcl::ParsedExpr pe = parseValue(text, attr);
  if (pe.diags.hasErrors() || !pe.expr) return errorOf(Sentinel::expression);
  const auto* tup = pe.expr->as<hcl::TupleConsExpr>();
  if (!tup) return errorOf(Sentinel::expression);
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
  std::unordered_map<std::string_view, size_t> matched;
  const std::vector<std::string> empty;
  const std::vector<std::string>& current = attr.list ? *attr.list : empty;
  for (size_t i = 0; i < tup->elements.size(); ++i) {
    const hcl::Expr* el = tup->elements[i];
    ranges.push_back(Span{el->range.start.byte, el->range.end.byte});
    bool found = false;
    if (i < current.size()) {
      auto it = available.find(current[i]);
      if (it != available.end() && it->second > 0) {
        --it->second;
        ++matched[current[i]];
        found = true;
      }
    }
    removed.push_back(!found);
  }
  std::vector<const hcl::Value*> wanted;
  for (const auto& w : want) {
    auto it = matched.find(w.asString());
    if (it != matched.end() && it->second > 0) {
      --it->second;
      continue;
    }
    wanted.push_back(&w);
  }
  bool anyRemoved = std::find(removed.begin(), removed.end(), true) != removed.end();
  if (anyRemoved && !wanted.empty()) return wrap(Sentinel::badValue, "add or remove, not both");

  std::vector<splice> splices;
  const Span inside{tup->openRange.end.byte, tup->closeRange.start.byte};
  if (anyRemoved) {
    bool all = std::find(removed.begin(), removed.end(), false) == removed.end();
    if (all) {
      splices.push_back(splice{inside.start, inside.end, ""});
    } else {
      // Each removed element is measured between its nearest kept
      // neighbours, so that its separator goes with it even when the element
      // next to it goes too.
      std::vector<std::optional<size_t>> prevKept(ranges.size()), nextKept(ranges.size());
      for (size_t i = 1; i < ranges.size(); ++i) {
        prevKept[i] = !removed[i - 1] ? std::optional<size_t>(i - 1) : prevKept[i - 1];
      }
      for (size_t i = ranges.size(); i-- > 1;) {
        nextKept[i - 1] = !removed[i] ? std::optional<size_t>(i) : nextKept[i];
      }
      for (size_t i = 0; i < ranges.size(); ++i) {
        if (!removed[i]) continue;
        std::vector<Span> among;
        if (prevKept[i]) among.push_back(ranges[*prevKept[i]]);
        const size_t index = among.size();
        among.push_back(ranges[i]);
        if (nextKept[i]) among.push_back(ranges[*nextKept[i]]);
        Span sp = itemSpan(text, among, index, inside);
        splices.push_back(splice{sp.start, sp.end, ""});
      }
    }
  }
  if (!wanted.empty()) {
    std::string items;
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (i) items += ", ";
      items += quotedString(wanted[i]->asString());
    }
    for (auto& s : appendItem(text, *tup, items)) splices.push_back(std::move(s));
  }
  if (splices.empty()) return std::string(text);
  return clean(tfh::apply(text, std::move(splices)));
}

}  // namespace tfh
