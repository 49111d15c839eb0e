/*
 * Checks the text layer under the edits: helpers that work on a string and byte offsets and tell
 * which range to replace with what. Where a helper yields a span or splices, the tests apply them
 * and compare the whole resulting text, so what is fixed is the outcome and not the exact offsets.
 * The ranges handed in come from plain substring searches, not from a parser, which puts some
 * limits on what the texts in the tables may contain.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "helper/doc/layout.h"

namespace tfh {
namespace {

// lineEnd gives the offset just past the line's break, so lineStart to lineEnd covers a line
// together with its break. A position on the break itself belongs to the line it ends: in "ab\ncd"
// offset 2 gives 0 and 3.
TEST(EditSplice, LineHelpers) {
  EXPECT_EQ(lineEnd("ab\ncd", 0), 3u);
  EXPECT_EQ(lineEnd("ab\ncd", 2), 3u);  // position holding "\n"
  EXPECT_EQ(lineEnd("ab\ncd", 3), 5u);  // last line without line end
  EXPECT_EQ(lineEnd("ab\r\ncd", 1), 4u);
  // A position beyond the text is clamped to its length instead of being an error.
  EXPECT_EQ(lineEnd("ab", 99), 2u);
  EXPECT_EQ(lineStart("ab\ncd", 4), 3u);
  EXPECT_EQ(lineStart("ab\ncd", 3), 3u);
  EXPECT_EQ(lineStart("ab\ncd", 2), 0u);
  EXPECT_EQ(lineStart("", 0), 0u);
  // A single "\r\n" anywhere decides for the whole text, even after a bare "\n"; a lone "\r" does
  // not count.
  EXPECT_EQ(newlineOf("a\nb\r\nc"), "\r\n");
  EXPECT_EQ(newlineOf("a\nb\rc"), "\n");
  // Breaks that are "\r\n" already must not grow a second "\r".
  EXPECT_EQ(withNewline("a\nb\r\nc\n", "\r\n"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(withNewline("a\nb", "\n"), "a\nb");
}

// True for blanks, optionally followed by a line comment, which means the rest of a line holds
// nothing worth keeping. A block comment does not qualify, as code may follow it on the same line.
// A comma does not either, so a separator has to be stepped over before asking. The lone slash
// checks that one character is not taken for the start of a comment.
TEST(EditSplice, OnlyComment) {
  struct Case {
    std::string in;
    bool want;
  } cases[] = {
      {"", true},          {"   \t ", true},   {"  # note", true},   {"\t// note\n", true},
      {"/* note */", false}, {"x", false},     {" , # c", false},    {"#", true},
      {"/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(onlyComment(c.in), c.want) << c.in;
}

// Splices may come in any order and refer to offsets of the unchanged text. At one offset an
// insertion comes before a deletion, whichever was listed first. A range that reaches back into
// replaced text is cut to start where the earlier one ended: 2 to 6 and 4 to 8 give "01AB89". The
// contained range shows that the position must not move back either, or 4 to 7 would be copied
// again after B. An end before its start counts as a pure insertion.
TEST(EditSplice, ApplyOrdersAndOverlaps) {
  const std::string text = "0123456789";
  struct Case {
    const char* name;
    std::vector<splice> splices;
    std::string want;
  } cases[] = {
      {"empty list", {}, text},
      {"in order", {{1, 2, "a"}, {5, 7, "b"}}, "0a234b789"},
      {"reverse order", {{5, 7, "b"}, {1, 2, "a"}}, "0a234b789"},
      {"insert then delete at one offset", {{3, 3, "X"}, {3, 5, ""}}, "012X56789"},
      {"delete then insert at one offset", {{3, 5, ""}, {3, 3, "X"}}, "012X56789"},
      {"overlap: later text where earlier ended", {{2, 6, "A"}, {4, 8, "B"}}, "01AB89"},
      {"contained range", {{2, 8, "A"}, {3, 4, "B"}}, "01AB89"},
      {"beyond the end is clamped", {{8, 99, "Z"}, {50, 60, "Q"}}, "01234567ZQ"},
      {"start after end", {{6, 2, "Y"}}, "012345Y6789"},
      {"insert at end", {{10, 10, "!"}}, "0123456789!"},
  };
  // Qualified because std::string arguments can bring std::apply into an unqualified call through
  // argument-dependent lookup.
  for (const auto& c : cases) EXPECT_EQ(tfh::apply(text, c.splices), c.want) << c.name;
}

