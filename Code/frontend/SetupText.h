#pragma once
// The words the front end shows for the game set-up's small numbers (difficulty, clan, team,
// the game options, colours) and the display name of a level file. Every screen that shows or
// reads a setting goes through here, so a value and its word are paired in one place. The words
// come from the front-end text table by id; level names from "EMFL_Levels". Main thread only.
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"

#include <cstdint>

class LevelMap;
class ScreenComboBox;
class ScreenLabel;

namespace SetupText {

enum Setting : int32_t {
    kDifficulty,
    kClan,
    kTeam,
    kPreference, // a profile's two-way preference
    kArmySize,
    kResources,
    kHorses,
    kPeasantCap,
    kRiceRegrowth,
    kYinYang,
    kGameType,
    kGameTypeDescription,
    kSettingCount
};

constexpr uint32_t kRandomClanTextId = 277;

// The table the words are read from (the front-end text table; null: no words).
void SetTextTable(K_TextTableHandle table);
// The table in use; loads the program folder's "Interface\Text\EMFL_Front_End" when none is.
K_TextTableHandle GetTextTable();

// The word's text id for a value, 0 when the value is outside the setting's row.
uint32_t GetTextId(Setting setting, int32_t value);
// Clears out and writes the value's word: 1, or 0 for a value outside the row (out stays empty).
// A clan with the random flag gives the "random" word.
int ValueText(Setting setting, int32_t value, K_String& out, int randomClan = 0);
// The label shows the value's word (empty outside the row); 0 without a label.
int ShowValue(Setting setting, int32_t value, ScreenLabel* label, int randomClan = 0);
// The value whose word equals the text, comparing in the row's order; -1 when none does (the
// clan's "random" word reads -1 too).
int32_t ReadText(Setting setting, const K_String& text);

// Drop-downs. SelectValue selects the first item showing the value's word (none: selection -1)
// and answers whether one did; 0 without a drop-down. ReadValue reads the word the closed
// drop-down shows back as a value: -1 without a drop-down or for a word outside the row.
int SelectValue(Setting setting, int32_t value, ScreenComboBox* combo, int randomClan = 0);
int32_t ReadValue(Setting setting, const ScreenComboBox* combo);
// An empty drop-down gets the setting's words from value 0 up to the last one the row has (the
// clan's four in their order 0, 3, 2, 5 and then the "random" word). 0 without a drop-down.
int FillDropDown(Setting setting, ScreenComboBox* combo);
// Appends the team's word unless an item already shows it (the selection then stays as it
// was); a team outside 0..6 adds nothing. 0 without a drop-down.
int AddTeamItem(int32_t team, ScreenComboBox* combo);

// Colours: the swatch is six full blocks, shown in the team colour of the index.
void BuildColourSwatch();
const K_String& GetColourSwatch();
// 0 for a colour outside 0..7; else the swatch and the colour of the index.
int ColourText(int32_t colour, K_String& out, K_Color* pColour);
int ShowColour(int32_t colour, ScreenLabel* label);
// The team colour seam: colour of an index 0..7 (the world's team colours once they are set).
using ColourLookup = int (*)(int32_t index, K_Color* pColour);
void SetColourLookup(ColourLookup lookup);
// Eight swatches, item i in colour i with the value i; the box shows its item in that item's
// colour. 0 without a drop-down.
int FillColourDropDown(ScreenComboBox* combo);
// Selects the item of value colour (-1 for a colour outside 0..7); 0 without a drop-down.
int SelectColour(int32_t colour, ScreenComboBox* combo);
// Item 0 whatever the colour (pickers whose colour shows beside them).
int ResetColourPicker(int32_t colour, ScreenComboBox* combo);
// The selected item's value, or -1 when the box does not show the swatch or the value is
// outside 0..7.
int32_t ReadColour(const ScreenComboBox* combo);

// The name a list shows for a level file: 0 with out untouched when the level's header cannot be
// read; else the header's name text from "EMFL_Levels", or with no text id its name, or with
// no name the file name without folder and extension.
int GetLevelDisplayName(const K_String& levelFile, K_String& out);
// The same name from a header already read (the level catalogue reads each header once).
void GetLevelDisplayName(const LevelMap& header, const K_String& levelFile, K_String& out);

} // namespace SetupText
