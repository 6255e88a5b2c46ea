/*
 * Checks K_String and the free helpers for wide text, bounded formatting and program paths,
 * largely by walking tables of inputs and expected results in a loop. Small converters carry
 * values between K_String and standard strings, so the expectations can be written as plain
 * literals. The tests share one piece of state, the static case-sensitivity switch, which the
 * compare and search tables set row by row and the fixture puts back to 0. The path test also
 * changes the process's current directory and has to refresh the stored directory after each
 * change, before reading it.
 */
#include "k_standard/K_String.h"

#include "platform/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <utility>

namespace kstring_test {

// A null wide pointer gives a marker text, so a string that never held text can't pass for an
// empty one. The copy takes GetLength units instead of stopping at the terminator, so a wrong
// length shows up as a wrong text.
std::u16string Text(const K_String& s) {
    return s.GetWide() ? std::u16string(s.GetWide(), s.GetLength()) : u"<no text>";
}

// The text goes through SetWide because the constructor that takes a wide text reads it as a
// format, where a percent sign would start a conversion.
K_String Wide(const char16_t* text) {
    K_String s;
    s.SetWide(text);
    return s;
}

// ASCII only: the expected narrow copy of the tables' texts.
std::string Ascii(const std::u16string& text) {
    // The cast keeps the low byte of a unit, so U+00C9 becomes the single byte 0xC9 and not UTF-8.
    // That is enough for trace labels; the narrow comparison in Edits checks for ASCII first.
    std::string out;
    for (char16_t c : text) out += static_cast<char>(c);
    return out;
}

class KString : public ::testing::Test {
protected:
    // The switch is static and outlives a test, even one ended early by an ASSERT. Left at 1, it
    // would break later tests that rely on folding: in Edits, replacing "ab" in "xAByab" would
    // then count 1 and not 2.
    void TearDown() override { K_String::SetCaseSensitive(0); }
};

TEST_F(KString, DefaultAndClearedStates) {
    K_String a, b;
    EXPECT_EQ(a.GetWide(), nullptr);
    EXPECT_EQ(a.GetNarrow(), nullptr);
    EXPECT_EQ(a.GetLength(), 0u);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.Compare(b), 0);

    // The narrow copy is read before Clear so that there is one to drop. Clearing differs from the
    // default state: the wide pointer is then non-null and points at a terminator, while the size
    // is 0 in both.
    a.SetWide(u"abc");
    ASSERT_STREQ(a.GetNarrow(), "abc");
    a.Clear();
    ASSERT_NE(a.GetWide(), nullptr);
    EXPECT_EQ(a.GetWide()[0], 0);
    EXPECT_EQ(a.GetNarrow(), nullptr);
    EXPECT_EQ(a.GetSize(), 0u);
    EXPECT_TRUE(a == b);

    // A null source leaves the string cleared; an empty one gives an empty text of size 1.
    a.SetNarrow(nullptr);
    EXPECT_EQ(a.GetSize(), 0u);
    a.SetWide(u"");
    // The size counts the terminator, so an empty text has size 1 while a cleared string has size
    // 0.
    EXPECT_EQ(a.GetSize(), 1u);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_TRUE(a == b); // two empty texts are equal whatever their sizes
}

