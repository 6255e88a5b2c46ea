// The setting words, the colour swatch and level display names.
#include "frontend/SetupText.h"

#include "k_standard/K_TextTable.h"
#include "render/TeamColors.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenLabel.h"
#include "world/LevelMap.h"

namespace setuptext_internal {
namespace {

// Turns set-up numbers into display words and back through a table with one row for each setting.
// GetTextId finds the text id of a value, Word fetches its text, and the label and drop-down
// helpers build on ValueText, while ReadText walks the same row to get the value back. Colours
// share one swatch text, so their items are told apart by item value. The swatch must be built
// before colours are shown or read; both text tables load on first use.
struct Word {
    int32_t value;
    uint32_t textId;
};
struct Row {
    const Word* words; // in reading order
    uint32_t count;
};

const Word kDifficultyWords[] = {{0, 230}, {1, 231}, {2, 232}, {3, 233}, {4, 234}};
// Read back in the order of the words' ids: Vovivu, Serpent, Lotus, Vado.
const Word kClanWords[] = {{0, 68}, {3, 69}, {2, 70}, {5, 71}};
// The ids jump from 86 to 352 at value 5, so a word's id cannot be worked out as a base plus the
// value.
const Word kTeamWords[] = {{0, 82}, {1, 83}, {2, 84}, {3, 85}, {4, 86}, {5, 352}, {6, 353}};
const Word kPreferenceWords[] = {{0, 267}, {1, 268}};
const Word kArmySizeWords[] = {{0, 27}, {1, 31}, {2, 29}, {3, 32}};
const Word kResourcesWords[] = {{0, 292}, {1, 28}, {2, 29}, {3, 30}};
const Word kHorsesWords[] = {{0, 27}, {1, 28}, {2, 29}, {3, 30}};
const Word kPeasantCapWords[] = {{0, 28}, {1, 29}, {2, 30}};
const Word kRiceRegrowthWords[] = {{0, 27}, {1, 33}, {2, 34}, {3, 35}};
const Word kYinYangWords[] = {{0, 33}, {1, 34}, {2, 35}};
const Word kGameTypeWords[] = {{0, 153}, {1, 154}, {2, 286}, {3, 287}};
const Word kGameTypeDescriptionWords[] = {{0, 227}, {1, 228}, {2, 290}, {3, 291}};

// Works on real arrays only: with a pointer the division would give a wrong count.
#define KROW(words) {words, uint32_t(sizeof(words) / sizeof(words[0]))}
// Indexed by Setting, so the rows must stay in the enum's order. A row left out at the end would
// compile as a null pointer with count 0 and match no value.
const Row kRows[SetupText::kSettingCount] = {
    KROW(kDifficultyWords),  KROW(kClanWords),         KROW(kTeamWords),
    KROW(kPreferenceWords),  KROW(kArmySizeWords),     KROW(kResourcesWords),
    KROW(kHorsesWords),      KROW(kPeasantCapWords),   KROW(kRiceRegrowthWords),
    KROW(kYinYangWords),     KROW(kGameTypeWords),     KROW(kGameTypeDescriptionWords),
};
#undef KROW

K_TextTableHandle sTextTable = nullptr;
// Empty until BuildColourSwatch runs; ReadColour answers -1 for as long as it is.
K_String sSwatch;
K_TextTableHandle sLevelNames = nullptr;

int DefaultColourLookup(int32_t index, K_Color* pColour) {
    if (index < 0 || index > 7) return 0;
    const K_Color* pTeam = gTeamColors.GetColor(index);
    *pColour = pTeam ? *pTeam : K_Color(0.0f, 0.0f, 0.0f, 1.0f);
    return 1;
}
// Never null, because SetColourLookup puts the default back for a null argument; ColourText calls
// it unchecked.
SetupText::ColourLookup sColourLookup = DefaultColourLookup;

// Shares its name with the struct above, so from here on a plain Word means this function. Id 0
// leaves the text empty.
void Word(uint32_t id, K_String& out) {
    out.Clear();
    if (!id) return;
    if (K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable())) pTable->GetText(out, id);
}

} // namespace
} // namespace setuptext_internal

using namespace setuptext_internal;

