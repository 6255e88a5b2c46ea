// Arbitrary bytes read as objects' saved parts, as saved objects the object manager re-creates
// in their slots, and as the level's three object placement lists (paired objects, placed
// objects, forest alerts), which the manager then creates and runs for a few turns on a sloped
// terrain with water: boulders pushed, rolling, colliding and breaking up, rice growing, loads
// expiring, spawners looking around. Anything may be refused; nothing may read or write out of
// bounds, leak, or hang.
#include "FuzzScratchFile.h"
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The world is a square of 64 by 64 units. The terrain, the grid tree and the sweep indexes all
// take their size from here, so they stay in step when it changes.
constexpr float kSize = 64.0f;

class Terrain : public TerrainSeam {
public:
    // 33 vertices along a side of 64 units make 32 cells, each 2 units wide.
    int32_t GetVertexColumns() override { return 33; }
    int32_t GetVertexRows() override { return 33; }
    float GetWorldWidth() override { return kSize; }
    float GetWorldHeight() override { return kSize; }
    // A tilted plane, 0 at the origin and 16 + 6.4 = 22.4 at the far corner. The water surface of
    // 20 therefore covers most of the ground beyond x = 40 but leaves the highest corner dry.
    float GetHeight(float x, float y) override { return 0.25f * x + 0.1f * y; }
};

// Every model has every attach point and two bones.
class Models : public ModelSeam {
public:
    // The handle is the address of an int, good only as a non-null value. Nothing may read through
    // it as a model, which is why the other methods here ignore that argument.
    ModelInstance* LoadModel(const K_String&) override {
        return reinterpret_cast<ModelInstance*>(&m_Token);
    }
    int GetAttachPoint(ModelInstance*, int, int, AttachBox& box) override {
        box.m_Centre = K_Vector3(0.0f, 0.0f, 0.5f);
        box.m_HalfExtents = K_Vector3(1.0f, 1.0f, 1.0f);
        return 1;
    }
    int GetBoneCount(ModelInstance*) override { return 2; }
    void GetBonePosition(ModelInstance*, int bone, K_Vector3& out) override {
        out = K_Vector3(float(bone), 0, 1);
    }
    int m_Token = 0;
};

class Units : public UnitSeam {
public:
    // Works like the model handle: non-null, with no projectile behind it.
    Projectile* CreateProjectile(int32_t, int, uint16_t, int32_t) override {
        return reinterpret_cast<Projectile*>(&m_Token);
    }
    int m_Token = 0;
};

class Objects : public ObjectSeam {
public:
    // The height comes from the terrain seam, so both seams agree, and gWorldSeams must be set
    // before this runs. The normal is constant because the ground is a plane: (-0.25, -0.1, 1)
    // scaled to unit length is about (-0.24, -0.1, 0.965).
    void GetHeightAndNormal(float x, float y, float& height, K_Vector3& normal) override {
        height = GetTerrainSeam().GetHeight(x, y);
        normal = K_Vector3(-0.24f, -0.1f, 0.965f);
    }
    int IsWaterAt(float x, float) override { return x > 40.0f; }
    // The surface is written even where the answer is 0, so a caller that ignores the result still
    // reads a set value.
    int GetWaterLevelAt(float x, float, float& surface) override {
        surface = 20.0f;
        return x > 40.0f;
    }
    int32_t GetHumidity() override { return 80; }
    float GetRainAmount() override { return 30.0f; }
    float GetMaxRainAmount() override { return 100.0f; }
    int GetAttachPointCount(ModelInstance*, int) override { return 2; }
    // The point's index doubles as its bone. With two attach points that gives bones 0 and 1, both
    // within the model's bone count of 2.
    int GetAttachBone(ModelInstance*, int index, int& bone) override {
        bone = index;
        return 1;
    }
    // Lends a pointer into the fuzz input, with the count in records, not bytes.
    const uint8_t* GetObjectPlacements(int list, uint32_t& count) override {
        count = m_Counts[list];
        return m_pLists[list];
    }
    // Only forgets the list. The bytes belong to the fuzzer's input and must not be freed here.
    void ReleaseObjectPlacements(int list) override {
        m_pLists[list] = nullptr;
        m_Counts[list] = 0;
    }
    const uint8_t* m_pLists[kObjectPlacementListCount] = {};
    uint32_t m_Counts[kObjectPlacementListCount] = {};
};

