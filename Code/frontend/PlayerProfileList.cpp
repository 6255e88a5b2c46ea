/*
 * Holds the profiles in memory and hands out pointers to them as entries. Callers work on a
 * scratch copy and give it back through Store, which replaces the entry and, for a modified
 * profile other than the default, writes its file. Init puts the default profile in first and then
 * adds those found in the folder; SaveAll saves and empties the list, after which old entries are
 * invalid. List, walk position, default name and two flags are shared by all functions.
 */
#include "frontend/PlayerProfileList.h"

#include "frontend/SetupText.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Registry.h"
#include "k_standard/K_TextTable.h"
#include "savegame/LocalPlayerName.h"
#include "screens/ScreenComboBox.h"

#include <memory>
#include <vector>

namespace profilelist_internal {

constexpr uint32_t kDefaultProfileText = 254;

// Held by pointer, so an entry keeps its address while the list grows or others are erased.
std::vector<std::unique_ptr<PlayerProfile>> sProfiles;
size_t sCursor = 0;        // the next entry Next copies
K_String sDefaultName;
int sStoreDefault = 0;     // lets Store replace the default profile
int sInitialised = 0;      // Init ran: a shutdown after a failed start-up keeps the last name

// Compares addresses only, so a pointer to an erased profile can be tested without touching it.
// The list's size means not found.
size_t IndexOf(const PlayerProfile* pEntry) {
    for (size_t i = 0; i < sProfiles.size(); ++i)
        if (sProfiles[i].get() == pEntry) return i;
    return sProfiles.size();
}

// Fills gaps: with 1, 2 and 4 in use it gives 3.
int32_t SmallestFreeId() {
    int32_t id = 1;
    while (PlayerProfileList::ExistsId(id)) ++id;
    return id;
}

void AddFile(const char16_t* path, void* user, int isDirectory) {
    (void)user;
    if (isDirectory) return;
    K_String file(path), extension;
    file.GetExtension(extension);
    if (!file.HasExtension() || !extension.IsEqual(K_String(u"kmp"))) return;
    PlayerProfile scratch;
    // A file that cannot be loaded or whose name is already listed is passed over. The default
    // profile is in the list before the scan, so it wins over a file of that name.
    if (!scratch.Load(file) || PlayerProfileList::Exists(scratch.m_Name)) return;
    // Replaces whatever id the load left, as ids have to be unique within this list.
    scratch.m_Id = SmallestFreeId();
    sProfiles.push_back(std::make_unique<PlayerProfile>(scratch));
}

} // namespace profilelist_internal
using namespace profilelist_internal;

namespace PlayerProfileList {

void Init() {
    // Saves and drops the profiles of an earlier Init, so running it again does not list them
    // twice.
    SaveAll();
    sDefaultName.Clear();
    if (K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable()))
        pTable->GetText(sDefaultName, kDefaultProfileText);
    PlayerProfile scratch;
    Entry entry = Create(&scratch);
    // Create has given a name of its own; the default name goes in through Store, which refuses it
    // unless sStoreDefault is set.
    scratch.m_Name = sDefaultName;
    sStoreDefault = 1;
    Store(entry, scratch);
    sStoreDefault = 0;
    K_String folder;
    PlayerProfile::GetProfilesFolder(folder);
    if (!folder.IsEmpty())
        K_ForEachFileIn(u"*", folder.GetWide(), AddFile, nullptr, K_FOREACH_FILES | K_FOREACH_ABSOLUTE);
    sInitialised = 1;
}

void SaveAll() {
    // Results are not looked at, so one failed write does not keep the others from being tried.
    for (const std::unique_ptr<PlayerProfile>& p : sProfiles) p->Save();
    sProfiles.clear();
    sCursor = 0;
    if (!sInitialised) return;
    sInitialised = 0;
    K_String name;
    GetLocalPlayerName(name);
    K_RegistryWriteString(K_String(u"LastProfileName"), name);
}

Entry Create(PlayerProfile* pScratch) {
    if (!pScratch) return nullptr;
    pScratch->SetDefaults();
    pScratch->MakeUniqueName();
    pScratch->m_Id = SmallestFreeId();
    sProfiles.push_back(std::make_unique<PlayerProfile>(*pScratch));
    return sProfiles.back().get();
}