// A new block gets a blank line before it and one break after it, but no blank line towards what
// follows. Its text is written with "\n" and takes on the file's own break. A missing final break
// is supplied first, and an empty text gets no leading blank line. pos may be any offset in the
// line to insert after, and has no effect in the append rows.
TEST(EditSplice, InsertAfterAndAppendTo) {
  struct Case {
    const char* name;
    std::string text;
    bool append;
    size_t pos;
    std::string block;
    std::string want;
  } cases[] = {
      {"after a line with a break", "a {\n}\nb = 1\n", false, 4, "x {\n}", "a {\n}\n\nx {\n}\nb = 1\n"},
      {"last line without break", "a = 1", false, 2, "x {\n}", "a = 1\n\nx {\n}\n"},
      {"crlf file", "a {\r\n}\r\n", false, 0, "x {\n  y = 1\n}", "a {\r\n\r\nx {\r\n  y = 1\r\n}\r\n}\r\n"},
      {"append after brace and break", "a {\n}\n", true, 0, "x {\n}", "a {\n}\n\nx {\n}\n"},
      {"append without final break", "a {\n}", true, 0, "x {\n}", "a {\n}\n\nx {\n}\n"},
      {"append to empty text", "", true, 0, "x {\n}", "x {\n}\n"},
      {"append to crlf", "a {\r\n}\r\n", true, 0, "x {\n  y = 1\n}",
       "a {\r\n}\r\n\r\nx {\r\n  y = 1\r\n}\r\n"},
      {"append keeps bom", "\xEF\xBB\xBF" "a = 1\n", true, 0, "x {\n}", "\xEF\xBB\xBF" "a = 1\n\nx {\n}\n"},
  };
  for (const auto& c : cases) {
    splice s = c.append ? appendTo(c.text, c.block) : insertAfter(c.text, c.pos, c.block);
    // An empty range means that nothing of the old text is replaced.
    EXPECT_EQ(s.start, s.end) << c.name;
    EXPECT_EQ(tfh::apply(c.text, {s}), c.want) << c.name;
  }
}

// Removes the block that starts at the first occurrence of marker and ends
// at the first "}" after it.
std::string removeBlock(const std::string& text, const std::string& marker) {
  size_t s = text.find(marker);
  // One past the brace, since spans exclude their end. The first brace found ends the block, so a
  // block to be removed must not hold another one, be it nested or in a string.
  size_t e = text.find('}', s) + 1;
  Span sp = blockSpan(text, Span{s, e});
  return tfh::apply(text, {splice{sp.start, sp.end, ""}});
}

