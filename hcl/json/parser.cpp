/*
 * Parses JSON text into a Document in one pass. Scanner finds where tokens end and holds one token
 * of lookahead; Parser descends recursively, choosing by peek() and consuming with next(), and
 * checks the contents of numbers, keywords and strings itself. The first syntax error is reported
 * and passed up as a null node, which ends the parse, and run() then sets an empty object as the
 * root. Nodes view the source text wherever no decoding is needed, so that text must outlive them.
 */
#include "hcl/json/parser.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "hcl/inline.h"
#include "hcl/lexer.h"
#include "hcl/unicode.h"

namespace hcl::json {

std::string_view kindName(Kind k) {
  switch (k) {
    case Kind::Object: return "object";
    case Kind::Array: return "array";
    case Kind::String: return "string";
    case Kind::Number: return "number";
    case Kind::True:
    case Kind::False: return "bool";
    case Kind::Null: return "null";
  }
  return "value";
}

namespace {

const char* const kValueStart =
    "A JSON value must start with a brace, a bracket, a number, a string, or one of the "
    "keywords true, false and null.";

// Equals is no JSON token; memberName uses it to report "=" in place of a colon with its own
// message.
enum class Tok : uint8_t {
  OBrace, CBrace, OBrack, CBrack, Comma, Colon, Equals, String, Number, Keyword, Invalid, Eof
};

struct Token {
  Tok type = Tok::Eof;
  Range range;
  size_t begin = 0;  // byte index into the text (not shifted by the start offset)
  size_t end = 0;
};

// Takes more than the grammar allows: "1-2" or "1.2.3" becomes one token, which validNumber then
// refuses as a whole.
bool isNumberByte(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}
// A number starts with a digit or a sign or dot (the last three only to
// report a better error); a letter starts a keyword, "e" included.
bool isNumberStart(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}
bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// tok_ holds the lookahead token from construction on. i_ and pos_ advance together, but i_ counts
// from the start of text_ and pos_ from the given start position: with start.byte = 100, a token
// at i_ = 5 has byte 105. After an Invalid token every further scan gives Eof.
class Scanner {
 public:
  Scanner(std::string_view text, Pos start) : text_(text), pos_(start) { scan(); }

  const Token& peek() const { return tok_; }
  // scan() overwrites tok_, so the old token is returned as a copy; a reference taken from peek()
  // shows the new token after this call.
  Token next() {
    Token t = tok_;
    scan();
    return t;
  }
  // The position of byte index i inside string token t.
  Pos posInString(const Token& t, size_t i) const {
    // i counts from the start of the text, not of the token, and must not lie before t.begin.
    // Using advancePos as scan() does keeps error positions in step with the token's own range.
    Pos p = t.range.start;
    p = advancePos(p, text_.substr(t.begin, i - t.begin));
    return p;
  }

