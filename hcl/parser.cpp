#include "hcl/parser.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "hcl/ident.h"
#include "hcl/lexer.h"

#if defined(_MSC_VER)
#define TFH_NOINLINE __declspec(noinline)
#else
#define TFH_NOINLINE __attribute__((noinline))
#endif

#if defined(__GNUC__) || defined(__clang__)
#define TFH_FRAME_ADDRESS() reinterpret_cast<uintptr_t>(__builtin_frame_address(0))
#elif defined(_MSC_VER)
#include <intrin.h>
#define TFH_FRAME_ADDRESS() reinterpret_cast<uintptr_t>(_AddressOfReturnAddress())
#else
#define TFH_FRAME_ADDRESS() 0
#endif

namespace hcl {
namespace {

using TT = TokenType;

// Besides the nesting bound, a parse stops when its recursion has used this
// much stack, so that it fits on a 1 MB thread stack even in builds whose
// frames are large (unoptimised, sanitizers).
constexpr uintptr_t kStackBudget = 640 * 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// digits ["." digits*] [("e"|"E") ["+"|"-"] digits]
bool wellFormedNumber(std::string_view s) {
  size_t i = 0, n = s.size();
  if (i >= n || !isDigit(s[i])) return false;
  while (i < n && isDigit(s[i])) ++i;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && isDigit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !isDigit(s[i])) return false;
    while (i < n && isDigit(s[i])) ++i;
  }
  return i == n;
}

bool isUnicodeSpaceCp(char32_t c) {
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 ||
      c == 0xA0 || c == 0x1680 || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
      c == 0x3000)
    return true;
  return c >= 0x2000 && c <= 0x200A;
}

// Length in bytes of the leading Unicode white space of s.
size_t leadingSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    int len = decodeUtf8(s, i, cp);
    if (len == 0 || !isUnicodeSpaceCp(cp)) break;
    i += size_t(len);
  }
  return i;
}

// Length in bytes of s without its trailing Unicode white space.
size_t withoutTrailingSpace(std::string_view s) {
  size_t e = s.size();
  while (e > 0) {
    size_t k = e - 1;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && e - k < 4) --k;
    char32_t cp = 0;
    int len = decodeUtf8(s, k, cp);
    if (len == 0 || k + size_t(len) != e || !isUnicodeSpaceCp(cp)) break;
    e = k;
  }
  return e;
}

size_t levenshtein(std::string_view a, std::string_view b) {
  if (a.size() > 64 || b.size() > 64) return 100;
  size_t prev[65], cur[65];
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t sub = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, sub});
    }
    std::memcpy(prev, cur, sizeof(size_t) * (b.size() + 1));
  }
  return prev[b.size()];
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One piece of a template before the tree is built.
struct RawPart {
  enum Kind : uint8_t { Lit, Interp, If, Else, EndIf, For, EndFor } kind = Lit;
  bool openTrim = false;   // "${~" / "%{~"
  bool closeTrim = false;  // "~}"
  Range range{};           // literal: its text; directive: "%{" to "}"
  std::string_view text{};  // literal: decoded text
  const Expr* expr = nullptr;  // interpolation; if condition; for collection
  std::string_view keyVar{}, valVar{};
  Range keyVarRange{}, valVarRange{};
};

class Parser {
 public:
  Parser(std::string_view text, const Tokens& tokens, int64_t baseByte, Arena& arena,
         const std::string& filename)
      : text_(text), base_(baseByte), arena_(arena), filename_(filename) {
    // The parser reads the tokens through pointers, without comments; a line
    // comment that ends in a line break stands for that line break.
    size_t lineComments = 0;
    for (const Token& t : tokens)
      if (t.type == TT::Comment && !t.bytes.empty() && t.bytes.back() == '\n') ++lineComments;
    synth_.reserve(lineComments + 1);  // never reallocated: sig_ points into it
    sig_.reserve(tokens.size() + 1);
    for (const Token& t : tokens) {
      if (t.type == TT::Comment) {
        if (!t.bytes.empty() && t.bytes.back() == '\n') {
          synth_.push_back(Token{TT::Newline, t.range, t.bytes});
          sig_.push_back(&synth_.back());
        }
        continue;
      }
      sig_.push_back(&t);
    }
    if (sig_.empty() || sig_.back()->type != TT::Eof) {
      Pos end = tokens.empty() ? Pos{} : tokens.back().range.end;
      synth_.push_back(Token{TT::Eof, Range{end, end}, {}});
      sig_.push_back(&synth_.back());
    }
    nl_.reserve(64);
    pushNl(true);
    stackBase_ = TFH_FRAME_ADDRESS();
  }

  std::vector<Diagnostic> diags;

  Body parseFile(Range firstRange) {
    Body b;
    parseBody(TT::Eof, firstRange, b);
    return b;
  }

  const Expr* parseLoneExpression() {
    pushNl(false);
    const Expr* e = parseExpr();
    const Token& t = peek();
    if (t.type != TT::Eof)
      err(false, "Extra characters after expression",
          "The expression is complete here; remove what follows or join it with an operator.",
          t.range);
    popNl();
    return e;
  }

  const ScopeTraversalExpr* parseAbsTraversal();

 private:
  std::string_view text_;
  int64_t base_;
  Arena& arena_;
  const std::string& filename_;
  std::vector<const Token*> sig_;
  std::vector<Token> synth_;
  size_t i_ = 0;
  std::vector<uint8_t> nl_;  // stack of "newlines are significant" flags
  bool nlTop_ = true;        // its top
  bool recovery_ = false;
  bool tooDeep_ = false;
  int depth_ = 0;
  uintptr_t stackBase_ = 0;
  Range prevRange_{};
  std::vector<const Expr*> exprScratch_;
  std::vector<Step> stepScratch_;
  std::vector<ObjectItem> itemScratch_;
  std::vector<RawPart> partScratch_;
  std::string strScratch_;

  // ---- tokens ----
  void pushNl(bool v) {
    nl_.push_back(v);
    nlTop_ = v;
  }
  void popNl() {
    nl_.pop_back();
    nlTop_ = nl_.empty() ? true : nl_.back() != 0;
  }
  size_t peekIdx() const {
    size_t j = i_;
    if (!nlTop_)
      while (sig_[j]->type == TT::Newline) ++j;
    return j;
  }
  const Token& peek() const { return *sig_[peekIdx()]; }
  const Token& peek2() const {
    size_t j = peekIdx();
    if (sig_[j]->type == TT::Eof) return *sig_[j];
    ++j;
    if (!nlTop_)
      while (sig_[j]->type == TT::Newline) ++j;
    return *sig_[j];
  }
  const Token& read() {
    size_t j = peekIdx();
    const Token& t = *sig_[j];
    if (t.type != TT::Eof) i_ = j + 1;
    else i_ = j;
    prevRange_ = t.range;
    return t;
  }

  std::string_view source(const Range& r) const { return rangeSource(text_, r, base_); }

  // ---- diagnostics ----
  // Out of line and without std::string parameters, so that the recursive
  // functions that report errors keep small stack frames.
  TFH_NOINLINE void err(bool always, const char* summary, std::string_view detail, const Range& subject) {
    if (tooDeep_) return;
    if (!always && recovery_) return;
    diags.push_back(Diagnostic{Severity::error, summary, std::string(detail), subject, std::nullopt});
  }
  TFH_NOINLINE void err(bool always, const char* summary, std::string_view detail, const Range& subject,
                        const Range& context) {
    if (tooDeep_) return;
    if (!always && recovery_) return;
    diags.push_back(Diagnostic{Severity::error, summary, std::string(detail), subject, context});
  }
  TFH_NOINLINE void errDuplicate(const Attribute& a, const Attribute& first) {
    err(true, "Duplicate argument",
        "The argument \"" + std::string(a.name) + "\" was already set at " + at(first.nameRange) +
            "; each argument may be set only once.",
        a.nameRange);
  }
  TFH_NOINLINE void errNestedInOneLine(const Token& id, const Token& nx) {
    err(true, "Invalid single-line block",
        "A single-line block holds just one argument, so \"" + std::string(id.bytes) +
            "\" cannot start a nested block here. Set an argument with \"=\", or put the nested "
            "block on a line of its own.",
        Range{id.range.start, nx.range.end});
  }
  TFH_NOINLINE void errLegacyIndex(const Token& nx) {
    size_t d = nx.bytes.find('.');
    std::string a(nx.bytes.substr(0, d)), b(nx.bytes.substr(d + 1));
    err(true, "Invalid legacy index syntax",
        "Two legacy indexes cannot be chained like this; write [" + a + "][" + b + "] instead.", nx.range);
  }
  TFH_NOINLINE void errDirectiveKeyword(const Token& kw, const Range& openR) {
    std::string_view word = kw.bytes;
    std::string detail = "There is no directive \"" + std::string(word) + "\".";
    for (const char* k : {"if", "for", "else", "endif", "endfor"}) {
      if (levenshtein(word, k) < 3) {
        detail += std::string(" Did you mean \"") + k + "\"?";
        break;
      }
    }
    err(false, "Invalid template control keyword", detail, kw.range, Range{openR.start, kw.range.end});
  }
  TFH_NOINLINE void errDirectiveExtra(std::string_view word, const Token& c, const Range& firstInner) {
    err(false, "Extra characters in directive",
        "A closing \"}\" was expected to end the \"" + std::string(word) + "\" directive.", c.range,
        Range{firstInner.start, c.range.end});
  }
  TFH_NOINLINE void errAt(bool always, const char* summary, const char* before, const Range& r, const char* after,
                          const Range& subject) {
    err(always, summary, std::string(before) + at(r) + after, subject);
  }
  std::string at(const Range& r) const { return rangeText(filename_, r); }

