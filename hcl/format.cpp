#include "hcl/format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <utf8proc.h>

#include "hcl/inline.h"
#include "hcl/lexer.h"
#include "hcl/unicode.h"

namespace hcl {

// The formatter's output loops store bytes through char pointers, after
// which the compiler must assume any member may have changed: they hold the
// token array in a local instead and read its items through this.
struct TokenItems {
  const Tokens::Item* items;
  explicit TokenItems(const Tokens& t) : items(t.items_.get()) {}
  HCL_ALWAYS_INLINE TokenType type(size_t i) const { return static_cast<TokenType>(items[i].meta >> Tokens::kTypeShift); }
  HCL_ALWAYS_INLINE size_t offset(size_t i) const { return items[i].offset; }
  HCL_ALWAYS_INLINE size_t length(size_t i) const { return items[i].length; }
};

namespace {

using T = TokenType;

bool isLineComment(T type, std::string_view bytes) {
  if (type != T::Comment || bytes.empty()) return false;
  return bytes[0] == '#' || (bytes.size() >= 2 && bytes[0] == '/' && bytes[1] == '/');
}

constexpr bool isStringText(T t) { return t == T::QuotedLit || t == T::StringLit; }

// Tokens after which a minus reads as a negation and so keeps no space.
constexpr bool minusIsUnaryAfter(T t) {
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
constexpr int spacesBetween(const Token* before, const Token& subject, const Token& next) {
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

constexpr int kTypeCount = static_cast<int>(T::BadUTF8) + 1;

// Spacing decisions that depend only on the two token types; 2 marks the
// pairs where the token before the subject or the subject's text decides.
struct SpacingTable {
  // Rows of 64 (all a type's bits can hold): the index is a shift.
  int8_t v[kTypeCount][64];
  constexpr SpacingTable() : v{} {
    const Token in{T::Ident, {}, "in"};
    const Token ident{T::Ident, {}, "x"};
    const Token plus{T::Plus, {}, "+"};
    for (int a = 0; a < kTypeCount; ++a) {
      for (int b = 0; b < kTypeCount; ++b) {
        const Token s{static_cast<T>(a), {}, {}};
        const Token sIn{static_cast<T>(a), {}, "in"};
        const Token n{static_cast<T>(b), {}, {}};
        const int r = spacesBetween(nullptr, s, n);
        const bool same = spacesBetween(&ident, sIn, n) == r && spacesBetween(&ident, s, n) == r &&
                          spacesBetween(&plus, s, n) == r && spacesBetween(nullptr, sIn, n) == r &&
                          spacesBetween(&in, s, n) == r;
        v[a][b] = static_cast<int8_t>(same ? r : 2);
      }
    }
  }
};

constexpr SpacingTable kSpacing;

// What a token type means to the line split: +1 and -1 for brackets that
// open and close a level, kSpecial for the types the split looks at
// (heredoc markers, "=", line ends and comments), 0 for the rest.
struct LineTable {
  static constexpr int8_t kSpecial = 2;
  int8_t v[kTypeCount] = {};
  constexpr LineTable() {
    for (T t : {T::OParen, T::OBrack, T::OBrace, T::TemplateInterp, T::TemplateControl}) v[static_cast<int>(t)] = 1;
    for (T t : {T::CParen, T::CBrack, T::CBrace, T::TemplateSeqEnd}) v[static_cast<int>(t)] = -1;
    for (T t : {T::OHeredoc, T::CHeredoc, T::Equal, T::Newline, T::Comment}) v[static_cast<int>(t)] = kSpecial;
  }
};

const LineTable& lineTable() {
  static constexpr LineTable table;
  return table;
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
  bool last = false;         // the last line of the text
  uint32_t indent = 0;       // in levels
  uint32_t eqGap = 1;        // spaces before the "=" of the assign cell
  uint32_t commentGap = 1;   // spaces before the comment cell
  size_t leadWidth = 0;      // indentation and lead cell, in columns
  size_t assignWidth = 0;    // the assign cell, in columns
  bool comment() const { return ce < e; }
};

class Formatter {
 public:
  Formatter(std::string_view text, const Tokens& toks, size_t limit = SIZE_MAX)
      : text_(text), toks_(toks), limit_(limit) {}

  // Nothing when the output would grow beyond the limit.
  std::optional<std::string> runLimited() {
    std::string out = run();
    if (over_) return std::nullopt;
    return out;
  }

  std::string run() {
    const size_t textSize = text_.empty() ? toks_.text().size() : text_.size();
    out_.resize(textSize + textSize / 8 + 64);
    if (text_.size() >= 3 && std::memcmp(text_.data(), "\xEF\xBB\xBF", 3) == 0) {
      std::memcpy(out_.data(), "\xEF\xBB\xBF", 3);
      used_ = 3;
    }
    splitLines();
    flush();
    out_.resize(used_);
    return std::move(out_);
  }

 private:
  std::string_view text_;  // may be empty when only the tokens are known
  const Tokens& toks_;
  size_t end_ = 0;  // index of the Eof token (or size when there is none)
  // Lines not written yet: an alignment group may still be open over them.
  std::vector<Line> lines_;
  // The output is written in place: out_ is kept larger than what is
  // written (used_), by at least a line's worth before each line.
  std::string out_;
  size_t used_ = 0;
  size_t limit_;
  bool over_ = false;  // the output outgrew the limit; the rest is skipped
  std::vector<int32_t> stack_;

  // Cuts the tokens into lines and works out each line's cells and
  // indentation in the same pass.
  //
  // Every Newline token cuts a line, also one inside a "${ }" or "%{ }" of a
  // heredoc (the heredoc's text lines are string tokens and never do): a
  // heredoc whose sequence spans lines is spread over several lines. The
  // brackets of a heredoc are not counted on the line where it opens (its
  // sequences there may be left open for the lines below), but they are on
  // the lines after that, and the "=" balance of an assign cell looks into
  // it all the same.
  void splitLines() {
    const size_t n = toks_.size();
    end_ = (n > 0 && toks_.type(n - 1) == T::Eof) ? n - 1 : n;
    lines_.reserve(64);
    size_t start = 0;
    int64_t net = 0;  // all brackets of the line so far
    int64_t eq = -1;
    int64_t netBeforeEq = 0;
    // Only for a line where a heredoc opens (rare: most lines skip this).
    bool heredocLine = false;
    int64_t opened = 0;     // heredocs opened on this line and still open
    int64_t netAtOpen = 0;  // net where the outermost of them opened
    int64_t hidden = 0;     // brackets inside heredocs opened on this line
    int64_t hiddenBeforeEq = 0;
    const LineTable& kinds = lineTable();
    const TokenItems it(toks_);
    const size_t end = end_;
    // Cuts the line [start, e): its level change and whether it has an
    // assign cell. `newline` and `last` are constants at every use.
    const auto cut = [&](size_t e, bool newline, bool last) HCL_LAMBDA_INLINE {
      int64_t lineNet = net;
      int64_t assign = net == netBeforeEq ? eq : -1;
      if (heredocLine) [[unlikely]] {
        if (opened > 0) hidden += net - netAtOpen;
        lineNet = assign >= 0 ? netBeforeEq - hiddenBeforeEq : net - hidden;
        heredocLine = false;
        opened = 0;
        hidden = 0;
      }
      addLine(start, e, newline, lineNet, assign, last);
      net = 0;
      eq = -1;
    };
    for (size_t i = 0; i < end; ++i) {
      const T type = it.type(i);
      // Brackets only move the level; most tokens do nothing else here.
      const int8_t kind = kinds.v[static_cast<int>(type)];
      if (kind != LineTable::kSpecial) {
        net += kind;
        continue;
      }
      switch (type) {
        case T::OHeredoc:
          heredocLine = true;
          if (opened++ == 0) netAtOpen = net;
          break;
        case T::CHeredoc:
          // A heredoc that opened on an earlier line closes without effect.
          if (opened > 0 && --opened == 0) hidden += net - netAtOpen;
          break;
        case T::Equal:
          if (eq < 0 && i > start) {
            eq = static_cast<int64_t>(i);
            netBeforeEq = net;
            if (heredocLine) hiddenBeforeEq = hidden + (opened > 0 ? net - netAtOpen : 0);
            else hiddenBeforeEq = 0;
          }
          break;
        case T::Newline:
          cut(i, true, false);
          if (over_) return;
          start = i + 1;
          break;
        case T::Comment:
          if (isLineComment(T::Comment, toks_.bytes(i)) && toks_.bytes(i).back() == '\n') {
            cut(i + 1, false, false);
            if (over_) return;
            start = i + 1;
          }
          break;
        default:
          break;
      }
    }
    cut(end_, false, true);
  }

  // addLine and writeLine are inlined into the loops that call them: as
  // calls, saving and restoring their registers costs about as much as a
  // short line's work.
  HCL_ALWAYS_INLINE void addLine(size_t b, size_t e, bool newline, int64_t net, int64_t assign, bool last = false) {
    Line l;
    l.last = last;
    l.b = static_cast<uint32_t>(b);
    l.e = static_cast<uint32_t>(e);
    l.newline = newline;
    l.ce = l.e;
    if (e >= b + 2 && isLineComment(toks_.type(e - 1), toks_.bytes(e - 1))) l.ce = l.e - 1;
    l.assign = assign;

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
    // Widths are measured now, while the line's tokens are at hand; only
    // lines that can take part in an alignment need them.
    if (l.assign >= 0 || l.comment()) {
      const uint32_t leadEnd = l.assign >= 0 ? static_cast<uint32_t>(l.assign) : l.ce;
      l.leadWidth = size_t{l.indent} * 2 + cellWidth(l.b, leadEnd);
      if (l.assign >= 0 && l.comment()) l.assignWidth = cellWidth(static_cast<uint32_t>(l.assign), l.ce);
    }
    const bool closesGroups = l.assign < 0 && !l.comment();
    if (closesGroups && lines_.empty()) {
      // Nothing pending (the commonest case): the line is written as it is.
      if (over_) return;
      writeLine(l, TokenItems(toks_), toks_.text());
      if (over_) dropOutput();
      return;
    }
    lines_.push_back(l);
    // A line with neither an assign nor a comment cell ends every open
    // group, so everything pending can be laid out and written.
    if (closesGroups) flush();
  }

  // Token i without its range, which the spacing rules do not look at.
  Token spacingToken(size_t i) const { return Token{toks_.type(i), Range{}, toks_.bytes(i)}; }

  int gap(uint32_t cellStart, uint32_t i) const {
    const int v = kSpacing.v[static_cast<int>(toks_.type(i))][static_cast<int>(toks_.type(i + 1))];
    if (v != 2) return v;
    const Token s = spacingToken(i), n = spacingToken(i + 1);
    if (i == cellStart) return spacesBetween(nullptr, s, n);
    const Token before = spacingToken(i - 1);
    return spacesBetween(&before, s, n);
  }

  // Width of the tokens [from, to) of one cell with the spaces between them.
  size_t cellWidth(uint32_t from, uint32_t to) const {
    size_t w = 0;
    for (uint32_t i = from; i < to; ++i) {
      w += toks_.plainAscii(i) ? toks_.length(i) : graphemeWidth(toks_.bytes(i));
      if (i + 1 < to) w += static_cast<size_t>(gap(from, i));
    }
    return w;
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
        for (size_t k = i; k < j; ++k) widest = std::max(widest, lines_[k].leadWidth);
        for (size_t k = i; k < j; ++k) lines_[k].eqGap = static_cast<uint32_t>(widest - lines_[k].leadWidth + 1);
      }
      i = j;
    }
  }

  static size_t contentWidth(const Line& l) {
    if (l.assign < 0) return l.leadWidth;
    return l.leadWidth + l.eqGap + l.assignWidth;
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
        // (contentWidth does not depend on the comment gaps set here.)
        size_t widest = 0;
        for (size_t k = i; k < j; ++k) widest = std::max(widest, contentWidth(lines_[k]));
        for (size_t k = i; k < j; ++k)
          lines_[k].commentGap = static_cast<uint32_t>(widest - contentWidth(lines_[k]) + 1);
      }
      i = j;
    }
  }

