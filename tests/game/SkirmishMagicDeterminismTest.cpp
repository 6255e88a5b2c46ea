// Towers, splashes, magic objects, gear and selections decide the same game however the frames
// fall and whoever sits at the machine: a skirmish where both sides' watchtowers charge and
// strike, splashes land among the armies, shrines are made, worn down and taken away, gear is
// switched on and player 0's selections and groups change, played with frames 100 ms apart, at
// irregular times, from player 1's seat, and by a second program, gives on every turn the same
// sync value, the same test-side hash of every magic object, gear item and watchtower field, the
// same replicated selections and groups, and the same draws of the synchronised streams.
#include "SkirmishFixture.h"

#include "buildings/AreaDamage.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "support/RunCommand.h"
#include "units/MagicObjectManager.h"
#include "units/PlayerSelections.h"
#include "units/Projectile.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace skirmish_magic_determinism_test {

using skirmish_test::Skirmish;

constexpr uint32_t kTurns = 900;

// FNV-1a over words.
struct Hash {
    uint64_t m_Value = 1469598103934665603ull;
    void Add(uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            m_Value ^= (word >> (8 * i)) & 0xFF;
            m_Value *= 1099511628211ull;
        }
    }
    void Add(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        Add(bits);
    }
};

// Every magic object (slot order of the active list), gear item and watchtower field, and the
// replicated selections and groups of every player.
uint64_t MagicHash() {
    Hash h;
    for (auto* n = gMagicObjectManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        const MagicObject& o = *n->m_Data;
        h.Add(uint32_t(o.GetHandle()));
        h.Add(uint32_t(o.GetType()));
        h.Add(uint32_t(o.GetPlayer()));
        h.Add(uint32_t(o.m_HitPoints));
        h.Add(uint32_t(o.IsDestroyed()));
        h.Add(o.m_CreationTime);
        h.Add(o.m_Position.x), h.Add(o.m_Position.y), h.Add(o.m_Position.z);
    }
    for (auto* n = gRiziruGearManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        // Its slot too: a second game in one program takes the same slots as the first.
        const RiziruGear& g = *n->m_Data;
        h.Add(gRiziruGearManager.GetSlotIndex(&g));
        h.Add(uint32_t(g.m_GearType));
        h.Add(g.m_UnitHandle);
        h.Add(uint32_t(g.m_Active));
    }
    for (int player = 0; player < 4; ++player) {
        K_List<Building*>::Node* cursor = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(player, cursor); b;
             b = gBuildingManager.GetNextPlayerBuilding(player, cursor)) {
            if (!b->IsWatchtower(0)) continue;
            h.Add(uint32_t(b->GetHandle()));
            h.Add(uint32_t(b->m_TowerPower));
            h.Add(uint32_t(b->m_TowerStrikePending));
            h.Add(uint32_t(b->m_TowerStrikeTime));
            h.Add(b->m_Occupant);
            h.Add(uint32_t(b->m_HitPoints));
        }
    }
    PlayerSelections& selections = gSelectionManager.GetPlayerSelections();
    for (int player = 0; player < int(kSelectionPlayerCount); ++player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = selections.GetFirstSelectedUnit(player, cursor); p; p = selections.GetNextSelectedUnit(player, cursor)) {
            h.Add(uint32_t(p->GetHandle()));
            h.Add(uint32_t(selections.GetUnitGroup(p)));
        }
    }
    return h.m_Value;
}

std::vector<uint32_t> Draws() {
    std::vector<uint32_t> draws;
    for (K_Random* p : {&gInitRand, &gAIRand, &gBuildingRand, &gMiscRand, &gHorseRand, &gObjectRand,
                        &gProjectileRand, &gUnitRand, &gWeatherRand, &gMagicRand, &gModelRand})
        draws.push_back(p->GetDrawCount());
    return draws;
}

struct Game {
    std::vector<uint32_t> m_Sync;
    std::vector<uint64_t> m_Hash;
    std::vector<uint32_t> m_Draws; // at the end
    uint32_t m_Strikes = 0, m_ObjectsMade = 0, m_ObjectsGone = 0, m_GearOn = 0;
    bool operator==(const Game& o) const {
        return m_Sync == o.m_Sync && m_Hash == o.m_Hash && m_Draws == o.m_Draws && m_Strikes == o.m_Strikes &&
               m_ObjectsMade == o.m_ObjectsMade && m_ObjectsGone == o.m_ObjectsGone && m_GearOn == o.m_GearOn;
    }
};

