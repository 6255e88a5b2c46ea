// Game commands written as the local player writes them, executed in the started demo skirmish's
// turns by the simulation's own answers: attacks on a building and on a point, a hero summoned
// at the keep, signals to an allied computer player and the marker the local player sees.
#include "SkirmishFixture.h"

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "buildings/KeepManager.h"
#include "database/DatLoader.h"
#include "net/CommandSeams.h"

#include <string>
#include <vector>

namespace skirmish_test {

namespace {

// The signal markers the commands showed the local player.
class ShownCommands : public CommandPresentation {
public:
    void PlaceSignalMarker(int fight, float, float, float) override { m_Markers.push_back(fight); }
    std::vector<int> m_Markers;
};

Unit* FirstSoldier(int32_t player) {
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (!p->IsDeadOrDying() && !p->IsPeasant() && p->IsMeleeAttacker()) return p;
    return nullptr;
}

// A complete building of the type for the player, beside player 0's start.
Building* MakeBuildingNearHome(int32_t player, int32_t type, float dx, float dy) {
    const K_Vector3 start = gPlayerManager.GetPlayer(0)->GetStartPosition();
    Building* b = gBuildingManager.CreateBuilding(type, player, -1, kBuildingUnderConstruction);
    if (!b) return nullptr;
    const float x = start.x + dx, y = start.y + dy;
    b->SetPosition(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
    b->AddConstructionWork(IntToFixed(b->GetMaxHitPoints()));
    return b->IsComplete() ? b : nullptr;
}

// The unit's attack order, wherever it stands among its orders (a move to the target serves it).
const UnitOrder* AttackOrder(const Unit* pUnit) {
    for (uint32_t i = 0; i < pUnit->GetOrderCount(); ++i)
        if (const UnitOrder* p = pUnit->GetOrderByIndex(i); p && p->m_Type == UnitOrders_Attack) return p;
    return nullptr;
}

} // namespace

// A close-combat soldier of the local player, selected by command, takes each attack command:
// on the other side's building it attacks that building (walking up to it first); on a point of
// the ground, with no ranged weapon to strike it, it walks there.
TEST_F(Skirmish, AttackCommandsOrderTheSelectedSoldierAtTheTarget) {
    StartSkirmish(0);
    Unit* pSoldier = FirstSoldier(0);
    ASSERT_NE(pSoldier, nullptr);
    ASSERT_EQ(pSoldier->m_RangedWeapon, 0);
    Building* pEnemyHut = MakeBuildingNearHome(1, AIHutType(gPlayerManager.GetPlayer(1)->GetClan()), 16.0f, 12.0f);
    ASSERT_NE(pEnemyHut, nullptr);
    const K_Vector3 point(pSoldier->m_Position.x + 6.0f, pSoldier->m_Position.y - 4.0f, 0.0f);
    struct Case {
        const char* m_pName;
        void (*m_pWrite)(Building* pTarget, const K_Vector3& point);
        bool m_Attacks; // an attack order on the building; else a move to the point
    };
    const Case cases[] = {
        {"a building", [](Building* p, const K_Vector3&) { gNetCommands.WriteBuildingTargetCommand(0, p, p->m_Position.x, p->m_Position.y, 1); },
         true},
        {"a point", [](Building*, const K_Vector3& a) { gNetCommands.WriteAttackPositionCommand(0, a.x, a.y); }, false},
    };
    uint32_t turn = gSyncChecksumRing.GetLastTurn();
    for (const Case& c : cases) {
        pSoldier->ClearOrders();
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectUnit(pSoldier->GetHandle());
        c.m_pWrite(pEnemyHut, point);
        for (int i = 0; i < 40 && pSoldier->GetCurrentOrderType() != UnitOrders_Move; ++i) Play(++turn, {100});
        ASSERT_EQ(pSoldier->GetCurrentOrderType(), UnitOrders_Move) << c.m_pName;
        const UnitOrder* pAttack = AttackOrder(pSoldier);
        ASSERT_EQ(pAttack != nullptr, c.m_Attacks) << c.m_pName;
        if (c.m_Attacks) {
            EXPECT_EQ(pAttack->m_Params[2], kObjectKindBuilding) << c.m_pName;
            EXPECT_EQ(uint32_t(pAttack->m_Params[3]), uint32_t(pEnemyHut->GetHandle())) << c.m_pName;
        } else {
            const UnitOrder* pMove = pSoldier->GetCurrentOrder();
            EXPECT_FLOAT_EQ(pMove->GetParamFloat(0), point.x) << c.m_pName;
            EXPECT_FLOAT_EQ(pMove->GetParamFloat(1), point.y) << c.m_pName;
        }
    }
}

// A hero slot of the keep's owner, asked for by command: the keep makes the hero and the owner
// pays; a type that is none of the owner's hero slots makes nothing.
TEST_F(Skirmish, AKeepCommandSummonsAHeroOfTheOwnersSlots) {
    StartSkirmish(0);
    Building* pKeep = MakeCompleteBuilding(5, 24.0f, 24.0f);
    ASSERT_NE(pKeep, nullptr);
    ASSERT_EQ(gKeepManager.GetKeep(0), uint32_t(pKeep->GetHandle()));
    std::vector<int32_t> heroes;
    for (int32_t type : {54, 1, 2, 25, 26, 44, 45, 52, 53})
        if (gDatLoader.FindUnitsRecord(type) && !gUnitManager.HasUnitOfType(0, type)) heroes.push_back(type);
    ASSERT_GE(heroes.size(), 2u) << "the demo has too few unit types";
    gKeepManager.m_HeroType[0 * kHeroSlots + 1] = heroes[0];
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    pPlayer->RaiseRiceLimit(100000);
    pPlayer->RaiseWaterLimit(100000);
    pPlayer->SetRice(50000);
    pPlayer->SetWater(50000);
    pPlayer->AddToYinPoints(1000);
    pPlayer->AddToYangPoints(1000);
    struct Case {
        int32_t m_Type;
        bool m_Made;
    };
    const Case cases[] = {{heroes[1], false}, {heroes[0], true}};
    const uint32_t rice = pPlayer->GetRice();
    for (const Case& c : cases) gNetCommands.WriteKeepProduction(c.m_Type, pKeep);
    uint32_t turn = gSyncChecksumRing.GetLastTurn();
    for (int i = 0; i < 40 && !gUnitManager.HasUnitOfType(0, heroes[0]); ++i) Play(++turn, {100});
    for (const Case& c : cases)
        EXPECT_EQ(gUnitManager.HasUnitOfType(0, c.m_Type) != 0, c.m_Made) << "unit type " << c.m_Type;
    EXPECT_LT(pPlayer->GetRice(), rice) << "the hero was free";
}

// A look-here or fight-here signal reaches the sender's allied computer player, and the local
// sender sees its marker; an enemy computer hears nothing.
TEST_F(Skirmish, ASignalReachesAnAlliedComputerAndShowsItsMarker) {
    StartSkirmish(0);
    AI* pAI = gAIManager.GetAI(1);
    ASSERT_NE(pAI, nullptr);
    ShownCommands shown;
    CommandPresentation* pBefore = gpCommandPresentation;
    SetCommandPresentation(&shown);
    struct Case {
        int m_Fight;
        bool m_Allied;
    };
    const Case cases[] = {{0, false}, {0, true}, {1, true}};
    uint32_t turn = gSyncChecksumRing.GetLastTurn();
    // A point of the minimap that the computer player finds on its map.
    float u = -1.0f, v = -1.0f;
    for (int i = 0; i < 100 && u < 0.0f; ++i) {
        for (float a = 0.05f; a < 1.0f && u < 0.0f; a += 0.1f)
            for (float b = 0.05f; b < 1.0f && u < 0.0f; b += 0.1f)
                if (pAI->FindSignalSector(a, b) != kAINoSector) {
                    u = a;
                    v = b;
                }
        if (u < 0.0f) Play(++turn, {100});
    }
    ASSERT_GE(u, 0.0f) << "no point of the minimap lies in the computer player's sectors";
    for (const Case& c : cases) {
        Player* pLocal = gPlayerManager.GetPlayer(0);
        Player* pOther = gPlayerManager.GetPlayer(1);
        if (c.m_Allied) {
            pLocal->SetAlly(1);
            pOther->SetAlly(0);
        } else {
            pLocal->ClearAlly(1);
            pOther->ClearAlly(0);
        }
        const uint32_t heard = pAI->GetCounter(kCounterAllySignals);
        const size_t markers = shown.m_Markers.size();
        if (c.m_Fight)
            gNetCommands.WriteFightHereSignal(u, v);
        else
            gNetCommands.WriteLookHereSignal(u, v);
        for (int i = 0; i < 40 && shown.m_Markers.size() == markers; ++i) Play(++turn, {100});
        EXPECT_EQ(pAI->GetCounter(kCounterAllySignals), heard + (c.m_Allied ? 1u : 0u))
            << (c.m_Fight ? "fight" : "look") << (c.m_Allied ? ", allied" : ", enemy");
        ASSERT_EQ(shown.m_Markers.size(), markers + 1);
        EXPECT_EQ(shown.m_Markers.back(), c.m_Fight);
    }
    SetCommandPresentation(pBefore);
}

} // namespace skirmish_test
