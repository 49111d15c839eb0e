// Tokens of the native syntax.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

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

// A token points into the text it was lexed from; nothing is copied.
struct Token {
  TokenType type;
  Range range;
  std::string_view bytes;
};

using Tokens = std::vector<Token>;

}  // namespace hcl