  struct DepthGuard {
    Parser& p;
    bool ok;
    explicit DepthGuard(Parser& parser) : p(parser), ok(parser.enter()) {}
    ~DepthGuard() { --p.depth_; }
  };
  bool enter() {
    ++depth_;
    if (depth_ <= kMaxNesting && !tooDeep_ && stackUsed() < kStackBudget) return true;
    return stopTooDeep();
  }
  uintptr_t stackUsed() const {
    uintptr_t here = TFH_FRAME_ADDRESS();
    if (here == 0 || stackBase_ == 0) return 0;
    return here < stackBase_ ? stackBase_ - here : here - stackBase_;
  }
  TFH_NOINLINE bool stopTooDeep() {
    if (!tooDeep_) {
      const Token& t = peek();
      err(true, "Nesting too deep",
          "Brackets, blocks and templates may be nested at most " + std::to_string(kMaxNesting) +
              " levels deep.",
          t.range);
      tooDeep_ = true;
    }
    recovery_ = true;
    i_ = sig_.size() - 1;  // stop: every construct ends at Eof
    return false;
  }

  // ---- recovery ----
  static TT openerOf(TT closer) {
    switch (closer) {
      case TT::CBrace: return TT::OBrace;
      case TT::CBrack: return TT::OBrack;
      case TT::CParen: return TT::OParen;
      case TT::CQuote: return TT::OQuote;
      case TT::CHeredoc: return TT::OHeredoc;
      case TT::TemplateSeqEnd: return TT::TemplateInterp;
      default: return TT::Invalid;
    }
  }
  static TT closerOf(TT opener) {
    switch (opener) {
      case TT::OBrace: return TT::CBrace;
      case TT::OBrack: return TT::CBrack;
      case TT::OParen: return TT::CParen;
      case TT::OQuote: return TT::CQuote;
      case TT::OHeredoc: return TT::CHeredoc;
      case TT::TemplateInterp:
      case TT::TemplateControl: return TT::TemplateSeqEnd;
      default: return TT::Invalid;
    }
  }

  TFH_NOINLINE const Token& recover(TT end) {
    recovery_ = true;
    TT start = openerOf(end);
    int64_t nest = 0;
    for (;;) {
      const Token& t = read();
      if (t.type == TT::Eof) return t;
      if (t.type == start || (end == TT::TemplateSeqEnd && t.type == TT::TemplateControl)) {
        ++nest;
      } else if (t.type == end) {
        if (nest == 0) return t;
        --nest;
      }
    }
  }

  TFH_NOINLINE const Token& recoverOver(TT open) {
    for (;;) {
      const Token& t = read();
      if (t.type == TT::Eof) return t;
      if (t.type == open) break;
    }
    return recover(closerOf(open));
  }

  TFH_NOINLINE void recoverAfterBodyItem() {
    recovery_ = true;
    std::vector<TT> open;
    for (;;) {
      const Token& t = read();
      switch (t.type) {
        case TT::Eof: return;
        case TT::Newline:
          if (open.empty()) return;
          break;
        case TT::OBrace: case TT::OBrack: case TT::OParen: case TT::OQuote: case TT::OHeredoc:
        case TT::TemplateInterp: case TT::TemplateControl:
          open.push_back(t.type);
          break;
        case TT::CBrace: case TT::CBrack: case TT::CParen: case TT::CQuote: case TT::CHeredoc:
        case TT::TemplateSeqEnd: {
          while (!open.empty()) {
            TT o = open.back();
            open.pop_back();
            if (closerOf(o) == t.type) break;
          }
          break;
        }
        default:
          break;
      }
    }
  }

  // ---- nodes ----
  template <class T>
  T* node(Range r) {
    T* n = arena_.make<T>();
    n->kind = T::Kind;
    n->range = r;
    return n;
  }
  const LiteralExpr* literal(LiteralType type, Range r, std::string_view text, bool b = false) {
    auto* n = node<LiteralExpr>(r);
    n->type = type;
    n->boolValue = b;
    n->text = text;
    return n;
  }
  const Expr* unknownAt(Range r) { return literal(LiteralType::Unknown, r, {}); }

  Span<const Expr*> takeExprs(size_t from) {
    auto s = arenaSpan<const Expr*>(arena_, exprScratch_.data() + from, exprScratch_.size() - from);
    exprScratch_.resize(from);
    return s;
  }
  Span<Step> takeSteps(size_t from) {
    auto s = arenaSpan<Step>(arena_, stepScratch_.data() + from, stepScratch_.size() - from);
    stepScratch_.resize(from);
    return s;
  }

  size_t mark() const { return diags.size(); }
  bool erred(size_t m) const { return diags.size() > m; }

  // ---- bodies ----
  void parseBody(TT end, Range openRange, Body& body);
  TFH_NOINLINE void parseBodyItem(Body& body, std::unique_ptr<std::unordered_map<std::string_view, size_t>>& index);
  TFH_NOINLINE bool parseAttribute(const Token& name, bool oneLine, Attribute& out);
  TFH_NOINLINE void parseBlock(const Token& type, Body& body);
  TFH_NOINLINE bool parseQuotedLabel(Label& out);

  // ---- expressions ----
  const Expr* parseExpr();
  TFH_NOINLINE const Expr* parseTernaryRest(const Expr* cond, size_t m);
  const Expr* parseBinary(int minLevel);
  const Expr* parseUnary();
  TFH_NOINLINE const Expr* parseTerm();
  struct Postfix {
    const Expr* cur;
    size_t travStart;
    bool pending;
    Range curRange;
  };
  const Expr* parsePostfix(const Expr* e);
  TFH_NOINLINE void flushSteps(Postfix& st);
  TFH_NOINLINE void addStep(Postfix& st, const Step& s);
  TFH_NOINLINE bool dotStep(Postfix& st);
  TFH_NOINLINE bool bracketStep(Postfix& st);
  TFH_NOINLINE const Expr* parseAttrSplat(const Expr* source, Range dotRange, const Token& star);
  TFH_NOINLINE const Expr* parseParens();
  TFH_NOINLINE const Expr* parseCall();
  TFH_NOINLINE bool callRecover(FunctionCallExpr* n);
  TFH_NOINLINE bool callBadSeparator(FunctionCallExpr* n, const Token& sep);
  TFH_NOINLINE const Expr* parseTuple();
  TFH_NOINLINE const Expr* parseObject();
  TFH_NOINLINE const Expr* parseFor(const Token& open, bool object);
  TFH_NOINLINE const Expr* parseTemplate();
  TFH_NOINLINE const Expr* plainString(const Token& open);
  TFH_NOINLINE void literalPart(const Token& t);
  TFH_NOINLINE const Token* unterminatedTemplate(const Token& t, TT closer, const Range& firstInner);
  TFH_NOINLINE const Expr* failedTerm(const Token& t);
  TFH_NOINLINE const Token* parseTemplateParts(TT closer, const Range& firstInner);
  TFH_NOINLINE void parseInterpPart(const Range& firstInner);
  TFH_NOINLINE void parseDirectivePart(const Range& firstInner);
  TFH_NOINLINE void parseForDirectiveHead(size_t idx, bool& bad);
  TFH_NOINLINE const Expr* buildTemplate(size_t from, const Token& openTok, const Token* closeTok, const Range& firstInner);
  TFH_NOINLINE void buildParts(size_t& i, size_t end, int ctx, const RawPart* opener, Range endTokRange);
  TFH_NOINLINE const Expr* makeTemplate(size_t from, Range r, bool heredoc, bool flush, Range open, Range close);

  TFH_NOINLINE std::string_view decodeQuoted(const Token& t);
  std::string_view decodeStringLit(const Token& t);
  TFH_NOINLINE const Expr* numberLiteral(const Token& t);
};

// ---------------------------------------------------------------------------
// Bodies

void Parser::parseBody(TT end, Range openRange, Body& body) {
  std::unique_ptr<std::unordered_map<std::string_view, size_t>> index;  // made for large bodies
  for (;;) {
    const Token& t = peek();
    if (t.type == end) {
      read();
      break;
    }
    if (t.type == TT::Newline) {
      read();
      continue;
    }
    if (t.type == TT::Ident) {
      parseBodyItem(body, index);
      continue;
    }
    const Token& bad = read();
    if (!recovery_) {
      if (bad.type == TT::OQuote) {
        err(false, "Quoted argument name", "Argument names are written without quotes.", bad.range);
      } else if (bad.type == TT::Eof && end == TT::CBrace) {
        err(false, "Unclosed block", "The block has no closing brace before the end of the file.",
            openRange);
      } else {
        err(false, "Argument or block definition expected",
            "An argument or a block definition was expected here.", bad.range);
      }
    }
    if (bad.type != TT::Eof && bad.type != end) recover(end);
    break;
  }
  body.range = Range{openRange.start, prevRange_.end};
}

void Parser::parseBodyItem(Body& body, std::unique_ptr<std::unordered_map<std::string_view, size_t>>& index) {
  const Token& ident = read();
  const Token& next = peek();
  if (next.type == TT::Equal) {
    Attribute a;
    parseAttribute(ident, false, a);
    const Attribute* first = nullptr;
    if (body.attributes.size() < 16) {
      for (const auto& x : body.attributes)
        if (x.name == a.name) { first = &x; break; }
    } else {
      if (!index) {
        index = std::make_unique<std::unordered_map<std::string_view, size_t>>();
        for (size_t k = 0; k < body.attributes.size(); ++k) index->emplace(body.attributes[k].name, k);
      }
      auto it = index->find(a.name);
      if (it != index->end()) first = &body.attributes[it->second];
    }
    if (first) {
      errDuplicate(a, *first);
      return;
    }
    if (index) index->emplace(a.name, body.attributes.size());
    body.attributes.push_back(a);
    return;
  }
  if (next.type == TT::OQuote || next.type == TT::Ident || next.type == TT::OBrace) {
    parseBlock(ident, body);
    return;
  }
  err(true, "Argument or block definition expected",
      "An argument or a block definition was expected here. An argument is set with \"=\".", ident.range);
  recoverAfterBodyItem();
}

