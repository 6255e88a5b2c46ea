// Wild horses, animals and creatures: the reactions to the units around them, the pets that
// follow a tamer and wait at the building it enters, creatures wandering and flying kinds
// roaming away from the edges, with each behaviour's draws from the horse stream; captives and
// spell casting.
#include "UnitCombatWorld.h"

#include "buildings/PlayerManager.h"
#include "k_standard/K_Fixed.h"
#include "net/NetCommandExecute.h"
#include "units/UnitSyncImage.h"
#include "units/Unit_Horse.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace unit_combat_world;

namespace unit_wildlife_test {

// Type 30 hunts, type 3 scares horses; a tamer of type 54 leads up to the limit set here.
class WildCombat : public CombatFake {
public:
    int IsHunterType(int32_t type) override { return type == 30; }
    int IsHorseScaringType(int32_t type) override { return type == 3; }
    int32_t GetTameLimit(int32_t) override { return m_TameLimit; }
    int32_t m_TameLimit = 5;
};

class Points : public HorseWorldSeam {
public:
    int PickWanderPoint(Unit*, K_Vector3& out) override {
        if (!m_Found) return 0;
        out = K_Vector3(40.0f, 45.0f, 0.0f);
        return 1;
    }
    int m_Found = 1;
};

class Spawns : public SpecialManagerSeam {
public:
    int32_t GetSpawnCount(Unit*) override { return m_Count; }
    int32_t m_Count = 0;
};

class UnitWildlife : public CombatWorld {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        CombatWorld::AddData(writer, units);
        for (int32_t id : {34, 54, 56, 58, 129, 133}) units.push_back(unit_test_world::UnitRow(id, 1, 0, 100));
        units.push_back(unit_test_world::UnitRow(142, 1, 0, 100));
        units.back().m_FollowerCapacity = 3; // leads up to three followers
        // Pets walk every 4 s plus up to 3 s.
        std::vector<Data_WorldVariables> world(1);
        world[0] = Data_WorldVariables{};
        world[0].m_Open2 = 4;
        world[0].m_Open3 = 3;
        writer.SetTableRows(kDat_WorldVariables, world);
        // Creature kinds 12, 13, 14 (types 55, 56, 58) name ambient rows 1, 2, 3: a walker with
        // a spread of 2 s and a flee radius of 8, one that never wanders, a flyer.
        std::vector<Data_Creatures> creatures;
        for (int32_t kind = 12; kind <= 14; ++kind) creatures.push_back(Data_Creatures{kind, kind - 11});
        writer.SetTableRows(kDat_Creatures, creatures);
        std::vector<Data_AmbientLife> life(4);
        for (int32_t row = 0; row < 4; ++row) {
            life[size_t(row)] = Data_AmbientLife{};
            life[size_t(row)].m_Id = row;
            life[size_t(row)].m_Open4 = 6;
            life[size_t(row)].m_Open6 = 8.0f;
        }
        life[1].m_Open5 = 2;
        life[2].m_Open4 = -1;
        life[3].m_Open19 = 1;
        writer.SetTableRows(kDat_AmbientLife, life);
        // Spell 4: range 5, 10 stamina, needs a target, cast with animation 0.
        std::vector<Data_Spells> spells(1);
        spells[0] = Data_Spells{};
        spells[0].m_Id = 4;
        spells[0].m_Range = 5.0f;
        spells[0].m_StaminaCost = 10;
        spells[0].m_NeedsTarget = 1;
        spells[0].m_CastState = 0;
        writer.SetTableRows(kDat_Spells, spells);
    }
    // Every clan's units reach 4 further from a watchtower (the column holds a float's bits).
    void ChangeClans(std::vector<Data_Clans>& clans) override {
        const float bonus = 4.0f;
        for (Data_Clans& c : clans) std::memcpy(&c.m_TowerRangeBonus, &bonus, sizeof bonus);
    }
    void SetUp() override {
        CombatWorld::SetUp();
        gCombatSeams.m_pCombat = &m_Wild;
        gHorseSeams.m_pWorld = &m_Points;
        gUnitSeams.m_pSpecialManagers = &m_Spawns;
    }
    void TearDown() override {
        ResetHorseSeams();
        gPlayerManager.m_Settings.m_Expansion = 0;
        CombatWorld::TearDown();
    }
    static int32_t BaseState(const Unit* pUnit) {
        return pUnit->m_OrderHandler.GetBaseOrder()->m_Order.m_Params[1];
    }
    static int IsFollowing(const Unit* pPet, const Unit* pTamer) {
        if (pPet->GetClaimer() != pTamer) return 0;
        int listed = 0;
        for (auto* p = pTamer->m_Followers.GetHeadNode(); p; p = p->m_pNext) listed += p->m_Data == pPet;
        return listed == 1;
    }
    Unit* TamedPet(Unit* pTamer, float x, float y) {
        Unit* pPet = Create(82, 9, x, y);
        EXPECT_EQ(pPet->AnimalReact(), 1);
        EXPECT_TRUE(IsFollowing(pPet, pTamer));
        return pPet;
    }