TEST_F(KString, NarrowAndWideFormsGiveTheSameString) {
    // The literal is split after \x9F because a hex escape takes in as many hex digits as follow,
    // and the letter e is one.
    const char* utf8 = "Gr\xC3\xB6\xC3\x9F"
                       "e \xE2\x82\xAC \xF0\x9F\x98\x80";
    // Ten units: five letters, two spaces, the euro sign and a surrogate pair that counts as two.
    // With the terminator that makes the 11 expected below, against 16 bytes in UTF-8.
    const char16_t* utf16 = u"Gr\u00F6\u00DFe \u20AC \xD83D\xDE00";
    K_String narrow;
    narrow.SetNarrow(utf8);
    const K_String wide = Wide(utf16);
    EXPECT_EQ(Text(narrow), utf16);
    EXPECT_EQ(narrow.GetSize(), 11u); // UTF-16 length + 1, not the byte length
    EXPECT_EQ(wide.GetSize(), 11u);
    EXPECT_TRUE(narrow == wide);
    EXPECT_STREQ(wide.GetNarrow(), utf8);
    EXPECT_TRUE(K_String("%s", utf8) == wide);
    // In a wide format %S takes narrow UTF-8 text, while %s takes wide text.
    EXPECT_TRUE(K_String(u"%S", utf8) == wide);

    // The byte 0xE9 alone is the start of an unfinished UTF-8 sequence, so it becomes the
    // replacement character U+FFFD, one unit plus the terminator.
    K_String ch('A'), wch(u'\u20AC'), bad('\xE9');
    EXPECT_EQ(Text(ch), u"A");
    EXPECT_EQ(Text(wch), u"\u20AC");
    EXPECT_EQ(Text(bad), u"\xFFFD");
    EXPECT_EQ(bad.GetSize(), 2u);
}

TEST_F(KString, NumbersAsText) {
    // The lowest int is written as a subtraction because the literal 2147483648 doesn't fit an
    // int, and negating it would give a wider type and so another overload.
    EXPECT_EQ(Text(K_String(-2147483647 - 1)), u"-2147483648");
    EXPECT_EQ(Text(K_String(4294967295u)), u"4294967295");
    EXPECT_EQ(Text(K_String(uint64_t(18446744073709551615ull))), u"18446744073709551615");
    K_String s;
    // Assigning a number replaces the text and += appends its digits: "12", then "123", then
    // "123-4". Below, s + 5 builds a new string and leaves s as it was.
    s = 12;
    s += 3u;
    s += -4;
    EXPECT_EQ(Text(s), u"123-4");
    EXPECT_EQ(Text(s + 5), u"123-45");

    // Doubles come out with five decimals, rounded and without an exponent: 2/3 gives 0.66667 and
    // 0.000004 gives 0.00000. Negative zero loses its sign.
    const struct {
        double value;
        const char16_t* text;
    } cases[] = {
        {1.5, u"1.50000"},
        {-0.25, u"-0.25000"},
        {0.001, u"0.00100"},
        {0.0, u"0.00000"},
        {-0.0, u"0.00000"},
        {2.0 / 3.0, u"0.66667"},
        {123456.789, u"123456.78900"},
        {1e21, u"1000000000000000000000.00000"},
        {0.000004, u"0.00000"},
        {std::numeric_limits<double>::infinity(), u"inf"},
        {-std::numeric_limits<double>::infinity(), u"-inf"},
        {std::nan(""), u"nan"},
    };
    for (const auto& c : cases) {
        s.SetDouble(c.value);
        EXPECT_EQ(Text(s), c.text);
    }
    s.SetFloat(0.1f);
    EXPECT_EQ(Text(s), u"0.10000");
    s.SetDouble(-std::numeric_limits<double>::max());
    EXPECT_EQ(s.GetLength(), 316u); // sign, 309 digits, point, 5 digits
    // The largest double is about 1.7976931348623157e308, so the check covers the sign and the
    // first 17 digits and leaves the long tail to the length check.
    EXPECT_EQ(Text(s).substr(0, 18), u"-17976931348623157");
}

