// The demo level's economy played for 3,000 game turns (headless, sound off) and played again with
// other frames between turns, with another local player, with the sound on, with the buildings'
// remembered images kept, and in a second program: every game turn, each unit's sync image, each
// building's sync record and the peasant manager's record (folded into one value per manager),
// the stocks and the draws of the building and unit streams are the same. When they are not, the
// test names the first turn, the object (handle) and the byte that differ (the second program
// hands back the values per manager, so it names the turn and the manager).
#include "SkirmishFixture.h"

#include "NullGameSound.h"

#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "audio/SoundRows.h"
#include "frame/SoundWiring.h"
#include "sound/SoundOutput.h"
#include "buildings/BuildingSyncRecord.h"
#include "buildings/PeasantManager.h"
#include "net/Turns.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/TerrainRender.h"
#include "render/VisualBuilding.h"
#include "frame/WorldRenderWiring.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "units/UnitSyncImage.h"
#include "world/Object.h"
#include "world/StaticObject.h"
#include "world/SyncChecksum.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace skirmish_test {

// One object's sync bytes at a game turn.
struct SyncImage {
    std::string m_Name; // "unit 0x...", "building 0x...", "peasant manager"
    std::vector<uint8_t> m_Bytes;
};

// What one game turn left: a value per manager, the stocks, the streams' draws and every object's
// bytes.
struct TurnRecord {
    uint32_t m_Turn = 0;
    uint32_t m_Units = 0, m_Buildings = 0, m_Peasants = 0;
    uint32_t m_Rice = 0, m_Water = 0;
    uint32_t m_BuildingDraws = 0, m_UnitDraws = 0;
    std::vector<SyncImage> m_Images;
};

std::string HandleName(const char* kind, uint32_t handle) {
    char text[48];
    std::snprintf(text, sizeof text, "%s 0x%08x", kind, handle);
    return text;
}

std::vector<SyncImage> CaptureImages() {
    std::vector<SyncImage> images;
    UnitSyncImage unit;
    for (int32_t player = 0; player < kUnitPlayerCount; ++player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor)) {
            p->BuildSyncImage(unit);
            images.push_back({HandleName("unit", p->GetHandle()),
                              std::vector<uint8_t>(unit.GetBytes(), unit.GetBytes() + kUnitSyncImageBytes)});
        }
    }
    uint8_t bytes[kBuildingSyncRecordSize];
    for (int32_t player = 0; player < kMaxPlayers; ++player) {
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, cursor); b;
             b = gBuildingManager.GetNextPlayerBuilding(player, cursor)) {
            BuildingSyncRecord record;
            record.Fill(*b);
            record.Write(bytes);
            images.push_back({HandleName("building", b->GetHandle()), std::vector<uint8_t>(bytes, bytes + sizeof bytes)});
        }
    }
    PeasantManagerSyncRecord peasants;
    gPeasantManager.BuildSyncRecord(peasants);
    std::vector<uint8_t> record(kPeasantSyncRecordSize);
    peasants.Write(record.data());
    images.push_back({"peasant manager", record});
    return images;
}

uint32_t Fold(const std::vector<SyncImage>& images, const char* prefix) {
    uint32_t value = 0;
    for (const SyncImage& image : images)
        if (image.m_Name.compare(0, std::strlen(prefix), prefix) == 0)
            value = ComputeSyncChecksum(image.m_Bytes.data(), uint32_t(image.m_Bytes.size()), value);
    return value;
}

// The first object and byte where two turns' images part: "" when they do not.
std::string FirstDifference(const std::vector<SyncImage>& a, const std::vector<SyncImage>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].m_Name != b[i].m_Name) return "object " + a[i].m_Name + " against " + b[i].m_Name;
        for (size_t k = 0; k < a[i].m_Bytes.size(); ++k)
            if (a[i].m_Bytes[k] != b[i].m_Bytes[k]) {
                std::ostringstream text;
                text << a[i].m_Name << " byte " << k << ": " << int(a[i].m_Bytes[k]) << " against " << int(b[i].m_Bytes[k]);
                return text.str();
            }
    }
    if (a.size() != b.size()) return "object count " + std::to_string(a.size()) + " against " + std::to_string(b.size());
    return "";
}

