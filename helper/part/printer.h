// The printer: a Part tree into HCL expression text, in the one canonical
// spelling that the reader accepts back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helper/core/error.h"
#include "helper/core/result.h"
#include "helper/part/part.h"

namespace tfh::part {

// Prints one tree with an empty indent: the text, or the first error met
// (it wraps the bad-value sentinel: "value must be a string, bool or
// number: operator \"**\""). This is what setExpr wants for a tree from the
// host; the text of a tree that prints without error parses as an
// expression.
Result<std::string> printPart(const Part& p, const ForEach& forEach);

// True when the text holds no newline and at most 80 code points.
bool fits(std::string_view text);

// Whether a reference's first name is true, false or null: those words read
// as literals, never as the root of a reference.
bool keywordRoot(std::string_view ref);

// Printing never stops early: a failing piece prints as the empty text, the
// rest is printed as usual, and only the first error is kept. A caller
// looks at error() after printing and drops the text when there is one.
class Printer {
 public:
  explicit Printer(ForEach forEach) : own_(std::move(forEach)) {}
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  // A printer that uses the caller's function, which must outlive it,
  // instead of a copy (partOf makes one printer per expression).
  struct Borrow {};
  Printer(const ForEach& forEach, Borrow) : forEach_(&forEach) {}
  // The same for a tree the reader made, whose references and function
  // names are the parser's identifiers: they are not checked again.
  struct ParsedNames {};
  Printer(const ForEach& forEach, ParsedNames) : forEach_(&forEach), parsedNames_(true) {}

  // `indent` starts the line the part begins on; nested lines of lists and
  // maps are indented by two more spaces.
  std::string print(const Part* p, std::string_view indent);
  // The same, appended to `out`.
  void printInto(const Part* p, std::string_view indent, std::string& out) { printTo(p, indent, out); }
  std::vector<std::string> all(const PartList& parts, std::string_view indent);
  // An operand of an operator of `level` (1 "||" to 6 "*"; 0 for the
  // condition of a conditional), in parentheses where precedence needs them.
  std::string operand(const Part* p, int level, bool rightSide, std::string_view indent);
  std::string value(const Part& p);
  std::string templ(const Part& p, std::string_view indent);  // a "template" node
  // Records the error (when none is recorded yet) and gives the empty text.
  std::string fail(std::string_view detail);

  const std::optional<Error>& error() const { return error_; }

  // The level of a binary operator, 0 when it is not one of the 13.
  static int level(std::string_view op);

 private:
  void printTo(const Part* p, std::string_view indent, std::string& out);
  void operandTo(const Part* p, int level, bool rightSide, std::string_view indent, std::string& out);
  void valueTo(const Part& p, std::string& out);
  void templTo(const Part& p, std::string_view indent, std::string& out);
  void refTo(const Part& p, std::string_view indent, std::string& out);
  void callTo(const Part& p, std::string_view indent, std::string& out);
  void listTo(const Part& p, std::string_view indent, std::string& out);
  void mapTo(const Part& p, std::string_view indent, std::string& out);

  ForEach own_;
  const ForEach* forEach_ = &own_;
  std::optional<Error> error_;
  int depth_ = 0;
  bool parsedNames_ = false;
};

}  // namespace tfh::part