Terrain sTerrain;
Models sModels;
Units sUnits;
Objects sObjects;
PlayerSeam sPlayers;
PresentationSeam sPresentation;
WorldRenderSeam sRender;
LevelSeam sLevel;

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("objectrecordfuzz");
    return s_Scratch;
}

// The globals the manager reads, and a data file whose object types cover every rule.
int SetUpOnce() {
    // These globals are built before anything below loads, sizes or initialises them. The
    // manager's Init comes last, once the tables and indexes are in place.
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
    object_manager_globals::BuildObjectManager();
    // Filled by position, so the order must follow the fields of the struct.
    gWorldSeams = {&sTerrain, &sUnits, &sPlayers, &sPresentation, &sModels, &sRender, &sLevel};
    gObjectSeam = &sObjects;

    std::vector<Data_Objects> rows;
    for (int32_t id : {0, 6, 10, 41, 42, 49, 50, 51, 52, 55, 56, 57}) {
        Data_Objects r{};
        r.m_Id = id;
        // Odd ids get model 1, the only model row, and even ids get none, so objects with and
        // without a model both occur.
        r.m_Model = id % 2 ? 1 : -1;
        r.m_HasOwnModel = id != 10;
        r.m_MaxAmount = id == 56 ? 100 : 20;
        r.m_Lifetime = id % 3;
        r.m_DamageMultiplierKind3 = 2.0f;
        rows.push_back(r);
    }
    // Index 10 is id 56 in the list above, which being even was given -1. Adding an id ahead of it
    // would shift this index.
    rows[10].m_Model = 1; // the rice field's looks
    std::vector<Data_Models> models(1);
    models[0] = Data_Models{};
    models[0].m_Id = 1;
    models[0].m_Name.SetNarrow("model");
    models[0].m_Collision = 1;
    std::vector<Data_Climates> climates(1);
    climates[0] = Data_Climates{};
    climates[0].m_MinWaterLevel = 10;
    climates[0].m_MaxWaterLevel = 2000;
    climates[0].m_WaterPerGrowthStep = 3;
    climates[0].m_RainGainB = 100;
    climates[0].m_RainGainC = 4;
    std::vector<Data_Precipitation> rain(1);
    rain[0] = Data_Precipitation{};
    rain[0].m_RainWatersFields = 1;
    rain[0].m_RainChangesGrowth = 1;
    rain[0].m_GrowthFactorDry = 1.0f;
    rain[0].m_GrowthFactorFullRain = 2.0f;
    std::vector<Data_ForestAlerts> alerts(2);
    for (int32_t i = 0; i < 2; ++i) {
        alerts[size_t(i)] = Data_ForestAlerts{};
        alerts[size_t(i)].m_Id = i;
        alerts[size_t(i)].m_AmbientSound = 3;
        // Alert 0 carries -1 and alert 1 carries 0, beside a single ambient life row, so the two
        // alerts differ in what they name.
        alerts[size_t(i)].m_AmbientLife = i ? 0 : -1;
    }
    std::vector<Data_AmbientLife> life(1);
    life[0] = Data_AmbientLife{};
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Objects, rows);
    writer.SetTableRows(kDat_Models, models);
    writer.SetTableRows(kDat_Climates, climates);
    writer.SetTableRows(kDat_Precipitation, rain);
    writer.SetTableRows(kDat_ForestAlerts, alerts);
    writer.SetTableRows(kDat_AmbientLife, life);
    // Kept apart from Scratch(), whose file is rewritten for every input.
    static const FuzzScratchFile s_Dat("objectrecordfuzz-dat");
    if (!writer.WriteFile(s_Dat.NativePath())) std::abort();
    if (!gDatLoader.Load(s_Dat.EnginePath())) std::abort();
    gObjectGridTree.Build(kSize, kSize, 4);
    for (int i : {kSweepUnits, kSweepBuildings, kSweepObjects})
        if (!gSweepIndexes[i].Init(kSize, kSize, 8.0f, kMaxObjects, kMaxObjects)) std::abort();
    if (!gObjectManager.Init()) std::abort();
    return 1;
}

