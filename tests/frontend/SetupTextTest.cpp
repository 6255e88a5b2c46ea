// The setting words: every value of every row to its word and back, the clan's random word,
// values outside a row, colours, and the display names of level files.
#include "FrontEndFixture.h"
#include "frontend/SetupText.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenLabel.h"

#include <gtest/gtest.h>

#include <vector>

namespace frontend_test {
namespace {

using SetupText::Setting;

// Runs the SetupText functions on controls and strings the tests build themselves, and compares
// every text in the form "T" plus its text id. The first test pushes each value of a table through
// the whole circle: value to word, word to value, label, then drop-down and back. The colour tests
// depend on a lookup function that SetupText holds between calls, so they install FixedColour
// first and take it out at the end. The level test writes small level files and checks which of
// their names is shown.
struct RowCase {
    Setting setting;
    std::vector<std::pair<int32_t, uint32_t>> words; // value, text id
};

using SetupTextTest = ProgramFolder;

TEST_F(SetupTextTest, EveryValueGivesItsWordAndReadsBack) {
    // The pairs are written out because neither side can be computed: the clan row skips 1 and 4,
    // its values 2 and 3 have the ids 70 and 69, and id 29 stands in four different rows.
    const RowCase rows[] = {
        {SetupText::kDifficulty, {{0, 230}, {1, 231}, {2, 232}, {3, 233}, {4, 234}}},
        {SetupText::kClan, {{0, 68}, {2, 70}, {3, 69}, {5, 71}}},
        {SetupText::kTeam, {{0, 82}, {1, 83}, {2, 84}, {3, 85}, {4, 86}, {5, 352}, {6, 353}}},
        {SetupText::kPreference, {{0, 267}, {1, 268}}},
        {SetupText::kArmySize, {{0, 27}, {1, 31}, {2, 29}, {3, 32}}},
        {SetupText::kResources, {{0, 292}, {1, 28}, {2, 29}, {3, 30}}},
        {SetupText::kHorses, {{0, 27}, {1, 28}, {2, 29}, {3, 30}}},
        {SetupText::kPeasantCap, {{0, 28}, {1, 29}, {2, 30}}},
        {SetupText::kRiceRegrowth, {{0, 27}, {1, 33}, {2, 34}, {3, 35}}},
        {SetupText::kYinYang, {{0, 33}, {1, 34}, {2, 35}}},
        {SetupText::kGameType, {{0, 153}, {1, 154}, {2, 286}, {3, 287}}},
        {SetupText::kGameTypeDescription, {{0, 227}, {1, 228}, {2, 290}, {3, 291}}},
    };
    for (const RowCase& row : rows) {
        // A drop-down holding a stranger first and the row's words in reverse.
        ScreenComboBox combo;
        // This order keeps a value from ever matching its position. For kYinYang the items are
        // T999, T35, T34, T33, so value 0 sits at index 3, and code that used the value as an
        // index would pick the wrong item.
        combo.AddItem(K_String("T999"));
        for (auto it = row.words.rbegin(); it != row.words.rend(); ++it)
            combo.AddItem(K_String(("T" + std::to_string(it->second)).c_str()));
        for (const auto& word : row.words) {
            // All rows share these checks, so without the trace a failure would not tell which
            // setting and value it belongs to.
            SCOPED_TRACE(testing::Message() << "setting " << row.setting << " value " << word.first);
            K_String text;
            EXPECT_EQ(SetupText::ValueText(row.setting, word.first, text), 1);
            EXPECT_EQ(Narrow(text), "T" + std::to_string(word.second));
            EXPECT_EQ(SetupText::ReadText(row.setting, text), word.first);
            ScreenLabel label;
            EXPECT_EQ(SetupText::ShowValue(row.setting, word.first, &label), 1);
            EXPECT_EQ(Narrow(label.m_Text), Narrow(text));
            if (row.setting == SetupText::kGameTypeDescription) continue; // shown, never chosen
            EXPECT_EQ(SetupText::SelectValue(row.setting, word.first, &combo), 1);
            // Selecting has to change the text in the box as well as the selection.
            EXPECT_EQ(Narrow(combo.m_Text.GetText()), Narrow(text));
            EXPECT_EQ(SetupText::ReadValue(row.setting, &combo), word.first);
        }
        // Outside the row nothing is selected; a stranger shown reads back as -1.
        EXPECT_EQ(SetupText::SelectValue(row.setting, 9, &combo), 0);
        // The loop left the last value of a row selected, so -1 shows that a refused value clears
        // the old selection instead of keeping it.
        EXPECT_EQ(combo.GetSelection(), -1);
        EXPECT_EQ(SetupText::ReadValue(row.setting, &combo), -1);
        // Now an item is selected and its word is in the box, so the -1 has to come from comparing
        // the word with the row, not from a missing selection.
        combo.SetSelection(0);
        EXPECT_EQ(SetupText::ReadValue(row.setting, &combo), -1);
        EXPECT_EQ(SetupText::SelectValue(row.setting, 0, nullptr), 0);
        EXPECT_EQ(SetupText::ReadValue(row.setting, nullptr), -1);
        // Outside the row: no word, an empty text, nothing reads back.
        K_String text("stale");
        // The longest row ends at 6, so 7 is outside every row. The string starts as "stale" to
        // show that a failed call empties it and does not just return 0.
        EXPECT_EQ(SetupText::ValueText(row.setting, 7, text), 0);
        EXPECT_TRUE(text.IsEmpty());
        EXPECT_EQ(SetupText::ValueText(row.setting, -1, text), 0);
        EXPECT_EQ(SetupText::ReadText(row.setting, K_String("T999")), -1);
        EXPECT_EQ(SetupText::ReadText(row.setting, K_String()), -1);
        EXPECT_EQ(SetupText::ShowValue(row.setting, 0, nullptr), 0);
    }
}

TEST_F(SetupTextTest, RandomClanShowsItsOwnWordWhichReadsAsNoClan) {
    K_String text;
    // The last argument 1 puts the random word in place of the one for the value: clan 3 alone
    // would give T69. Id 277 is not in the clan row, so the way back ends in -1.
    EXPECT_EQ(SetupText::ValueText(SetupText::kClan, 3, text, 1), 1);
    EXPECT_EQ(Narrow(text), "T277");
    EXPECT_EQ(SetupText::ReadText(SetupText::kClan, text), -1);
    // A word shared by two rows reads as each row's own value.
    EXPECT_EQ(SetupText::ReadText(SetupText::kArmySize, K_String("T29")), 2);
    // The search has to stay inside the row it is given: T29 is value 2 of kArmySize but value 1
    // of kPeasantCap.
    EXPECT_EQ(SetupText::ReadText(SetupText::kPeasantCap, K_String("T29")), 1);
}

// Puts the index into the red part, so a test can tell from the colour which index was asked for:
// 3 gives 0.3 and 7 gives 0.7. It accepts any index, so a refusal of 8 or -1 must come from
// SetupText itself.
int FixedColour(int32_t index, K_Color* pColour) {
    *pColour = K_Color(index / 10.0f, 0.5f, 0.25f, 1.0f);
    return 1;
}

TEST_F(SetupTextTest, ColoursAreTheSwatchInTheTeamColour) {
    SetupText::SetColourLookup(FixedColour);
    EXPECT_EQ(SetupText::GetColourSwatch().GetLength(), 6u);
    EXPECT_EQ(SetupText::GetColourSwatch().GetWide()[0], u'\u2588');
    K_String text;
    K_Color colour;
    EXPECT_EQ(SetupText::ColourText(3, text, &colour), 1);
    EXPECT_TRUE(text == SetupText::GetColourSwatch());
    EXPECT_FLOAT_EQ(colour.r, 0.3f);
    // On the first pass the string still holds the swatch of colour 3, so the empty text proves
    // that a bad index clears it. 8 is the first index past the last colour.
    for (int32_t bad : {8, -1, 100}) {
        EXPECT_EQ(SetupText::ColourText(bad, text, &colour), 0);
        EXPECT_TRUE(text.IsEmpty());
    }
    ScreenLabel label;
    // One call has to set both the text and its colour.
    EXPECT_EQ(SetupText::ShowColour(7, &label), 1);
    EXPECT_TRUE(label.m_Text == SetupText::GetColourSwatch());
    EXPECT_FLOAT_EQ(label.m_TextColor.r, 0.7f);
    SetupText::SetColourLookup(nullptr);
}

TEST_F(SetupTextTest, TeamItemsAreAddedOnceAndKeepTheSelection) {
    ScreenComboBox combo;
    EXPECT_EQ(SetupText::AddTeamItem(0, nullptr), 0);
    // The result is 1 also for the second 2 and for 7 and -1, which add nothing. It does not tell
    // whether an item was added; only the item count does.
    for (int32_t team : {2, 0, 2, 7, -1, 6}) EXPECT_EQ(SetupText::AddTeamItem(team, &combo), 1);
    ASSERT_EQ(combo.GetItemCount(), 3u); // 2, 0, 6: no copies, nothing outside 0..6
    // Items keep the order in which they were added, so index 1 is team 0, which the read below
    // confirms.
    combo.SetSelection(1);
    EXPECT_EQ(SetupText::AddTeamItem(2, &combo), 1);
    EXPECT_EQ(combo.GetItemCount(), 3u);
    EXPECT_EQ(combo.GetSelection(), 1);
    EXPECT_EQ(SetupText::ReadValue(SetupText::kTeam, &combo), 0);
    // A team outside the row selects nothing.
    EXPECT_EQ(SetupText::SelectValue(SetupText::kTeam, 9, &combo), 0);
    EXPECT_EQ(combo.GetSelection(), -1);
}

TEST_F(SetupTextTest, ColourDropDownsCarryTheirIndex) {
    SetupText::SetColourLookup(FixedColour);
    ScreenComboBox combo;
    EXPECT_EQ(SetupText::FillColourDropDown(nullptr), 0);
    // This item has to disappear when the box is filled, or the count below would be 9.
    combo.AddItem(K_String("old"));
    ASSERT_EQ(SetupText::FillColourDropDown(&combo), 1);
    ASSERT_EQ(combo.GetItemCount(), 8u);
    struct ColourCase {
        int32_t colour;
        int32_t selection;
        int32_t readBack;
    };
    // The box is filled in index order, so colour and selection are equal. SelectColour returns 1
    // for 8 and -1 too, but leaves nothing selected.
    const ColourCase cases[] = {{0, 0, 0}, {5, 5, 5}, {7, 7, 7}, {8, -1, -1}, {-1, -1, -1}};
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(SetupText::SelectColour(c.colour, &combo), 1);
        EXPECT_EQ(combo.GetSelection(), c.selection);
        EXPECT_EQ(SetupText::ReadColour(&combo), c.readBack);
    }
    EXPECT_EQ(SetupText::ResetColourPicker(5, &combo), 1);
    // The last case left -1 selected, so the 0 comes from the reset. SelectColour would have moved
    // to index 5 for the same colour.
    EXPECT_EQ(combo.GetSelection(), 0);
    // A box not showing the swatch reads -1 whatever its values.
    combo.SetItem(0, K_String("plain"));
    combo.SetSelection(0);
    EXPECT_EQ(SetupText::ReadColour(&combo), -1);
    EXPECT_EQ(SetupText::ReadColour(nullptr), -1);
    SetupText::SetColourLookup(nullptr);
}

TEST_F(SetupTextTest, LevelDisplayNameRules) {
    // The third argument is the name's text id. If it is not 0 it beats the header name, even when
    // no text exists for it: MissingId gives an empty name, not "Header Name". With id 0 the
    // header name counts, and if that is empty too, the file name without its extension.
    WriteLevel("ById.rnw", "Header Name", 5, 2);
    WriteLevel("Center Ring (8).rnw", "", 0, 8);
    WriteLevel("ByName.rnw", "The Valley", 0, 4);
    WriteLevel("MissingId.rnw", "Header Name", 77, 2);
    WriteLevel("Hidden.rnw", "Secret", 0, 2, 0x8000);
    m_Dir.WriteFile("Levels/Broken.rnw", "not a level");
    struct Case {
        const char* file;
        int result;
        const char* name;
    } cases[] = {
        {"ById.rnw", 1, "Named By Id"},
        {"Center Ring (8).rnw", 1, "Center Ring (8)"},
        {"ByName.rnw", 1, "The Valley"},
        {"MissingId.rnw", 1, ""},
        {"Hidden.rnw", 0, "untouched"},
        {"Broken.rnw", 0, "untouched"},
        {"Absent.rnw", 0, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh string for each file shows that a refused level leaves the caller's text alone,
        // unlike ValueText, which empties it.
        K_String out("untouched");
        EXPECT_EQ(SetupText::GetLevelDisplayName(K_String(c.file), out), c.result);
        EXPECT_EQ(Narrow(out), c.name);
    }
}

} // namespace
} // namespace frontend_test
