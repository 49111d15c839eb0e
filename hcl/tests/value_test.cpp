/*
 * Pins down how numbers are parsed and printed, how strings are normalised, and how values are
 * built, converted, unified and compared. Most tests walk a local table of cases and stream the
 * input into the failure message, so that a failing row can be told from the others. Results are
 * often compared as text from debugString, friendlyName or numberText, so a change to one of those
 * forms also fails tests about conversion or unification. The tests share no state and can run in
 * any order.
 */
#include "hcl/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace hcl {
namespace {

// The text is the shortest run of digits that reads back as the same double, written without an
// exponent however long it gets: 1.0 / 3 stops after sixteen threes, and 1e21 is spelled out with
// its zeros. Negative zero keeps its sign here, unlike in numberLiteral, which writes it as 0.
TEST(NumberText, ShortestPlainDigits) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {100, "100"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {0.1, "0.1"},
      {123456.789, "123456.789"},
      {1.0 / 3, "0.3333333333333333"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {5e-324, "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000005"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberText(c.in), c.want) << c.in;
  // NaN has no sign in its text, while both infinities carry one.
  EXPECT_EQ(numberText(std::nan("")), "NaN");
}

// A parsed number holds a double and its exact decimal text side by side. The row
// 0.1000000000000000000001 shows why both are checked: its double equals 0.1, yet numberText gives
// back all the digits. Spelling is still normalised, so 01 becomes 1 and 1.50 becomes 1.5. A point
// may lack digits on one side, as in .5 and 1.e5, but not on both.
TEST(ParseNumber, LiteralForms) {
  struct Case {
    const char* in;
    bool ok;
    double value;
    const char* text;  // numberText of the result
  } cases[] = {
      {"1", true, 1, "1"},
      {"01", true, 1, "1"},
      {"1.50", true, 1.5, "1.5"},
      {"1.e5", true, 1e5, "100000"},
      {"1E-3", true, 0.001, "0.001"},
      {"1e+2", true, 100, "100"},
      {".5", true, 0.5, "0.5"},
      {"0.000", true, 0, "0"},
      {"12345678901234567890", true, 12345678901234567890.0, "12345678901234567890"},
      {"0.1000000000000000000001", true, 0.1, "0.1000000000000000000001"},
      {"1.5.2", false, 0, ""},
      {"1e5e5", false, 0, ""},
      {"1..2", false, 0, ""},
      {"1e", false, 0, ""},
      {"", false, 0, ""},
      {".", false, 0, ""},
      {"-1", false, 0, ""},  // literals carry no sign
      {"0x10", false, 0, ""},
      {"inf", false, 0, ""},
  };
  for (const auto& c : cases) {
    auto n = parseNumber(c.in);
    // Must be an ASSERT, since the lines below dereference n for every row marked ok. Rejected
    // rows leave the loop body before that.
    ASSERT_EQ(n.has_value(), c.ok) << c.in;
    if (!c.ok) continue;
    // Exact comparison is intended: the parsed double has to be the very one the compiler makes
    // from the same literal, as with 1E-3 and 0.001.
    EXPECT_EQ(n->value, c.value) << c.in;
    EXPECT_EQ(numberText(*n), c.text) << c.in;
    // Lost precision does not count as out of range: 12345678901234567890 has no exact double, yet
    // the flag stays false.
    EXPECT_FALSE(n->outOfRange()) << c.in;
  }
}

// Passing true as the second argument admits a leading sign, which the literal form rejects. It
// admits nothing more: a sign without digits and blanks on either side still fail.
TEST(ParseNumber, SignsAndRange) {
  auto neg = parseNumber("-2.5", true);
  ASSERT_TRUE(neg);
  EXPECT_EQ(neg->value, -2.5);
  auto plus = parseNumber("+7", true);
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->value, 7);
  EXPECT_FALSE(parseNumber("+", true));
  EXPECT_FALSE(parseNumber(" 1", true));
  EXPECT_FALSE(parseNumber("1 ", true));

  // Beyond the double range: infinite double, exact text kept.
  auto big = parseNumber("1e400");
  ASSERT_TRUE(big);
  EXPECT_TRUE(std::isinf(big->value));
  // The flag tells a finite number too large for a double from a real infinity. Code that looks at
  // value alone sees the same infinity in both cases.
  EXPECT_TRUE(big->outOfRange());
  EXPECT_EQ(numberText(*big), "1" + std::string(400, '0'));
  // Negating has to change the kept text along with the double. If only the double were flipped,
  // numberText would still print the positive digits.
  EXPECT_EQ(numberText(big->negated()), "-1" + std::string(400, '0'));
  EXPECT_TRUE(big->negated().outOfRange());
  EXPECT_LT(big->negated().value, 0);

  // Tiny numbers round to zero but keep their digits.
  auto tiny = parseNumber("1e-400");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->value, 0);
  // Underflow is not reported as out of range, though the double has become 0. The text still
  // holds the number: 1e-400 has 399 zeros after the point and then the 1.
  EXPECT_FALSE(tiny->outOfRange());
  EXPECT_EQ(numberText(*tiny), "0." + std::string(399, '0') + "1");