    WildCombat m_Wild;
    Points m_Points;
    Spawns m_Spawns;
};

TEST_F(UnitWildlife, HorsesAndCreaturesFleeOnlyFromWhatIsInsideTheirSquare) {
    struct Case {
        int32_t m_Type;   // the animal at (50, 50)
        int32_t m_Other;  // the unit near it, dx along x
        float m_Dx;
        int m_Attacking;
        int m_Claimed;
        int m_Reacts;
    };
    const Case cases[] = {
        {81, 30, 9.0f, 1, 0, 1}, {81, 30, 11.0f, 1, 0, 0}, {81, 1, 5.0f, 0, 0, 0},
        {81, 3, 5.0f, 0, 0, 1},  {81, 81, 5.0f, 0, 0, 0},  {81, 30, 5.0f, 1, 1, 0},
        {55, 1, 7.0f, 0, 0, 1},  {55, 1, 9.0f, 0, 0, 0},  {55, 56, 2.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_Type << " near " << c.m_Other << " at " << c.m_Dx);
        Unit* pAnimal = Create(c.m_Type, 9, 50.0f, 50.0f);
        Unit* pOther = Create(c.m_Other, 0, 50.0f + c.m_Dx, 50.0f);
        Unit* pCatcher = c.m_Claimed ? Create(5, 0, 30.0f, 30.0f) : nullptr;
        if (pCatcher) pCatcher->ClaimHorse(pAnimal);
        if (c.m_Attacking) {
            ASSERT_EQ(pOther->OrderAttackPoint(90.0f, 90.0f, 1, 1, 0, 0), 1);
        }
        const uint32_t horseDraws = gHorseRand.GetDrawCount();
        const uint32_t unitDraws = gUnitRand.GetDrawCount();
        const int reacted = c.m_Type == 81 ? pAnimal->HorseReact() : pAnimal->CreatureReact();
        EXPECT_EQ(reacted, c.m_Reacts);
        EXPECT_EQ(pAnimal->GetCurrentOrderType() == UnitOrders_Move, c.m_Reacts == 1);
        // Reacting draws nothing; the flight draws its distance and calm-down from the units'.
        EXPECT_EQ(gHorseRand.GetDrawCount(), horseDraws);
        EXPECT_EQ(gUnitRand.GetDrawCount() - unitDraws, c.m_Reacts ? 2u : 0u);
        if (c.m_Reacts) {
            EXPECT_LT(pAnimal->GetCurrentOrder()->GetParamFloat(0), 50.0f); // away
        }
        for (Unit* p : {pAnimal, pOther, pCatcher})
            if (p) gUnitManager.FreeUnit(p);
    }
}