int Store(Entry entry, const PlayerProfile& profile) {
    if (!entry) return 0;
    const int isDefault = profile.m_Name == sDefaultName;
    if (isDefault && !sStoreDefault) return 0;
    // The list is searched before entry is dereferenced, as the pointer may be stale. The id test
    // then catches a profile that belongs to another entry.
    if (IndexOf(entry) == sProfiles.size() || entry->m_Id != profile.m_Id) return 0;
    // A full copy, needed both to undo a failed write and to know the old name after the entry is
    // overwritten.
    const PlayerProfile before = *entry;
    const K_String& oldName = before.m_Name;
    *entry = profile;
    // The default profile and unmodified ones change in memory only.
    if (isDefault || !entry->m_Modified) return 1;
    // A failed write stores nothing, so that a later store still knows the file on disk.
    if (!entry->Save()) {
        *entry = before;
        return 0;
    }
    // A rename: the file under the old name would bring the old profile back at the next
    // start. Names equal but for case share one file, which must stay.
    K_String oldPath;
    if (!oldName.IsEmpty() && oldName != sDefaultName && !oldName.IsEqual(entry->m_Name) &&
        PlayerProfile::GetProfilePath(oldName, oldPath)) {
        K_String newPath;
        PlayerProfile::GetProfilePath(entry->m_Name, newPath);
        K_String lowerOld(oldPath), lowerNew(newPath);
        lowerOld.MakeLower();
        lowerNew.MakeLower();
        if (lowerOld != lowerNew) K_DeleteFile(oldPath.GetWide());
    }
    return 1;
}

int Delete(const PlayerProfile& profile) {
    if (profile.m_Name == sDefaultName) return 0;
    for (size_t i = 0; i < sProfiles.size(); ++i) {
        if (sProfiles[i]->m_Name != profile.m_Name) continue;
        sProfiles.erase(sProfiles.begin() + std::ptrdiff_t(i));
        // Keeps a running walk in step: with the cursor at 3, erasing entry 1 moves it to 2, and
        // Next skips nobody.
        if (sCursor > i) --sCursor;
        break;
    }
    // Reached even when the list has no such name, and its result is what the caller gets.
    return profile.DeleteFile();
}

Entry FindByName(PlayerProfile* pScratch, const K_String& name) {
    if (name.IsEmpty()) return nullptr;
    for (const std::unique_ptr<PlayerProfile>& p : sProfiles) {
        // Copied before the comparison, so after a miss the scratch holds the last entry visited;
        // only the returned entry tells whether the name was found.
        if (pScratch) *pScratch = *p;
        if (p->m_Name == name) return p.get();
    }
    return nullptr;
}

Entry FindById(PlayerProfile* pScratch, int32_t id) {
    for (const std::unique_ptr<PlayerProfile>& p : sProfiles) {
        if (pScratch) *pScratch = *p;
        if (p->m_Id == id) return p.get();
    }
    return nullptr;
}

int Exists(const K_String& name) {
    return FindByName(nullptr, name) ? 1 : 0;
}

int ExistsId(int32_t id) {
    return FindById(nullptr, id) ? 1 : 0;
}

// There is one cursor for all callers, so a second walk started inside a loop disturbs the first.
Entry First(PlayerProfile* pScratch) {
    sCursor = 0;
    return Next(pScratch);
}

Entry Next(PlayerProfile* pScratch) {
    if (sCursor >= sProfiles.size()) return nullptr;
    PlayerProfile* p = sProfiles[sCursor++].get();
    if (pScratch) *pScratch = *p;
    return p;
}

void ResetDefaultProfile() {
    PlayerProfile scratch;
    Entry entry = FindByName(&scratch, sDefaultName);
    if (!entry) return;
    const int32_t id = scratch.m_Id;
    scratch.SetDefaults(); // the key map again from the user key file
    // Store accepts the scratch only with the entry's own id, and knows it as the default by its
    // name.
    scratch.m_Id = id;
    scratch.m_Name = sDefaultName;
    sStoreDefault = 1;
    Store(entry, scratch);
    sStoreDefault = 0;
}

// A profile whose name became empty is dropped from the list; no file is touched, since an
// empty name names no file of its own.
void FillComboBox(ScreenComboBox* pCombo) {
    if (!pCombo) return;
    pCombo->ClearItems();
    for (size_t i = 0; i < sProfiles.size();) {
        if (sProfiles[i]->m_Name.IsEmpty()) {
            // The next entry moves into this position, so the index stays.
            sProfiles.erase(sProfiles.begin() + std::ptrdiff_t(i));
            continue;
        }
        pCombo->AddItem(sProfiles[i]->m_Name);
        ++i;
    }
    K_String local;
    GetLocalPlayerName(local);
    pCombo->SelectItemByText(local);
    // The local player's name matched no item, so the first profile is selected and becomes the
    // local name, which keeps the two in agreement.
    if (pCombo->GetSelection() < 0 && pCombo->GetItemCount() > 0) {
        pCombo->SetSelection(0);
        SetLocalPlayerName(sProfiles[0]->m_Name);
    }
}

void GetDefaultName(K_String& out) {
    out = sDefaultName;
}

uint32_t GetCount() {
    return uint32_t(sProfiles.size());
}

} // namespace PlayerProfileList
