// Arbitrary bytes read as the world's saved records (a static object's part, the fog of war's
// part) and as the five static-object placement lists of a level, which the manager then creates,
// burns, damages, fells, covers and draws for a few turns on a small terrain. Anything may be
// refused; nothing may read or write out of bounds, leak, or hang.
#include "FuzzScratchFile.h"
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kSide = 33; // vertices per row and column

class Terrain : public TerrainSeam {
public:
    int32_t GetVertexColumns() override { return kSide; }
    int32_t GetVertexRows() override { return kSide; }
    float GetWorldWidth() override { return 2.0f * (kSide - 1); }
    float GetWorldHeight() override { return 2.0f * (kSide - 1); }
    // Asking about a vertex outside the grid is allowed and answers no, while setting or clearing
    // one aborts, so a cover write past the edge is caught at once.
    int IsCoverVertex(uint32_t vertex) override { return vertex < m_Cover.size() && m_Cover[vertex]; }
    void SetCoverBit(uint32_t vertex) override {
        if (vertex >= m_Cover.size()) std::abort();
        m_Cover[vertex] = 1;
    }
    void ClearCoverBit(uint32_t vertex) override {
        if (vertex >= m_Cover.size()) std::abort();
        m_Cover[vertex] = 0;
    }
    // Everything east of x = 20 is water, so a 64-unit world has both wet and dry ground. The
    // region is filled in on dry ground too.
    int GetWaterRegionAt(float x, float, int32_t& region) override {
        region = 2;
        return x > 20.0f;
    }
    // One byte for each of the 1089 vertices, all uncovered at first. The object is global, so
    // marks left set would still be there for the next input.
    std::vector<uint8_t> m_Cover = std::vector<uint8_t>(kSide * kSide);
};

// Every model has a footprint and two bones.
class Models : public ModelSeam {
public:
    ModelInstance* LoadModel(const K_String&) override {
        // The address of an int serves as a non-null handle. It can be compared and passed back to
        // this class, but must not be dereferenced as a model.
        return reinterpret_cast<ModelInstance*>(&m_Token);
    }
    int GetAttachPoint(ModelInstance*, int, int, AttachBox& box) override {
        // The box spans -2.5 to 3.5 in x and -2.5 to 1.5 in y, so it is off centre and wider than
        // one 2-unit step of the terrain.
        box.m_Centre = K_Vector3(0.5f, -0.5f, 0);
        box.m_HalfExtents = K_Vector3(3.0f, 2.0f, 1.0f);
        return 1;
    }
    int GetBoneCount(ModelInstance*) override { return 2; }
    void GetBonePosition(ModelInstance*, int bone, K_Vector3& out) override {
        out = K_Vector3(float(bone), 0, 2);
    }
    int m_Token = 0;
};

// Lends out the placement lists that RunLevel points into the input. It owns none of those bytes,
// so releasing a list only forgets it. The list number is not checked and must be below
// kStaticPlacementListCount.
class Level : public LevelSeam {
public:
    const uint8_t* GetStaticPlacements(int list, uint32_t& count) override {
        count = m_Counts[list];
        return m_pLists[list];
    }
    void ReleaseStaticPlacements(int list) override {
        m_pLists[list] = nullptr;
        m_Counts[list] = 0;
    }
    const uint8_t* m_pLists[kStaticPlacementListCount] = {};
    uint32_t m_Counts[kStaticPlacementListCount] = {};
};

// Gives the same kind of token handle for effects and images as Models does, so nothing is really
// drawn. CreateEffect leaves its second argument alone.
class Render : public WorldRenderSeam {
public:
    Effect* CreateEffect(int32_t, Effect**) override { return reinterpret_cast<Effect*>(&m_Token); }
    VisualObject* CreateStaticImage(WorldObject*) override {
        return reinterpret_cast<VisualObject*>(&m_Token);
    }
    float GetRainFraction() override { return 0.5f; }
    int m_Token = 0;
};

// Global because gWorldSeams keeps their addresses for the whole process. The last three are the
// plain seam classes, whose own default answers are used.
Terrain sTerrain;
Models sModels;
Level sLevel;
Render sRender;
UnitSeam sUnits;
PlayerSeam sPlayers;
PresentationSeam sPresentation;

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("worldrecordfuzz");
    return s_Scratch;
}