TEST_F(UnitWildlife, AnAnimalAttacksAHunterFirstAndJoinsATamerWithRoom) {
    // A hunter and a tamer both near: the hunter is attacked, whichever is nearer.
    Unit* pPet = Create(82, 9, 50.0f, 50.0f);
    Unit* pHunter = Create(30, 0, 58.0f, 50.0f);
    Unit* pTamer = Create(54, 1, 52.0f, 50.0f);
    ASSERT_EQ(pPet->AnimalReact(), 1);
    ASSERT_EQ(pPet->GetCurrentOrderType(), UnitOrders_Attack);
    EXPECT_EQ(uint32_t(pPet->GetCurrentOrder()->m_Params[3]), HandleOf(pHunter));
    EXPECT_EQ(pPet->GetClaimer(), nullptr);
    gUnitManager.FreeUnit(pHunter);
    gUnitManager.FreeUnit(pPet);

    // Tamed: the tamer's player's, following it, base state 27. At most 2 followers, and no
    // more than the type's limit.
    struct Case {
        int32_t m_Limit;
        int m_Tamed; // of three animals in a row
    };
    for (const Case& c : {Case{5, 2}, Case{1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.m_Limit);
        m_Wild.m_TameLimit = c.m_Limit;
        int tamed = 0;
        std::vector<Unit*> pets;
        for (int i = 0; i < 3; ++i) {
            Unit* p = Create(i == 2 ? 133 : 82, 9, 48.0f, 50.0f + float(i));
            pets.push_back(p);
            if (!p->AnimalReact()) {
                EXPECT_EQ(p->m_Player, 9);
                continue;
            }
            ++tamed;
            EXPECT_TRUE(IsFollowing(p, pTamer));
            EXPECT_EQ(p->m_Player, 1);
            EXPECT_EQ(BaseState(p), 27);
            EXPECT_EQ(p->AnimalReact(), 0); // a tamed animal no longer reacts
        }
        EXPECT_EQ(tamed, c.m_Tamed);
        EXPECT_EQ(pTamer->m_Followers.GetCount(), uint32_t(c.m_Tamed));
        for (Unit* p : pets) gUnitManager.FreeUnit(p);
        EXPECT_EQ(pTamer->m_Followers.GetCount(), 0u);
    }
}

TEST_F(UnitWildlife, TheHuntingAnimalAttacksTheNearestStranger) {
    Unit* pHunter = Create(129, 9, 50.0f, 50.0f);
    Unit* pOtherAnimal = Create(82, 9, 51.0f, 50.0f);
    Unit* pKin = Create(129, 9, 52.0f, 50.0f);
    EXPECT_EQ(pHunter->HunterAnimalReact(), 0);
    Unit* pFar = Create(1, 0, 58.0f, 50.0f);
    Unit* pNear = Create(1, 2, 50.0f, 54.0f);
    ASSERT_EQ(pHunter->HunterAnimalReact(), 1);
    EXPECT_EQ(uint32_t(pHunter->GetCurrentOrder()->m_Params[3]), HandleOf(pNear));
    (void)pOtherAnimal;
    (void)pKin;
    (void)pFar;
}

TEST_F(UnitWildlife, APetFollowsItsTamerAndWaitsAtTheBuildingItEnters) {
    Turn();
    Unit* pTamer = Create(54, 1, 50.0f, 50.0f);
    // Within 6 it idles; beyond, it walks to the tamer, running beyond 12.
    struct Case {
        float m_Distance;
        int m_Moves;
        int32_t m_Runs;
    };
    for (const Case& c : {Case{4.0f, 0, 0}, Case{8.0f, 1, 0}, Case{14.0f, 1, 1}}) {
        SCOPED_TRACE(c.m_Distance);
        Unit* pPet = TamedPet(pTamer, 47.0f, 50.0f);
        pPet->SetPositionExact(50.0f - c.m_Distance, 50.0f, 0.0f);
        pPet->UpdateAnimalLife(gGameTimer.GetGameTime());
        ASSERT_EQ(pPet->GetCurrentOrderType() == UnitOrders_Move, c.m_Moves == 1);
        if (c.m_Moves) {
            EXPECT_EQ(pPet->GetCurrentOrder()->m_CommandValue, c.m_Runs);
        }
        gUnitManager.FreeUnit(pPet);
    }

    // The tamer's fight: joined while its target has room for another attacker.
    Unit* pEnemy = Create(1, 0, 60.0f, 50.0f);
    for (const int32_t room : {4, 0}) {
        SCOPED_TRACE(room);
        m_Wild.m_MaxAttackers = room;
        Unit* pPet = TamedPet(pTamer, 47.0f, 50.0f);
        ASSERT_EQ(pTamer->OrderAttack(pEnemy, 1, 1, 1, 0), 1);
        pPet->UpdateAnimalLife(gGameTimer.GetGameTime());
        EXPECT_EQ(pPet->HasOrderType(UnitOrders_Attack, 1), room != 0);
        pTamer->ClearOrders();
        gUnitManager.FreeUnit(pPet);
    }

    // Into a building: the pet stays there as the tamer's player's for 60 s, then goes wild.
    Unit* pPet = TamedPet(pTamer, 47.0f, 50.0f);
    pTamer->HandOverFollowers(7);
    EXPECT_EQ(pPet->GetClaimer(), nullptr);
    EXPECT_EQ(pTamer->m_Followers.GetCount(), 0u);
    EXPECT_EQ(pPet->m_Player, 1);
    EXPECT_EQ(BaseState(pPet), 29);
    EXPECT_EQ(pPet->m_HomeBuilding, 7u);
    const uint32_t start = gGameTimer.GetGameTime();
    pPet->UpdateAnimalLife(start);
    pPet->UpdateAnimalLife(start + 60000);
    EXPECT_EQ(BaseState(pPet), 29);
    pPet->UpdateAnimalLife(start + 60001);
    EXPECT_EQ(BaseState(pPet), 25);
    EXPECT_EQ(pPet->m_Player, 9);
    EXPECT_EQ(pPet->m_HomeBuilding, kNoHandle);

    // A tamer's death sets its followers free at once.
    Unit* pOther = TamedPet(pTamer, 47.0f, 52.0f);
    pTamer->Kill();
    pOther->UpdateAnimalLife(gGameTimer.GetGameTime());
    EXPECT_EQ(pOther->GetClaimer(), nullptr);
    EXPECT_EQ(pOther->m_Player, 9);
    EXPECT_EQ(BaseState(pOther), 25);
}

TEST_F(UnitWildlife, WanderingDrawsItsPointThenItsInterval) {
    // The spawn point's random point comes from the seam here, so the draws counted are the
    // behaviour's own: a pet's interval; a creature's spread (none without one); a flyer near
    // an edge x, y, k then its interval; a flyer inside its angle, length and interval.
    struct Case {
        int32_t m_Type;
        float m_X;
        int m_Found;
        uint32_t m_Draws;
        int m_Moves;
    };
    const Case cases[] = {
        {82, 50.0f, 1, 1, 1}, {82, 50.0f, 0, 0, 0}, {55, 50.0f, 1, 1, 1}, {56, 50.0f, 1, 0, 0},
        {58, 10.0f, 1, 4, 1}, {58, 50.0f, 1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_Type << " at " << c.m_X);
        m_Points.m_Found = c.m_Found;
        Unit* pUnit = Create(c.m_Type, 9, c.m_X, 50.0f);
        const uint32_t before = gHorseRand.GetDrawCount();
        const uint32_t now = gGameTimer.GetGameTime();
        if (c.m_Type == 82)
            pUnit->UpdateAnimalLife(now);
        else
            pUnit->UpdateCreatureLife(now);
        EXPECT_EQ(gHorseRand.GetDrawCount() - before, c.m_Draws);
        ASSERT_EQ(pUnit->GetCurrentOrderType() == UnitOrders_Move, c.m_Moves == 1);
        if (c.m_Moves) {
            const float x = pUnit->GetCurrentOrder()->GetParamFloat(0);
            const float y = pUnit->GetCurrentOrder()->GetParamFloat(1);
            if (c.m_Type == 58) {
                EXPECT_GE(x, c.m_X < 22.0f ? 27.0f : 20.0f);
                EXPECT_LE(x, c.m_X < 22.0f ? 73.0f : 80.0f);
                EXPECT_GE(y, 20.0f);
                EXPECT_LE(y, 80.0f);
                EXPECT_GE(pUnit->m_WanderInterval, 2000u);
                EXPECT_LE(pUnit->m_WanderInterval, 8000u);
            } else {
                EXPECT_EQ(x, 40.0f);
                EXPECT_EQ(y, 45.0f);
                const uint32_t low = c.m_Type == 82 ? 4000u : 4000u, high = c.m_Type == 82 ? 7000u : 8000u;
                EXPECT_GE(pUnit->m_WanderInterval, low);
                EXPECT_LE(pUnit->m_WanderInterval, high);
            }
            // No other walk, and no draw, before the interval has passed.
            pUnit->PopOrder();
            const uint32_t drawn = gHorseRand.GetDrawCount();
            if (c.m_Type == 82)
                pUnit->UpdateAnimalLife(now + 1000);
            else if (c.m_Type != 58)
                pUnit->UpdateCreatureLife(now + 1000);
            EXPECT_EQ(gHorseRand.GetDrawCount(), drawn);
        }
        gUnitManager.FreeUnit(pUnit);
    }
}

TEST_F(UnitWildlife, AFlyerHeadingForAnEdgeStopsTwentyShortOfIt) {
    // Facing +x at x = 70, any length of 10..20 would pass 80: it is cut to end on 80 (the
    // turn of up to 30 degrees is taken into account by the length).
    for (int run = 0; run < 20; ++run) {
        Unit* pFlyer = Create(58, 9, 70.0f, 50.0f);
        pFlyer->FaceDirection(K_Vector3(1.0f, 0.0f, 0.0f), 0);
        pFlyer->UpdateCreatureLife(gGameTimer.GetGameTime());
        ASSERT_EQ(pFlyer->GetCurrentOrderType(), UnitOrders_Move);
        EXPECT_NEAR(pFlyer->GetCurrentOrder()->GetParamFloat(0), 80.0f, 1e-3f);
        gUnitManager.FreeUnit(pFlyer);
    }
}

TEST_F(UnitWildlife, ACaptiveIsBoundOnlyInExpansionGamesAndFreedToItsRescuer) {
    // Captives are bound from their base order up.
    const auto bind = [this]() {
        Unit* p = Create(1, 3, 50.0f, 50.0f);
        p->m_OrderHandler.GetBaseOrder()->m_Order.m_Type = UnitOrders_Captive;
        return p;
    };
    // The test soldier's 39 walks; a bound captive stands.
    UnitModelDefinition soldier = unit_test_world::SoldierModel("Soldier");
    for (UnitModelVariant& v : soldier.m_Animations[39].m_Variants) v.m_RootDisplacement = K_Vector3();
    ASSERT_EQ(UnitModel::AddDefinition(soldier), 1);
    Unit* pCaptive = bind();
    Turn();
    EXPECT_EQ(pCaptive->GetCurrentOrderType(), UnitOrders_Idle);

    gPlayerManager.m_Settings.m_Expansion = 1;
    pCaptive = bind();
    Turn();
    EXPECT_EQ(pCaptive->GetCurrentOrderType(), UnitOrders_Captive);
    EXPECT_TRUE(pCaptive->IsSlave());
    Unit* pRescuer = Create(1, 0, 51.5f, 50.0f);
    UnitOrder free{};
    free.m_Type = UnitOrders_FreeCaptive;
    free.m_Mode = kOrderModeNormal;
    free.m_Commanded = 1;
    free.m_Params[0] = int32_t(HandleOf(pCaptive));
    ASSERT_EQ(pRescuer->SetOrder(&free), 1);
    int turns = 0;
    while (pRescuer->GetCurrentOrderType() == UnitOrders_FreeCaptive && turns < 40) {
        Turn();
        ++turns;
    }
    EXPECT_LT(turns, 40);
    EXPECT_GT(turns, 5); // the freeing animation plays out first
    EXPECT_EQ(pCaptive->m_Player, 0);
    EXPECT_EQ(pCaptive->m_Type, 1);
    EXPECT_EQ(pCaptive->GetCurrentOrderType(), UnitOrders_Freed);
    EXPECT_FALSE(pCaptive->IsSlave());
}

// Freeing captives is for units that are neither animals nor creatures, alive and not bound.
TEST_F(UnitWildlife, OnlyALivingFreeUnitThatIsNoAnimalOrCreatureFreesCaptives) {
    gPlayerManager.m_Settings.m_Expansion = 1;
    struct Case {
        int32_t m_Type;
        int m_Bound;
        int m_Dead;
        int m_Frees;
    };
    const Case cases[] = {{1, 0, 0, 1}, {5, 0, 0, 1}, {142, 0, 0, 1}, {79, 0, 0, 0}, {82, 0, 0, 0},
                          {133, 0, 0, 0}, {55, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_Type << " bound " << c.m_Bound << " dead " << c.m_Dead);
        Unit* p = Create(c.m_Type, 0, 50.0f, 50.0f);
        if (c.m_Bound) p->m_OrderHandler.GetBaseOrder()->m_Order.m_Type = UnitOrders_Captive;
        if (c.m_Dead) p->Kill();
        EXPECT_EQ(p->CanFreeCaptives(), c.m_Frees);
        gUnitManager.FreeUnit(p);
    }
}

// The hand-over: in expansion games only, the first follower goes to the target's player,
// follows the target (last in its list) in state 27 with the giver's order mode, and the others
// stay. The follower limit is the type row's word at byte 444.
TEST_F(UnitWildlife, AFollowerIsHandedOverOnlyInExpansionGames) {
    struct Case {
        int m_Expansion;
        int m_HandedOver;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.m_Expansion);
        gPlayerManager.m_Settings.m_Expansion = c.m_Expansion;
        Unit* pGiver = Create(142, 0, 50.0f, 50.0f);
        Unit* pTarget = Create(1, 2, 54.0f, 50.0f);
        Unit* pKept = Create(82, 9, 56.0f, 52.0f); // already the target's
        pKept->m_pClaimer = pTarget;
        pTarget->m_Followers.AddTail(pKept);
        pGiver->GetCurrentOrder()->m_Mode = kOrderModePassive;
        std::vector<Unit*> pets;
        for (int i = 0; i < 2; ++i) {
            Unit* p = Create(i ? 133 : 82, 0, 48.0f, 50.0f + float(i));
            p->m_pClaimer = pGiver;
            pGiver->m_Followers.AddTail(p);
            p->GetCurrentOrder()->m_Params[0] = 7;
            p->GetCurrentOrder()->m_Params[1] = 25;
            pets.push_back(p);
        }
        const int32_t before = pets[0]->m_Player;
        EXPECT_EQ(pGiver->GetFollowerCapacity(), 3);
        EXPECT_EQ(pTarget->GetFollowerCapacity(), 0);
        pGiver->TransferFollower(pTarget);
        Unit* pMoved = pets[0];
        const UnitOrder* pOrder = pMoved->GetCurrentOrder();
        if (c.m_HandedOver) {
            EXPECT_TRUE(IsFollowing(pMoved, pTarget));
            EXPECT_EQ(pTarget->m_Followers.GetTailNode()->m_Data, pMoved);
            EXPECT_EQ(pMoved->m_Player, 2);
            EXPECT_EQ(uint32_t(pOrder->m_Params[0]), 0xFFFFu);
            EXPECT_EQ(pOrder->m_Params[1], 27);
            EXPECT_EQ(pOrder->m_Mode, kOrderModePassive);
        } else {
            EXPECT_TRUE(IsFollowing(pMoved, pGiver));
            EXPECT_EQ(pMoved->m_Player, before);
            EXPECT_EQ(pOrder->m_Params[1], 25);
        }
        EXPECT_EQ(pGiver->m_Followers.GetCount(), uint32_t(2 - c.m_HandedOver));
        EXPECT_EQ(pTarget->m_Followers.GetCount(), uint32_t(1 + c.m_HandedOver));
        EXPECT_TRUE(IsFollowing(pets[1], pGiver));
        EXPECT_TRUE(IsFollowing(pKept, pTarget));
        for (Unit* p : pets) gUnitManager.FreeUnit(p);
        for (Unit* p : {pKept, pTarget, pGiver}) gUnitManager.FreeUnit(p);
    }
}

