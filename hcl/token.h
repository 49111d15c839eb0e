// Tokens of the native syntax.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "hcl/inline.h"
#include "hcl/pos.h"

namespace hcl {

enum class TokenType : uint8_t {
  Ident,
  NumberLit,
  OBrace, CBrace, OBrack, CBrack, OParen, CParen,
  Dot, Comma, Colon, Question, Equal,
  Plus, Minus, Star, Slash, Percent, Bang, LessThan, GreaterThan,
  EqualOp, NotEqual, LessThanEq, GreaterThanEq, And, Or,
  DoubleColon, Ellipsis, FatArrow,
  OQuote, CQuote,
  QuotedLit,
  StringLit,
  QuotedNewline,
  OHeredoc,
  CHeredoc,
  TemplateInterp,
  TemplateControl,
  TemplateSeqEnd,
  Comment,
  Newline,
  Eof,
  BitwiseAnd, BitwiseOr, BitwiseXor, BitwiseNot, Backtick, Apostrophe, Semicolon,
  Invalid,
  BadUTF8,
};

std::string_view tokenTypeName(TokenType t);

// One token with everything known about it. `bytes` points into the text it
// was lexed from; nothing is copied.
struct Token {
  TokenType type;
  Range range;
  std::string_view bytes;
};

class TokenWriter;
struct TokenItems;

// The tokens of one text. They are stored in 16 bytes each (the list of a
// text is often larger than the text itself); a token's end position is
// worked out when asked for. `operator[]` and iteration give whole `Token`
// values; the accessors taking an index give single properties without
// building one. The text must outlive the list.
class Tokens {
 public:
  Tokens() = default;
  Tokens(Tokens&& o) noexcept { *this = std::move(o); }
  Tokens& operator=(Tokens&& o) noexcept;
  Tokens(const Tokens& o) { *this = o; }
  Tokens& operator=(const Tokens& o);
  ~Tokens() = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // (The accessors the parser's and the formatter's loops call per token
  // are forced inline: the compiler would not always inline them.)
  HCL_ALWAYS_INLINE TokenType type(size_t i) const { return static_cast<TokenType>(items_[i].meta >> kTypeShift); }
  HCL_ALWAYS_INLINE std::string_view bytes(size_t i) const {
    return std::string_view(text_.data() + items_[i].offset, items_[i].length);
  }
  size_t length(size_t i) const { return items_[i].length; }
  // The offset of the token in the lexed text (not counting the start
  // position the text was lexed from).
  size_t offset(size_t i) const { return items_[i].offset; }
  HCL_ALWAYS_INLINE Pos start(size_t i) const {
    const Item& t = items_[i];
    return Pos{base_ + static_cast<int64_t>(t.offset), static_cast<int32_t>(t.line), column(i)};
  }
  HCL_ALWAYS_INLINE Pos end(size_t i) const { return endFrom(i, start(i)); }
  HCL_ALWAYS_INLINE Range range(size_t i) const {
    Range r;
    r.start = start(i);
    r.end = endFrom(i, r.start);
    return r;
  }
  // Whether the token ends at column 1 of the line after its start: for a
  // comment, whether it is a line comment ending in a line break.
  bool endsInLineBreak(size_t i) const { return ((items_[i].meta >> kEndShift) & 3) == kNextLine; }
  // Whether any token is of a type that checkTokens reports.
  bool hasSuspectTokens() const { return suspect_; }
  // Whether the token is known to be plain ASCII within one line (no "\n",
  // no "\r\n"): its width in columns is then its length. False says nothing.
  HCL_ALWAYS_INLINE bool plainAscii(size_t i) const { return ((items_[i].meta >> kEndShift) & 3) == kSameLine; }

  Token operator[](size_t i) const { return Token{type(i), range(i), bytes(i)}; }
  Token front() const { return (*this)[0]; }
  Token back() const { return (*this)[size() - 1]; }

  // Iterates whole tokens, by value.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Token;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Token;

    const_iterator() = default;
    Token operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() { ++i_; return *this; }
    const_iterator operator++(int) { const_iterator r = *this; ++i_; return r; }
    const_iterator& operator--() { --i_; return *this; }
    const_iterator& operator+=(difference_type n) { i_ = static_cast<size_t>(static_cast<difference_type>(i_) + n); return *this; }
    const_iterator operator+(difference_type n) const { const_iterator r = *this; r += n; return r; }
    difference_type operator-(const const_iterator& o) const {
      return static_cast<difference_type>(i_) - static_cast<difference_type>(o.i_);
    }
    Token operator[](difference_type n) const { return *(*this + n); }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }
    bool operator<(const const_iterator& o) const { return i_ < o.i_; }

   private:
    friend class Tokens;
    const_iterator(const Tokens* list, size_t i) : list_(list), i_(i) {}
    const Tokens* list_ = nullptr;
    size_t i_ = 0;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // The lexed text and the offset its first byte has in positions.
  std::string_view text() const { return text_; }
  int64_t baseByte() const { return base_; }

 private:
  friend class TokenWriter;
  friend struct TokenItems;  // the formatter's loops read the items directly

  // How a token's end position follows from its start.
  enum EndKind : uint32_t {
    kSameLine = 0,  // plain ASCII on the start line: one column per byte
    kNextLine = 1,  // at column 1 of the next line
    kWorkedOut = 2, // from the bytes (multi-byte characters, several lines)
    kSameLineBytes = 3,  // one column per byte on the start line, not known to be ASCII
  };
  // A token's meta: the column in the low 24 bits (so that the lexer adds
  // its offset to it in place), then the end kind, then the type in the top
  // bits (read with one shift).
  static constexpr uint32_t kColumnShift = 0;
  static constexpr uint32_t kEndShift = 24;
  static constexpr uint32_t kTypeShift = 26;
  static constexpr uint32_t kTypeMask = 0x3F;
  static_assert(static_cast<uint32_t>(TokenType::BadUTF8) <= kTypeMask);
  // Columns from this one on are kept in `wideColumns_`. (Also the mask of
  // the column in a meta.)
  static constexpr uint32_t kWideColumn = 0xFFFFFF;

  // `meta` comes before `line`: the lexer builds the two as one 64-bit
  // word (column and type in the low half, line in the high half).
  struct Item {
    uint32_t offset;
    uint32_t length;
    uint32_t meta;  // type, end kind, column
    uint32_t line;
  };

  HCL_ALWAYS_INLINE int32_t column(size_t i) const {
    uint32_t c = (items_[i].meta >> kColumnShift) & kWideColumn;
    return c == kWideColumn ? wideColumn(i) : static_cast<int32_t>(c);
  }
  int32_t wideColumn(size_t i) const;
  Pos workedOutEnd(size_t i) const;

  // The end of token i, which starts at p.
  HCL_ALWAYS_INLINE Pos endFrom(size_t i, Pos p) const {
    const Item& t = items_[i];
    const uint32_t kind = (t.meta >> kEndShift) & 3;
    if (kind == kWorkedOut) return workedOutEnd(i);
    p.byte += static_cast<int64_t>(t.length);
    if (kind != kNextLine) {
      p.column += static_cast<int32_t>(t.length);
    } else {
      ++p.line;
      p.column = 1;
    }
    return p;
  }

  std::string_view text_;
  int64_t base_ = 0;
  // A plain array: the lexer writes tokens in place, and the part of the
  // reservation that is never written is never touched.
  std::unique_ptr<Item[]> items_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool suspect_ = false;
  std::vector<std::pair<uint32_t, int32_t>> wideColumns_;  // (token index, column), by index
};

}  // namespace hcl