void FeedRecords() {
    {
        K_File file;
        if (!file.Open(Scratch().EnginePathWide())) std::abort();
        Object o;
        // One Object takes record after record, so whatever an earlier load left in it meets the
        // next one. The loop stops at the first refusal, and a record that is accepted must have a
        // type inside the table.
        while (o.Load(file)) {
            if (o.m_Type < 0 || o.m_Type >= kObjectTypeCount) std::abort();
        }
    }
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) std::abort();
    // Reads the same bytes again from the start through a fresh file, this time into the manager's
    // slots. The objects stay there until the caller resets the manager.
    while (gObjectManager.LoadObject(file)) {
    }
}

void RunLevel(const uint8_t* data, size_t size) {
    // Bytes per record of each list. They must match what the manager reads, or the clamp below
    // would let it run past the input.
    static const uint32_t kRecordSizes[kObjectPlacementListCount] = {60, 56, 56};
    if (size < 3) return;
    // The first three bytes are the record counts and the lists follow back to back. With 180
    // bytes and counts 2, 1, 0, the lists take 120 and 56 of the 177 bytes left, and 1 stays
    // unused. A first count of 5 would be cut to 177 / 60 = 2.
    const uint8_t* p = data + 3;
    size_t left = size - 3;
    for (int list = 0; list < kObjectPlacementListCount; ++list) {
        uint32_t count = data[list];
        if (uint64_t(count) * kRecordSizes[list] > left)
            count = uint32_t(left / kRecordSizes[list]);
        sObjects.m_pLists[list] = count ? p : nullptr;
        sObjects.m_Counts[list] = count;
        p += size_t(count) * kRecordSizes[list];
        left -= size_t(count) * kRecordSizes[list];
    }
    gGameTimer.Start(0, GameTimer::kTurnStep);
    gObjectManager.CreatePairedObjects();
    gObjectManager.CreatePlacedObjects();
    gObjectManager.CreateSpawners();
    uint32_t now = 0;
    for (int turn = 0; turn < 40; ++turn) {
        now += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(now, GameTimer::kTurnStep);
        K_List<Object*>::Node* pCursor;
        int k = 0;
        for (Object* o = gObjectManager.FirstObject(pCursor); o;
             o = gObjectManager.NextObject(pCursor), ++k) {
            // One object in seven is pushed each turn, and the choice moves on by turn: object 3
            // is pushed in turns 4, 11, 18 and so on. The x part runs from -2 to 2.
            if ((k + turn) % 7 == 0) o->Push(K_Vector3(float(k % 5) - 2.0f, float(turn % 3), 0.5f));
            // The amount grows with the turn, so objects that withstand the early hits meet larger
            // ones later. At turn 39 it is 40 * 0x30000, still well within 32 bits.
            if ((k + turn) % 11 == 0) o->TakeDamage(0x30000 * (turn + 1), (k + turn) % 8, k & 1);
            if (turn == 5) o->Claim(k & 1, uint16_t(k));
            // Physics is given a time 50 ahead of the turn that the timer has just reached.
            o->Physics(now + 50, 1);
        }
        gObjectManager.Update(gGameTimer.GetGameTime());
        (void)gObjectManager.WriteStates(0);
        (void)gObjectManager.FindObjectAt(float(turn), float(turn));
    }
    gObjectManager.Reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A function static, so the globals and the data file are made once and shared by all inputs
    // of the run.
    static const int s_Ready = SetUpOnce();
    (void)s_Ready;
    Scratch().Write(data, size);
    FeedRecords();
    // Drops the objects that came from saved records, so the level starts with an empty manager.
    gObjectManager.Reset();
    RunLevel(data, size);
    return 0;
}
