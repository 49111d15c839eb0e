#include "hcl/lexer.h"

#include <utf8proc.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "hcl/byte_scan.h"
#include "hcl/ident.h"
#include "hcl/inline.h"
#include "hcl/unicode.h"

namespace hcl {

using namespace scan;

std::string_view tokenTypeName(TokenType t) {
  switch (t) {
    case TokenType::Ident: return "Ident";
    case TokenType::NumberLit: return "NumberLit";
    case TokenType::OBrace: return "OBrace";
    case TokenType::CBrace: return "CBrace";
    case TokenType::OBrack: return "OBrack";
    case TokenType::CBrack: return "CBrack";
    case TokenType::OParen: return "OParen";
    case TokenType::CParen: return "CParen";
    case TokenType::Dot: return "Dot";
    case TokenType::Comma: return "Comma";
    case TokenType::Colon: return "Colon";
    case TokenType::Question: return "Question";
    case TokenType::Equal: return "Equal";
    case TokenType::Plus: return "Plus";
    case TokenType::Minus: return "Minus";
    case TokenType::Star: return "Star";
    case TokenType::Slash: return "Slash";
    case TokenType::Percent: return "Percent";
    case TokenType::Bang: return "Bang";
    case TokenType::LessThan: return "LessThan";
    case TokenType::GreaterThan: return "GreaterThan";
    case TokenType::EqualOp: return "EqualOp";
    case TokenType::NotEqual: return "NotEqual";
    case TokenType::LessThanEq: return "LessThanEq";
    case TokenType::GreaterThanEq: return "GreaterThanEq";
    case TokenType::And: return "And";
    case TokenType::Or: return "Or";
    case TokenType::DoubleColon: return "DoubleColon";
    case TokenType::Ellipsis: return "Ellipsis";
    case TokenType::FatArrow: return "FatArrow";
    case TokenType::OQuote: return "OQuote";
    case TokenType::CQuote: return "CQuote";
    case TokenType::QuotedLit: return "QuotedLit";
    case TokenType::StringLit: return "StringLit";
    case TokenType::QuotedNewline: return "QuotedNewline";
    case TokenType::OHeredoc: return "OHeredoc";
    case TokenType::CHeredoc: return "CHeredoc";
    case TokenType::TemplateInterp: return "TemplateInterp";
    case TokenType::TemplateControl: return "TemplateControl";
    case TokenType::TemplateSeqEnd: return "TemplateSeqEnd";
    case TokenType::Comment: return "Comment";
    case TokenType::Newline: return "Newline";
    case TokenType::Eof: return "Eof";
    case TokenType::BitwiseAnd: return "BitwiseAnd";
    case TokenType::BitwiseOr: return "BitwiseOr";
    case TokenType::BitwiseXor: return "BitwiseXor";
    case TokenType::BitwiseNot: return "BitwiseNot";
    case TokenType::Backtick: return "Backtick";
    case TokenType::Apostrophe: return "Apostrophe";
    case TokenType::Semicolon: return "Semicolon";
    case TokenType::Invalid: return "Invalid";
    case TokenType::BadUTF8: return "BadUTF8";
  }
  return "?";
}

Pos advancePos(Pos p, std::string_view s) {
  const size_t n = s.size();
  const char* d = s.data();
  p.byte += static_cast<int64_t>(n);
  // Plain ASCII without line breaks is one column per byte.
  size_t i = skipPlainLine(d, 0, n);
  p.column += static_cast<int32_t>(i);
  if (i == n) return p;
  // `prev` is the previous code point of this line, or -1.
  int32_t prev = i > 0 ? static_cast<unsigned char>(d[i - 1]) : -1;
  utf8proc_int32_t state = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(d[i]);
    if (c == '\n') {
      ++p.line;
      p.column = 1;
      prev = -1;
      state = 0;
      ++i;
      continue;
    }
    if (c == '\r' && i + 1 < n && d[i + 1] == '\n') {
      ++p.line;
      p.column = 1;
      prev = -1;
      state = 0;
      i += 2;
      continue;
    }
    if (c < 0x80 && prev < 0x80) {
      // ASCII after ASCII (or at a line start) always starts a cluster: the
      // whole run is one column per byte.
      const size_t j = skipPlainLine(d, i + 1, n);
      p.column += static_cast<int32_t>(j - i);
      prev = static_cast<unsigned char>(d[j - 1]);
      state = 0;
      i = j;
      continue;
    }
    char32_t cp = 0;
    int len = decodeUtf8(s, i, cp);
    if (len == 0) {
      // A byte that is not UTF-8 stands alone.
      ++p.column;
      prev = -1;
      state = 0;
      ++i;
      continue;
    }
    if (prev < 0x80 && cp < 0x80) {
      ++p.column;
      state = 0;
    } else if (prev < 0 ||
               utf8proc_grapheme_break_stateful(prev, static_cast<utf8proc_int32_t>(cp), &state)) {
      ++p.column;
    }
    prev = static_cast<int32_t>(cp);
    i += size_t(len);
  }
  return p;
}

// The fast loop's switch names every value it can be given; telling the
// compiler that nothing else comes lets it index its jump table without a
// range check.
#if defined(__GNUC__) || defined(__clang__)
#define TFH_UNREACHABLE() __builtin_unreachable()
#elif defined(_MSC_VER)
#define TFH_UNREACHABLE() __assume(0)
#else
#define TFH_UNREACHABLE() ((void)0)
#endif

Tokens& Tokens::operator=(Tokens&& o) noexcept {
  if (this == &o) return *this;
  text_ = o.text_;
  base_ = o.base_;
  items_ = std::move(o.items_);
  size_ = std::exchange(o.size_, 0);
  capacity_ = std::exchange(o.capacity_, 0);
  suspect_ = std::exchange(o.suspect_, false);
  wideColumns_ = std::move(o.wideColumns_);
  o.wideColumns_.clear();
  return *this;
}

Tokens& Tokens::operator=(const Tokens& o) {
  if (this == &o) return *this;
  text_ = o.text_;
  base_ = o.base_;
  items_.reset(o.size_ ? new Item[o.size_] : nullptr);
  if (o.size_) std::memcpy(items_.get(), o.items_.get(), o.size_ * sizeof(Item));
  size_ = capacity_ = o.size_;
  suspect_ = o.suspect_;
  wideColumns_ = o.wideColumns_;
  return *this;
}

// Appends to a token list while the lexer runs.
class TokenWriter {
 public:
  static constexpr uint32_t kSameLine = Tokens::kSameLine;
  static constexpr uint32_t kNextLine = Tokens::kNextLine;
  static constexpr uint32_t kWorkedOut = Tokens::kWorkedOut;
  static constexpr uint32_t kSameLineBytes = Tokens::kSameLineBytes;

  TokenWriter(Tokens& out, std::string_view text, Pos start) : out_(out), textSize_(text.size()) {
    out_.text_ = text;
    out_.base_ = start.byte;
    // Real texts have 0.1 to 0.35 tokens per byte. A small text gets room
    // for a token per two bytes, which it almost never fills. A larger one
    // starts at a token per five bytes and, when full, grows by what the
    // density so far predicts for the rest of the text: it is rarely copied
    // more than once and its list ends up only slightly larger than needed.
    // The density is first checked when a sixty-fourth of the list (and at
    // least 2048 tokens) is written, so that a dense text is moved to a list
    // of its size while there is little to copy rather than when the first
    // list is full.
    if (text.size() <= kSmallText) {
      reserve(text.size() / 2 + 16);
    } else {
      reserve(text.size() / 5 + 16);
      limit_ = out_.items_.get() + std::max<size_t>(out_.capacity_ / 64, 2048);
      checkpoint_ = true;
    }
  }