class EconomyDeterminism : public Skirmish {
protected:
    // Player 0's economy: a hut with six peasants, a well, a second hut burning at half fire and a
    // third at full fire; two peasants harvest, two fetch water at the level's source, one waters
    // a field, one is sent to the half fire. The other side's units leave, so nothing fights; the
    // game is played to a fixed end turn, as a time limit ends it, so nobody wins before.
    void SetUpEconomy(uint32_t turns) {
        StartSkirmish(0);
        gTurns.SetEndTurn(turns + 10);
        std::vector<Unit*> others;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(1, cursor); p; p = gUnitManager.GetNextPlayerUnit(1, cursor))
            others.push_back(p);
        for (Unit* p : others) gUnitManager.FreeUnit(p);
        Player* pPlayer = gPlayerManager.GetPlayer(0);
        const int32_t clan = pPlayer->GetClan();
        pPlayer->RaiseRiceLimit(3000);
        pPlayer->RaiseWaterLimit(3000);
        pPlayer->SetRice(500);
        pPlayer->SetWater(500);
        Building* pHut = Make(AIHutType(clan), 10.0f, 0.0f);
        Building* pWell = Make(AIWellType(clan), 10.0f, -12.0f);
        Building* pHalf = Make(AIHutType(clan), -14.0f, 0.0f);
        Building* pFull = Make(AIHutType(clan), 0.0f, 16.0f);
        ASSERT_TRUE(pHut && pWell && pHalf && pFull);
        pHalf->SetFireAmount(0.5f);
        pFull->SetFireAmount(1.0f);
        const K_Vector3 at = pHut->m_Position;
        Object* pField = gPeasantManager.FindRiceFieldWithRiceAnywhere(0, at.x, at.y, 3);
        StaticObject* pSource = gPeasantManager.FindNearestNaturalWaterSource(at.x, at.y, 3);
        ASSERT_NE(pField, nullptr);
        ASSERT_NE(pSource, nullptr);
        struct Work {
            int32_t m_Type;
            uint32_t m_Target;
            int32_t m_State;
        };
        const Work work[6] = {{UnitOrders_HarvestRice, pField->GetHandle(), 0},
                              {UnitOrders_HarvestRice, pField->GetHandle(), 0},
                              {UnitOrders_PeasantAI_GatherWater, pSource->GetHandle(), 7},
                              {UnitOrders_PeasantAI_GatherWater, pSource->GetHandle(), 7},
                              {UnitOrders_PeasantAI_WaterRice, pField->GetHandle(), 40},
                              {UnitOrders_ExtinguishFire, pHalf->GetHandle(), 0}};
        for (const Work& w : work) {
            Unit* p = pHut->SpawnUnit(AIBasicPeasantType(clan), 0);
            ASSERT_NE(p, nullptr);
            p->ClearOrders();
            UnitOrder order;
            std::memset(&order, 0, sizeof order);
            order.m_Type = w.m_Type;
            order.m_Mode = 1;
            order.m_Params[0] = int32_t(w.m_Target);
            order.m_Params[1] = int32_t(kNoHandle);
            order.m_Params[2] = w.m_State;
            ASSERT_EQ(p->SetOrder(&order), 1);
        }
    }
    static Building* Make(int32_t type, float dx, float dy) {
        const K_Vector3 start = gPlayerManager.GetPlayer(0)->GetStartPosition();
        Building* b = gBuildingManager.CreateBuilding(type, 0, -1, kBuildingUnderConstruction);
        if (!b) return nullptr;
        const float x = start.x + dx, y = start.y + dy;
        b->SetPosition(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
        b->AddConstructionWork(IntToFixed(b->GetMaxHitPoints()));
        return b->IsComplete() ? b : nullptr;
    }

    // Plays to `turns` with the passes `steps` ms apart in turn, recording every game turn that a
    // pass ran alone (a pass that runs two turns cannot be looked at between them).
    std::vector<TurnRecord> PlayRecorded(uint32_t turns, const std::vector<int>& steps) {
        std::vector<TurnRecord> records(turns + 1);
        const uint32_t buildingDraws = gBuildingRand.GetDrawCount(), unitDraws = gUnitRand.GetDrawCount();
        uint32_t last = gSyncChecksumRing.GetLastTurn();
        size_t i = 0;
        for (int pass = 0; pass < 200000 && last < turns && gInGameMarker.IsSet(); ++pass) {
            m_Clock.Advance(uint32_t(steps[i++ % steps.size()]));
            gAppStateDispatcher.Run();
            const uint32_t now = gSyncChecksumRing.GetLastTurn();
            if (now == last + 1 && now <= turns) {
                TurnRecord& r = records[now];
                std::vector<SyncImage> images = CaptureImages();
                r.m_Turn = now;
                r.m_Units = Fold(images, "unit");
                r.m_Buildings = Fold(images, "building");
                r.m_Peasants = Fold(images, "peasant");
                r.m_Rice = gPlayerManager.GetPlayer(0)->GetRice();
                r.m_Water = gPlayerManager.GetPlayer(0)->GetWater();
                r.m_BuildingDraws = gBuildingRand.GetDrawCount() - buildingDraws;
                r.m_UnitDraws = gUnitRand.GetDrawCount() - unitDraws;
                r.m_Images = std::move(images);
            }
            last = now;
        }
        return records;
    }

    // The first turn recorded in both where anything differs, named down to the byte.
    static std::string FirstMismatch(const std::vector<TurnRecord>& a, const std::vector<TurnRecord>& b,
                                     uint32_t& compared) {
        compared = 0;
        for (size_t t = 1; t < a.size() && t < b.size(); ++t) {
            if (!a[t].m_Turn || !b[t].m_Turn) continue;
            ++compared;
            const TurnRecord &x = a[t], &y = b[t];
            if (x.m_Units == y.m_Units && x.m_Buildings == y.m_Buildings && x.m_Peasants == y.m_Peasants &&
                x.m_Rice == y.m_Rice && x.m_Water == y.m_Water && x.m_BuildingDraws == y.m_BuildingDraws &&
                x.m_UnitDraws == y.m_UnitDraws)
                continue;
            std::ostringstream text;
            text << "turn " << t << ": units " << (x.m_Units == y.m_Units ? "same" : "differ") << ", buildings "
                 << (x.m_Buildings == y.m_Buildings ? "same" : "differ") << ", peasant manager "
                 << (x.m_Peasants == y.m_Peasants ? "same" : "differ") << "; rice " << x.m_Rice << "/" << y.m_Rice
                 << " water " << x.m_Water << "/" << y.m_Water << " building draws " << x.m_BuildingDraws << "/"
                 << y.m_BuildingDraws << " unit draws " << x.m_UnitDraws << "/" << y.m_UnitDraws << "; "
                 << FirstDifference(x.m_Images, y.m_Images);
            return text.str();
        }
        return "";
    }
};

