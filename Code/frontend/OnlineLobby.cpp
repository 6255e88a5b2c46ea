// The level catalogue, the start rule and the computer slots' tooltips.
#include "frontend/OnlineLobby.h"

#include "ai/AIPlayerProfileManager.h"
#include "buildings/GameSetup.h"
#include "frontend/SetupText.h"
#include "k_standard/K_Archive.h"
#include "k_standard/K_File.h"
#include "k_standard/K_TextTable.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenListBox.h"
#include "world/LevelMap.h"


namespace onlinelobby_internal {
namespace {

// Keeps the catalogue of levels as one sorted vector and answers questions about a set-up's slots.
// ScanLevels walks the level folder and the archives; each file found goes through a callback to
// AddLevel, which checks the extension and header and inserts the entry in order. FillLevelList
// adds the items in catalogue order, so a list index serves as a catalogue index until the next
// scan, insertion or removal. SetLevelArchives has to run before a scan that should include the
// archives. The start rule and the tooltip lines work from the set-up passed in, apart from the
// catalogue.
struct Entry {
    K_String text;
    K_String file;
};

std::vector<Entry> sLevels;
K_Archive* sBaseArchive = nullptr;
K_Archive* sExpansionArchive = nullptr;
std::vector<K_String> sInfoLines[8];
// Gives GetComputerPlayerInfoLines something to refer to when the slot is out of range.
const std::vector<K_String> kNoLines;

// The extension is compared without its dot.
int HasExtension(const K_String& file, const char* extension) {
    K_String found, wanted;
    file.GetExtension(found);
    wanted.SetNarrow(extension);
    return found == wanted ? 1 : 0;
}

struct ScanContext {
    int expansion;
};

void AddFromFolder(const char16_t* path, void* user, int isDirectory) {
    if (isDirectory || !path) return;
    // The names are outside input: set as text, never read as a format.
    K_String full, name;
    full.SetWide(path);
    // Only the file name goes on, without its folder, so the level reader has to find the file by
    // name.
    full.GetFileName(name, 1);
    OnlineLobby::AddLevel(name, static_cast<ScanContext*>(user)->expansion);
}

void AddFromArchive(const char16_t* path, void* user) {
    if (!path) return;
    K_String member;
    member.SetWide(path);
    OnlineLobby::AddLevel(member, static_cast<ScanContext*>(user)->expansion);
}

} // namespace
} // namespace onlinelobby_internal

using namespace onlinelobby_internal;