  HCL_ALWAYS_INLINE void add(TokenType t, uint32_t endKind, size_t offset, size_t length, const Pos& start) {
    if (cur_ == limit_) grow(offset);
    // The types checkTokens reports (the last ones, and line breaks in quoted strings).
    if (t >= TokenType::BitwiseAnd || t == TokenType::QuotedNewline) suspect_ = true;
    auto col = static_cast<uint32_t>(start.column);
    if (col >= Tokens::kWideColumn) [[unlikely]] {
      out_.wideColumns_.emplace_back(static_cast<uint32_t>(cur_ - out_.items_.get()), start.column);
      col = Tokens::kWideColumn;
    }
    storeItem(cur_++, offset, length, metaLine(static_cast<uint32_t>(start.line), col, t, endKind));
  }

  // A token's stored form from its offset, length and its meta and line as
  // one word: meta in the low 32 bits, the line in the high 32.
  static HCL_ALWAYS_INLINE Tokens::Item itemOf(size_t offset, size_t length, uint64_t metaLine) {
    return Tokens::Item{static_cast<uint32_t>(offset), static_cast<uint32_t>(length), static_cast<uint32_t>(metaLine),
                        static_cast<uint32_t>(metaLine >> 32)};
  }
  // Writes a token in place: the offset and length as they are, the meta and
  // line as one word. (Built as a whole item, the compiler assembles it in
  // a vector register, which takes more instructions than these stores.)
  static HCL_ALWAYS_INLINE void storeItem(Tokens::Item* p, size_t offset, size_t length, uint64_t metaLine) {
    if constexpr (std::endian::native == std::endian::little) {
      static_assert(offsetof(Tokens::Item, line) == offsetof(Tokens::Item, meta) + 4);
      p->offset = static_cast<uint32_t>(offset);
      p->length = static_cast<uint32_t>(length);
      std::memcpy(reinterpret_cast<char*>(p) + offsetof(Tokens::Item, meta), &metaLine, sizeof metaLine);
    } else {
      *p = itemOf(offset, length, metaLine);
    }
  }
  // A token's meta less its column.
  static constexpr uint32_t typeKind(TokenType t, uint32_t endKind) {
    return (static_cast<uint32_t>(t) << Tokens::kTypeShift) | (endKind << Tokens::kEndShift);
  }
  // A token's meta and line word; `col` is below kWideColumn, or kWideColumn
  // for a column kept in wideColumns_.
  static constexpr uint64_t metaLine(uint32_t line, uint32_t col, TokenType t, uint32_t endKind) {
    return (uint64_t{line} << 32) | (col << Tokens::kColumnShift) | typeKind(t, endKind);
  }

  // Makes sure that k more tokens fit; `offset` is where the lexer is.
  void makeRoom(size_t k, size_t offset) {
    if (static_cast<size_t>(limit_ - cur_) < k) grow(offset);
  }

  // Hands the written tokens to the list.
  void finish() {
    out_.size_ = static_cast<size_t>(cur_ - out_.items_.get());
    out_.suspect_ = suspect_;
  }

  // The lexer's fast loop writes plain tokens itself while it holds these
  // in locals (see Lexer::mainFast).
  using Item = Tokens::Item;
  static constexpr uint32_t kWideColumn = Tokens::kWideColumn;
  static constexpr uint32_t kColumnShift = Tokens::kColumnShift;
  Item* cur_ = nullptr;    // the next item to write
  Item* limit_ = nullptr;  // the end of the reservation

 private:
  void reserve(size_t n) {
    // Not value-initialised: pages are touched only as tokens are written.
    const size_t used = static_cast<size_t>(cur_ - out_.items_.get());
    std::unique_ptr<Tokens::Item[]> next(new Tokens::Item[n]);
    if (used) std::memcpy(next.get(), out_.items_.get(), used * sizeof(Tokens::Item));
    out_.items_ = std::move(next);
    out_.capacity_ = n;
    cur_ = out_.items_.get() + used;
    limit_ = out_.items_.get() + n;
  }

  void grow(size_t offset) {
    const size_t n = static_cast<size_t>(cur_ - out_.items_.get());
    const double perByte = offset > 0 ? static_cast<double>(n) / static_cast<double>(offset) : 0.5;
    const size_t rest = textSize_ > offset ? textSize_ - offset : 0;
    if (checkpoint_) {
      checkpoint_ = false;
      const size_t predicted = n + static_cast<size_t>(perByte * 1.125 * static_cast<double>(rest)) + 64;
      if (predicted > out_.capacity_) reserve(predicted);
      else limit_ = out_.items_.get() + out_.capacity_;
      return;
    }
    size_t more = static_cast<size_t>(perByte * 1.25 * static_cast<double>(rest)) + 64;
    more = std::max(more, n / 4 + 16);  // growth stays geometric
    reserve(n + more);
  }

  static constexpr size_t kSmallText = 64 * 1024;

  Tokens& out_;
  size_t textSize_;
  bool suspect_ = false;
  bool checkpoint_ = false;  // limit_ is the density check, not the list's end
};

Pos Tokens::workedOutEnd(size_t i) const { return advancePos(start(i), bytes(i)); }

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// ASCII character classes for the hot loops.
enum : uint8_t { kIdentCont = 1 };
struct CharTable {
  uint8_t v[256] = {};
  constexpr CharTable() {
    for (int c = 'a'; c <= 'z'; ++c) v[c] |= kIdentCont;
    for (int c = 'A'; c <= 'Z'; ++c) v[c] |= kIdentCont;
    for (int c = '0'; c <= '9'; ++c) v[c] |= kIdentCont;
    v[int('_')] |= kIdentCont;
    v[int('-')] |= kIdentCont;
  }
};
constexpr CharTable kChars;

// What the main mode's fast loop does with a token's first byte.
enum class FastOp : uint8_t {
  Other, Blank, Name, Newline, CR, Slash, Hash, Equal, OBrace, CBrace, Quote, Dot, Colon, Digit, Bang, Greater,
  Less, Amp, Pipe, Percent, OBrack, CBrack, OParen, CParen, Comma, Question, Plus, Minus, Star,
};
struct FastOpTable {
  FastOp v[256] = {};
  constexpr FastOpTable() {
    for (int c = 'a'; c <= 'z'; ++c) v[c] = FastOp::Name;
    for (int c = 'A'; c <= 'Z'; ++c) v[c] = FastOp::Name;
    v[int('_')] = FastOp::Name;
    for (int c = '0'; c <= '9'; ++c) v[c] = FastOp::Digit;
    v[int(' ')] = v[int('\t')] = FastOp::Blank;
    v[int('\n')] = FastOp::Newline;
    v[int('\r')] = FastOp::CR;
    v[int('/')] = FastOp::Slash;
    v[int('#')] = FastOp::Hash;
    v[int('=')] = FastOp::Equal;
    v[int('{')] = FastOp::OBrace;
    v[int('}')] = FastOp::CBrace;
    v[int('"')] = FastOp::Quote;
    v[int('.')] = FastOp::Dot;
    v[int(':')] = FastOp::Colon;
    v[int('!')] = FastOp::Bang;
    v[int('>')] = FastOp::Greater;
    v[int('<')] = FastOp::Less;
    v[int('&')] = FastOp::Amp;
    v[int('|')] = FastOp::Pipe;
    v[int('%')] = FastOp::Percent;
    v[int('[')] = FastOp::OBrack;
    v[int(']')] = FastOp::CBrack;
    v[int('(')] = FastOp::OParen;
    v[int(')')] = FastOp::CParen;
    v[int(',')] = FastOp::Comma;
    v[int('?')] = FastOp::Question;
    v[int('+')] = FastOp::Plus;
    v[int('-')] = FastOp::Minus;
    v[int('*')] = FastOp::Star;
  }
};
constexpr FastOpTable kFastOps;

