// The names of settings whose values are withheld from answers.
#pragma once

#include <string_view>

namespace tfh {

// True when the secret pattern (?i)secret|token|password|access_key|sse_customer_key
// matches anywhere in `text`. The pattern is compiled once, on first use
// (initSecretPattern() does it before the first request).
bool matchesSecret(std::string_view text);

void initSecretPattern();

}  // namespace tfh
