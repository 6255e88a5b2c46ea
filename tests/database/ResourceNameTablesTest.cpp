/*
 * Checks how texture, terrain and UVA names are sorted, looked up and tied to live resources, and
 * how the terrain set, clan flags and categories behave. The fixture replaces the game's side with
 * a seam of small functions that record calls in globals, then loads a data file whose names are
 * deliberately out of order. The code under test keeps its state outside the fixture, so each run
 * installs the seam, initialises the tables from its own loader and clears that state before the
 * test body starts.
 */
#include "database/ResourceNameTables.h"

#include "database/DatLoader.h"
#include "DatTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace resource_names_test {

using namespace dat_test;
using testing_support::TempDir;

// The seam takes plain function pointers, which lambdas can only become without captures; that is
// why everything they record sits in globals.
std::vector<int> g_Released;
std::vector<int> g_TextureGroups; // what the texture manager was told to tag new textures with
const ResourceNameHooks* g_pTextureHooks = nullptr;
const ResourceNameHooks* g_pUvaHooks = nullptr;
// Indexed directly by player number, so only 0 to 9 may be asked for; -1 marks a slot without a
// clan.
int g_PlayerClans[10];

// `m_Id` keeps the place a name had before sorting, while the lookups return its place afterwards:
// "Zeta.tga" gets id 0 but ends up in row 3.
template <class Row> std::vector<Row> Named(const std::vector<std::string>& names) {
    std::vector<Row> rows(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        rows[i].m_Id = int32_t(i);
        rows[i].m_Name.SetNarrow(names[i].c_str());
    }
    return rows;
}

class ResourceNameTablesTest : public testing::Test {
protected:
    void SetUp() override {
        g_Released.clear();
        for (int& clan : g_PlayerClans) clan = -1;
        ResourceNameSeam seam = {};
        seam.m_pfnInstallTextureHooks = [](const ResourceNameHooks* p) { g_pTextureHooks = p; };
        seam.m_pfnInstallUvaHooks = [](const ResourceNameHooks* p) { g_pUvaHooks = p; };
        seam.m_pfnReleaseTextureGroup = [](int group) { g_Released.push_back(group); };
        seam.m_pfnGetPlayerClanInGame = [](int player) { return g_PlayerClans[player]; };
        seam.m_pfnSetTextureGroup = [](int group) {
            g_TextureGroups.push_back(group);
            return 0;
        };
        // Must stay ahead of the test body, because the category test expects exactly the groups
        // it set itself.
        g_TextureGroups.clear();
        SetResourceNameSeam(seam);

        DatWriter writer;
        DatAddEmptyTables(writer);
        // Plain byte order would put "Mid.tga" and "Zeta.tga" before "alpha.tga", so these names
        // tell a sort that ignores case from one that does not.
        auto textures = Named<Data_Textures>({"Zeta.tga", "alpha.tga", "Mid.tga", "beta.dds"});
        writer.SetTableRows(kDat_Textures, textures);
        // Sorted, these become Green grass 0, Green rock 1 and Snow grass 2, the row numbers the
        // hook test relies on.
        auto terrain = Named<Data_TerrainTextures>(
            {"Snow_Medium\\grass.tga", "Green_Medium\\grass.tga", "Green_Medium\\rock.tga"});
        writer.SetTableRows(kDat_TerrainTextures, terrain);
        auto uvas = Named<Data_UVAs>({"Snow_Rice.uva", "Rice.uva"});
        writer.SetTableRows(kDat_UVAs, uvas);
        // A failure here leaves SetUp at once and googletest skips the test body, but TearDown
        // still runs.
        ASSERT_EQ(m_Loader.Load(WriteDatFile(m_Dir, writer.Build())), 1);
        // The lookups take no loader, so they depend on this call having been made with the
        // current one.
        InitResourceNameTables(m_Loader);
        // Forgets the terrain set and clan flags of an earlier test; otherwise "Green" might not
        // count as a new set.
        ClearResourceNameState();
        SetTerrainTextureMode(0);
    }
    void TearDown() override {
        // Takes the recording functions out again, so later tests do not write into these globals.
        SetResourceNameSeam(ResourceNameSeam{});
        SetTerrainTextureMode(0);
    }