// One turn's values per manager as a line of text, as a second program hands them back.
std::string ManagerLine(const TurnRecord& r) {
    std::ostringstream text;
    text << "turn " << r.m_Turn << " units " << r.m_Units << " buildings " << r.m_Buildings << " peasant manager "
         << r.m_Peasants << " rice " << r.m_Rice << " water " << r.m_Water << " building draws " << r.m_BuildingDraws
         << " unit draws " << r.m_UnitDraws;
    return text.str();
}

TEST(EconomyDeterminismNaming, TheFirstDifferenceNamesTheObjectAndTheByte) {
    const std::vector<SyncImage> a = {{"unit 0x00010001", {1, 2, 3}}, {"building 0x00020002", {4, 5, 6, 7}}};
    std::vector<SyncImage> b = a;
    EXPECT_EQ(FirstDifference(a, b), "");
    b[1].m_Bytes[2] = 9;
    EXPECT_EQ(FirstDifference(a, b), "building 0x00020002 byte 2: 6 against 9");
    b.pop_back();
    EXPECT_EQ(FirstDifference(a, b), "object count 2 against 1");
    EXPECT_NE(Fold(a, "unit"), Fold(a, "building"));
}

constexpr uint32_t kEconomyTurns = 3000;

// The second program's half of the next test: plays the economy and writes each turn's values
// per manager to the file the environment names, one turn a line. Disabled: only that test runs it.
TEST_F(EconomyDeterminism, DISABLED_PlaysForTheProgramThatStartedIt) {
    const char* out = std::getenv("KAIDOMAR_TEST_ECONOMY_OUT");
    if (!out) FAIL() << "only run by ThreeThousandTurnsRunAlikeWhateverTheFramesAndTheLocalPlayer";
    SetUpEconomy(kEconomyTurns);
    const std::vector<TurnRecord> run = PlayRecorded(kEconomyTurns, {100});
    std::ofstream file(out);
    for (const TurnRecord& r : run)
        if (r.m_Turn) file << ManagerLine(r) << "\n";
    EndGame();
}

