#include "hcl/format.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <utf8proc.h>

#include "hcl/lexer.h"

namespace hcl {

namespace {

using T = TokenType;

bool isLineComment(const Token& t) {
  if (t.type != T::Comment || t.bytes.empty()) return false;
  return t.bytes[0] == '#' || (t.bytes.size() >= 2 && t.bytes[0] == '/' && t.bytes[1] == '/');
}

bool isOpener(T t) {
  return t == T::OParen || t == T::OBrack || t == T::OBrace || t == T::TemplateInterp ||
         t == T::TemplateControl;
}

bool isCloser(T t) {
  return t == T::CParen || t == T::CBrack || t == T::CBrace || t == T::TemplateSeqEnd;
}

int bracketDelta(T t) { return isOpener(t) ? 1 : (isCloser(t) ? -1 : 0); }

bool isStringText(T t) { return t == T::QuotedLit || t == T::StringLit; }

// Tokens after which a minus reads as a negation and so keeps no space.
bool minusIsUnaryAfter(T t) {
  switch (t) {
    case T::OParen: case T::OBrace: case T::OBrack:
    case T::Equal: case T::Colon: case T::Comma: case T::Question:
    case T::Plus: case T::Minus: case T::Star: case T::Slash: case T::Percent:
    case T::EqualOp: case T::NotEqual: case T::LessThan: case T::LessThanEq:
    case T::GreaterThan: case T::GreaterThanEq:
    case T::And: case T::Or: case T::Bang:
      return true;
    default:
      return false;
  }
}

// Spaces between `subject` and `next` inside one cell of a line; `before` is
// the token before the subject in the same cell, or null at the cell start.
int spacesBetween(const Token* before, const Token& subject, const Token& next) {
  const T s = subject.type;
  const T n = next.type;
  if (n == T::Newline || n == T::Eof) return 0;
  if (s == T::Ident && n == T::OParen) return 0;
  if (s == T::Dot || n == T::Dot) return 0;
  if (s == T::DoubleColon || n == T::DoubleColon) return 0;
  if (n == T::Comma || n == T::Ellipsis) return 0;
  if (s == T::Comma) return 1;
  if (isStringText(s) || s == T::OQuote || s == T::OHeredoc || isStringText(n) || n == T::CQuote ||
      n == T::CHeredoc)
    return 0;
  if (s == T::Ident && subject.bytes == "in" && before && before->type == T::Ident) return 1;
  if (n == T::OBrack &&
      (s == T::Ident || s == T::NumberLit || s == T::CParen || s == T::CBrack || s == T::CBrace))
    return 0;
  if (s == T::Bang) return 0;
  if (s == T::Minus) return (!before || minusIsUnaryAfter(before->type)) ? 0 : 1;
  if (s == T::OBrace) return n == T::CBrace ? 0 : 1;
  if (n == T::CBrace) return 1;
  if ((s == T::TemplateInterp || s == T::TemplateControl) && n == T::OBrace) return 1;
  if (s == T::CBrace && n == T::TemplateSeqEnd) return 1;
  if (s == T::TemplateSeqEnd && (n == T::TemplateInterp || n == T::TemplateControl)) return 0;
  if (s == T::OParen || s == T::OBrack || s == T::TemplateInterp || s == T::TemplateControl) return 0;
  if (n == T::CParen || n == T::CBrack || n == T::TemplateSeqEnd) return 0;
  return 1;
}

// One line of the layout: its tokens [b, e) without the Newline that ends
// it, split into a lead cell [b, assign), an assign cell [assign, ce) and a
// trailing comment cell [ce, e).
struct Line {
  uint32_t b = 0;
  uint32_t e = 0;
  uint32_t ce = 0;           // end of lead and assign cells
  int64_t assign = -1;       // index of the "=" opening the assign cell
  bool newline = false;      // tokens[e] is the Newline ending the line
  uint32_t indent = 0;       // in levels
  uint32_t eqGap = 1;        // spaces before the "=" of the assign cell
  uint32_t commentGap = 1;   // spaces before the comment cell
  bool comment() const { return ce < e; }
};

class Formatter {
 public:
  Formatter(std::string_view text, const Tokens& toks) : text_(text), toks_(toks) {}