bool Parser::parseAttribute(const Token& name, bool oneLine, Attribute& a) {
  a.name = name.bytes;
  a.nameRange = name.range;
  const Token& eq = read();
  a.equalsRange = eq.range;
  size_t m = mark();
  a.expr = parseExpr();
  Range end = prevRange_;
  a.range = Range{name.range.start, end.end};
  if (erred(m) && recovery_) {
    recoverAfterBodyItem();
    return false;
  }
  if (oneLine) return true;
  const Token& t = peek();
  if (t.type != TT::Newline && t.type != TT::Eof) {
    if (t.type == TT::Comma)
      err(false, "Unexpected comma after argument",
          "Arguments are separated by line breaks, not commas.", t.range, Range{name.range.start, t.range.end});
    else
      err(false, "Missing newline after argument", "An argument definition must end with a line break.",
          t.range, Range{name.range.start, t.range.end});
    recoverAfterBodyItem();
    return true;
  }
  read();
  return true;
}

bool Parser::parseQuotedLabel(Label& out) {
  const Token& oq = read();
  strScratch_.clear();
  bool simple = true;  // one literal token and no escapes: the value is a view of the source
  std::string_view single;
  int lits = 0;
  for (;;) {
    const Token& t = peek();
    if (t.type == TT::CQuote) {
      read();
      break;
    }
    if (t.type == TT::QuotedLit) {
      read();
      std::string_view v = decodeQuoted(t);
      if (lits == 0) single = v;
      else if (lits == 1) {
        strScratch_.assign(single);
        strScratch_ += v;
      } else {
        strScratch_ += v;
      }
      ++lits;
      continue;
    }
    if (t.type == TT::TemplateInterp || t.type == TT::TemplateControl) {
      read();
      bool interp = t.type == TT::TemplateInterp;
      err(true, "Invalid label",
          interp ? "A label cannot hold an interpolation; to write a literal \"${\", double the dollar: \"$${\"."
                 : "A label cannot hold a template directive; to write a literal \"%{\", double the percent: \"%%{\".",
          t.range, Range{oq.range.start, t.range.end});
      std::string_view ph = interp ? "${ ... }" : "%{ ... }";
      if (lits == 0) single = ph;
      else if (lits == 1) {
        strScratch_.assign(single);
        strScratch_ += ph;
      } else {
        strScratch_ += ph;
      }
      ++lits;
      recover(TT::TemplateSeqEnd);
      continue;
    }
    if (t.type == TT::Eof) {
      err(true, "Unterminated label", "The closing quote of this label is missing before the end of the file.",
          t.range, Range{oq.range.start, t.range.end});
      read();
      break;
    }
    read();
    err(true, "Invalid label", "This does not belong in a label.", t.range, Range{oq.range.start, t.range.end});
    recover(TT::CQuote);
    break;
  }
  (void)simple;
  out.value = lits <= 1 ? single : arena_.copy(strScratch_);
  out.range = Range{oq.range.start, prevRange_.end};
  return true;
}

void Parser::parseBlock(const Token& type, Body& body) {
  DepthGuard guard(*this);
  // The block is built in place: nested bodies only touch their own vectors.
  body.blocks.emplace_back();
  Block& blk = body.blocks.back();
  blk.type = type.bytes;
  blk.typeRange = type.range;
  if (!guard.ok) {
    blk.openBraceRange = blk.closeBraceRange = blk.body.range = blk.range = type.range;
    return;
  }
  for (;;) {
    const Token& t = peek();
    if (t.type == TT::OBrace) break;
    if (t.type == TT::OQuote) {
      Label l;
      parseQuotedLabel(l);
      blk.labels.push_back(l);
      continue;
    }
    if (t.type == TT::Ident) {
      read();
      blk.labels.push_back(Label{t.bytes, t.range});
      continue;
    }
    Range ctx{type.range.start, t.range.end};
    if (t.type == TT::Equal)
      err(true, "Invalid block definition", "\"=\" introduces an argument; it has no place in a block header.",
          t.range, ctx);
    else if (t.type == TT::Newline)
      err(true, "Invalid block definition",
          "The block's opening brace must be on the same line as its type and labels.", t.range, ctx);
    else
      err(false, "Invalid block definition", "A quoted label or the block's opening brace was expected here.",
          t.range, ctx);
    blk.openBraceRange = blk.closeBraceRange = blk.body.range = blk.range = type.range;
    recoverAfterBodyItem();
    return;
  }
  const Token& ob = read();
  blk.openBraceRange = ob.range;
  const Token& first = peek();
  if (first.type == TT::Newline || first.type == TT::CBrace || first.type == TT::Eof) {
    parseBody(TT::CBrace, ob.range, blk.body);
    blk.closeBraceRange = prevRange_;
  } else {
    // A one-line block: at most one argument, closed on the same line.
    Body& b = blk.body;
    const Token& t = peek();
    if (t.type != TT::Ident) {
      err(true, "Argument or block definition expected", "An argument definition was expected here.", t.range);
      recoverAfterBodyItem();
    } else {
      const Token& id = read();
      const Token& nx = peek();
      if (nx.type == TT::Equal) {
        Attribute a;
        parseAttribute(id, true, a);
        b.attributes.push_back(a);
      } else if (nx.type == TT::OQuote || nx.type == TT::Ident || nx.type == TT::OBrace) {
        errNestedInOneLine(id, nx);
        recoverAfterBodyItem();
      } else {
        err(true, "Argument or block definition expected",
            "An argument definition was expected here. An argument is set with \"=\".", id.range);
        recoverAfterBodyItem();
      }
    }
    const Token& c = peek();
    if (c.type == TT::CBrace) {
      read();
      blk.closeBraceRange = c.range;
    } else {
      if (c.type == TT::Comma)
        err(true, "Invalid single-line block",
            "A single-line block holds only one argument; use the multi-line form for more.", c.range);
      else if (c.type == TT::Newline)
        err(true, "Invalid single-line block",
            "A single-line block must be closed on the line where it starts, right after its argument.",
            c.range);
      else if (c.type == TT::Eof)
        err(false, "Unclosed block", "The block has no closing brace before the end of the file.", ob.range,
            Range{type.range.start, ob.range.end});
      else
        err(false, "Invalid single-line block",
            "The closing brace must follow the block's single argument directly.", c.range);
      const Token& r = recover(TT::CBrace);
      blk.closeBraceRange = r.range;
    }
    b.range = Range{ob.range.start, blk.closeBraceRange.end};
  }
  blk.range = Range{type.range.start, blk.closeBraceRange.end};
  const Token& after = peek();
  if (after.type != TT::Newline && after.type != TT::Eof) {
    err(false, "Missing newline after block definition", "A block definition must end with a line break.",
        after.range, Range{type.range.start, after.range.end});
    recoverAfterBodyItem();
    return;
  }
  read();
}

// ---------------------------------------------------------------------------
// Expressions

const Expr* Parser::parseExpr() {
  DepthGuard guard(*this);
  if (!guard.ok) return unknownAt(peek().range);
  size_t m = mark();
  const Expr* cond = parseBinary(0);
  if (peek().type != TT::Question) return cond;
  return parseTernaryRest(cond, m);
}

const Expr* Parser::parseTernaryRest(const Expr* cond, size_t m) {
  if (erred(m) && recovery_) return cond;
  read();
  m = mark();
  const Expr* t = parseExpr();
  if (erred(m) && recovery_) return cond;
  const Token& colon = peek();
  if (colon.type != TT::Colon) {
    err(true, "Missing false expression in conditional",
        "A conditional needs a \":\" and a result for when the condition is false.", colon.range,
        Range{cond->range.start, colon.range.end});
    return cond;
  }
  read();
  m = mark();
  const Expr* f = parseExpr();
  if (erred(m) && recovery_) return cond;
  auto* n = node<ConditionalExpr>(Range{cond->range.start, f->range.end});
  n->condition = cond;
  n->trueResult = t;
  n->falseResult = f;
  return n;
}

static int binaryLevel(TT t, BinaryOp& op) {
  switch (t) {
    case TT::Or: op = BinaryOp::Or; return 0;
    case TT::And: op = BinaryOp::And; return 1;
    case TT::EqualOp: op = BinaryOp::Equal; return 2;
    case TT::NotEqual: op = BinaryOp::NotEqual; return 2;
    case TT::LessThan: op = BinaryOp::Less; return 3;
    case TT::LessThanEq: op = BinaryOp::LessOrEqual; return 3;
    case TT::GreaterThan: op = BinaryOp::Greater; return 3;
    case TT::GreaterThanEq: op = BinaryOp::GreaterOrEqual; return 3;
    case TT::Plus: op = BinaryOp::Add; return 4;
    case TT::Minus: op = BinaryOp::Subtract; return 4;
    case TT::Star: op = BinaryOp::Multiply; return 5;
    case TT::Slash: op = BinaryOp::Divide; return 5;
    case TT::Percent: op = BinaryOp::Modulo; return 5;
    default: return -1;
  }
}