  // Absurd exponents must not allocate absurd text.
  auto huge = parseNumber("1e999999999999");
  ASSERT_TRUE(huge);
  EXPECT_TRUE(std::isinf(huge->value));
  EXPECT_EQ(numberText(*huge), "+Inf");
  // With an exponent this large no exact text is kept, so numberText falls back to the infinite
  // double and the flag is false. An infinite value therefore does not imply outOfRange().
  EXPECT_FALSE(huge->outOfRange());
}

// Normalisation composes what it can and passes bytes that are not UTF-8 through unchanged, so it
// never fails on bad input such as 0xFF.
TEST(Nfc, ComposesAndKeepsInvalid) {
  EXPECT_EQ(nfc("e\xCC\x81"), "\xC3\xA9");  // e + combining acute -> é
  EXPECT_EQ(nfc("plain"), "plain");
  EXPECT_EQ(nfc("\xC3\xA9"), "\xC3\xA9");
  // The literal is split after \xFF because a hex escape takes as many hex digits as follow, and b
  // is one.
  EXPECT_EQ(nfc(std::string("a\xFF" "b")), std::string("a\xFF" "b"));
  EXPECT_EQ(Value::string("e\xCC\x81").asString(), "\xC3\xA9");
  // Attribute names are normalised like string values, so a name given in decomposed form is found
  // under its composed form.
  Value o = Value::object({{"e\xCC\x81", Value::number(1)}});
  EXPECT_NE(o.attribute("\xC3\xA9"), nullptr);
}

// Attributes come out in name order whatever order they were given in, and a repeated name keeps
// the last value: b is given as 1 and then as 3, leaving two attributes with b = 3. Looking up an
// absent name gives a null pointer.
TEST(Value, ObjectsSortAndKeepLast) {
  Value o = Value::object({{"b", Value::number(1)}, {"a", Value::number(2)}, {"b", Value::number(3)}});
  ASSERT_EQ(o.attributes().size(), 2u);
  EXPECT_EQ(o.attributes()[0].first, "a");
  EXPECT_EQ(o.attributes()[1].first, "b");
  EXPECT_EQ(o.attribute("b")->asDouble(), 3);
  EXPECT_EQ(o.attribute("c"), nullptr);
  EXPECT_EQ(o.debugString(), "{a = 2, b = 3}");
  EXPECT_EQ(o.type().friendlyName(), "object");
}

// Null and unknown are states beside the type, not types of their own, so a null can be a number
// and an unknown can be a string. A tuple holding an unknown shows why isWhollyKnown exists: it
// looks into the elements.
TEST(Value, StatesAndTypes) {
  EXPECT_TRUE(Value().isNull());
  EXPECT_TRUE(Value().type().isDynamic());
  EXPECT_TRUE(Value::null(Type::number()).isNumber());
  EXPECT_FALSE(Value::unknown(Type::string()).isKnown());
  EXPECT_TRUE(Value::unknown(Type::string()).isString());
  EXPECT_FALSE(Value::tuple({Value::unknown()}).isWhollyKnown());
  EXPECT_TRUE(Value::tuple({Value::number(1)}).isWhollyKnown());
  EXPECT_EQ(Type::list(Type::number()).friendlyName(), "list of number");
  EXPECT_EQ(Type::map(Type::string()).friendlyName(), "map of string");
  EXPECT_EQ(typeWithArticle(Type::object({})), "an object");
  EXPECT_EQ(typeWithArticle(Type::string()), "a string");
  EXPECT_EQ(Value::unknown(Type::string()).debugString(), "(unknown string)");
}

