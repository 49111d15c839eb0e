#include "helper/env/secret.h"

#include <re2/re2.h>

namespace tfh {

namespace {

const RE2& secretPattern() {
  // UTF-8 mode: case folding then also maps the long s and the Kelvin sign
  // onto "s" and "k", so a name spelled with them is withheld as well.
  static const RE2 re("(?i)secret|token|password|access_key|sse_customer_key");
  return re;
}

}  // namespace

bool matchesSecret(std::string_view text) {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), secretPattern());
}

void initSecretPattern() { secretPattern(); }

}  // namespace tfh