TEST_F(KString, LeadingNumbers) {
    const struct {
        const char16_t* text;
        // Reading stops at the first character that can't continue an integer, so "1.5e3x" gives
        // 1. Values outside the range are clamped: "2147483648" gives 2147483647.
        int asInt;
        // A negative number wraps modulo 2^32, so "-17" gives 4294967296 - 17 = 4294967279. A
        // positive one that is too large is clamped to 4294967295.
        uint32_t asUnsigned;
        // An exponent counts only when digits follow it: "1.5e3x" gives 1500, but "2e" and "2e+x"
        // give 2.
        float asFloat;
    } cases[] = {
        {u"42", 42, 42, 42.0f},
        {u"  \t-17abc", -17, 4294967279u, -17.0f},
        {u"+5.75", 5, 5, 5.75f},
        {u"abc", 0, 0, 0.0f},
        {u"", 0, 0, 0.0f},
        {u"-", 0, 0, 0.0f},
        {u"2147483648", 2147483647, 2147483648u, 2147483648.0f},
        {u"-2147483649", -2147483647 - 1, 2147483647u, -2147483649.0f},
        {u"99999999999", 2147483647, 4294967295u, 99999999999.0f},
        {u"-1", -1, 4294967295u, -1.0f},
        {u"1.5e3x", 1, 1, 1500.0f},
        {u".5", 0, 0, 0.5f},
        {u"7.", 7, 7, 7.0f},
        {u"2e", 2, 2, 2.0f},
        {u"2e+x", 2, 2, 2.0f},
        {u"-3.25E-2", -3, 4294967293u, -0.0325f},
        {u"1e-999", 1, 1, 0.0f},
        {u"0.000001e-400", 0, 0, 0.0f},
        {u"1,5", 1, 1, 1.0f}, // never a locale's decimal comma
    };
    for (const auto& c : cases) {
        const K_String s = Wide(c.text);
        SCOPED_TRACE(Ascii(c.text));
        EXPECT_EQ(s.ToInt(), c.asInt);
        EXPECT_EQ(s.ToUnsigned(), c.asUnsigned);
        EXPECT_FLOAT_EQ(s.ToFloat(), c.asFloat);
    }
    // Overflow gives a signed infinity. The three inputs overflow differently: 1e999 by its
    // exponent, the 30-digit number only once digits and exponent combine to about 1.2e329, and
    // 1e39 fits a double but not a float.
    EXPECT_EQ(Wide(u"1e999").ToFloat(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Wide(u"-123456789012345678901234567890e300").ToFloat(),
              -std::numeric_limits<float>::infinity());
    EXPECT_EQ(Wide(u"1e39").ToFloat(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(K_String().ToInt(), 0);
    EXPECT_EQ(K_String().ToFloat(), 0.0f);
}

TEST_F(KString, Compare) {
    const struct {
        const char16_t* a; // null: a string that never held text
        const char16_t* b;
        // Only the sign of Compare's result is checked, so its magnitude is free to change. The
        // rows with "_" (0x5F) tell the folding direction: it lies between "Z" and "a", so folding
        // to upper case would turn their order around.
        int sign;
        int caseSensitive;
    } cases[] = {
        {nullptr, nullptr, 0, 0},
        {nullptr, u"", 0, 0},
        {u"", u"a", -1, 0},
        {nullptr, u"a", -1, 0},
        {u"Models\\A.txt", u"MODELS\\a.TXT", 0, 0},
        {u"_", u"a", -1, 0}, // folding is to lower case
        {u"_", u"A", -1, 0},
        {u"abc", u"ABD", -1, 0},
        {u"abc", u"ab", 1, 0},
        {u"Zeta", u"alpha", 1, 0},
        {u"\u00C9", u"\u00E9", -1, 0}, // only A-Z fold
        {u"a", u"A", 1, 1},
        {u"B", u"a", -1, 1},
        {u"Models\\A.txt", u"MODELS\\a.TXT", 1, 1},
    };
    for (const auto& c : cases) {
        K_String::SetCaseSensitive(c.caseSensitive);
        const K_String a = c.a ? Wide(c.a) : K_String();
        const K_String b = c.b ? Wide(c.b) : K_String();
        SCOPED_TRACE(Ascii(c.a ? c.a : u"<null>") + " vs " + Ascii(c.b ? c.b : u"<null>"));
        const int sign = a.Compare(b);
        EXPECT_EQ((sign > 0) - (sign < 0), c.sign);
        // Swapping the operands must flip the sign; an ordering that failed this could not be used
        // for sorting.
        const int reverse = b.Compare(a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
        // The operators are held to the same expected sign as Compare, so they have to follow the
        // case switch as well.
        EXPECT_EQ(a == b, c.sign == 0);
        EXPECT_EQ(a != b, c.sign != 0);
        EXPECT_EQ(a < b, c.sign < 0);
        EXPECT_EQ(a > b, c.sign > 0);
    }
    // SetCaseSensitive returns the previous value. The 1 expected here comes from the last table
    // row, so a row with 0 added at the end would break this line.
    EXPECT_EQ(K_String::SetCaseSensitive(0), 1);
    EXPECT_EQ(K_String::SetCaseSensitive(0), 0);
}

TEST_F(KString, Search) {
    enum Kind { kFindChar, kReverseFindChar, kFind, kReverseFind };
    const struct {
        const char16_t* text;
        Kind kind;
        const char16_t* what;
        // -1 searches the whole text. Forward searches begin at this index; reverse searches take
        // it as the highest index where a match may begin, so "bc" in "abcabc" from 3 is found at
        // 1. A start at or past the length finds nothing.
        int start;
        int expected;
        int caseSensitive;
    } cases[] = {
        {u"A.TXT", kFind, u"txt", -1, 2, 0},
        {u"A.TXT", kFind, u"txt", -1, -1, 1},
        {u"abcabc", kFind, u"bc", 2, 4, 0},
        {u"abcabc", kFind, u"bc", 5, -1, 0},
        {u"abcabc", kFind, u"bc", 99, -1, 0},
        {u"abcabc", kFind, u"", -1, -1, 0},
        {u"abc", kFind, u"abcd", -1, -1, 0},
        {u"abcabc", kFind, u"abcabc", -1, 0, 0},
        {u"abcabc", kReverseFind, u"BC", -1, 4, 0},
        {u"abcabc", kReverseFind, u"bc", 3, 1, 0},
        {u"abcabc", kReverseFind, u"bc", 5, 4, 0}, // a match may not run past the end
        {u"abcabc", kReverseFind, u"bc", 6, -1, 0},
        {u"abcabc", kReverseFind, u"x", -1, -1, 0},
        {u"abcabc", kFindChar, u"B", -1, 1, 0},
        {u"abcabc", kFindChar, u"B", -1, -1, 1},
        {u"abcabc", kFindChar, u"b", 2, 4, 0},
        {u"abcabc", kFindChar, u"b", 6, -1, 0},
        {u"abcabc", kReverseFindChar, u"A", -1, 3, 0},
        {u"abcabc", kReverseFindChar, u"a", 2, 0, 0},
        {u"abcabc", kReverseFindChar, u"a", 6, -1, 0},
        {nullptr, kFind, u"a", -1, -1, 0},
        {nullptr, kFindChar, u"a", -1, -1, 0},
        {nullptr, kReverseFindChar, u"a", -1, -1, 0},
        {nullptr, kReverseFind, u"a", -1, -1, 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        K_String::SetCaseSensitive(c.caseSensitive);
        const K_String text = c.text ? Wide(c.text) : K_String();
        const K_String what = Wide(c.what);
        int got = 0;
        switch (c.kind) {
        case kFindChar:
            // The single-character searches use just the first unit of the row's text.
            got = text.FindChar(c.what[0], c.start);
            break;
        case kReverseFindChar:
            got = text.ReverseFindChar(c.what[0], c.start);
            break;
        case kFind:
            got = text.Find(what, c.start);
            break;
        case kReverseFind:
            got = text.ReverseFind(what, c.start);
            break;
        }
        EXPECT_EQ(got, c.expected) << "case " << i;
    }
}

TEST_F(KString, Edits) {
    const struct {
        const char16_t* text;
        // Edits that return nothing are wrapped to return 0, so one loop can also check the
        // replacement counts of Replace and ReplaceChar.
        std::function<int(K_String&)> edit;
        const char16_t* expected;
        int result;
    } cases[] = {
        {u"abcdef",
         [](K_String& s) {
             // The arguments are a start index and a count, not two indexes: from 3, one unit,
             // gives "d".
             s.KeepRange(3, 1);
             return 0;
         },
         u"d", 0},
        {u"abcdef",
         [](K_String& s) {
             // A count that runs past the end is cut to what is there, and a start past the end,
             // as in the next row, leaves an empty text. Remove below treats its range
             // differently.
             s.KeepRange(2, 99);
             return 0;
         },
         u"cdef", 0},
        {u"abcdef",
         [](K_String& s) {
             s.KeepRange(9, 12);
             return 0;
         },
         u"", 0},
        {u"abcdef",
         [](K_String& s) {
             // The index is inclusive: 2 keeps three units.
             s.KeepUpTo(2);
             return 0;
         },
         u"abc", 0},
        {u"abcdef",
         [](K_String& s) {
             s.KeepFrom(4);
             return 0;
         },
         u"ef", 0},
        {u"abcdef",
         [](K_String& s) {
             s.KeepFrom(6);
             return 0;
         },
         u"", 0},
        {nullptr,
         [](K_String& s) {
             // A string that never held text ends up with an empty text of size 1, as the size
             // check in the loop demands.
             s.KeepRange(0, 0);
             return 0;
         },
         u"", 0},
        {u"abcdef",
         [](K_String& s) {
             s.Insert(3, Wide(u"XY"));
             return 0;
         },
         u"abcXYdef", 0},
        {u"abcdef",
         [](K_String& s) {
             // An index equal to the length appends. One further, or a negative one, leaves the
             // string unchanged.
             s.Insert(6, Wide(u"!"));
             return 0;
         },
         u"abcdef!", 0},
        {u"abcdef",
         [](K_String& s) {
             s.Insert(7, Wide(u"!"));
             return 0;
         },
         u"abcdef", 0},
        {u"abcdef",
         [](K_String& s) {
             s.Insert(-1, Wide(u"!"));
             return 0;
         },
         u"abcdef", 0},
        {u"abcdef",
         [](K_String& s) {
             s.Prepend(Wide(u">"));
             return 0;
         },
         u">abcdef", 0},
        {nullptr,
         [](K_String& s) {
             s.Append(Wide(u"x"));
             return 0;
         },
         u"x", 0},
        {u"abcdef",
         [](K_String& s) {
             s.Remove(1, 2);
             return 0;
         },
         u"adef", 0},
        {u"abcdef",
         [](K_String& s) {
             s.Remove(5, 1);
             return 0;
         },
         u"abcde", 0},
        {u"abcdef",
         [](K_String& s) {
             // The range 4 to 6 runs one unit past the end, and the whole removal is refused
             // instead of being shortened.
             s.Remove(4, 3);
             return 0;
         },
         u"abcdef", 0},
        {u"abcdef",
         [](K_String& s) {
             s.Remove(6, 1);
             return 0;
         },
         u"abcdef", 0},
        {u"abcdef",
         [](K_String& s) {
             s.Remove(2, 0);
             return 0;
         },
         u"abcdef", 0},
        {u"abcdef",
         [](K_String& s) {
             // Start plus count exceeds the range of int here, so a bounds check that added them
             // as ints would overflow. The string must stay unchanged.
             s.Remove(1, 2147483647);
             return 0;
         },
         u"abcdef", 0},
        {u"  \tab ",
         [](K_String& s) {
             // The argument is a set of characters to strip, not a prefix: spaces and the tab go
             // in any order.
             s.TrimLeft(Wide(u" \t"));
             return 0;
         },
         u"ab ", 0},
        {u"   ",
         [](K_String& s) {
             s.TrimRight(Wide(u" "));
             return 0;
         },
         u"", 0},
        {u"   ",
         [](K_String& s) {
             s.TrimLeft(Wide(u" "));
             return 0;
         },
         u"", 0},
        {u"abXx",
         [](K_String& s) {
             // Trimming follows the case switch, which is 0 here, so "x" strips "X" too.
             s.TrimRight(Wide(u"x"));
             return 0;
         },
         u"ab", 0},
        {u"aAab",
         [](K_String& s) {
             s.TrimLeftChar(u'a');
             return 0;
         },
         u"b", 0},
        {u"aaaa", [](K_String& s) { return s.Replace(Wide(u"aa"), Wide(u"b")); }, u"bb", 2},
        {u"aba", [](K_String& s) { return s.Replace(Wide(u"a"), Wide(u"aa")); }, u"aabaa", 2},
        {u"xAByab", [](K_String& s) { return s.Replace(Wide(u"ab"), Wide(u"")); }, u"xy", 2},
        {u"Hi <Name>!", [](K_String& s) { return s.Replace(Wide(u"<name>"), Wide(u"Player 2")); },
         u"Hi Player 2!", 1},
        {u"abcdef", [](K_String& s) { return s.Replace(Wide(u"abcdefg"), Wide(u"x")); }, u"abcdef",
         0},
        {u"abcdef", [](K_String& s) { return s.Replace(Wide(u""), Wide(u"x")); }, u"abcdef", 0},
        {u"aAb", [](K_String& s) { return s.ReplaceChar(u'A', u'-'); }, u"--b", 2},
        {u"AbC_Z\u00C9",
         [](K_String& s) {
             s.MakeLower();
             return 0;
         },
         u"abc_z\u00C9", 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        K_String s = c.text ? Wide(c.text) : K_String();
        s.GetNarrow(); // every edit must drop the cached narrow copy
        EXPECT_EQ(c.edit(s), c.result) << "case " << i;
        EXPECT_EQ(Text(s), c.expected) << "case " << i;
        // This holds for empty results as well, so an edit may not leave the cleared state with
        // its size of 0.
        EXPECT_EQ(s.GetSize(), s.GetLength() + 1) << "case " << i;
        EXPECT_EQ(s.GetWide()[s.GetLength()], 0) << "case " << i;
        const std::u16string expected = c.expected;
        // Ascii gives the right narrow text only below 0x80, so the row with U+00C9 skips the
        // narrow check.
        if (std::all_of(expected.begin(), expected.end(), [](char16_t u) { return u < 0x80; })) {
            EXPECT_EQ(s.GetNarrow(), Ascii(c.expected)) << "case " << i;
        }
    }
}

TEST_F(KString, SourcesInsideTheSameString) {
    K_String s = Wide(u"abcdef");
    // The source points into the string's own buffer, so the text must be copied before that
    // buffer is freed or overwritten.
    s.SetWide(s.GetWide() + 2);
    EXPECT_EQ(Text(s), u"cdef");
    // Here the source lies in the cached narrow copy, which the call itself makes out of date.
    s.SetNarrow(s.GetNarrow() + 1);
    EXPECT_EQ(Text(s), u"def");
    // The inserted text is the string before the edit: "d", then "def", then "ef" gives "ddefef".
    s.Insert(1, s);
    EXPECT_EQ(Text(s), u"ddefef");
    s += s;
    EXPECT_EQ(Text(s), u"ddefefddefef");
    // The searched text is the string being rewritten. It matches once as a whole; the next call
    // passes the string as the replacement instead.
    EXPECT_EQ(s.Replace(s, Wide(u"x")), 1);
    EXPECT_EQ(Text(s), u"x");
    s.Replace(Wide(u"x"), s);
    EXPECT_EQ(Text(s), u"x");
    const K_String& same = s;
    s = same;
    EXPECT_EQ(Text(s), u"x");
}

TEST_F(KString, CopiesOwnTheirText) {
    K_String a = Wide(u"first");
    K_String b(a);
    K_String c;
    c = a;
    // The change is made to the original after both copies were taken, so a shared buffer would
    // show up in b and c.
    a.ReplaceChar(u'f', u'F');
    EXPECT_EQ(Text(b), u"first");
    EXPECT_EQ(Text(c), u"first");
    EXPECT_NE(b.GetWide(), a.GetWide());

    K_String moved(std::move(b));
    EXPECT_EQ(Text(moved), u"first");
    // Moving leaves the source as a default-constructed string: null pointer, size 0.
    EXPECT_EQ(b.GetWide(), nullptr);
    EXPECT_EQ(b.GetSize(), 0u);
    b = moved; // a moved-from string is usable again
    EXPECT_EQ(Text(b + u"!" + "?"), u"first!?");
}

TEST_F(KString, FormattingKeeps511) {
    // 600 characters go past the limit of 511, and the size of 512 checked below includes the
    // terminator.
    const std::string longNarrow(600, 'n');
    const std::u16string longWide(600, u'w');
    EXPECT_EQ(Text(K_String("%s", longNarrow.c_str())), std::u16string(511, u'n'));
    EXPECT_EQ(Text(K_String(u"%s", longWide.c_str())), std::u16string(511, u'w'));
    K_String s;
    s.Format("%s", longNarrow.c_str());
    EXPECT_EQ(s.GetSize(), 512u);
    s.FormatWide(u"%s", longWide.c_str());
    EXPECT_EQ(s.GetSize(), 512u);

    // The cut never leaves half a character: a 2-byte character across the 511-byte limit, and a
    // surrogate pair across the 511-unit limit, are dropped whole.
    const std::string narrowCut = std::string(510, 'n') + "\xC3\xA9";
    // 510 bytes plus a 2-byte character make 512, so the limit falls inside that character and 510
    // remain.
    s.Format("%s", narrowCut.c_str());
    EXPECT_EQ(Text(s), std::u16string(510, u'n'));
    // The pair written in place: GCC 12 at -O3 takes a copy of it onto the end for an overflow.
    std::u16string wideCut(512, u'w');
    wideCut[510] = char16_t(0xD83D);
    wideCut[511] = char16_t(0xDE00);
    s.FormatWide(u"%s", wideCut.c_str());
    EXPECT_EQ(Text(s), std::u16string(510, u'w'));

    // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01.
    s.Format("%d-%s-%.2f", 7, "x", 1.005);
    EXPECT_EQ(Text(s), u"7-x-1.00");
    s.FormatWide(u"%s=%S (%d)", u"\u00E9", "\xE2\x82\xAC", -3);
    EXPECT_EQ(Text(s), u"\u00E9=\u20AC (-3)");
}

TEST_F(KString, FormatWideBounded) {
    char16_t buffer[8];
    // "hello" needs five units and a terminator, so 6 is the smallest capacity that fits. The
    // result is 1 when the text fits and 0 when it was cut or there was no room to write to.
    EXPECT_EQ(FormatWideBounded(buffer, 6, u"%s", u"hello"), 1);
    EXPECT_EQ(std::u16string(buffer), u"hello");
    EXPECT_EQ(FormatWideBounded(buffer, 5, u"%s", u"hello"), 0);
    EXPECT_EQ(std::u16string(buffer), u"hell"); // cut, but still terminated
    EXPECT_EQ(FormatWideBounded(nullptr, 8, u"x"), 0);
    EXPECT_EQ(FormatWideBounded(buffer, 0, u"x"), 0);
}

TEST_F(KString, WideCase) {
    // The pairs cover ranges with different rules. U+0100 is an upper-case letter at an even code
    // and U+0141 one at an odd code, and U+00FF has its partner outside Latin-1, so no single
    // offset serves them.
    const struct {
        char16_t lower;
        char16_t upper;
    } pairs[] = {{u'a', u'A'},           {u'z', u'Z'},           {u'\u00E9', u'\u00C9'},
                 {u'\u00FE', u'\u00DE'}, {u'\u00FF', u'\u0178'}, {u'\u0101', u'\u0100'},
                 {u'\u0142', u'\u0141'}, {u'\u0148', u'\u0147'}, {u'\u017E', u'\u017D'},
                 {u'\u03C3', u'\u03A3'}, {u'\u03AC', u'\u0386'}, {u'\u03CE', u'\u038F'},
                 {u'\u044F', u'\u042F'}, {u'\u0451', u'\u0401'}};
    for (const auto& p : pairs) {
        EXPECT_EQ(WideToUpper(p.lower), p.upper) << int(p.lower);
        EXPECT_EQ(WideToLower(p.upper), p.lower) << int(p.upper);
    }
    // No single-unit partner, or not a letter: unchanged.
    for (char16_t c :
         {u'\u00DF', u'\u00F7', u'\u00D7', u'\u0131', u'\u0130', u'1', u'_', u'\u4E2D'}) {
        EXPECT_EQ(WideToUpper(c), c) << int(c);
        EXPECT_EQ(WideToLower(c), c) << int(c);
    }
    // This mapping goes one way: both small sigmas share one capital, whose lower case is the
    // ordinary U+03C3, so it can't stand in the table of pairs.
    EXPECT_EQ(WideToUpper(u'\u03C2'), u'\u03A3'); // final sigma

    // An array and not a pointer to a literal, because the text is converted in place. The call
    // returns the pointer it was given.
    char16_t text[] = u"Stra\u00DFe \u00C9t\u00E9";
    EXPECT_EQ(WideToUpper(text), text);
    EXPECT_EQ(std::u16string(text), u"STRA\u00DFE \u00C9T\u00C9");
    WideToLower(text);
    EXPECT_EQ(std::u16string(text), u"stra\u00DFe \u00E9t\u00E9");
}

// The engine form of a native path as the block must hold it.
std::u16string EngineForm(const std::string& native) {
    std::u16string out;
    // Each byte becomes one unit with no UTF-8 decoding, so the expected value is right for ASCII
    // paths.
    for (char c : native) out += c == '/' ? u'\\' : static_cast<char16_t>(c);
    return out;
}

TEST_F(KString, ProgramPaths) {
    K_String path;
    path.SetToProgramPath();
    EXPECT_EQ(Text(path), EngineForm(platform::GetProgramPath()));
    EXPECT_EQ(path.GetWide()[0], u'\\');

    // Kept so that the process can return to it: the current directory belongs to the whole
    // process and would carry over into later tests.
    const std::string start = platform::GetCurrentDirectory();
    ASSERT_EQ(platform::SetCurrentDirectory("/"), 1);
    RefreshProgramDirectory();
    K_String directory;
    directory.SetToProgramDirectory();
    EXPECT_EQ(Text(directory), u""); // "\" without its trailing backslash

    // A directory deeper than the field: cut, terminated, never past the 260 units.
    std::filesystem::path deep = std::filesystem::temp_directory_path() / "kstring_paths";
    // Eight names of 40 characters with their separators make 328 units even before the temporary
    // directory's own path, well past the field.
    for (int i = 0; i < 8; ++i) deep /= std::string(40, char('a' + i));
    std::filesystem::create_directories(deep);
    ASSERT_EQ(platform::SetCurrentDirectory(deep.string()), 1);
    RefreshProgramDirectory();
    const K_ProgramPaths& block = GetProgramPaths();
    // One unit of the field is left for the terminator, so 259 of the path's units are expected.
    EXPECT_EQ(std::u16string(block.m_CurrentDirectory),
              EngineForm(deep.string()).substr(0, K_MaxPathUnits - 1));

    // The process leaves the deep directory before the tree is removed, and the stored directory
    // is refreshed so that it matches the real one again.
    ASSERT_EQ(platform::SetCurrentDirectory(start), 1);
    RefreshProgramDirectory();
    directory.SetToProgramDirectory();
    EXPECT_EQ(Text(directory), EngineForm(start));
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "kstring_paths");
}

} // namespace kstring_test