// False when `line` cannot be `marker` with white space around it: its first
// character after blanks is plain ASCII, not white space and not the marker's
// first. Most heredoc lines are rejected here without decoding them.
bool mayBeMarker(std::string_view line, std::string_view marker) {
  size_t b = 0;
  while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
  if (b == line.size() || marker.empty()) return true;
  const auto c = static_cast<unsigned char>(line[b]);
  if (c >= 0x80 || c == '\v' || c == '\f' || c == '\r' || c == '\n') return true;
  return line[b] == marker[0];
}

enum class Mode : uint8_t { Main, Quoted, Heredoc };

struct ModeEntry {
  Mode mode;
  bool startOfLine = false;   // heredoc: at the start of a content line
  std::string_view marker;    // heredoc: the closing marker
};

class Lexer {
 public:
  // `listText` is the text the token list refers to (normally `text`).
  // `stepByStep`: every token through the general step of its mode, none
  // through the fast loops (see lexStepByStep).
  Lexer(std::string_view text, Pos start, Tokens& out, std::string_view listText, bool stepByStep = false)
      : src_(text), pos_(start), base_(start.byte), out_(out, listText, start), stepByStep_(stepByStep) {}

  void run() {
    runWithoutEof();
    out_.add(TokenType::Eof, TokenWriter::kSameLine, src_.size(), 0, pos_);
    out_.finish();
  }

  Pos pos() const {
    Pos p = pos_;
    p.byte = base_ + static_cast<int64_t>(i_);
    return p;
  }
  TokenWriter& writer() { return out_; }

  void runWithoutEof() {
    if (src_.size() >= 3 && std::memcmp(src_.data(), "\xEF\xBB\xBF", 3) == 0) i_ = 3;
    pushMode(ModeEntry{Mode::Main, false, {}});
    if (stepByStep_) {
      while (i_ < src_.size()) {
        switch (mode_) {
          case Mode::Main: mainSlow(); break;
          case Mode::Quoted: quoted(); break;
          case Mode::Heredoc: heredoc(); break;
        }
      }
      return;
    }
    while (i_ < src_.size()) {
      switch (mode_) {
        case Mode::Main: mainFast(); break;
        case Mode::Quoted: quoted(); break;
        case Mode::Heredoc: heredoc(); break;
      }
    }
  }

 private:
  std::string_view src_;
  size_t i_ = 0;
  // The line and column at i_; its byte is not kept up to date (it is
  // base_ + i_, see pos()).
  Pos pos_;
  int64_t base_;
  TokenWriter out_;
  bool stepByStep_;
  std::vector<ModeEntry> modes_;
  Mode mode_ = Mode::Main;  // modes_.back().mode

  void pushMode(const ModeEntry& m) {
    modes_.push_back(m);
    mode_ = m.mode;
  }
  void popMode() {
    modes_.pop_back();
    mode_ = modes_.empty() ? Mode::Main : modes_.back().mode;
  }
  std::vector<int64_t> retBraces_;
  int64_t braces_ = 0;
  size_t noBlockCloseFrom_ = SIZE_MAX;  // no "*/" starts at or after this offset

  unsigned char at(size_t k) const { return k < src_.size() ? static_cast<unsigned char>(src_[k]) : 0; }
  bool has(size_t k) const { return k < src_.size(); }

  // A token of plain ASCII on one line.
  // Tokens are written in place (no temporary): this is the lexer's hot path.
  HCL_ALWAYS_INLINE void emitAscii(TokenType t, size_t len) {
    out_.add(t, TokenWriter::kSameLine, i_, len, pos_);
    pos_.column += static_cast<int32_t>(len);
    i_ += len;
  }

  // One byte that is not UTF-8: a column of its own.
  void emitBadByte() {
    out_.add(TokenType::BadUTF8, TokenWriter::kSameLineBytes, i_, 1, pos_);
    ++pos_.column;
    ++i_;
  }

  void emit(TokenType t, size_t len) {
    std::string_view bytes(src_.data() + i_, len);
    const Pos start = pos_;
    pos_ = advancePos(pos_, bytes);
    uint32_t kind = TokenWriter::kWorkedOut;
    if (pos_.line == start.line && int64_t{pos_.column} - start.column == static_cast<int64_t>(len))
      kind = TokenWriter::kSameLineBytes;
    else if (pos_.line == start.line + 1 && pos_.column == 1)
      kind = TokenWriter::kNextLine;
    out_.add(t, kind, i_, len, start);
    i_ += len;
  }

  // Text within one line; `plain` when it has no multi-byte characters
  // (it then takes a column per byte).
  void emitText(TokenType t, size_t len, bool plain) {
    if (!plain) {
      emit(t, len);
      return;
    }
    out_.add(t, TokenWriter::kSameLineBytes, i_, len, pos_);
    pos_.column += static_cast<int32_t>(len);
    i_ += len;
  }

  // A token whose one line break ("\n" or "\r\n") is its end: it ends at
  // column 1 of the next line whatever comes before.
  HCL_ALWAYS_INLINE void emitNewline(size_t len, TokenType t = TokenType::Newline) {
    out_.add(t, TokenWriter::kNextLine, i_, len, pos_);
    ++pos_.line;
    pos_.column = 1;
    i_ += len;
  }

  void emitRestInvalid() { emit(TokenType::Invalid, src_.size() - i_); }

  // Length of one UTF-8 character at k, 0 when the byte is not valid UTF-8.
  int charLen(size_t k, char32_t& cp) const { return decodeUtf8(src_, k, cp); }

  void openTemplateSeq(TokenType t) {
    size_t len = at(i_ + 2) == '~' ? 3 : 2;
    emitAscii(t, len);
    ++braces_;
    retBraces_.push_back(braces_);
    pushMode(ModeEntry{Mode::Main, false, {}});
  }

  // Ident at i_ (the caller has checked the first character). Returns its length.
  size_t identLen(size_t k, bool& ascii) const {
    size_t j = k;
    ascii = true;
    bool first = true;
    const size_t n = src_.size();
    if (j < n) {
      // The first character was checked by the caller when it is ASCII.
      const auto c = static_cast<unsigned char>(src_[j]);
      if (c < 0x80) {
        ++j;
        first = false;
        j = skipAsciiName(src_.data(), j, n);
      }
    }
    while (j < n) {
      const auto c = static_cast<unsigned char>(src_[j]);
      if (c < 0x80) {
        bool ok = (kChars.v[c] & kIdentCont) && (!first || !(isDigit(c) || c == '-'));
        if (!ok) break;
        ++j;
      } else {
        char32_t cp = 0;
        int len = decodeUtf8(src_, j, cp);
        if (len == 0) break;
        if (first ? !isIdStart(cp) : !isIdContinue(cp)) break;
        ascii = false;
        j += size_t(len);
      }
      first = false;
    }
    return j - k;
  }

