// Arbitrary bytes read as a level's building entries (60 bytes each: rotation w, x, y, z,
// position x, y, z, type, two unused words, name index, owner, fire percent, hit-point percent)
// and placed by the building manager in a small world with a few building types. Entries may be
// refused; nothing may read or write out of bounds, and afterwards every placed building is
// complete, inside the map and counted in its owner's list. The same bytes then give team words
// and start positions to the grouped team placement.
#include "FuzzScratchFile.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "database/Data_World.h"
#include "formats/DatWriter.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_Refusal.h"
#include "units/OrderManager.h"
#include "world/GameGlobals.h"
#include "world/LevelRecords.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Set-up runs once per process and leaves its managers, data tables, models and players in globals
// that later inputs share. Each input is decoded into level entries, placed, checked against the
// active list and the owners' counts, and then cleared with Reset so the next one starts without
// its buildings. The terrain answers 100 by 100, the size that the grid tree, the sweep index and
// the position check also use, so these numbers must change together. The last part works on the
// players alone and reuses the input from its first byte.
class Flat : public TerrainSeam {
public:
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
};

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("buildingplacementfuzz");
    return s_Scratch;
}

// Returns a value only so that a static initialiser can run it once. A failed step aborts, so a
// broken set-up can't pass for an input that was refused.
int SetUpOnce() {
    K_SetRefusalSink(nullptr);
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    order_manager::BuildOrderManager();
    building_manager_globals::BuildBuildingManager();
    // Static because the seam keeps a plain pointer to it after this function returns.
    static Flat s_Terrain;
    gWorldSeams.m_pTerrain = &s_Terrain;

    std::vector<Data_Buildings> buildings;
    for (int32_t id : {5, 6, 20}) {
        Data_Buildings r{};
        r.m_Id = id;
        r.m_Model = 1;
        r.m_MaxHitPoints = 100;
        r.m_TransformType = -1;
        buildings.push_back(r);
    }
    std::vector<Data_Models> models;
    // Id 1 takes the name of the hall definition below and the rest take the flag's; the spellings
    // must match those definitions.
    for (int32_t id : {1, 2, 261, 262, 263, 264, 92}) {
        Data_Models m{};
        m.m_Id = id;
        m.m_Name.SetNarrow(id == 1 ? "Hall" : "Flag");
        m.m_Collision = 1;
        models.push_back(m);
    }
    std::vector<Data_Objects> objects;
    for (int32_t id : {9, 10, 24, 37}) {
        Data_Objects o{};
        o.m_Id = id;
        o.m_Model = 2;
        objects.push_back(o);
    }
    std::vector<Data_Clans> clans(1);
    clans[0] = Data_Clans{};
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Buildings, buildings);
    writer.SetTableRows(kDat_Models, models);
    writer.SetTableRows(kDat_Objects, objects);
    writer.SetTableRows(kDat_Clans, clans);
    // The rows travel as a real file: built into bytes, written to the scratch path and read back
    // by the loader.
    const std::vector<uint8_t> bytes = writer.Build();
    Scratch().Write(bytes.data(), bytes.size());
    if (!gDatLoader.Load(Scratch().EnginePath())) std::abort();

    BuildingModelDefinition hall{};
    std::strcpy(hall.m_Name, "Hall");
    hall.m_AnimationLengths[0] = hall.m_AnimationLengths[1] = hall.m_AnimationLengths[2] = 1.0f;
    hall.m_AttachCounts[kAttachSelection] = hall.m_AttachCounts[kAttachBody] = hall.m_AttachCounts[kAttachHit] = 1;
    for (int kind : {kAttachSelection, kAttachBody, kAttachHit}) {
        // Centre height 1 with half height 1 puts each box from z 0 to 2, standing on the
        // building's origin.
        hall.m_AttachPoints[kind][0].m_Centre.Set(0.0f, 0.0f, 1.0f);
        hall.m_AttachPoints[kind][0].m_HalfExtents.Set(3.0f, 2.0f, 1.0f);
    }
    hall.m_BoneCount = 1;
    hall.m_Bones[0] = BuildingModelBone{K_Vector3(1.0f, 0.0f, 0.0f), K_Quaternion{1, 0, 0, 0}, kBoneFlagWorkPosition};
    BuildingModelDefinition flag{};
    std::strcpy(flag.m_Name, "Flag");
    flag.m_AnimationLengths[0] = 1.0f;
    if (!BuildingModel::AddDefinition(hall) || !BuildingModel::AddDefinition(flag)) std::abort();
    if (!gObjectGridTree.Build(100.0f, 100.0f, 3)) std::abort();
    if (!gSweepIndexes[kSweepBuildings].Init(100.0f, 100.0f, 8.0f, kBuildingPoolSize, kBuildingPoolSize)) std::abort();
    if (!gOrderManager.Init() || !gBuildingManager.Init()) std::abort();
    gPlayerManager.Begin();
    K_String name;
    name.SetNarrow("P");
    // The gaps between these numbers let an entry name an owner that was never added.
    for (int32_t p : {0, 3, 9}) gPlayerManager.AddPlayer(p, name, 0);
    return 1;
}