 private:
  void scan() {
    if (stopped_) {
      tok_ = Token{Tok::Eof, Range{pos_, pos_}, i_, i_};
      return;
    }
    // Blanks between tokens: a space is one column, a tab two, "\r" none.
    while (i_ < text_.size()) {
      char c = text_[i_];
      if (c == ' ') {
        pos_.column += 1;
      } else if (c == '\t') {
        pos_.column += 2;
      } else if (c == '\r') {
      } else if (c == '\n') {
        pos_.line += 1;
        pos_.column = 1;
      } else {
        break;
      }
      ++i_;
      ++pos_.byte;
    }
    Token t;
    t.begin = i_;
    t.range.start = pos_;
    if (i_ >= text_.size()) {
      t.type = Tok::Eof;
      t.end = i_;
      t.range.end = pos_;
      tok_ = t;
      return;
    }
    unsigned char c = static_cast<unsigned char>(text_[i_]);
    switch (c) {
      case '{': t.type = Tok::OBrace; break;
      case '}': t.type = Tok::CBrace; break;
      case '[': t.type = Tok::OBrack; break;
      case ']': t.type = Tok::CBrack; break;
      case ',': t.type = Tok::Comma; break;
      case ':': t.type = Tok::Colon; break;
      case '=': t.type = Tok::Equals; break;
      case '"': {
        t.type = Tok::String;
        size_t j = i_ + 1;
        // A backslash skips the byte after it too, so an escaped quote does not end the token.
        // Without a closing quote the token runs to the end of the text, and string() reports it.
        while (j < text_.size()) {
          char d = text_[j];
          if (d == '"') {
            ++j;
            break;
          }
          if (d == '\\' && j + 1 < text_.size()) j += 2;
          else ++j;
        }
        if (j > text_.size()) j = text_.size();
        t.end = j;
        Pos p = pos_;
        // A string can hold multi-byte characters and raw line breaks, so counting one column per
        // byte, as finishBytes does, would misplace what follows.
        p = advancePos(p, text_.substr(i_, j - i_));
        t.range.end = p;
        i_ = j;
        pos_ = p;
        tok_ = t;
        return;
      }
      default:
        if (isNumberStart(c)) {
          t.type = Tok::Number;
          size_t j = i_;
          while (j < text_.size() && isNumberByte(static_cast<unsigned char>(text_[j]))) ++j;
          finishBytes(t, j);
          return;
        }
        if (isLetter(c)) {
          // Only letters are taken, so true1 gives the keyword true followed by the number 1.
          t.type = Tok::Keyword;
          size_t j = i_;
          while (j < text_.size() && isLetter(static_cast<unsigned char>(text_[j]))) ++j;
          finishBytes(t, j);
          return;
        }
        // Anything else cannot start a token; scanning ends here.
        t.type = Tok::Invalid;
        stopped_ = true;
        break;
    }
    finishBytes(t, i_ + 1);
  }

  // Every token but a string counts one column per byte.
  void finishBytes(Token& t, size_t j) {
    size_t n = j - i_;
    t.end = j;
    pos_.byte += static_cast<int64_t>(n);
    pos_.column += static_cast<int32_t>(n);
    t.range.end = pos_;
    i_ = j;
    tok_ = t;
  }

  std::string_view text_;
  Pos pos_;
  size_t i_ = 0;
  bool stopped_ = false;
  Token tok_;
};

// Each step takes what it can, and the final i == n refuses leftovers: in "01" the zero is taken
// alone, leaving i = 1 with n = 2, so the result is false. A dot or an exponent needs a digit
// after it, so "1." and "1e+" fail at i == d.
bool validNumber(std::string_view s) {
  size_t i = 0, n = s.size();
  if (i < n && s[i] == '-') ++i;
  if (i >= n) return false;
  if (s[i] == '0') {
    ++i;
  } else if (s[i] >= '1' && s[i] <= '9') {
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
  } else {
    return false;
  }
  if (i < n && s[i] == '.') {
    ++i;
    size_t d = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == d) return false;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t d = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == d) return false;
  }
  return i == n;
}


// Written into decoded strings for a surrogate without its partner and for bytes that are not
// valid UTF-8.
const char kReplacement[] = "\xEF\xBF\xBD";

// A token's text in quotes for a message, shortened when it is long. The
// tokens shown here are ASCII (numbers and keywords).
std::string shown(std::string_view s) {
  constexpr size_t kMax = 40;
  std::string out(1, '"');
  out.append(s.substr(0, kMax));
  if (s.size() > kMax) out += "...";
  out += '"';
  return out;
}