  // The white space between the end of token `prev` (or the text start when
  // it is SIZE_MAX) and the start of the Eof token, kept as written at the
  // end of a file without a final line end.
  std::string_view trailingSpace(size_t prev) const {
    if (end_ >= toks_.size()) return {};
    const bool hasPrev = prev != SIZE_MAX;
    const int64_t from = hasPrev ? toks_.start(prev).byte + static_cast<int64_t>(toks_.length(prev)) : 0;
    const int64_t to = toks_.start(end_).byte;
    if (to <= from) return {};
    std::string_view gap;
    if (!text_.empty()) {
      if (static_cast<uint64_t>(to) > text_.size()) return {};
      gap = text_.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    } else if (hasPrev && toks_.bytes(prev).data()) {
      const std::string_view p = toks_.bytes(prev);
      gap = std::string_view(p.data() + p.size(), static_cast<size_t>(to - from));
    } else {
      return {};
    }
    for (char c : gap)
      if (c != ' ' && c != '\t') return {};
    return gap;
  }

  // Writes n spaces at o, which has room for them and 16 bytes more.
  static char* spaces(char* o, size_t n) {
    if (n <= 16) std::memcpy(o, "                ", 16);
    else std::memset(o, ' ', n);
    return o + n;
  }

  // Makes room for `n` more bytes after used_.
  char* room(size_t n) {
    if (out_.size() - used_ < n) out_.resize(std::max(out_.size() * 2, used_ + n));
    return out_.data() + used_;
  }