TEST_F(UnitWildlife, ACasterCastsInRangeOnlyWhenItCanPay) {
    struct Case {
        int32_t m_Type;
        int32_t m_Spell;
        int32_t m_Stamina; // whole units
        int32_t m_Spawns;
        int m_Casts;
        int m_Ends; // the order is gone after one turn
    };
    const Case cases[] = {
        {1, 4, 50, 0, 1, 0}, {1, 4, 5, 0, 0, 0}, {34, 4, 50, 0, 0, 0},
        {34, 4, 0, 2, 1, 0}, {1, 99, 50, 0, 0, 1},
    };
    Unit* pTarget = Create(1, 0, 53.0f, 50.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_Type << " spell " << c.m_Spell);
        m_Spawns.m_Count = c.m_Spawns;
        Unit* pCaster = Create(c.m_Type, 0, 50.0f, 50.0f);
        pCaster->m_Stamina = IntToFixed(c.m_Stamina);
        UnitOrder cast{};
        cast.m_Type = UnitOrders_CastSpell;
        cast.m_Mode = kOrderModeNormal;
        cast.m_Params[0] = c.m_Spell;
        cast.m_Params[1] = int32_t(HandleOf(pTarget));
        cast.m_Params[2] = 0;
        ASSERT_EQ(pCaster->SetOrder(&cast), 1);
        pCaster->UpdateCastSpell(gGameTimer.GetGameTime());
        EXPECT_EQ(pCaster->GetCurrentOrderType() != UnitOrders_CastSpell, c.m_Ends == 1);
        EXPECT_EQ(pCaster->m_AnimationState == pCaster->ResolveAnimation(0), c.m_Casts == 1);
        gUnitManager.FreeUnit(pCaster);
    }
    // Out of range it walks up to the target.
    Unit* pCaster = Create(1, 0, 30.0f, 50.0f);
    UnitOrder cast{};
    cast.m_Type = UnitOrders_CastSpell;
    cast.m_Mode = kOrderModeNormal;
    cast.m_Params[0] = 4;
    cast.m_Params[1] = int32_t(HandleOf(pTarget));
    ASSERT_EQ(pCaster->SetOrder(&cast), 1);
    pCaster->UpdateCastSpell(gGameTimer.GetGameTime());
    EXPECT_EQ(pCaster->GetCurrentOrderType(), UnitOrders_Move);

    // From a watchtower the clan's bonus adds to the spell's range: 8 away is out of reach on
    // the ground (5 and the radius), within it on a tower; 11 away is out of reach for both.
    const struct {
        float m_Distance;
        int m_Garrisoned;
        int m_Casts;
    } kTower[] = {{8.0f, 0, 0}, {8.0f, 1, 1}, {11.0f, 1, 0}};
    for (const auto& c : kTower) {
        SCOPED_TRACE(testing::Message() << c.m_Distance << " garrisoned " << c.m_Garrisoned);
        Unit* pOnTower = Create(1, 0, 53.0f - c.m_Distance, 50.0f);
        pOnTower->m_Stamina = IntToFixed(50);
        pOnTower->m_Garrisoned = c.m_Garrisoned;
        ASSERT_EQ(pOnTower->SetOrder(&cast), 1);
        pOnTower->UpdateCastSpell(gGameTimer.GetGameTime());
        EXPECT_EQ(pOnTower->m_AnimationState == pOnTower->ResolveAnimation(0), c.m_Casts == 1);
        pOnTower->m_Garrisoned = 0;
        gUnitManager.FreeUnit(pOnTower);
    }
}