// The globals the managers read, and a data file whose types cover every kind of static object.
int SetUpOnce() {
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    for (int i = 0; i < kLoggedRandomStreamCount; ++i) game_globals::BuildLoggedRand(i);
    fow_globals::BuildSightCircleTable();
    fow_globals::BuildFOW();
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    world_index_globals::BuildStaticSweepIndex();
    static_object_globals::BuildStaticObjectManager();
    gWorldSeams = {&sTerrain, &sUnits, &sPlayers, &sPresentation, &sModels, &sRender, &sLevel};

    std::vector<Data_StaticObjects> rows;
    // Steps by 7 up to 63 and then by 1: 0, 7, ... 56, 63, 64, 65 and so on. The ids skipped have
    // no row, so placements can name a missing type too.
    for (int32_t id = 0; id < kStaticObjectTypeCount; id += (id < 60 ? 7 : 1)) {
        Data_StaticObjects r{};
        r.m_Id = id;
        // Both model fields follow the same test, so they agree. The differing remainders mix the
        // flags: id 7 has a shared model, 21 hit points and a burn rate of 1.5, counts as forest
        // and is not destructible.
        r.m_Model = id % 3 == 0 ? -1 : 1;
        r.m_HasModel = id % 3 != 0;
        r.m_SharedModel = id % 2;
        r.m_MaxHitPoints = id * 3;
        r.m_BurnRate = float(id % 5) * 0.75f;
        r.m_DamageMultiplierKind3 = 2.0f;
        r.m_Forest = id % 4 != 1;
        r.m_Destructible = id % 5 != 2;
        r.m_Animated = id % 6 == 0;
        // The ids stepped by 7 leave remainder 0, so the first that can draw late is 66.
        r.m_DrawLate = id % 7 == 3;
        rows.push_back(r);
    }
    std::vector<Data_Models> models(1);
    models[0] = Data_Models{};
    models[0].m_Id = 1;
    models[0].m_Name.SetNarrow("model");
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_StaticObjects, rows);
    writer.SetTableRows(kDat_Models, models);
    static const FuzzScratchFile s_Dat("worldrecordfuzz-dat");
    // Written by its native path and loaded by its engine path, which are two names for one file.
    if (!writer.WriteFile(s_Dat.NativePath())) std::abort();
    if (!gDatLoader.Load(s_Dat.EnginePath())) std::abort();
    // Has to cover the same 64 by 64 world that Terrain reports.
    gObjectGridTree.Build(2.0f * (kSide - 1), 2.0f * (kSide - 1), 4);
    return 1;
}

// Reads the same bytes twice from the start, first as static objects and then as fog. Each loop
// ends at the first refused record, at the latest when the bytes run out, so an accepted record
// has to move the file on.
void FeedRecords() {
    {
        K_File file;
        if (!file.Open(Scratch().EnginePathWide())) std::abort();
        // One object takes every record in turn, so each load meets the state the last one left.
        StaticObject o;
        while (o.Load(file)) {
            // An accepted type must be an index into the types or -1.
            if (o.m_Type < -1 || o.m_Type >= kStaticObjectTypeCount) std::abort();
        }
    }
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) std::abort();
    FOW fog;
    while (fog.Load(file)) {
    }
}

// Bytes 0 to 4 are the counts of the five lists, byte 5 sets LoadLevel's argument, and the lists
// follow from byte 6 with no gaps.
void RunLevel(const uint8_t* data, size_t size) {
    // Bytes per record by list number; these have to match what the manager reads, or it would run
    // past the end of a list.
    static const uint32_t kRecordSizes[kStaticPlacementListCount] = {56, 64, 20, 40, 24};
    if (size < 6) return;
    const uint8_t* p = data + 6;
    size_t left = size - 6;
    for (int list = 0; list < kStaticPlacementListCount; ++list) {
        uint32_t count = data[list];
        // Cuts the count down to the whole records that remain. With 100 bytes left, a first list
        // asking for 3 records of 56 gets 1, and the 44 bytes after it are too few for a 64-byte
        // record, so the second list is empty.
        if (uint64_t(count) * kRecordSizes[list] > left) count = uint32_t(left / kRecordSizes[list]);
        sLevel.m_pLists[list] = count ? p : nullptr;
        sLevel.m_Counts[list] = count;
        p += size_t(count) * kRecordSizes[list];
        left -= size_t(count) * kRecordSizes[list];
    }
    // The argument goes from 0 to 2040 in steps of 8.
    if (!gStaticObjectManager.LoadLevel(int32_t(data[5]) * 8)) return;
    uint32_t now = 0;
    gGameTimer.Start(0, GameTimer::kTurnStep);
    for (int turn = 0; turn < 30; ++turn) {
        // The frame clock and the game timer move by the same step, and before the updates, so
        // turn 0 already runs at one step.
        now += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(now, GameTimer::kTurnStep);
        K_List<StaticObject*>::Node* pCursor;
        int k = 0;
        for (StaticObject* o = gStaticObjectManager.FirstObject(pCursor); o;
             o = gStaticObjectManager.NextObject(pCursor), ++k) {
            if (turn == 0) o->MarkCover(1);
            // An object that keeps its place in the list is hit every fifth turn, with damage
            // growing from 0x40000 on turn 0 to 0x780000 on turn 29. The second argument goes
            // through 0 to 7: object 2 on turn 3 gets 5.
            if ((k + turn) % 5 == 0) o->TakeDamage(0x40000 * (turn + 1), (k + turn) % 8, k & 1);
            // Set directly, so the update that follows meets full burning whatever the input
            // holds.
            if (turn == 3) o->m_BurnLevel = kBurnLevelFull;
            o->MakeSeeThrough(now);
        }
        gStaticObjectManager.Update(gGameTimer.GetGameTime());
        gStaticObjectManager.UpdateFrame(now);
        gStaticObjectManager.DrawOpaque();
        gStaticObjectManager.DrawSeeThrough();
        gStaticObjectManager.DrawLate();
        (void)gStaticObjectManager.FindStaticObjectAt(float(turn), float(turn));
    }
    // Clears the global manager before the input's memory, where the lists lie, goes back to the
    // fuzzer.
    gStaticObjectManager.Shutdown();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A local static is initialised once, on the first input, and before any record is read.
    static const int s_Ready = SetUpOnce();
    (void)s_Ready;
    // FeedRecords opens this file, so it must be written first; RunLevel works on the bytes in
    // memory.
    Scratch().Write(data, size);
    FeedRecords();
    RunLevel(data, size);
    return 0;
}