    TempDir m_Dir;
    DatLoader m_Loader;
};

K_String Str(const char* text) {
    K_String s;
    s.SetNarrow(text);
    return s;
}

TEST_F(ResourceNameTablesTest, SortsNamesAndFindsThemByFileNameIgnoringCase) {
    const char* sorted[] = {"alpha.tga", "beta.dds", "Mid.tga", "Zeta.tga"};
    // The rows are read back from the loader itself, which shows that initialising reorders the
    // loaded table in place.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(Text(m_Loader.GetTexturesRecord(row)->m_Name), sorted[row]);
    EXPECT_EQ(Text(m_Loader.GetUVAsRecord(0)->m_Name), "Rice.uva");

    struct FindCase {
        const char* path;
        int row;
    };
    // Only the part after the last backslash counts, and the extension is part of the name:
    // "BETA.DDS" is found, "beta.tga" is not. A path ending in a backslash leaves no file name and
    // gives -1, as does "zzz.tga", which sorts behind the last row.
    const FindCase cases[] = {{"alpha.tga", 0},
                              {"\\Textures\\Units\\ZETA.TGA", 3},
                              {"c:\\x\\mid.tga", 2},
                              {"BETA.DDS", 1},
                              {"beta.tga", -1},
                              {"Textures\\", -1},
                              {"", -1},
                              {"zzz.tga", -1}};
    for (const FindCase& c : cases) EXPECT_EQ(FindTextureRow(Str(c.path)), c.row) << c.path;
    EXPECT_EQ(FindUvaRow(Str("\\Textures\\snow_rice.UVA")), 1);
    EXPECT_EQ(FindUvaRow(Str("\\Textures\\Rice")), -1);
}

TEST_F(ResourceNameTablesTest, HooksKeepOneResourcePerListedName) {
    ASSERT_EQ(g_pTextureHooks, &GetTextureNameHooks());
    ASSERT_EQ(g_pUvaHooks, &GetUvaNameHooks());
    // Only the addresses matter: the three integers stand in for resources that can be told apart.
    int a = 0, b = 0, c = 0;
    const ResourceNameHooks& hooks = *g_pTextureHooks;
    EXPECT_EQ(hooks.m_pfnFind(Str("\\Textures\\Mid.tga")), nullptr);
    // Storing returns the row of the name, here 2, and the folder plays no part, so the next
    // lookup finds it through another path.
    EXPECT_EQ(hooks.m_pfnStore(Str("\\Textures\\Mid.tga"), &a), 2);
    EXPECT_EQ(hooks.m_pfnFind(Str("\\Other\\MID.TGA")), &a);
    // Not listed: not kept.
    EXPECT_EQ(hooks.m_pfnStore(Str("\\Textures\\new.tga"), &b), -1);
    EXPECT_EQ(hooks.m_pfnFind(Str("\\Textures\\new.tga")), nullptr);

    // The terrain mode looks up the set's "_Medium\" name in the terrain table.
    SetTerrainTextureSet(Str("Green"));
    SetTerrainTextureMode(1);
    // The set and the file name combine to "Green_Medium\grass.tga", which is row 0 of the terrain
    // table.
    EXPECT_EQ(FindTerrainTextureRow(Str("grass.tga")), 0);
    EXPECT_EQ(hooks.m_pfnStore(Str("grass.tga"), &b), 0);
    EXPECT_EQ(hooks.m_pfnFind(Str("grass.tga")), &b);
    // `a` is still stored, but under the plain texture table, which this mode does not search.
    EXPECT_EQ(hooks.m_pfnFind(Str("Mid.tga")), nullptr);
    SetTerrainTextureSet(Str("Snow"));
    // With "Snow" the same file name means row 2, whose slot is still empty; `b` stays in row 0.
    EXPECT_EQ(hooks.m_pfnFind(Str("grass.tga")), nullptr);
    EXPECT_EQ(hooks.m_pfnStore(Str("grass.tga"), &c), 2);
    SetTerrainTextureMode(0);
    // Back in plain mode "grass.tga" is not a listed texture at all, so neither stored terrain
    // resource shows.
    EXPECT_EQ(hooks.m_pfnFind(Str("grass.tga")), nullptr);

    // Removing clears the slot wherever the resource sits, whatever the mode is now.
    hooks.m_pfnRemove(&b);
    SetTerrainTextureMode(1);
    SetTerrainTextureSet(Str("Green"));
    EXPECT_EQ(hooks.m_pfnFind(Str("grass.tga")), nullptr);
    SetTerrainTextureMode(0);
    hooks.m_pfnRemove(&a);
    EXPECT_EQ(hooks.m_pfnFind(Str("Mid.tga")), nullptr);

    const ResourceNameHooks& uvaHooks = *g_pUvaHooks;
    EXPECT_EQ(uvaHooks.m_pfnStore(Str("\\Textures\\Rice.uva"), &a), 0);
    EXPECT_EQ(uvaHooks.m_pfnFind(Str("rice.uva")), &a);
    uvaHooks.m_pfnRemove(&a);
    EXPECT_EQ(uvaHooks.m_pfnFind(Str("rice.uva")), nullptr);
}