// Seeded sequences of taming, walking, fights, reactions, kills, buildings entered and slots
// reused: after every turn each follower is on its leader's list once and every list names only
// live units that follow that leader. Two runs of a seed draw alike and end alike.
TEST_F(UnitWildlife, FollowerLinksHoldThroughRandomSequences) {
    const auto linksHold = []() {
        for (uint32_t i = 0; i < kUnitPoolSize; ++i) {
            Unit* p = gUnitManager.GetUnitByIndex(i);
            if (!p || p->m_Type == -1) continue;
            for (auto* n = p->m_Followers.GetHeadNode(); n; n = n->m_pNext)
                if (!n->m_Data || n->m_Data->m_Type == -1 || n->m_Data->m_Released ||
                    n->m_Data->GetClaimer() != p)
                    return 0;
            if (Unit* pLeader = p->GetClaimer(); pLeader && !IsHorseType(p->m_Type)) {
                if (pLeader->m_Type == -1 || pLeader->m_Released) return 0;
                int listed = 0;
                for (auto* n = pLeader->m_Followers.GetHeadNode(); n; n = n->m_pNext) listed += n->m_Data == p;
                if (listed != 1) return 0;
            }
        }
        return 1;
    };
    const auto run = [&](uint32_t seed, uint32_t& draws, float& sum, int& followed) {
        std::mt19937 random(seed);
        const auto pick = [&random](uint32_t n) { return uint32_t(random() % n); };
        SeedRandomStreams(seed);
        std::vector<uint32_t> handles;
        const auto spawn = [&](int32_t type) {
            const float x = 40.0f + float(pick(16)), y = 40.0f + float(pick(16));
            if (Unit* p = Create(type, int32_t(pick(3)), x, y)) handles.push_back(HandleOf(p));
        };
        const int32_t kinds[] = {54, 54, 82, 82, 133, 129, 55, 81, 30};
        for (int32_t type : kinds) spawn(type);
        const uint32_t before = gHorseRand.GetDrawCount() + gUnitRand.GetDrawCount();
        for (int step = 0; step < 60; ++step) {
            Unit* pA = GetUnitByHandle(handles[pick(uint32_t(handles.size()))], 0);
            Unit* pB = GetUnitByHandle(handles[pick(uint32_t(handles.size()))], 0);
            switch (pick(8)) {
            case 0:
            case 1:
                if (pA) {
                    pA->AnimalReact();
                    pA->HunterAnimalReact();
                    pA->HorseReact();
                    pA->CreatureReact();
                }
                break;
            case 2:
                if (pA) pA->OrderMove(30.0f + float(pick(40)), 30.0f + float(pick(40)), 1, 0, 1, pA->GetRadius());
                break;
            case 3:
                if (pA && pB && pA != pB) pA->OrderAttack(pB, 1, 1, 1, 0);
                break;
            case 4:
                if (pA && pick(3) == 0) pA->Kill();
                break;
            case 5:
                if (pA) pA->HandOverFollowers(pick(2) ? 7u : kNoHandle);
                break;
            case 6:
                spawn(kinds[pick(9)]); // into freed slots too
                break;
            default:
                break;
            }
            Turn();
            if (!linksHold()) return step;
            for (uint32_t h : handles)
                if (Unit* p = GetUnitByHandle(h, 0); p && p->GetClaimer() && !IsHorseType(p->m_Type)) ++followed;
        }
        draws = gHorseRand.GetDrawCount() + gUnitRand.GetDrawCount() - before;
        sum = 0.0f;
        for (uint32_t h : handles)
            if (Unit* p = GetUnitByHandle(h, 0)) {
                sum += p->m_Position.x * 3.0f + p->m_Position.y;
                gUnitManager.FreeUnit(p);
            }
        return linksHold() ? -1 : 60;
    };
    int followed = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        uint32_t draws[2] = {0, 0};
        float sums[2] = {0.0f, 0.0f};
        int followedTwice = 0;
        ASSERT_EQ(run(seed, draws[0], sums[0], followed), -1);
        ASSERT_EQ(run(seed, draws[1], sums[1], followedTwice), -1);
        EXPECT_EQ(draws[0], draws[1]);
        EXPECT_EQ(sums[0], sums[1]);
    }
    EXPECT_GT(followed, 100); // the sequences do tame
}