  void flush() {
    if (over_) {
      lines_.clear();
      return;
    }
    if (lines_.size() > 1) {
      alignEquals();
      alignComments();
    }
    write();
    lines_.clear();
    if (over_) dropOutput();
  }

  void dropOutput() {
    out_.clear();
    out_.shrink_to_fit();
    used_ = 0;
  }

  void write() {
    const std::string_view src = toks_.text();
    const TokenItems it(toks_);
    for (const Line& l : lines_)
      if (!writeLine(l, it, src)) return;
  }

  // Writes one line; false when the output has outgrown the limit.
  HCL_ALWAYS_INLINE bool writeLine(const Line& line, TokenItems it, std::string_view src) {
    // The line is read into locals first: after the first byte is written
    // the compiler would have to read every field again.
    const Line l = line;
    // The most the line can take: its tokens, the spaces between them and
    // the indentation, and the trailing blanks of the last line.
    const uint32_t lastTok = l.newline ? l.e : (l.e > l.b ? l.e - 1 : l.b);
    size_t bound = size_t{l.indent} * 2 + l.eqGap + l.commentGap + (l.e - l.b) + 16;
    if (lastTok < toks_.size() && (l.b < l.e || l.newline))
      bound += it.offset(lastTok) + it.length(lastTok) - it.offset(l.b);
    std::string_view trailing;
    if (!l.newline && l.last) {
      trailing = trailingSpace(l.e > 0 ? l.e - 1 : SIZE_MAX);
      bound += trailing.size();
    }
    char* const start = room(bound);
    char* o = start;
    if (l.b < l.e) {
      o = spaces(o, size_t{l.indent} * 2);
      // The lead cell, the assign cell and the comment cell, each with the
      // gap before it.
      const uint32_t leadEnd = l.assign >= 0 ? static_cast<uint32_t>(l.assign) : l.ce;
      o = writeCell(o, it, src, l.b, leadEnd);
      if (l.assign >= 0) {
        if (leadEnd > l.b) o = spaces(o, l.eqGap);
        o = writeCell(o, it, src, leadEnd, l.ce);
      }
      if (l.ce < l.e) {
        if (l.ce > l.b) o = spaces(o, l.commentGap);
        o = copyToken(o, it, src, l.ce);
      }
    }
    if (l.newline) {
      o = copyToken(o, it, src, l.e);
    } else if (!trailing.empty()) {
      std::memcpy(o, trailing.data(), trailing.size());
      o += trailing.size();
    }
    used_ += static_cast<size_t>(o - start);
    if (used_ > limit_) {
      over_ = true;
      return false;
    }
    return true;
  }

