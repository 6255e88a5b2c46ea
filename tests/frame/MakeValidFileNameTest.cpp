/*
 * Runs MakeValidFileName over a table of names and checks both the text left in the string and the
 * count of removed characters it returns.
 */
#include "frame/MakeValidFileName.h"

#include "k_standard/K_String.h"

#include <gtest/gtest.h>

#include <string>

namespace makevalidfilename_test {

std::u16string Text(const K_String& s) {
    // A std::u16string can't be built from a null pointer, so a null wide text compares as empty.
    return s.GetWide() ? std::u16string(s.GetWide(), s.GetLength()) : std::u16string();
}

struct NameCase {
    const char16_t* in;
    const char16_t* out;
    // For example, the name with "saves/evil.km1" loses five dots, two backslashes and one slash:
    // 8.
    int removed;
};
const NameCase kNames[] = {
    {u"", u"", 0},
    {u"Skirmish 1", u"Skirmish 1", 0},
    {u"\"*./:<>?\\|", u"", 10},
    {u"..\\..\\saves/evil.km1", u"savesevilkm1", 8},
    {u"What? <Me>: \"yes\"", u"What Me yes", 6},
    {u"Élan|Ærø", u"ÉlanÆrø", 1},
    // 60 characters without removed ones: cut to the first 50, not counted.
    {u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
     u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX", 0},
    // Removal comes before the cut: 52 characters less two dots leave exactly 50.
    {u"abcdefghijklmnopqrstuvwxyz.ABCDEFGHIJKLMNOPQRSTUVWX.",
     u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX", 2},
};

TEST(MakeValidFileName, RemovesTheTenCharactersAndCutsTo50) {
    for (const NameCase& c : kNames) {
        K_String name;
        name = c.in;
        // The call changes name in place, so a failure here prints the name already cut, not the
        // input.
        EXPECT_EQ(MakeValidFileName(name), c.removed) << K_String(name).GetNarrow();
        EXPECT_EQ(Text(name), c.out);
    }
}

} // namespace makevalidfilename_test
