// Arbitrary bytes read as a level's magic-object placements (60 bytes each, the level file's
// record) and created by the magic-object manager in a small world with three types, one with
// a per-player limit. Placements may be refused; nothing may read or write out of bounds, and
// afterwards every object is inside the map, counted in its owner's list, and every slot is
// either active or free.
#include "FuzzScratchFile.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "formats/DatWriter.h"
#include "k_standard/K_Refusal.h"
#include "units/MagicObjectManager.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/LevelRecords.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Flat ground would give each object the same height, so this one climbs along x and ignores y: x
// = 50 gives 5, and x just under 100 gives almost 10.
class Sloped : public TerrainSeam {
public:
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    float GetHeight(float x, float) override { return x / 10.0f; }
};

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("magicplacementfuzz");
    return s_Scratch;
}

// Runs through the static in the entry point, so once per process. The globals are built first
// because the table load, the grid and the manager's Init below work on them.
int SetUpOnce() {
    K_SetRefusalSink(nullptr);
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    magic_object_globals::BuildMagicObjectManager();
    // Static because gWorldSeams keeps the pointer after this function returns.
    static Sloped s_Terrain;
    gWorldSeams.m_pTerrain = &s_Terrain;

    // Ids 0, 1 and 2 get sight radii 0, 4 and 8; only id 1 is limited, to 2 per player, and only
    // id 2 has the random turn.
    std::vector<Data_MagicObjects> rows(3);
    for (int32_t id = 0; id < 3; ++id) {
        Data_MagicObjects& r = rows[size_t(id)];
        r = Data_MagicObjects{};
        r.m_Id = id;
        r.m_Model = -1;
        r.m_SightRadius = id * 4;
        r.m_HitPoints = 10;
        r.m_Targetable = 1;
        r.m_MainAbility = r.m_SecondAbility = r.m_Effect = r.m_DeathAbility = -1;
        r.m_PlayerLimit = id == 1 ? 2 : 0;
        r.m_RandomTurn = id == 2; // a random turn
    }
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_MagicObjects, rows);
    const std::vector<uint8_t> bytes = writer.Build();
    Scratch().Write(bytes.data(), bytes.size());
    if (!gDatLoader.Load(Scratch().EnginePath())) std::abort();
    // The 100 by 100 extent must match Sloped and the position check in the entry point.
    if (!gObjectGridTree.Build(100.0f, 100.0f, 3)) std::abort();
    if (!gSweepIndexes[kSweepMagicObjects].Init(100.0f, 100.0f, 8.0f, kMagicObjectPoolSize, kMagicObjectPoolSize))
        std::abort();
    if (!gMagicObjectManager.Init()) std::abort();
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    static const int s_Ready = SetUpOnce();
    (void)s_Ready;
    constexpr size_t kRecord = MagicPlacementRecord::kSize;
    // Only whole records count and leftover bytes are dropped: with 60-byte records, 130 bytes
    // give 2. The cap of 1200 bounds the work for one input.
    const size_t count = size / kRecord > 1200 ? 1200 : size / kRecord;
    LevelMap level;
    MagicPlacementRecord* pRecords = level.m_MagicObjects.Allocate(uint32_t(count));
    for (size_t i = 0; i < count; ++i) pRecords[i].Decode(pData + i * kRecord);
    gMagicObjectManager.CreateLevelMagicObjects(level);
    // Creation must also leave the level's placement array empty, whether or not placements were
    // refused.
    if (level.m_MagicObjects.m_Count != 0) std::abort();

    uint32_t listed = 0;
    for (auto* n = gMagicObjectManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        const MagicObject* p = n->m_Data;
        // The upper edge is exclusive: 0 is inside the map, 100 is not.
        if (p->IsDestroyed() || p->m_Position.x < 0.0f || p->m_Position.x >= 100.0f || p->m_Position.y < 0.0f ||
            p->m_Position.y >= 100.0f || p->GetPlayer() < 0 || p->GetPlayer() > 9)
            std::abort();
        ++listed;
    }
    uint32_t owned = 0;
    for (int p = 0; p < kMagicObjectPlayers; ++p) {
        if (gMagicObjectManager.GetPlayerCount(p) > kMagicObjectsPerPlayer) std::abort();
        owned += gMagicObjectManager.GetPlayerCount(p);
    }
    // Equal totals tie the owners' lists to the active list; adding the free list must give the
    // whole pool, so a slot lost or listed twice shows up here.
    if (owned != listed || listed + gMagicObjectManager.GetFreeList().GetCount() != kMagicObjectPoolSize)
        std::abort();
    // The manager outlives this call, so it is emptied for the next input's counts.
    gMagicObjectManager.Reset();
    return 0;
}