// Strings convert to numbers and bools by their content, and numbers and bools convert to strings,
// but there is no path between number and bool: the string "1" becomes true while the number 1 is
// refused. Null and unknown keep their state and take on the wanted type. An unknown with a known
// type still obeys the rules for that type, so an unknown number cannot become a bool.
TEST(Convert, Primitives) {
  struct Case {
    Value in;
    Type want;
    bool ok;
    const char* result;  // debugString of the converted value
  } cases[] = {
      {Value::number(1.5), Type::string(), true, "\"1.5\""},
      {Value::boolean(true), Type::string(), true, "\"true\""},
      {Value::string("42"), Type::number(), true, "42"},
      {Value::string("-1e3"), Type::number(), true, "-1000"},
      {Value::string("abc"), Type::number(), false, ""},
      {Value::string("true"), Type::boolean(), true, "true"},
      {Value::string("1"), Type::boolean(), true, "true"},
      {Value::string("0"), Type::boolean(), true, "false"},
      {Value::string("True"), Type::boolean(), false, ""},
      {Value::string("yes"), Type::boolean(), false, ""},
      {Value::number(1), Type::boolean(), false, ""},
      {Value::boolean(true), Type::number(), false, ""},
      {Value::tuple({}), Type::string(), false, ""},
      {Value::null(), Type::number(), true, "null"},
      {Value::unknown(), Type::string(), true, "(unknown string)"},
      {Value::unknown(Type::number()), Type::boolean(), false, ""},
  };
  for (const auto& c : cases) {
    Conversion r = convert(c.in, c.want);
    EXPECT_EQ(r.ok(), c.ok) << c.in.debugString() << " to " << c.want.friendlyName() << ": " << r.error;
    if (c.ok && r.ok()) {
      EXPECT_EQ(r.value.debugString(), c.result);
      // The text alone is not enough: a null prints as null whatever its type, so only this check
      // shows that it became a null number.
      EXPECT_EQ(r.value.type(), c.want);
    }
  }
}

// Fixed messages are compared whole, the others only by the fragment that must appear. A wrongly
// cased True or FALSE earns a hint about spelling, while a string like x gets the general message.
TEST(Convert, FailureTexts) {
  EXPECT_EQ(convert(Value::tuple({}), Type::string()).error, "a string is required");
  EXPECT_EQ(convert(Value::tuple({}), Type::number()).error, "a number is required");
  EXPECT_NE(convert(Value::string("abc"), Type::number()).error.find("does not hold a number"), std::string::npos);
  EXPECT_NE(convert(Value::string("True"), Type::boolean()).error.find("lowercase"), std::string::npos);
  EXPECT_NE(convert(Value::string("FALSE"), Type::boolean()).error.find("false"), std::string::npos);
  EXPECT_EQ(convert(Value::string("x"), Type::boolean()).error, "a bool is required");
}

TEST(Convert, Structural) {
  Value t = Value::tuple({Value::number(1), Value::string("a")});
  Conversion l = convert(t, Type::list(Type::string()));
  ASSERT_TRUE(l.ok()) << l.error;
  EXPECT_EQ(l.value.debugString(), "list[\"1\", \"a\"]");
  // One element that cannot be converted fails the whole conversion: 1 is a number already, but
  // "a" is not numeric.
  EXPECT_FALSE(convert(t, Type::list(Type::number())).ok());
  Value o = Value::object({{"a", Value::number(1)}});
  Conversion m = convert(o, Type::map(Type::string()));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.value.debugString(), "map{a = \"1\"}");
  Conversion oo = convert(o, Type::object({{"a", Type::string()}}));
  ASSERT_TRUE(oo.ok());
  EXPECT_EQ(oo.value.debugString(), "{a = \"1\"}");
}

