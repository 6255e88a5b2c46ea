// A scripted game of two players run several times in one process under other local state
// (another local player, a selected building, presentation hooks installed or not, an inactive
// window whose frame passes run in the turn): every turn's building checksum, the bytes of every
// building record, what each player holds and the draw counts of the building and set-up streams
// must agree. A mismatch names the turn, the building's handle (or the player) and the byte.
// The game: training with rally points of every kind, a site raised from 10 % to complete,
// research, horses stabled and let out, yin and yang earned and spent, huts lost (the player is
// exposed, then covered again), a hut changing owners both ways, a transform in expansion games.
#include "BuildingTestWorld.h"

#include "buildings/BuildingSyncRecord.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Random.h"
#include "units/Unit.h"

#include <cstring>
#include <string>
#include <vector>

namespace building_determinism_test {
using namespace building_test_world;

// Every record of the active list, in list order, as its sync bytes.
struct TurnImage {
    uint32_t m_Checksum = 0;
    std::vector<uint8_t> m_Records;
    uint32_t m_BuildingDraws = 0, m_InitDraws = 0;
    std::vector<uint32_t> m_Players; // kPlayerWords words for each of players 0, 1 and 9
};

constexpr size_t kPlayerWords = 12 + kPlayerGameStatCount + (kTechniqueCount + 31) / 32;
const int32_t kImagedPlayers[] = {0, 1, 9};

// What a player holds, word by word (stocks, income, points, exposure, statistics, techniques).
void AddPlayerImage(int32_t id, std::vector<uint32_t>& out) {
    const Player* p = gPlayerManager.GetPlayer(id);
    const size_t start = out.size();
    out.resize(start + kPlayerWords, 0);
    if (!p) return;
    uint32_t* w = &out[start];
    const uint32_t words[] = {p->GetRice(), p->GetWater(), p->GetRiceLimit(), p->GetWaterLimit(),
                              uint32_t(p->GetRiceIncome()), uint32_t(p->GetWaterIncome()), p->GetYin(), p->GetYang(),
                              uint32_t(p->GetExposureState()), uint32_t(p->IsDead()), uint32_t(p->GetClan()),
                              uint32_t(gPlayerManager.GetPlayer(id) == p)};
    std::memcpy(w, words, sizeof words);
    for (int32_t k = 0; k < kPlayerGameStatCount; ++k) w[12 + k] = gPlayerManager.GetStat(id, k);
    for (int32_t t = 0; t < kTechniqueCount; ++t)
        if (p->HasTechnique(t)) w[12 + kPlayerGameStatCount + t / 32] |= 1u << (t % 32);
}

class LocalNoise : public BuildingPresentation {
public:
    void CreateVisualBuilding(Building*) override { ++m_Calls; }
    void SetEffectGroup(Building*, int, int) override { ++m_Calls; }
    void MinimapPing(Building*) override { ++m_Calls; }
    // An inactive window: the frame passes run in the turn.
    int IsApplicationActive() override { return 0; }
    void RunFramePasses(uint32_t) override { ++m_Calls; }
    int m_Calls = 0;
};

class BuildingDeterminismTest : public BuildingWorld {
protected:
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        rows[5].m_TransformType = 22;
        rows[5].m_TransformRiceCost = 10;
        rows[5].m_TransformSpeed = 20.0f;
    }

    struct Variant {
        int32_t localPlayer;
        int selectHall;
        int noisyPresentation;
    };

