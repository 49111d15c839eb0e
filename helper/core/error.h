// Error values shared by every subsystem of the service.
//
// An operation returns a Result<T>: either its value or an Error. An Error
// carries the sentinel it wraps (which decides the wire code) and its full
// text. Errors that wrap no sentinel (parser diagnostics, plain messages)
// get the code "parse".
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tfh {

enum class Sentinel {
  none,
  internal,
  expression,
  notFound,
  ambiguous,
  badValue,
  badName,
  notClean,
  exists,
  noLink,
  readOnly,
  unknownMethod,
};

// The fixed text of a sentinel ("internal error", "unknown method", ...).
std::string_view sentinelText(Sentinel s);

struct Error {
  Sentinel sentinel = Sentinel::none;
  // Set when the error is (or wraps) an rpc error with its own wire code.
  std::string rpcCode;
  // The error's full text, as answered in the response's "message".
  std::string message;
};

// The sentinel itself, its text as message.
Error errorOf(Sentinel s);
// The sentinel wrapped with the format "%w: <detail>".
Error wrap(Sentinel s, std::string_view detail);
// A plain error wrapping no sentinel (code "parse").
Error plainError(std::string message);
// An rpc error: its own code, its message as text.
Error rpcError(std::string code, std::string message);

// The wire code of an error, in the fixed order: rpc code, then sentinels,
// then "parse".
std::string_view errCode(const Error& e);

// Go-style %q quoting: double quotes, backslash escapes for quotes,
// backslashes and non-printable characters, \x.. for invalid UTF-8 bytes.
std::string quote(std::string_view s);

}  // namespace tfh
