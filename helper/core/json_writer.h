// JsonWriter: the byte-exact encoder of response lines.
//
// Everything is appended to one std::string. Commas between members and
// elements are inserted by the writer; callers only say what comes next.
//
// Strings are escaped the way the host application expects:
//   - `"` and `\` get a backslash; \n, \r and \t are written as two-character
//     escapes, every other byte below 0x20 as \u00XX;
//   - `<`, `>` and `&` become \u003c, \u003e and \u0026;
//   - U+2028 and U+2029 become \u2028 and \u2029;
//   - every byte that is not part of a well-formed UTF-8 sequence (stray
//     continuation bytes, overlong forms, surrogates, code points above
//     U+10FFFF, truncated sequences) becomes \ufffd, one per byte, as a
//     decoder that consumes one byte per error would see them.
//
// Numbers use the shortest text that reads back to the same double: plain
// digits when 1e-6 <= |x| < 1e21 (or x is 0), otherwise exponent form with
// no leading zeros in the exponent ("1e+21", "1e-7"). JSON has no spelling
// for NaN or the infinities; a non-finite double is written as null.
//
// How it is fast: the writer keeps a cursor into the string, whose size runs
// a little ahead of what was written (the bytes beyond the cursor are
// scratch, cut off by take()), so each value is a few stores after one room
// check instead of a chain of appends. Keys spelled in the code are checked
// at compile time and copied without escaping; strings are escaped a block
// at a time.
//
// A large answer is kept in pieces (the first of kPiece bytes, the later
// ones of at least a quarter of that) rather than in one string that
// doubles: doubling copies everything written so far and
// holds the old and the new string at once (three times the answer at its
// peak). pieces() hands them on in order, for one gathering write. The
// first piece is the string the writer was given, if any (its room is
// reused, and a small answer is handed over whole by take()); otherwise it
// is, like the later ones, a plain allocation, which is not zero-filled
// before it is written (take() then copies a small answer into a string).
//
// Text encoded elsewhere can go into an answer without being copied: a
// writer handed over with hold() is kept until this one is cleared or
// taken, and runs of its text written with rawBorrowed()/bytesBorrowed()
// are handed on by pieces() where they lie, between the writer's own bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "hcl/inline.h"

namespace tfh {

class JsonWriter {
 public:
  // A key written in the code as a string literal. It is checked when the
  // program is compiled: a literal that would need escaping does not build.
  class Key {
   public:
    template <size_t N>
    consteval Key(const char (&k)[N]) : text_(k, N - 1) {  // NOLINT: implicit on purpose
      for (size_t i = 0; i + 1 < N; ++i) {
        const auto c = static_cast<unsigned char>(k[i]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&')
          throw "a constant key must be plain ASCII that needs no escape";
      }
    }
    std::string_view text() const { return text_; }

   private:
    std::string_view text_;
  };

  JsonWriter() = default;
  // Writes into `buf` after clearing it (keeps its capacity for reuse).
  explicit JsonWriter(std::string buf);
  // Writes after the text `buf` already holds.
  static JsonWriter after(std::string buf);

  JsonWriter(JsonWriter&& o) noexcept;
  JsonWriter& operator=(JsonWriter&& o) noexcept;
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  // The key of the next object member; the member's value follows.
  void key(Key k) {
    const std::string_view t = k.text();
    room(t.size() + 4);
    comma();
    *p_++ = '"';
    std::memcpy(p_, t.data(), t.size());
    p_ += t.size();
    p_[0] = '"';
    p_[1] = ':';
    p_ += 2;
    pending_ = false;
  }
  // A key known only when the program runs (escaped like any string).
  template <class S, std::enable_if_t<std::is_convertible_v<const S&, std::string_view> && !std::is_array_v<S>, int> = 0>
  void key(const S& k) {
    keyText(std::string_view(k));
  }

  void string(std::string_view s) {
    room(2);
    comma();
    escaped(s);
    pending_ = true;
  }
  void number(double d);
  void integer(int64_t i) {
    room(kDigitsRoom + 2);
    comma();
    p_ = signedDigits(p_, i);
    pending_ = true;
  }
  void boolean(bool b) {
    room(6);
    comma();
    std::memcpy(p_, b ? "true" : "false", 5);  // "true" is followed by its NUL
    p_ += b ? 4 : 5;
    pending_ = true;
  }
  void null() {
    room(5);
    comma();
    std::memcpy(p_, "null", 4);
    p_ += 4;
    pending_ = true;
  }
  // Already-encoded JSON, written as one value.
  void raw(std::string_view json) {
    room(json.size() + 1);
    comma();
    copy(json);
    pending_ = true;
  }
  // Bytes outside the value structure (no comma before them, none owed
  // after them), such as a response's line end.
  void bytes(std::string_view b) {
    room(b.size());
    copy(b);
    pending_ = false;
  }

