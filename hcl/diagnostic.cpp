/*
 * Builds the text form of diagnostics from the inside out: a range becomes text, a diagnostic puts
 * its summary and detail after that, and a whole list is shown by its first item and a count of
 * the rest.
 */
#include "hcl/diagnostic.h"

namespace hcl {

std::string rangeText(const std::string& filename, const Range& r) {
  std::string s = filename;
  s += ':';
  s += std::to_string(r.start.line);
  s += ',';
  s += std::to_string(r.start.column);
  s += '-';
  if (r.start.line != r.end.line) {
    s += std::to_string(r.end.line);
    s += ',';
  }
  s += std::to_string(r.end.column);
  return s;
}

bool Diagnostics::hasErrors() const {
  // Warnings alone do not count, so a list can be non-empty and still have no errors.
  for (const auto& d : items)
    if (d.severity == Severity::error) return true;
  return false;
}

void Diagnostics::error(std::string summary, std::string detail, Range subject,
                        std::optional<Range> context) {
  items.push_back(Diagnostic{Severity::error, std::move(summary), std::move(detail), subject, context});
}

void Diagnostics::append(const Diagnostics& other) {
  items.insert(items.end(), other.items.begin(), other.items.end());
}

std::string diagnosticText(const std::string& filename, const Diagnostic& d) {
  std::string s = d.subject ? rangeText(filename, *d.subject) : std::string("<nil>");
  s += ": ";
  s += d.summary;
  s += "; ";
  s += d.detail;
  return s;
}

std::string diagnosticsText(const Diagnostics& ds) {
  if (ds.items.empty()) return "no diagnostics";
  std::string s = diagnosticText(ds.filename, ds.items.front());
  // The first item is already written out, so three items give "and 2 other diagnostic(s)".
  if (ds.items.size() > 1) {
    s += ", and ";
    s += std::to_string(ds.items.size() - 1);
    s += " other diagnostic(s)";
  }
  return s;
}

}  // namespace hcl
