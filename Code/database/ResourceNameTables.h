#pragma once
// Resource name tables: every texture, terrain texture and UV animation the game may request is
// listed by file name in Data_Textures, Data_TerrainTextures and Data_UVAs. At start-up the
// names are sorted in place, and the texture manager and the UV-animation loader are given
// hooks that find a requested name by binary search and keep the resource loaded for a row in
// that row's slot, so a second request reuses it. Also here: the load categories that tag new
// textures and UV animations, the terrain texture set, and the clans in play. Main thread only.
#include <cstdint>

class DatLoader;
class K_String;

// The hooks the texture manager and the UV-animation loader call with a requested name. A
// resource is whatever object they keep for a loaded texture or animation.
struct ResourceNameHooks {
    void* (*m_pfnFind)(const K_String& name);                 // the row's resource, or null
    int (*m_pfnStore)(const K_String& name, void* pResource); // the row, or -1: not listed
    void (*m_pfnRemove)(void* pResource);                     // clears the slot holding it
};

// What this module needs from subsystems written later: the texture manager (K_TextureMgr) and
// the UV-animation loader take the hooks and release texture groups; the player manager says
// which clans are in play. They fill this in at start-up; a null member does nothing (no hook
// installed, no group released, no player in the game).
struct ResourceNameSeam {
    void (*m_pfnInstallTextureHooks)(const ResourceNameHooks* pHooks);
    void (*m_pfnInstallUvaHooks)(const ResourceNameHooks* pHooks);
    void (*m_pfnReleaseTextureGroup)(int group); // K_TextureMgr::ReleaseGroup
    int (*m_pfnGetPlayerClanInGame)(
        int player); // clan of player 0..9 when it exists and is in the game, else -1
    int (*m_pfnSetTextureGroup)(int group); // K_TextureMgr::SetGroup: tags new textures
};
void SetResourceNameSeam(const ResourceNameSeam& seam);

// Start-up: installs the hooks, empties the slots and sorts the three name tables of the loaded
// data file (which must stay loaded while the hooks are in use).
void InitResourceNameTables(DatLoader& loader);

// Rows by name, compared ignoring case; -1 when the name is not listed.
int FindTextureRow(const K_String& path);        // the path's file name with extension
int FindTerrainTextureRow(const K_String& name); // the terrain set name + "_Medium\" + name
int FindUvaRow(const K_String& path);            // the path's file name with extension

const ResourceNameHooks& GetTextureNameHooks();
const ResourceNameHooks& GetUvaNameHooks();

// While set (by the terrain loader around its texture loads), texture requests go to the
// terrain-texture table.
void SetTerrainTextureMode(int flag);
// A new set name is remembered, the word after the UV-animation category becomes 1 and the
// textures of group 5 are released; the same name again changes nothing.
void SetTerrainTextureSet(const K_String& name);
void ClearResourceNameState(); // clan flags and terrain set name (display mode change)

// Clan-in-game flags for the clans 0, 2, 3 and 5.
void DetectClansInGame();
int IsClanInGame(int clan); // 0 for any other clan

// Load categories; each setter returns the previous value.
int SetTextureCategory(int category);
// The category a clan's models stamp their textures with: 0 -> 6, 2 -> 8, 3 -> 7, 5 -> 9,
// any other clan 10.
int TextureCategoryOfClan(int32_t clan);
int GetTextureCategory();
int SetSecondCategory(int category); // passed to the screen-image loader
int SetUvaCategory(int category);
int GetUvaCategory();
int GetUvaCategoryWord(); // the word after the UV-animation category