// Two tuples of equal length unify element by element and stay a tuple; with different lengths
// they become a list of one common element type. Objects follow the same pattern: equal names give
// an object, differing names a map. So {num, str} with {num} gives a list of string, since number
// and string meet in string.
TEST(Unify, ObservedCases) {
  Type num = Type::number(), str = Type::string(), bl = Type::boolean();
  auto tup = [](std::vector<Type> v) { return Type::tuple(std::move(v)); };
  auto obj = [](TypeAttrs v) { return Type::object(std::move(v)); };
  struct Case {
    Type a, b;
    std::optional<std::string> want;  // friendly name, or failure
  } cases[] = {
      {num, str, "string"},
      {bl, str, "string"},
      {num, bl, std::nullopt},
      {num, num, "number"},
      {Type::dynamic(), num, "dynamic"},
      {tup({num}), tup({}), "list of number"},
      {tup({num}), tup({str}), "tuple"},
      {tup({num, str}), tup({num}), "list of string"},
      {obj({{"a", num}}), obj({{"b", num}}), "map of number"},
      {obj({{"a", num}}), obj({{"a", str}}), "object"},
      {obj({}), obj({{"a", num}}), "map of number"},
      {obj({{"a", num}}), obj({{"a", tup({num})}}), std::nullopt},
      {tup({}), obj({}), std::nullopt},
  };
  for (const auto& c : cases) {
    auto u = unify(c.a, c.b);
    // Checked before the names, so that both optionals hold a value when they are dereferenced
    // below.
    ASSERT_EQ(u.has_value(), c.want.has_value()) << c.a.friendlyName() << " / " << c.b.friendlyName();
    if (u) {
      EXPECT_EQ(u->friendlyName(), *c.want);
    }
  }
  std::string why;
  EXPECT_FALSE(unify(obj({{"a", num}, {"b", num}}), obj({{"a", num}, {"b", tup({})}}), &why));
  // The optional last argument receives the reason for a failure. Attribute a unifies here, so the
  // message has to name b, the one that does not.
  EXPECT_NE(why.find("\"b\""), std::string::npos);
}

// Equality converts nothing, so 1 and "1" differ, also inside tuples. Nulls are equal whatever
// their types. Strings compare after normalisation, which makes the two spellings of é equal.
TEST(Equals, Semantics) {
  struct Case {
    Value a, b;
    bool want;
  } cases[] = {
      {Value::number(1), Value::number(1.0), true},
      {Value::number(1), Value::string("1"), false},
      {Value::tuple({Value::number(1)}), Value::tuple({Value::number(1)}), true},
      {Value::tuple({Value::number(1)}), Value::tuple({Value::string("1")}), false},
      {Value::null(), Value::null(), true},
      {Value::null(), Value::null(Type::number()), true},
      {Value::null(), Value::number(0), false},
      {Value::object({{"a", Value::number(1)}}), Value::object({{"a", Value::number(1)}}), true},
      {Value::object({{"a", Value::number(1)}}), Value::object({{"a", Value::number(2)}}), false},
      {Value::string("\xC3\xA9"), Value::string("e\xCC\x81"), true},
      {Value::boolean(true), Value::boolean(false), false},
  };
  for (const auto& c : cases) {
    Value r = equals(c.a, c.b);
    ASSERT_TRUE(r.isKnown());
    EXPECT_EQ(r.asBool(), c.want) << c.a.debugString() << " == " << c.b.debugString();
  }
  EXPECT_FALSE(equals(Value::unknown(), Value::number(1)).isKnown());
  // An unknown inside a tuple makes the whole answer unknown, even when both sides look alike,
  // because the two could still turn out to differ.
  EXPECT_FALSE(equals(Value::tuple({Value::unknown()}), Value::tuple({Value::unknown()})).isKnown());
}

}  // namespace
}  // namespace hcl