class SkirmishMagic : public Skirmish {
protected:
    static Unit* FirstStanding(int player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (!p->IsDeadOrDying() && !p->IsPeasant()) return p;
        return nullptr;
    }
    // A complete watchtower of the player's clan 6 units from the unit, on the ground.
    static Building* TowerBeside(int player, const Unit& near) {
        const int32_t clan = gPlayerManager.GetPlayer(player)->GetClan();
        const int32_t type = clan == 2 ? 53 : clan == 3 ? 39 : clan == 5 ? 66 : 13;
        Building* p = gBuildingManager.CreateBuilding(type, player, -1, kBuildingUnderConstruction);
        if (!p) return nullptr;
        const float x = near.m_Position.x + (player == 0 ? 6.0f : -6.0f), y = near.m_Position.y;
        p->SetPosition(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
        p->AddConstructionWork(IntToFixed(p->GetMaxHitPoints()));
        return p;
    }

    Game PlayOut(int32_t localPlayer, const std::vector<int>& steps) {
        Game game;
        StartSkirmish();
        gPlayerManager.SetLocalPlayerId(localPlayer);
        Unit* pLeft = FirstStanding(0);
        Unit* pRight = FirstStanding(1);
        EXPECT_TRUE(pLeft && pRight);
        if (!pLeft || !pRight) return game;
        std::vector<uint32_t> towers;
        for (auto [player, pNear] : {std::pair<int, Unit*>{0, pRight}, {1, pLeft}})
            if (Building* p = TowerBeside(player, *pNear)) towers.push_back(uint32_t(p->GetHandle()));
        EXPECT_EQ(towers.size(), 2u);
        std::vector<uint32_t> shrines;
        PlayerSelections& selections = gSelectionManager.GetPlayerSelections();
        K_Quaternion identity;
        identity.SetIdentity();

        for (uint32_t t = 1; t <= kTurns && gInGameMarker.IsSet(); ++t) {
            // Each side sends its soldiers at the other's first one now and then.
            if (t % 150 == 1) {
                for (int side = 0; side < 2; ++side) {
                    Unit* pTarget = FirstStanding(1 - side);
                    K_List<Unit*>::Node* cursor = nullptr;
                    for (Unit* p = gUnitManager.GetFirstPlayerUnit(side, cursor); p && pTarget;
                         p = gUnitManager.GetNextPlayerUnit(side, cursor))
                        if (!p->IsPeasant()) p->OrderAttack(pTarget, 1, 0, kOrderModeNormal, 0);
                }
            }
            // The towers use their power when they can.
            if (t % 40 == 20)
                for (uint32_t handle : towers)
                    if (Building* p = gBuildingManager.GetBuildingByHandle(handle, 0); p && !p->IsFree() && p->CanUsePower()) {
                        p->UsePower();
                        ++game.m_Strikes;
                    }
            // Shrines of player 1 among player 0's army, worn down by splashes; one taken away.
            if (t % 100 == 10) {
                if (Unit* p = FirstStanding(0)) {
                    const K_Vector3 at(p->m_Position.x + 3.0f, p->m_Position.y + 3.0f, 0.0f);
                    if (MagicObject* o = gMagicObjectManager.CreateMagicObject(1, 1, identity, at, -1)) {
                        shrines.push_back(uint32_t(o->GetHandle()));
                        ++game.m_ObjectsMade;
                    }
                }
            }
            if (t % 60 == 30) {
                if (Unit* pFirer = FirstStanding(1)) {
                    if (Unit* pTarget = FirstStanding(0)) {
                        AttackInfo splash;
                        splash.m_Damage = 12.0f;
                        splash.m_DamageKind = 0;
                        splash.m_SplashRadius = 6.0f;
                        splash.m_SplashHurtsAllies = 0;
                        ApplyAreaDamage(pTarget->m_Position, nullptr, pFirer, splash);
                    }
                }
            }
            // The newest standing shrine taken away (its time is up).
            if (t == 450)
                for (auto it = shrines.rbegin(); it != shrines.rend(); ++it)
                    if (MagicObject* o = GetLiveMagicObject(*it, 0)) {
                        gMagicObjectManager.RemoveMagicObject(o);
                        ++game.m_ObjectsGone;
                        break;
                    }
            // Gear on for every unit carrying any, once.
            if (t == 25) {
                for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
                    if (n->m_Data->GetRiziruGear(0) && n->m_Data->CanToggleRiziruGear()) {
                        n->m_Data->ToggleRiziruGear(1);
                        ++game.m_GearOn;
                    }
            }
            // Player 0's replicated selection and groups.
            if (t % 90 == 45) {
                selections.ClearPlayerSelection(0);
                K_List<Unit*>::Node* cursor = nullptr;
                int k = 0;
                for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor))
                    if ((k++ + int(t / 90)) % 2 == 0) selections.AddToPlayerSelection(0, p);
                selections.ApplyAssignGroup(0, int(t / 90) % 10);
            }
            if (t % 90 == 80) selections.ApplySelectGroup(0, 1);

            game.m_Sync = Play(t, steps, game.m_Sync);
            game.m_Hash.push_back(MagicHash());
        }
        game.m_Draws = Draws();
        gPlayerManager.SetLocalPlayerId(0);
        EndGame();
        return game;
    }
};