namespace SetupText {

void SetTextTable(K_TextTableHandle table) {
    sTextTable = table;
}

K_TextTableHandle GetTextTable() {
    // Tests whether the handle still leads to a table, not just whether it is null. After a failed
    // load the next call tries again.
    if (!K_GetTextTable(sTextTable)) {
        K_String path;
        path.SetToProgramDirectory();
        path += "\\Interface\\Text\\EMFL_Front_End";
        sTextTable = K_LoadTextTable(path);
    }
    return sTextTable;
}

uint32_t GetTextId(Setting setting, int32_t value) {
    if (setting < 0 || setting >= kSettingCount) return 0;
    const Row& row = kRows[setting];
    // Searches by value because a value is not its position: clan 3 sits at position 1 and gives
    // id 69, while clan 1 is not in the row and gives 0.
    for (uint32_t i = 0; i < row.count; ++i)
        if (row.words[i].value == value) return row.words[i].textId;
    return 0;
}

int ValueText(Setting setting, int32_t value, K_String& out, int randomClan) {
    uint32_t id = GetTextId(setting, value);
    // The random word replaces a valid clan only. Clan 1 with the flag set still gives id 0 and an
    // empty text.
    if (setting == kClan && randomClan && id) id = kRandomClanTextId;
    Word(id, out);
    return id ? 1 : 0;
}

int ShowValue(Setting setting, int32_t value, ScreenLabel* label, int randomClan) {
    if (!label) return 0;
    K_String text;
    // The answer is not needed: a value outside the row gives an empty text, which clears what the
    // label showed before.
    ValueText(setting, value, text, randomClan);
    label->SetText(text);
    return 1;
}

int32_t ReadText(Setting setting, const K_String& text) {
    if (setting < 0 || setting >= kSettingCount || text.IsEmpty()) return -1;
    const Row& row = kRows[setting];
    K_String word;
    for (uint32_t i = 0; i < row.count; ++i) {
        Word(row.words[i].textId, word);
        if (!word.IsEmpty() && word == text) return row.words[i].value;
    }
    return -1;
}

int SelectValue(Setting setting, int32_t value, ScreenComboBox* combo, int randomClan) {
    if (!combo) return 0;
    K_String text;
    ValueText(setting, value, text, randomClan);
    if (text.IsEmpty()) {
        combo->SetSelection(-1);
        return 0;
    }
    combo->SelectItemByText(text);
    return combo->GetSelection() >= 0 ? 1 : 0;
}

int32_t ReadValue(Setting setting, const ScreenComboBox* combo) {
    if (!combo) return -1;
    // Goes by the shown word and not by the selected position, so a layout may list the words in
    // an order of its own.
    return ReadText(setting, combo->m_Text.GetText());
}

int AddTeamItem(int32_t team, ScreenComboBox* combo) {
    if (!combo) return 0;
    // SelectValue serves as the test for an existing item and moves the selection as it searches,
    // so the selection is kept here and put back on both paths.
    const int32_t before = combo->GetSelection();
    if (SelectValue(kTeam, team, combo)) {
        combo->SetSelection(before);
        return 1;
    }
    combo->SetSelection(before);
    K_String text;
    if (!ValueText(kTeam, team, text)) return 1;
    combo->AddItem(text);
    combo->m_List.SetItemValue(combo->GetItemCount() - 1, 0);
    return 1;
}

void BuildColourSwatch() {
    // Cleared first, so that a second call does not leave twelve blocks.
    sSwatch.Clear();
    for (int i = 0; i < 6; ++i) sSwatch += u"\u2588";
}

const K_String& GetColourSwatch() {
    return sSwatch;
}

void SetColourLookup(ColourLookup lookup) {
    sColourLookup = lookup ? lookup : DefaultColourLookup;
}

int ColourText(int32_t colour, K_String& out, K_Color* pColour) {
    out.Clear();
    K_Color c;
    // The range is tested before the lookup, so a lookup set from outside sees only 0..7. On
    // failure the caller's colour is not written.
    if (colour < 0 || colour > 7 || !sColourLookup(colour, &c)) return 0;
    out = sSwatch;
    if (pColour) *pColour = c;
    return 1;
}

int FillColourDropDown(ScreenComboBox* combo) {
    if (!combo) return 0;
    combo->ClearItems();
    gTeamColors.Init(0); // the eight colours current; no game is running here
    for (int32_t colour = 0; colour < 8; ++colour) {
        K_String text;
        K_Color c;
        // A lookup that answers 0 still adds an item, with an empty text, so item i keeps standing
        // for colour i.
        ColourText(colour, text, &c);
        combo->AddColoredItem(text, c);
        combo->m_List.SetItemValue(uint32_t(colour), colour);
    }
    combo->SetUseItemColor(1, 1);
    return 1;
}

int SelectColour(int32_t colour, ScreenComboBox* combo) {
    if (!combo) return 0;
    combo->SelectItemByText(sSwatch);
    if (colour < 0 || colour > 7) {
        combo->SetSelection(-1);
        return 1;
    }
    // The items show the same swatch, so only the item value identifies a colour. Its row can
    // differ from its number once a list holds just some of the colours.
    for (uint32_t i = 0; i < combo->GetItemCount(); ++i) {
        int32_t value = -1;
        if (combo->m_List.GetItemValue(i, value) && value == colour) {
            combo->SetSelection(int32_t(i));
            return 1;
        }
    }
    combo->SetSelection(-1);
    return 1;
}

int ResetColourPicker(int32_t, ScreenComboBox* combo) {
    if (!combo) return 0;
    combo->SetSelection(0);
    return 1;
}

int32_t ReadColour(const ScreenComboBox* combo) {
    if (!combo || sSwatch.IsEmpty() || !(combo->m_Text.GetText() == sSwatch)) return -1;
    const int32_t selection = combo->GetSelection();
    int32_t value = -1;
    if (selection < 0 || !combo->m_List.GetItemValue(uint32_t(selection), value)) return -1;
    return value >= 0 && value <= 7 ? value : -1;
}

int ShowColour(int32_t colour, ScreenLabel* label) {
    if (!label) return 0;
    K_String text;
    K_Color c;
    // For a colour outside 0..7 the label is emptied and its text colour stays as it was.
    if (!ColourText(colour, text, &c)) {
        label->SetText(text);
        return 1;
    }
    label->SetText(text);
    label->SetTextColor(c);
    return 1;
}

int GetLevelDisplayName(const K_String& levelFile, K_String& out) {
    LevelMap header;
    if (!header.ReadHeader(levelFile)) return 0;
    GetLevelDisplayName(header, levelFile, out);
    return 1;
}

void GetLevelDisplayName(const LevelMap& header, const K_String& levelFile, K_String& out) {
    // Loaded once and kept: each load of a loaded table would raise its count again.
    if (!K_GetTextTable(sLevelNames)) {
        K_String path;
        path.SetToProgramDirectory();
        path += "\\Interface\\Text\\EMFL_Levels";
        sLevelNames = K_LoadTextTable(path);
    }
    out.Clear();
    // A text id takes precedence over the header's own name. If the table cannot be loaded, the
    // result is empty and the name is not used instead.
    if (header.m_DisplayNameTextId) {
        if (K_TextTable* pTable = K_GetTextTable(sLevelNames)) pTable->GetText(out, header.m_DisplayNameTextId);
    } else if (header.m_Name.IsEmpty()) {
        levelFile.GetFileName(out, 0);
    } else {
        out = header.m_Name;
    }
}

int FillDropDown(Setting setting, ScreenComboBox* combo) {
    if (!combo) return 0;
    if (combo->GetItemCount()) return 1;
    K_String word;
    if (setting == kClan) {
        // The clan values have a gap at 1, where the counting loop below would stop after one
        // word, so they are listed in the row's order.
        for (int32_t value : {0, 3, 2, 5})
            if (ValueText(kClan, value, word)) combo->AddItem(word);
        K_String random;
        if (K_TextTable* table = K_GetTextTable(GetTextTable())) table->GetText(random, kRandomClanTextId);
        combo->AddItem(random);
        return 1;
    }
    // Stops at the first value without a word: a preference adds 0 and 1 and ends at 2. This needs
    // rows that run from 0 without gaps; 16 is just an upper bound.
    for (int32_t value = 0; value < 16 && ValueText(setting, value, word); ++value) combo->AddItem(word);
    return 1;
}

} // namespace SetupText
