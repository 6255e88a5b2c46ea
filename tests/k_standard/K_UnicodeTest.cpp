/*
 * Checks text conversion between UTF-8, UTF-16 and Windows-1252, and a printf-like formatter that
 * writes UTF-16. Small helpers wrap the buffer-based functions in std strings and check the
 * terminator or the returned count on each call, so that the tables can compare whole strings. The
 * tests of limits call the functions directly on small buffers filled with a known pattern, which
 * shows where writing stopped. Capacities count the terminator, while returned lengths do not.
 */
#include "k_standard/K_Unicode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kunicode_test {

// Sizes the buffer with the length function, plus one unit for the terminator, then converts.
// "ab\xE2\x82" measures 3 units, so the buffer has 4. A length function that counted too few would
// cut the text and fail the caller's comparison.
std::u16string FromUtf8(const std::string& bytes) {
    std::u16string out(K_Utf8ToUtf16Length(bytes.data(), bytes.size()) + 1, u'?');
    const size_t n = K_Utf8ToUtf16(bytes.data(), bytes.size(), out.data(), out.size());
    // The buffer was filled with '?', so a 0 here can only have been written by the converter.
    EXPECT_EQ(out[n], 0);
    out.resize(n);
    return out;
}

std::string ToUtf8(const std::u16string& units) {
    std::string out(K_Utf16ToUtf8Length(units.data(), units.size()) + 1, '?');
    const size_t n = K_Utf16ToUtf8(units.data(), units.size(), out.data(), out.size());
    EXPECT_EQ(out[n], 0);
    out.resize(n);
    return out;
}

// For output that fits: the formatter returns the full length even when it cuts the text, so the
// check against the buffer's length holds only up to 1023 units.
template <typename... Args> std::u16string Format(const char16_t* format, Args... args) {
    char16_t buffer[1024];
    const size_t total = K_FormatWide(buffer, 1024, format, args...);
    EXPECT_EQ(total, K_WideLength(buffer));
    return buffer;
}

// Both strings are built from literals and end at the first zero, so a case cannot contain a NUL
// character.
struct Utf8Case {
    std::string utf8;
    std::u16string utf16;
};

// Ill-formed input follows the Unicode standard's "maximal subpart" practice: one U+FFFD per
// maximal ill-formed subsequence; the mixed case is the standard's own example.
const Utf8Case kUtf8Cases[] = {
    {"plain", u"plain"},
    {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
    {"\xF0\x9F\x98\x80!", u"\xD83D\xDE00!"},
    {"\xEF\xBF\xBD", u"\xFFFD"},
    {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", u"a\xFFFD\xFFFD\xFFFD"
                                                             u"b\xFFFD"
                                                             u"c\xFFFD\xFFFD"
                                                             u"d"},
    {"\xC0\xAF", u"\xFFFD\xFFFD"},                     // overlong '/'
    {"\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},           // overlong, 3 bytes
    {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},           // encoded surrogate
    {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"}, // past U+10FFFF
    {"\xF5\xFF", u"\xFFFD\xFFFD"},
    {"ab\xE2\x82", u"ab\xFFFD"}, // cut short at the end
    {"\xF0\x9F\x98", u"\xFFFD"},
};

TEST(KUnicode, Utf8ToUtf16FollowsTheStandard) {
    for (const Utf8Case& c : kUtf8Cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(FromUtf8(c.utf8), c.utf16);
    }
}

TEST(KUnicode, WellFormedTextRoundTrips) {
    for (const Utf8Case& c : kUtf8Cases) {
        // Replacement loses the original bytes: C0 AF becomes two U+FFFD, which would come back as
        // six bytes. Only the case whose input really is U+FFFD can return unchanged.
        if (c.utf16.find(u'\xFFFD') != std::u16string::npos && c.utf8 != "\xEF\xBF\xBD") continue;
        EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
    }
    // The first and last code points of each encoded length, and those on either side of the
    // surrogates: U+007F, U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFF, U+10000 and U+10FFFF.
    const std::string all = "A\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"
                            "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
    EXPECT_EQ(ToUtf8(FromUtf8(all)), all);
}

TEST(KUnicode, UnpairedSurrogatesBecomeReplacement) {
    // The literal is split because a hex escape would otherwise take the 'a' as another digit.
    EXPECT_EQ(ToUtf8(u"\xD800"
                     u"a"),
              "\xEF\xBF\xBD"
              "a");
    EXPECT_EQ(ToUtf8(u"a\xDC00"), "a\xEF\xBF\xBD");
    EXPECT_EQ(ToUtf8(u"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD"); // pair in the wrong order
}

TEST(KUnicode, ConversionsStopAtWholeCharacters) {
    char16_t wide[4];
    std::memset(wide, 0x55, sizeof wide);
    // "a" + U+1F600 needs 3 units and a terminator: with room for 3 only "a" is kept.
    EXPECT_EQ(K_Utf8ToUtf16("a\xF0\x9F\x98\x80", 5, wide, 3), 1u);
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], 0);
    EXPECT_EQ(wide[3], 0x5555); // never past the capacity

    char narrow[6];
    std::memset(narrow, 0x55, sizeof narrow);
    // Capacity 5 leaves 4 bytes for text; after the 2 of the first character the 3 of the second
    // do not fit, so it is dropped whole.
    EXPECT_EQ(K_Utf16ToUtf8(u"\u00E9\u20AC", 2, narrow, 5), 2u); // 2 + 3 bytes need 6
    EXPECT_STREQ(narrow, "\xC3\xA9");
    EXPECT_EQ(narrow[5], 0x55);

    EXPECT_EQ(K_Utf8ToUtf16("abc", 3, wide, 0), 0u);
    // A null source gives an empty, terminated string whatever its length: wide[0] held 'a' after
    // the first call and must now be 0.
    EXPECT_EQ(K_Utf8ToUtf16(nullptr, 3, wide, 4), 0u);
    EXPECT_EQ(wide[0], 0);
}

TEST(KUnicode, CompletePrefixDropsOnlyACutCharacter) {
    // E2 announces three bytes and only two are there, so the prefix ends before it, at 3.
    EXPECT_EQ(K_Utf8CompletePrefix("abc\xE2\x82", 5), 3u);
    EXPECT_EQ(K_Utf8CompletePrefix("ab\xE2\x82\xAC", 5), 5u);
    EXPECT_EQ(K_Utf8CompletePrefix("ab\xF0\x9F\x98", 5), 2u);
    EXPECT_EQ(K_Utf8CompletePrefix("ab\xC3", 3), 2u);
    EXPECT_EQ(K_Utf8CompletePrefix("ab\xEF\xBF\xBD", 5), 5u);
}

TEST(KUnicode, Windows1252HighRange) {
    // From the code page's published table; the five unassigned bytes keep their value.
    const struct {
        unsigned char byte;
        char16_t unicode;
    } cases[] = {{0x41, 0x0041}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192},
                 {0x8A, 0x0160}, {0x8C, 0x0152}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x91, 0x2018},
                 {0x96, 0x2013}, {0x99, 0x2122}, {0x9C, 0x0153}, {0x9F, 0x0178}, {0xA0, 0x00A0},
                 {0xE9, 0x00E9}, {0xFF, 0x00FF}};
    for (const auto& c : cases) EXPECT_EQ(K_Windows1252ToUnicode(c.byte), c.unicode) << int(c.byte);

    char16_t out[4];
    // Four units hold three characters and the terminator, so the 'x' is left out.
    EXPECT_EQ(K_Windows1252ToUtf16("\x80\x9F\xE9x", 4, out, 4), 3u);
    EXPECT_EQ(std::u16string(out), u"\x20AC\x0178\x00E9");
}

