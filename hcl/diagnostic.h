// Diagnostics reported by the lexer, the parsers and evaluation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hcl/pos.h"

namespace hcl {

enum class Severity { error, warning };

struct Diagnostic {
  Severity severity = Severity::error;
  std::string summary;
  std::string detail;
  std::optional<Range> subject;
  std::optional<Range> context;
};

// Diagnostics in the order they arose; the file name is the one the parse
// was given and is used when the diagnostics are written out.
struct Diagnostics {
  std::string filename;
  std::vector<Diagnostic> items;

  bool hasErrors() const;
  bool empty() const { return items.empty(); }
  void add(Diagnostic d) { items.push_back(std::move(d)); }
  void error(std::string summary, std::string detail, Range subject,
             std::optional<Range> context = std::nullopt);
  void append(const Diagnostics& other);
};

// "SUBJECT: SUMMARY; DETAIL" ("<nil>" for a missing subject).
std::string diagnosticText(const std::string& filename, const Diagnostic& d);
// "no diagnostics", the only one's text, or the first one's text followed by
// ", and N other diagnostic(s)".
std::string diagnosticsText(const Diagnostics& ds);

}  // namespace hcl