// The command's horse click: a peasant leads a free tame horse away, a soldier mounts one; a
// horse another unit has, or a wild one, is neither led nor mounted from the command.
TEST_F(UnitWildlife, TheCommandLeadsOrMountsOnlyAFreeTameHorse) {
    UnitCommandMoves moves;
    Unit* pPeasant = Create(5, 0, 40.0f, 40.0f);
    Unit* pSoldier = Create(1, 0, 44.0f, 40.0f);
    Unit* pTame = Create(79, 0, 42.0f, 42.0f);
    Unit* pWild = Create(81, 9, 46.0f, 42.0f);
    EXPECT_EQ(moves.CanMountHorse(pPeasant, pTame), 1);
    EXPECT_EQ(moves.CanMountHorse(pSoldier, pTame), 1);
    EXPECT_EQ(moves.CanMountHorse(pPeasant, pWild), 0);
    EXPECT_EQ(moves.CanMountHorse(pSoldier, pWild), 0);
    pPeasant->ClaimHorse(pTame);
    EXPECT_EQ(moves.CanMountHorse(pPeasant, pTame), 1);
    EXPECT_EQ(moves.CanMountHorse(pSoldier, pTame), 0);
    moves.SetLeadsWildHorse(pPeasant, 0);
    EXPECT_EQ(pPeasant->m_CatchesWild, 0);
    moves.SetLeadsWildHorse(pPeasant, 1);
    EXPECT_EQ(pPeasant->m_CatchesWild, 1);
}

