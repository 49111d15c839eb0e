/*
 * Turns a lexed text into a syntax tree by recursive descent. The entry functions at the end lex
 * the text, run one Parser over the tokens through one of its three entry methods, then put the
 * token diagnostics ahead of the parser's. Nodes live in an arena; lists of unknown length grow on
 * shared scratch stacks and are copied out once complete, so nested constructs must cut a stack
 * back to where they found it. A stack of newline modes decides whether line breaks are tokens or
 * blanks. After an error the parser skips to a matching closer or line end and goes on, holding
 * back follow-on messages.
 */
#include "hcl/parser.h"

#include "hcl/locate.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "hcl/ident.h"
#include "hcl/inline.h"
#include "hcl/unicode.h"
#include "hcl/lexer.h"

#if defined(__GNUC__) || defined(__clang__)
#define TFH_FRAME_ADDRESS() reinterpret_cast<uintptr_t>(__builtin_frame_address(0))
#elif defined(_MSC_VER)
#include <intrin.h>
#define TFH_FRAME_ADDRESS() reinterpret_cast<uintptr_t>(_AddressOfReturnAddress())
#else
// Zero means the frame address is unknown. stackUsed() then answers 0, so the stack budget has no
// effect and the kMaxNesting bound alone limits the recursion.
#define TFH_FRAME_ADDRESS() 0
#endif

namespace hcl {
namespace {

using TT = TokenType;

// Besides the nesting bound, a parse stops when its recursion has used this
// much stack, so that it fits on a 1 MB thread stack even in builds whose
// frames are large (unoptimised, sanitizers).
constexpr uintptr_t kStackBudget = 640 * 1024;

// Compares against the ASCII digits directly. Bytes of 0x80 and above, which are negative where
// char is signed, just fail the test, whereas std::isdigit would need a cast first.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// digits ["." digits*] [("e"|"E") ["+"|"-"] digits]
bool wellFormedNumber(std::string_view s) {
  size_t i = 0, n = s.size();
  // At least one digit must come first: "" and ".5" fail here.
  if (i >= n || !isDigit(s[i])) return false;
  while (i < n && isDigit(s[i])) ++i;
  // Digits after the dot are optional, so "1." passes.
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && isDigit(s[i])) ++i;
  }
  // An exponent needs a digit after its optional sign: "2e+5" passes, while "2e" and "2e+" return
  // false at the check below.
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !isDigit(s[i])) return false;
    while (i < n && isDigit(s[i])) ++i;
  }
  // Leftover bytes make the number malformed. For "1.2.3" the scan stops at the second dot with i
  // == 3 and n == 5.
  return i == n;
}