  void number() { emitAscii(TokenType::NumberLit, numberLen(i_)); }

  // The length of the number starting with the digit at k.
  size_t numberLen(size_t k) const {
    size_t j = k + 1;
    size_t good = j;  // end of the longest match that does not end in '.'
    while (j < src_.size()) {
      const auto c = at(j);
      if (isDigit(c)) {
        ++j;
        good = j;
      } else if (c == '.') {
        ++j;
      } else if (c == 'e' || c == 'E') {
        size_t k = j + 1;
        if (at(k) == '+' || at(k) == '-') ++k;
        if (!isDigit(at(k))) break;
        j = k + 1;
        good = j;
      } else {
        break;
      }
    }
    return good - k;
  }

  // The main mode's common tokens, lexed with the offset, line, column and
  // next token slot held in locals rather than in members: the position is
  // the chain every token waits on. Anything else is handed to main() with
  // the locals written back. Returns when the mode changes or the text ends.
  void mainFast() {
    // A column only grows by the bytes lexed, so from most starting points
    // no column of the text can reach the wide range. And when the last byte
    // of the text cannot continue a name or a run of blanks (it is mostly a
    // line break), such runs end inside the text and are scanned without
    // a bound check. The last block of the text is left to the general run
    // (see kTail).
    const size_t n = src_.size();
    const auto last = static_cast<unsigned char>(src_[n - 1]);
    if (n - i_ > kTail && static_cast<uint64_t>(static_cast<uint32_t>(pos_.column)) + (n - i_) < TokenWriter::kWideColumn &&
        !isAsciiNameByte(last) && last != ' ' && last != '\t')
      mainFastRun<false>();
    else
      mainFastRun<true>();
  }

  // The plain run stops this many bytes before the end of the text, so
  // that each of its steps may read a block of 16 bytes at its first byte.
  static constexpr size_t kTail = 16;

