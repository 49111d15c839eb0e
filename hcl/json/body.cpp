/*
 * Turns parsed JSON nodes into attributes and blocks. Body::content flattens the body's properties
 * into one ordered list and sends each one either to unpack, which descends one object level per
 * block label, or to the attribute list; justAttributes works without a schema on a single object.
 * Problems go to diags, and whatever else can be read is still returned. Results hold views of
 * names and pointers to nodes, so the Document must outlive them.
 */
#include "hcl/json/body.h"

#include <unordered_map>

namespace hcl::json {

namespace {

// Marks only openRange, so an error on a large object or array points at its opening bracket.
void wrongType(Diagnostics& diags, const Node* at, std::string detail) {
  diags.error("Incorrect JSON value type", std::move(detail), at->openRange);
}

// m.value must not be null. The parser discards the whole tree when a member's value fails to
// parse, so this holds for its documents.
Attribute attributeOf(const Member& m) {
  return Attribute{m.name, m.nameRange, Range{m.nameRange.start, m.value->range.end},
                   Expression{m.value}};
}

void duplicate(Diagnostics& diags, const Member& m, const Range& first) {
  diags.error("Duplicate argument",
              "The argument " + quoted(m.name) + " was already set at " +
                  rangeText(diags.filename, first) + ".",
              m.nameRange);
}

enum class Want { Body, Labels };

std::string wantDetail(Want w, std::string_view typeName, bool element) {
  if (w == Want::Body) return "A JSON object is required here, to hold arguments and blocks.";
  std::string s = element ? "A JSON object is required here, to give the labels of a "
                          : "A JSON object or an array of objects is required here, to give the "
                            "labels of a ";
  s += quoted(typeName);
  s += " block.";
  return s;
}

// The properties of a value that must be an object or an array of objects,
// flattened in order; other values and elements are reported.
std::vector<const Member*> flatten(const Node* v, Diagnostics& diags, Want want,
                                   std::string_view typeName) {
  std::vector<const Member*> out;
  if (v->kind == Kind::Object) {
    out.reserve(v->members.size());
    for (const Member& m : v->members) out.push_back(&m);
  } else if (v->kind == Kind::Array) {
    // For example, [{"a": 1}, {"b": 2}, 3] yields a and b, and one error for 3.
    for (const Node* e : v->elements) {
      if (e->kind != Kind::Object) {
        wrongType(diags, e, wantDetail(want, typeName, true));
        continue;
      }
      for (const Member& m : e->members) out.push_back(&m);
    }
  } else {
    wrongType(diags, v, wantDetail(want, typeName, false));
  }
  return out;
}

// Unpacks the blocks of one block-type property, label level by label level.
// The depth of this recursion is the schema's label count.
void unpack(const Node* v, const BlockSchema& bs, const Member& typeProp, size_t level,
            std::vector<std::string_view>& labels, std::vector<Range>& labelRanges,
            std::vector<Block>& out, Diagnostics& diags) {
  if (level < bs.labels.size()) {
    std::vector<const Member*> props = flatten(v, diags, Want::Labels, bs.type);
    // The list is empty for {} and [], but also for a value that flatten has just reported; that
    // one gets both errors.
    if (props.empty()) {
      diags.error("Missing block label",
                  "A " + quoted(bs.type) + " block needs its " + quoted(bs.labels[level]) +
                      " label: at least one object property is required here, whose name gives "
                      "the label.",
                  v->openRange);
      return;
    }
    for (const Member* p : props) {
      // The whole recursion shares labels and labelRanges: each step pushes its entry and pops it
      // afterwards, so siblings start from the same prefix. With two labels, {"a": {"b": {}, "c":
      // {}}} gives one block labelled a, b and one labelled a, c.
      labels.push_back(p->name);
      labelRanges.push_back(p->nameRange);
      unpack(p->value, bs, typeProp, level + 1, labels, labelRanges, out, diags);
      labels.pop_back();
      labelRanges.pop_back();
    }
    return;
  }
  // Each Block gets its own copy of the label lists, since unpack goes on changing them.
  auto add = [&](const Node* bodyNode, Range def) {
    out.push_back(Block{typeProp.name, labels, typeProp.nameRange, labelRanges, def, Body(bodyNode)});
  };
  switch (v->kind) {
    case Kind::Object: add(v, v->openRange); break;
    case Kind::Array:
      // Elements are not checked here; one that is no object is reported when its Body is read. An
      // empty array gives no block.
      for (const Node* e : v->elements) add(e, v->openRange);
      break;
    case Kind::Null: break;
    default:
      wrongType(diags, v,
                "A JSON object or an array is required here, for the contents of " +
                    quoted(bs.type) + " blocks.");
      break;
  }
}

}  // namespace

Body::Content Body::content(const Schema& schema, Diagnostics& diags) const {
  Content c;
  if (!value_) return c;
  std::vector<const Member*> props = flatten(value_, diags, Want::Body, {});

  std::unordered_map<std::string_view, const BlockSchema*> blockTypes;
  for (const BlockSchema& b : schema.blocks) blockTypes.emplace(b.type, &b);
  std::unordered_map<std::string_view, const AttributeSchema*> attrNames;
  for (const AttributeSchema& a : schema.attributes) attrNames.emplace(a.name, &a);
  std::unordered_map<std::string_view, Range> seen;  // attributes already read

  std::vector<std::string_view> labels;
  std::vector<Range> labelRanges;
  for (const Member* m : props) {
    if (m->name == "//") continue;
    // Block types are looked up first, so a name listed as both is read as a block. A block type
    // may be repeated; only attributes go through seen.
    if (auto b = blockTypes.find(m->name); b != blockTypes.end()) {
      unpack(m->value, *b->second, *m, 0, labels, labelRanges, c.blocks, diags);
      continue;
    }
    if (!schema.anyAttribute && !attrNames.count(m->name)) continue;
    auto [it, fresh] = seen.emplace(m->name, m->nameRange);
    if (!fresh) {
      duplicate(diags, *m, it->second);
      continue;
    }
    c.attributes.push_back(attributeOf(*m));
  }
  for (const AttributeSchema& a : schema.attributes) {
    // Only the name counts: a required argument set to null is present.
    if (a.required && !seen.count(a.name)) {
      diags.error("Missing required argument",
                  "The argument " + quoted(a.name) + " is required, but no definition was found.",
                  value_->openRange);
    }
  }
  return c;
}

std::vector<Attribute> Body::justAttributes(Diagnostics& diags) const {
  std::vector<Attribute> out;
  if (!value_) return out;
  if (value_->kind != Kind::Object) {
    wrongType(diags, value_, "A JSON object is required here, to set the arguments of this block.");
    return out;
  }
  out.reserve(value_->members.size());
  std::unordered_map<std::string_view, Range> seen;
  seen.reserve(value_->members.size());
  for (const Member& m : value_->members) {
    if (m.name == "//") continue;
    // emplace leaves an existing entry alone, so later repeats are all reported against the first
    // definition.
    auto [it, fresh] = seen.emplace(m.name, m.nameRange);
    if (!fresh) {
      duplicate(diags, m, it->second);
      continue;
    }
    out.push_back(attributeOf(m));
  }
  return out;
}

}  // namespace hcl::json