const Expr* Parser::parseBinary(int minLevel) {
  size_t m = mark();
  const Expr* lhs = parseUnary();
  for (;;) {
    BinaryOp op{};
    int level = binaryLevel(peek().type, op);
    if (level < 0 || level < minLevel) return lhs;
    if (erred(m) && recovery_) return lhs;
    const Token& opTok = read();
    Range opRange = opTok.range;
    size_t rm = mark();
    const Expr* rhs = parseBinary(level + 1);
    if (erred(rm) && recovery_) return lhs;
    auto* n = node<BinaryOpExpr>(Range{lhs->range.start, rhs->range.end});
    n->op = op;
    n->lhs = lhs;
    n->rhs = rhs;
    n->opRange = opRange;
    lhs = n;
  }
}

const Expr* Parser::parseUnary() {
  const Token& t = peek();
  if (t.type == TT::Minus || t.type == TT::Bang) {
    DepthGuard guard(*this);
    if (!guard.ok) return unknownAt(t.range);
    const Token& opTok = read();
    Range sym = opTok.range;
    UnaryOp op = opTok.type == TT::Minus ? UnaryOp::Negate : UnaryOp::Not;
    const Expr* operand = parseUnary();
    auto* n = node<UnaryOpExpr>(Range{sym.start, operand->range.end});
    n->op = op;
    n->operand = operand;
    n->symbolRange = sym;
    return n;
  }
  return parsePostfix(parseTerm());
}

const Expr* Parser::numberLiteral(const Token& t) {
  if (wellFormedNumber(t.bytes)) return literal(LiteralType::Number, t.range, t.bytes);
  err(true, "Invalid number literal", "The value of this number literal could not be read.", t.range);
  return literal(LiteralType::Unknown, t.range, t.bytes);
}

const Expr* Parser::parseTerm() {
  const Token& t = peek();
  switch (t.type) {
    case TT::OParen: return parseParens();
    case TT::NumberLit: read(); return numberLiteral(t);
    case TT::Ident: {
      const Token& n2 = peek2();
      if (n2.type == TT::OParen || n2.type == TT::DoubleColon) return parseCall();
      read();
      if (t.bytes == "true") return literal(LiteralType::Bool, t.range, t.bytes, true);
      if (t.bytes == "false") return literal(LiteralType::Bool, t.range, t.bytes, false);
      if (t.bytes == "null") return literal(LiteralType::Null, t.range, t.bytes);
      auto* n = node<ScopeTraversalExpr>(t.range);
      n->root = t.bytes;
      n->rootRange = t.range;
      return n;
    }
    case TT::OQuote:
    case TT::OHeredoc:
      return parseTemplate();
    case TT::OBrack: return parseTuple();
    case TT::OBrace: return parseObject();
    case TT::Minus:
    case TT::Bang:
      return parseUnary();
    default:
      return failedTerm(t);
  }
}

// The postfix loop. While steps accumulate they sit in stepScratch_ from
// `travStart`; `flushSteps` turns them into a traversal node.
void Parser::flushSteps(Postfix& st) {
  if (!st.pending) return;
  st.pending = false;
  if (st.cur->kind == ExprKind::ScopeTraversal) {
    auto* n = node<ScopeTraversalExpr>(st.curRange);
    const auto& old = st.cur->cast<ScopeTraversalExpr>();
    n->root = old.root;
    n->rootRange = old.rootRange;
    n->steps = takeSteps(st.travStart);
    st.cur = n;
  } else {
    auto* n = node<RelativeTraversalExpr>(st.curRange);
    n->source = st.cur;
    n->steps = takeSteps(st.travStart);
    st.cur = n;
  }
}

void Parser::addStep(Postfix& st, const Step& s) {
  if (!st.pending) {
    st.pending = true;
    st.travStart = stepScratch_.size();
    const Expr* cur = st.cur;
    if (cur->kind == ExprKind::ScopeTraversal || cur->kind == ExprKind::RelativeTraversal) {
      // Extend the traversal: its steps are copied and the new one appended.
      const Span<Step>& old = cur->kind == ExprKind::ScopeTraversal ? cur->cast<ScopeTraversalExpr>().steps
                                                                     : cur->cast<RelativeTraversalExpr>().steps;
      for (const Step& x : old) stepScratch_.push_back(x);
      if (cur->kind == ExprKind::RelativeTraversal) st.cur = cur->cast<RelativeTraversalExpr>().source;
    }
  }
  stepScratch_.push_back(s);
  st.curRange.end = s.range.end;
}

// After a dot. Returns false when the loop must end (st.cur is the result).
bool Parser::dotStep(Postfix& st) {
  const Token& dot = read();
  const Token& nx = peek();
  if (nx.type == TT::Ident) {
    read();
    addStep(st, Step{StepKind::Attr, false, Range{dot.range.start, nx.range.end}, nx.bytes, nullptr});
    return true;
  }
  if (nx.type == TT::NumberLit) {
    read();
    const Expr* key;
    if (nx.bytes.find('.') != std::string_view::npos) {
      errLegacyIndex(nx);
      key = literal(LiteralType::Unknown, nx.range, nx.bytes);
    } else {
      key = numberLiteral(nx);
    }
    addStep(st, Step{StepKind::Index, true, Range{dot.range.start, nx.range.end}, {}, key});
    return true;
  }
  if (nx.type == TT::Star) {
    const Token& star = read();
    flushSteps(st);
    st.cur = parseAttrSplat(st.cur, dot.range, star);
    st.curRange = st.cur->range;
    return true;
  }
  err(true, "Invalid attribute name", "An attribute name is required after a dot.", nx.range);
  recovery_ = true;
  flushSteps(st);
  auto* n = node<SyntaxErrorExpr>(Range{st.cur->range.start, dot.range.end});
  n->diag = static_cast<int32_t>(diags.size()) - 1;
  st.cur = n;
  return false;
}

// After "[". Returns false when the loop must end (a full splat took the rest).
bool Parser::bracketStep(Postfix& st) {
  const Token& ob = read();
  pushNl(false);
  if (peek().type == TT::Star) {
    read();
    const Token& cb = peek();
    Range marker;
    if (cb.type == TT::CBrack) {
      read();
      marker = Range{ob.range.start, cb.range.end};
    } else {
      err(false, "Missing close bracket on splat index", "The \"*\" of a splat must be followed directly by \"]\".",
          cb.range);
      const Token& r = recover(TT::CBrack);
      marker = Range{ob.range.start, r.range.end};
    }
    popNl();
    flushSteps(st);
    auto* sp = node<SplatExpr>(st.cur->range);
    sp->source = st.cur;
    auto* anon = node<AnonSymbolExpr>(marker);
    sp->item = anon;
    sp->markerRange = marker;
    sp->attrOnly = false;
    DepthGuard guard(*this);
    const Expr* each = guard.ok ? parsePostfix(anon) : anon;
    sp->each = each;
    sp->range.end = each->range.end;
    st.cur = sp;
    return false;
  }
  const Expr* key = parseExpr();
  const Token& cb = peek();
  Range closeR;
  if (cb.type == TT::CBrack) {
    read();
    closeR = cb.range;
  } else {
    err(false, "Missing close bracket on index", "The index needs its closing \"]\".", cb.range);
    closeR = recover(TT::CBrack).range;
  }
  popNl();
  Range br{ob.range.start, closeR.end};
  const Expr* litKey = nullptr;
  if (key->kind == ExprKind::Literal) litKey = key;
  else if (key->kind == ExprKind::Template && key->cast<TemplateExpr>().isStringLiteral())
    litKey = key->cast<TemplateExpr>().parts[0];
  if (litKey) {
    addStep(st, Step{StepKind::Index, false, br, {}, litKey});
    return true;
  }
  flushSteps(st);
  auto* ix = node<IndexExpr>(Range{st.cur->range.start, br.end});
  ix->collection = st.cur;
  ix->key = key;
  ix->openRange = ob.range;
  ix->bracketRange = br;
  st.cur = ix;
  st.curRange = ix->range;
  return true;
}

const Expr* Parser::parsePostfix(const Expr* e) {
  Postfix st{e, stepScratch_.size(), false, e->range};
  for (;;) {
    TT t = peek().type;
    if (t == TT::Dot) {
      if (!dotStep(st)) return st.cur;
    } else if (t == TT::OBrack) {
      if (!bracketStep(st)) return st.cur;
    } else {
      break;
    }
  }
  flushSteps(st);
  return st.cur;
}

const Expr* Parser::parseAttrSplat(const Expr* source, Range dotRange, const Token& star) {
  Range marker{dotRange.start, star.range.end};
  auto* anon = node<AnonSymbolExpr>(marker);
  size_t from = stepScratch_.size();
  Range stepsRange{};
  bool any = false;
  while (peek().type == TT::Dot) {
    const Token& dot = read();
    const Token& nx = peek();
    if (nx.type == TT::Ident) {
      read();
      stepScratch_.push_back(Step{StepKind::Attr, false, Range{dot.range.start, nx.range.end}, nx.bytes, nullptr});
    } else if (nx.type == TT::NumberLit) {
      read();
      const Expr* key;
      if (nx.bytes.find('.') != std::string_view::npos) {
        err(true, "Invalid legacy index syntax",
            "Legacy indexes cannot be chained inside an attribute-only splat; use a full splat [*] with "
            "bracket indexes such as [0][1] instead.",
            star.range);
        key = literal(LiteralType::Unknown, nx.range, nx.bytes);
      } else {
        key = numberLiteral(nx);
      }
      stepScratch_.push_back(Step{StepKind::Index, true, Range{dot.range.start, nx.range.end}, {}, key});
    } else if (nx.type == TT::Star) {
      err(false, "Nested splat expression", "A splat cannot be used inside an attribute-only splat.", nx.range);
      recovery_ = true;
      break;
    } else {
      err(false, "Invalid attribute name", "An attribute name is required after a dot.", star.range);
      recovery_ = true;
      break;
    }
    if (!any) stepsRange.start = dot.range.start;
    any = true;
    stepsRange.end = stepScratch_.back().range.end;
  }
  const Expr* each = anon;
  if (stepScratch_.size() > from) {
    auto* rt = node<RelativeTraversalExpr>(stepsRange);
    rt->source = anon;
    rt->steps = takeSteps(from);
    each = rt;
  }
  auto* sp = node<SplatExpr>(Range{source->range.start, each == anon ? marker.end : each->range.end});
  sp->source = source;
  sp->each = each;
  sp->item = anon;
  sp->markerRange = marker;
  sp->attrOnly = true;
  return sp;
}