// Whole lines go, from the header's indentation to the end of the brace's line, along with a blank
// line on one side only. If a blank line follows, that one goes and the one before stays; if
// another block, the parent's brace or the end of the text follows, the one before goes. So the
// neighbours end up neither doubly spaced nor with a stray blank line at the end. A byte order
// mark shares the first line but is not part of the block.
TEST(EditSplice, BlockSpan) {
  struct Case {
    const char* name;
    std::string text;
    std::string marker;
    std::string want;
  } cases[] = {
      {"blank line after goes, blank before stays", "a {\n}\n\nb {\n}\n\nc {\n}\n", "b {",
       "a {\n}\n\nc {\n}\n"},
      {"followed by another block: blank before goes", "a {\n}\n\nb {\n}\nc {\n}\n", "b {",
       "a {\n}\nc {\n}\n"},
      {"at the end of the text", "a {\n}\n\nb {\n}\n", "b {", "a {\n}\n"},
      {"at the end without final break", "a {\n}\n\nb {\n}", "b {", "a {\n}\n"},
      {"indented nested block", "r {\n  x = 1\n\n  n {\n    y = 2\n  }\n}\n", "n {", "r {\n  x = 1\n}\n"},
      {"comment above stays", "# about b\nb {\n}\n\nc {\n}\n", "b {", "# about b\nc {\n}\n"},
      {"bom at the top stays", "\xEF\xBB\xBF" "b {\n}\n\nc {\n}\n", "b {", "\xEF\xBB\xBF" "c {\n}\n"},
      {"bom, block after first line", "\xEF\xBB\xBF" "a = 1\n\nb {\n}\n", "b {", "\xEF\xBB\xBF" "a = 1\n"},
      {"crlf", "a {\r\n}\r\n\r\nb {\r\n}\r\n\r\nc {\r\n}\r\n", "b {", "a {\r\n}\r\n\r\nc {\r\n}\r\n"},
      {"trailing text on the brace line goes", "a {\n} # end a\nb {\n}\n", "a {", "b {\n}\n"},
      {"only block", "b {\n}\n", "b {", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(removeBlock(c.text, c.marker), c.want) << c.name;
}

// Items are given as the substrings to find, in order; the list's brackets
// are the first "[" or "{" and the last "]" or "}".
struct ItemCase {
  const char* name;
  std::string text;
  std::vector<std::string> items;
  // Position in items, from 0, of the one to remove.
  size_t index;
  std::string want;
};

// Each search starts where the last match ended, so the items must be listed in text order, and
// equal ones get successive places. The spans cover the item alone, without comma or blanks. Every
// item has to occur in the text, as a failed search is not checked for.
std::vector<Span> findItems(const std::string& text, const std::vector<std::string>& items) {
  std::vector<Span> out;
  size_t from = 0;
  for (const auto& it : items) {
    size_t s = text.find(it, from);
    out.push_back(Span{s, s + it.size()});
    from = s + it.size();
  }
  return out;
}

// An item alone on its line takes the whole line with comma and comment. On a shared line it takes
// the separator after it, or the one before it if it is last, so "b" leaves a, b, c as a, c. The
// only item empties the brackets, line breaks included.
TEST(EditSplice, ItemSpan) {
  ItemCase cases[] = {
      {"only element", "x = [\"a\"]\n", {"\"a\""}, 0, "x = []\n"},
      {"only element, multi-line", "x = [\n  \"a\",\n]\n", {"\"a\""}, 0, "x = []\n"},
      {"middle of one-line list", "x = [\"a\", \"b\", \"c\"]\n", {"\"a\"", "\"b\"", "\"c\""}, 1,
       "x = [\"a\", \"c\"]\n"},
      {"first of one-line list", "x = [\"a\", \"b\"]\n", {"\"a\"", "\"b\""}, 0, "x = [\"b\"]\n"},
      {"last of one-line list", "x = [\"a\", \"b\", \"c\"]\n", {"\"a\"", "\"b\"", "\"c\""}, 2,
       "x = [\"a\", \"b\"]\n"},
      {"alone on its line with comma and comment", "x = [\n  \"a\",\n  \"b\", # bee\n  \"c\",\n]\n",
       {"\"a\"", "\"b\"", "\"c\""}, 1, "x = [\n  \"a\",\n  \"c\",\n]\n"},
      {"last on its line without comma", "x = [\n  \"a\",\n  \"b\"\n]\n", {"\"a\"", "\"b\""}, 1,
       "x = [\n  \"a\",\n]\n"},
      {"object item on its own line", "t = {\n  a = \"1\"\n  b = \"2\" // two\n}\n",
       {"a = \"1\"", "b = \"2\""}, 1, "t = {\n  a = \"1\"\n}\n"},
      {"object one line, first", "t = { a = \"1\", b = \"2\" }\n", {"a = \"1\"", "b = \"2\""}, 0,
       "t = { b = \"2\" }\n"},
      {"crlf line goes whole", "x = [\r\n  \"a\",\r\n  \"b\",\r\n]\r\n", {"\"a\"", "\"b\""}, 0,
       "x = [\r\n  \"b\",\r\n]\r\n"},
  };
  for (const auto& c : cases) {
    auto items = findItems(c.text, c.items);
    size_t open = c.text.find_first_of("[{");
    size_t close = c.text.find_last_of("]}");
    // The span lies between the brackets and excludes both. For x = ["a"] they are at 4 and 8, so
    // the inside is 5 to 8.
    Span sp = itemSpan(c.text, items, c.index, Span{open + 1, close});
    EXPECT_EQ(tfh::apply(c.text, {splice{sp.start, sp.end, ""}}), c.want) << c.name;
  }
}

// The new item follows the style of the last one: the same line if the closing bracket is there,
// otherwise a line of its own with the same indentation. It ends in a comma only if the last item
// had one; if not, that item gets the comma, placed before the line break.
TEST(EditSplice, AppendItem) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> items;
    std::string want;
  } cases[] = {
      {"empty list", "x = []\n", {}, "x = [\"new\"]\n"},
      {"empty list with blanks", "x = [ ]\n", {}, "x = [\"new\" ]\n"},
      {"one-line list", "x = [\"a\", \"b\"]\n", {"\"a\"", "\"b\""}, "x = [\"a\", \"b\", \"new\"]\n"},
      {"multi-line without trailing comma", "x = [\n  \"a\",\n  \"b\"\n]\n", {"\"a\"", "\"b\""},
       "x = [\n  \"a\",\n  \"b\",\n  \"new\"\n]\n"},
      {"multi-line with trailing comma", "x = [\n    \"a\",\n    \"b\", # c\n]\n", {"\"a\"", "\"b\""},
       "x = [\n    \"a\",\n    \"b\", # c\n    \"new\",\n]\n"},
      {"multi-line crlf", "x = [\r\n  \"a\"\r\n]\r\n", {"\"a\""}, "x = [\r\n  \"a\",\r\n  \"new\"\r\n]\r\n"},
      {"brackets on the last element's line", "x = [\n  \"a\",\n  \"b\"]\n", {"\"a\"", "\"b\""},
       "x = [\n  \"a\",\n  \"b\", \"new\"]\n"},
  };
  for (const auto& c : cases) {
    // Unlike the span given to itemSpan, open and close are the offsets of the brackets
    // themselves.
    ListShape shape;
    shape.open = c.text.find('[');
    shape.close = c.text.rfind(']');
    shape.items = findItems(c.text, c.items);
    EXPECT_EQ(tfh::apply(c.text, appendItem(c.text, shape, "\"new\"")), c.want) << c.name;
  }
}