  // kGeneral: columns may reach the wide range, and names and blanks may
  // run to the end of the text.
  template <bool kGeneral>
  void mainFastRun() {
    const char* const s = src_.data();
    const size_t n = src_.size();
    size_t i = i_;
    using Item = TokenWriter::Item;
    Item* cur = out_.cur_;
    Item* limit = out_.limit_;
    // The position is kept so that moving over bytes of a line costs
    // nothing. In the plain run `lc` is the line in its high 32 bits and,
    // in its low 32, the column less the offset: i + lc is the meta and
    // line word of a token at i, less its type and end kind. (No column reaches the wide range there,
    // so the column never carries into the line.) The general run keeps
    // the line and the column less the offset apart.
    uint64_t lc = 0;
    uint32_t line = 0;
    int64_t colOff = 0;
    const auto setPos = [&](uint32_t ln, int32_t col) HCL_LAMBDA_INLINE {
      if constexpr (kGeneral) {
        line = ln;
        colOff = int64_t{col} - static_cast<int64_t>(i);
      } else {
        lc = (uint64_t{ln} << 32) + (static_cast<uint64_t>(int64_t{col} - static_cast<int64_t>(i)) << TokenWriter::kColumnShift);
      }
    };
    // The meta and line word of a token at i whose low byte is `tk`.
    const auto word = [&](uint32_t tk) HCL_LAMBDA_INLINE -> uint64_t {
      if constexpr (kGeneral) {
        return (uint64_t{line} << 32) |
               ((static_cast<uint32_t>(static_cast<int64_t>(i) + colOff) << TokenWriter::kColumnShift) | tk);
      } else {
        return (static_cast<uint64_t>(i) << TokenWriter::kColumnShift) + lc + tk;
      }
    };
    const auto lineNow = [&]() HCL_LAMBDA_INLINE -> uint32_t {
      if constexpr (kGeneral) return line;
      else return static_cast<uint32_t>(word(0) >> 32);
    };
    const auto colNow = [&]() HCL_LAMBDA_INLINE -> int64_t {
      if constexpr (kGeneral) return static_cast<int64_t>(i) + colOff;
      else return static_cast<uint32_t>(word(0)) >> TokenWriter::kColumnShift;
    };
    // The loop runs while i < stop. Every token it writes takes at least one
    // byte and one step writes at most three, so with room for k tokens the
    // next k - 2 bytes are lexed without checking for room. The plain run
    // leaves the text's last block to the general run, so that every step
    // may read the 16 bytes from its first. (The general run checks every
    // token and every byte instead.)
    size_t stop = n;
    const size_t tail = n - kTail;  // (the plain run starts before it)
    const auto setStop = [&]() HCL_LAMBDA_INLINE {
      if (!kGeneral) {
        const auto room = static_cast<size_t>(limit - cur);
        stop = room > 2 ? std::min(tail, i + (room - 2)) : i;
      }
    };
    const auto save = [&]() HCL_LAMBDA_INLINE {
      pos_.line = static_cast<int32_t>(lineNow());
      pos_.column = static_cast<int32_t>(colNow());
      i_ = i;
      out_.cur_ = cur;
    };
    const auto load = [&]() HCL_LAMBDA_INLINE {
      i = i_;
      setPos(static_cast<uint32_t>(pos_.line), pos_.column);
      cur = out_.cur_;
      limit = out_.limit_;
      setStop();
    };
    setPos(static_cast<uint32_t>(pos_.line), pos_.column);
    setStop();
    // A block of 16 bytes fits at i when i < blockLimit.
    [[maybe_unused]] const size_t blockLimit = n >= 16 ? n - 15 : 0;
    // The byte at k, 0 past the end; the plain run reads the byte after a
    // step's first without a check.
    const auto at = [&](size_t k) HCL_LAMBDA_INLINE -> unsigned char {
      if (!kGeneral) return static_cast<unsigned char>(s[k]);
      return k < n ? static_cast<unsigned char>(s[k]) : 0;
    };
    // Writes the token at i; `endKind` is a constant at every use.
    const auto store = [&](TokenType t, size_t len, uint32_t endKind) HCL_LAMBDA_INLINE {
      if (kGeneral && (cur == limit || static_cast<uint64_t>(colNow()) >= TokenWriter::kWideColumn)) [[unlikely]] {
        save();
        out_.add(t, endKind, i, len, pos_);
        cur = out_.cur_;
        limit = out_.limit_;
      } else {
        TokenWriter::storeItem(cur++, i, len, word(TokenWriter::typeKind(t, endKind)));
      }
    };
    // A token of plain ASCII on one line, at i.
    const auto put = [&](TokenType t, size_t len) HCL_LAMBDA_INLINE {
      store(t, len, TokenWriter::kSameLine);
      i += len;
    };
    // A token at i ending in its one line break.
    const auto putLine = [&](TokenType t, size_t len) HCL_LAMBDA_INLINE {
      const uint32_t ln = lineNow();
      store(t, len, TokenWriter::kNextLine);
      i += len;
      setPos(ln + 1, 1);
    };
    // The end of the run of blanks that starts with the blank at j. Single
    // blanks and pairs are told byte by byte, longer runs (alignment before
    // an equals sign) a block at a time.
    const auto blanksEnd = [&](size_t j) HCL_LAMBDA_INLINE -> size_t {
      if (kGeneral) return skipBlanks(s, j + 1, n);
      if (s[j + 1] != ' ' && s[j + 1] != '\t') return j + 1;
      if (s[j + 2] != ' ' && s[j + 2] != '\t') return j + 2;
      return skipBlanks(s, j + 3, n);
    };
    // Steps over one space after a token, which most names, equals signs
    // and closing quotes have: a longer run of blanks is left to the loop.
    // (A branch, not an addition of the test: the next token's first byte
    // would then wait for this byte to be read.)
    const auto spaceAfter = [&]() HCL_LAMBDA_INLINE {
      if (kGeneral) return;
      if (s[i] == ' ') ++i;
    };
    for (;;) {
      if (i >= stop) [[unlikely]] {
        if (i >= n) break;
        if (!kGeneral && i >= tail) {
          // The last block: on in the general run.
          save();
          return;
        }
        // Little room left: make more and go on.
        save();
        out_.makeRoom(3, i);
        load();
        continue;
      }
      switch (kFastOps.v[static_cast<unsigned char>(s[i])]) {
        case FastOp::Blank:
          i = blanksEnd(i);
          continue;
        case FastOp::Name: {
        name:
          size_t j;
#if HCL_SSE2
          if (!kGeneral || i < blockLimit) {
            // Most names end within the block that starts with them.
            const unsigned m = nameStops(load16(s + i));
            j = m ? i + static_cast<size_t>(std::countr_zero(m)) : skipAsciiName(s, i + 16, n);
          } else
#endif
          {
            j = i + 1;
            while (j < n && (kChars.v[static_cast<unsigned char>(s[j])] & kIdentCont)) ++j;
          }
          // (Unless the run is general, the text's last byte ends every name.)
          // (The byte after the name is read before the token is written:
          // the compiler would read it again after the store.)
          const unsigned char c = (kGeneral && j == n) ? 0 : static_cast<unsigned char>(s[j]);
          if (c < 0x80) {
            put(TokenType::Ident, j - i);
            if (kGeneral) continue;
            // What mostly follows a name: blanks and an equals sign, or a
            // dot and another name. (Each step checks i < stop first, as
            // the loop does.)
            if (c == ' ' || c == '\t') {
              i = blanksEnd(i);
              if (i < stop && s[i] == '=' && s[i + 1] == ' ') {
                put(TokenType::Equal, 1);
                ++i;
              }
            } else if (c == '.' && i < stop && s[i + 1] != '.') {
              put(TokenType::Dot, 1);
              if (i < stop && kFastOps.v[static_cast<unsigned char>(s[i])] == FastOp::Name) goto name;
            }
            continue;
          }
          break;
        }
        case FastOp::Newline:
          putLine(TokenType::Newline, 1);
          // The next line's indentation.
          if ((!kGeneral || i < n) && (s[i] == ' ' || s[i] == '\t')) i = blanksEnd(i);
          continue;
        case FastOp::CR:
          if (at(i + 1) != '\n') break;
          putLine(TokenType::Newline, 2);
          continue;
        case FastOp::Slash:
          if (at(i + 1) == '*') {
            save();
            if (!blockComment()) break;
            load();
            continue;
          }
          if (at(i + 1) != '/') {
            put(TokenType::Slash, 1);
            continue;
          }
          [[fallthrough]];
        case FastOp::Hash: {
          const void* nl = std::memchr(s + i, '\n', n - i);
          if (!nl) break;
          putLine(TokenType::Comment, static_cast<size_t>(static_cast<const char*>(nl) - (s + i)) + 1);
          continue;
        }
        case FastOp::Equal: {
          const unsigned char c = at(i + 1);
          if (c == '=') put(TokenType::EqualOp, 2);
          else if (c == '>') put(TokenType::FatArrow, 2);
          else {
            put(TokenType::Equal, 1);
            if (!kGeneral && c == ' ') ++i;
          }
          continue;
        }
        case FastOp::OBrace:
          put(TokenType::OBrace, 1);
          ++braces_;
          continue;
        case FastOp::CBrace:
          if (!retBraces_.empty() && retBraces_.back() == braces_) {
            // The end of a template sequence: back to the text around it.
            put(TokenType::TemplateSeqEnd, 1);
            --braces_;
            retBraces_.pop_back();
            popMode();
            if (mode_ == Mode::Main) continue;
            if (mode_ == Mode::Quoted) {
              // Mostly the plain rest of a quoted string.
              const size_t j = skipQuotedSimple(s, i, n);
              if (j < n && s[j] == '"') {
                if (j > i) put(TokenType::QuotedLit, j - i);
                put(TokenType::CQuote, 1);
                popMode();
                if (mode_ == Mode::Main) continue;
              }
            }
            save();
            if (mode_ == Mode::Heredoc) {
              heredoc();
              if (mode_ == Mode::Main) {
                load();
                continue;
              }
            }
            return;
          }
          put(TokenType::CBrace, 1);
          --braces_;
          continue;
        case FastOp::Quote: {
          // A string of plain ASCII, the commonest kind, is finished here;
          // anything else is left to the quoted mode from its start.
          put(TokenType::OQuote, 1);
          const size_t j = skipQuotedSimple(s, i, n);
          if (j < n && s[j] == '"') {
            if (j > i) put(TokenType::QuotedLit, j - i);
            put(TokenType::CQuote, 1);
            if (!kGeneral && i < n) spaceAfter();
            continue;
          }
          if (j + 1 < n && (s[j] == '$' || s[j] == '%') && s[j + 1] == '{') {
            // Plain text and a template sequence: the sequence is lexed
            // here, and the rest of the string after it (see CBrace).
            if (j > i) put(TokenType::QuotedLit, j - i);
            const TokenType t = s[i] == '$' ? TokenType::TemplateInterp : TokenType::TemplateControl;
            put(t, j + 2 < n && s[j + 2] == '~' ? 3 : 2);
            ++braces_;
            retBraces_.push_back(braces_);
            pushMode(ModeEntry{Mode::Quoted, false, {}});
            pushMode(ModeEntry{Mode::Main, false, {}});
            continue;
          }
          save();
          pushMode(ModeEntry{Mode::Quoted, false, {}});
          return;
        }
        case FastOp::Dot:
          if (at(i + 1) == '.') break;
          put(TokenType::Dot, 1);
          continue;
        case FastOp::Colon:
          if (at(i + 1) == ':') break;
          put(TokenType::Colon, 1);
          spaceAfter();
          continue;
        case FastOp::Digit:
          put(TokenType::NumberLit, numberLen(i));
          continue;
        case FastOp::Bang:
          if (at(i + 1) == '=') put(TokenType::NotEqual, 2);
          else put(TokenType::Bang, 1);
          continue;
        case FastOp::Greater:
          if (at(i + 1) == '=') put(TokenType::GreaterThanEq, 2);
          else put(TokenType::GreaterThan, 1);
          continue;
        case FastOp::Less:
          if (at(i + 1) == '<') {
            // Perhaps a heredoc: then its text is lexed from here.
            save();
            if (!heredocOpener()) break;
            heredoc();
            if (mode_ != Mode::Main) return;
            load();
            continue;
          }
          if (at(i + 1) == '=') put(TokenType::LessThanEq, 2);
          else put(TokenType::LessThan, 1);
          continue;
        case FastOp::Amp:
          if (at(i + 1) != '&') break;
          put(TokenType::And, 2);
          continue;
        case FastOp::Pipe:
          if (at(i + 1) != '|') break;
          put(TokenType::Or, 2);
          continue;
        case FastOp::Percent: put(TokenType::Percent, 1); continue;
        case FastOp::OBrack: put(TokenType::OBrack, 1); continue;
        case FastOp::CBrack: put(TokenType::CBrack, 1); continue;
        case FastOp::OParen: put(TokenType::OParen, 1); continue;
        case FastOp::CParen: put(TokenType::CParen, 1); continue;
        case FastOp::Comma:
          put(TokenType::Comma, 1);
          spaceAfter();
          continue;
        case FastOp::Question: put(TokenType::Question, 1); continue;
        case FastOp::Plus: put(TokenType::Plus, 1); continue;
        case FastOp::Minus: put(TokenType::Minus, 1); continue;
        case FastOp::Star: put(TokenType::Star, 1); continue;
        case FastOp::Other:
          break;
        default:
          TFH_UNREACHABLE();
      }
      save();
      mainSlow();
      // A heredoc's text is lexed from here, and the run goes on after it
      // (or after a template sequence in it) without returning.
      if (mode_ == Mode::Heredoc) heredoc();
      if (mode_ != Mode::Main) return;
      load();
    }
    save();
  }