const Expr* Parser::parseParens() {
  const Token& open = read();
  Range openR = open.range;
  pushNl(false);
  size_t m = mark();
  const Expr* inner = parseExpr();
  if (erred(m)) {
    recover(TT::CParen);
    popNl();
    return inner;
  }
  const Token& close = peek();
  if (close.type != TT::CParen) {
    err(true, "Unbalanced parentheses", "A \")\" was expected here to end the expression.", close.range,
        Range{openR.start, close.range.end});
    recovery_ = true;
  }
  const Token& c = read();
  popNl();
  auto* n = node<ParenthesesExpr>(Range{openR.start, c.range.end});
  n->inner = inner;
  n->openRange = openR;
  n->closeRange = c.range;
  return n;
}

const Expr* Parser::parseCall() {
  const Token& first = read();
  Range nameR = first.range;
  size_t parts = 1;
  size_t partBytes = first.bytes.size();
  while (peek().type == TT::DoubleColon) {
    read();
    const Token& nx = peek();
    if (nx.type != TT::Ident) {
      err(true, "Missing function name", "A function name must follow \"::\".", nx.range,
          Range{nameR.start, nx.range.end});
      recovery_ = true;
      auto* n = node<SyntaxErrorExpr>(Range{nameR.start, nx.range.end});
      n->diag = static_cast<int32_t>(diags.size()) - 1;
      recoverOver(TT::OParen);
      return n;
    }
    read();
    nameR.end = nx.range.end;
    ++parts;
    partBytes += nx.bytes.size();
  }
  const Token& op = peek();
  if (op.type != TT::OParen) {
    err(true, "Missing open parenthesis", "A function name must be followed by \"(\".", op.range,
        Range{nameR.start, op.range.end});
    recovery_ = true;
    auto* n = node<SyntaxErrorExpr>(Range{nameR.start, op.range.end});
    n->diag = static_cast<int32_t>(diags.size()) - 1;
    recoverOver(TT::OParen);
    return n;
  }
  std::string_view name = source(nameR);
  if (parts > 1 && name.size() != partBytes + 2 * (parts - 1)) {
    // Blanks between the parts: spell the name without them.
    std::string joined;
    for (char c : name)
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') joined += c;
    name = arena_.copy(joined);
  }
  read();
  // The node is made first and filled in as the arguments are read, which
  // keeps this recursive function's frame small.
  auto* n = node<FunctionCallExpr>(nameR);
  n->name = name;
  n->nameRange = nameR;
  n->openParenRange = op.range;
  n->expandFinal = false;
  n->closeParenRange = Range{};
  pushNl(false);
  size_t from = exprScratch_.size();
  bool closed = false;
  for (;;) {
    const Token& t = peek();
    if (t.type == TT::CParen) {
      n->closeParenRange = read().range;
      closed = true;
      break;
    }
    size_t m = mark();
    const Expr* arg = parseExpr();
    exprScratch_.push_back(arg);
    if (erred(m) && recovery_) {
      closed = callRecover(n);
      break;
    }
    const Token& sep = peek();
    if (sep.type == TT::Comma) {
      read();
      continue;
    }
    if (sep.type == TT::CParen) {
      n->closeParenRange = read().range;
      closed = true;
      break;
    }
    closed = callBadSeparator(n, sep);
    break;
  }
  popNl();
  if (!closed) n->closeParenRange = Range{prevRange_.end, prevRange_.end};
  n->range.end = n->closeParenRange.end;
  n->args = takeExprs(from);
  return n;
}

bool Parser::callRecover(FunctionCallExpr* n) {
  const Token& r = recover(TT::CParen);
  if (r.type != TT::CParen) return false;
  n->closeParenRange = r.range;
  return true;
}

bool Parser::callBadSeparator(FunctionCallExpr* n, const Token& sep) {
  if (sep.type == TT::Ellipsis) {
    read();
    n->expandFinal = true;
    const Token& c = peek();
    if (c.type == TT::CParen) {
      n->closeParenRange = read().range;
      return true;
    }
    err(false, "Missing closing parenthesis", "An argument expanded with \"...\" must be followed directly by \")\".",
        sep.range);
    return callRecover(n);
  }
  if (sep.type == TT::Eof)
    err(true, "Unclosed function call", "The call has no closing \")\" before the end of the file.",
        Range{n->nameRange.start, n->openParenRange.end});
  else
    err(true, "Missing argument separator", "A comma must separate the arguments of a call.", sep.range,
        Range{n->nameRange.start, sep.range.end});
  return callRecover(n);
}

const Expr* Parser::parseTuple() {
  const Token& open = read();
  pushNl(false);
  if (peek().type == TT::Ident && peek().bytes == "for") {
    const Expr* f = parseFor(open, false);
    popNl();
    return f;
  }
  size_t from = exprScratch_.size();
  Range closeR;
  for (;;) {
    const Token& t = peek();
    if (t.type == TT::CBrack) {
      read();
      closeR = t.range;
      break;
    }
    size_t m = mark();
    const Expr* e = parseExpr();
    exprScratch_.push_back(e);
    if (erred(m) && recovery_) {
      closeR = recover(TT::CBrack).range;
      break;
    }
    const Token& sep = peek();
    if (sep.type == TT::Comma) {
      read();
      continue;
    }
    if (sep.type == TT::CBrack) {
      read();
      closeR = sep.range;
      break;
    }
    if (sep.type == TT::Eof)
      err(false, "Unclosed tuple", "The list has no closing \"]\" before the end of the file.", open.range);
    else
      err(false, "Missing item separator", "A comma is needed before the next item of the list.", sep.range,
          Range{open.range.start, sep.range.end});
    closeR = recover(TT::CBrack).range;
    break;
  }
  popNl();
  auto* n = node<TupleConsExpr>(Range{open.range.start, closeR.end});
  n->elements = takeExprs(from);
  n->openRange = open.range;
  n->closeRange = closeR;
  return n;
}

const Expr* Parser::parseObject() {
  const Token& open = read();
  {
    pushNl(false);
    bool isFor = peek().type == TT::Ident && peek().bytes == "for";
    if (isFor) {
      const Expr* f = parseFor(open, true);
      popNl();
      return f;
    }
    popNl();
  }
  pushNl(true);
  size_t from = itemScratch_.size();
  Range closeR;
  for (;;) {
    const Token& t = peek();
    if (t.type == TT::CBrace) {
      read();
      closeR = t.range;
      break;
    }
    if (t.type == TT::Newline) {
      read();
      continue;
    }
    bool paren = t.type == TT::OParen;
    size_t m = mark();
    const Expr* k = parseExpr();
    auto* key = node<ObjectConsKeyExpr>(k->range);
    key->wrapped = k;
    key->forceNonLiteral = paren;
    if (erred(m) && recovery_) {
      closeR = recover(TT::CBrace).range;
      break;
    }
    const Token& eq = peek();
    if (eq.type != TT::Equal && eq.type != TT::Colon) {
      Range ctx{open.range.start, eq.range.end};
      if (eq.type == TT::Newline || eq.type == TT::Comma)
        err(false, "Missing attribute value", "A value, introduced by \"=\", was expected here.", eq.range, ctx);
      else if (eq.type == TT::Ident)
        err(false, "Missing key/value separator",
            "An \"=\" was expected here. A key that contains dots or blanks must be quoted.", eq.range, ctx);
      else if (eq.type == TT::Eof)
        err(false, "Unclosed object", "The object has no closing \"}\" before the end of the file.", open.range);
      else
        err(false, "Missing key/value separator", "An \"=\" was expected here.", eq.range, ctx);
      closeR = recover(TT::CBrace).range;
      break;
    }
    read();
    Range eqR = eq.range;
    m = mark();
    const Expr* v = parseExpr();
    itemScratch_.push_back(ObjectItem{key, v, eqR});
    if (erred(m) && recovery_) {
      closeR = recover(TT::CBrace).range;
      break;
    }
    const Token& sep = peek();
    if (sep.type == TT::Comma || sep.type == TT::Newline) {
      read();
      continue;
    }
    if (sep.type == TT::CBrace) {
      read();
      closeR = sep.range;
      break;
    }
    if (sep.type == TT::Eof)
      err(false, "Unclosed object", "The object has no closing \"}\" before the end of the file.", open.range);
    else
      err(false, "Missing item separator", "A line break or a comma is needed before the next item.", sep.range,
          Range{open.range.start, sep.range.end});
    closeR = recover(TT::CBrace).range;
    break;
  }
  popNl();
  auto* n = node<ObjectConsExpr>(Range{open.range.start, closeR.end});
  n->items = arenaSpan<ObjectItem>(arena_, itemScratch_.data() + from, itemScratch_.size() - from);
  itemScratch_.resize(from);
  n->openRange = open.range;
  n->closeRange = closeR;
  return n;
}