// Ambient-only follows the creature kind's ambient row (its flag at byte 72): the flyer (58,
// row 3) is, the walker (55, row 1) and a soldier are not, and a change of type takes the new
// type's answer. Ambient-only creatures turn by pi/27 a step, other creatures by pi/9.
TEST_F(UnitWildlife, AmbientOnlyComesFromTheCreatureKindsRow) {
    struct Case {
        int32_t type;
        int ambient;
        float step;
    } cases[] = {
        {58, 1, 3.14159265f / 27.0f},
        {55, 0, 3.14159265f / 9.0f},
        {1, 0, 3.14159265f / 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Unit* pUnit = Create(c.type, 9, 50.0f, 50.0f);
        ASSERT_NE(pUnit, nullptr);
        EXPECT_EQ(pUnit->IsAmbientOnly(), c.ambient);
        pUnit->FaceDirection(K_Vector3(1.0f, 0.0f, 0.0f), 1);
        const K_Vector3 forward = pUnit->GetForward();
        EXPECT_NEAR(forward.x, std::sin(c.step), 1e-5f);
        EXPECT_NEAR(forward.y, std::cos(c.step), 1e-5f);
        UnitSyncImage image;
        pUnit->BuildSyncImage(image);
        EXPECT_EQ(image.GetWord(44), uint32_t(c.ambient));
        gUnitManager.FreeUnit(pUnit);
    }
    Unit* pWalker = Create(55, 9, 50.0f, 50.0f);
    ASSERT_NE(pWalker, nullptr);
    pWalker->ChangeType(58, -1);
    EXPECT_EQ(pWalker->IsAmbientOnly(), 1);
    pWalker->ChangeType(55, -1);
    EXPECT_EQ(pWalker->IsAmbientOnly(), 0);
}

// A creature a forest releases stands (order 42, mode 2, state 30) at the spawn height; the
// turn update removes it without a fade once more than 3000 ms have passed since its release.
TEST_F(UnitWildlife, ATemporaryCreatureStandsAndGoesAfterThreeSeconds) {
    for (int t = 0; t < 5; ++t) Turn(); // released at 500 ms, not at time 0
    const uint32_t start = gGameTimer.GetGameTime();
    Unit* pCreature = Create(55, 9, 40.0f, 40.0f);
    ASSERT_NE(pCreature, nullptr);
    pCreature->StartTemporaryCreature(12.0f, start);
    EXPECT_EQ(pCreature->IsTemporaryCreature(), 1);
    EXPECT_EQ(pCreature->m_TemporaryStart, start);
    EXPECT_FLOAT_EQ(pCreature->m_Position.z, 12.0f);
    const UnitOrder* pOrder = pCreature->GetCurrentOrder();
    ASSERT_NE(pOrder, nullptr);
    EXPECT_EQ(pOrder->m_Type, UnitOrders_CreatureLife);
    EXPECT_EQ(pOrder->m_Mode, kOrderModePassive);
    EXPECT_EQ(pOrder->m_Params[1], 30);
    // A creature of the same type that no forest released stays.
    Unit* pResident = Create(55, 9, 60.0f, 60.0f);
    ASSERT_NE(pResident, nullptr);
    while (gGameTimer.GetGameTime() - start < 3000) {
        Turn();
        ASSERT_FALSE(pCreature->IsDeadOrDying()) << gGameTimer.GetGameTime() - start << " ms";
    }
    Turn(); // 3100 ms
    EXPECT_TRUE(pCreature->IsDeadOrDying());
    EXPECT_EQ(pCreature->m_FadeFlag, 0);
    EXPECT_FALSE(pResident->IsDeadOrDying());
}

} // namespace unit_wildlife_test