// Little-endian from any alignment: 01 02 00 00 gives 513. Each byte is widened to unsigned first,
// since shifting a high byte by 24 as an int could overflow.
int32_t Word(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
// Copies the bits unchanged, so NaN and infinity reach the placement too; 00 00 80 3F gives 1.0.
float Float(const uint8_t* p) {
    const uint32_t v = uint32_t(Word(p));
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size) {
    static const int s_Ready = SetUpOnce();
    (void)s_Ready;
    constexpr size_t kEntry = 60;
    // A partial entry at the end is dropped: 130 bytes give 2 entries and leave 10 bytes unused.
    // Input past 600 entries is ignored here.
    const size_t count = size / kEntry > 600 ? 600 : size / kEntry;
    std::vector<LevelBuildingEntry> entries(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = pData + i * kEntry;
        LevelBuildingEntry& e = entries[i];
        e.m_Rotation = K_Quaternion{Float(p), Float(p + 4), Float(p + 8), Float(p + 12)};
        e.m_Position.Set(Float(p + 16), Float(p + 20), Float(p + 24));
        e.m_Type = Word(p + 28);
        e.m_Unused[0] = Word(p + 32);
        e.m_Unused[1] = Word(p + 36);
        e.m_NameIndex = Word(p + 40);
        e.m_Owner = Word(p + 44);
        e.m_FirePercent = uint32_t(Word(p + 48));
        e.m_HitPointPercent = uint32_t(Word(p + 52));
    }
    gBuildingManager.PlaceLevelBuildings(entries.data(), uint32_t(count));
    int32_t listed = 0;
    for (auto* n = gBuildingManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        const Building* b = n->m_Data;
        // A building placed with no hit points is destroyed at once; the turn removes it later.
        if (b->IsDestroyedState() && b->m_HitPoints == 0) {
            ++listed;
            continue;
        }
        // Hit points are 16.16 fixed point, so 100 << 16 is the full 100 of the building rows. The
        // fire test is a negated range so that NaN fails it as well.
        if (!b->IsComplete() || b->m_Position.x < 0.0f || b->m_Position.x > 100.0f || b->m_Position.y < 0.0f ||
            b->m_Position.y > 100.0f || b->m_HitPoints < 0 || b->m_HitPoints > (100 << 16) ||
            !(b->m_FireAmount >= 0.0f && b->m_FireAmount <= 1.0f))
            std::abort();
        ++listed;
    }
    int32_t owned = 0;
    // Destroyed buildings still on the list were counted above, so the owners' totals must include
    // them too.
    for (int32_t p = 0; p < kMaxPlayers; ++p) owned += gBuildingManager.GetPlayerBuildingCount(p);
    if (owned != listed) std::abort();
    gBuildingManager.Reset();

    // The same bytes as team words and start positions for the grouped team placement: every
    // player ends on one of the positions (or keeps its own when there are none).
    if (size >= 10) {
        std::vector<StartPositionRecord> starts(pData[0] % 12);
        for (size_t i = 0; i < starts.size(); ++i) {
            // The remainder is at most size - 9, so the eight bytes read stay inside the input.
            // With size 10 the divisor is 2 and each start reads from offset 1.
            const size_t at = (1 + i * 8) % (size - 8);
            starts[i].m_Position.Set(Float(pData + at), Float(pData + at + 4), 0.0f);
        }
        PlayerInitSource source;
        source.m_pStarts = starts.data();
        source.m_StartCount = uint32_t(starts.size());
        source.m_TeamGrouping = 1;
        for (int32_t m = 0; m < 9; ++m) {
            // The low two bits pick team 0 to 3 and the top bit marks the slot vacant: 0x83 is
            // team 3, vacant. Nine slots use bytes 1 to 9, hence the minimum size of 10.
            source.m_SlotTeams[m] = pData[1 + m] % 4;
            source.m_SlotVacant[m] = pData[1 + m] & 0x80 ? 1 : 0;
        }
        // A marker outside the map, set again for each input because the players outlive it;
        // finding it afterwards means the player kept its own position.
        for (int32_t p : {0, 3}) gPlayerManager.GetPlayer(p)->SetStartPosition(K_Vector3(-7.0f, -7.0f, 0.0f));
        K_Random random;
        gPlayerManager.AssignTeamStartPositions(source, random);
        for (int32_t p : {0, 3}) {
            const K_Vector3 at = gPlayerManager.GetPlayer(p)->GetStartPosition();
            if (at.x == -7.0f && at.y == -7.0f) continue;
            int found = 0;
            for (const StartPositionRecord& r : starts)
                found |= std::memcmp(&r.m_Position, &at, sizeof at) == 0;
            if (!found) std::abort();
        }
    }
    return 0;
}
