// Arbitrary bytes as the rows the game's effects, decals, beams and materials read
// (Data_Decals, Data_Beams, Data_GameLOD, Data_Effects, Data_Materials) and as the level's
// placed-effect records, driven through the managers on the null back end: decals made, aged
// and drawn, beams started and aged, level effects placed and moved. Any values may be refused;
// nothing may read or write out of bounds, leak, hang or trap on a float conversion.
#include "FuzzScratchFile.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "database/DatLoader.h"
#include "effects/ParticleModule.h"
#include "formats/DatWriter.h"
#include "k_standard/K_Matrix.h"
#include "render/BeamManager.h"
#include "render/DecalManager.h"
#include "render/EffectManager.h"
#include "render/MaterialManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/LevelMap.h"
#include "world/LevelRecords.h"
#include "world/Terrain.h"
#include "world/WorldIndexes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A cursor over the input, which it does not own. Reading past the end gives zeros instead of
// failing, so an input of any length, even an empty one, fills every row and call below.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_pData(data), m_Size(size) {}
    // Takes four bytes, lowest first, and checks the end before each one: with only 01 02 left the
    // result is 0x00000201, and the next call gives 0.
    uint32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(m_Offset < m_Size ? m_pData[m_Offset++] : 0) << (8 * i);
        return v;
    }
    int32_t Int() { return int32_t(Word()); }
    // The bits are copied, not converted, so NaN, infinities and huge values reach the managers
    // too.
    float Float() {
        const uint32_t w = Word();
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    size_t Left() const { return m_Offset < m_Size ? m_Size - m_Offset : 0; }
    // Good for Left() bytes only. Neither this nor Skip checks the end, so the caller has to work
    // out from Left() how far it may go.
    const uint8_t* Here() const { return m_pData + m_Offset; }
    void Skip(size_t n) { m_Offset += n; }

private:
    const uint8_t* m_pData;
    size_t m_Size;
    size_t m_Offset = 0;
};

// One terrain serves all inputs; it is created at start-up and handed to the managers again in
// each run.
Terrain sTerrain;

// Everything that lives for the whole process starts before the first input, so that the leak
// check of each run sees only what that run made.
void StartOnce(Terrain& terrain) {
    const DisplayModeSettings settings;
    if (Rasterizer::Init(1, &settings, nullptr) != 0) std::abort();
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    fow_globals::BuildSightCircleTable();
    fow_globals::BuildFOW();
    world_index_globals::BuildObjectGridTree();
    material_manager_globals::BuildMaterialManager();
    effect_manager_globals::BuildEffectManager();
    decal_manager_globals::BuildDecalManager();
    beam_manager_globals::BuildBeamManager();
    // Effect files are never found here, so the particle module stays down.
    if (!terrain.Create(32, 32)) std::abort();
}

} // namespace

// libFuzzer calls this once, before the first input, so StartOnce needs no guard against running
// twice.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartOnce(sTerrain);
    return 0;
}

