#pragma once
// Every player profile of the run, in memory: the built-in default profile first (named by
// front-end text 254, never written, never deleted), then the profile files of the profile
// folder, then profiles created later. Entries are the list's own copies; callers copy in and
// out through a scratch profile. Filled at start-up, written back at shutdown. Main thread only.
#include "frontend/PlayerProfile.h"

class K_String;
class ScreenComboBox;

namespace PlayerProfileList {

using Entry = PlayerProfile*; // a list entry; null is none

void Init();
void SaveAll();
Entry Create(PlayerProfile* pScratch);
// A profile stored under a new name (a rename) moves its file: the old file is removed once the
// new one is written, so that the old name does not come back at the next start.
int Store(Entry entry, const PlayerProfile& profile);
int Delete(const PlayerProfile& profile);
Entry FindByName(PlayerProfile* pScratch, const K_String& name);
Entry FindById(PlayerProfile* pScratch, int32_t id);
int Exists(const K_String& name);
int ExistsId(int32_t id);
Entry First(PlayerProfile* pScratch);
Entry Next(PlayerProfile* pScratch);
void ResetDefaultProfile();
void FillComboBox(ScreenComboBox* pCombo);

// The default profile's name (front-end text 254, read by Init).
void GetDefaultName(K_String& out);
uint32_t GetCount();

} // namespace PlayerProfileList