  HCL_NOINLINE void mainSlow() { main(); }

  HCL_ALWAYS_INLINE void main() {
    const size_t n = src_.size();
    // Blanks are skipped before the token rather than dispatched on, and
    // plain ASCII names, the commonest token, are told apart first: this
    // halves the mispredicted jumps of the switch below.
    const char* s = src_.data();
#if HCL_SSE2
    if (i_ + 16 <= n) {
      // Counted without a branch: whether a token is followed by a blank,
      // and by how many, is hard to predict.
      const unsigned blanks = maskOf(blankBytes(load16(s + i_)));
      size_t k = static_cast<size_t>(std::countr_zero(~blanks));  // at most 16
      if (k == 16) k = skipBlanks(s, i_ + 16, n) - i_;
      pos_.column += static_cast<int32_t>(k);
      i_ += k;
      if (i_ == n) return;
    } else
#endif
    if (s[i_] == ' ' || s[i_] == '\t') {
      const size_t j = skipBlanks(s, i_ + 1, n);
      pos_.column += static_cast<int32_t>(j - i_);
      i_ = j;
      if (j == n) return;
    }
    const auto c = static_cast<unsigned char>(s[i_]);
    if (static_cast<unsigned char>((c | 0x20) - 'a') < 26 || c == '_') {
      const size_t j = skipAsciiName(s, i_ + 1, n);
      if (j == n || static_cast<unsigned char>(s[j]) < 0x80) {
        emitAscii(TokenType::Ident, j - i_);
        return;
      }
      bool ascii = true;
      size_t len = identLen(i_, ascii);
      if (ascii) emitAscii(TokenType::Ident, len);
      else emit(TokenType::Ident, len);
      return;
    }
    switch (c) {
      case '\n': emitNewline(1); return;
      case '\r':
        if (at(i_ + 1) == '\n') emitNewline(2);
        else emitAscii(TokenType::Invalid, 1);
        return;
      case '#': lineComment(); return;
      case '/':
        if (at(i_ + 1) == '/') { lineComment(); return; }
        if (at(i_ + 1) == '*' && blockComment()) return;
        emitAscii(TokenType::Slash, 1);
        return;
      case '=':
        if (at(i_ + 1) == '=') emitAscii(TokenType::EqualOp, 2);
        else if (at(i_ + 1) == '>') emitAscii(TokenType::FatArrow, 2);
        else emitAscii(TokenType::Equal, 1);
        return;
      case '!':
        if (at(i_ + 1) == '=') emitAscii(TokenType::NotEqual, 2);
        else emitAscii(TokenType::Bang, 1);
        return;
      case '>':
        if (at(i_ + 1) == '=') emitAscii(TokenType::GreaterThanEq, 2);
        else emitAscii(TokenType::GreaterThan, 1);
        return;
      case '<':
        if (at(i_ + 1) == '<' && heredocOpener()) return;
        if (at(i_ + 1) == '=') emitAscii(TokenType::LessThanEq, 2);
        else emitAscii(TokenType::LessThan, 1);
        return;
      case '&':
        if (at(i_ + 1) == '&') emitAscii(TokenType::And, 2);
        else emitAscii(TokenType::BitwiseAnd, 1);
        return;
      case '|':
        if (at(i_ + 1) == '|') emitAscii(TokenType::Or, 2);
        else emitAscii(TokenType::BitwiseOr, 1);
        return;
      case ':':
        if (at(i_ + 1) == ':') emitAscii(TokenType::DoubleColon, 2);
        else emitAscii(TokenType::Colon, 1);
        return;
      case '.':
        if (at(i_ + 1) == '.' && at(i_ + 2) == '.') emitAscii(TokenType::Ellipsis, 3);
        else emitAscii(TokenType::Dot, 1);
        return;
      case '[': emitAscii(TokenType::OBrack, 1); return;
      case ']': emitAscii(TokenType::CBrack, 1); return;
      case '(': emitAscii(TokenType::OParen, 1); return;
      case ')': emitAscii(TokenType::CParen, 1); return;
      case ',': emitAscii(TokenType::Comma, 1); return;
      case '*': emitAscii(TokenType::Star, 1); return;
      case '%': emitAscii(TokenType::Percent, 1); return;
      case '+': emitAscii(TokenType::Plus, 1); return;
      case '-': emitAscii(TokenType::Minus, 1); return;
      case '?': emitAscii(TokenType::Question, 1); return;
      case '^': emitAscii(TokenType::BitwiseXor, 1); return;
      case ';': emitAscii(TokenType::Semicolon, 1); return;
      case '`': emitAscii(TokenType::Backtick, 1); return;
      case '\'': emitAscii(TokenType::Apostrophe, 1); return;
      case '{':
        emitAscii(TokenType::OBrace, 1);
        ++braces_;
        return;
      case '}':
        if (!retBraces_.empty() && retBraces_.back() == braces_) {
          emitAscii(TokenType::TemplateSeqEnd, 1);
          --braces_;
          retBraces_.pop_back();
          popMode();
        } else {
          emitAscii(TokenType::CBrace, 1);
          --braces_;
        }
        return;
      case '~':
        if (at(i_ + 1) == '}') {
          emitAscii(TokenType::TemplateSeqEnd, 2);
          if (!retBraces_.empty() && retBraces_.back() == braces_) {
            retBraces_.pop_back();
            popMode();
          }
          --braces_;
        } else {
          emitAscii(TokenType::BitwiseNot, 1);
        }
        return;
      case '"': {
        emitAscii(TokenType::OQuote, 1);
        // A string of plain ASCII, the commonest kind, is finished here;
        // anything else is left to the quoted mode from its start.
        const size_t j = skipQuotedPlain(s, i_, n);
        if (j < n && s[j] == '"') {
          if (j > i_) emitAscii(TokenType::QuotedLit, j - i_);
          emitAscii(TokenType::CQuote, 1);
          return;
        }
        pushMode(ModeEntry{Mode::Quoted, false, {}});
        return;
      }
      default:
        break;
    }
    if (isDigit(c)) {
      number();
      return;
    }
    if (c < 0x80) {
      emitAscii(TokenType::Invalid, 1);
      return;
    }
    char32_t cp = 0;
    int len = charLen(i_, cp);
    if (len == 0) {
      emitBadByte();
      return;
    }
    if (isIdStart(cp)) {
      bool ascii = true;
      emit(TokenType::Ident, identLen(i_, ascii));
      return;
    }
    emit(TokenType::Invalid, size_t(len));
  }