// Several items go in one call because neighbours share separators: dropping b and c from a, b, c,
// d must leave exactly one between a and d. A comment on a line of its own stays, even if the item
// below it goes.
TEST(EditSplice, RemoveItemsTable) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> items;
    // Runs parallel to items, one flag for each.
    std::vector<bool> gone;
    // Matters when every flag is set: emptyInside clears all between the brackets, while
    // itemByItem leaves the outer blanks or the line break, hence the two blanks in "{  }".
    AllGone all;
    std::string want;
  } cases[] = {
      {"two neighbours on one line: the separators go too", "x = [\"a\", \"b\", \"c\", \"d\"]\n",
       {"\"a\"", "\"b\"", "\"c\"", "\"d\""}, {false, true, true, false}, AllGone::emptyInside, "x = [\"a\", \"d\"]\n"},
      {"the two last on one line", "x = [\"a\", \"b\", \"c\"]\n", {"\"a\"", "\"b\"", "\"c\""}, {false, true, true},
       AllGone::emptyInside, "x = [\"a\"]\n"},
      {"lines with commas and comments", "x = [\n  \"a\", # one\n  \"b\",\n  // two\n  \"c\" // three\n]\n",
       {"\"a\"", "\"b\"", "\"c\""}, {true, false, true}, AllGone::emptyInside, "x = [\n  \"b\",\n  // two\n]\n"},
      {"every list item", "x = [\n  \"a\",\n  \"b\",\n]\n", {"\"a\"", "\"b\""}, {true, true}, AllGone::emptyInside,
       "x = []\n"},
      {"every map item, one line: the blanks stay", "t = { a = \"1\", b = \"2\" }\n", {"a = \"1\"", "b = \"2\""},
       {true, true}, AllGone::itemByItem, "t = {  }\n"},
      {"every map item, own lines", "t = {\n  a = \"1\"\n  b = \"2\" # c\n}\n", {"a = \"1\"", "b = \"2\""},
       {true, true}, AllGone::itemByItem, "t = {\n}\n"},
      {"crlf lines", "x = [\r\n  \"a\",\r\n  \"b\",\r\n  \"c\",\r\n]\r\n", {"\"a\"", "\"b\"", "\"c\""},
       {false, true, false}, AllGone::emptyInside, "x = [\r\n  \"a\",\r\n  \"c\",\r\n]\r\n"},
      {"a comment before the bracket keeps the line", "x = [\"a\",\n  \"b\" # last\n]\n", {"\"a\"", "\"b\""},
       {false, true}, AllGone::emptyInside, "x = [\"a\",\n]\n"},
      {"nothing gone", "x = [\"a\"]\n", {"\"a\""}, {false}, AllGone::emptyInside, "x = [\"a\"]\n"},
  };
  for (const auto& c : cases) {
    size_t open = c.text.find_first_of("[{");
    size_t close = c.text.find_last_of("]}");
    Splices s = removeItems(c.text, findItems(c.text, c.items), c.gone, Span{open + 1, close}, c.all);
    EXPECT_EQ(tfh::apply(c.text, s), c.want) << c.name;
  }
}

