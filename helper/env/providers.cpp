#include "helper/env/providers.h"

#include <algorithm>
#include <set>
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

size_t segments(std::string_view s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '/')) + 1; }

// The lock file's versions by provider address. A source matches an address
// that ends in "/" followed by the source, so the addresses are indexed by
// their trailing segments, for each segment count that some source has: one
// pass over each address, one lookup per source.
class LockIndex {
 public:
  LockIndex(std::string_view lockText, const std::set<size_t>& wantedSegments) {
    if (lockText.empty() || wantedSegments.empty()) return;
    lock_.emplace(hcl::Source::parse(lockText, ".terraform.lock.hcl", hcl::Syntax::Native));
    hcl::Diagnostics unused;  // native bodies report nothing here
    static const hcl::BodySchema any;
    std::vector<size_t> slashes;
    hcl::BodyContent top = lock_->body().content(any, unused);
    for (const hcl::BlockView& b : top.blocks()) {
      if (b.type() != "provider" || b.labelCount() != 1) continue;
      hcl::BodyContent body = b.body().attributes(unused);
      const hcl::AttributeView* version = body.attribute("version");
      if (!version) continue;
      std::string_view label = b.label(0);
      slashes.clear();
      for (size_t i = 0; i < label.size(); ++i)
        if (label[i] == '/') slashes.push_back(i);
      for (size_t n : wantedSegments) {
        // n segments after a slash: the slash is the n-th from the end.
        if (n > slashes.size()) break;
        // The first entry of an address wins.
        versions_.try_emplace(label.substr(slashes[slashes.size() - n] + 1), version->expr());
      }
    }
  }

  std::string locked(std::string_view source) const {
    auto it = versions_.find(source);
    return it == versions_.end() ? std::string() : textOf(it->second);
  }

 private:
  std::optional<hcl::Source> lock_;
  std::unordered_map<std::string_view, hcl::ExprView> versions_;
};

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
  std::set<size_t> wanted;
  for (const ProviderInfo& p : out) wanted.insert(segments(p.source));
  LockIndex lock(lockText, wanted);
  for (ProviderInfo& p : out) p.locked = lock.locked(p.source);
  std::stable_sort(out.begin(), out.end(), [](const ProviderInfo& a, const ProviderInfo& b) { return a.name < b.name; });
  return out;
}

std::vector<ProviderInfo> providersOf(const std::vector<File>& files, std::string_view lockText) {
  return providersOf(terraformBlocks(files), lockText);
}

}  // namespace tfh
