// Battle gear in war parties: support units lending their gift to members that can take it, the
// harassment's gear aimed at its target and the gear only switched on, the gear step telling a
// member's party (the decoy's cue), the gates, and horses for members.
#include "WarPartyTestWorld.h"

#include "buildings/CrypManager.h"
#include "support/QuietAbilityRow.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace warparty_test {

using testing_support::QuietAbilityRow;

// Gear ids (each with its own ability, id + 100): 1 aimed at a point, 26 switched on, 63 the
// decoy's cue, 90 the support unit's gift (aimed at a unit of its own side), 91 the gear a member
// of type 30 takes (kind 2, which type 30 reads as kind 5).
constexpr int32_t kPointGear = 1, kOnGear = 26, kCueGear = 63, kGiftGear = 90, kTakenGear = 91;

class WarPartyGear : public WarPartyGearWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        WarPartyGearWorld::AddRows(rows);
        rows.m_Units.push_back(manager_test_world::UnitRow(31, 1, 0, 100)); // support unit
        rows.m_Units.back().m_MaxStamina = 40;                            // gear cost for type 30: 10
        rows.m_Units.back().m_RiziruGear[0] = kGiftGear;
        rows.m_Units.push_back(manager_test_world::UnitRow(30, 1, 0, 100)); // takes kind 5
        rows.m_Units.back().m_RiziruGear[0] = kTakenGear;
        for (int32_t gear : {kPointGear, kOnGear, kCueGear, kGiftGear, kTakenGear}) {
            Data_Abilities a = QuietAbilityRow(100 + gear);
            a.m_RangeKind = 0; // reaches everywhere
            if (gear == kPointGear) {
                a.m_Targeting = 1;
                a.m_OnMapPoint = 1;
                a.m_ActivationKind = 2;
            }
            if (gear == kGiftGear) {
                a.m_Targeting = 1;
                a.m_UnitAimed = 1;
                a.m_AffectsUnits = 1;
                a.m_AffectsAllies = 1;
            }
            rows.m_Abilities.push_back(a);
        }
    }

    void AddTables(DatWriter& writer) override {
        WarPartyGearWorld::AddTables(writer);
        std::vector<Data_RiziruGear> gear;
        for (int32_t id : {kPointGear, kOnGear, kCueGear, kGiftGear, kTakenGear}) {
            Data_RiziruGear row = GearRow(id);
            row.m_GearKind = id == kTakenGear ? 2 : -1;
            gear.push_back(row);
        }
        writer.SetTableRows(kDat_RiziruGear, gear);
    }

    Unit* Armed(int32_t type, int32_t gear, float x, float y) {
        Unit* u = Create(type, 1, x, y);
        u->EquipRiziruGear(gear);
        return u;
    }
};

TEST_F(WarPartyGear, GearCostIsAShareOfTheFirstBoundTypesStamina) {
    const struct {
        int32_t type;
        float cost;
    } cases[] = {{30, 10.0f}, {35, 10.0f}, {42, 10.0f}, {39, 20.0f}, {43, 20.0f}, {31, 0.0f}, {1, 0.0f}};
    for (const auto& c : cases) EXPECT_EQ(CrypManager::GetGearCost(c.type), c.cost) << c.type;
}

// A support unit lends its gift to the first member in slot order that has no gear, offers one
// of the gift's kind (or kind 5) and whose gear cost the support unit's stamina covers; it acts
// only for a launched party, and while its gift is on its way it keeps the party waiting.
TEST_F(WarPartyGear, SupportUnitsLendTheirGearToMembersThatCanTakeIt) {
    struct Case {
        int32_t supportStamina;
        int32_t firstType, secondType; // members in slots 1 and 2
        int firstArmed;                // the member in slot 1 already carries gear
        int launched;
        int result;
        int target; // slot the gift is aimed at, -1 none
    } cases[] = {
        {20, 30, 30, 0, 1, 0, 1},  // the first that can take it
        {10, 30, 30, 0, 1, 0, 1},  // the cost exactly covered
        {9, 30, 30, 0, 1, 1, -1},  // a stamina below the cost of 10
        {20, 1, 30, 0, 1, 0, 2},   // type 1 offers no gear of the kind
        {20, 30, 30, 1, 1, 0, 2},  // the armed member is passed over
        {20, 1, 1, 0, 1, 1, -1},   // nobody can take it
        {20, 30, 30, 0, 0, 1, -1}, // a gathering party: nothing
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        AIWarParty* p = m_pAI->GetWarParty(0);
        p->SetUp(1, m_pAI.get(), 0);
        Unit* h = Armed(31, kGiftGear, 20.0f, 20.0f);
        h->m_Stamina = c.supportStamina << 16;
        Unit* a = c.firstArmed ? Armed(c.firstType, kOnGear, 21.0f, 20.0f) : Create(c.firstType, 1, 21.0f, 20.0f);
        Unit* b = Create(c.secondType, 1, 22.0f, 20.0f);
        p->AddMember(h, -1);
        p->AddMember(a, -1);
        p->AddMember(b, -1);
        p->SetLaunched(c.launched);
        EXPECT_EQ(p->ApplySupportAbilities(), c.result);
        const uint32_t aimed = c.target == 1 ? a->GetHandle() : c.target == 2 ? b->GetHandle() : 0;
        EXPECT_EQ(h->HasOrderType(UnitOrders_RiziruGear, 1), c.target != -1);
        if (aimed) {
            EXPECT_EQ(h->m_AttackTarget, aimed);
            // Still on its way: the party waits, and no second order is stacked on the first.
            const uint32_t orders = h->GetOrderCount();
            EXPECT_EQ(p->ApplySupportAbilities(), 0);
            EXPECT_EQ(h->GetOrderCount(), orders);
        }
        p->SetLaunched(0);
        p->Disband();
        gUnitManager.Reset();
    }
}