// The order in which words are taken from the input is its format: decal rows, the detail row,
// beam rows, one effect value, the calls on the managers, then placed effects. Moving or adding a
// read shifts the meaning of all the bytes after it, so saved inputs would no longer exercise the
// same case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratchFile s_Scratch("worldmarksfuzz");
    Terrain& s_Terrain = sTerrain;
    Bytes in(data, size);

    std::vector<Data_Decals> decals(2);
    for (Data_Decals& row : decals) {
        row = Data_Decals{};
        // The id is the row's index, 0 or 1. CreateDecal below is asked for ids 0 to 3, so ids
        // with no row are tried as well.
        row.m_Id = int32_t(&row - decals.data());
        // Any 32-bit value, while the materials table holds a single row, so references to missing
        // materials are common.
        row.m_Material = in.Int();
        for (float& e : row.m_Extent) e = in.Float();
        row.m_SizeVariation = in.Float();
        // The comma operator runs these reads from left to right, so the bytes go to the fields in
        // the order written.
        row.m_Open8 = in.Float(), row.m_Open9 = in.Float();
        row.m_Opacity = in.Float(), row.m_OpacityVariation = in.Float();
        row.m_Open12 = in.Float(), row.m_Open13 = in.Float(), row.m_Open14 = in.Float();
        row.m_Open14Variation = in.Float();
        row.m_Rotation = in.Float(), row.m_RotationVariation = in.Float();
        row.m_RotationFromPlacer = in.Int();
        row.m_Open19 = in.Float();
        row.m_Open20 = in.Int(), row.m_DetailThreshold = in.Int(), row.m_AllowedOverWater = in.Int();
    }
    std::vector<Data_GameLOD> lods(1);
    lods[0] = Data_GameLOD{};
    lods[0].m_DecalTimeFactor14 = in.Float();
    lods[0].m_DecalTimeFactor13 = in.Float();
    std::vector<Data_Beams> beams(2);
    for (Data_Beams& row : beams) {
        row = Data_Beams{};
        row.m_Id = int32_t(&row - beams.data());
        row.m_Open2 = in.Int();
        row.m_Open7 = in.Int(), row.m_Open8 = in.Int();
        // The addresses are listed so that one loop can fill the twenty fields in order, using 80
        // bytes of input for each row.
        float* floats[] = {&row.m_Open9,  &row.m_Open10, &row.m_Open11, &row.m_Open12, &row.m_Open13,
                           &row.m_Open14, &row.m_Open15, &row.m_Open16, &row.m_Open17, &row.m_Open18,
                           &row.m_Open19, &row.m_Open20, &row.m_Open21, &row.m_Open22, &row.m_Open23,
                           &row.m_Open24, &row.m_Open25, &row.m_Open26, &row.m_Open27, &row.m_Open28};
        for (float* f : floats) *f = in.Float();
        // The first is kept to 0..255 and the second to 0..4095, negative input included; the
        // third takes any value.
        row.m_Open29 = in.Int() & 0xFF, row.m_Open30 = in.Int() & 0xFFF, row.m_Open31 = in.Int();
        row.m_Open32 = in.Float();
    }
    std::vector<Data_Effects> effects(1);
    effects[0] = Data_Effects{};
    effects[0].m_Id = 0;
    effects[0].m_FileName.SetNarrow("none.kps");
    effects[0].m_Open4 = in.Int();
    std::vector<Data_Materials> materials(1);
    materials[0] = Data_Materials{};
    materials[0].m_Folder.SetNarrow("x");
    materials[0].m_FileName.SetNarrow("y.tga");

    DatWriter writer;
    // The empty tables are added first, then five of them get rows, so the file has its other
    // tables too.
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Decals, decals);
    writer.SetTableRows(kDat_GameLOD, lods);
    writer.SetTableRows(kDat_Beams, beams);
    writer.SetTableRows(kDat_Effects, effects);
    writer.SetTableRows(kDat_Materials, materials);
    const std::vector<uint8_t> file = writer.Build();
    s_Scratch.Write(file.data(), file.size());
    // Only the values inside the rows come from the input, the file's structure does not, so a
    // refusal here is a failure and not an uninteresting input.
    if (!gDatLoader.Load(s_Scratch.EnginePath())) std::abort();

    // The managers are given the tables and the terrain before their Init, and again for every
    // input, since each run ends by shutting them down.
    gMaterialManager.SetDatabase(&gDatLoader);
    gDecalManager.SetDatabase(&gDatLoader);
    gDecalManager.SetTerrain(&s_Terrain);
    gEffectManager.SetDatabase(&gDatLoader);
    gEffectManager.SetTerrain(&s_Terrain);
    gBeamManager.SetDatabase(&gDatLoader);
    gDecalManager.Init();
    gEffectManager.Init();
    gBeamManager.Init();

    gGameTimer.Start(0, 0);
    // Odd rounds pass the matrix and even ones pass null, so both ways of placing a decal run. The
    // matrix values are read in every round, which keeps the use of input the same for both.
    for (int i = 0; i < 4; ++i) {
        K_Matrix target;
        target.SetTranslation(in.Float(), in.Float(), in.Float());
        target.m[1][0] = in.Float(), target.m[1][1] = in.Float();
        gDecalManager.CreateDecal(int32_t(in.Word() & 3), i & 1 ? &target : nullptr);
        // The result may be null, and then the two size floats are not taken from the input.
        if (Decal* pRaw = gDecalManager.CreateRawDecal(in.Int(), 1)) pRaw->SetSize(in.Float(), in.Float());
    }
    uint32_t now = 0;
    for (int i = 0; i < 6; ++i) {
        // A step is at most 0xFFFFF, 1048575, so six of them reach 6291450 at most and the clock
        // neither wraps nor runs backwards.
        now += in.Word() & 0xFFFFF;
        gDecalManager.UpdateAll(now);
        // Changed between the update and the draw, so decals aged under one level are drawn under
        // another, which may be any integer.
        gDecalManager.SetDetailLevel(in.Int());
        gDecalManager.DrawAll();
        // As with decals, ids 2 and 3 have no row. Extend, and the three floats it takes, are
        // skipped when no beam is returned.
        if (Beam* pBeam = gBeamManager.AddBeam(in.Word() & 3, K_Vector3(in.Float(), in.Float(), in.Float()),
                                              nullptr, nullptr, 0, in.Float()))
            pBeam->Extend(K_Vector3(in.Float(), in.Float(), in.Float()), 0);
        gBeamManager.Update(now);
    }

    // The rest as the level's placed effects, 56 bytes each.
    LevelMap level;
    // Whole records only: 130 bytes left give 2 records, and the last 18 bytes are not used.
    const uint32_t count = uint32_t(in.Left() / ScaledPlacementRecord::kSize);
    if (count) {
        // At most 64 records are made, which bounds the time one input can take.
        ScaledPlacementRecord* pRecords = level.m_Effects.Allocate(count > 64 ? 64 : count);
        for (uint32_t i = 0; i < level.m_Effects.m_Count; ++i) {
            // Decode is given the raw bytes at the cursor. The count was worked out from Left(),
            // so a full record lies there each time.
            pRecords[i].Decode(in.Here());
            // Brings the type into 0..1023, whatever its sign was.
            pRecords[i].m_Type &= 0x3FF;
            in.Skip(ScaledPlacementRecord::kSize);
        }
    }
    // Runs with an empty list too, when fewer than 56 bytes were left.
    gEffectManager.CreateLevelEffects(level);
    gEffectManager.Update(now);

    // The managers are global, so whatever this input made has to go before the next one. The
    // tables are cleared last because the managers were given a pointer to them.
    gEffectManager.Reset();
    gDecalManager.Reset();
    gBeamManager.Reset();
    gEffectManager.Shutdown();
    gDecalManager.Shutdown();
    gBeamManager.Shutdown();
    gMaterialManager.Clear();
    gDatLoader.Clear();
    return 0;
}
