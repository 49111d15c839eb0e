#include "helper/doc/address.h"

#include "hcl/ident.h"

namespace tfh {

namespace {

bool writableLabel(std::string_view s) {
  if (s.empty()) return false;
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    int n = hcl::decodeUtf8(s, i, cp);
    if (n <= 0) return false;
    if (cp == '"' || cp == '\\' || cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Status validIdent(const std::vector<std::string>& names) {
  for (const auto& n : names) {
    if (!hcl::validIdentifier(n)) return wrap(Sentinel::badName, quote(n));
  }
  return {};
}

Status validLabels(const std::vector<std::string>& labels) {
  for (const auto& l : labels) {
    if (!writableLabel(l)) return wrap(Sentinel::badName, "label " + quote(l));
  }
  return {};
}

}  // namespace tfh