  // raw() and bytes() of text that stays where it is, unchanged, until the
  // writer is cleared, taken or destroyed (the text of a writer given to
  // hold(), or static text; never this writer's own): it is not copied but
  // handed on by pieces() as a piece of its own. A run shorter than
  // kBorrowAtLeast is copied all the same, a piece of its own costing the
  // gathering write more than its bytes.
  void rawBorrowed(std::string_view json) {
    room(1);
    comma();
    borrow(json);
    pending_ = true;
  }
  void bytesBorrowed(std::string_view b) {
    borrow(b);
    pending_ = false;
  }
  static constexpr size_t kBorrowAtLeast = 64;
  // Keeps `text` with everything it wrote until this writer is cleared or
  // taken, so that its text can be borrowed; returns the writer kept, whose
  // pieces() stay where they are until then.
  const JsonWriter& hold(JsonWriter&& text);

  // JSON written by hand, for answers of a fixed shape (the caller knows
  // every byte needs no escape, or checks it with `plain`): `valueRoom`
  // writes the comma owed and returns the cursor with room for at least n
  // bytes after it, `moreRoom` the same with no comma (the value goes on);
  // the caller writes at most n bytes there and hands their end to `wrote`,
  // saying whether they finish a value (so that what follows needs a
  // comma) or leave one open.
  char* valueRoom(size_t n) {
    room(n + 1);
    comma();
    return p_;
  }
  char* moreRoom(size_t n) {
    room(n);
    return p_;
  }
  void wrote(char* end, bool finished) {
    p_ = end;
    pending_ = finished;
  }

  // Pieces for hand-written JSON; each returns the end of what it wrote.
  // A literal's bytes at p.
  template <size_t N>
  static char* put(char* p, const char (&lit)[N]) {
    std::memcpy(p, lit, N - 1);
    return p + (N - 1);
  }
  // s's bytes at p: exactly s.size() bytes, short ones without a library
  // call.
  static char* put(char* p, std::string_view s) {
    const size_t n = s.size();
    const char* from = s.data();
    if (n >= 16) {
      if (n > 64) {
        std::memcpy(p, from, n);
        return p + n;
      }
      // Blocks of 16, the last one overlapping the one before.
      for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(p + i, from + i, 16);
      std::memcpy(p + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
      twoWords<uint64_t>(p, from, n);
    } else if (n >= 4) {
      twoWords<uint32_t>(p, from, n);
    } else if (n > 0) {
      p[0] = from[0];
      p[n / 2] = from[n / 2];
      p[n - 1] = from[n - 1];
    }
    return p + n;
  }
  // The decimal digits of v at p. Up to kDigitsRoom bytes from p are
  // written; those past the returned end are scratch.
  static constexpr size_t kDigitsRoom = 24;
  // The same of a signed v: a minus sign and the digits of its magnitude
  // (kDigitsRoom + 1 bytes).
  static char* signedDigits(char* p, int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    if (v < 0) {
      *p++ = '-';
      u = 0 - u;
    }
    return digits(p, u);
  }
  static char* digits(char* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
      if (v < 10000) return shortDigits(p, static_cast<uint32_t>(v));
      if (v < 100000000) return leadingDigits(p, v);
      if (v < 10000000000000000ull) return eightDigits(leadingDigits(p, v / 100000000), v % 100000000);
      const uint64_t rest = v % 10000000000000000ull;
      return eightDigits(eightDigits(leadingDigits(p, v / 10000000000000000ull), rest / 100000000),
                         rest % 100000000);
    } else {
      return std::to_chars(p, p + 20, v).ptr;
    }
  }
  // Whether s is ASCII with nothing to escape: written as it is inside a
  // JSON string.
  static bool plain(std::string_view s);
  // put(p, s) when s is plain, else nullptr (the bytes at p then scratch).
  // `readable` is memory around s that may be read: a short s that lies in
  // it with 16 bytes from its start is checked and copied as one block,
  // with no branch on its length (so up to 16 bytes are written at p, those
  // past s.size() scratch); any other s is checked as it is copied.
  static char* putPlain(char* p, std::string_view s, std::string_view readable);
  static constexpr size_t kPlainRoom = 16;

