/*
 * Sorts the name columns of three data tables in place, keeps beside each an array of loaded
 * resources, and answers find, store and remove requests from the texture and UV-animation loaders
 * through two hook sets. A request becomes a row by binary search, and the row indexes the slot
 * array. All of it shares g_State, where the terrain mode picks which texture table a request
 * reaches. SetResourceNameSeam must run before InitResourceNameTables, which installs the hooks
 * from the seam and prepares the tables. The rest holds load categories and clan flags in the same
 * state.
 */
#include "database/ResourceNameTables.h"

#include "database/DatLoader.h"
#include "k_standard/K_Memory.h"
#include "k_standard/K_String.h"

#include <algorithm>

// Unity builds put several files in one unit: helpers live in a named namespace.
namespace resource_names {

constexpr int kClanSlots = 4;
// The position here is the index into m_ClanInGame: clan 3 sits at index 2, so a clan number must
// never index the flags directly.
constexpr int kClanOfSlot[kClanSlots] = {0, 2, 3, 5};
constexpr int kMaxPlayers = 10;
constexpr int kTerrainSetGroup = 5;

// One name table: the names of a table's rows and one resource slot per row. Only rows below
// the table's capacity take part, so a slot exists for every row a search can return.
struct NameTable {
    K_String* m_pNames = nullptr; // stride m_Stride bytes apart in the row array
    uint32_t m_Stride = 0;
    int32_t m_Count = 0;
    // Indexed by sorted row and as long as the table's capacity. The array belongs to the table;
    // the resources it points to do not.
    void** m_ppSlots = nullptr;