TEST(KUnicode, WideFormatConversions) {
    const char16_t wide[] = u"w\u00E9";
    // Here %s takes UTF-16 and %S takes UTF-8, and a precision on %S counts converted units, not
    // bytes: %.2S keeps both characters of a three-byte string. A negative * width aligns left,
    // %hd cuts 65537 to 1, and unknown conversions, %n among them, are copied as they stand.
    const struct {
        std::u16string got;
        const char16_t* expected;
    } cases[] = {
        {Format(u"%d|%i|%5d|%-5d|%05d|%+d|% d", 42, -7, 42, 42, -42, 3, 3),
         u"42|-7|   42|42   |-0042|+3| 3"},
        {Format(u"%u|%x|%X|%#x|%o|%#o|%.3d", 4000000000u, 255u, 255u, 255u, 8u, 8u, 5),
         u"4000000000|ff|FF|0xff|10|010|005"},
        {Format(u"%hd|%ld|%lld|%I64d|%zu|%I64u", 65537, -5L, -9000000000LL, 9000000000LL,
                size_t(12), 18446744073709551615ULL),
         u"1|-5|-9000000000|9000000000|12|18446744073709551615"},
        {Format(u"%f|%.2f|%8.3f|%-8.1f|%e|%.1E|%g|%G", 1.5, 2.345, -1.5, 0.25, 1500.0, 0.00012,
                0.0001, 1e20),
         u"1.500000|2.35|  -1.500|0.2     |1.500000e+03|1.2E-04|0.0001|1E+20"},
        {Format(u"%s|%S|%5s|%-4s|%.1s|%.2S", wide, "n\xC3\xA9", u"ab", u"ab", wide, "\xC3\xA9x"),
         u"w\u00E9|n\u00E9|   ab|ab  |w|\u00E9x"},
        {Format(u"%c|%3c|%-3c|%hc|%ls|%hs", u'\u20AC', u'x', u'y', 'n', u"L", "h"),
         u"\u20AC|  x|y  |n|L|h"},
        {Format(u"%*d|%-*d|%.*f|%*s", 4, 7, 4, 7, 2, 3.14159, -3, u"z"), u"   7|7   |3.14|z  "},
        {Format(u"100%%|%s|%S", static_cast<const char16_t*>(nullptr),
                static_cast<const char*>(nullptr)),
         u"100%|(null)|(null)"},
        {Format(u"%n|%q|%", 1), u"%n|%q|%"},
        {Format(u"%S", "\xF0\x9F\x98\x80\xFF"), u"\xD83D\xDE00\xFFFD"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].got, std::u16string(cases[i].expected)) << "case " << i;
}

TEST(KUnicode, WideFormatIsBounded) {
    char16_t buffer[8];
    std::memset(buffer, 0x55, sizeof buffer);
    // The whole text "abcdef-12" has 9 units; capacity 5 keeps four of them and the terminator.
    EXPECT_EQ(K_FormatWide(buffer, 5, u"%s-%d", u"abcdef", 12), 9u);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    EXPECT_EQ(buffer[5], 0x5555);
    // A cut between the halves of a pair drops the first half as well.
    EXPECT_EQ(K_FormatWide(buffer, 3, u"a\xD83D\xDE00"), 3u);
    EXPECT_EQ(std::u16string(buffer), u"a");
    // Huge widths are counted but never written past the buffer.
    EXPECT_EQ(K_FormatWide(buffer, 8, u"%50000d", 1), 50000u);
    EXPECT_EQ(std::u16string(buffer), u"       ");
    // With no buffer and capacity 0 the call only measures.
    EXPECT_EQ(K_FormatWide(nullptr, 0, u"%d", 123), 3u);
}

} // namespace kunicode_test