  // Writes the tokens [from, to) of one cell with the spaces between them.
  char* writeCell(char* o, TokenItems it, std::string_view src, uint32_t from, uint32_t to) const {
    if (from >= to) return o;
    for (uint32_t i = from;; ++i) {
      o = copyToken(o, it, src, i);
      if (i + 1 >= to) return o;
      *o = ' ';
      const int v = kSpacing.v[static_cast<int>(it.type(i))][static_cast<int>(it.type(i + 1))];
      o += v != 2 ? v : gap(from, i);
    }
  }

  // Copies token i to o, which has room for it and 16 bytes more.
  static char* copyToken(char* o, TokenItems it, std::string_view src, size_t i) {
    const size_t off = it.offset(i), len = it.length(i);
    if (len <= 16 && off + 16 <= src.size()) {
      // Short tokens: one fixed-size copy; the bytes past the token are
      // overwritten by what follows.
      std::memcpy(o, src.data() + off, 16);
    } else {
      std::memcpy(o, src.data() + off, len);
    }
    return o + len;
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
    char32_t cp = 0;
    int len = decodeUtf8(bytes, i, cp);
    if (len == 0) {
      // An invalid byte stands for itself.
      prev = -1;
      state = 0;
      ++count;
      i += 1;
      continue;
    }
    const auto c = static_cast<utf8proc_int32_t>(cp);
    if (prev < 0 || utf8proc_grapheme_break_stateful(prev, c, &state)) ++count;
    prev = c;
    i += static_cast<size_t>(len);
  }
  return count;
}

std::string format(const Tokens& tokens) { return Formatter({}, tokens).run(); }

std::string format(std::string_view text, const Tokens& tokens) { return Formatter(text, tokens).run(); }

std::optional<std::string> formatLimited(std::string_view text, const Tokens& tokens, size_t maxBytes) {
  return Formatter(text, tokens, maxBytes).runLimited();
}

std::string formatText(std::string_view text) {
  Tokens toks = lex(text);
  return Formatter(text, toks).run();
}

}  // namespace hcl