// True for an empty string as well. buildTemplate() uses this as a shortcut: a blank is one byte
// and one column, so a run of blanks can be measured in bytes without decoding it.
bool onlyBlanks(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// One piece of a template before the directives are nested. parseTemplateParts() leaves a flat run
// of these on partScratch_, buildTemplate() trims and merges the literals in it, and buildParts()
// folds If..EndIf and For..EndFor into expression nodes.
struct RawPart {
  enum Kind : uint8_t { Lit, Interp, If, Else, EndIf, For, EndFor } kind = Lit;
  bool openTrim = false;   // "${~" / "%{~"
  // The trim flags sit on the marker, not on the text. buildTemplate() applies openTrim to the
  // literal just before this part and closeTrim to the literal just after it.
  bool closeTrim = false;  // "~}"
  Extent range{};           // literal: its text; directive: "%{" to "}"
  std::string_view text{};  // literal: decoded text
  const Expr* expr = nullptr;  // interpolation; if condition; for collection
  // Set for a For part. With a single variable only valVar is filled; with two, the first name
  // moves to keyVar.
  std::string_view keyVar{}, valVar{};
  Extent keyVarRange{}, valVarRange{};
};

// A token as the parser sees it: its index in the token list and its type,
// where a line comment that ends in a line break reads as that Newline.
// Small enough to pass and keep by value in the recursive functions.
struct Tok {
  // May differ from the type stored in the token list, because kindAt() turns a line comment that
  // ends in a line break into Newline.
  TokenType type;
  uint32_t i;
};
constexpr uint32_t kNoTok = UINT32_MAX;  // in Tok::i: no token

// State of a single parse. It keeps references to the token list, the arena and the file name, so
// all three must outlive it and stay where they are. One object serves one entry call: the newline
// stack, the recovery flags and the diagnostic count are not reset between calls.
class Parser {
 public:
  Parser(std::string_view text, const Tokens& tokens, int64_t baseByte, Arena& arena,
         const std::string& filename)
      : text_(text), toks_(tokens), base_(baseByte), arena_(arena), filename_(filename) {
    // The list always ends in Eof, so every scan forward stops there.
    i_ = skipComments(0);
    nl_.reserve(64);
    // nlTop_ already starts as true, so this push changes no mode and setNl() returns without
    // touching next_. The refresh() that follows is what fills next_ for the first time.
    pushNl(true);
    refresh();
    // The reference point for stackUsed(). Stack is counted from about here, so whatever the
    // caller had used before is not part of kStackBudget.
    stackBase_ = TFH_FRAME_ADDRESS();
  }

  std::vector<Diagnostic> diags;
  // When set, receives each finished top-level block for as long as the parser has reported no
  // diagnostic. Null means that blocks are just collected.
  TopBlockSink* sink = nullptr;
  bool dropBlocks_ = false;  // sink->dropsBlocks(), asked once

  // Moves the parser's diagnostics to the end of `d`, after those already
  // there (the lexer's), and points the syntax-error placeholders at their
  // places in `d`.
  void moveDiagsTo(Diagnostics& d) {
    // Must be taken before anything is appended. With two token diagnostics already in d, a
    // placeholder that holds index 0 becomes 2, which is where the loop below puts its message.
    // The placeholders are shifted in place, so a second call would shift them again.
    const auto shift = static_cast<int32_t>(d.items.size());
    for (SyntaxErrorExpr* n : syntaxErrors_) n->diag += shift;
    for (auto& x : diags) d.items.push_back(std::move(x));
    diags.clear();
  }

  // The body's range starts at the first token. Its lists live in
  // `attrs` and `blocks`, which the caller keeps with the tree.
  Body parseFile(std::vector<Attribute>& attrs, std::vector<Block>& blocks) {
    // The opening token is token 0 as it stands, even if it is a comment, so the file's range
    // covers leading comments. Eof as the closer lets the same loop serve files and blocks.
    parseBody(TT::Eof, Tok{toks_.type(0), 0}, kFileBody);
    // fileBody_ already holds spans into these two vectors. Moving a vector hands over its buffer
    // without moving the elements, so the spans stay valid in the caller's vectors; a copy would
    // leave them pointing at storage that dies with the parser.
    attrs = std::move(fileAttrs_);
    blocks = std::move(fileBlocks_);
    return fileBody_;
  }

  const Expr* parseLoneExpression() {
    // A lone expression has no line structure to respect, so line breaks count as blanks
    // throughout and may stand before, inside and after it.
    pushNl(false);
    const Expr* e = parseExpr();
    const Tok t = peek();
    // Reported with always == false: when the expression already failed and set recovery_, the
    // leftover tokens are a result of that and get no message of their own.
    if (t.type != TT::Eof)
      err(false, "Extra characters after expression",
          "The expression is complete here; remove what follows or join it with an operator.",
          rangeOf(t));
    popNl();
    return e;
  }

  const ScopeTraversalExpr* parseAbsTraversal();

 private:
  std::string_view text_;
  const Tokens& toks_;
  // The byte offset at which text_ starts. Ranges in the tree include it, so indexing text_ with a
  // range means subtracting it first, as plainHeredoc() does.
  int64_t base_;
  Arena& arena_;
  const std::string& filename_;
  size_t diagCount_ = 0;     // diags.size()
  // Every placeholder made, so that moveDiagsTo() can renumber their diagnostic indexes once the
  // final list is known.
  std::vector<SyntaxErrorExpr*> syntaxErrors_;
  // Stays before any line breaks that the current mode skips; next_ looks past them instead. That
  // is why a mode change can bring a skipped line break back.
  size_t i_ = 0;             // the next token; never a comment that reads as nothing
  Tok next_{TT::Eof, 0};     // what peek() gives: kept up to date as i_ and nlTop_ change
  // SIZE_MAX before the first read. Ranges that end "at the last token read" come from this, so
  // skipped line breaks and comments do not stretch them.
  size_t prev_ = SIZE_MAX;   // the last token read
  std::vector<uint8_t> nl_;  // stack of "newlines are significant" flags
  bool nlTop_ = true;        // its top
  // Set by the first error that makes the parser skip or guess, and not cleared afterwards. From
  // then on err() drops messages passed with always == false, and "erred(m) && recovery_" tells
  // callers to abandon their construct.
  bool recovery_ = false;
  // Set once the nesting limit is hit; err() then reports nothing more, as the parser is only
  // unwinding.
  bool tooDeep_ = false;
  int depth_ = 0;
  uintptr_t stackBase_ = 0;
  // The scratch vectors work as stacks shared by all nesting levels. A construct notes the size on
  // entry, pushes its items above that mark, then copies them to the arena and cuts back to the
  // mark, which leaves the enclosing construct's items intact.
  std::vector<const Expr*> exprScratch_;
  std::vector<Step> stepScratch_;
  std::vector<ObjectItem> itemScratch_;
  std::vector<RawPart> partScratch_;
  // Empty items to copy from: value-initialising these larger structs in
  // place compiles to a slow string-store instruction on some targets.
  const RawPart blankPart_{};
  const Block blankBlock_{};
  // Shared by parseQuotedLabel() and buildTemplate() to join text pieces. The result must be
  // copied to the arena before the next use, since no tree node may point into it.
  std::string strScratch_;
  // Attributes of the bodies being read, innermost last; each body's part
  // starts at attrFrom_ while it is read and is copied out at its end, so
  // every attribute list is allocated once, at its final size.
  std::vector<Attribute> attrScratch_;
  size_t attrFrom_ = 0;
  // Blocks of the bodies being read, the same way. A block being read is
  // named by its index here, as nested blocks may move the list.
  std::vector<Block> blockScratch_;
  size_t blockFrom_ = 0;
  static constexpr size_t kFileBody = SIZE_MAX;  // a body owner: the file itself
  Body fileBody_;
  std::vector<Attribute> fileAttrs_;  // the storage of fileBody_'s lists
  std::vector<Block> fileBlocks_;
  // Emptied at the start of each header instead of being used as a stack: labels hold no blocks,
  // so two headers are not open at once.
  std::vector<Label> labelScratch_;

  // ---- tokens ----
  void pushNl(bool v) {
    nl_.push_back(v);
    setNl(v);
  }
  // Restores the enclosing mode. Because i_ was not moved past skipped line breaks, they show up
  // again: in "a = (1)" followed by a line break, reading ")" leaves i_ at the break, and popping
  // back to the outer mode makes peek() return that Newline, which ends the argument.
  void popNl() {
    nl_.pop_back();
    setNl(nl_.empty() ? true : nl_.back() != 0);
  }
  HCL_ALWAYS_INLINE void setNl(bool v) {
    // next_ depends on the mode, so it is worked out again when the mode really changes; pushing
    // the mode already in force costs nothing.
    if (v == nlTop_) return;
    nlTop_ = v;
    refresh();
  }
  // The type the parser reads token j as: Comment only for a comment that
  // stands for nothing (a block comment, a line comment at the end of the
  // text); a line comment ending in a line break is a Newline.
  HCL_ALWAYS_INLINE TT kindAt(size_t j) const {
    TT t = toks_.type(j);
    if (t != TT::Comment) return t;
    return toks_.endsInLineBreak(j) ? TT::Newline : TT::Comment;
  }
  HCL_ALWAYS_INLINE size_t skipComments(size_t j) const {
    while (kindAt(j) == TT::Comment) ++j;
    return j;
  }
  HCL_ALWAYS_INLINE Tok tokAt(size_t j) const { return Tok{kindAt(j), static_cast<uint32_t>(j)}; }
  // The next token as the current newline mode reads it, worked out once
  // each time the position or the mode changes: the parser peeks at the
  // same token many times.
  HCL_ALWAYS_INLINE void refresh() {
    // Works on a copy of i_. Moving i_ itself would lose the line breaks for good, and popNl()
    // could not bring them back.
    size_t j = i_;
    if (!nlTop_)
      for (TT k = kindAt(j); k == TT::Newline || k == TT::Comment; k = kindAt(j)) ++j;
    next_ = tokAt(j);
  }
  HCL_ALWAYS_INLINE size_t peekIdx() const { return next_.i; }
  HCL_ALWAYS_INLINE Tok peek() const { return next_; }
  // The token after next, under the current newline mode, without moving. At Eof it gives Eof
  // again, as nothing lies beyond it. parseTerm() needs it to tell a call from a plain name.
  Tok peek2() const {
    size_t j = peekIdx();
    if (toks_.type(j) == TT::Eof) return tokAt(j);
    j = skipComments(j + 1);
    if (!nlTop_)
      for (TT k = kindAt(j); k == TT::Newline || k == TT::Comment; k = kindAt(j)) ++j;
    return tokAt(j);
  }
  HCL_ALWAYS_INLINE Tok read() {
    const Tok t = next_;
    prev_ = t.i;
    // Eof is not consumed: reading at the end returns it again and again, so a loop that reads
    // until it finds a closer must test for Eof itself.
    if (t.type == TT::Eof) {
      i_ = t.i;
      return t;
    }
    size_t j = t.i + 1;
    TT k = kindAt(j);
    while (k == TT::Comment) k = kindAt(++j);
    i_ = j;
    // The token after is known already unless line breaks are to be skipped.
    if (nlTop_ || k != TT::Newline) next_ = Tok{k, static_cast<uint32_t>(j)};
    else refresh();
    return t;
  }
  // The range of the last token read; before the first, empty at its start.
  Extent prevRange() const {
    if (prev_ != SIZE_MAX) return extentOfToken(prev_);
    const Offset s = extentOfToken(0).start;
    return Extent{s, s};
  }
  Offset prevEnd() const { return prevRange().end; }

  HCL_ALWAYS_INLINE Extent extentOfToken(size_t i) const {
    // Turns an offset within the text into one that counts from base_. A token at offset 5 of a
    // text lexed from byte 100 starts at 105. positionAt() expects offsets on the same count.
    const auto s = static_cast<uint32_t>(base_ + static_cast<int64_t>(toks_.offset(i)));
    return Extent{Offset{s}, Offset{s + static_cast<uint32_t>(toks_.length(i))}};
  }
  HCL_ALWAYS_INLINE Extent rangeOf(Tok t) const { return extentOfToken(t.i); }
  HCL_ALWAYS_INLINE Offset startOf(Tok t) const { return rangeOf(t).start; }
  HCL_ALWAYS_INLINE Offset endOf(Tok t) const { return rangeOf(t).end; }
  HCL_ALWAYS_INLINE std::string_view bytesOf(Tok t) const { return toks_.bytes(t.i); }

  std::string_view source(const Extent& r) const { return rangeSource(text_, r, base_); }

  // ---- diagnostics ----
  // Out of line and without std::string parameters, so that the recursive
  // functions that report errors keep small stack frames.
  HCL_NOINLINE void err(bool always, const char* summary, std::string_view detail, const Extent& subject) {
    // Checked before always, so after the nesting error even the unconditional messages are
    // dropped. Messages dropped here are not counted either, so erred() does not see them.
    if (tooDeep_) return;
    // Pass always == true for mistakes that are certain whatever came before, and false for those
    // that an earlier recovery could have caused.
    if (!always && recovery_) return;
    diags.push_back(Diagnostic{Severity::error, summary, std::string(detail), full(subject), std::nullopt});
    ++diagCount_;
  }
  HCL_NOINLINE void err(bool always, const char* summary, std::string_view detail, const Extent& subject,
                        const Extent& context) {
    if (tooDeep_) return;
    if (!always && recovery_) return;
    diags.push_back(Diagnostic{Severity::error, summary, std::string(detail), full(subject), full(context)});
    ++diagCount_;
  }
  HCL_NOINLINE void errDuplicate(const Attribute& a, const Attribute& first) {
    err(true, "Duplicate argument",
        "The argument \"" + std::string(a.name) + "\" was already set at " + at(first.nameRange) +
            "; each argument may be set only once.",
        a.nameRange);
  }
  HCL_NOINLINE void errNestedInOneLine(const Tok id, const Tok nx) {
    err(true, "Invalid single-line block",
        "A single-line block holds just one argument, so \"" + std::string(bytesOf(id)) +
            "\" cannot start a nested block here. Set an argument with \"=\", or put the nested "
            "block on a line of its own.",
        Extent{rangeOf(id).start, rangeOf(nx).end});
  }
  HCL_NOINLINE void errLegacyIndex(const Tok nx) {
    // The callers have checked that there is a dot. In "a.0.1" the number token is "0.1", which
    // splits into "0" and "1" for the suggested "[0][1]".
    size_t d = bytesOf(nx).find('.');
    std::string a(bytesOf(nx).substr(0, d)), b(bytesOf(nx).substr(d + 1));
    err(true, "Invalid legacy index syntax",
        "Two legacy indexes cannot be chained like this; write [" + a + "][" + b + "] instead.", rangeOf(nx));
  }
  HCL_NOINLINE void errDirectiveKeyword(const Tok kw, Tok open) {
    const Extent openR = rangeOf(open);
    std::string_view word = bytesOf(kw);
    std::string detail = "There is no directive \"" + std::string(word) + "\".";
    for (const char* k : {"if", "for", "else", "endif", "endfor"}) {
      // The first keyword in the list at a distance below 3 is suggested, not the closest, so the
      // list order decides when several are near.
      if (editDistance(word, k) < 3) {
        detail += std::string(" Did you mean \"") + k + "\"?";
        break;
      }
    }
    err(false, "Invalid template control keyword", detail, rangeOf(kw), Extent{openR.start, rangeOf(kw).end});
  }
  HCL_NOINLINE void errDirectiveExtra(std::string_view word, const Tok c, const Tok firstInner) {
    err(false, "Extra characters in directive",
        "A closing \"}\" was expected to end the \"" + std::string(word) + "\" directive.", rangeOf(c),
        Extent{startOf(firstInner), endOf(c)});
  }
  HCL_NOINLINE void errAt(bool always, const char* summary, const char* before, const Extent& r, const char* after,
                          const Extent& subject) {
    err(always, summary, std::string(before) + at(r) + after, subject);
  }
  std::string at(const Extent& r) const { return rangeText(filename_, full(r)); }
  // Lines and columns are worked out only for what a message shows.
  Range full(const Extent& r) const { return rangeAt(toks_, r); }

  // Counts one nesting level for the lifetime of a recursive call. enter() adds the level before
  // it tests the limits, so the destructor takes it off whether or not ok is true. When ok is
  // false the caller must return without recursing further.
  struct DepthGuard {
    Parser& p;
    bool ok;
    explicit DepthGuard(Parser& parser) : p(parser), ok(parser.enter()) {}
    ~DepthGuard() { --p.depth_; }
  };
  bool enter() {
    ++depth_;
    // Fails at whichever limit comes first: the level count, the stack used, or an earlier
    // failure. The last keeps the parser from descending again while it unwinds.
    if (depth_ <= kMaxNesting && !tooDeep_ && stackUsed() < kStackBudget) return true;
    return stopTooDeep();
  }
  uintptr_t stackUsed() const {
    uintptr_t here = TFH_FRAME_ADDRESS();
    if (here == 0 || stackBase_ == 0) return 0;
    // The absolute distance, so that it does not matter in which direction the stack grows.
    return here < stackBase_ ? stackBase_ - here : here - stackBase_;
  }
  HCL_NOINLINE bool stopTooDeep() {
    // err() must run before tooDeep_ is set, since it stays silent afterwards. The position is
    // taken first as well, because the jump to Eof below would move the message to the end of the
    // text.
    if (!tooDeep_) {
      const Tok t = peek();
      err(true, "Nesting too deep",
          "Brackets, blocks and templates may be nested at most " + std::to_string(kMaxNesting) +
              " levels deep.",
          rangeOf(t));
      tooDeep_ = true;
    }
    recovery_ = true;
    // The last token is Eof, and the body, list and template loops give up there, so the whole
    // recursion unwinds without a special path in each function.
    i_ = toks_.size() - 1;  // stop: every construct ends at Eof
    refresh();
    return false;
  }

  // ---- recovery ----
  static TT openerOf(TT closer) {
    // Invalid stands for a closer without an opener. recover() is also called with Eof, which
    // lands there. TemplateSeqEnd names just one of its two openers; recover() adds the other.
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

  // Skips to the closer that matches an opener already read, and returns it, or Eof if there is
  // none. Pairs of the same kind in between are counted: from inside a call, skipping "x, f(y),
  // z)" goes to nest 1 at "(", back to 0 at the first ")", and returns the last one. Other bracket
  // kinds are not tracked.
  HCL_NOINLINE Tok recover(TT end) {
    recovery_ = true;
    TT start = openerOf(end);
    int64_t nest = 0;
    for (;;) {
      const Tok t = read();
      if (t.type == TT::Eof) return t;
      // Both "${" and "%{" are closed by the same token type, so either must raise the count when
      // skipping to a template sequence's end.
      if (t.type == start || (end == TT::TemplateSeqEnd && t.type == TT::TemplateControl)) {
        ++nest;
      } else if (t.type == end) {
        if (nest == 0) return t;
        --nest;
      }
    }
  }

  // For errors before the opener was reached: skips forward to it and then past its partner.
  // callHead() uses it to drop a whole argument list along with a bad function name.
  HCL_NOINLINE Tok recoverOver(TT open) {
    for (;;) {
      const Tok t = read();
      if (t.type == TT::Eof) return t;
      if (t.type == open) break;
    }
    return recover(closerOf(open));
  }

  // Skips to the end of the current item: the first line break outside all brackets, quotes and
  // templates opened on the way. The break is consumed, so the body loop starts at the next line.
  // It needs the mode in which line breaks are tokens, as read() would pass over them otherwise.
  HCL_NOINLINE void recoverAfterBodyItem() {
    recovery_ = true;
    std::vector<TT> open;
    for (;;) {
      const Tok t = read();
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
          // Drops unclosed openers on top until one matches. In "( [ )" the ")" discards the "["
          // and then closes the "(". A closer without any partner empties the stack, so the next
          // line break ends the skip.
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
  T* node(Extent r) {
    // Fills in kind, which casts and switches over the tree rely on, and the range. The pointer is
    // mutable so that the maker can set the rest; the tree then refers to the node as const.
    T* n = arena_.make<T>();
    n->kind = T::Kind;
    n->range = r;
    return n;
  }
  // The placeholder for what the diagnostic just reported could not parse.
  const Expr* syntaxError(Extent r) {
    auto* n = node<SyntaxErrorExpr>(r);
    // The index of the newest diagnostic, so err() must come just before this call. The index
    // counts within the parser's own list until moveDiagsTo() shifts it.
    n->diag = static_cast<int32_t>(diags.size()) - 1;
    syntaxErrors_.push_back(n);
    return n;
  }
  const LiteralExpr* literal(LiteralType type, Extent r, std::string_view text, bool b = false) {
    auto* n = node<LiteralExpr>(r);
    n->type = type;
    n->boolValue = b;
    n->text = text;
    return n;
  }
  // Stands in for an expression that could not be read, so that the parse functions can return a
  // node with a range instead of null.
  const Expr* unknownAt(Extent r) { return literal(LiteralType::Unknown, r, {}); }

  // Out of line, taking tokens by value: the recursive functions call these
  // instead of building ranges themselves, which keeps their frames small.
  HCL_NOINLINE const Expr* unknownAtTok(Tok t) { return unknownAt(rangeOf(t)); }
  HCL_NOINLINE void setRange(Extent& dst, Tok t) { dst = rangeOf(t); }
  HCL_NOINLINE void setToPrevRange(Extent& dst) { dst = prevRange(); }
  HCL_NOINLINE void errTok(bool always, const char* summary, const char* detail, Tok subject) {
    err(always, summary, detail, rangeOf(subject));
  }
  // With the context from the start of `from` to the end of the subject.
  HCL_NOINLINE void errTokFrom(bool always, const char* summary, const char* detail, Tok subject, Tok from) {
    err(always, summary, detail, rangeOf(subject), Extent{startOf(from), endOf(subject)});
  }
  HCL_NOINLINE void errTokFromPos(bool always, const char* summary, const char* detail, Tok subject,
                                  const Offset& from) {
    err(always, summary, detail, rangeOf(subject), Extent{from, endOf(subject)});
  }

  // Moves the items from the mark up to the top of the scratch stack into an arena array of
  // exactly that size, and cuts the stack back to the mark. Everything pushed above the mark by
  // nested constructs must be gone by now, or it would end up in this list.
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

  // diags.size(), kept as a count (err() is the only place that adds):
  // marks are taken around every expression.
  size_t mark() const { return diagCount_; }
  // True when a diagnostic was added since mark m. Most callers also test recovery_: a malformed
  // number, for one, is reported without setting it, and parsing can simply go on after that
  // token.
  bool erred(size_t m) const { return diagCount_ > m; }

  // ---- bodies ----
  void parseBody(TT end, Tok open, size_t owner);
  HCL_NOINLINE void bodyError(Tok bad, TT end, Tok open);
  HCL_NOINLINE void finishBody(size_t owner, Tok open, size_t outerFrom, size_t outerBlockFrom);
  HCL_NOINLINE void bodyAttribute(Tok ident, std::unique_ptr<std::unordered_map<std::string_view, size_t>>& index);
  HCL_NOINLINE size_t blockHeader(Tok type, bool depthOk);
  HCL_NOINLINE void oneLineBlock(Tok type, Tok ob, Block& blk);
  HCL_NOINLINE void finishBlock(Tok type, Block& blk);
  HCL_ALWAYS_INLINE void parseBodyItem(std::unique_ptr<std::unordered_map<std::string_view, size_t>>& index);
  HCL_ALWAYS_INLINE bool parseAttribute(const Tok name, bool oneLine, Attribute& out);
  HCL_NOINLINE void parseBlock(const Tok type);
  HCL_NOINLINE bool parseQuotedLabel(Label& out);
  // Whether the next expression is of the most common kinds: one number,
  // plain string or name, or a name followed by attribute names
  // (`var.region`), with nothing after it that would continue it (an
  // operator, "?", a call's "(", a step). Such an expression is read without
  // going through every level of the grammar, which would find nothing more.
  // Returns the index of the token after the term, or 0.
  HCL_ALWAYS_INLINE size_t simpleTermEnd() const {
    // For "var.region" at tokens 4 to 6 followed by a line break, the loop moves after from 5 to
    // 7, and 7 is returned where line breaks count. Nothing is consumed here. Zero can mean "not
    // simple", since a term takes at least one token and after is therefore 1 or more.
    const Tok v = next_;
    size_t after;  // the token after the term
    if (v.type == TT::NumberLit) {
      after = v.i + 1;
    } else if (v.type == TT::Ident) {
      after = v.i + 1;
      // Attribute steps with nothing (no comment) between their tokens.
      while (toks_.type(after) == TT::Dot && toks_.type(after + 1) == TT::Ident) after += 2;
      // A keyword with steps is a traversal of a literal: the general path.
      if (after != v.i + 1 && isLiteralKeyword(bytesOf(v))) return 0;
    } else if (v.type == TT::OQuote) {
      const size_t close = plainStringClose(v.i);
      if (close == 0) return 0;
      after = close + 1;
    } else {
      return 0;
    }
    TT k = toks_.type(after);
    // A comment that stands for nothing is looked past just to judge what follows it. The returned
    // index remains that of the token right behind the term, because simpleTerm() derives the
    // term's length from it.
    if (k == TT::Comment) k = kindAt(skipComments(after));
    // Where line breaks are skipped, what follows one may continue the
    // expression: the general path looks.
    if (k == TT::Newline) return nlTop_ ? after : 0;
    return kEndsTerm[static_cast<size_t>(k)] ? after : 0;
  }
  // Token types after which a term is a whole expression.
  static constexpr auto kEndsTerm = [] {
    // Indexed by the numeric token type, so the values must stay below 64. A new operator or
    // postfix token has to be added to the list below; otherwise the short path would take "a" for
    // the whole expression and leave the operator behind.
    std::array<bool, 64> t{};
    t.fill(true);
    for (TT c : {TT::Dot, TT::OBrack, TT::OParen, TT::DoubleColon, TT::Question, TT::Or, TT::And, TT::EqualOp,
                 TT::NotEqual, TT::LessThan, TT::LessThanEq, TT::GreaterThan, TT::GreaterThanEq, TT::Plus,
                 TT::Minus, TT::Star, TT::Slash, TT::Percent})
      t[static_cast<size_t>(c)] = false;
    return t;
  }();
  static bool isLiteralKeyword(std::string_view name) {
    return name == "true" || name == "false" || name == "null";
  }
  HCL_ALWAYS_INLINE const Expr* simpleTerm(size_t after);
  HCL_NOINLINE const Expr* traversalTerm(Tok root, size_t after);
  // The closing quote's index when the quoted string opened at token `open`
  // is empty or one run of text, else 0. (Nothing else, no comment or line
  // break, stands between the tokens of a quoted string.)
  HCL_ALWAYS_INLINE size_t plainStringClose(size_t open) const {
    const TT a = toks_.type(open + 1);
    if (a == TT::CQuote) return open + 1;
    if (a == TT::QuotedLit && toks_.type(open + 2) == TT::CQuote) return open + 2;
    return 0;
  }

  // ---- expressions ----
  const Expr* parseExpr();
  HCL_NOINLINE const Expr* parseTernaryRest(const Expr* cond, size_t m);
  const Expr* parseBinary(int minLevel);
  HCL_NOINLINE const Expr* makeBinary(BinaryOp op, const Expr* lhs, const Expr* rhs, Tok opTok);
  const Expr* parseUnary();
  HCL_NOINLINE const Expr* makeUnary(Tok opTok, const Expr* operand);
  HCL_NOINLINE const Expr* identTerm(Tok t);
  HCL_NOINLINE const Expr* parseTerm();
  // State of one postfix chain. cur is the expression built so far without the steps still waiting
  // on stepScratch_, while curRange already covers them. travStart means something only while
  // pending is true. Anything that wraps cur must call flushSteps() first.
  struct Postfix {
    const Expr* cur;
    size_t travStart;
    bool pending;
    Extent curRange;
  };
  const Expr* parsePostfix(const Expr* e);
  HCL_NOINLINE void flushSteps(Postfix& st);
  HCL_NOINLINE void addStep(Postfix& st, const Step& s);
  HCL_NOINLINE bool dotStep(Postfix& st);
  HCL_NOINLINE bool bracketStep(Postfix& st);
  HCL_NOINLINE SplatExpr* splatStart(Postfix& st, Tok ob);
  HCL_NOINLINE void indexStep(Postfix& st, Tok ob, const Expr* key);
  HCL_NOINLINE const Expr* parseAttrSplat(const Expr* source, Extent dotRange, const Tok star);
  HCL_NOINLINE const Expr* parseParens();
  HCL_NOINLINE const Expr* makeParens(Tok open, const Expr* inner, Tok close);
  HCL_NOINLINE const Expr* callHead();
  HCL_NOINLINE const Expr* parseCall();
  HCL_NOINLINE void finishCall(FunctionCallExpr* n, bool closed, size_t from);
  HCL_NOINLINE bool callRecover(FunctionCallExpr* n);
  HCL_NOINLINE bool callBadSeparator(FunctionCallExpr* n, const Tok sep);
  HCL_NOINLINE const Expr* parseTuple();
  HCL_NOINLINE const Expr* makeTuple(Tok open, Tok close, size_t from);
  HCL_NOINLINE const Expr* parseObject();
  HCL_NOINLINE const ObjectConsKeyExpr* objectKey(const Expr* k, bool paren);
  HCL_NOINLINE void pushItem(const ObjectConsKeyExpr* key, const Expr* value, Tok eq);
  HCL_NOINLINE void objectSeparatorError(Tok eq, Tok open);
  HCL_NOINLINE const Expr* makeObject(Tok open, Tok close, size_t from);
  HCL_NOINLINE const Expr* parseFor(const Tok open, bool object);
  // What a for expression has read, kept while the next part is parsed.
  struct ForParts {
    Tok v1, v2, group;  // v2, group: i == kNoTok when absent
    const Expr* coll;
    const Expr* keyExpr;
    const Expr* valExpr;
    const Expr* cond;
  };
  HCL_NOINLINE const Expr* forFail(const char* detail, Tok t, Tok open, TT closer);
  HCL_NOINLINE const Expr* forRecovered(Tok open, TT closer);
  HCL_NOINLINE const Expr* makeFor(Tok open, Tok close, bool object, const ForParts& fp);
  HCL_NOINLINE const Expr* parseTemplate();
  HCL_NOINLINE const Expr* plainString(const Tok open, size_t closeIdx);
  // Whether the heredoc opener `open` is "<<-", whose lines lose their
  // common indentation.
  bool flushHeredoc(Tok open) const { return bytesOf(open).size() > 2 && bytesOf(open)[2] == '-'; }
  size_t plainHeredocClose(size_t open) const;
  HCL_NOINLINE const Expr* plainHeredoc(const Tok open, size_t close);
  HCL_ALWAYS_INLINE const Expr* oneLiteralTemplate(const Expr* lit, Tok open, Tok close, bool heredoc);
  HCL_NOINLINE void literalPart(const Tok t);
  HCL_NOINLINE Tok unterminatedTemplate(const Tok t, TT closer, const Tok firstInner);
  HCL_NOINLINE const Expr* failedTerm(const Tok t);
  HCL_NOINLINE Tok parseTemplateParts(TT closer, const Tok firstInner);
  HCL_NOINLINE void parseInterpPart(const Tok firstInner);
  HCL_NOINLINE void interpCloseError(Tok c, Tok firstInner);
  HCL_NOINLINE void parseDirectivePart(const Tok firstInner);
  HCL_NOINLINE void finishDirective(size_t idx, Tok open);
  HCL_NOINLINE void parseForDirectiveHead(size_t idx, bool& bad);
  HCL_NOINLINE bool forDirectiveVars(size_t idx);
  HCL_NOINLINE const Expr* buildTemplate(size_t from, const Tok openTok, const Tok closeTok, const Tok firstInner);
  HCL_NOINLINE void buildParts(size_t& i, size_t end, int ctx, const RawPart* opener, Extent endTokRange);
  HCL_NOINLINE const Expr* makeTemplate(size_t from, Extent r, bool heredoc, bool flush, Extent open, Extent close);

  HCL_NOINLINE std::string_view decodeQuoted(const Tok t);
  std::string_view decodeStringLit(const Tok t);
  HCL_NOINLINE const Expr* numberLiteral(const Tok t);
};

// ---------------------------------------------------------------------------
// Bodies

void Parser::parseBody(TT end, Tok open, size_t owner) {
  // Stays null until the body has 16 distinct attributes, so small bodies pay nothing for the
  // duplicate check.
  std::unique_ptr<std::unordered_map<std::string_view, size_t>> index;  // made for large bodies
  const size_t outerFrom = attrFrom_;
  const size_t outerBlockFrom = blockFrom_;
  // From here on, the lists' tails belong to this body. The outer starts are kept in locals and
  // put back by finishBody().
  attrFrom_ = attrScratch_.size();
  blockFrom_ = blockScratch_.size();
  for (;;) {
    const Tok t = peek();
    // Tested first, so that Eof ends a file normally, while in a block, whose closer is a brace,
    // Eof falls through to bodyError().
    if (t.type == end) {
      read();
      break;
    }
    if (t.type == TT::Newline) {
      read();
      continue;
    }
    if (t.type == TT::Ident) {
      parseBodyItem(index);
      continue;
    }
    // After a stray token the body is given up: bodyError() skips to its closer, and finishBody()
    // still keeps the items read before the error.
    bodyError(read(), end, open);
    break;
  }
  finishBody(owner, open, outerFrom, outerBlockFrom);
}

void Parser::bodyError(Tok bad, TT end, Tok open) {
  if (!recovery_) {
    if (bad.type == TT::OQuote) {
      err(false, "Quoted argument name", "Argument names are written without quotes.", rangeOf(bad));
    } else if (bad.type == TT::Eof && end == TT::CBrace) {
      err(false, "Unclosed block", "The block has no closing brace before the end of the file.", rangeOf(open));
    } else {
      err(false, "Argument or block definition expected",
          "An argument or a block definition was expected here.", rangeOf(bad));
    }
  }
  // For a block this skips to the closing brace, so the enclosing body can go on after it. For the
  // file the closer is Eof, so the rest of the text is skipped.
  if (bad.type != TT::Eof && bad.type != end) recover(end);
}

void Parser::finishBody(size_t owner, Tok open, size_t outerFrom, size_t outerBlockFrom) {
  if (owner == kFileBody) {
    // The working lists hold just the file's own items now: they become its
    // lists as they are, without a copy (the top level of a large file is
    // most of the tree's lists).
    fileAttrs_ = std::move(attrScratch_);
    fileBlocks_ = std::move(blockScratch_);
    // The last token read is normally Eof, so the range reaches the end of the text.
    fileBody_.range = Extent{startOf(open), prevEnd()};
    fileBody_.attributes = spanOver(fileAttrs_.data(), fileAttrs_.size());
    fileBody_.blocks = spanOver(fileBlocks_.data(), fileBlocks_.size());
    attrScratch_.clear();
    blockScratch_.clear();
    attrFrom_ = outerFrom;
    blockFrom_ = outerBlockFrom;
    return;
  }
  // Both copies must be made before the lists are cut. The owner sits below blockFrom_, as it was
  // pushed before its body began, so the cut leaves it in place.
  Span<Attribute> attrs = arenaSpan(arena_, attrScratch_.data() + attrFrom_, attrScratch_.size() - attrFrom_);
  Span<Block> blocks = arenaSpan(arena_, blockScratch_.data() + blockFrom_, blockScratch_.size() - blockFrom_);
  attrScratch_.resize(attrFrom_);
  attrFrom_ = outerFrom;
  blockScratch_.resize(blockFrom_);
  blockFrom_ = outerBlockFrom;
  // The owner is looked up only now: the list no longer grows for this body.
  Body& body = blockScratch_[owner].body;
  body.range = Extent{startOf(open), prevEnd()};
  body.attributes = attrs;
  body.blocks = blocks;
}

// One token after the name decides: "=" makes it an argument; a quote, another name or "{" makes
// it a block. Thus "a = 1" goes to bodyAttribute(), and both "a {" and "a b {" go to parseBlock().
// Anything else is an error that costs the rest of the item.
void Parser::parseBodyItem(std::unique_ptr<std::unordered_map<std::string_view, size_t>>& index) {
  const Tok ident = read();
  const Tok next = peek();
  if (next.type == TT::Equal) {
    bodyAttribute(ident, index);
    return;
  }
  if (next.type == TT::OQuote || next.type == TT::Ident || next.type == TT::OBrace) {
    parseBlock(ident);
    return;
  }
  errTok(true, "Argument or block definition expected",
         "An argument or a block definition was expected here. An argument is set with \"=\".", ident);
  recoverAfterBodyItem();
}

void Parser::bodyAttribute(Tok ident, std::unique_ptr<std::unordered_map<std::string_view, size_t>>& index) {
  // The body's attributes so far are attrScratch_[attrFrom_, end).
  const size_t from = attrFrom_;
  attrScratch_.emplace_back();
  // The new entry is filled in place through a reference. That holds because expressions contain
  // no bodies, so nothing is added to attrScratch_ while the value is parsed.
  parseAttribute(ident, false, attrScratch_.back());
  const size_t n = attrScratch_.size() - 1 - from;  // attributes before this one
  const Attribute& a = attrScratch_.back();
  const Attribute* first = nullptr;
  // With fewer than 16 earlier attributes a plain scan will do. The 17th attribute finds n == 16,
  // builds the map from those before it, and later ones are looked up there.
  if (n < 16) {
    for (size_t k = from; k < from + n; ++k)
      if (attrScratch_[k].name == a.name) {
        first = &attrScratch_[k];
        break;
      }
  } else {
    if (!index) {
      index = std::make_unique<std::unordered_map<std::string_view, size_t>>();
      // Positions are stored relative to the body's start, not as pointers, because attrScratch_
      // may reallocate as it grows. The keys are views of the source text and are not affected by
      // that.
      for (size_t k = 0; k < n; ++k) index->emplace(attrScratch_[from + k].name, k);
    }
    auto it = index->find(a.name);
    if (it != index->end()) first = &attrScratch_[from + it->second];
  }
  if (first) {
    // The message must be made before the pop, as a refers to the entry being removed. The first
    // definition wins; the later one leaves the list but its value has been parsed and checked.
    errDuplicate(a, *first);
    attrScratch_.pop_back();
    return;
  }
  if (index) index->emplace(a.name, n);
}

// The caller has seen the "=" already. For an argument on its own line the line break is consumed
// too; with oneLine the next token is left for oneLineBlock() to judge. False means that the value
// failed and the rest of the item has been skipped.
bool Parser::parseAttribute(const Tok name, bool oneLine, Attribute& a) {
  a.name = bytesOf(name);
  a.nameRange = rangeOf(name);
  const Tok eq = read();
  a.equalsRange = rangeOf(eq);
  size_t m = mark();
  a.expr = parseExpr();
  // Taken before the line break is read, so the argument's range ends with its value.
  Extent end = prevRange();
  a.range = Extent{rangeOf(name).start, end.end};
  // An error without recovery_, such as a malformed number, leaves the position right after the
  // value, so the normal check for a line end still applies.
  if (erred(m) && recovery_) {
    recoverAfterBodyItem();
    return false;
  }
  if (oneLine) return true;
  const Tok t = peek();
  if (t.type != TT::Newline && t.type != TT::Eof) {
    if (t.type == TT::Comma)
      err(false, "Unexpected comma after argument",
          "Arguments are separated by line breaks, not commas.", rangeOf(t), Extent{rangeOf(name).start, rangeOf(t).end});
    else
      err(false, "Missing newline after argument", "An argument definition must end with a line break.",
          rangeOf(t), Extent{rangeOf(name).start, rangeOf(t).end});
    recoverAfterBodyItem();
    return true;
  }
  read();
  return true;
}

// The expression simpleTermEnd() found, ending before token `after`.
const Expr* Parser::simpleTerm(size_t after) {
  const Tok v = read();
  if (v.type == TT::NumberLit) return numberLiteral(v);
  // simpleTermEnd() accepts a number, a name or a plain string, so what is left is the string,
  // whose closing quote is the token just before after.
  if (v.type != TT::Ident) return plainString(v, after - 1);
  if (after == v.i + 1) return identTerm(v);
  return traversalTerm(v, after);
}

// name.attr.attr... up to token `after`, the root read: the traversal the
// postfix loop would build.
const Expr* Parser::traversalTerm(Tok v, size_t after) {
  // Each step is a dot and a name. With the root at token 4 of "var.a.b", after is 9, so (9 - 4 -
  // 1) / 2 gives 2 steps. The caller handles a name without steps, so n is at least 1 and steps[n
  // - 1] exists.
  const size_t n = (after - v.i - 1) / 2;
  // The number of steps is known beforehand, so they are written straight into the arena without
  // passing through stepScratch_.
  Step* steps = static_cast<Step*>(arena_.allocate(sizeof(Step) * n, alignof(Step)));
  for (size_t k = 0; k < n; ++k) {
    const Tok dot = read();
    const Tok name = read();
    steps[k] = Step{StepKind::Attr, false, Extent{startOf(dot), endOf(name)}, bytesOf(name), nullptr};
  }
  auto* t = node<ScopeTraversalExpr>(Extent{startOf(v), steps[n - 1].range.end});
  t->root = bytesOf(v);
  t->rootRange = rangeOf(v);
  t->steps = spanOver<Step>(steps, n);
  return t;
}

bool Parser::parseQuotedLabel(Label& out) {
  {
    // The common label: one run of text, or none, between the quotes.
    const size_t j = peekIdx();
    if (const size_t close = plainStringClose(j); close != 0) {
      const Tok oq = read();
      out.value = close == j + 1 ? std::string_view{} : decodeQuoted(read());
      const Tok cq = read();
      out.range = Extent{rangeOf(oq).start, rangeOf(cq).end};
      return true;
    }
  }
  const Tok oq = read();
  // One piece is the usual case even here, and it is kept as a view. strScratch_ comes into use
  // with the second: for pieces "a", "b", "c" single holds "a", then the scratch becomes "ab" and
  // "abc".
  strScratch_.clear();
  std::string_view single;
  int lits = 0;
  for (;;) {
    const Tok t = peek();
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
          rangeOf(t), Extent{rangeOf(oq).start, rangeOf(t).end});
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
          rangeOf(t), Extent{rangeOf(oq).start, rangeOf(t).end});
      read();
      break;
    }
    read();
    err(true, "Invalid label", "This does not belong in a label.", rangeOf(t), Extent{rangeOf(oq).start, rangeOf(t).end});
    recover(TT::CQuote);
    break;
  }
  // A view of the source or of a decoded copy can be used as it is; joined text sits in the shared
  // scratch string and has to move to the arena.
  out.value = lits <= 1 ? single : arena_.copy(strScratch_);
  out.range = Extent{rangeOf(oq).start, prevEnd()};
  return true;
}

void Parser::parseBlock(const Tok type) {
  DepthGuard guard(*this);
  // The block is built in place in blockScratch_; nested blocks may move
  // that list, so the block is named by its index across the nested body.
  const bool top = sink && blockFrom_ == 0;
  // Taken before anything of the block is allocated, so that rewinding to it releases the labels,
  // bodies and expressions of this block and nothing older.
  const Arena::Mark start = arena_.mark();
  const size_t bi = blockHeader(type, guard.ok);
  if (bi == SIZE_MAX) return;
  const Tok ob = read();
  setRange(blockScratch_[bi].openBraceRange, ob);
  const Tok first = peek();
  // A line break, "}" or the end of input after the brace means the multi-line form, so "{}" is
  // read as an empty body. Anything else on the same line must be the one-argument form.
  if (first.type == TT::Newline || first.type == TT::CBrace || first.type == TT::Eof) {
    parseBody(TT::CBrace, ob, bi);
    // The last token that parseBody() read: the closing brace, or Eof when the brace is missing.
    setToPrevRange(blockScratch_[bi].closeBraceRange);
  } else {
    oneLineBlock(type, ob, blockScratch_[bi]);
  }
  finishBlock(type, blockScratch_[bi]);
  // Only the file's own body starts its blocks at the front of the list.
  if (top && diags.empty()) {
    // The sink must see the block before it is dropped: after the rewind the labels and body it
    // refers to no longer exist.
    sink->block(blockScratch_[bi]);
    // Nothing made since the mark is referred to from outside the block
    // while there are no diagnostics (error placeholders come with one).
    if (dropBlocks_) {
      blockScratch_.resize(bi);
      arena_.rewind(start);
    }
  }
}

// The type and labels of a block, up to its opening brace: the new block's index
// in blockScratch_, or SIZE_MAX when there is no brace to go on with.
size_t Parser::blockHeader(Tok type, bool depthOk) {
  const size_t bi = blockScratch_.size();
  // The entry stays on the list even if the header fails, so the tree keeps the block's type and
  // the labels read so far. The reference to it holds through this function because nothing here
  // adds another block.
  blockScratch_.push_back(blankBlock_);
  Block& blk = blockScratch_.back();
  blk.type = bytesOf(type);
  blk.typeRange = rangeOf(type);
  if (!depthOk) {
    // No braces were read, so every range falls back to the type name. Messages about the block
    // then still point at something real.
    blk.openBraceRange = blk.closeBraceRange = blk.body.range = blk.range = rangeOf(type);
    return SIZE_MAX;
  }
  labelScratch_.clear();
  for (;;) {
    const Tok t = peek();
    if (t.type == TT::OBrace) break;
    if (t.type == TT::OQuote) {
      Label l;
      parseQuotedLabel(l);
      labelScratch_.push_back(l);
      continue;
    }
    if (t.type == TT::Ident) {
      read();
      labelScratch_.push_back(Label{bytesOf(t), rangeOf(t)});
      continue;
    }
    // Labels are stored before the error is reported, as this path does not reach the assignment
    // after the loop.
    blk.labels = arenaSpan(arena_, labelScratch_.data(), labelScratch_.size());
    Extent ctx{startOf(type), endOf(t)};
    if (t.type == TT::Equal)
      err(true, "Invalid block definition", "\"=\" introduces an argument; it has no place in a block header.",
          rangeOf(t), ctx);
    else if (t.type == TT::Newline)
      err(true, "Invalid block definition",
          "The block's opening brace must be on the same line as its type and labels.", rangeOf(t), ctx);
    else
      err(false, "Invalid block definition", "A quoted label or the block's opening brace was expected here.",
          rangeOf(t), ctx);
    blk.openBraceRange = blk.closeBraceRange = blk.body.range = blk.range = rangeOf(type);
    recoverAfterBodyItem();
    return SIZE_MAX;
  }
  blk.labels = arenaSpan(arena_, labelScratch_.data(), labelScratch_.size());
  return bi;
}

// A one-line block: at most one argument, closed on the same line.
void Parser::oneLineBlock(Tok type, Tok ob, Block& blk) {
  Body& b = blk.body;
  const Tok t = peek();
  if (t.type != TT::Ident) {
    err(true, "Argument or block definition expected", "An argument definition was expected here.", rangeOf(t));
    recoverAfterBodyItem();
  } else {
    const Tok id = read();
    const Tok nx = peek();
    if (nx.type == TT::Equal) {
      Attribute a;
      parseAttribute(id, true, a);
      // The span refers to a copy in the arena; the local goes away at the end of this branch. A
      // lone argument needs no duplicate check, so attrScratch_ is not involved.
      b.attributes = arenaSpan(arena_, &a, 1);
    } else if (nx.type == TT::OQuote || nx.type == TT::Ident || nx.type == TT::OBrace) {
      errNestedInOneLine(id, nx);
      recoverAfterBodyItem();
    } else {
      err(true, "Argument or block definition expected",
          "An argument definition was expected here. An argument is set with \"=\".", rangeOf(id));
      recoverAfterBodyItem();
    }
  }
  // In "b { x = 1 }" the argument was read with oneLine set, which leaves "}" as the next token.
  // Anything else gets a message that fits it, then the skip below looks for the brace.
  const Tok c = peek();
  if (c.type == TT::CBrace) {
    read();
    blk.closeBraceRange = rangeOf(c);
  } else {
    if (c.type == TT::Comma)
      err(true, "Invalid single-line block",
          "A single-line block holds only one argument; use the multi-line form for more.", rangeOf(c));
    else if (c.type == TT::Newline)
      err(true, "Invalid single-line block",
          "A single-line block must be closed on the line where it starts, right after its argument.",
          rangeOf(c));
    else if (c.type == TT::Eof)
      err(false, "Unclosed block", "The block has no closing brace before the end of the file.", rangeOf(ob),
          Extent{startOf(type), endOf(ob)});
    else
      err(false, "Invalid single-line block",
          "The closing brace must follow the block's single argument directly.", rangeOf(c));
    // Gives Eof when no brace follows, so the block then extends to the end of the text.
    const Tok r = recover(TT::CBrace);
    blk.closeBraceRange = rangeOf(r);
  }
  b.range = Extent{startOf(ob), blk.closeBraceRange.end};
}

void Parser::finishBlock(Tok type, Block& blk) {
  blk.range = Extent{startOf(type), blk.closeBraceRange.end};
  const Tok after = peek();
  if (after.type != TT::Newline && after.type != TT::Eof) {
    err(false, "Missing newline after block definition", "A block definition must end with a line break.",
        rangeOf(after), Extent{startOf(type), endOf(after)});
    recoverAfterBodyItem();
    return;
  }
  // Consumes the line break. At the end of the text this reads Eof, which stays in place for the
  // enclosing body to find.
  read();
}

// ---------------------------------------------------------------------------
// Expressions

const Expr* Parser::parseExpr() {
  // Every bracketed or nested expression comes through here, so this guard is what counts most
  // nesting levels.
  DepthGuard guard(*this);
  if (!guard.ok) return unknownAtTok(peek());
  if (const size_t after = simpleTermEnd(); after != 0) return simpleTerm(after);
  // The mark is taken before the condition is read, so parseTernaryRest() can tell whether the
  // condition itself failed.
  size_t m = mark();
  const Expr* cond = parseBinary(0);
  if (peek().type != TT::Question) return cond;
  return parseTernaryRest(cond, m);
}

const Expr* Parser::parseTernaryRest(const Expr* cond, size_t m) {
  // Whenever a part of the conditional fails, the condition alone is returned. The caller then
  // sees the new diagnostic through its own mark and does its own skipping.
  if (erred(m) && recovery_) return cond;
  read();
  m = mark();
  const Expr* t = parseExpr();
  if (erred(m) && recovery_) return cond;
  const Tok colon = peek();
  if (colon.type != TT::Colon) {
    errTokFromPos(true, "Missing false expression in conditional",
                  "A conditional needs a \":\" and a result for when the condition is false.", colon,
                  cond->range.start);
    return cond;
  }
  read();
  m = mark();
  // Parsed as a full expression, so conditionals group to the right: "a ? b : c ? d : e" is "a ? b
  // : (c ? d : e)".
  const Expr* f = parseExpr();
  if (erred(m) && recovery_) return cond;
  auto* n = node<ConditionalExpr>(Extent{cond->range.start, f->range.end});
  n->condition = cond;
  n->trueResult = t;
  n->falseResult = f;
  return n;
}

const Expr* Parser::makeBinary(BinaryOp op, const Expr* lhs, const Expr* rhs, Tok opTok) {
  auto* n = node<BinaryOpExpr>(Extent{lhs->range.start, rhs->range.end});
  n->op = op;
  n->lhs = lhs;
  n->rhs = rhs;
  n->opRange = rangeOf(opTok);
  return n;
}

const Expr* Parser::makeUnary(Tok opTok, const Expr* operand) {
  const Extent sym = rangeOf(opTok);
  auto* n = node<UnaryOpExpr>(Extent{sym.start, operand->range.end});
  n->op = opTok.type == TT::Minus ? UnaryOp::Negate : UnaryOp::Not;
  n->operand = operand;
  n->symbolRange = sym;
  return n;
}

// A higher level binds tighter. For -1, not a binary operator, op is left as it was.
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

// Precedence climbing. The right operand is read with level + 1, so operators of equal level group
// to the left: in "1 - 2 - 3" the inner call refuses the second "-" (4 < 5), which gives (1 - 2) -
// 3. In "1 + 2 * 3" the inner call accepts "*" (level 5), so the product becomes the right
// operand. Each recursion raises minLevel, so it needs no depth guard.
const Expr* Parser::parseBinary(int minLevel) {
  size_t m = mark();
  const Expr* lhs = parseUnary();
  for (;;) {
    BinaryOp op{};
    int level = binaryLevel(peek().type, op);
    if (level < 0 || level < minLevel) return lhs;
    // If the left side could not be read, the operator is left unread for the caller's recovery.
    if (erred(m) && recovery_) return lhs;
    const Tok opTok = read();
    size_t rm = mark();
    const Expr* rhs = parseBinary(level + 1);
    if (erred(rm) && recovery_) return lhs;
    lhs = makeBinary(op, lhs, rhs, opTok);
  }
}

const Expr* Parser::parseUnary() {
  const Tok t = peek();
  if (t.type == TT::Minus || t.type == TT::Bang) {
    // A run such as "!!!!x" recurses here without passing through parseExpr(), so it needs its own
    // guard.
    DepthGuard guard(*this);
    if (!guard.ok) return unknownAtTok(t);
    const Tok opTok = read();
    // The operand is another unary, which takes postfix steps but no binary operators: "-a.b"
    // negates a.b, and "!a == b" compares !a with b.
    return makeUnary(opTok, parseUnary());
  }
  return parsePostfix(parseTerm());
}

const Expr* Parser::numberLiteral(const Tok t) {
  // The literal keeps the digits as written; no number is computed here. A malformed one becomes
  // Unknown with the same text, and parsing continues after it.
  if (wellFormedNumber(bytesOf(t))) return literal(LiteralType::Number, rangeOf(t), bytesOf(t));
  err(true, "Invalid number literal", "The value of this number literal could not be read.", rangeOf(t));
  return literal(LiteralType::Unknown, rangeOf(t), bytesOf(t));
}

// A name standing alone: a keyword or the root of a traversal.
const Expr* Parser::identTerm(Tok t) {
  const Extent r = rangeOf(t);
  const std::string_view name = bytesOf(t);
  if (name == "true") return literal(LiteralType::Bool, r, name, true);
  if (name == "false") return literal(LiteralType::Bool, r, name, false);
  if (name == "null") return literal(LiteralType::Null, r, name);
  // Made without steps. If dots or brackets follow, flushSteps() adds them to this same node.
  auto* n = node<ScopeTraversalExpr>(r);
  n->root = name;
  n->rootRange = r;
  return n;
}

const Expr* Parser::parseTerm() {
  const Tok t = peek();
  switch (t.type) {
    case TT::OParen: return parseParens();
    case TT::NumberLit: read(); return numberLiteral(t);
    case TT::Ident: {
      // Looking one token further separates the call "f(x)" or "a::b(x)" from the name "f". The
      // comparison is between tokens, so blanks before the parenthesis make no difference.
      const Tok n2 = peek2();
      if (n2.type == TT::OParen || n2.type == TT::DoubleColon) return parseCall();
      read();
      return identTerm(t);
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
  // Called before cur gets wrapped and at the end of the chain, so having nothing to flush is
  // normal.
  if (!st.pending) return;
  st.pending = false;
  if (st.cur->kind == ExprKind::ScopeTraversal) {
    // The loop's current traversal is referenced from nowhere else (a
    // traversal becomes a splat's or an index's source only after this
    // flush), so it takes its steps in place.
    auto* n = const_cast<ScopeTraversalExpr*>(&st.cur->cast<ScopeTraversalExpr>());
    n->range = st.curRange;
    n->steps = takeSteps(st.travStart);
  } else {
    // The steps follow something other than a name. In "a[b].c" the index expression is the source
    // and ".c" the single step.
    auto* n = node<RelativeTraversalExpr>(st.curRange);
    n->source = st.cur;
    n->steps = takeSteps(st.travStart);
    st.cur = n;
  }
}

void Parser::addStep(Postfix& st, const Step& s) {
  // The first step of a run notes where the run starts in the scratch stack; later ones are simply
  // pushed on top.
  if (!st.pending) {
    st.pending = true;
    st.travStart = stepScratch_.size();
    const Expr* cur = st.cur;
    if (cur->kind == ExprKind::ScopeTraversal || cur->kind == ExprKind::RelativeTraversal) {
      // Extend the traversal: its steps are copied and the new one appended.
      const Span<Step>& old = cur->kind == ExprKind::ScopeTraversal ? cur->cast<ScopeTraversalExpr>().steps
                                                                     : cur->cast<RelativeTraversalExpr>().steps;
      for (const Step& x : old) stepScratch_.push_back(x);
      // The old relative node is replaced by its own source, because its steps were just copied
      // and will be part of the new node.
      if (cur->kind == ExprKind::RelativeTraversal) st.cur = cur->cast<RelativeTraversalExpr>().source;
    }
  }
  stepScratch_.push_back(s);
  st.curRange.end = s.range.end;
}

// After a dot. Returns false when the loop must end (st.cur is the result).
bool Parser::dotStep(Postfix& st) {
  const Tok dot = read();
  const Tok nx = peek();
  if (nx.type == TT::Ident) {
    read();
    addStep(st, Step{StepKind::Attr, false, Extent{rangeOf(dot).start, rangeOf(nx).end}, bytesOf(nx), nullptr});
    return true;
  }
  // The dotted index form, as in "a.0". The step's flag is set to tell it from "a[0]". "a.0.1"
  // arrives as the single number token "0.1"; that is reported, and the step gets an Unknown key
  // so that the chain can go on.
  if (nx.type == TT::NumberLit) {
    read();
    const Expr* key;
    if (bytesOf(nx).find('.') != std::string_view::npos) {
      errLegacyIndex(nx);
      key = literal(LiteralType::Unknown, rangeOf(nx), bytesOf(nx));
    } else {
      key = numberLiteral(nx);
    }
    addStep(st, Step{StepKind::Index, true, Extent{rangeOf(dot).start, rangeOf(nx).end}, {}, key});
    return true;
  }
  if (nx.type == TT::Star) {
    const Tok star = read();
    // The splat takes everything before it as its source, so waiting steps must be in the node
    // first: in "a.b.*" the source is a.b.
    flushSteps(st);
    st.cur = parseAttrSplat(st.cur, rangeOf(dot), star);
    st.curRange = st.cur->range;
    return true;
  }
  err(true, "Invalid attribute name", "An attribute name is required after a dot.", rangeOf(nx));
  // Set by hand because nothing is skipped here: the enclosing constructs test it and do the
  // skipping.
  recovery_ = true;
  flushSteps(st);
  // The placeholder refers to the newest diagnostic, which is the one above, as flushSteps()
  // reports nothing.
  st.cur = syntaxError(Extent{st.cur->range.start, rangeOf(dot).end});
  return false;
}

// After "[". Returns false when the loop must end (a full splat took the rest).
bool Parser::bracketStep(Postfix& st) {
  const Tok ob = read();
  // Line breaks are ignored inside the brackets. splatStart() or indexStep() pops this mode once
  // "]" has been read, so that a line break right after it counts again.
  pushNl(false);
  if (peek().type == TT::Star) {
    SplatExpr* sp = splatStart(st, ob);
    DepthGuard guard(*this);
    // All that follows "[*]" applies to each element: in "a[*].b[0]" both ".b" and "[0]" are built
    // on the item symbol. That call reads to the end of the chain, so the outer loop has to stop.
    // The guard covers chains of splats, which recurse here without parseExpr().
    const Expr* each = guard.ok ? parsePostfix(sp->item) : sp->item;
    sp->each = each;
    sp->range.end = each->range.end;
    st.cur = sp;
    return false;
  }
  const Expr* key = parseExpr();
  indexStep(st, ob, key);
  return true;
}

// "[*]" after the source: the splat node, its item and marker set.
SplatExpr* Parser::splatStart(Postfix& st, Tok ob) {
  read();
  const Tok cb = peek();
  Extent marker;
  if (cb.type == TT::CBrack) {
    read();
    marker = Extent{startOf(ob), endOf(cb)};
  } else {
    err(false, "Missing close bracket on splat index", "The \"*\" of a splat must be followed directly by \"]\".",
        rangeOf(cb));
    const Tok r = recover(TT::CBrack);
    marker = Extent{startOf(ob), endOf(r)};
  }
  // Popped before the steps after "]" are looked at, in the bracketed and in the recovered case
  // alike.
  popNl();
  flushSteps(st);
  auto* sp = node<SplatExpr>(st.cur->range);
  sp->source = st.cur;
  // The symbol stands for the current element. The expression for each element is built on top of
  // it, or is the symbol itself when nothing follows the splat.
  auto* anon = node<AnonSymbolExpr>(marker);
  sp->item = anon;
  sp->markerRange = marker;
  sp->attrOnly = false;
  return sp;
}

// The rest of "[key]" once the key is read.
void Parser::indexStep(Postfix& st, Tok ob, const Expr* key) {
  const Tok cb = peek();
  Extent closeR;
  if (cb.type == TT::CBrack) {
    read();
    closeR = rangeOf(cb);
  } else {
    err(false, "Missing close bracket on index", "The index needs its closing \"]\".", rangeOf(cb));
    closeR = rangeOf(recover(TT::CBrack));
  }
  popNl();
  Extent br{startOf(ob), closeR.end};
  const Expr* litKey = nullptr;
  // A constant key becomes a step, so "a[0]" and "a["b"]" stay part of a traversal. A quoted
  // string is parsed as a template, which is why its single literal part is taken out. Other keys,
  // as in "a[b.c]", need an IndexExpr of their own.
  if (key->kind == ExprKind::Literal) litKey = key;
  else if (key->kind == ExprKind::Template && key->cast<TemplateExpr>().isStringLiteral())
    litKey = key->cast<TemplateExpr>().parts[0];
  if (litKey) {
    addStep(st, Step{StepKind::Index, false, br, {}, litKey});
    return;
  }
  flushSteps(st);
  auto* ix = node<IndexExpr>(Extent{st.cur->range.start, br.end});
  ix->collection = st.cur;
  ix->key = key;
  ix->openRange = rangeOf(ob);
  ix->bracketRange = br;
  // The index expression is the new start of the chain, so the running range begins again from it.
  st.cur = ix;
  st.curRange = ix->range;
}

const Expr* Parser::parsePostfix(const Expr* e) {
  Postfix st{e, stepScratch_.size(), false, e->range};
  for (;;) {
    TT t = peek().type;
    if (t == TT::Dot) {
      // On false, dotStep() and bracketStep() have already flushed the steps and set cur to the
      // final result.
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

// The attribute-only splat takes dot steps and leaves brackets to the caller's loop. So in
// "a.*.b[0]" the index applies to the result of the whole splat, unlike in "a[*].b[0]", where it
// applies to each element.
const Expr* Parser::parseAttrSplat(const Expr* source, Extent dotRange, const Tok star) {
  Extent marker{dotRange.start, rangeOf(star).end};
  auto* anon = node<AnonSymbolExpr>(marker);
  size_t from = stepScratch_.size();
  Extent stepsRange{};
  bool any = false;
  while (peek().type == TT::Dot) {
    const Tok dot = read();
    const Tok nx = peek();
    if (nx.type == TT::Ident) {
      read();
      stepScratch_.push_back(Step{StepKind::Attr, false, Extent{rangeOf(dot).start, rangeOf(nx).end}, bytesOf(nx), nullptr});
    } else if (nx.type == TT::NumberLit) {
      read();
      const Expr* key;
      if (bytesOf(nx).find('.') != std::string_view::npos) {
        err(true, "Invalid legacy index syntax",
            "Legacy indexes cannot be chained inside an attribute-only splat; use a full splat [*] with "
            "bracket indexes such as [0][1] instead.",
            rangeOf(star));
        key = literal(LiteralType::Unknown, rangeOf(nx), bytesOf(nx));
      } else {
        key = numberLiteral(nx);
      }
      stepScratch_.push_back(Step{StepKind::Index, true, Extent{rangeOf(dot).start, rangeOf(nx).end}, {}, key});
    } else if (nx.type == TT::Star) {
      err(false, "Nested splat expression", "A splat cannot be used inside an attribute-only splat.", rangeOf(nx));
      recovery_ = true;
      break;
    } else {
      err(false, "Invalid attribute name", "An attribute name is required after a dot.", rangeOf(star));
      recovery_ = true;
      break;
    }
    // The range of the steps starts at the first dot after the star, not at the splat marker.
    if (!any) stepsRange.start = rangeOf(dot).start;
    any = true;
    stepsRange.end = stepScratch_.back().range.end;
  }
  // Without steps after the star the result for each element is the element itself.
  const Expr* each = anon;
  if (stepScratch_.size() > from) {
    auto* rt = node<RelativeTraversalExpr>(stepsRange);
    rt->source = anon;
    rt->steps = takeSteps(from);
    each = rt;
  }
  auto* sp = node<SplatExpr>(Extent{source->range.start, each == anon ? marker.end : each->range.end});
  sp->source = source;
  sp->each = each;
  sp->item = anon;
  sp->markerRange = marker;
  sp->attrOnly = true;
  return sp;
}

const Expr* Parser::parseParens() {
  const Tok open = read();
  pushNl(false);
  size_t m = mark();
  const Expr* inner = parseExpr();
  // Any error inside is enough here, with or without recovery_. The skip consumes the matching
  // ")", and the inner expression is returned without a parentheses node.
  if (erred(m)) {
    recover(TT::CParen);
    popNl();
    return inner;
  }
  const Tok close = peek();
  if (close.type != TT::CParen) {
    errTokFrom(true, "Unbalanced parentheses", "A \")\" was expected here to end the expression.", close, open);
    recovery_ = true;
  }
  const Tok c = read();
  // The closing token is read while line breaks are still skipped; after the pop, a line break
  // right behind it ends the argument as usual.
  popNl();
  return makeParens(open, inner, c);
}

const Expr* Parser::makeParens(Tok open, const Expr* inner, Tok close) {
  const Extent openR = rangeOf(open), closeR = rangeOf(close);
  auto* n = node<ParenthesesExpr>(Extent{openR.start, closeR.end});
  n->inner = inner;
  n->openRange = openR;
  n->closeRange = closeR;
  return n;
}

// The name and the opening parenthesis of a call: the call node to fill in,
// or a SyntaxErrorExpr when the name or the parenthesis is wrong.
const Expr* Parser::callHead() {
  const Tok first = read();
  Extent nameR = rangeOf(first);
  size_t parts = 1;
  size_t partBytes = bytesOf(first).size();
  while (peek().type == TT::DoubleColon) {
    read();
    const Tok nx = peek();
    if (nx.type != TT::Ident) {
      err(true, "Missing function name", "A function name must follow \"::\".", rangeOf(nx),
          Extent{nameR.start, rangeOf(nx).end});
      recovery_ = true;
      // Made before the skip, directly after its diagnostic. Skipping the argument list then
      // leaves the parser after the call, as if it had been read.
      const Expr* n = syntaxError(Extent{nameR.start, rangeOf(nx).end});
      recoverOver(TT::OParen);
      return n;
    }
    read();
    nameR.end = rangeOf(nx).end;
    ++parts;
    partBytes += bytesOf(nx).size();
  }
  const Tok op = peek();
  if (op.type != TT::OParen) {
    err(true, "Missing open parenthesis", "A function name must be followed by \"(\".", rangeOf(op),
        Extent{nameR.start, rangeOf(op).end});
    recovery_ = true;
    const Expr* n = syntaxError(Extent{nameR.start, rangeOf(op).end});
    recoverOver(TT::OParen);
    return n;
  }
  std::string_view name = source(nameR);
  // Two bytes belong to each "::". For "a :: b" the source has 6 bytes but the parts account for 1
  // + 1 + 2 = 4, so the name is rebuilt as "a::b". When the sizes agree, the name stays a view of
  // the source.
  if (parts > 1 && name.size() != partBytes + 2 * (parts - 1)) {
    // Blanks between the parts: spell the name without them.
    std::string joined;
    for (char c : name)
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') joined += c;
    name = arena_.copy(joined);
  }
  read();
  auto* n = node<FunctionCallExpr>(nameR);
  n->name = name;
  n->nameRange = nameR;
  n->openParenRange = rangeOf(op);
  n->expandFinal = false;
  n->closeParenRange = Extent{};
  return n;
}

const Expr* Parser::parseCall() {
  // The node is made first and filled in as the arguments are read, which
  // keeps this recursive function's frame small.
  const Expr* head = callHead();
  if (head->kind != ExprKind::FunctionCall) return head;
  auto* n = const_cast<FunctionCallExpr*>(static_cast<const FunctionCallExpr*>(head));
  pushNl(false);
  size_t from = exprScratch_.size();
  bool closed = false;
  for (;;) {
    const Tok t = peek();
    // Tested before each argument, so "f()" and a trailing comma as in "f(a,)" both end here.
    if (t.type == TT::CParen) {
      setRange(n->closeParenRange, read());
      closed = true;
      break;
    }
    size_t m = mark();
    const Expr* arg = parseExpr();
    // Pushed before the error check: an argument that failed still takes its place in the list.
    exprScratch_.push_back(arg);
    if (erred(m) && recovery_) {
      closed = callRecover(n);
      break;
    }
    const Tok sep = peek();
    if (sep.type == TT::Comma) {
      read();
      continue;
    }
    if (sep.type == TT::CParen) {
      setRange(n->closeParenRange, read());
      closed = true;
      break;
    }
    closed = callBadSeparator(n, sep);
    break;
  }
  popNl();
  finishCall(n, closed, from);
  return n;
}

void Parser::finishCall(FunctionCallExpr* n, bool closed, size_t from) {
  // Without a closing parenthesis the range is empty and sits at the end of the last token read,
  // so the call's range remains well formed.
  if (!closed) n->closeParenRange = Extent{prevEnd(), prevEnd()};
  n->range.end = n->closeParenRange.end;
  n->args = takeExprs(from);
}

// Skips to the call's own ")" and records it. The result tells finishCall() whether a closing
// parenthesis exists.
bool Parser::callRecover(FunctionCallExpr* n) {
  const Tok r = recover(TT::CParen);
  if (r.type != TT::CParen) return false;
  n->closeParenRange = rangeOf(r);
  return true;
}

bool Parser::callBadSeparator(FunctionCallExpr* n, const Tok sep) {
  // "..." marks the argument before it as the one to expand, so it has to be the last: "f(a,
  // b...)" is accepted, and "f(a..., b)" is reported and skipped.
  if (sep.type == TT::Ellipsis) {
    read();
    n->expandFinal = true;
    const Tok c = peek();
    if (c.type == TT::CParen) {
      n->closeParenRange = rangeOf(read());
      return true;
    }
    err(false, "Missing closing parenthesis", "An argument expanded with \"...\" must be followed directly by \")\".",
        rangeOf(sep));
    return callRecover(n);
  }
  if (sep.type == TT::Eof)
    err(true, "Unclosed function call", "The call has no closing \")\" before the end of the file.",
        Extent{n->nameRange.start, n->openParenRange.end});
  else
    err(true, "Missing argument separator", "A comma must separate the arguments of a call.", rangeOf(sep),
        Extent{n->nameRange.start, rangeOf(sep).end});
  return callRecover(n);
}

const Expr* Parser::parseTuple() {
  const Tok open = read();
  pushNl(false);
  // Line breaks are already skipped at this point, so "for" may stand on the line after the
  // bracket. A name spelled "for" in first place is taken as the keyword.
  if (peek().type == TT::Ident && bytesOf(peek()) == "for") {
    const Expr* f = parseFor(open, false);
    popNl();
    return f;
  }
  size_t from = exprScratch_.size();
  Tok close;
  for (;;) {
    const Tok t = peek();
    // Handles "[]" as well as a trailing comma, since the loop returns here after each comma.
    if (t.type == TT::CBrack) {
      read();
      close = t;
      break;
    }
    size_t m = mark();
    const Expr* e = parseExpr();
    exprScratch_.push_back(e);
    if (erred(m) && recovery_) {
      // The elements read so far stay in the list, including the one that failed.
      close = recover(TT::CBrack);
      break;
    }
    const Tok sep = peek();
    if (sep.type == TT::Comma) {
      read();
      continue;
    }
    if (sep.type == TT::CBrack) {
      read();
      close = sep;
      break;
    }
    if (sep.type == TT::Eof)
      errTok(false, "Unclosed tuple", "The list has no closing \"]\" before the end of the file.", open);
    else
      errTokFrom(false, "Missing item separator", "A comma is needed before the next item of the list.", sep, open);
    close = recover(TT::CBrack);
    break;
  }
  popNl();
  return makeTuple(open, close, from);
}

const Expr* Parser::makeTuple(Tok open, Tok close, size_t from) {
  const Extent openR = rangeOf(open), closeR = rangeOf(close);
  auto* n = node<TupleConsExpr>(Extent{openR.start, closeR.end});
  n->elements = takeExprs(from);
  n->openRange = openR;
  n->closeRange = closeR;
  return n;
}

const Expr* Parser::parseObject() {
  const Tok open = read();
  {
    // Line breaks are skipped just long enough to look for "for". The look does not consume them,
    // so after popNl() they are back and can separate items.
    pushNl(false);
    bool isFor = peek().type == TT::Ident && bytesOf(peek()) == "for";
    if (isFor) {
      const Expr* f = parseFor(open, true);
      popNl();
      return f;
    }
    popNl();
  }
  // Pushed explicitly because the object may stand inside brackets, where line breaks are skipped;
  // in an object they end items.
  pushNl(true);
  size_t from = itemScratch_.size();
  Tok close;
  for (;;) {
    const Tok t = peek();
    if (t.type == TT::CBrace) {
      read();
      close = t;
      break;
    }
    if (t.type == TT::Newline) {
      read();
      continue;
    }
    // Looks at the first token only. "(k) = v" marks the key as an expression to evaluate, whereas
    // the bare name "k" may be read as a literal key.
    bool paren = t.type == TT::OParen;
    size_t m = mark();
    const Expr* k = parseExpr();
    const ObjectConsKeyExpr* key = objectKey(k, paren);
    if (erred(m) && recovery_) {
      close = recover(TT::CBrace);
      break;
    }
    const Tok eq = peek();
    if (eq.type != TT::Equal && eq.type != TT::Colon) {
      objectSeparatorError(eq, open);
      close = recover(TT::CBrace);
      break;
    }
    read();
    m = mark();
    const Expr* v = parseExpr();
    pushItem(key, v, eq);
    if (erred(m) && recovery_) {
      close = recover(TT::CBrace);
      break;
    }
    const Tok sep = peek();
    // One separator is read here, and line breaks after it are passed over at the top of the loop.
    // So "a = 1," at the end of a line is fine.
    if (sep.type == TT::Comma || sep.type == TT::Newline) {
      read();
      continue;
    }
    if (sep.type == TT::CBrace) {
      read();
      close = sep;
      break;
    }
    if (sep.type == TT::Eof)
      errTok(false, "Unclosed object", "The object has no closing \"}\" before the end of the file.", open);
    else
      errTokFrom(false, "Missing item separator", "A line break or a comma is needed before the next item.", sep,
                 open);
    close = recover(TT::CBrace);
    break;
  }
  popNl();
  return makeObject(open, close, from);
}

const ObjectConsKeyExpr* Parser::objectKey(const Expr* k, bool paren) {
  auto* key = node<ObjectConsKeyExpr>(k->range);
  key->wrapped = k;
  // Recorded because the parentheses cannot always be told from the node: parseParens() returns
  // the bare inner expression after an error.
  key->forceNonLiteral = paren;
  return key;
}

void Parser::pushItem(const ObjectConsKeyExpr* key, const Expr* value, Tok eq) {
  itemScratch_.push_back(ObjectItem{key, value, rangeOf(eq)});
}

void Parser::objectSeparatorError(Tok eq, Tok open) {
  Extent ctx{startOf(open), endOf(eq)};
  // Each message depends on what stands in place of the separator. A second name, as in "a b = 1",
  // suggests a key that needed quotes, so that case gets its own hint.
  if (eq.type == TT::Newline || eq.type == TT::Comma)
    err(false, "Missing attribute value", "A value, introduced by \"=\", was expected here.", rangeOf(eq), ctx);
  else if (eq.type == TT::Ident)
    err(false, "Missing key/value separator",
        "An \"=\" was expected here. A key that contains dots or blanks must be quoted.", rangeOf(eq), ctx);
  else if (eq.type == TT::Eof)
    err(false, "Unclosed object", "The object has no closing \"}\" before the end of the file.", rangeOf(open));
  else
    err(false, "Missing key/value separator", "An \"=\" was expected here.", rangeOf(eq), ctx);
}

const Expr* Parser::makeObject(Tok open, Tok close, size_t from) {
  const Extent openR = rangeOf(open), closeR = rangeOf(close);
  auto* n = node<ObjectConsExpr>(Extent{openR.start, closeR.end});
  n->items = arenaSpan<ObjectItem>(arena_, itemScratch_.data() + from, itemScratch_.size() - from);
  itemScratch_.resize(from);
  n->openRange = openR;
  n->closeRange = closeR;
  return n;
}

// The opening bracket has been read and the caller has switched line breaks off; the caller also
// restores the mode on every way out. The forms are "[for v in c : v]" and "{for k, v in c : k =>
// v}", both with an optional "if" at the end.
const Expr* Parser::parseFor(const Tok open, bool object) {
  TT closer = object ? TT::CBrace : TT::CBrack;
  read();  // "for"
  ForParts fp{};
  // Zero is a valid token index, so absence needs its own marker. keyExpr and cond use null for
  // the same purpose.
  fp.v2.i = kNoTok;
  fp.group.i = kNoTok;
  const Tok v1 = peek();
  if (v1.type != TT::Ident) return forFail("A variable name is required after \"for\".", v1, open, closer);
  read();
  fp.v1 = v1;
  if (peek().type == TT::Comma) {
    read();
    const Tok v2 = peek();
    if (v2.type != TT::Ident) return forFail("A value variable name is required after the comma.", v2, open, closer);
    read();
    fp.v2 = v2;
  }
  const Tok in = peek();
  if (in.type != TT::Ident || bytesOf(in) != "in")
    return forFail("The \"in\" keyword is required after the variable names.", in, open, closer);
  read();
  size_t m = mark();
  fp.coll = parseExpr();
  if (erred(m) && recovery_) return forRecovered(open, closer);
  const Tok colon = peek();
  if (colon.type != TT::Colon) return forFail("A colon is required after the collection expression.", colon, open, closer);
  read();
  m = mark();
  fp.valExpr = parseExpr();
  if (erred(m) && recovery_) return forRecovered(open, closer);
  if (peek().type == TT::FatArrow) {
    read();
    m = mark();
    // Whether the first expression is a key shows only when "=>" follows. Until then it counts as
    // the value, and here it changes its role.
    fp.keyExpr = fp.valExpr;
    fp.valExpr = parseExpr();
    if (erred(m) && recovery_) return forRecovered(open, closer);
  }
  // Comes after the value and before "if", as in "{for k, v in m : k => v... if v}". Whether
  // grouping is allowed is checked in makeFor().
  if (peek().type == TT::Ellipsis) fp.group = read();
  if (peek().type == TT::Ident && bytesOf(peek()) == "if") {
    read();
    m = mark();
    fp.cond = parseExpr();
    if (erred(m) && recovery_) return forRecovered(open, closer);
  }
  const Tok close = peek();
  if (close.type != closer) return forFail("Extra characters follow the end of the for expression.", close, open, closer);
  read();
  return makeFor(open, close, object, fp);
}

const Expr* Parser::forFail(const char* detail, Tok t, Tok open, TT closer) {
  err(false, "Invalid for expression", detail, rangeOf(t), Extent{startOf(open), endOf(t)});
  return forRecovered(open, closer);
}

// The whole expression, from its bracket to the closer found, becomes one Unknown literal; the
// parts already read are not kept in the tree.
const Expr* Parser::forRecovered(Tok open, TT closer) {
  const Tok c = recover(closer);
  return unknownAt(Extent{startOf(open), endOf(c)});
}

const Expr* Parser::makeFor(Tok open, Tok close, bool object, const ForParts& fp) {
  const bool group = fp.group.i != kNoTok;
  Extent whole{startOf(open), endOf(close)};
  // These rules are checked once everything has been read, so breaking one costs a message but no
  // skipping, and the node is built all the same.
  if (!object && fp.keyExpr)
    err(true, "Invalid for expression", "A key expression is only allowed in a for expression that builds an object.",
        fp.keyExpr->range, whole);
  if (!object && group)
    err(true, "Invalid for expression", "Grouping with \"...\" is only allowed in a for expression that builds an object.",
        rangeOf(fp.group), whole);
  if (object && !fp.keyExpr)
    err(true, "Invalid for expression", "A for expression that builds an object needs a key expression and \"=>\".",
        fp.valExpr->range, whole);
  auto* n = node<ForExpr>(whole);
  // A single variable names the value. Only when there are two does the first one name the key.
  if (fp.v2.i != kNoTok) {
    n->keyVar = bytesOf(fp.v1);
    n->keyVarRange = rangeOf(fp.v1);
    n->valVar = bytesOf(fp.v2);
    n->valVarRange = rangeOf(fp.v2);
  } else {
    n->keyVar = {};
    n->keyVarRange = Extent{};
    n->valVar = bytesOf(fp.v1);
    n->valVarRange = rangeOf(fp.v1);
  }
  n->collection = fp.coll;
  n->keyExpr = fp.keyExpr;
  n->valExpr = fp.valExpr;
  n->condExpr = fp.cond;
  n->group = group;
  n->object = object;
  n->openRange = rangeOf(open);
  n->closeRange = rangeOf(close);
  return n;
}

// ---------------------------------------------------------------------------
// Templates

std::string_view Parser::decodeStringLit(const Tok t) {
  // Heredoc text knows no backslash escapes. The doubled marker is a token of its own, and
  // dropping its first byte leaves "${" or "%{" as a view of the source.
  if (bytesOf(t) == "$${" || bytesOf(t) == "%%{") return bytesOf(t).substr(1);
  return bytesOf(t);
}

std::string_view Parser::decodeQuoted(const Tok t) {
  std::string_view b = bytesOf(t);
  // An escaped marker, possibly with one more byte such as a trim sign. Dropping the first byte is
  // all the decoding it needs.
  if ((b.size() == 3 || b.size() == 4) && (b.substr(0, 3) == "$${" || b.substr(0, 3) == "%%{")) return b.substr(1);
  // Text without a backslash is its own value, so it is returned as a view and nothing is copied.
  if (b.find('\\') == std::string_view::npos) return b;
  std::string out;
  out.reserve(b.size());
  // Error ranges are given inside the token, counted from the token's first byte, so a message
  // points at the escape itself and not at the whole string.
  const uint32_t at0 = rangeOf(t).start.byte;
  // The extent of the token's bytes [a, b).
  const auto sub = [at0](size_t a, size_t b) {
    return Extent{Offset{at0 + static_cast<uint32_t>(a)}, Offset{at0 + static_cast<uint32_t>(b)}};
  };
  size_t i = 0;
  while (i < b.size()) {
    size_t bs = b.find('\\', i);
    if (bs == std::string_view::npos) {
      out.append(b.substr(i));
      break;
    }
    out.append(b.substr(i, bs - i));
    if (bs + 1 >= b.size()) {
      err(true, "Invalid escape sequence", "A backslash needs an escape character after it.", sub(bs, bs + 1));
      i = bs + 1;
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
        while (k < b.size() && k - (bs + 2) < want && hexDigitValue(b[k]) >= 0) {
          v = v * 16 + uint32_t(hexDigitValue(b[k]));
          ++k;
        }
        next = k;
        const Extent r = sub(bs, k);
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
        // The whole character after the backslash is taken, so a multi-byte one is neither split
        // in the message nor in the output. Bytes that do not decode count as one, which keeps the
        // loop moving. The backslash itself is dropped.
        int len = decodeUtf8(b, bs + 1, cp);
        if (len == 0) len = 1;
        next = bs + 1 + size_t(len);
        const Extent r = sub(bs, next);
        err(true, "Invalid escape sequence",
            "The character \"" + std::string(b.substr(bs + 1, size_t(len))) + "\" after a backslash selects no escape.",
            r);
        out.append(b.substr(bs + 1, size_t(len)));
        break;
      }
    }
    i = next;
  }
  return arena_.copy(out);
}

const Expr* Parser::parseTemplate() {
  // Nesting is counted by the interpolations' expressions. Locals here are
  // tokens (an index and a type), to keep this recursive frame small; the
  // first inner token stands for the range the errors point at.
  const Tok open = read();
  bool heredoc = open.type == TT::OHeredoc;
  if (!heredoc) {
    // Most strings are empty or one run of text and need no part list. The short paths build the
    // same shape of node as the general one.
    if (const size_t close = plainStringClose(open.i); close != 0) return plainString(open, close);
  }
  // "<<-" is left to the general path, because its lines may have to lose indentation.
  if (heredoc && !flushHeredoc(open)) {
    if (const size_t close = plainHeredocClose(open.i); close != 0) return plainHeredoc(open, close);
  }
  pushNl(false);
  const Tok first = peek();
  // Templates nest through interpolations, so the parts of an enclosing template may lie below
  // this mark and must not be touched.
  size_t from = partScratch_.size();
  Tok close = parseTemplateParts(heredoc ? TT::CHeredoc : TT::CQuote, first);
  popNl();
  return buildTemplate(from, open, close, first);
}

// The closing marker's index when the heredoc opened at token `open` is
// lines of text only, none of them an escaped "$${" or "%%{", else 0.
size_t Parser::plainHeredocClose(size_t open) const {
  size_t k = open + 1;
  // An empty heredoc, or one that starts with a sequence, goes the general way.
  if (toks_.type(k) != TT::StringLit) return 0;
  for (;; ++k) {
    const std::string_view b = toks_.bytes(k);
    if (b == "$${" || b == "%%{") return 0;
    const TT next = toks_.type(k + 1);
    if (next == TT::CHeredoc) return k + 1;
    if (next != TT::StringLit) return 0;
  }
}

// A "<<" heredoc that plainHeredocClose found to be text only: its lines
// make one literal part, as the template builder would merge them.
const Expr* Parser::plainHeredoc(const Tok open, size_t close) {
  const Extent first = extentOfToken(open.i + 1);
  const Extent last = extentOfToken(close - 1);
  // The line tokens lie back to back in the source, so one view from the first to the last covers
  // them without copying. base_ is taken off because ranges count from it.
  const std::string_view text(text_.data() + (first.start.byte - base_), last.end.byte - first.start.byte);
  const Expr* lit = literal(LiteralType::String, Extent{first.start, last.end}, text);
  while (peekIdx() != close) read();
  // The tokens in between were read one by one rather than jumped over, so prev_, i_ and next_
  // agree when the closing marker is read here.
  return oneLiteralTemplate(lit, open, read(), true);
}

// A template of the one literal part `lit`, from `open` to `close`.
const Expr* Parser::oneLiteralTemplate(const Expr* lit, Tok open, Tok close, bool heredoc) {
  auto* t = node<TemplateExpr>(Extent{startOf(open), endOf(close)});
  t->parts = arenaSpan<const Expr*>(arena_, &lit, 1);
  t->heredoc = heredoc;
  t->flush = false;
  t->openRange = rangeOf(open);
  t->closeRange = rangeOf(close);
  return t;
}

// "" or a quoted string of one literal run, closed at token `closeIdx`
// (see plainStringClose).
const Expr* Parser::plainString(const Tok open, size_t closeIdx) {
  const Tok a = tokAt(open.i + 1);
  const Tok close = tokAt(closeIdx);
  // For an empty string the literal has no text, and its empty range lies right behind the closing
  // quote.
  const Expr* lit = a.type == TT::CQuote ? literal(LiteralType::String, Extent{rangeOf(a).end, rangeOf(a).end}, {})
                                         : literal(LiteralType::String, rangeOf(a), decodeQuoted(a));
  read();
  // The opening quote is already read, so "" needs one more read and a string with text needs two.
  if (a.type != TT::CQuote) read();
  return oneLiteralTemplate(lit, open, close, false);
}

// Collects parts until the closer and returns it. Parts are left on partScratch_ in source order;
// directives are not matched up here, which is the job of buildParts(). firstInner serves just as
// the start of error ranges.
Tok Parser::parseTemplateParts(TT closer, const Tok firstInner) {
  for (;;) {
    const Tok t = peek();
    if (t.type == closer) {
      read();
      return t;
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
void Parser::literalPart(const Tok t) {
  RawPart p = blankPart_;
  p.kind = RawPart::Lit;
  p.range = rangeOf(t);
  p.text = t.type == TT::QuotedLit ? decodeQuoted(t) : decodeStringLit(t);
  partScratch_.push_back(p);
}

Tok Parser::unterminatedTemplate(const Tok t, TT closer, const Tok firstInner) {
  err(false, "Unterminated template string", "The closing quote or heredoc marker of this template was not found.",
      rangeOf(t), Extent{startOf(firstInner), endOf(t)});
  const Tok r = recover(closer);
  // The closer may still turn up after the skip, and then the template has a proper end. Otherwise
  // kNoTok tells buildTemplate() that there is no closing range.
  return r.type == closer ? r : Tok{TT::Invalid, kNoTok};
}

const Expr* Parser::failedTerm(const Tok t) {
  if (t.type == TT::Eof)
    err(false, "Missing expression", "The input ends where an expression should start.", rangeOf(t));
  else
    err(false, "Invalid expression", "An expression was expected here; this cannot start one.", rangeOf(t));
  // The offending token is not consumed. It may be the closer or line break that an enclosing
  // construct is looking for, and recovery_ tells that construct to start skipping from here.
  recovery_ = true;
  return unknownAt(rangeOf(t));
}

void Parser::parseInterpPart(const Tok firstInner) {
  const Tok o = read();
  size_t idx = partScratch_.size();
  partScratch_.push_back(blankPart_);
  partScratch_[idx].kind = RawPart::Interp;
  // The opener has two bytes, or three with the trim sign.
  partScratch_[idx].openTrim = bytesOf(o).size() == 3;
  const Expr* e = parseExpr();
  // Bound after parseExpr() on purpose: a string inside the interpolation pushes parts of its own
  // and may reallocate the vector, which would leave an earlier reference dangling.
  RawPart& p = partScratch_[idx];
  p.expr = e;
  p.range = e->range;
  const Tok c = peek();
  if (c.type == TT::TemplateSeqEnd) {
    read();
    p.closeTrim = bytesOf(c)[0] == '~';
    return;
  }
  interpCloseError(c, firstInner);
  // The part remains with whatever expression was read, so the template keeps its shape after the
  // error.
  recover(TT::TemplateSeqEnd);
}

void Parser::interpCloseError(Tok c, Tok firstInner) {
  // When the input or the string ends too soon, the message points at the template's start, since
  // the missing brace could be anywhere after it. In the other cases it points at the unexpected
  // token.
  if (c.type == TT::Eof)
    err(false, "Unclosed template interpolation",
        "The interpolation has no closing \"}\" before the end of the file.", rangeOf(firstInner));
  else if (c.type == TT::OQuote || c.type == TT::CQuote)
    err(false, "Unclosed template interpolation",
        "The interpolation has no closing \"}\" before the end of the string.", rangeOf(firstInner));
  else if (c.type == TT::Colon)
    err(false, "Extra characters in interpolation",
        "A colon is not expected here. To write \"${\" literally, escape it as \"$${\".", rangeOf(c),
        Extent{startOf(firstInner), endOf(c)});
  else
    err(false, "Extra characters in interpolation",
        "A closing \"}\" was expected here. To write \"${\" literally, escape it as \"$${\".", rangeOf(c),
        Extent{startOf(firstInner), endOf(c)});
}

void Parser::parseDirectivePart(const Tok firstInner) {
  const Tok o = read();
  const Tok kw = peek();
  if (kw.type != TT::Ident) {
    errTokFrom(false, "Invalid template directive", "A directive keyword (\"if\", \"for\", ...) must follow \"%{\".",
               kw, o);
    recover(TT::TemplateSeqEnd);
    return;
  }
  read();
  std::string_view word = bytesOf(kw);
  size_t idx = partScratch_.size();
  partScratch_.push_back(blankPart_);
  partScratch_[idx].openTrim = bytesOf(o).size() == 3;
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
    errDirectiveKeyword(kw, o);
    bad = true;
  }
  // A directive without a usable head is taken out again, because an If or For left behind would
  // demand a matching end. Then the rest of it, up to "}", is skipped.
  if (bad) {
    partScratch_.resize(idx);
    recover(TT::TemplateSeqEnd);
    return;
  }
  const Tok c = peek();
  if (c.type == TT::TemplateSeqEnd) {
    read();
    partScratch_[idx].closeTrim = bytesOf(c)[0] == '~';
  } else {
    errDirectiveExtra(word, c, firstInner);
    recover(TT::TemplateSeqEnd);
  }
  // Runs after the closing token was read or skipped to, since the range ends at the last token
  // read.
  finishDirective(idx, o);
}

void Parser::finishDirective(size_t idx, Tok open) {
  RawPart& p = partScratch_[idx];
  p.range = Extent{startOf(open), prevEnd()};
  // buildParts() puts the expression into the node without testing it, so an If or For must have
  // one.
  if (!p.expr && (p.kind == RawPart::If || p.kind == RawPart::For)) p.expr = unknownAt(p.range);
}

void Parser::parseForDirectiveHead(size_t idx, bool& bad) {
  if (!forDirectiveVars(idx)) {
    bad = true;
    return;
  }
  const Expr* e = parseExpr();
  partScratch_[idx].expr = e;
}

// The variables and the "in" of a for directive; false (reported) when they are wrong.
bool Parser::forDirectiveVars(size_t idx) {
  const Tok v1 = peek();
  if (v1.type != TT::Ident) {
    err(false, "Invalid for directive", "A variable name is required after \"for\".", rangeOf(v1));
    return false;
  }
  read();
  // Recorded as the value first. If a comma follows, this name becomes the key and the second one
  // the value, the same rule as in makeFor().
  partScratch_[idx].valVar = bytesOf(v1);
  partScratch_[idx].valVarRange = rangeOf(v1);
  if (peek().type == TT::Comma) {
    read();
    const Tok v2 = peek();
    if (v2.type != TT::Ident) {
      err(false, "Invalid for directive", "A value variable name is required after the comma.", rangeOf(v2));
      return false;
    }
    read();
    partScratch_[idx].keyVar = bytesOf(v1);
    partScratch_[idx].keyVarRange = rangeOf(v1);
    partScratch_[idx].valVar = bytesOf(v2);
    partScratch_[idx].valVarRange = rangeOf(v2);
  }
  const Tok in = peek();
  if (in.type != TT::Ident || bytesOf(in) != "in") {
    err(false, "Invalid for directive", "The \"in\" keyword is required after the variable names.", rangeOf(in));
    return false;
  }
  read();
  return true;
}

// Works on the parts from the mark up, in an order that matters: trim at the markers, remove
// indentation, merge literals, then nest the directives. Indentation needs the literals still
// split by line, and merging must see their final text.
const Expr* Parser::buildTemplate(size_t from, const Tok openTok, const Tok closeTok,
                                  const Tok firstInner) {
  bool heredoc = openTok.type == TT::OHeredoc;
  bool flush = heredoc && flushHeredoc(openTok);
  Extent open = rangeOf(openTok);
  Extent close = closeTok.i != kNoTok ? rangeOf(closeTok) : Extent{};
  Extent whole{open.start, prevEnd()};
  // The last token before the next one, or the next one when there is none.
  size_t endIdx = i_;
  for (size_t k = i_; k > 0;) {
    --k;
    if (kindAt(k) != TT::Comment) {
      endIdx = k;
      break;
    }
  }
  const Tok endTok = tokAt(endIdx);
  size_t n = partScratch_.size();
  // Strip markers.
  for (size_t k = from; k < n; ++k) {
    RawPart& p = partScratch_[k];
    if (p.kind != RawPart::Lit) continue;
    // Trimming reaches one literal part on either side of the marker. A part trimmed to nothing
    // stays in the list, so "${x ~} " still counts as two parts below.
    if (k > from && partScratch_[k - 1].kind != RawPart::Lit && partScratch_[k - 1].closeTrim)
      p.text = p.text.substr(leadingUnicodeSpace(p.text));
    if (k + 1 < n && partScratch_[k + 1].kind != RawPart::Lit && partScratch_[k + 1].openTrim)
      p.text.remove_suffix(trailingUnicodeSpace(p.text));
  }
  // Indentation removal for "<<-".
  if (flush) {
    size_t minIndent = SIZE_MAX;
    bool lineStart = true;
    for (size_t k = from; k < n; ++k) {
      const RawPart& p = partScratch_[k];
      if (lineStart) {
        if (p.kind != RawPart::Lit) {
          // A line that starts with a sequence has no white space in front, so nothing may be
          // removed from any line.
          minIndent = 0;
        } else {
          size_t sp = leadingUnicodeSpace(p.text);
          // Lines of white space only are left out of the minimum, as an empty line between
          // indented ones would otherwise force it to 0.
          bool blankLine = sp == p.text.size() && !p.text.empty() && p.text.back() == '\n';
          if (!blankLine) {
            // count grapheme clusters of the leading space (blanks: one each)
            size_t cols = sp;
            if (!onlyBlanks(p.text.substr(0, sp))) {
              Pos a{}, b = advancePos(a, p.text.substr(0, sp));
              cols = b.line == a.line ? size_t(b.column - a.column) : sp;
            }
            // With lines indented by 4 and 2 columns the minimum is 2, so the loop below leaves
            // them with 2 and 0.
            minIndent = std::min(minIndent, cols);
          }
        }
      }
      lineStart = p.kind == RawPart::Lit && !p.text.empty() && p.text.back() == '\n';
    }
    // SIZE_MAX means that there was no line to measure, for instance when all of them were blank.
    if (minIndent != SIZE_MAX && minIndent > 0) {
      lineStart = true;
      for (size_t k = from; k < n; ++k) {
        RawPart& p = partScratch_[k];
        bool wasLineStart = lineStart;
        // Worked out before the text is cut, and used for the part that follows.
        lineStart = p.kind == RawPart::Lit && !p.text.empty() && p.text.back() == '\n';
        if (!wasLineStart || p.kind != RawPart::Lit) continue;
        size_t sp = leadingUnicodeSpace(p.text);
        bool blankLine = sp == p.text.size() && !p.text.empty() && p.text.back() == '\n';
        if (blankLine) continue;
        // remove minIndent characters of white space
        size_t cut = 0, count = 0;
        // For plain blanks, bytes and columns are the same, so the cut is known at once:
        // afterwards either cut == sp or count == minIndent, and the decoding loop does not run.
        if (onlyBlanks(p.text.substr(0, sp))) cut = count = std::min(sp, minIndent);
        while (cut < sp && count < minIndent) {
          char32_t cp = 0;
          int len = decodeUtf8(p.text, cut, cp);
          cut += size_t(len > 0 ? len : 1);
          ++count;
        }
        // The range moves along with the text, so the literal's position names its first remaining
        // character.
        p.range.start.byte += static_cast<uint32_t>(cut);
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
      // Pieces that touch in memory can be joined as one longer view. Untouched heredoc lines do.
      // In "a$${b" the views are "a", "${" and "b" with the dropped "$" between the first two, so
      // those are copied together instead.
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
    // out does not run ahead of k, so the list can be compacted in place.
    partScratch_[out++] = merged;
    k = e;
  }
  partScratch_.resize(out);
  n = out;

  // One interpolation and nothing else, such as "${x}", gets a node of its own instead of a list
  // with one part. This comes after merging, when the count of parts is final.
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
  // Nothing between the delimiters, or nothing left after errors: one empty literal keeps the list
  // of parts from being empty.
  if (n == from) {
    const Offset p = endOf(firstInner);
    exprScratch_.push_back(literal(LiteralType::String, Extent{p, p}, {}));
  } else {
    size_t i = from;
    buildParts(i, n, 0, nullptr, rangeOf(endTok));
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

const Expr* Parser::makeTemplate(size_t from, Extent r, bool heredoc, bool flush, Extent open, Extent close) {
  // An empty branch or loop body gets an empty literal at the end of its directive. This also
  // makes the first element used in the next line exist.
  if (exprScratch_.size() == from) exprScratch_.push_back(literal(LiteralType::String, Extent{r.end, r.end}, {}));
  auto* t = node<TemplateExpr>(Extent{exprScratch_[from]->range.start, exprScratch_.back()->range.end});
  t->parts = takeExprs(from);
  t->heredoc = heredoc;
  t->flush = flush;
  t->openRange = open;
  t->closeRange = close;
  return t;
}

// ctx: 0 top level, 1 if (before else), 2 if (after else), 3 for.
void Parser::buildParts(size_t& i, size_t end, int ctx, const RawPart* opener, Extent endTokRange) {
  while (i < end) {
    // The reference stays valid during the recursion because building nodes adds nothing to
    // partScratch_. Only expressions go onto a scratch stack here, and that is exprScratch_.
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
        // Moving i to the end makes the callers' loops finish as well; the nesting error has
        // already been reported.
        if (!guard.ok) { i = end; return; }
        size_t tf = exprScratch_.size();
        // The recursive call consumes the parts of the branch and stops with i at the directive
        // that ends it. "%{if a}x%{else}y%{endif}" takes "x", stops at Else, takes "y" in context
        // 2, and stops at EndIf, which is then consumed here.
        buildParts(i, end, 1, &p, endTokRange);
        const Expr* trueT = makeTemplate(tf, p.range, false, false, {}, {});
        const Expr* falseT = nullptr;
        Extent endR = p.range;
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
        // An "if" without "else" yields an empty template for the false case, so the conditional
        // has both results.
        if (!falseT) {
          size_t ff = exprScratch_.size();
          falseT = makeTemplate(ff, endR, false, false, {}, {});
        }
        auto* c = node<ConditionalExpr>(Extent{p.range.start, endR.end});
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
        Extent endR = p.range;
        if (i < end && partScratch_[i].kind == RawPart::EndFor) {
          endR = partScratch_[i].range;
          ++i;
        }
        auto* f = node<ForExpr>(Extent{p.range.start, endR.end});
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
        // The loop is an ordinary tuple-building for expression; the join node around it marks
        // that its results are to be joined into text.
        auto* j = node<TemplateJoinExpr>(f->range);
        j->tuple = f;
        exprScratch_.push_back(j);
        break;
      }
      case RawPart::Else:
        // The closing directive is left unread for the caller, which knows which ones it accepts.
        // In other contexts the stray directive is reported and passed over, so the parts after it
        // are still used.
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
  // The loop ran out of parts with a directive still open. Each open level reports its own, the
  // innermost first.
  if (ctx == 1 || ctx == 2)
    errAt(true, "Unexpected end of template", "The \"if\" at ", opener->range, " has no matching \"endif\".", endTokRange);
  else if (ctx == 3)
    errAt(true, "Unexpected end of template", "The \"for\" at ", opener->range, " has no matching \"endfor\".", endTokRange);
}

// ---------------------------------------------------------------------------
// Absolute traversals

const ScopeTraversalExpr* Parser::parseAbsTraversal() {
  // Line breaks are skipped for the whole text. The mode is not popped, as nothing is parsed after
  // this.
  pushNl(false);
  const Tok first = peek();
  if (first.type != TT::Ident) {
    err(true, "Variable name required", "A traversal must begin with a variable name.", rangeOf(first));
    return nullptr;
  }
  read();
  Extent rootR = rangeOf(first);
  size_t from = stepScratch_.size();
  Extent end = rootR;
  for (;;) {
    const Tok t = peek();
    // The loop has two ways out: the end of the input, or a reported error. After an error the
    // steps read so far still make up the result.
    if (t.type == TT::Eof) break;
    if (t.type == TT::Dot) {
      read();
      const Tok nx = peek();
      if (nx.type == TT::Ident) {
        read();
        stepScratch_.push_back(Step{StepKind::Attr, false, Extent{rangeOf(t).start, rangeOf(nx).end}, bytesOf(nx), nullptr});
        end = rangeOf(nx);
        continue;
      }
      if (nx.type == TT::Star)
        err(true, "Attribute name required", "A splat (\".*\") is not allowed here.", rangeOf(nx),
            Extent{rootR.start, rangeOf(nx).end});
      else
        err(true, "Attribute name required", "An attribute name must follow the dot.", rangeOf(nx),
            Extent{rootR.start, rangeOf(nx).end});
      break;
    }
    if (t.type == TT::OBrack) {
      read();
      const Tok nx = peek();
      const Expr* key = nullptr;
      if (nx.type == TT::Star) {
        err(true, "Attribute name required", "A splat (\"[*]\") is not allowed here.", rangeOf(nx),
            Extent{rootR.start, rangeOf(nx).end});
        break;
      } else if (nx.type == TT::NumberLit) {
        read();
        key = numberLiteral(nx);
      } else if (nx.type == TT::OQuote) {
        Label l;
        // The label reader fits because a label, too, must be a fixed string: it decodes escapes
        // and reports interpolations. The key becomes a plain literal with no template around it.
        parseQuotedLabel(l);
        key = literal(LiteralType::String, l.range, l.value);
      } else {
        err(true, "Index value required", "The brackets must hold a literal number or a literal string.", rangeOf(nx),
            Extent{rootR.start, rangeOf(nx).end});
        break;
      }
      const Tok cb = peek();
      if (cb.type != TT::CBrack) {
        err(true, "Unclosed index brackets", "The index key must be followed by \"]\".", rangeOf(cb),
            Extent{rangeOf(t).start, rangeOf(cb).end});
        break;
      }
      read();
      stepScratch_.push_back(Step{StepKind::Index, false, Extent{rangeOf(t).start, rangeOf(cb).end}, {}, key});
      end = rangeOf(cb);
      continue;
    }
    err(true, "Invalid character", "An attribute access or an index was expected here.", rangeOf(t),
        Extent{rootR.start, rangeOf(t).end});
    break;
  }
  // end is moved after each complete step, so a step broken off by an error is not part of the
  // range.
  auto* n = node<ScopeTraversalExpr>(Extent{rootR.start, end.end});
  n->root = bytesOf(first);
  n->rootRange = rootR;
  n->steps = takeSteps(from);
  return n;
}

void finishDiags(Diagnostics& d, const Tokens& tokens, Parser& p) {
  // The token diagnostics go in first: moveDiagsTo() takes the length of the list at that moment
  // as the shift for its placeholders.
  checkTokens(tokens, d);
  p.moveDiagsTo(d);
}

}  // namespace

File parseConfig(std::string_view text, std::string filename, Pos start) {
  return parseConfig(text, std::move(filename), start, nullptr);
}

File parseConfig(std::string_view text, std::string filename, Pos start, TopBlockSink* sink) {
  File f;
  parseConfigInto(f, text, std::move(filename), start, sink);
  return f;
}

// Fills f in place. The parser refers to f.tokens, *f.arena and f.filename, so these must be set
// up before it is made and f must not move until it is done. Token bytes point into text, which
// the caller has to keep for as long as the tree is used.
void parseConfigInto(File& f, std::string_view text, std::string filename, Pos start, TopBlockSink* sink) {
  // Clears whatever an earlier parse left in f, so that the object can be used again.
  f = File();
  f.filename = std::move(filename);
  f.text = text;
  f.diags.filename = f.filename;
  f.arena = std::make_unique<Arena>();
  f.tokens = lex(text, start);
  Parser p(text, f.tokens, start.byte, *f.arena, f.filename);
  p.sink = sink;
  p.dropBlocks_ = sink && sink->dropsBlocks();
  f.body = p.parseFile(f.topAttributes, f.topBlocks);
  finishDiags(f.diags, f.tokens, p);
}

ParsedExpr parseExpression(std::string_view text, std::string filename, Pos start) {
  ParsedExpr r;
  r.text = text;
  r.diags.filename = std::move(filename);
  r.arena = std::make_unique<Arena>();
  r.tokens = lex(text, start);
  // The name is passed from where it now lives, in the diagnostics: the parameter has been moved
  // from, and the parser keeps just a reference.
  Parser p(text, r.tokens, start.byte, *r.arena, r.diags.filename);
  r.expr = p.parseLoneExpression();
  finishDiags(r.diags, r.tokens, p);
  return r;
}

ParsedTraversal parseTraversalAbs(std::string_view text, std::string filename, Pos start) {
  ParsedTraversal r;
  r.text = text;
  r.diags.filename = std::move(filename);
  r.arena = std::make_unique<Arena>();
  r.tokens = lex(text, start);
  Parser p(text, r.tokens, start.byte, *r.arena, r.diags.filename);
  // Null when the text does not start with a name; the diagnostics then say why.
  r.traversal = p.parseAbsTraversal();
  finishDiags(r.diags, r.tokens, p);
  return r;
}

}  // namespace hcl