TEST_F(EconomyDeterminism, ThreeThousandTurnsRunAlikeWhateverTheFramesAndTheLocalPlayer) {
    const uint32_t kTurns = kEconomyTurns;
    SetUpEconomy(kTurns);
    const uint32_t startRice = gPlayerManager.GetPlayer(0)->GetRice();
    const uint32_t startWater = gPlayerManager.GetPlayer(0)->GetWater();
    const std::vector<TurnRecord> reference = PlayRecorded(kTurns, {100});
    ASSERT_NE(reference[kTurns].m_Turn, 0u) << "the game ended early";
    // The economy did run: stocks rose, the full fire burnt its hut down (debris draws).
    EXPECT_GT(reference[kTurns].m_Rice, startRice);
    EXPECT_GT(reference[kTurns].m_Water, startWater);
    EXPECT_GT(reference[kTurns].m_BuildingDraws, 0u);
    EndGame();

    struct Variant {
        const char* m_Name;
        std::vector<int> m_Steps;
        int32_t m_LocalPlayer;
        int m_Sound;
        int m_Images; // the buildings drawn: their copies kept as remembered images in the fog
    };
    const Variant variants[] = {
        {"frames at random lengths", {1, 37, 120, 3, 64, 99, 16, 250, 7, 100}, 0, 0, 0},
        {"frames every 20 ms", {20}, 0, 0, 0},
        {"another local player", {100}, 1, 0, 0},
        {"sound on", {100}, 0, 1, 0},
        {"remembered images", {100}, 0, 0, 1},
    };
    NullGameSound sound;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.m_Name);
        if (v.m_Sound) {
            // The game's sounds played through a silent output, the listener by the town.
            ASSERT_EQ(sound.Start(), 1);
        }
        if (v.m_Images) {
            ResetRasterizerForTest();
            DisplayModeSettings settings;
            settings.resolutionIndex = 1;
            settings.colorDepth = 32;
            ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
            ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
        }
        SetUpEconomy(kTurns);
        if (v.m_Sound) {
            const K_Vector3 at = gPlayerManager.GetPlayer(0)->GetStartPosition();
            const float listener[3] = {at.x, at.y, 0.0f};
            SoundEffects::SetListenerPosition(listener);
        }
        const uint32_t picks = SoundEventTable::GetRandom().GetDrawCount();
        gPlayerManager.SetLocalPlayerId(v.m_LocalPlayer);
        const std::vector<TurnRecord> run = PlayRecorded(kTurns, v.m_Steps);
        uint32_t compared = 0;
        const std::string mismatch = FirstMismatch(reference, run, compared);
        EXPECT_EQ(mismatch, "");
        if (mismatch.empty()) {
            EXPECT_GT(compared, kTurns / 2) << "most turns were looked at";
        }
        gPlayerManager.SetLocalPlayerId(0);
        const uint32_t copies = gVisualBuildingManager.GetActiveCount();
        EndGame();
        if (v.m_Images) {
            EXPECT_GT(copies, 0u) << "no building had a copy";
            RemoveUnitDrawing();
            TerrainRender::Shutdown();
            ResetRasterizerForTest();
        }
        if (v.m_Sound) {
            EXPECT_GT(SoundEventTable::GetRandom().GetDrawCount() - picks, 0u) << "the game asked for no sound";
            sound.Stop();
        }
    }

    // A freshly started program (nothing of this one's memory) plays the same values per manager.
    const std::string out = s_pGame->Native("economy-managers.txt");
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    std::string said;
    ASSERT_EQ(
        RunCommand("KAIDOMAR_TEST_ECONOMY_OUT=" + Quote(out) + " " +
                       testing_support::kOneTestOfItsOwn + Quote(self) +
                       " --gtest_also_run_disabled_tests --gtest_filter=EconomyDeterminism.DISABLED_PlaysForTheProgramThatStartedIt 2>&1",
                   &said),
        0)
        << said;
    std::ifstream file(out);
    std::string line;
    uint32_t lines = 0;
    for (const TurnRecord& r : reference) {
        if (!r.m_Turn) continue;
        ASSERT_TRUE(std::getline(file, line)) << "the second program stopped before turn " << r.m_Turn << "\n" << said;
        ASSERT_EQ(line, ManagerLine(r)) << "the first turn the second program played otherwise";
        ++lines;
    }
    EXPECT_GT(lines, kTurns / 2) << "most turns were looked at";
}

} // namespace skirmish_test