const Expr* Parser::parseFor(const Token& open, bool object) {
  TT closer = object ? TT::CBrace : TT::CBrack;
  read();  // "for"
  auto fail = [&](const char* detail, const Token& t) -> const Expr* {
    err(false, "Invalid for expression", detail, t.range, Range{open.range.start, t.range.end});
    const Token& c = recover(closer);
    return unknownAt(Range{open.range.start, c.range.end});
  };
  const Token& v1 = peek();
  if (v1.type != TT::Ident) return fail("A variable name is required after \"for\".", v1);
  read();
  std::string_view keyVar, valVar = v1.bytes;
  Range keyR{}, valR = v1.range;
  if (peek().type == TT::Comma) {
    read();
    const Token& v2 = peek();
    if (v2.type != TT::Ident) return fail("A value variable name is required after the comma.", v2);
    read();
    keyVar = v1.bytes;
    keyR = v1.range;
    valVar = v2.bytes;
    valR = v2.range;
  }
  const Token& in = peek();
  if (in.type != TT::Ident || in.bytes != "in") return fail("The \"in\" keyword is required after the variable names.", in);
  read();
  size_t m = mark();
  const Expr* coll = parseExpr();
  if (erred(m) && recovery_) {
    const Token& c = recover(closer);
    return unknownAt(Range{open.range.start, c.range.end});
  }
  const Token& colon = peek();
  if (colon.type != TT::Colon) return fail("A colon is required after the collection expression.", colon);
  read();
  m = mark();
  const Expr* first = parseExpr();
  if (erred(m) && recovery_) {
    const Token& c = recover(closer);
    return unknownAt(Range{open.range.start, c.range.end});
  }
  const Expr* keyExpr = nullptr;
  const Expr* valExpr = first;
  if (peek().type == TT::FatArrow) {
    read();
    m = mark();
    keyExpr = first;
    valExpr = parseExpr();
    if (erred(m) && recovery_) {
      const Token& c = recover(closer);
      return unknownAt(Range{open.range.start, c.range.end});
    }
  }
  bool group = false;
  Range groupR{};
  if (peek().type == TT::Ellipsis) {
    groupR = read().range;
    group = true;
  }
  const Expr* cond = nullptr;
  if (peek().type == TT::Ident && peek().bytes == "if") {
    read();
    m = mark();
    cond = parseExpr();
    if (erred(m) && recovery_) {
      const Token& c = recover(closer);
      return unknownAt(Range{open.range.start, c.range.end});
    }
  }
  const Token& close = peek();
  if (close.type != closer) return fail("Extra characters follow the end of the for expression.", close);
  read();
  Range whole{open.range.start, close.range.end};
  if (!object && keyExpr)
    err(true, "Invalid for expression", "A key expression is only allowed in a for expression that builds an object.",
        keyExpr->range, whole);
  if (!object && group)
    err(true, "Invalid for expression", "Grouping with \"...\" is only allowed in a for expression that builds an object.",
        groupR, whole);
  if (object && !keyExpr)
    err(true, "Invalid for expression", "A for expression that builds an object needs a key expression and \"=>\".",
        valExpr->range, whole);
  auto* n = node<ForExpr>(whole);
  n->keyVar = keyVar;
  n->valVar = valVar;
  n->keyVarRange = keyR;
  n->valVarRange = valR;
  n->collection = coll;
  n->keyExpr = keyExpr;
  n->valExpr = valExpr;
  n->condExpr = cond;
  n->group = group;
  n->object = object;
  n->openRange = open.range;
  n->closeRange = close.range;
  return n;
}

// ---------------------------------------------------------------------------
// Templates

std::string_view Parser::decodeStringLit(const Token& t) {
  if (t.bytes == "$${" || t.bytes == "%%{") return t.bytes.substr(1);
  return t.bytes;
}

std::string_view Parser::decodeQuoted(const Token& t) {
  std::string_view b = t.bytes;
  if ((b.size() == 3 || b.size() == 4) && (b.substr(0, 3) == "$${" || b.substr(0, 3) == "%%{")) return b.substr(1);
  if (b.find('\\') == std::string_view::npos) return b;
  std::string out;
  out.reserve(b.size());
  Pos p = t.range.start;
  size_t i = 0;
  while (i < b.size()) {
    size_t bs = b.find('\\', i);
    if (bs == std::string_view::npos) {
      out.append(b.substr(i));
      break;
    }
    out.append(b.substr(i, bs - i));
    Pos escStart = advancePos(p, b.substr(i, bs - i));
    if (bs + 1 >= b.size()) {
      Range r{escStart, advancePos(escStart, b.substr(bs, 1))};
      err(true, "Invalid escape sequence", "A backslash needs an escape character after it.", r);
      i = bs + 1;
      p = r.end;
      break;
    }
    char c = b[bs + 1];
    size_t next = bs + 2;
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'u':
      case 'U': {
        size_t want = c == 'u' ? 4 : 8;
        size_t k = bs + 2;
        uint32_t v = 0;
        while (k < b.size() && k - (bs + 2) < want && hexVal(b[k]) >= 0) {
          v = v * 16 + uint32_t(hexVal(b[k]));
          ++k;
        }
        next = k;
        Range r{escStart, advancePos(escStart, b.substr(bs, k - bs))};
        if (k - (bs + 2) < want) {
          err(true, "Invalid escape sequence",
              c == 'u' ? "The \\u escape takes exactly four hexadecimal digits."
                       : "The \\U escape takes exactly eight hexadecimal digits.",
              r);
          out.append(b.substr(bs, k - bs));
        } else if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "U+%04X", v);
          err(true, "Invalid escape sequence",
              std::string("The code point ") + buf + " cannot be encoded in UTF-8.", r);
          out.append(b.substr(bs, k - bs));
        } else {
          appendUtf8(out, v);
        }
        break;
      }
      default: {
        char32_t cp = 0;
        int len = decodeUtf8(b, bs + 1, cp);
        if (len == 0) len = 1;
        next = bs + 1 + size_t(len);
        Range r{escStart, advancePos(escStart, b.substr(bs, next - bs))};
        err(true, "Invalid escape sequence",
            "The character \"" + std::string(b.substr(bs + 1, size_t(len))) + "\" after a backslash selects no escape.",
            r);
        out.append(b.substr(bs + 1, size_t(len)));
        break;
      }
    }
    p = advancePos(escStart, b.substr(bs, next - bs));
    i = next;
  }
  return arena_.copy(out);
}

const Expr* Parser::parseTemplate() {
  // Nesting is counted by the interpolations' expressions. Locals here are
  // references into the token list, to keep this recursive frame small.
  const Token& open = read();
  bool heredoc = open.type == TT::OHeredoc;
  if (!heredoc) {
    const Token& a = *sig_[i_];
    if (a.type == TT::CQuote || (a.type == TT::QuotedLit && sig_[i_ + 1]->type == TT::CQuote))
      return plainString(open);
  }
  pushNl(false);
  const Token& first = peek();
  size_t from = partScratch_.size();
  const Token* close = parseTemplateParts(heredoc ? TT::CHeredoc : TT::CQuote, first.range);
  popNl();
  return buildTemplate(from, open, close, first.range);
}

// "" or a quoted string of one literal run.
const Expr* Parser::plainString(const Token& open) {
  const Token& a = *sig_[i_];
  const Token& close = a.type == TT::CQuote ? a : *sig_[i_ + 1];
  const Expr* lit = a.type == TT::CQuote ? literal(LiteralType::String, Range{a.range.end, a.range.end}, {})
                                         : literal(LiteralType::String, a.range, decodeQuoted(a));
  read();
  if (a.type != TT::CQuote) read();
  auto* t = node<TemplateExpr>(Range{open.range.start, close.range.end});
  t->parts = arenaSpan<const Expr*>(arena_, &lit, 1);
  t->heredoc = false;
  t->flush = false;
  t->openRange = open.range;
  t->closeRange = close.range;
  return t;
}

const Token* Parser::parseTemplateParts(TT closer, const Range& firstInner) {
  for (;;) {
    const Token& t = peek();
    if (t.type == closer) {
      read();
      return &t;
    }
    switch (t.type) {
      case TT::QuotedLit:
      case TT::StringLit:
        literalPart(read());
        continue;
      case TT::TemplateInterp:
        parseInterpPart(firstInner);
        continue;
      case TT::TemplateControl:
        parseDirectivePart(firstInner);
        continue;
      default:
        return unterminatedTemplate(t, closer, firstInner);
    }
  }
}

// Template parts are pushed onto partScratch_ before their expressions are
// parsed and filled in by index afterwards: nested templates push and pop
// above them, and keeping the part off the stack keeps recursion frames small.
void Parser::literalPart(const Token& t) {
  RawPart p;
  p.kind = RawPart::Lit;
  p.range = t.range;
  p.text = t.type == TT::QuotedLit ? decodeQuoted(t) : decodeStringLit(t);
  partScratch_.push_back(p);
}

const Token* Parser::unterminatedTemplate(const Token& t, TT closer, const Range& firstInner) {
  err(false, "Unterminated template string", "The closing quote or heredoc marker of this template was not found.",
      t.range, Range{firstInner.start, t.range.end});
  const Token& r = recover(closer);
  return r.type == closer ? &r : nullptr;
}