// Mission 6 aims gear 1 at its target sector's centre and switches gear 26 on; a gear already on
// is left as it is, and other missions leave both alone.
TEST_F(WarPartyGear, HarassmentAimsItsGearAtTheTargetsCentre) {
    AISectorInfo* pTarget = m_pAI->GetSector(1);
    ASSERT_NE(pTarget, nullptr);
    for (int32_t mission : {6, 2}) {
        SCOPED_TRACE(mission);
        AIWarParty* p = m_pAI->GetWarParty(0);
        p->SetUp(1, m_pAI.get(), 0);
        p->SetMission(mission, AIWarParty::FirstPhaseOf(mission), -1, -1, 0xFFFF, 0xFFFF, 1);
        Unit* aimer = Armed(1, kPointGear, 60.0f, 20.0f);
        Unit* on = Armed(1, kOnGear, 61.0f, 20.0f);
        Unit* plain = Create(1, 1, 62.0f, 20.0f);
        p->AddMember(aimer, -1);
        p->AddMember(on, -1);
        p->AddMember(plain, -1);
        p->UseMissionGear();
        auto switching = [](Unit* u) { return u->HasOrderType(UnitOrders_RiziruGear, 1); };
        if (mission == 6) {
            EXPECT_EQ(switching(aimer), 1);
            EXPECT_EQ(aimer->m_AttackTargetPoint.x, pTarget->m_Centre.x);
            EXPECT_EQ(aimer->m_AttackTargetPoint.y, pTarget->m_Centre.y);
            EXPECT_EQ(switching(on), 1);
            // Once switching on, neither is aimed or switched again.
            aimer->m_AttackTargetPoint = K_Vector3(1.0f, 1.0f, 0.0f);
            const uint32_t orders = on->GetOrderCount();
            p->UseMissionGear();
            EXPECT_EQ(aimer->m_AttackTargetPoint.x, 1.0f);
            EXPECT_EQ(on->GetOrderCount(), orders);
        } else {
            EXPECT_EQ(switching(aimer), 0);
            EXPECT_EQ(switching(on), 0);
        }
        EXPECT_EQ(switching(plain), 0);
        p->Disband();
        gUnitManager.Reset();
    }
}

// The computer player's gear step tells each member's party: a decoy member carrying the cue gear
// moves its party to phase 17. The gates hand a member to its party and answer -1 for a unit in
// no war party, 0 for one whose gear cannot be switched.
TEST_F(WarPartyGear, GearStepAndGatesReachTheMembersParty) {
    AIWarParty* p = m_pAI->GetWarParty(0);
    p->SetUp(1, m_pAI.get(), 0);
    p->SetMission(7, AIWarParty::FirstPhaseOf(7), -1, -1, 0xFFFF, 0xFFFF, 1);
    Unit* cue = Armed(1, kCueGear, 30.0f, 20.0f);
    p->AddMember(cue, -1);
    p->SetLaunched(1);
    const int32_t before = p->GetPhase();
    ASSERT_NE(before, 17);
    m_pAI->GearStep();
    EXPECT_EQ(p->GetPhase(), 17);

    Unit* loner = Armed(1, kOnGear, 40.0f, 40.0f);
    EXPECT_EQ(m_pAI->SwitchOnReadyGearOf(loner), -1);
    EXPECT_EQ(m_pAI->UseMissionGearOf(Create(1, 1, 41.0f, 40.0f)), 0); // no gear to switch
    p->SetMission(6, AIWarParty::FirstPhaseOf(6), -1, -1, 0xFFFF, 0xFFFF, 1);
    Unit* on = Armed(1, kOnGear, 31.0f, 20.0f);
    p->AddMember(on, -1);
    EXPECT_EQ(m_pAI->UseMissionGearOf(on), 1);
    EXPECT_EQ(on->HasOrderType(UnitOrders_RiziruGear, 1), 1);
    p->SetLaunched(0);
    p->Disband();
}

} // namespace warparty_test