  std::string run() {
    splitLines();
    indentLines();
    alignEquals();
    alignComments();
    return write();
  }

 private:
  std::string_view text_;  // may be empty when only the tokens are known
  const Tokens& toks_;
  size_t end_ = 0;  // index of the Eof token (or size when there is none)
  std::vector<Line> lines_;
  std::vector<int32_t> stack_;

  void splitLines() {
    const size_t n = toks_.size();
    end_ = (n > 0 && toks_[n - 1].type == T::Eof) ? n - 1 : n;
    lines_.reserve(end_ / 6 + 1);
    int64_t heredocs = 0;
    size_t start = 0;
    for (size_t i = 0; i < end_; ++i) {
      const Token& t = toks_[i];
      if (t.type == T::OHeredoc) {
        ++heredocs;
      } else if (t.type == T::CHeredoc) {
        if (heredocs > 0) --heredocs;
      } else if (heredocs == 0) {
        if (t.type == T::Newline) {
          addLine(start, i, true);
          start = i + 1;
        } else if (isLineComment(t) && t.bytes.back() == '\n') {
          addLine(start, i + 1, false);
          start = i + 1;
        }
      }
    }
    addLine(start, end_, false);
  }

  void addLine(size_t b, size_t e, bool newline) {
    Line l;
    l.b = static_cast<uint32_t>(b);
    l.e = static_cast<uint32_t>(e);
    l.newline = newline;
    l.ce = l.e;
    if (e >= b + 2 && isLineComment(toks_[e - 1])) l.ce = l.e - 1;
    lines_.push_back(l);
  }

  void indentLines() {
    for (Line& l : lines_) {
      int64_t net = 0;
      int64_t eq = -1;
      int64_t netBeforeEq = 0;
      for (uint32_t i = l.b; i < l.ce; ++i) {
        const T t = toks_[i].type;
        if (t == T::Equal && eq < 0 && i > l.b) {
          eq = i;
          netBeforeEq = net;
        }
        net += bracketDelta(t);
      }
      if (eq >= 0 && net - netBeforeEq == 0) l.assign = eq;

      if (net > 0) {
        l.indent = static_cast<uint32_t>(stack_.size());
        stack_.push_back(static_cast<int32_t>(net > INT32_MAX ? INT32_MAX : net));
      } else if (net < 0) {
        int64_t c = -net;
        while (c > 0 && !stack_.empty()) {
          if (c >= stack_.back()) {
            c -= stack_.back();
            stack_.pop_back();
          } else {
            stack_.back() -= static_cast<int32_t>(c);
            c = 0;
          }
        }
        l.indent = static_cast<uint32_t>(stack_.size());
      } else {
        l.indent = static_cast<uint32_t>(stack_.size());
      }
    }
  }

  // Width of the tokens [from, to) of one cell with the spaces between them.
  size_t cellWidth(uint32_t from, uint32_t to) const {
    size_t w = 0;
    for (uint32_t i = from; i < to; ++i) {
      w += graphemeWidth(toks_[i].bytes);
      if (i + 1 < to) w += spacesBetween(i > from ? &toks_[i - 1] : nullptr, toks_[i], toks_[i + 1]);
    }
    return w;
  }

  size_t leadWidth(const Line& l) const {
    const uint32_t leadEnd = l.assign >= 0 ? static_cast<uint32_t>(l.assign) : l.ce;
    return size_t{l.indent} * 2 + cellWidth(l.b, leadEnd);
  }

  void alignEquals() {
    size_t i = 0;
    while (i < lines_.size()) {
      if (lines_[i].assign < 0) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < lines_.size() && lines_[j].assign >= 0) ++j;
      if (j - i >= 2) {
        size_t widest = 0;
        std::vector<size_t> widths(j - i);
        for (size_t k = i; k < j; ++k) {
          widths[k - i] = leadWidth(lines_[k]);
          if (widths[k - i] > widest) widest = widths[k - i];
        }
        for (size_t k = i; k < j; ++k) lines_[k].eqGap = static_cast<uint32_t>(widest - widths[k - i] + 1);
      }
      i = j;
    }
  }

  size_t contentWidth(const Line& l) const {
    if (l.assign < 0) return size_t{l.indent} * 2 + cellWidth(l.b, l.ce);
    return leadWidth(l) + l.eqGap + cellWidth(static_cast<uint32_t>(l.assign), l.ce);
  }