  void lineComment() {
    const void* nl = std::memchr(src_.data() + i_, '\n', src_.size() - i_);
    if (!nl) {
      emit(TokenType::Comment, src_.size() - i_);
      return;
    }
    // Up to the first "\n": a "\r" before it belongs to the line break, any other is a character.
    emitNewline(size_t(static_cast<const char*>(nl) - src_.data()) + 1 - i_, TokenType::Comment);
  }

  bool blockComment() {
    if (i_ + 2 >= noBlockCloseFrom_) return false;
    size_t close = src_.find("*/", i_ + 2);
    if (close == std::string_view::npos) {
      noBlockCloseFrom_ = i_ + 2;
      return false;
    }
    // Mostly a short note within one line: no columns to work out.
    const size_t end = close + 2;
    emitText(TokenType::Comment, end - i_, skipPlainLine(src_.data(), i_, end) == end);
    return true;
  }

  bool heredocOpener() {
    size_t j = i_ + 2;
    if (at(j) == '-') ++j;
    if (!has(j)) return false;
    const auto c = at(j);
    bool startOk = false;
    if (c < 0x80) {
      startOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    } else {
      char32_t cp = 0;
      startOk = charLen(j, cp) > 0 && isIdStart(cp);
    }
    if (!startOk) return false;
    size_t mlen;
    if (c < 0x80) {
      // Mostly a plain ASCII name.
      const size_t e = skipAsciiName(src_.data(), j + 1, src_.size());
      if (e == src_.size() || static_cast<unsigned char>(src_[e]) < 0x80) {
        mlen = e - j;
      } else {
        bool ascii = true;
        mlen = identLen(j, ascii);
      }
    } else {
      bool ascii = true;
      mlen = identLen(j, ascii);
    }
    size_t k = j + mlen;
    size_t brk = 0;
    if (at(k) == '\n') brk = 1;
    else if (at(k) == '\r' && at(k + 1) == '\n') brk = 2;
    if (brk == 0) return false;
    std::string_view marker = src_.substr(j, mlen);
    emitNewline(k + brk - i_, TokenType::OHeredoc);
    pushMode(ModeEntry{Mode::Heredoc, true, marker});
    return true;
  }

  // "$${" / "%%{" (and "$${~" in quoted strings) escapes, a lone "$" / "%".
  // Returns false when the sign is the last byte of the input.
  bool templateSign(TokenType lit, bool allowTilde) {
    const auto c = at(i_);
    if (!has(i_ + 1)) {
      emitRestInvalid();
      return false;
    }
    if (at(i_ + 1) == c && at(i_ + 2) == '{') {
      size_t len = (allowTilde && at(i_ + 3) == '~') ? 4 : 3;
      emitAscii(lit, len);
    } else {
      emitAscii(lit, 1);
    }
    return true;
  }

  void quoted() {
    const auto c = at(i_);
    if ((c == '$' || c == '%') && at(i_ + 1) == '{') {
      openTemplateSeq(c == '$' ? TokenType::TemplateInterp : TokenType::TemplateControl);
      return;
    }
    if (c == '"') {
      emitAscii(TokenType::CQuote, 1);
      popMode();
      return;
    }
    if (c == '$' || c == '%') {
      templateSign(TokenType::QuotedLit, true);
      return;
    }
    if (c == '\r' || c == '\n') {
      size_t j = i_;
      while (j < src_.size() && (src_[j] == '\r' || src_[j] == '\n')) ++j;
      emit(TokenType::QuotedNewline, j - i_);
      return;
    }
    size_t j = i_;
    bool ascii = true;
    const size_t n = src_.size();
    while (j < n) {
      j = skipQuotedPlain(src_.data(), j, n);
      if (j >= n) break;
      const auto b = static_cast<unsigned char>(src_[j]);
      if (b == '$' || b == '%' || b == '"' || b == '\r' || b == '\n') break;
      if (b == '\\') {
        const auto nb = at(j + 1);
        if (!has(j + 1) || nb == '\r' || nb == '\n') break;
        if (nb < 0x80) {
          j += 2;
          continue;
        }
        char32_t cp = 0;
        int len = charLen(j + 1, cp);
        if (len == 0) break;
        ascii = false;
        j += 1 + size_t(len);
        continue;
      }
      if (b < 0x80) {
        ++j;
        continue;
      }
      char32_t cp = 0;
      int len = charLen(j, cp);
      if (len == 0) break;
      ascii = false;
      j += size_t(len);
    }
    if (j > i_) {
      if (ascii) emitAscii(TokenType::QuotedLit, j - i_);
      else emit(TokenType::QuotedLit, j - i_);
      if (at(i_) == '"') {
        emitAscii(TokenType::CQuote, 1);
        popMode();
      }
      return;
    }
    if (c == '\\') {
      emitAscii(TokenType::Invalid, 1);
      return;
    }
    emitBadByte();
  }

  // Lexes heredoc lines until something else than a plain line comes.
  void heredoc() {
    const char* const s = src_.data();
    const size_t n = src_.size();
    // Lexing step by step, every line goes to heredocStep.
    const size_t fastEnd = stepByStep_ ? 0 : n;
    for (;;) {
      // Whole lines of plain ASCII that cannot be the closing marker, most
      // of a heredoc's text, are told here; the rest goes to heredocStep.
      ModeEntry& m = modes_.back();
      size_t i = i_;
      bool lineStart = m.startOfLine;
      const char first = m.marker.empty() ? '\n' : m.marker[0];
      auto line = static_cast<uint32_t>(pos_.line);
      int32_t col = pos_.column;
      TokenWriter::Item* cur = out_.cur_;
      size_t markerEnd = 0;  // the end of a closing marker found here (no marker line starts the text)
      while (i < fastEnd) {
        const size_t j = skipHeredocPlain(s, i, n);
        if (j == n || s[j] != '\n') break;
        if (lineStart) {
          // The line may be the marker with white space around it unless
          // its first byte after blanks is plain and not the marker's
          // first (the line break stops the scan).
          size_t b = i;
          while (s[b] == ' ' || s[b] == '\t') ++b;
          const char c = s[b];
          if (c == first) {
            // Mostly the marker itself, after the indentation if any.
            if (j - b == m.marker.size() && std::memcmp(s + b, m.marker.data(), m.marker.size()) == 0) markerEnd = j;
            break;
          }
          if (c == '\n' || c == '\v' || c == '\f') break;
        }
        if (cur == out_.limit_ || static_cast<uint32_t>(col) >= TokenWriter::kWideColumn) [[unlikely]] {
          out_.cur_ = cur;
          out_.add(TokenType::StringLit, TokenWriter::kNextLine, i, j + 1 - i, Pos{0, static_cast<int32_t>(line), col});
          cur = out_.cur_;
        } else {
          TokenWriter::storeItem(cur++, i, j + 1 - i,
                                 TokenWriter::metaLine(line, static_cast<uint32_t>(col), TokenType::StringLit,
                                                       TokenWriter::kNextLine));
        }
        ++line;
        col = 1;
        lineStart = true;
        i = j + 1;
      }
      out_.cur_ = cur;
      pos_.line = static_cast<int32_t>(line);
      pos_.column = col;
      i_ = i;
      m.startOfLine = lineStart;
      if (markerEnd) {
        // The line has no multi-byte characters: a column per byte.
        popMode();
        out_.add(TokenType::CHeredoc, TokenWriter::kSameLineBytes, i, markerEnd - i, pos_);
        pos_.column += static_cast<int32_t>(markerEnd - i);
        i_ = markerEnd;
        emitNewline(1);
        return;
      }
      if (i == n || !heredocStep() || i_ == n) return;
    }
  }

