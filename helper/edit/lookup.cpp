/*
 * Turns the dotted addresses of an edit request into pointers to parsed top-level blocks, and
 * blocks back into addresses. Resource and data addresses go through lookup to find, which insists
 * on a single match in the whole set; lookupAny handles the other forms itself, where the first
 * match wins, and falls back to lookup for the rest. A Target points into the FileSet's own parse,
 * so it must not outlive the set. The remaining helpers answer questions about references, nested
 * attributes and JSON files from the same parsed data.
 */
#include "helper/edit/lookup.h"

#include "hcl/references.h"
#include "helper/doc/document.h"
#include "helper/graph/nodes.h"
#include "helper/graph/references.h"

namespace tfh {
namespace {

// The label counts are compared first, which keeps the indexed reads within both lists.
bool labelsEqual(const hcl::Block& b, const std::vector<std::string_view>& labels) {
  if (b.labels.size() != labels.size()) return false;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (b.labels[i].value != labels[i]) return false;
  }
  return true;
}

// Which of the blocks of the same type and labels before it in its file.
int64_t indexInFile(const hcl::Body& body, const hcl::Block& block) {
  // The block is recognised by its address in memory, so it must be an element of this very body
  // and not a copy. Of two locals blocks in a file, the second gets 1.
  int64_t n = 0;
  for (const hcl::Block& b : body.blocks) {
    if (&b == &block) break;
    if (b.type != block.type || b.labels.size() != block.labels.size()) continue;
    bool same = true;
    for (size_t i = 0; i < b.labels.size() && same; ++i) same = b.labels[i].value == block.labels[i].value;
    if (same) ++n;
  }
  return n;
}

// A block from find is unique and needs no index; one from lookupAny may share its type and labels
// with others, so its position among them is passed along.
BlockAddr addrOfBlock(const hcl::Block& b, std::optional<int64_t> index) {
  BlockAddr a;
  a.type = std::string(b.type);
  for (const hcl::Label& l : b.labels) a.labels.emplace_back(l.value);
  a.index = index;
  return a;
}

Error notFoundAddr(std::string_view address) { return wrap(Sentinel::notFound, quote(address)); }

}  // namespace

Result<Target> find(const FileSet& set, std::string_view type, const std::vector<std::string_view>& labels) {
  std::optional<Target> hit;
  for (size_t i = 0; i < set.size(); ++i) {
    for (const hcl::Block& b : set.body(i).blocks) {
      if (b.type != type || !labelsEqual(b, labels)) continue;
      // The scan goes on after a hit, so a second match fails the search even when it sits in
      // another file.
      if (hit) return errorOf(Sentinel::ambiguous);
      hit = Target{i, &b, addrOfBlock(b, std::nullopt)};
    }
  }
  if (!hit) return errorOf(Sentinel::notFound);
  return *hit;
}