// The helpers differ in what they accept before the position. leadIn answers only if nothing but
// blanks precedes it, so it refuses the 1 in "x = 1", whereas itemIndent falls back on the blanks
// that start the line. Tabs are returned as written.
TEST(EditSplice, IndentationAndBodyLines) {
  const std::string t = "a {\n\t  x = 1 # c\n  y = {\n  }\n}\n";
  EXPECT_EQ(lineIndent(t, t.find("x")), "\t  ");
  EXPECT_EQ(leadIn(t, t.find("x")), std::optional<std::string_view>("\t  "));
  EXPECT_EQ(leadIn(t, t.find("1")), std::nullopt);
  EXPECT_EQ(itemIndent(t, t.find("1")), "\t  ");  // not at its line's start: the line's blanks

  // bodyLine finds where a new line can go in a block. It refuses when the closing brace shares
  // its line with an item or the header, as there is no line start to insert at. A first item on
  // the header line has no indentation to copy, so two blanks more than the brace's are used.
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> first;  // the item whose indentation is copied
    std::optional<std::string> indent;  // none: refused
  } cases[] = {
      {"copies the first item", "r {\n\tx = 1\n}\n", "x", "\t"},
      {"empty body: the brace's plus two", "  r {\n  }\n", std::nullopt, "    "},
      {"first item on the header line", "r { x = 1\n}\n", "x", "  "},
      {"one line", "r { x = 1 }\n", "x", std::nullopt},
      {"brace after an item", "r {\n  x = 1 }\n", "x", std::nullopt},
  };
  for (const auto& c : cases) {
    size_t start = c.text.find('r');
    Span block{start, c.text.rfind('}') + 1};
    std::optional<size_t> first;
    if (c.first) first = c.text.find(*c.first, start + 1);
    auto line = bodyLine(c.text, block, first);
    // Stops the test if only one side is empty, so c.indent can be dereferenced below once line is
    // known to hold a value.
    ASSERT_EQ(line.has_value(), c.indent.has_value()) << c.name;
    if (!line) continue;
    EXPECT_EQ(line->indent, *c.indent) << c.name;
    // block.end - 1 is the closing brace, so new text lands at the start of its line, after the
    // last item. In the first row the brace is at 11, which is also its line's start.
    EXPECT_EQ(line->at, lineStart(c.text, block.end - 1)) << c.name;
  }
}

}  // namespace
}  // namespace tfh