namespace OnlineLobby {

void SetLevelArchives(K_Archive* base, K_Archive* expansion) {
    sBaseArchive = base;
    sExpansionArchive = expansion;
}

int AddLevel(const K_String& levelFile, int expansion) {
    // A ".kme" file counts only with the expansion flag; ".rnw" counts either way.
    if (!HasExtension(levelFile, "rnw") && !(expansion && HasExtension(levelFile, "kme"))) return 0;
    LevelMap header;
    if (!header.ReadHeader(levelFile)) return 0;
    K_String name;
    SetupText::GetLevelDisplayName(header, levelFile, name);
    Entry entry;
    // The player count leads the text, so the sort groups levels by it first: a four-player level
    // named Delta becomes "4 - Delta".
    entry.text.SetUnsigned(header.m_PlayerCount);
    entry.text += " - ";
    entry.text += name;
    entry.file = levelFile;
    // Before the first greater text: sorted, and equal texts keep their arrival order.
    size_t at = 0;
    while (at < sLevels.size() && !(sLevels[at].text.Compare(entry.text) > 0)) ++at;
    // Inserting "4 - B" into "2 - A", "4 - B", "6 - C" stops at index 2, behind its equal.
    sLevels.insert(sLevels.begin() + long(at), entry);
    return 1;
}

void ScanLevels() {
    sLevels.clear();
    const int expansion = gGameSetup.m_bExpansion ? 1 : 0;
    ScanContext context{expansion};
    K_String folder;
    folder.SetToProgramDirectory();
    folder += "\\Levels";
    K_ForEachFileIn(u"*.rnw", folder.GetWide(), AddFromFolder, &context,
                    K_FOREACH_FILES | K_FOREACH_ABSOLUTE);
    if (expansion)
        K_ForEachFileIn(u"*.kme", folder.GetWide(), AddFromFolder, &context,
                        K_FOREACH_FILES | K_FOREACH_ABSOLUTE);
    // The archives come after the folder, so among equal texts the folder's level is listed first.
    if (sBaseArchive) sBaseArchive->ForEachMember(AddFromArchive, &context, 1);
    if (expansion && sExpansionArchive) sExpansionArchive->ForEachMember(AddFromArchive, &context, 1);
}

void Release() {
    ReleasePages();
    sLevels.clear();
    for (auto& lines : sInfoLines) lines.clear();
}

uint32_t GetLevelCount() {
    return uint32_t(sLevels.size());
}

void FillLevelList(ScreenListBox* list) {
    if (!list) return;
    list->ClearItems();
    for (const Entry& entry : sLevels) list->AddItem(entry.text);
}

int GetLevelFile(int32_t index, K_String& out) {
    if (index < 0 || uint32_t(index) >= sLevels.size()) return 0;
    out = sLevels[size_t(index)].file;
    return 1;
}

int GetLevelText(int32_t index, K_String& out) {
    if (index < 0 || uint32_t(index) >= sLevels.size()) return 0;
    out = sLevels[size_t(index)].text;
    return 1;
}

int32_t FindLevelFile(const K_String& levelFile) {
    for (size_t i = 0; i < sLevels.size(); ++i)
        if (sLevels[i].file == levelFile) return int32_t(i);
    return -1;
}

void RemoveLevel(int32_t index, ScreenListBox* list) {
    // The list is checked before the erase, so the catalogue never changes without the list being
    // refilled.
    if (index < 0 || uint32_t(index) >= sLevels.size() || !list) return;
    sLevels.erase(sLevels.begin() + index);
    FillLevelList(list);
}

int CanStartGame(const GameSetup& setup) {
    int playing = 0;
    int firstTeam = -1;
    int oneTeam = 1;
    for (int i = 0; i < kGameSetupPlayingSlots; ++i) {
        const GameSetupSlot& slot = setup.m_Slots[i];
        if (!slot.m_InUse) continue;
        // Tested before the team, so a slot on team 5 or 6 also holds up the start until it is
        // ready.
        if (!slot.m_Word0) return 0; // not ready
        if (slot.m_Team == 5 || slot.m_Team == 6) continue;
        ++playing;
        if (firstTeam < 0)
            firstTeam = slot.m_Team;
        else if (slot.m_Team != firstTeam)
            oneTeam = 0;
    }
    if (playing < 2) return 0;
    // Teams 1 and 1 give 0, teams 1 and 2 give 1, and teams 0 and 0 give 1, because sharing team 0
    // does not count as one side.
    return oneTeam && firstTeam != 0 ? 0 : 1;
}

int GetComputerPlayerInfo(const GameSetup& setup, int32_t slot, ScreenControl* control) {
    if (slot < 0 || slot > 7 || !control) return 0;
    std::vector<K_String>& lines = sInfoLines[slot];
    // Cleared before the checks, so every later early return leaves the slot without lines and its
    // tooltip off.
    lines.clear();
    control->m_TooltipOn = 0;
    const GameSetupSlot& s = setup.m_Slots[slot];
    if (s.m_State != kSlotComputer || s.m_Word2) return 0;
    const AIPlayerProfile* pProfile = gAIPlayerProfileManager.GetProfile(s.m_AIProfile);
    if (!pProfile) return 0;
    K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable());
    if (!pTable) return 0;
    // Collected apart from the slot's lines, so a text missing halfway leaves no partial tooltip.
    std::vector<K_String> made;
    // One pass more than there are values: i = 0 pairs text 369 with the name, i = 1 pairs text
    // 370 with m_Values[0].
    for (uint32_t i = 0; i <= kAIProfileValueCount; ++i) {
        K_String line;
        if (!pTable->GetText(line, 369 + i)) return 0;
        line += " = ";
        // Values are cut to whole numbers, so 2.9 shows as 2.
        if (i == 0)
            line += pProfile->m_DisplayName;
        else
            line += int(pProfile->m_Values[i - 1]);
        made.push_back(line);
    }
    lines = made;
    control->m_TooltipOn = 1;
    return 1;
}

const std::vector<K_String>& GetComputerPlayerInfoLines(int32_t slot) {
    return slot >= 0 && slot < 8 ? sInfoLines[slot] : kNoLines;
}

} // namespace OnlineLobby