  // Bytes written so far (borrowed ones included).
  size_t size() const { return ownBytes() + borrowedBytes_; }
  // A point to come back to: everything written after it can be dropped.
  struct Mark {
    size_t at;
    bool pending;
  };
  Mark mark() const { return Mark{size(), pending_}; }
  void rewind(Mark m);
  // What was written, in order, in one piece or (once past kPiece bytes, or
  // with borrowed runs between them) in several; valid until the next write.
  std::vector<std::string_view> pieces() const;
  // The same pieces handed on `batch` at a time: each batch is put into
  // `out` (emptied first) and given to `take`, the last one possibly
  // shorter; stops after a batch `take` refuses (returns false), and says
  // whether all were taken. A graph's answer has a few pieces a node: at
  // 100,000 resources their whole list would be 13 MB, written and read
  // back beyond the caches while the answer it points into is held.
  using PieceBatch = std::function<bool(const std::vector<std::string_view>&)>;
  bool pieces(std::vector<std::string_view>& out, size_t batch, const PieceBatch& take) const;
  // Everything written, as one string; the writer starts empty again.
  std::string take();
  // Everything written so far, as the writer's own string (valid until the
  // next write, which goes on after it).
  const std::string& out();
  // Starts empty again, keeping the first piece's room when it is at most
  // `keep` bytes; the held writers are let go.
  void clear(size_t keep);

  // The first piece of a large answer holds this many bytes, each later
  // one at least a quarter of it.
  static constexpr size_t kPiece = size_t(1) << 20;
  // The later pieces' room is at most `room` bytes (no less than a quarter
  // of kPiece; more for a longer single write), for a text that is held
  // whole until the answer is written: the unused room of its last piece
  // is held as long (an eighth of the text without a limit).
  void limitPieces(size_t room) { maxPiece_ = room; }

  // The encoders themselves, for callers that build text by hand.
  static void appendString(std::string& out, std::string_view s);
  static void appendNumber(std::string& out, double d);
  static void appendInteger(std::string& out, int64_t i);

 private:
  // At least n bytes of room at the cursor.
  void room(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) grow(n);
  }
  void grow(size_t n);
  // The bytes written into the writer's own pieces.
  size_t ownBytes() const { return doneBytes_ + static_cast<size_t>(p_ - begin_); }
  void borrow(std::string_view b);
  // Calls f with each piece of pieces(), in order.
  template <class F>
  void eachPiece(F&& f) const;
  // The own pieces and the borrowed runs joined, in order.
  std::string joined() const;
  // The own bytes before the mark, the borrowed runs after it dropped.
  size_t dropBorrowedAfter(size_t at);
  // The comma owed before the next member or element, without a branch.
  void comma() {
    *p_ = ',';
    p_ += pending_;
  }
  void open(char c) {
    room(2);
    comma();
    *p_++ = c;
    pending_ = false;
  }
  void close(char c) {
    room(1);
    *p_++ = c;
    pending_ = true;
  }
  void copy(std::string_view s) { p_ = put(p_, s); }
  // n bytes, at least one word and at most two, as a first and a last word
  // (which overlap when n is less than two words).
  template <class Word>
  static void twoWords(char* p, const char* from, size_t n) {
    Word a, b;
    std::memcpy(&a, from, sizeof a);
    std::memcpy(&b, from + n - sizeof b, sizeof b);
    std::memcpy(p, &a, sizeof a);
    std::memcpy(p + n - sizeof b, &b, sizeof b);
  }
  // The eight decimal digits of v < 10^8, first digit in the lowest byte,
  // as the numbers 0 to 9: each step splits every lane of the word in two
  // (thousands, hundreds, tens) by a multiplication that divides all lanes
  // at once.
  static uint64_t digitLanes(uint64_t v) {
    uint64_t x = (v / 10000) | ((v % 10000) << 32);
    uint64_t hi = ((x * 10486) >> 20) & 0x0000007F0000007Full;  // / 100 in each 32-bit lane
    x = hi | ((x - hi * 100) << 16);
    hi = ((x * 103) >> 10) & 0x000F000F000F000Full;  // / 10 in each 16-bit lane
    return hi | ((x - hi * 10) << 8);
  }
  // v < 10^8 without its leading zeros (one 8-byte store).
  static char* leadingDigits(char* p, uint64_t v) {
    const uint64_t d = digitLanes(v);
    // The zero digits before the first other one (the last digit always counts).
    const auto zeros = static_cast<unsigned>(std::countr_zero(d | (uint64_t{1} << 56))) / 8;
    const uint64_t text = (d >> (zeros * 8)) + 0x3030303030303030ull;
    std::memcpy(p, &text, 8);
    return p + 8 - zeros;
  }
  // v < 10^4 without its leading zeros (one 4-byte store): the same steps
  // in a 32-bit word.
  static char* shortDigits(char* p, uint32_t v) {
    const uint32_t hundreds = (v * 5243) >> 19;  // v / 100
    const uint32_t x = hundreds | ((v - hundreds * 100) << 16);
    const uint32_t tens = ((x * 103) >> 10) & 0x000F000Fu;  // / 10 in each 16-bit lane
    const uint32_t d = tens | ((x - tens * 10) << 8);
    const auto zeros = static_cast<unsigned>(std::countr_zero(d | (uint32_t{1} << 24))) / 8;
    const uint32_t text = (d >> (zeros * 8)) + 0x30303030u;
    std::memcpy(p, &text, 4);
    return p + 4 - zeros;
  }
  // v < 10^8 as all eight digits.
  static char* eightDigits(char* p, uint64_t v) {
    const uint64_t text = digitLanes(v) + 0x3030303030303030ull;
    std::memcpy(p, &text, 8);
    return p + 8;
  }
  void keyText(std::string_view k);
  // s quoted and escaped at the cursor.
  void escaped(std::string_view s);

