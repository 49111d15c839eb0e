#include "helper/env/providers.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "helper/doc/document.h"
#include "helper/env/value_text.h"

namespace tfh {

namespace {

// A known, non-null string, when the value evaluates to one.
std::optional<std::string> stringValue(const hcl::EvalResult& r) {
  if (r.diags.hasErrors() || !r.value.isPresent() || !r.value.isString()) return std::nullopt;
  return r.value.asString();
}

std::optional<std::string> stringValue(const hcl::Expr& e) { return stringValue(hcl::evaluate(&e)); }

const hcl::Expr* unwrapParens(const hcl::Expr* e) {
  while (const auto* p = e->as<hcl::ParenthesesExpr>()) e = p->inner;
  return e;
}

// Fills source and constraint from one `required_providers` argument. An
// object entry is read item by item: `configuration_aliases = [aws.west]`
// refers to provider configurations, so the entry as a whole does not
// evaluate, yet its source and version are plain strings.
void readRequirement(const hcl::ExprView& e, ProviderInfo& p) {
  const hcl::ObjectConsExpr* o = e.native() ? unwrapParens(e.native())->as<hcl::ObjectConsExpr>() : nullptr;
  if (o) {
    // A repeated key: the last one, as evaluating the object would keep it.
    const hcl::Expr* source = nullptr;
    const hcl::Expr* version = nullptr;
    for (const hcl::ObjectItem& item : o->items) {
      auto key = mapKey(*item.key);
      if (!key) continue;
      if (*key == "source") source = item.value;
      else if (*key == "version") version = item.value;
    }
    if (source)
      if (auto s = stringValue(*source)) p.source = std::move(*s);
    if (version)
      if (auto s = stringValue(*version)) p.constraint = std::move(*s);
    return;
  }
  hcl::EvalResult r = e.evaluate();
  if (r.diags.hasErrors() || !r.value.isPresent()) return;
  if (r.value.isString()) {
    p.constraint = r.value.asString();
  } else if (r.value.type().kind() == hcl::Type::Kind::Object) {
    const hcl::Value* s = r.value.attribute("source");
    if (s && s->isPresent() && s->isString()) p.source = s->asString();
    const hcl::Value* v = r.value.attribute("version");
    if (v && v->isPresent() && v->isString()) p.constraint = v->asString();
  }
}

// A polynomial hash over bytes, the same whether a text is read forwards or
// built up from its end: hashOf(t) equals the hash that matchLocks() forms
// for a suffix of an address equal to t.
constexpr uint64_t kHashBase = 0x100000001b3ULL;

uint64_t hashOf(std::string_view t) {
  uint64_t h = 0;
  for (char c : t) h = h * kHashBase + static_cast<unsigned char>(c);
  return h;
}

// Sets `locked` from the lock file: a provider's version is that of the first
// entry (in file order) whose address ends in "/" followed by its source.
// Every suffix of an address after a slash is hashed in one pass from the
// address's end, so matching is linear in the addresses and sources however
// many segments they have; a hash match is confirmed by comparing the texts.
void matchLocks(std::string_view lockText, std::vector<ProviderInfo>& providers) {
  if (lockText.empty() || providers.empty()) return;
  // Providers by source: one group per distinct source, found by its hash.
  struct Group {
    std::string_view source;
    std::vector<size_t> providers;
    bool done = false;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string_view, size_t> groupOf;
  std::unordered_multimap<uint64_t, size_t> byHash;
  for (size_t i = 0; i < providers.size(); ++i) {
    auto [it, fresh] = groupOf.try_emplace(providers[i].source, groups.size());
    if (fresh) {
      groups.push_back(Group{providers[i].source, {}, false});
      byHash.emplace(hashOf(providers[i].source), it->second);
    }
    groups[it->second].providers.push_back(i);
  }

  hcl::Source lock = hcl::Source::parse(lockText, ".terraform.lock.hcl", hcl::Syntax::Native);
  static const hcl::BodySchema any;
  hcl::Diagnostics unused;  // native bodies report nothing here
  hcl::BodyContent top = lock.body().content(any, unused);
  size_t left = groups.size();
  auto settle = [&](Group& g, const hcl::AttributeView& version) {
    if (g.done) return;
    g.done = true;
    --left;
    std::string text = textOf(version.expr());
    for (size_t p : g.providers) providers[p].locked = text;
  };
  for (const hcl::BlockView& b : top.blocks()) {
    if (left == 0) break;
    if (b.type() != "provider" || b.labelCount() != 1) continue;
    hcl::BodyContent body = b.body().attributes(unused);
    const hcl::AttributeView* version = body.attribute("version");
    if (!version) continue;
    std::string_view label = b.label(0);
    // An empty source matches an address that ends in "/".
    if (label.ends_with('/'))
      if (auto g = groupOf.find(std::string_view()); g != groupOf.end()) settle(groups[g->second], *version);
    uint64_t h = 0, power = 1;
    for (size_t i = label.size(); i-- > 1;) {
      h += static_cast<unsigned char>(label[i]) * power;
      power *= kHashBase;
      if (label[i - 1] != '/') continue;
      auto [from, to] = byHash.equal_range(h);
      // A settled group is not compared again: every comparison that
      // succeeds settles one, so they add up to the sources' length.
      for (auto it = from; it != to; ++it) {
        Group& g = groups[it->second];
        if (!g.done && g.source == label.substr(i)) settle(g, *version);
      }
    }
  }
}

}  // namespace

std::vector<ProviderInfo> providersOf(const TerraformBlocks& tf, std::string_view lockText) {
  static const hcl::BodySchema any;
  hcl::Diagnostics unused;  // native bodies report nothing here
  std::vector<ProviderInfo> out;
  for (const hcl::BlockView& t : tf.blocks) {
    hcl::BodyContent inner = t.body().content(any, unused);
    for (const hcl::BlockView& b : inner.blocks()) {
      if (b.type() != "required_providers") continue;
      hcl::BodyContent entries = b.body().attributes(unused);
      for (const hcl::AttributeView& a : entries.attributes()) {
        ProviderInfo p;
        p.name = std::string(a.name());
        p.source = "hashicorp/" + p.name;
        readRequirement(a.expr(), p);
        out.push_back(std::move(p));
      }
    }
  }
  matchLocks(lockText, out);
  std::stable_sort(out.begin(), out.end(),
                   [](const ProviderInfo& a, const ProviderInfo& b) { return a.name < b.name; });
  return out;
}

std::vector<ProviderInfo> providersOf(const std::vector<File>& files, std::string_view lockText) {
  return providersOf(terraformBlocks(files), lockText);
}

}  // namespace tfh