TEST_F(ResourceNameTablesTest, ANewTerrainSetReleasesGroupFiveOnce) {
    SetTerrainTextureSet(Str("Green"));
    SetTerrainTextureSet(Str("Green"));
    // The second "Green" equals the current set and releases nothing, so two calls leave one
    // entry.
    EXPECT_EQ(g_Released, std::vector<int>{5});
    EXPECT_EQ(GetUvaCategoryWord(), 1);
    SetTerrainTextureSet(Str("Snow"));
    EXPECT_EQ(g_Released, (std::vector<int>{5, 5}));
    // After the state is cleared the same name counts as new.
    ClearResourceNameState();
    SetTerrainTextureSet(Str("Snow"));
    EXPECT_EQ(g_Released.size(), 3u);
}

TEST_F(ResourceNameTablesTest, DetectsTheClansOfPlayersInTheGame) {
    // Players 0 and 9 are the ends of the array, so a scan that missed either end would fail.
    g_PlayerClans[0] = 2;
    g_PlayerClans[9] = 5;
    g_PlayerClans[4] = 1; // no flag for clan 1
    DetectClansInGame();
    EXPECT_EQ(IsClanInGame(0), 0);
    EXPECT_EQ(IsClanInGame(2), 1);
    EXPECT_EQ(IsClanInGame(3), 0);
    EXPECT_EQ(IsClanInGame(5), 1);
    EXPECT_EQ(IsClanInGame(1), 0);
    // Detecting again has to drop flags of clans that have left, not just add new ones; clan 2 had
    // only this player.
    g_PlayerClans[0] = -1;
    DetectClansInGame();
    EXPECT_EQ(IsClanInGame(2), 0);
    ClearResourceNameState();
    EXPECT_EQ(IsClanInGame(5), 0);
}

TEST_F(ResourceNameTablesTest, CategorySettersReturnThePreviousValue) {
    const int texture = SetTextureCategory(6);
    // The second call checks the value returned and puts the old category back in one step; the
    // other setters are tested the same way.
    EXPECT_EQ(SetTextureCategory(texture), 6);
    EXPECT_EQ(GetTextureCategory(), texture);
    EXPECT_EQ(g_TextureGroups, (std::vector<int>{6, texture})); // new textures carry the category
    const int second = SetSecondCategory(3);
    EXPECT_EQ(SetSecondCategory(second), 3);
    const int uva = SetUvaCategory(1);
    EXPECT_EQ(GetUvaCategory(), 1);
    EXPECT_EQ(SetUvaCategory(uva), 1);
}

// An empty name table finds nothing (and the search of an empty range stays in bounds).
TEST(ResourceNameTables, EmptyTablesFindNothing) {
    TempDir dir;
    DatLoader loader;
    ASSERT_EQ(loader.Load(WriteDatFile(dir, EmptyDatBytes())), 1);
    // Runs without the fixture, so no recording seam is in place and the tables are bound to this
    // local loader. The next test has to initialise them again before looking anything up.
    InitResourceNameTables(loader);
    EXPECT_EQ(FindTextureRow(Str("a.tga")), -1);
    EXPECT_EQ(FindTerrainTextureRow(Str("a.tga")), -1);
    EXPECT_EQ(GetUvaNameHooks().m_pfnFind(Str("a.uva")), nullptr);
}

} // namespace resource_names_test