  // The first piece, when the writer was given a string (or out() made
  // one): while it is the one being written its size runs ahead of the
  // cursor (the bytes beyond are scratch), after that it is cut to what it
  // holds.
  std::string first_;
  bool inString_ = false;
  // Otherwise the first piece: an allocation whose room is never filled
  // (what a string's resize would zero is written over anyway), grown by
  // copying only the bytes written. Its room is handed out as the string's
  // would be (a window at a time, `freshSize_` standing for the string's
  // size), so that both allocate alike.
  std::unique_ptr<char[]> fresh_;
  size_t freshCapacity_ = 0;
  size_t freshSize_ = 0;
  // The first piece, once it is full.
  std::string_view firstPiece() const {
    return inString_ ? std::string_view(first_) : std::string_view(fresh_.get(), freshSize_);
  }
  // Lets go of the allocated first piece.
  void dropFresh() {
    fresh_.reset();
    freshCapacity_ = 0;
    freshSize_ = 0;
  }
  struct Piece {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;      // what it holds, once it is full
    size_t capacity = 0;
  };
  std::vector<Piece> more_;  // the pieces after the first, the last one being written
  size_t doneBytes_ = 0;     // the bytes of the pieces before the one being written
  char* begin_ = first_.data();  // the piece being written
  char* p_ = first_.data();      // the cursor, inside it
  char* end_ = first_.data();    // its end: the room left is end_ - p_
  // Points begin_ and end_ at the piece being written (the cursor is left
  // to the caller).
  void settle();
  // A value was just completed: the next member or element needs a comma.
  bool pending_ = false;
  // A run of text lying elsewhere, after `at` of the writer's own bytes.
  struct Borrowed {
    size_t at;
    std::string_view bytes;
  };
  std::vector<Borrowed> borrowed_;  // in the order written
  size_t borrowedBytes_ = 0;
  std::vector<std::unique_ptr<JsonWriter>> held_;  // whose text may be borrowed
  size_t maxPiece_ = static_cast<size_t>(-1);  // see limitPieces()
};

// Hand-written JSON (see JsonWriter::valueRoom) as one run of stores, the
// room for all of it asked for once: literals and digits are written at the
// cursor, a string is copied when it is plain and goes through the writer's
// escaper when it is not, the run going on after it with its room asked
// for again.
class JsonRun {
 public:
  // The run begins after the comma owed (so it may open a value or a
  // member), with room for `room` bytes: all it writes, each string counted
  // with its quotes, and JsonWriter::kPlainRoom more.
  JsonRun(JsonWriter& w, size_t room) : w_(w), room_(room), p_(w.valueRoom(room)) {}
  JsonRun(const JsonRun&) = delete;
  JsonRun& operator=(const JsonRun&) = delete;

  template <size_t N>
  void put(const char (&lit)[N]) {
    p_ = JsonWriter::put(p_, lit);
  }
  // Bytes that are JSON already.
  void put(std::string_view json) { p_ = JsonWriter::put(p_, json); }
  void integer(int64_t i) { p_ = JsonWriter::signedDigits(p_, i); }
  // s as a JSON string; `readable` as for JsonWriter::putPlain.
  HCL_ALWAYS_INLINE void string(std::string_view s, std::string_view readable = {}) {
    *p_ = '"';
    if (char* end = JsonWriter::putPlain(p_ + 1, s, readable)) {
      *end = '"';
      p_ = end + 1;
      return;
    }
    escaped(s);
  }
  // The cursor, for pieces written by hand (which return the new one).
  char*& at() { return p_; }
  // The run ends; `finished` as for JsonWriter::wrote.
  void end(bool finished) { w_.wrote(p_, finished); }

 private:
  // A string that needs escaping, through the writer.
  HCL_NOINLINE void escaped(std::string_view s) {
    w_.wrote(p_, false);
    w_.string(s);
    p_ = w_.moreRoom(room_);
  }

  JsonWriter& w_;
  const size_t room_;
  char* p_;
};

}  // namespace tfh