  void alignComments() {
    size_t i = 0;
    while (i < lines_.size()) {
      if (!lines_[i].comment()) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < lines_.size() && lines_[j].comment()) ++j;
      if (j - i >= 2) {
        size_t widest = 0;
        std::vector<size_t> widths(j - i);
        for (size_t k = i; k < j; ++k) {
          widths[k - i] = contentWidth(lines_[k]);
          if (widths[k - i] > widest) widest = widths[k - i];
        }
        for (size_t k = i; k < j; ++k)
          lines_[k].commentGap = static_cast<uint32_t>(widest - widths[k - i] + 1);
      }
      i = j;
    }
  }

  // The white space between the end of token `prev` (or the text start) and
  // the start of the Eof token, kept as written at the end of a file without
  // a final line end.
  std::string_view trailingSpace(const Token* prev) const {
    if (end_ >= toks_.size()) return {};
    const Token& eof = toks_[end_];
    const int64_t from = prev ? prev->range.end.byte : 0;
    const int64_t to = eof.range.start.byte;
    if (to <= from) return {};
    std::string_view gap;
    if (!text_.empty()) {
      if (static_cast<uint64_t>(to) > text_.size()) return {};
      gap = text_.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    } else if (prev && prev->bytes.data()) {
      gap = std::string_view(prev->bytes.data() + prev->bytes.size(), static_cast<size_t>(to - from));
    } else {
      return {};
    }
    for (char c : gap)
      if (c != ' ' && c != '\t') return {};
    return gap;
  }

  static void spaces(std::string& out, size_t n) { out.append(n, ' '); }

  std::string write() {
    std::string out;
    out.reserve(text_.empty() ? 64 : text_.size() + text_.size() / 8 + 16);
    if (text_.size() >= 3 && std::memcmp(text_.data(), "\xEF\xBB\xBF", 3) == 0)
      out.append("\xEF\xBB\xBF");

    for (const Line& l : lines_) {
      if (l.b < l.e) {
        spaces(out, size_t{l.indent} * 2);
        const uint32_t assign = l.assign >= 0 ? static_cast<uint32_t>(l.assign) : UINT32_MAX;
        for (uint32_t i = l.b; i < l.e; ++i) {
          const Token& t = toks_[i];
          out.append(t.bytes);
          if (i + 1 >= l.e) break;
          if (i + 1 == assign) {
            spaces(out, l.eqGap);
          } else if (i + 1 == l.ce) {
            spaces(out, l.commentGap);
          } else {
            const uint32_t cellStart = (i >= assign) ? assign : l.b;
            spaces(out, spacesBetween(i > cellStart ? &toks_[i - 1] : nullptr, t, toks_[i + 1]));
          }
        }
      }
      if (l.newline) {
        out.append(toks_[l.e].bytes);
      } else if (l.e == end_) {
        out.append(trailingSpace(l.e > 0 ? &toks_[l.e - 1] : nullptr));
      }
    }
    return out;
  }
};

}  // namespace

size_t graphemeWidth(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80 && bytes[i] != '\r') ++i;
  if (i == n) return n;

  size_t count = i;  // every ASCII byte before i is a cluster of its own
  if (i > 0) --count, --i;  // re-read the last ASCII character: it may join what follows
  int32_t state = 0;
  utf8proc_int32_t prev = -1;
  while (i < n) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data() + i),
                                            static_cast<utf8proc_ssize_t>(n - i), &cp);
    if (len <= 0) {
      // An invalid byte stands for itself.
      len = 1;
      cp = 0xFFFD;
      prev = -1;
      state = 0;
      ++count;
      i += 1;
      continue;
    }
    if (prev < 0 || utf8proc_grapheme_break_stateful(prev, cp, &state)) ++count;
    prev = cp;
    i += static_cast<size_t>(len);
  }
  return count;
}

std::string format(const Tokens& tokens) { return Formatter({}, tokens).run(); }

std::string format(std::string_view text, const Tokens& tokens) { return Formatter(text, tokens).run(); }

std::string formatText(std::string_view text) {
  Tokens toks = lex(text);
  return Formatter(text, toks).run();
}

}  // namespace hcl