    // Each name is one field of a larger row, so the step is counted in bytes rather than in
    // K_String elements. The row must be below m_Count, because m_pNames is null for an empty
    // table.
    K_String& Name(int row) const {
        return *reinterpret_cast<K_String*>(reinterpret_cast<uint8_t*>(m_pNames) +
                                            size_t(row) * m_Stride);
    }
};

struct State {
    ResourceNameSeam m_Seam = {};
    NameTable m_Textures;
    NameTable m_TerrainTextures;
    NameTable m_Uvas;
    int m_TerrainMode = 0;
    K_String* m_pTerrainSet = nullptr; // made on first use: no global constructor
    int m_ClanInGame[kClanSlots] = {};
    int m_TextureCategory = 0;
    int m_SecondCategory = 0;
    int m_UvaCategory = 0;
    int m_UvaCategoryWord = 0;
};
State g_State;

// The string object is made once and then kept. ClearResourceNameState releases its contents, not
// the object, so the pointer stays usable.
K_String& TerrainSet() {
    if (!g_State.m_pTerrainSet) g_State.m_pTerrainSet = K_New<K_String>();
    return *g_State.m_pTerrainSet;
}

// Row supplies both the offset of m_Name and the stride, so it must be the row type of table t.
// With a capacity of 1111, a file with 1200 rows takes part with its first 1111; the others are
// neither sorted nor found.
template <class Row> void Attach(NameTable& table, DatLoader& loader, void* pRows, int t) {
    const int32_t capacity = kDatTables[t].m_Capacity;
    const uint32_t count = loader.GetCount(t);
    table.m_Count = int32_t(std::min<uint32_t>(count, uint32_t(capacity)));
    table.m_pNames = table.m_Count ? &static_cast<Row*>(pRows)->m_Name : nullptr;
    table.m_Stride = sizeof(Row);
    // A repeated start-up replaces the earlier array. The new one is sized by capacity, not by
    // count, so ClearSlots can run over the full capacity.
    K_Free(table.m_ppSlots);
    table.m_ppSlots = static_cast<void**>(K_AllocZeroed(size_t(capacity), sizeof(void*)));
}

// Ascending, ignoring case, whatever the process-wide string setting: the names are copied
// out, sorted and written back so that row i holds the i-th name.
void SortNames(NameTable& table) {
    if (table.m_Count < 2) return;
    // The setting is process-wide, so it is put back at the end. Search compares under the same
    // setting; a different order there would make the binary search miss listed names.
    const int previous = K_String::SetCaseSensitive(0);
    // Raw memory: each string is constructed in place below and destroyed by hand once copied
    // back, before the block is freed.
    K_String* sorted = static_cast<K_String*>(K_Alloc(sizeof(K_String) * size_t(table.m_Count)));
    for (int i = 0; i < table.m_Count; ++i) new (&sorted[i]) K_String(table.Name(i));
    std::stable_sort(sorted, sorted + table.m_Count,
                     [](const K_String& a, const K_String& b) { return a.Compare(b) < 0; });
    for (int i = 0; i < table.m_Count; ++i) {
        // Only the name moves. The row's other columns stay where they were, so after sorting a
        // name no longer belongs with the rest of its row.
        table.Name(i).Copy(sorted[i]);
        sorted[i].~K_String();
    }
    K_Free(sorted);
    K_String::SetCaseSensitive(previous);
}

// Needs a table sorted by SortNames. With 5 rows the first probe is row 2; a smaller name leaves
// rows 0 and 1, and row 0 is probed next. An empty table starts with hi at -1 and returns -1 at
// once. Among equal names, whichever row a probe meets first is returned.
int Search(const NameTable& table, const K_String& name) {
    const int previous = K_String::SetCaseSensitive(0);
    int lo = 0;
    int hi = table.m_Count - 1;
    int found = -1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int order = name.Compare(table.Name(mid));
        if (order == 0) {
            found = mid;
            // Leaves the loop instead of returning, so that the case setting is still restored.
            break;
        }
        if (order < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    K_String::SetCaseSensitive(previous);
    return found;
}

void ClearSlots(NameTable& table, int32_t capacity) {
    if (!table.m_ppSlots) return;
    for (int32_t i = 0; i < capacity; ++i) table.m_ppSlots[i] = nullptr;
}

// The texture hooks work on the terrain-texture table while the terrain mode is set.
int TextureRow(const K_String& name, NameTable** ppTable) {
    // The caller's table pointer is set on both paths, even when the row is -1.
    if (g_State.m_TerrainMode) {
        *ppTable = &g_State.m_TerrainTextures;
        return FindTerrainTextureRow(name);
    }
    *ppTable = &g_State.m_Textures;
    return FindTextureRow(name);
}

// Null means either that the name is not listed or that its row holds nothing yet; the row
// returned by StoreTexture tells the two apart.
void* FindTexture(const K_String& name) {
    NameTable* pTable;
    const int row = TextureRow(name, &pTable);
    return row < 0 ? nullptr : pTable->m_ppSlots[row];
}

int StoreTexture(const K_String& name, void* pResource) {
    NameTable* pTable;
    const int row = TextureRow(name, &pTable);
    // Overwrites the slot without freeing what it held. A resource with an unlisted name is not
    // kept, so a later find returns null again.
    if (row >= 0) pTable->m_ppSlots[row] = pResource;
    return row;
}

// Scans every row in use, because a resource does not say which row it was stored under.
int RemoveFrom(NameTable& table, void* pResource) {
    for (int i = 0; i < table.m_Count; ++i)
        if (table.m_ppSlots[i] == pResource) {
            table.m_ppSlots[i] = nullptr;
            return 1;
        }
    return 0;
}

// A texture leaves its slot whichever table it was stored in, so that no slot keeps a
// resource the texture manager has freed (the mode may have changed since the store).
void RemoveTexture(void* pResource) {
    // Empty slots hold null, so a null argument would match the first empty one and count as
    // removed.
    if (!pResource) return;
    if (!RemoveFrom(g_State.m_Textures, pResource))
        RemoveFrom(g_State.m_TerrainTextures, pResource);
}

void* FindUva(const K_String& name) {
    const int row = FindUvaRow(name);
    return row < 0 ? nullptr : g_State.m_Uvas.m_ppSlots[row];
}

int StoreUva(const K_String& name, void* pResource) {
    const int row = FindUvaRow(name);
    if (row >= 0) g_State.m_Uvas.m_ppSlots[row] = pResource;
    return row;
}

void RemoveUva(void* pResource) {
    if (pResource) RemoveFrom(g_State.m_Uvas, pResource);
}

// These objects live as long as the program, so the installers can be given their addresses.
const ResourceNameHooks kTextureHooks = {FindTexture, StoreTexture, RemoveTexture};
const ResourceNameHooks kUvaHooks = {FindUva, StoreUva, RemoveUva};

} // namespace resource_names

// The struct is copied, so the caller's may go away. The install members are read only during
// InitResourceNameTables; the others are read at each use.
void SetResourceNameSeam(const ResourceNameSeam& seam) {
    resource_names::g_State.m_Seam = seam;
}

void InitResourceNameTables(DatLoader& loader) {
    // The hooks go in before the tables are attached, so on the first start-up a lookup made from
    // inside an installer finds no rows.
    if (resource_names::g_State.m_Seam.m_pfnInstallTextureHooks)
        resource_names::g_State.m_Seam.m_pfnInstallTextureHooks(&resource_names::kTextureHooks);
    if (resource_names::g_State.m_Seam.m_pfnInstallUvaHooks)
        resource_names::g_State.m_Seam.m_pfnInstallUvaHooks(&resource_names::kUvaHooks);
    resource_names::Attach<Data_Textures>(resource_names::g_State.m_Textures, loader,
                                          loader.m_pRows[kDat_Textures], kDat_Textures);
    resource_names::Attach<Data_TerrainTextures>(resource_names::g_State.m_TerrainTextures, loader,
                                                 loader.m_pRows[kDat_TerrainTextures],
                                                 kDat_TerrainTextures);
    resource_names::Attach<Data_UVAs>(resource_names::g_State.m_Uvas, loader,
                                      loader.m_pRows[kDat_UVAs], kDat_UVAs);
    resource_names::ClearSlots(resource_names::g_State.m_Textures,
                               kDatTables[kDat_Textures].m_Capacity);
    resource_names::ClearSlots(resource_names::g_State.m_TerrainTextures,
                               kDatTables[kDat_TerrainTextures].m_Capacity);
    resource_names::ClearSlots(resource_names::g_State.m_Uvas, kDatTables[kDat_UVAs].m_Capacity);
    // Slots go by sorted row, so sorting has to precede the first store; sorting afterwards would
    // pair resources with other names.
    resource_names::SortNames(resource_names::g_State.m_Textures);
    resource_names::SortNames(resource_names::g_State.m_TerrainTextures);
    resource_names::SortNames(resource_names::g_State.m_Uvas);
}

// The directory part is dropped, so two paths ending in the same file name share one row and one
// slot.
int FindTextureRow(const K_String& path) {
    K_String name;
    path.GetFileName(name, 1);
    return resource_names::Search(resource_names::g_State.m_Textures, name);
}

// With the set "Plains", the name "Grass.tga" is searched as "Plains_Medium\Grass.tga". Unlike the
// other two lookups, the name is used as given, without cutting off a directory.
int FindTerrainTextureRow(const K_String& name) {
    K_String full(resource_names::TerrainSet());
    full += u"_Medium\\";
    full += name;
    return resource_names::Search(resource_names::g_State.m_TerrainTextures, full);
}

int FindUvaRow(const K_String& path) {
    K_String name;
    path.GetFileName(name, 1);
    return resource_names::Search(resource_names::g_State.m_Uvas, name);
}

const ResourceNameHooks& GetTextureNameHooks() {
    return resource_names::kTextureHooks;
}

const ResourceNameHooks& GetUvaNameHooks() {
    return resource_names::kUvaHooks;
}

void SetTerrainTextureMode(int flag) {
    resource_names::g_State.m_TerrainMode = flag;
}

void SetTerrainTextureSet(const K_String& name) {
    K_String& current = resource_names::TerrainSet();
    if (current.IsEqual(name)) return;
    // The new name is in place before the group is released, so a terrain lookup made during the
    // release already uses it.
    current.Copy(name);
    resource_names::g_State.m_UvaCategoryWord = 1;
    if (resource_names::g_State.m_Seam.m_pfnReleaseTextureGroup)
        resource_names::g_State.m_Seam.m_pfnReleaseTextureGroup(resource_names::kTerrainSetGroup);
}

// Slots, terrain mode, categories and the UV-animation word keep their values.
void ClearResourceNameState() {
    for (int& flag : resource_names::g_State.m_ClanInGame) flag = 0;
    resource_names::TerrainSet().Release();
}

void DetectClansInGame() {
    // Cleared before the seam check, so without a player source every clan reads as not in game.
    for (int& flag : resource_names::g_State.m_ClanInGame) flag = 0;
    if (!resource_names::g_State.m_Seam.m_pfnGetPlayerClanInGame) return;
    for (int player = 0; player < resource_names::kMaxPlayers; ++player) {
        const int clan = resource_names::g_State.m_Seam.m_pfnGetPlayerClanInGame(player);
        // A player reported as -1 matches no slot, and several players of one clan set the same
        // flag.
        for (int slot = 0; slot < resource_names::kClanSlots; ++slot)
            if (resource_names::kClanOfSlot[slot] == clan)
                resource_names::g_State.m_ClanInGame[slot] = 1;
    }
}

// Answers from the last DetectClansInGame; later changes among the players do not show until it
// runs again.
int IsClanInGame(int clan) {
    for (int slot = 0; slot < resource_names::kClanSlots; ++slot)
        if (resource_names::kClanOfSlot[slot] == clan)
            return resource_names::g_State.m_ClanInGame[slot];
    return 0;
}

// The previous value lets a caller restore the category after a load. Unlike the other two
// setters, this one also passes the value on through the seam.
int SetTextureCategory(int category) {
    const int previous = resource_names::g_State.m_TextureCategory;
    resource_names::g_State.m_TextureCategory = category;
    if (resource_names::g_State.m_Seam.m_pfnSetTextureGroup)
        resource_names::g_State.m_Seam.m_pfnSetTextureGroup(category);
    return previous;
}

// Clans 2 and 3 map in crossed order, to 8 and 7, so the result cannot be computed by counting up
// from 6.
int TextureCategoryOfClan(int32_t clan) {
    switch (clan) {
    case 0: return 6;
    case 2: return 8;
    case 3: return 7;
    case 5: return 9;
    default: return 10;
    }
}

int GetTextureCategory() {
    return resource_names::g_State.m_TextureCategory;
}

int SetSecondCategory(int category) {
    const int previous = resource_names::g_State.m_SecondCategory;
    resource_names::g_State.m_SecondCategory = category;
    return previous;
}

int SetUvaCategory(int category) {
    const int previous = resource_names::g_State.m_UvaCategory;
    resource_names::g_State.m_UvaCategory = category;
    return previous;
}

int GetUvaCategory() {
    return resource_names::g_State.m_UvaCategory;
}

int GetUvaCategoryWord() {
    return resource_names::g_State.m_UvaCategoryWord;
}