  // One token (or a closing marker and its line break) of a heredoc; true
  // when it was a whole line and the next is again heredoc text.
  HCL_ALWAYS_INLINE bool heredocStep() {
    ModeEntry& m = modes_.back();
    const auto c = at(i_);
    if ((c == '$' || c == '%') && at(i_ + 1) == '{') {
      m.startOfLine = false;
      openTemplateSeq(c == '$' ? TokenType::TemplateInterp : TokenType::TemplateControl);
      return false;
    }
    size_t j = i_;
    const size_t n = src_.size();
    bool plain = true;  // no multi-byte characters
    while (j < n) {
      j = skipHeredocPlain(src_.data(), j, n);
      if (j >= n) break;
      const auto b = static_cast<unsigned char>(src_[j]);
      if (b < 0x80) break;  // a template sign or a line break
      char32_t cp = 0;
      int len = charLen(j, cp);
      if (len == 0) break;
      plain = false;
      j += size_t(len);
    }
    size_t brk = 0;
    if (at(j) == '\n' && has(j)) brk = 1;
    else if (at(j) == '\r' && at(j + 1) == '\n') brk = 2;
    if (brk > 0) {
      std::string_view piece = src_.substr(i_, j - i_);
      if (m.startOfLine && mayBeMarker(piece, m.marker) && trimUnicodeSpace(piece) == m.marker) {
        popMode();
        emitText(TokenType::CHeredoc, j - i_, plain);
        emitNewline(brk);
        return false;
      }
      m.startOfLine = true;
      emitNewline(j + brk - i_, TokenType::StringLit);
      return true;
    }
    if (j > i_) {
      m.startOfLine = false;
      emitText(TokenType::StringLit, j - i_, plain);
      return false;
    }
    if (c == '$' || c == '%') {
      m.startOfLine = false;
      templateSign(TokenType::StringLit, false);
      return false;
    }
    if (c == '\r') {
      emitRestInvalid();
      return false;
    }
    m.startOfLine = false;
    emitBadByte();
    return false;
  }
};

}  // namespace

int32_t Tokens::wideColumn(size_t i) const {
  auto it = std::lower_bound(wideColumns_.begin(), wideColumns_.end(), i,
                             [](const std::pair<uint32_t, int32_t>& w, size_t k) { return w.first < k; });
  return it != wideColumns_.end() && it->first == i ? it->second : 0;
}

// Offsets and lengths are stored in 32 bits: a longer text is lexed up to
// this many bytes and ends in an Invalid token there.
constexpr size_t kMaxLexedBytes = 0xFFFFFFF0u;

Tokens lex(std::string_view text, Pos start) {
  Tokens out;
  if (text.size() <= kMaxLexedBytes) {
    Lexer(text, start, out, text).run();
    return out;
  }
  // Too large to lex: everything past the limit is one invalid token.
  Lexer lexer(text.substr(0, kMaxLexedBytes - 1), start, out, text.substr(0, kMaxLexedBytes + 1));
  TokenWriter& w = lexer.writer();
  lexer.runWithoutEof();
  Pos p = lexer.pos();
  w.add(TokenType::Invalid, TokenWriter::kWorkedOut, kMaxLexedBytes - 1, 1, p);
  p = advancePos(p, text.substr(kMaxLexedBytes - 1, 1));
  w.add(TokenType::Eof, TokenWriter::kSameLine, kMaxLexedBytes, 0, p);
  w.finish();
  return out;
}

Tokens lexStepByStep(std::string_view text, Pos start) {
  Tokens out;
  if (text.size() > kMaxLexedBytes) return lex(text, start);
  Lexer(text, start, out, text, true).run();
  return out;
}

void checkTokens(const Tokens& tokens, Diagnostics& diags) {
  if (!tokens.hasSuspectTokens()) return;
  int bitwise = 0, backticks = 0, apostrophes = 0, semicolons = 0, badUtf8 = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TokenType type = tokens.type(i);
    switch (type) {
      case TokenType::BitwiseAnd:
      case TokenType::BitwiseOr:
      case TokenType::BitwiseXor:
      case TokenType::BitwiseNot: {
        if (bitwise >= 4) break;
        ++bitwise;
        const char* detail = "There are no bitwise operators.";
        if (type == TokenType::BitwiseAnd) detail = "There are no bitwise operators; for boolean AND write \"&&\".";
        else if (type == TokenType::BitwiseOr) detail = "There are no bitwise operators; for boolean OR write \"||\".";
        else if (type == TokenType::BitwiseNot) detail = "There are no bitwise operators; for boolean NOT write \"!\".";
        diags.error("Unsupported operator", detail, tokens.range(i));
        break;
      }
      case TokenType::Backtick:
        if (backticks < 3) {
          ++backticks;
          if (backticks % 2 == 1)
            diags.error("Invalid character",
                        "Backticks are not used; write a multi-line string as a heredoc (<<EOT).",
                        tokens.range(i));
        }
        break;
      case TokenType::Apostrophe:
        if (apostrophes < 3) {
          ++apostrophes;
          if (apostrophes % 2 == 1)
            diags.error("Invalid character", "Strings are written in double quotes (\"), not single quotes.",
                        tokens.range(i));
        }
        break;
      case TokenType::Semicolon:
        if (semicolons < 1) {
          ++semicolons;
          diags.error("Invalid character",
                      "Semicolons are not used: line breaks separate arguments and blocks, commas "
                      "separate collection items.",
                      tokens.range(i));
        }
        break;
      case TokenType::BadUTF8:
        if (badUtf8 < 1) {
          ++badUtf8;
          diags.error("Invalid character encoding", "Input files must be UTF-8.", tokens.range(i));
        }
        break;
      case TokenType::QuotedNewline:
        diags.error("Line break in quoted string",
                    "A quoted string cannot span lines; use the \\n escape or a heredoc (<<EOT).",
                    tokens.range(i));
        break;
      case TokenType::Invalid: {
        const std::string_view bytes = tokens.bytes(i);
        if (bytes == "\xE2\x80\x9C" || bytes == "\xE2\x80\x9D") {
          diags.error("Invalid character",
                      "A curly quote (" + std::string(bytes) +
                          ") has no use here; write a straight quote (\") instead.",
                      tokens.range(i));
        } else {
          diags.error("Invalid character", "This character has no use in the language.", tokens.range(i));
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace hcl