    std::vector<TurnImage> Run(const Variant& v, int expansion, int turns) {
        gBuildingManager.Reset();
        gUnitManager.Reset();
        gPlayerManager.Begin();
        PlayerWorldRules& rules = gPlayerManager.m_WorldRules;
        rules.m_LowPointCost = rules.m_HighPointCost = 2;
        rules.m_DamagePointFactor = 0.5f;
        rules.m_KillPointFactor = 4.0f;
        rules.m_NearFactor = 1.0f;
        rules.m_FarFactor = 0.25f;
        rules.m_DistanceRadius = 40;
        rules.m_ExposureDelay = 3000;
        gPlayerManager.m_ClanRules[2].m_EarnsYang = 1; // player 1's clan earns yang, player 0's yin
        K_String name;
        name.SetNarrow("P");
        gPlayerManager.AddPlayer(0, name, 0);
        gPlayerManager.AddPlayer(1, name, 2);
        gPlayerManager.AddPlayer(9, name, 0);
        gPlayerManager.m_Settings.m_Expansion = expansion;
        gPlayerManager.SetLocalPlayerId(v.localPlayer);
        gBuildingSeams.m_pPresentation = v.noisyPresentation ? static_cast<BuildingPresentation*>(&m_Noise) : &m_Presentation;
        SeedRandomStreams(77);
        m_Now = 0;
        gGameTimer.Start(0, GameTimer::kTurnStep);

        Create(5, 0, 1, 20.0f, 20.0f);
        Building* pHut = Create(6, 0, 1, 30.0f, 20.0f);
        Building* pSecondHut = Create(6, 0, 1, 40.0f, 20.0f);
        Building* pHall = Create(20, 0, 1, 50.0f, 50.0f);
        Building* pStable = Create(10, 0, 1, 70.0f, 30.0f);
        Building* pTower = Create(13, 0, 1, 20.0f, 70.0f);
        Building* pOther = Create(20, 1, 1, 80.0f, 80.0f);
        Building* pSite = nullptr;
        pHall->m_LocallySelected = v.selectHall;
        const uint32_t hallHandle = pHall->GetHandle(), otherHandle = pOther->GetHandle();
        const float rallies[][2] = {{20.0f, 64.0f}, {70.0f, 24.0f}, {60.0f, 20.0f}, {52.0f, 51.0f}};

        std::vector<TurnImage> images;
        for (int t = 0; t < turns; ++t) {
            Building* pH = gBuildingManager.GetBuildingByHandle(hallHandle, 0);
            if (t % 50 == 0)
                for (int32_t p : {0, 1}) {
                    gPlayerManager.GetPlayer(p)->SetRice(1000);
                    gPlayerManager.GetPlayer(p)->SetWater(1000);
                }
            if (pH && !pH->HasUnitInside() && t % 7 == 0) {
                K_Quaternion identity;
                identity.SetIdentity();
                Unit* pPeasant = gUnitManager.CreateUnit(5, 0, K_Vector3(45.0f, 40.0f, 0.0f), identity, -1);
                if (pPeasant && pH->AcceptUnitForTraining(pPeasant)) gUnitManager.FreeUnit(pPeasant);
            }
            if (pH && t % 100 == 0) pH->SetRallyPoint(rallies[(t / 100) % 4][0], rallies[(t / 100) % 4][1], 2000 + t, t % 3);
            if (t == 5) {
                pSite = Create(21, 0, 0, 60.0f, 10.0f);
                pSite->SetHitPointsPercent(IntToFixed(10)); // a placed building starts at 10 %
            }
            if (pSite && pSite->IsUnderConstruction()) pSite->AddConstructionWork(3 << 16);
            if (t % 25 == 0) {
                gPlayerManager.GetPlayer(0)->EarnForDamage(int32_t(65536 + 997 * t), float(t % 60));
                gPlayerManager.GetPlayer(1)->EarnForKill(int32_t(40000 + 31 * t));
                gPlayerManager.GetPlayer(1)->EarnForPeasantDamage(int32_t(65536 * 3), float(t % 120));
            }
            if (t % 300 == 150) {
                gPlayerManager.GetPlayer(0)->RemoveYinPoints(4);
                gPlayerManager.GetPlayer(1)->RemoveYangPoints(3);
            }
            if (t == 10) pOther->StartResearch(3);
            if (t == 20 || t == 21) pStable->AddHorse(gUnitManager.GetUnitByIndex(1999));
            if (t == 60 || t == 90) pStable->ReleaseStabledUnit();
            if (t == 30 && expansion) {
                Building* pO = gBuildingManager.GetBuildingByHandle(otherHandle, 0);
                if (pO) pO->StartTransform();
            }
            if (t == 100) pHut->SetOwner(1);
            if (t == 150) gBuildingManager.ChangeOwner(pHut, 0);
            if (t == 200) pHut->SetState(kBuildingDestroyed);
            if (t == 400) pSecondHut->SetState(kBuildingDestroyed); // player 0 has no hut: exposed
            if (t == 900) Create(6, 0, 1, 30.0f, 30.0f);            // covered again
            if (t % 40 == 0) pTower->AddTowerPower(-20000);
            Turn();
            gPlayerManager.Update(gGameTimer.GetGameTime());
            TurnImage image;
            image.m_Checksum = gBuildingManager.ComputeSyncChecksum(0);
            for (auto* n = gBuildingManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
                BuildingSyncRecord record;
                record.Fill(*n->m_Data);
                uint8_t bytes[kBuildingSyncRecordSize];
                record.Write(bytes);
                image.m_Records.insert(image.m_Records.end(), bytes, bytes + kBuildingSyncRecordSize);
            }
            image.m_BuildingDraws = gBuildingRand.GetDrawCount();
            image.m_InitDraws = gInitRand.GetDrawCount();
            for (int32_t id : kImagedPlayers) AddPlayerImage(id, image.m_Players);
            images.push_back(std::move(image));
        }
        return images;
    }