namespace warparty_test {

class WarPartyHorses : public WarPartyWorld {
protected:
    static UnitOrder OrderOn(int32_t type, Unit* pTarget) {
        UnitOrder order;
        std::memset(&order, 0, sizeof(order));
        order.m_Type = type;
        order.m_Mode = kOrderModeNormal;
        order.m_Params[0] = int32_t(pTarget->GetHandle());
        return order;
    }
};

// The mount search, one per call: each case counts the ways it passed (search done, nothing
// found, horse dead, usable, claimed by a mount order, not claimed, led away, unclaimed, winner
// found, no winner, dead, alive, engaging, free, already mounting, order given).
TEST_F(WarPartyHorses, MountSearchCountsEveryWayOut) {
    enum Setting { kNoHorse, kFree, kFarHorse, kBusyHorse, kClaimed, kLed, kAllEngaged, kEngaging, kMounting };
    const struct {
        Setting setting;
        std::vector<int> counted;
        int mounts; // the member in slot 0 is ordered onto the horse
    } cases[] = {
        {kNoHorse, {0, 1}, 0},
        {kFarHorse, {0, 1}, 0}, // 31 away from the leader
        {kFree, {0, 3, 5, 7, 8, 11, 13, 15}, 1},
        {kBusyHorse, {0, 2}, 0},
        {kClaimed, {0, 3, 4}, 0},
        {kLed, {0, 3, 5, 6}, 0},
        {kAllEngaged, {0, 3, 5, 7, 9}, 0},
        {kEngaging, {0, 3, 5, 7, 8, 11, 12}, 0},
        {kMounting, {0, 3, 5, 7, 8, 11, 13, 14}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.setting));
        AIWarParty* p = Party(0, 1, 20.0f, 20.0f);
        p->SetMission(2, AIWarParty::FirstPhaseOf(2), -1, -1, 0xFFFF, 0xFFFF, 1);
        p->ChooseLeader();
        Unit* member = p->GetSlotUnit(0);
        Unit* horse = nullptr;
        if (c.setting != kNoHorse) horse = Create(79, 1, c.setting == kFarHorse ? 51.0f : 25.0f, 20.0f);
        Unit* other = Create(1, 1, 40.0f, 40.0f); // a unit of the player in no party
        if (c.setting == kBusyHorse) horse->OrderMove(30.0f, 30.0f, 0, 0, 1, horse->GetRadius());
        if (c.setting == kClaimed) {
            const UnitOrder o = OrderOn(UnitOrders_Mount, horse);
            other->PushOrder(&o, 0);
        }
        if (c.setting == kLed) {
            const UnitOrder o = OrderOn(UnitOrders_LeadHorse, horse);
            other->PushOrder(&o, 0);
        }
        if (c.setting == kAllEngaged) Engage(member);
        if (c.setting == kEngaging) member->m_CombatState = 1;
        if (c.setting == kMounting) {
            const UnitOrder o = OrderOn(UnitOrders_Mount, Create(79, 1, 80.0f, 80.0f));
            member->PushOrder(&o, 0);
        }
        p->MountHorses();
        std::vector<int> counted;
        for (int i = 0; i < kWarPartyHorseCounters; ++i) {
            EXPECT_LE(p->GetHorseSearchCount(i), 1u) << i;
            if (p->GetHorseSearchCount(i)) counted.push_back(i);
        }
        EXPECT_EQ(counted, c.counted);
        const UnitOrder* pNow = member->GetCurrentOrder();
        const int mounts = horse && pNow && pNow->m_Type == UnitOrders_Mount &&
                           uint32_t(pNow->m_Params[0]) == uint32_t(horse->GetHandle());
        EXPECT_EQ(mounts, c.mounts);
        p->Reset();
        gUnitManager.Reset();
    }
}

// A horse wish holds the party while horses roam near home and its clan has no stable yet (the
// stable is planned); with none within reach of home the wish is given up.
TEST_F(WarPartyHorses, HorseWishesWaitWhileHorsesRoamNearHome) {
    const AISectorInfo* pHome = m_pAI->GetSector(m_pAI->GetHomeSector());
    ASSERT_NE(pHome, nullptr);
    for (int horseNearHome : {1, 0}) {
        SCOPED_TRACE(horseNearHome);
        AIWarParty* p = m_pAI->GetWarParty(0);
        p->SetUp(1, m_pAI.get(), 0);
        p->SetMission(3, 50, -1, -1, 0xFFFF, 0xFFFF, 1);
        p->AddRecruit(101, 3, 1);
        Create(1, 1, 20.0f, 20.0f);
        m_pAI->CollectIdleUnits();
        if (horseNearHome) Create(81, 9, pHome->m_Centre.x + 20.0f, pHome->m_Centre.y);
        EXPECT_EQ(p->FillRequests(), 0);
        ASSERT_NE(p->GetSlotUnit(0), nullptr);
        EXPECT_EQ(p->GetSlot(0).m_WantsHorse, horseNearHome);
        EXPECT_EQ(p->FillRequests(), horseNearHome ? 0 : 1);
        p->Disband();
        gUnitManager.Reset();
        m_pAI->CollectIdleUnits();
    }
}

} // namespace warparty_test
