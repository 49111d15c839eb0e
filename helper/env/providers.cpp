#include "helper/env/providers.h"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>

#include "hcl/ast.h"
#include "hcl/eval.h"
#include "hcl/parser.h"
#include "helper/doc/document.h"
#include "helper/env/value_text.h"

namespace tfh {

namespace {

// A known, non-null string, when the expression evaluates to one.
std::optional<std::string> stringValue(const hcl::Expr& e) {
  hcl::EvalResult r = hcl::evaluate(&e);
  if (r.diags.hasErrors() || !r.value.isPresent() || !r.value.isString()) return std::nullopt;
  return r.value.asString();
}

const hcl::Expr& unwrapParens(const hcl::Expr& e) {
  const hcl::Expr* at = &e;
  while (const auto* p = at->as<hcl::ParenthesesExpr>()) at = p->inner;
  return *at;
}

// Fills source and constraint from one `required_providers` argument. An
// object entry is read item by item: `configuration_aliases = [aws.west]`
// refers to provider configurations, so the entry as a whole does not
// evaluate, yet its source and version are plain strings.
void readRequirement(const hcl::Expr& e, ProviderInfo& p) {
  if (const auto* o = unwrapParens(e).as<hcl::ObjectConsExpr>()) {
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
  hcl::EvalResult r = hcl::evaluate(&e);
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
    lock_ = hcl::parseConfig(lockText, ".terraform.lock.hcl");
    std::vector<size_t> slashes;
    for (const hcl::Block& b : lock_.body.blocks) {
      if (b.type != "provider" || b.labels.size() != 1) continue;
      const hcl::Attribute* version = b.body.attribute("version");
      if (!version) continue;
      std::string_view label = b.labels[0].value;
      slashes.clear();
      for (size_t i = 0; i < label.size(); ++i)
        if (label[i] == '/') slashes.push_back(i);
      for (size_t n : wantedSegments) {
        // n segments after a slash: the slash is the n-th from the end.
        if (n > slashes.size()) break;
        std::string_view tail = label.substr(slashes[slashes.size() - n] + 1);
        // The first entry of an address wins.
        versions_.try_emplace(tail, version->expr);
      }
    }
    text_ = lockText;
  }

  std::string locked(std::string_view source) const {
    auto it = versions_.find(source);
    return it == versions_.end() ? std::string() : textOf(*it->second, text_);
  }

 private:
  hcl::File lock_;
  std::string_view text_;
  std::unordered_map<std::string_view, const hcl::Expr*> versions_;
};

}  // namespace

std::vector<ProviderInfo> providersOf(const TerraformBlocks& tf, std::string_view lockText) {
  std::vector<ProviderInfo> out;
  for (const hcl::Block* t : tf.blocks) {
    for (const hcl::Block& b : t->body.blocks) {
      if (b.type != "required_providers") continue;
      for (const hcl::Attribute& a : b.body.attributes) {
        ProviderInfo p;
        p.name = std::string(a.name);
        p.source = "hashicorp/" + p.name;
        readRequirement(*a.expr, p);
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
