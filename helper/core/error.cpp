/*
 * Builds Error values and turns them into the texts and codes that callers report. An error gets
 * its code from an explicit rpcCode, else from its sentinel, else it counts as "parse". quote() is
 * independent of this and makes arbitrary bytes printable for use in messages.
 */
#include "helper/core/error.h"

#include <utf8proc.h>

#include "hcl/unicode.h"

namespace tfh {

// The views point to string literals, so they stay valid for the whole run. The return after the
// switch covers values outside the enumeration.
std::string_view sentinelText(Sentinel s) {
  switch (s) {
    case Sentinel::none: return "";
    case Sentinel::internal: return "internal error";
    case Sentinel::expression: return "attribute holds an expression; edit it in code";
    case Sentinel::notFound: return "block or attribute not found";
    case Sentinel::ambiguous: return "more than one block has this address; pass an index";
    case Sentinel::badValue: return "value must be a string, bool or number";
    case Sentinel::badName: return "invalid identifier or label";
    case Sentinel::notClean: return "edit would produce invalid HCL";
    case Sentinel::exists: return "name already taken";
    case Sentinel::noLink: return "no link between these types";
    case Sentinel::readOnly: return "a .tf.json file is read-only on the canvas; edit it in code";
    case Sentinel::unknownMethod: return "unknown method";
  }
  return "";
}

Error errorOf(Sentinel s) { return Error{s, {}, std::string(sentinelText(s))}; }

// Keeps the sentinel, so errCode() still reports the same code. With badName and the detail "a b"
// the message is "invalid identifier or label: a b".
Error wrap(Sentinel s, std::string_view detail) {
  std::string m(sentinelText(s));
  m += ": ";
  m += detail;
  return Error{s, {}, std::move(m)};
}

// With neither a sentinel nor a code, such an error is reported by errCode() as "parse".
Error plainError(std::string message) { return Error{Sentinel::none, {}, std::move(message)}; }

Error rpcError(std::string code, std::string message) {
  return Error{Sentinel::none, std::move(code), std::move(message)};
}

// The result may point into `e.rpcCode`, so it must not outlive `e`.
std::string_view errCode(const Error& e) {
  if (!e.rpcCode.empty()) return e.rpcCode;
  switch (e.sentinel) {
    case Sentinel::internal: return "internal";
    case Sentinel::expression: return "expression";
    case Sentinel::notFound: return "not_found";
    case Sentinel::ambiguous: return "ambiguous";
    case Sentinel::badValue: return "bad_value";
    case Sentinel::badName: return "bad_name";
    case Sentinel::notClean: return "not_clean";
    case Sentinel::exists: return "exists";
    case Sentinel::noLink: return "no_link";
    case Sentinel::readOnly: return "read_only";
    case Sentinel::unknownMethod: return "bad_request";
    case Sentinel::none: break;
  }
  return "parse";
}

// Valid printable UTF-8 is copied as it is, while quotes, backslashes, control characters and
// invisible characters are escaped.
std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    char32_t c = 0;
    const int n = hcl::decodeUtf8(s, i, c);
    // A length of 0 means that no character could be decoded here. One byte is escaped and
    // skipped, which keeps the loop moving and lets decoding resume at the next byte.
    if (n == 0) {
      out += "\\x";
      // Without the cast, a byte above 0x7F could be negative and widen to a huge value.
      hcl::appendHex(out, static_cast<unsigned char>(s[i]), 2);
      ++i;
      continue;
    }
    const auto cp = static_cast<utf8proc_int32_t>(c);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default: {
        auto cat = utf8proc_category(cp);
        // The blank belongs to the space separators rejected below, so it needs its own exception.
        bool printable = cp == ' ' ||
                         !(cat == UTF8PROC_CATEGORY_CC || cat == UTF8PROC_CATEGORY_CF ||
                           cat == UTF8PROC_CATEGORY_CS || cat == UTF8PROC_CATEGORY_CO ||
                           cat == UTF8PROC_CATEGORY_CN || cat == UTF8PROC_CATEGORY_ZS ||
                           cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP);
        if (printable) {
          out.append(s.data() + i, static_cast<size_t>(n));
        } else if (cp < 0x10000) {
          out += "\\u";
          hcl::appendHex(out, static_cast<uint32_t>(cp), 4);
        } else {
          out += "\\U";
          hcl::appendHex(out, static_cast<uint32_t>(cp), 8);
        }
      }
    }
    i += static_cast<size_t>(n);
  }
  out += '"';
  return out;
}

}  // namespace tfh