// The methods that parse values share one contract: a returned node means its tokens have been
// consumed, and null means the error has already been reported, so callers pass null up without a
// second report. doc_ and diags_ are borrowed and must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, Pos start, Document& doc, Diagnostics& diags)
      : text_(text), sc_(text, start), doc_(doc), diags_(diags) {}

  void run() {
    Pos rootStart = sc_.peek().range.start;
    const Node* root = value(0);
    if (root && sc_.peek().type != Tok::Eof) {
      const Token& t = sc_.peek();
      diags_.error("Extra characters after JSON value",
                   "The JSON text must hold a single root value, but more characters follow it.",
                   t.range);
      root = nullptr;
    }
    if (!root) {
      // After a failure the half-built nodes are not linked to the root, so a reader that starts
      // at the root meets no member whose value is still unset. The text also gets a second error,
      // that the root must be an object.
      Node* empty = doc_.newNode();
      empty->kind = Kind::Object;
      Range r{rootStart, rootStart};
      empty->range = empty->openRange = empty->closeRange = r;
      doc_.setRoot(empty);
      rootNotObject(r);
      return;
    }
    doc_.setRoot(root);
    if (root->kind != Kind::Object && root->kind != Kind::Array) rootNotObject(root->openRange);
  }

 private:
  void rootNotObject(Range r) {
    diags_.error("Root value must be an object",
                 "The root of a JSON configuration must be an object or an array of objects.", r);
  }

  // depth counts the collections around this value: run() passes 0, and the outermost object or
  // array is level 1.
  const Node* value(int depth) {
    const Token& t = sc_.peek();
    switch (t.type) {
      case Tok::OBrace: return object(depth + 1);
      case Tok::OBrack: return array(depth + 1);
      case Tok::String: return string();
      case Tok::Number: return number();
      case Tok::Keyword: return keyword();
      // Arrays and property names test for the end of the text themselves and report the unclosed
      // bracket. What is left for this case is a blank text, or one that ends after a colon.
      case Tok::Eof:
        return fail("Unexpected end of JSON data", "The JSON data ends before a value is complete.", t.range);
      case Tok::CBrace:
        return fail("Missing JSON value", kValueStart, t.range);
      case Tok::CBrack:
        return fail("Missing array element", kValueStart, t.range);
      default:
        return fail("Invalid start of JSON value", kValueStart, firstByte(t));
    }
  }

  Range firstByte(const Token& t) {
    Range r = t.range;
    r.end = r.start;
    if (t.end > t.begin) {
      r.end.byte += 1;
      r.end.column += 1;
    }
    return r;
  }

  // Reports an error and gives no value. Kept out of line: the messages'
  // temporaries then stay off the frames of value(), object() and array(),
  // which recur once per nesting level (a deep text must fit a small stack
  // in unoptimised and sanitizer builds too).
  HCL_NOINLINE const Node* fail(const char* summary, const char* detail, Range r) {
    diags_.error(summary, detail, r);
    return nullptr;
  }

  HCL_NOINLINE bool tooDeep(int depth, const Token& open) {
    // A depth equal to kMaxDepth is still accepted. The limit bounds the recursion here and in
    // code that walks the nodes recursively, such as evaluate().
    if (depth <= kMaxDepth) return false;
    diags_.error("JSON nested too deeply",
                 "Objects and arrays may be nested at most " + std::to_string(kMaxDepth) +
                     " levels deep.",
                 open.range);
    return true;
  }

  // object() and array() recur once per nesting level: everything else they
  // do is in out-of-line steps, so that their own frames stay small.
  enum class Next : uint8_t { More, Done, Failed };

  const Node* object(int depth) {
    // A copy, since openCollection moves the scanner on and a reference would then show the next
    // token. The opening token is needed later for ranges and errors.
    Token open = sc_.peek();
    if (tooDeep(depth, open)) return nullptr;
    Node* n = openCollection(open, Kind::Object);
    if (sc_.peek().type == Tok::CBrace) return closeCollection(n, open);
    for (;;) {
      if (!memberName(n, open)) return nullptr;
      const Node* v = value(depth);
      if (!v) return nullptr;
      // The member added by memberName is still the last one, because nested collections fill
      // nodes of their own.
      n->members.back().value = v;
      switch (afterMember(open)) {
        case Next::More: continue;
        case Next::Done: return closeCollection(n, open);
        case Next::Failed: return nullptr;
      }
    }
  }

  HCL_NOINLINE Node* openCollection(const Token& open, Kind kind) {
    sc_.next();
    Node* n = doc_.newNode();
    n->kind = kind;
    n->openRange = open.range;
    return n;
  }

  // A property name and its colon: appends the member, its value still unset,
  // and gives the name's node (null after an error).
  HCL_NOINLINE const Node* memberName(Node* n, const Token& open) {
    const Token& k = sc_.peek();
    if (k.type == Tok::Eof) return unclosedObject(open);
    if (k.type != Tok::String) {
      return fail("Invalid property name", "A JSON object property name must be a string.", k.range);
    }
    // string() moves the scanner on, so the name's token is copied first to keep its range.
    Token keyTok = k;
    const Node* key = string();
    if (!key) return nullptr;
    const Token& c = sc_.peek();
    switch (c.type) {
      case Tok::Colon: sc_.next(); break;
      case Tok::Comma:
      case Tok::CBrace:
        return fail("Missing property value",
                    "A property name must be followed by a colon and the property's value.", c.range);
      case Tok::Equals:
        return fail("Missing property value colon",
                    "JSON uses a colon, not an equals sign, between a property name and its value.",
                    c.range);
      case Tok::Eof: return unclosedObject(open);
      default:
        return fail("Missing property value colon",
                    "A colon must come between a property name and its value.", c.range);
    }
    n->members.push_back(Member{key->text, keyTok.range, nullptr});
    return key;
  }

  // A comma or the end of the object.
  HCL_NOINLINE Next afterMember(const Token& open) {
    const Token& s = sc_.peek();
    switch (s.type) {
      case Tok::Comma: {
        Token comma = sc_.next();
        // The comma is already consumed, so a "}" here means that no property follows it; the
        // error marks the comma.
        if (sc_.peek().type == Tok::CBrace) {
          fail("Trailing comma in object",
               "JSON does not allow a comma after the last property of an object.", comma.range);
          return Next::Failed;
        }
        return Next::More;
      }
      case Tok::CBrace: return Next::Done;
      case Tok::CBrack:
        sc_.next();
        fail("Mismatched braces", "An object must be closed with \"}\", not \"]\".", sc_.peek().range);
        return Next::Failed;
      case Tok::Eof: unclosedObject(open); return Next::Failed;
      default:
        sc_.next();
        fail("Missing comma between properties", "A comma must separate the properties of an object.",
             sc_.peek().range);
        return Next::Failed;
    }
  }

  // Takes the closing brace or bracket of an object or array.
  HCL_NOINLINE const Node* closeCollection(Node* n, const Token& open) {
    Token close = sc_.next();
    n->closeRange = close.range;
    n->range = Range{open.range.start, close.range.end};
    // Brackets included, so a collection's raw and text are its complete source.
    n->raw = text_.substr(open.begin, close.end - open.begin);
    n->text = n->raw;
    return n;
  }

  HCL_NOINLINE const Node* unclosedObject(const Token& open) {
    return fail("Unclosed JSON object", "No closing brace \"}\" was found for this object.", open.range);
  }

  const Node* array(int depth) {
    Token open = sc_.peek();
    if (tooDeep(depth, open)) return nullptr;
    Node* n = openCollection(open, Kind::Array);
    if (sc_.peek().type == Tok::CBrack) return closeCollection(n, open);
    for (;;) {
      // Tested before value(), so that "[1," is reported as an unclosed array at its opening
      // bracket.
      if (sc_.peek().type == Tok::Eof) return unclosedArray(open);
      const Node* v = value(depth);
      if (!v) return nullptr;
      n->elements.push_back(v);
      switch (afterElement(open)) {
        case Next::More: continue;
        case Next::Done: return closeCollection(n, open);
        case Next::Failed: return nullptr;
      }
    }
  }

  // A comma or the end of the array.
  HCL_NOINLINE Next afterElement(const Token& open) {
    const Token& s = sc_.peek();
    switch (s.type) {
      case Tok::Comma: {
        Token comma = sc_.next();
        if (sc_.peek().type == Tok::CBrack) {
          fail("Trailing comma in array", "JSON does not allow a comma after the last value of an array.",
               comma.range);
          return Next::Failed;
        }
        return Next::More;
      }
      case Tok::CBrack: return Next::Done;
      case Tok::CBrace:
        sc_.next();
        fail("Mismatched brackets", "An array must be closed with \"]\", not \"}\".", sc_.peek().range);
        return Next::Failed;
      case Tok::Colon:
        sc_.next();
        fail("Invalid array value",
             "A colon does not introduce a value in an array; the values of an array are separated by "
             "commas.",
             sc_.peek().range);
        return Next::Failed;
      case Tok::Eof: unclosedArray(open); return Next::Failed;
      default:
        sc_.next();
        fail("Missing comma between array values", "A comma must separate the values of an array.",
             sc_.peek().range);
        return Next::Failed;
    }
  }

  HCL_NOINLINE const Node* unclosedArray(const Token& open) {
    return fail("Unclosed JSON array", "No closing bracket \"]\" was found for this array.", open.range);
  }

  // For a value of one token all three ranges are that token. text starts out as the source
  // spelling; string() replaces it with the contents.
  Node* leaf(const Token& t, Kind k) {
    Node* n = doc_.newNode();
    n->kind = k;
    n->range = n->openRange = n->closeRange = t.range;
    n->raw = text_.substr(t.begin, t.end - t.begin);
    n->text = n->raw;
    return n;
  }

  const Node* number() {
    Token t = sc_.next();
    std::string_view s = text_.substr(t.begin, t.end - t.begin);
    if (!validNumber(s)) {
      diags_.error("Invalid JSON number",
                   "The number " + shown(s) + " has a syntax error.", t.range);
      return nullptr;
    }
    // The node keeps the source spelling, such as 1.50; evaluate() converts it and relies on the
    // check above.
    return leaf(t, Kind::Number);
  }

  const Node* keyword() {
    Token t = sc_.next();
    std::string_view w = text_.substr(t.begin, t.end - t.begin);
    if (w == "true") return leaf(t, Kind::True);
    if (w == "false") return leaf(t, Kind::False);
    if (w == "null") return leaf(t, Kind::Null);
    std::string detail;
    if (w == "undefined" || w == "NaN" || w == "Infinity") {
      detail = shown(w);
      detail += " is a JavaScript identifier; JavaScript identifiers cannot be used in JSON.";
    } else {
      detail = shown(w) + " is not a JSON keyword.";
      // Long words cannot be within reach of a five-letter keyword.
      if (w.size() <= 8) {
        static constexpr std::array<std::string_view, 3> kWords{"true", "false", "null"};
        for (std::string_view k : kWords) {
          // The first word fewer than three edits away is the only one suggested: True gives true,
          // and nil gives null.
          if (editDistance(w, k) < 3) {
            detail += " Did you mean ";
            detail += shown(k);
            detail += "?";
            break;
          }
        }
      }
    }
    diags_.error("Invalid JSON keyword", std::move(detail), t.range);
    return nullptr;
  }

  // Decodes a string token. Contents without escapes and with valid UTF-8
  // stay a view of the text.
  const Node* string() {
    Token t = sc_.next();
    std::string_view tok = text_.substr(t.begin, t.end - t.begin);
    // A quote at the end is not enough: a lone quote only opens the string, and in the three-byte
    // token "\" the last quote is escaped.
    bool closed = tok.size() >= 2 && tok.back() == '"' && !endsInEscape(tok);
    size_t bodyEnd = closed ? tok.size() - 1 : tok.size();
    bool plain = true;
    // First pass: validate, and find out whether decoding is needed.
    for (size_t i = 1; i < bodyEnd;) {
      unsigned char c = static_cast<unsigned char>(tok[i]);
      if (c < 0x20) return badString(t, i, "it holds a raw control character; write it as an escape sequence such as \\n or \\u0009");
      if (c == '\\') {
        plain = false;
        // Thanks to this check the second pass can read body[i + 1] without a test of its own.
        if (i + 1 >= bodyEnd) return badString(t, i, "it ends inside an escape sequence");
        char e = tok[i + 1];
        switch (e) {
          case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            i += 2;
            break;
          case 'u':
            for (size_t k = 0; k < 4; ++k) {
              if (i + 2 + k >= bodyEnd || hexDigitValue(tok[i + 2 + k]) < 0)
                return badString(t, i, "\\u must be followed by four hexadecimal digits");
            }
            i += 6;
            break;
          default:
            return badString(t, i, badEscape(e));
        }
        continue;
      }
      if (c >= 0x80) {
        char32_t cp;
        const auto len = static_cast<size_t>(decodeUtf8(tok, i, cp));
        // Invalid UTF-8 is no error: the second pass replaces it. Skipping a single byte lets
        // decoding pick up again at the very next one.
        if (len == 0 || i + len > bodyEnd) {
          plain = false;
          ++i;
        } else {
          i += len;
        }
        continue;
      }
      ++i;
    }
    // Tested after the contents, so an unclosed string that runs over a line break is reported for
    // the raw control character and not for the missing quote.
    if (!closed) {
      diags_.error("Invalid JSON string",
                   "The string has a syntax error: it has no closing quote.", t.range, t.range);
      return nullptr;
    }
    Node* n = leaf(t, Kind::String);
    std::string_view body = tok.substr(1, bodyEnd - 1);
    if (plain) {
      n->text = body;
      return n;
    }
    std::string out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size();) {
      unsigned char c = static_cast<unsigned char>(body[i]);
      if (c == '\\') {
        char e = body[i + 1];
        switch (e) {
          case 'b': out += '\b'; i += 2; continue;
          case 'f': out += '\f'; i += 2; continue;
          case 'n': out += '\n'; i += 2; continue;
          case 'r': out += '\r'; i += 2; continue;
          case 't': out += '\t'; i += 2; continue;
          case 'u': {
            uint32_t u = hex4(body, i + 2);
            i += 6;
            if (u >= 0xD800 && u <= 0xDBFF && i + 6 <= body.size() && body[i] == '\\' &&
                body[i + 1] == 'u') {
              uint32_t lo = hex4(body, i + 2);
              if (lo >= 0xDC00 && lo <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 6;
                continue;
              }
            }
            // A surrogate without its partner is no character.
            if (u >= 0xD800 && u <= 0xDFFF) out += kReplacement;
            else appendUtf8(out, u);
            continue;
          }
          // Only a quote, a backslash and a slash get here, as the first pass refuses other
          // escapes; each stands for itself.
          default: out += e; i += 2; continue;
        }
      }
      if (c >= 0x80) {
        char32_t cp;
        const auto len = static_cast<size_t>(decodeUtf8(body, i, cp));
        if (len == 0) {
          out += kReplacement;
          ++i;
        } else {
          out.append(body.substr(i, len));
          i += len;
        }
        continue;
      }
      out += static_cast<char>(c);
      ++i;
    }
    // The decoded bytes exist nowhere in the source text, so the Document keeps them for the node.
    n->text = doc_.keep(std::move(out));
    return n;
  }

  static bool endsInEscape(std::string_view tok) {
    // The closing quote is escaped when an odd number of backslashes precede it.
    size_t k = 0;
    // tok must not be empty, or size() - 1 would wrap; the caller tests for two bytes first. In
    // "a\\" two backslashes precede the last quote, an even number, so that quote does close the
    // string.
    for (size_t i = tok.size() - 1; i > 0 && tok[i - 1] == '\\'; --i) ++k;
    return tok.size() >= 2 && (k % 2) == 1;
  }

  // Needs four valid hexadecimal digits from i on, which the first pass of string() ensures;
  // hexDigitValue's negative result for another byte would turn into a huge number in the cast.
  static uint32_t hex4(std::string_view s, size_t i) {
    uint32_t u = 0;
    for (size_t k = 0; k < 4; ++k) u = u * 16 + static_cast<uint32_t>(hexDigitValue(s[i + k]));
    return u;
  }

  static std::string badEscape(char e) {
    std::string s = "\"\\";
    s += printable(e);
    s += "\" is not a valid escape sequence";
    return s;
  }

  static std::string printable(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    // Other bytes are spelled out in hexadecimal, so that a control byte or a piece of a UTF-8
    // character does not land raw in the message.
    if (u >= 0x20 && u < 0x7f) return std::string(1, c);
    std::string s = "\\x";
    appendHex(s, u, 2, true);
    return s;
  }

  // i counts from the token's opening quote. The error marks one byte and one column there and
  // passes the range of the whole token along with it.
  const Node* badString(const Token& t, size_t i, const std::string& why) {
    Pos p = sc_.posInString(t, t.begin + i);
    Pos q = p;
    q.byte += 1;
    q.column += 1;
    diags_.error("Invalid JSON string", "The string has a syntax error: " + why + ".", Range{p, q},
                 t.range);
    return nullptr;
  }

  std::string_view text_;
  Scanner sc_;
  Document& doc_;
  Diagnostics& diags_;
};

}  // namespace

// The Document has a root even after an error, so callers tell success by diags and not by a null
// root. start is the position given to the first byte of the text.
ParseResult parse(std::string_view text, std::string filename, Pos start) {
  ParseResult r;
  r.diags.filename = std::move(filename);
  r.doc.setText(text);
  Parser p(text, start, r.doc, r.diags);
  p.run();
  return r;
}

}  // namespace hcl::json