const Expr* Parser::failedTerm(const Token& t) {
  if (t.type == TT::Eof)
    err(false, "Missing expression", "The input ends where an expression should start.", t.range);
  else
    err(false, "Invalid expression", "An expression was expected here; this cannot start one.", t.range);
  recovery_ = true;
  return unknownAt(t.range);
}

void Parser::parseInterpPart(const Range& firstInner) {
  const Token& o = read();
  size_t idx = partScratch_.size();
  partScratch_.emplace_back();
  partScratch_[idx].kind = RawPart::Interp;
  partScratch_[idx].openTrim = o.bytes.size() == 3;
  const Expr* e = parseExpr();
  RawPart& p = partScratch_[idx];
  p.expr = e;
  p.range = e->range;
  const Token& c = peek();
  if (c.type == TT::TemplateSeqEnd) {
    read();
    p.closeTrim = c.bytes[0] == '~';
    return;
  }
  if (c.type == TT::Eof)
    err(false, "Unclosed template interpolation",
        "The interpolation has no closing \"}\" before the end of the file.", firstInner);
  else if (c.type == TT::OQuote || c.type == TT::CQuote)
    err(false, "Unclosed template interpolation",
        "The interpolation has no closing \"}\" before the end of the string.", firstInner);
  else if (c.type == TT::Colon)
    err(false, "Extra characters in interpolation",
        "A colon is not expected here. To write \"${\" literally, escape it as \"$${\".", c.range,
        Range{firstInner.start, c.range.end});
  else
    err(false, "Extra characters in interpolation",
        "A closing \"}\" was expected here. To write \"${\" literally, escape it as \"$${\".", c.range,
        Range{firstInner.start, c.range.end});
  recover(TT::TemplateSeqEnd);
}

void Parser::parseDirectivePart(const Range& firstInner) {
  const Token& o = read();
  Range openR = o.range;
  const Token& kw = peek();
  if (kw.type != TT::Ident) {
    err(false, "Invalid template directive", "A directive keyword (\"if\", \"for\", ...) must follow \"%{\".",
        kw.range, Range{openR.start, kw.range.end});
    recover(TT::TemplateSeqEnd);
    return;
  }
  read();
  std::string_view word = kw.bytes;
  size_t idx = partScratch_.size();
  partScratch_.emplace_back();
  partScratch_[idx].openTrim = o.bytes.size() == 3;
  bool bad = false;
  if (word == "if") {
    partScratch_[idx].kind = RawPart::If;
    const Expr* e = parseExpr();
    partScratch_[idx].expr = e;
  } else if (word == "else") {
    partScratch_[idx].kind = RawPart::Else;
  } else if (word == "endif") {
    partScratch_[idx].kind = RawPart::EndIf;
  } else if (word == "endfor") {
    partScratch_[idx].kind = RawPart::EndFor;
  } else if (word == "for") {
    partScratch_[idx].kind = RawPart::For;
    parseForDirectiveHead(idx, bad);
  } else {
    errDirectiveKeyword(kw, openR);
    bad = true;
  }
  if (bad) {
    partScratch_.resize(idx);
    recover(TT::TemplateSeqEnd);
    return;
  }
  const Token& c = peek();
  if (c.type == TT::TemplateSeqEnd) {
    read();
    partScratch_[idx].closeTrim = c.bytes[0] == '~';
  } else {
    errDirectiveExtra(word, c, firstInner);
    recover(TT::TemplateSeqEnd);
  }
  RawPart& p = partScratch_[idx];
  p.range = Range{openR.start, prevRange_.end};
  if (!p.expr && (p.kind == RawPart::If || p.kind == RawPart::For)) p.expr = unknownAt(p.range);
}

void Parser::parseForDirectiveHead(size_t idx, bool& bad) {
  const Token& v1 = peek();
  if (v1.type != TT::Ident) {
    err(false, "Invalid for directive", "A variable name is required after \"for\".", v1.range);
    bad = true;
    return;
  }
  read();
  partScratch_[idx].valVar = v1.bytes;
  partScratch_[idx].valVarRange = v1.range;
  if (peek().type == TT::Comma) {
    read();
    const Token& v2 = peek();
    if (v2.type != TT::Ident) {
      err(false, "Invalid for directive", "A value variable name is required after the comma.", v2.range);
      bad = true;
      return;
    }
    read();
    partScratch_[idx].keyVar = v1.bytes;
    partScratch_[idx].keyVarRange = v1.range;
    partScratch_[idx].valVar = v2.bytes;
    partScratch_[idx].valVarRange = v2.range;
  }
  const Token& in = peek();
  if (in.type != TT::Ident || in.bytes != "in") {
    err(false, "Invalid for directive", "The \"in\" keyword is required after the variable names.", in.range);
    bad = true;
    return;
  }
  read();
  const Expr* e = parseExpr();
  partScratch_[idx].expr = e;
}

const Expr* Parser::buildTemplate(size_t from, const Token& openTok, const Token* closeTok,
                                  const Range& firstInner) {
  bool heredoc = openTok.type == TT::OHeredoc;
  bool flush = heredoc && openTok.bytes.size() > 2 && openTok.bytes[2] == '-';
  Range open = openTok.range;
  Range close = closeTok ? closeTok->range : Range{};
  Range whole{open.start, prevRange_.end};
  const Token* endTok = sig_[i_ > 0 ? i_ - 1 : 0];
  size_t n = partScratch_.size();
  // Strip markers.
  for (size_t k = from; k < n; ++k) {
    RawPart& p = partScratch_[k];
    if (p.kind != RawPart::Lit) continue;
    if (k > from && partScratch_[k - 1].kind != RawPart::Lit && partScratch_[k - 1].closeTrim)
      p.text = p.text.substr(leadingSpace(p.text));
    if (k + 1 < n && partScratch_[k + 1].kind != RawPart::Lit && partScratch_[k + 1].openTrim)
      p.text = p.text.substr(0, withoutTrailingSpace(p.text));
  }
  // Indentation removal for "<<-".
  if (flush) {
    size_t minIndent = SIZE_MAX;
    bool lineStart = true;
    for (size_t k = from; k < n; ++k) {
      const RawPart& p = partScratch_[k];
      if (lineStart) {
        if (p.kind != RawPart::Lit) {
          minIndent = 0;
        } else {
          size_t sp = leadingSpace(p.text);
          bool blankLine = sp == p.text.size() && !p.text.empty() && p.text.back() == '\n';
          if (!blankLine) {
            // count grapheme clusters of the leading space
            Pos a{}, b = advancePos(a, p.text.substr(0, sp));
            size_t cols = b.line == a.line ? size_t(b.column - a.column) : sp;
            minIndent = std::min(minIndent, cols);
          }
        }
      }
      lineStart = p.kind == RawPart::Lit && !p.text.empty() && p.text.back() == '\n';
    }
    if (minIndent != SIZE_MAX && minIndent > 0) {
      lineStart = true;
      for (size_t k = from; k < n; ++k) {
        RawPart& p = partScratch_[k];
        bool wasLineStart = lineStart;
        lineStart = p.kind == RawPart::Lit && !p.text.empty() && p.text.back() == '\n';
        if (!wasLineStart || p.kind != RawPart::Lit) continue;
        size_t sp = leadingSpace(p.text);
        bool blankLine = sp == p.text.size() && !p.text.empty() && p.text.back() == '\n';
        if (blankLine) continue;
        // remove minIndent characters of white space
        size_t cut = 0, count = 0;
        while (cut < sp && count < minIndent) {
          char32_t cp = 0;
          int len = decodeUtf8(p.text, cut, cp);
          cut += size_t(len > 0 ? len : 1);
          ++count;
        }
        p.range.start = advancePos(p.range.start, p.text.substr(0, cut));
        p.text = p.text.substr(cut);
      }
    }
  }
  // Merge adjacent literals.
  size_t out = from;
  for (size_t k = from; k < n;) {
    if (partScratch_[k].kind != RawPart::Lit) {
      partScratch_[out++] = partScratch_[k++];
      continue;
    }
    size_t e = k + 1;
    while (e < n && partScratch_[e].kind == RawPart::Lit) ++e;
    RawPart merged = partScratch_[k];
    if (e - k > 1) {
      bool contiguous = true;
      for (size_t j = k + 1; j < e; ++j)
        if (partScratch_[j - 1].text.data() + partScratch_[j - 1].text.size() != partScratch_[j].text.data() &&
            !partScratch_[j].text.empty())
          contiguous = false;
      if (contiguous) {
        size_t len = 0;
        for (size_t j = k; j < e; ++j) len += partScratch_[j].text.size();
        merged.text = std::string_view(partScratch_[k].text.data(), len);
        if (merged.text.empty()) merged.text = {};
      } else {
        strScratch_.clear();
        for (size_t j = k; j < e; ++j) strScratch_ += partScratch_[j].text;
        merged.text = arena_.copy(strScratch_);
      }
      merged.range.end = partScratch_[e - 1].range.end;
    }
    partScratch_[out++] = merged;
    k = e;
  }
  partScratch_.resize(out);
  n = out;

  if (n - from == 1 && partScratch_[from].kind == RawPart::Interp) {
    auto* w = node<TemplateWrapExpr>(whole);
    w->wrapped = partScratch_[from].expr;
    w->heredoc = heredoc;
    w->flush = flush;
    w->openRange = open;
    w->closeRange = close;
    partScratch_.resize(from);
    return w;
  }
  size_t exprFrom = exprScratch_.size();
  if (n == from) {
    Pos p = firstInner.end;
    exprScratch_.push_back(literal(LiteralType::String, Range{p, p}, {}));
  } else {
    size_t i = from;
    buildParts(i, n, 0, nullptr, endTok->range);
  }
  partScratch_.resize(from);
  auto* t = node<TemplateExpr>(whole);
  t->parts = takeExprs(exprFrom);
  t->heredoc = heredoc;
  t->flush = flush;
  t->openRange = open;
  t->closeRange = close;
  return t;
}