// The second program's half of the next test: plays the game with frames 100 ms apart and
// writes each turn's sync value and hash, a pair a line, to the file the environment names.
TEST_F(SkirmishMagic, DISABLED_PlaysTheMagicGameForAFirstProgram) {
    const char* out = std::getenv("KAIDOMAR_TEST_MAGIC_OUT");
    if (!out) FAIL() << "only run by TowersSplashesObjectsGearAndSelectionsPlayAlike";
    const Game game = PlayOut(0, {100});
    std::ofstream file(out);
    for (size_t t = 0; t < game.m_Sync.size() && t < game.m_Hash.size(); ++t) file << game.m_Sync[t] << " " << game.m_Hash[t] << "\n";
}

TEST_F(SkirmishMagic, TowersSplashesObjectsGearAndSelectionsPlayAlike) {
    const Game first = PlayOut(0, {100});
    ASSERT_EQ(first.m_Hash.size(), size_t(kTurns)) << "the game ended early";
    EXPECT_GT(first.m_Strikes, 0u) << "no tower struck";
    EXPECT_GT(first.m_ObjectsMade, 2u);
    EXPECT_EQ(first.m_ObjectsGone, 1u);
    EXPECT_GT(first.m_GearOn, 0u) << "no unit switched its gear on";
    auto compare = [&](const Game& other, const char* what) {
        ASSERT_EQ(other.m_Sync.size(), first.m_Sync.size()) << what;
        ASSERT_EQ(other.m_Hash.size(), first.m_Hash.size()) << what;
        for (size_t t = 0; t < first.m_Sync.size(); ++t) {
            ASSERT_EQ(other.m_Sync[t], first.m_Sync[t]) << what << ": turn " << t + 1;
            ASSERT_EQ(other.m_Hash[t], first.m_Hash[t]) << what << ": turn " << t + 1;
        }
        EXPECT_EQ(other.m_Draws, first.m_Draws) << what;
        EXPECT_TRUE(other == first) << what;
    };
    compare(PlayOut(0, {100}), "a second run");
    compare(PlayOut(0, {7, 33, 100, 1, 50, 16}), "frames at irregular times");
    compare(PlayOut(1, {60, 20}), "player 1's seat");

    const std::string out = s_pGame->Native("magic-sync.txt");
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    std::string output;
    const int code = testing_support::RunCommand(
        "KAIDOMAR_TEST_MAGIC_OUT=" + skirmish_test::Quote(out) + " " +
            testing_support::kOneTestOfItsOwn + skirmish_test::Quote(self) +
            " --gtest_also_run_disabled_tests --gtest_filter=SkirmishMagic.DISABLED_PlaysTheMagicGameForAFirstProgram 2>&1",
        &output);
    ASSERT_EQ(code, 0) << output;
    std::ifstream file(out);
    size_t t = 0;
    for (uint32_t sync; file >> sync; ++t) {
        uint64_t hash = 0;
        file >> hash;
        ASSERT_LT(t, first.m_Sync.size()) << output;
        ASSERT_EQ(sync, first.m_Sync[t]) << "the other program's turn " << t + 1;
        ASSERT_EQ(hash, first.m_Hash[t]) << "the other program's turn " << t + 1;
    }
    EXPECT_EQ(t, first.m_Sync.size()) << output;
}

} // namespace skirmish_magic_determinism_test