Result<Target> lookup(const FileSet& set, std::string_view address) {
  // Splitting keeps empty pieces: "a..b" gives three parts, and an empty address gives one empty
  // part, which matches neither form below.
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = address.find('.', start);
    parts.push_back(address.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // "data.aws_ami.ubuntu" has three parts and searches data blocks. "aws_instance.web.id" also has
  // three, but does not start with "data", so it is reported as not found.
  if (parts.size() == 3 && parts[0] == "data") return find(set, "data", {parts[1], parts[2]});
  if (parts.size() == 2) return find(set, "resource", {parts[0], parts[1]});
  return notFoundAddr(address);
}

Result<Target> lookupPlain(const FileSet& set, std::string_view address) {
  auto t = lookup(set, address);
  if (!t) return t;
  if (std::string_view rep = repeatAttr(*t->block); !rep.empty()) {
    return wrap(Sentinel::expression, std::string(address) + " uses " + std::string(rep));
  }
  return t;
}

Result<Target> lookupAny(const FileSet& set, std::string_view address) {
  // Only the first dot splits here, so the rest keeps its own dots: "terraform.versions.tf" leaves
  // "versions.tf" and "provider.aws.west" leaves "aws.west".
  size_t dot = address.find('.');
  std::string_view head = address.substr(0, dot);
  std::string_view rest = dot == std::string_view::npos ? std::string_view() : address.substr(dot + 1);
  std::string_view type;
  if (dot == std::string_view::npos) return lookup(set, address);
  if (head == "var") type = "variable";
  else if (head == "output") type = "output";
  else if (head == "module") type = "module";
  else if (head == "local") type = "locals";
  else if (head == "provider") type = "provider";
  else if (head == "terraform") type = "terraform";
  else return lookup(set, address);

  for (size_t i = 0; i < set.size(); ++i) {
    const hcl::Body& body = set.body(i);
    for (const hcl::Block& b : body.blocks) {
      if (b.type != type) continue;
      // These types are matched through their single label, so a block with another label count is
      // passed over before labels[0] is read.
      bool oneLabel = type == "variable" || type == "output" || type == "module" || type == "provider";
      if (oneLabel && b.labels.size() != 1) continue;
      bool hit = false;
      // Any attribute of a locals block leads to it, not just the first one that canvasAddr uses.
      if (type == "locals") hit = b.body.attribute(rest) != nullptr;
      else if (type == "provider") hit = providerName(b) == rest;
      else if (type == "terraform") hit = set.file(i).name == rest;
      else hit = b.labels[0].value == rest;
      // With two provider "aws" blocks, the second aliased "west", the address "provider.aws.west"
      // skips the first, whose name is "aws", and returns the second with index 1.
      if (hit) return Target{i, &b, addrOfBlock(b, indexInFile(body, b))};
    }
  }
  return notFoundAddr(address);
}

std::optional<std::string> canvasAddr(const hcl::Block& b, std::string_view file) {
  auto label = [&](size_t i) { return std::string(b.labels[i].value); };
  if (b.type == "resource" && b.labels.size() == 2) return label(0) + "." + label(1);
  if (b.type == "data" && b.labels.size() == 2) return "data." + label(0) + "." + label(1);
  if (b.type == "variable" && b.labels.size() == 1) return "var." + label(0);
  if ((b.type == "output" || b.type == "module") && b.labels.size() == 1) return std::string(b.type) + "." + label(0);
  if (b.type == "provider" && b.labels.size() == 1) return "provider." + providerName(b);
  // One attribute has to stand for the whole block, so the first in the list is taken; a locals
  // block without attributes gets no address.
  if (b.type == "locals" && !b.body.attributes.empty()) return "local." + std::string(b.body.attributes[0].name);
  if (b.type == "terraform") return "terraform." + std::string(file);
  return std::nullopt;
}

std::string providerName(const hcl::Block& provider) {
  std::string name = provider.labels.empty() ? std::string() : std::string(provider.labels[0].value);
  if (const hcl::Attribute* alias = provider.body.attribute("alias")) {
    // An alias that is not a literal adds nothing, which leaves the bare label as the name.
    if (auto v = literalValue(*alias->expr)) name += "." + defaultText(*v);
  }
  return name;
}

std::string jsonHolding(const std::vector<File>& files, std::string_view address, bool declared) {
  for (const File& f : files) {
    if (!isJsonName(f.name)) continue;
    // The declared form compares whole node ids, while the other form is a plain text search that
    // also hits the address inside a longer word or a string.
    if (declared) {
      ParsedFiles keep;
      FileNodes nodes = jsonNodes(f.name, f.text, keep);
      for (const gnode& n : nodes.nodes) {
        if (n.node.id == address) return std::string(f.name);
      }
    } else if (f.text.find(address) != std::string_view::npos) {
      return std::string(f.name);
    }
  }
  return {};
}

std::vector<const hcl::ScopeTraversalExpr*> refsTo(const hcl::Expr* expr, std::string_view address) {
  std::vector<const hcl::ScopeTraversalExpr*> out;
  // A null expression counts as one without references, so callers need not test for it.
  if (expr == nullptr) return out;
  std::string addr;
  for (const hcl::ScopeTraversalExpr* t : hcl::references(expr)) {
    addrOf(*t, addr);
    if (addr == address) out.push_back(t);
  }
  return out;
}

void eachAttr(const hcl::Body& body, const std::function<void(const hcl::Attribute&)>& visit) {
  // An explicit stack: nesting is bounded by the parser, but a deep file
  // should cost heap, not call stack.
  std::vector<const hcl::Body*> todo{&body};
  while (!todo.empty()) {
    const hcl::Body* b = todo.back();
    todo.pop_back();
    for (const hcl::Attribute& a : b->attributes) visit(a);
    // Pushing in reverse makes the stack pop in source order: for blocks A and B, B goes in first,
    // A is popped next, and A's own nested blocks are visited before B.
    for (size_t i = b->blocks.size(); i-- > 0;) todo.push_back(&b->blocks[i].body);
  }
}

// The returned names are string literals, so the view stays valid after the block is gone.
std::string_view repeatAttr(const hcl::Block& block) {
  if (block.body.attribute("count")) return "count";
  if (block.body.attribute("for_each")) return "for_each";
  return {};
}

}  // namespace tfh