const Expr* Parser::makeTemplate(size_t from, Range r, bool heredoc, bool flush, Range open, Range close) {
  if (exprScratch_.size() == from) exprScratch_.push_back(literal(LiteralType::String, Range{r.end, r.end}, {}));
  auto* t = node<TemplateExpr>(Range{exprScratch_[from]->range.start, exprScratch_.back()->range.end});
  (void)r;
  t->parts = takeExprs(from);
  t->heredoc = heredoc;
  t->flush = flush;
  t->openRange = open;
  t->closeRange = close;
  return t;
}

// ctx: 0 top level, 1 if (before else), 2 if (after else), 3 for.
void Parser::buildParts(size_t& i, size_t end, int ctx, const RawPart* opener, Range endTokRange) {
  while (i < end) {
    const RawPart& p = partScratch_[i];
    switch (p.kind) {
      case RawPart::Lit:
        exprScratch_.push_back(literal(LiteralType::String, p.range, p.text));
        ++i;
        break;
      case RawPart::Interp:
        exprScratch_.push_back(p.expr);
        ++i;
        break;
      case RawPart::If: {
        ++i;
        DepthGuard guard(*this);
        if (!guard.ok) { i = end; return; }
        size_t tf = exprScratch_.size();
        buildParts(i, end, 1, &p, endTokRange);
        const Expr* trueT = makeTemplate(tf, p.range, false, false, {}, {});
        const Expr* falseT = nullptr;
        Range endR = p.range;
        if (i < end && partScratch_[i].kind == RawPart::Else) {
          endR = partScratch_[i].range;
          ++i;
          size_t ff = exprScratch_.size();
          buildParts(i, end, 2, &p, endTokRange);
          falseT = makeTemplate(ff, endR, false, false, {}, {});
        }
        if (i < end && partScratch_[i].kind == RawPart::EndIf) {
          endR = partScratch_[i].range;
          ++i;
        }
        if (!falseT) {
          size_t ff = exprScratch_.size();
          falseT = makeTemplate(ff, endR, false, false, {}, {});
        }
        auto* c = node<ConditionalExpr>(Range{p.range.start, endR.end});
        c->condition = p.expr;
        c->trueResult = trueT;
        c->falseResult = falseT;
        exprScratch_.push_back(c);
        break;
      }
      case RawPart::For: {
        ++i;
        DepthGuard guard(*this);
        if (!guard.ok) { i = end; return; }
        size_t bf = exprScratch_.size();
        buildParts(i, end, 3, &p, endTokRange);
        const Expr* body = makeTemplate(bf, p.range, false, false, {}, {});
        Range endR = p.range;
        if (i < end && partScratch_[i].kind == RawPart::EndFor) {
          endR = partScratch_[i].range;
          ++i;
        }
        auto* f = node<ForExpr>(Range{p.range.start, endR.end});
        f->keyVar = p.keyVar;
        f->valVar = p.valVar;
        f->keyVarRange = p.keyVarRange;
        f->valVarRange = p.valVarRange;
        f->collection = p.expr;
        f->keyExpr = nullptr;
        f->valExpr = body;
        f->condExpr = nullptr;
        f->group = false;
        f->object = false;
        f->openRange = p.range;
        f->closeRange = endR;
        auto* j = node<TemplateJoinExpr>(f->range);
        j->tuple = f;
        exprScratch_.push_back(j);
        break;
      }
      case RawPart::Else:
        if (ctx == 1) return;
        if (ctx == 2)
          errAt(true, "Unexpected else directive", "The \"if\" at ", opener->range, " already has its else clause.", p.range);
        else if (ctx == 3)
          err(true, "Unexpected else directive", "A \"for\" directive takes no else clause.", p.range);
        else
          err(true, "Unexpected else directive", "There is no open \"if\" for this \"else\"; the directives are unbalanced.",
              p.range);
        ++i;
        break;
      case RawPart::EndIf:
        if (ctx == 1 || ctx == 2) return;
        if (ctx == 3)
          errAt(true, "Unexpected endif directive", "An \"endfor\" is expected here for the \"for\" at ", opener->range, ".", p.range);
        else
          err(true, "Unexpected endif directive", "There is no open \"if\" for this \"endif\"; the directives are unbalanced.",
              p.range);
        ++i;
        break;
      case RawPart::EndFor:
        if (ctx == 3) return;
        if (ctx == 1 || ctx == 2)
          errAt(true, "Unexpected endfor directive", "An \"endif\" is expected here for the \"if\" at ", opener->range, ".", p.range);
        else
          err(true, "Unexpected endfor directive",
              "There is no open \"for\" for this \"endfor\"; the directives are unbalanced.", p.range);
        ++i;
        break;
    }
  }
  if (ctx == 1 || ctx == 2)
    errAt(true, "Unexpected end of template", "The \"if\" at ", opener->range, " has no matching \"endif\".", endTokRange);
  else if (ctx == 3)
    errAt(true, "Unexpected end of template", "The \"for\" at ", opener->range, " has no matching \"endfor\".", endTokRange);
}

// ---------------------------------------------------------------------------
// Absolute traversals

const ScopeTraversalExpr* Parser::parseAbsTraversal() {
  pushNl(false);
  const Token& first = peek();
  if (first.type != TT::Ident) {
    err(true, "Variable name required", "A traversal must begin with a variable name.", first.range);
    return nullptr;
  }
  read();
  Range rootR = first.range;
  size_t from = stepScratch_.size();
  Range end = rootR;
  for (;;) {
    const Token& t = peek();
    if (t.type == TT::Eof) break;
    if (t.type == TT::Dot) {
      read();
      const Token& nx = peek();
      if (nx.type == TT::Ident) {
        read();
        stepScratch_.push_back(Step{StepKind::Attr, false, Range{t.range.start, nx.range.end}, nx.bytes, nullptr});
        end = nx.range;
        continue;
      }
      if (nx.type == TT::Star)
        err(true, "Attribute name required", "A splat (\".*\") is not allowed here.", nx.range,
            Range{rootR.start, nx.range.end});
      else
        err(true, "Attribute name required", "An attribute name must follow the dot.", nx.range,
            Range{rootR.start, nx.range.end});
      break;
    }
    if (t.type == TT::OBrack) {
      read();
      const Token& nx = peek();
      const Expr* key = nullptr;
      if (nx.type == TT::Star) {
        err(true, "Attribute name required", "A splat (\"[*]\") is not allowed here.", nx.range,
            Range{rootR.start, nx.range.end});
        break;
      } else if (nx.type == TT::NumberLit) {
        read();
        key = numberLiteral(nx);
      } else if (nx.type == TT::OQuote) {
        Label l;
        parseQuotedLabel(l);
        key = literal(LiteralType::String, l.range, l.value);
      } else {
        err(true, "Index value required", "The brackets must hold a literal number or a literal string.", nx.range,
            Range{rootR.start, nx.range.end});
        break;
      }
      const Token& cb = peek();
      if (cb.type != TT::CBrack) {
        err(true, "Unclosed index brackets", "The index key must be followed by \"]\".", cb.range,
            Range{t.range.start, cb.range.end});
        break;
      }
      read();
      stepScratch_.push_back(Step{StepKind::Index, false, Range{t.range.start, cb.range.end}, {}, key});
      end = cb.range;
      continue;
    }
    err(true, "Invalid character", "An attribute access or an index was expected here.", t.range,
        Range{rootR.start, t.range.end});
    break;
  }
  auto* n = node<ScopeTraversalExpr>(Range{rootR.start, end.end});
  n->root = first.bytes;
  n->rootRange = rootR;
  n->steps = takeSteps(from);
  return n;
}

void finishDiags(Diagnostics& d, const Tokens& tokens, std::vector<Diagnostic>& parserDiags) {
  checkTokens(tokens, d);
  for (auto& x : parserDiags) d.items.push_back(std::move(x));
}

}  // namespace

File parseConfig(std::string_view text, std::string filename, Pos start) {
  File f;
  f.filename = std::move(filename);
  f.text = text;
  f.diags.filename = f.filename;
  f.arena = std::make_unique<Arena>();
  f.tokens = lex(text, start);
  Parser p(text, f.tokens, start.byte, *f.arena, f.filename);
  Range first = f.tokens.front().range;
  f.body = p.parseFile(Range{first.start, first.start});
  f.body.range.start = first.start;
  finishDiags(f.diags, f.tokens, p.diags);
  return f;
}

ParsedExpr parseExpression(std::string_view text, std::string filename, Pos start) {
  ParsedExpr r;
  r.text = text;
  r.diags.filename = std::move(filename);
  r.arena = std::make_unique<Arena>();
  r.tokens = lex(text, start);
  Parser p(text, r.tokens, start.byte, *r.arena, r.diags.filename);
  r.expr = p.parseLoneExpression();
  finishDiags(r.diags, r.tokens, p.diags);
  return r;
}

ParsedTraversal parseTraversalAbs(std::string_view text, std::string filename, Pos start) {
  ParsedTraversal r;
  r.text = text;
  r.diags.filename = std::move(filename);
  r.arena = std::make_unique<Arena>();
  r.tokens = lex(text, start);
  Parser p(text, r.tokens, start.byte, *r.arena, r.diags.filename);
  r.traversal = p.parseAbsTraversal();
  finishDiags(r.diags, r.tokens, p.diags);
  return r;
}

}  // namespace hcl