    // The first difference: turn, the building's handle (the record's first word) and byte.
    static std::string Compare(const std::vector<TurnImage>& a, const std::vector<TurnImage>& b) {
        for (size_t t = 0; t < a.size(); ++t) {
            if (a[t].m_Checksum != b[t].m_Checksum) return "turn " + std::to_string(t) + ": checksum";
            if (a[t].m_BuildingDraws != b[t].m_BuildingDraws || a[t].m_InitDraws != b[t].m_InitDraws)
                return "turn " + std::to_string(t) + ": draw counts";
            if (a[t].m_Records.size() != b[t].m_Records.size()) return "turn " + std::to_string(t) + ": record count";
            for (size_t i = 0; i < a[t].m_Players.size(); ++i)
                if (a[t].m_Players[i] != b[t].m_Players[i])
                    return "turn " + std::to_string(t) + ", player " + std::to_string(kImagedPlayers[i / kPlayerWords]) +
                           ", word " + std::to_string(i % kPlayerWords);
            for (size_t i = 0; i < a[t].m_Records.size(); ++i)
                if (a[t].m_Records[i] != b[t].m_Records[i]) {
                    const size_t start = i - i % kBuildingSyncRecordSize;
                    uint32_t handle;
                    std::memcpy(&handle, &a[t].m_Records[start], 4);
                    return "turn " + std::to_string(t) + ", handle " + std::to_string(handle) + ", byte " +
                           std::to_string(i - start);
                }
        }
        return "";
    }

    void TearDown() override {
        gPlayerManager.m_WorldRules = m_SavedWorldRules;
        BuildingWorld::TearDown();
    }

    LocalNoise m_Noise;
    PlayerWorldRules m_SavedWorldRules = gPlayerManager.m_WorldRules;
};

TEST_F(BuildingDeterminismTest, RunsUnderOtherLocalStateAgreeTurnByTurn) {
    for (int expansion : {0, 1}) {
        const std::vector<TurnImage> reference = Run({0, 0, 0}, expansion, 2000);
        // The scripted game does something: units trained, a site finished, horses let out,
        // points earned, a player exposed and covered again.
        EXPECT_GE(gPlayerManager.GetStat(0, kStatUnitsTrained), 15u);
        const auto word = [&](int turn, size_t player, size_t w) { return reference[size_t(turn)].m_Players[player * kPlayerWords + w]; };
        EXPECT_GT(word(140, 0, 6), 0u) << "player 0 earns yin";
        EXPECT_GT(word(140, 1, 7), 0u) << "player 1 earns yang";
        EXPECT_EQ(word(140, 0, 7), 0u);
        EXPECT_EQ(word(120, 1, 8), 1u) << "player 1 holds a hut";
        EXPECT_EQ(word(160, 1, 8), 2u) << "player 1 lost it: counting down";
        EXPECT_EQ(word(300, 1, 8), 3u) << "player 1 exposed";
        EXPECT_EQ(word(390, 0, 8), 1u);
        EXPECT_EQ(word(420, 0, 8), 2u);
        EXPECT_EQ(word(800, 0, 8), 3u) << "player 0 exposed";
        EXPECT_EQ(word(1000, 0, 8), 1u) << "player 0 covered by a new hut";
        EXPECT_GE(word(1999, 1, 12 + kStatTechniques), 1u) << "player 1 researched";
        m_Noise.m_Calls = 0;
        EXPECT_GT(reference.back().m_BuildingDraws, 0u);
        const Variant kVariants[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
        for (const Variant& v : kVariants) {
            const std::vector<TurnImage> again = Run(v, expansion, 2000);
            EXPECT_EQ(Compare(reference, again), "") << "local " << v.localPlayer << " selected " << v.selectHall
                                                     << " hooks " << v.noisyPresentation << " expansion " << expansion;
        }
        EXPECT_GT(m_Noise.m_Calls, 2000); // the hooks were called every turn
    }
}

} // namespace building_determinism_test
