/*
 * Checks the unit pool and the lists built on it: handles and slot reuse, the type, job and player
 * lists, the update passes, searches, costs, speeds and mass resets. Tests create units through
 * the shared world, steer them through replaceable seams and advance the game with Turn().
 * ScriptedOrders is the main lever: it logs each unit whose order step reaches it, then runs a
 * test's callback in the middle of the update pass. Units are pool slots, so a Unit pointer can
 * still be compared or asked for its handle after the unit is freed, and a later unit may have the
 * same address.
 */
#include "units/UnitManager.h"

#include "UnitTestWorld.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace unit_manager_test {

using namespace unit_test_world;

// Runs a step for chosen units during their update and records the order of updates.
class ScriptedOrders : public OrderStepSeam {
public:
    // The handle is logged before the callback runs, so a unit that frees itself in the callback
    // still appears in m_Updated.
    void RunCurrentOrder(Unit* pUnit, uint32_t) override {
        m_Updated.push_back(pUnit->GetHandle());
        if (m_OnUpdate) m_OnUpdate(pUnit);
    }
    std::vector<uint32_t> m_Updated;
    std::function<void(Unit*)> m_OnUpdate;
};

// Only player 9 gets non-zero answers, one from each query, so both terms show up in the
// population sum.
class CountingBuildings : public BuildingSeam {
public:
    int CountDockedForPlayer(int player) override { return player == 9 ? 1 : 0; }
    int CountBuildingsWithUnitInside(int player) override { return player == 9 ? 1 : 0; }
};

// Only notes who was to be killed. The units stay alive and linked, so the lists do not change
// while KillPlayerUnits walks them.
class RecordingDamage : public DamageSeam {
public:
    void KillOutright(Unit* pUnit) override { m_Killed.push_back(pUnit); }
    std::vector<Unit*> m_Killed;
};

class UnitManagerWorld : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        gUnitSeams.m_pOrders = &m_Orders;
    }
    // The order a unit's queue ends with: nothing left, so the next update pass frees it.
    static void EmptyQueue(Unit* pUnit) { pUnit->m_OrderHandler.Kill(); }
    static std::vector<uint32_t> Handles(K_List<Unit*>& list) {
        std::vector<uint32_t> handles;
        for (auto* p = list.GetHeadNode(); p; p = p->m_pNext) handles.push_back(p->m_Data->GetHandle());
        return handles;
    }
    ScriptedOrders m_Orders;
};

TEST_F(UnitManagerWorld, AFullPoolRefusesAndFreedSlotsComeBackInTheOrderFreed) {
    std::vector<Unit*> units;
    for (uint32_t i = 0; i < kUnitPoolSize; ++i) units.push_back(Create(1, int32_t(i % 8)));
    ASSERT_EQ(std::count(units.begin(), units.end(), nullptr), 0);
    EXPECT_EQ(Create(1, 0), nullptr);
    // A handle joins a slot number with a generation in steps of 0x4000. The first use of slot 0
    // gives 0x4000; the second use of slot 7, further down, gives 0x8000 + 7.
    EXPECT_EQ(units[0]->GetHandle(), 0x4000);
    EXPECT_EQ(units[1999]->GetHandle(), 0x4000 + 1999);

    // Slot 7 is freed outright, slot 3 leaves in the update pass: 7 comes back first.
    gUnitManager.FreeUnit(units[7]);
    // Slot 3 only loses its orders here. The same Turn() then takes it out of the active list,
    // after slot 7 was already freed.
    m_Orders.m_OnUpdate = [&](Unit* pUnit) {
        if (pUnit == units[3]) EmptyQueue(pUnit);
    };
    Turn();
    EXPECT_EQ(gUnitManager.GetActiveList().GetCount(), kUnitPoolSize - 2);
    Unit* pFirst = Create(5, 1);
    Unit* pSecond = Create(5, 1);
    ASSERT_TRUE(pFirst && pSecond);
    EXPECT_EQ(pFirst->GetHandle(), 0x8000 + 7);
    EXPECT_EQ(pSecond->GetHandle(), 0x8000 + 3);
    // Two slots were freed and two creations used them, so the pool is full again.
    EXPECT_EQ(Create(1, 0), nullptr);
}

TEST_F(UnitManagerWorld, CreationRefusesWithoutAnOrderNodeAndForUncheckedArguments) {
    EXPECT_EQ(Create(1, 10), nullptr);
    EXPECT_EQ(Create(1, -1), nullptr);
    EXPECT_EQ(Create(155, 0), nullptr);
    EXPECT_EQ(Create(4, 0), nullptr); // no row
    std::vector<OrderNode*> taken;
    while (gOrderManager.GetFreeCount()) taken.push_back(gOrderManager.AllocOrder());
    // With no order node to be had the arguments are good and creation still fails. It must leave
    // no trace: no active unit, no slot missing from the free list and no number drawn from
    // gUnitRand, as a draw would shift every later random result.
    EXPECT_EQ(Create(1, 0), nullptr);
    EXPECT_EQ(gUnitManager.GetActiveList().GetCount(), 0u);
    EXPECT_EQ(gUnitManager.GetFreeList().GetCount(), kUnitPoolSize);
    EXPECT_EQ(gUnitRand.GetDrawCount(), 0u);
    // gOrderManager is global, so the nodes go back to it before the local vector that holds them
    // disappears.
    for (OrderNode* p : taken) gOrderManager.FreeOrder(p);
}

// A saved game's units come back in their own slots under their saved handles.
TEST_F(UnitManagerWorld, SavedHandlesTakeTheirOwnSlotWhenItIsFree) {
    K_Quaternion identity;
    identity.SetIdentity();
    const K_Vector3 at(10.0f, 10.0f, 0.0f);
    Unit* pFirst = Create(1, 0);
    ASSERT_NE(pFirst, nullptr);
    // 0xC000 + 12 names slot 12 at generation 3, so the slot is taken out of the middle of the
    // free list instead of from its front.
    Unit* pLoaded = gUnitManager.CreateUnit(1, 0, at, identity, 0xC000 + 12);
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->GetHandle(), 0xC000 + 12);
    EXPECT_EQ(GetUnitByHandle(0xC000 + 12, 0), pLoaded);
    // Slot 12 is live, so another generation of the same slot is refused as well.
    EXPECT_EQ(gUnitManager.CreateUnit(1, 0, at, identity, 0x4000 + 12), nullptr); // taken
    EXPECT_EQ(gUnitManager.CreateUnit(1, 0, at, identity, pFirst->GetHandle()), nullptr);
    // This handle names slot 2000, one past slot 1999, the last that the full-pool test reaches.
    EXPECT_EQ(gUnitManager.CreateUnit(1, 0, at, identity, 2000), nullptr);
    // The free list lost slot 12 only: the next creation takes slot 1.
    EXPECT_EQ(GetHandleSlot(Create(1, 0)->GetHandle()), 1u);
    // Slots 0, 12 and 1 are in use; the three refused creations cost none.
    EXPECT_EQ(gUnitManager.GetFreeList().GetCount(), kUnitPoolSize - 3);
}

TEST_F(UnitManagerWorld, AnimalsBelongToPlayerNine) {
    Unit* pHorse = Create(81, 3);
    ASSERT_NE(pHorse, nullptr);
    // The owner is replaced during creation, so the counts and lists of the requested player 3
    // never see the horse.
    EXPECT_EQ(pHorse->m_Player, 9);
    EXPECT_EQ(gUnitManager.GetPlayerUnitCount(3), 0);
    EXPECT_EQ(gUnitManager.GetPlayerUnitCount(9), 1);
    EXPECT_EQ(gUnitManager.CountUnitsOfType(3, 81), 0);
    EXPECT_EQ(gUnitManager.GetFirstUnitOfType(9, 81), pHorse);
}

TEST_F(UnitManagerWorld, PeasantsLiveInJobListsAndEveryPeasantTypeCountsThere) {
    Unit* p5 = Create(5, 2);
    Unit* p36 = Create(36, 2);
    Unit* pSoldier = Create(1, 2);
    ASSERT_TRUE(p5 && p36 && pSoldier);
    // New peasants start in job 0 whatever their type, so types 5 and 36 share one list and their
    // own type lists stay empty.
    EXPECT_EQ(gUnitManager.CountUnitsOfJob(2, 0), 2);
    EXPECT_EQ(gUnitManager.IsInTypeList(2, 36, p36), 0);
    EXPECT_EQ(gUnitManager.IsInJobList(2, 0, p36), 1);
    // Job lists hold every peasant type, so each peasant type's count is the job lists' sum.
    EXPECT_EQ(gUnitManager.CountUnitsOfType(2, 36), 2);
    EXPECT_EQ(gUnitManager.CountUnitsOfType(2, 5), 2);
    EXPECT_EQ(gUnitManager.GetNthUnitOfType(2, 5, 1), p36);
    EXPECT_EQ(gUnitManager.GetNthUnitOfType(2, 5, 2), nullptr);

    // The unit leaves its list before m_Job changes and is linked again afterwards, so each job's
    // head keeps the right first, last and count.
    gUnitManager.UnlinkFromTypeList(p5);
    p5->m_Job = 7;
    gUnitManager.LinkToTypeList(p5);
    // Job lists are joined in ascending order: p36 in job 0 now comes before p5 in job 7, though
    // p5 is older. Index 1 therefore crosses from one list into the next.
    EXPECT_EQ(gUnitManager.GetFirstUnitOfType(2, 24), p36);
    EXPECT_EQ(gUnitManager.GetLastUnitOfType(2, 24), p5);
    EXPECT_EQ(gUnitManager.GetNthUnitOfType(2, 40, 1), p5);

    // Out-of-range types, players, slots and jobs are answered with 0 or null, and an out-of-range
    // owner leaves the unit with the one it had.
    EXPECT_EQ(gUnitManager.HasUnitOfType(2, -1), 0);
    EXPECT_EQ(gUnitManager.HasUnitOfType(2, 1), 1);
    EXPECT_EQ(gUnitManager.CountUnitsOfType(10, 1), 0);
    EXPECT_EQ(gUnitManager.GetUnitByIndex(2000), nullptr);
    EXPECT_EQ(gUnitManager.GetFirstUnitOfJob(2, 10), nullptr);
    gUnitManager.SetUnitPlayer(pSoldier, 10);
    EXPECT_EQ(pSoldier->m_Player, 2);
    // Unlinking a unit that is in no list changes nothing.
    gUnitManager.UnlinkFromTypeList(pSoldier);
    gUnitManager.UnlinkFromTypeList(pSoldier);
    EXPECT_EQ(gUnitManager.CountUnitsOfType(2, 1), 0);
}

// Over a long random run of creations, job, owner and type changes, deaths and frees, every
// player, type and job list equals a recount from the active list after each step.
TEST_F(UnitManagerWorld, ListsAlwaysEqualARecountFromTheActiveList) {
    const int32_t kTypes[] = {1, 30, 85, 5, 24, 36, 40, 51, 79, 81, 82, 55};
    // The fixed seed lets a failing step, whose number is in the message, come back when the same
    // build runs again.
    std::mt19937 random(5);
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    // A dying unit still belongs to its player but to no type or job list, so the recount needs to
    // know which units these are.
    std::set<Unit*> dying; // out of their type list, still active
    std::vector<Unit*> toLeave;
    m_Orders.m_OnUpdate = [&](Unit* pUnit) {
        if (std::find(toLeave.begin(), toLeave.end(), pUnit) != toLeave.end()) EmptyQueue(pUnit);
    };
    for (int step = 0; step < 700; ++step) {
        std::vector<Unit*> active;
        for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) active.push_back(p->m_Data);
        Unit* pAny = active.empty() ? nullptr : active[pick(uint32_t(active.size()))];
        // Job and type changes link a unit into a list, which would bring a dying unit back into
        // one, so those steps take live units only.
        const int live = pAny && !dying.count(pAny);
        switch (pick(8)) {
        case 0:
        case 1: Create(kTypes[pick(12)], int32_t(pick(10)), float(pick(100)), float(pick(100))); break;
        case 2:
            if (live && pAny->IsPeasant()) {
                gUnitManager.UnlinkFromTypeList(pAny);
                pAny->m_Job = int32_t(pick(10));
                gUnitManager.LinkToTypeList(pAny);
            }
            break;
        case 3:
            // Dying units are included on purpose of the check: a new owner must show in the
            // player walk without linking the unit into a type list again.
            if (pAny) gUnitManager.SetUnitPlayer(pAny, int32_t(pick(10)));
            break;
        case 4:
            if (live) pAny->ChangeType(kTypes[pick(12)], pick(2) ? -1 : int32_t(pick(10)));
            break;
        case 5: // the dying order takes the unit out of its list
            if (live) {
                UnitOrder die{};
                die.m_Type = UnitOrders_Die;
                ASSERT_EQ(pAny->m_OrderHandler.PushOrder(&die, 1), 1);
                gUnitManager.UnlinkFromTypeList(pAny);
                dying.insert(pAny);
            }
            break;
        case 6:
            if (pAny) {
                // The slot can be handed out again at the same address. A pointer left in the set
                // would make the recount skip the new unit as dying.
                dying.erase(pAny);
                gUnitManager.FreeUnit(pAny);
            }
            break;
        case 7:
            if (pAny) toLeave.push_back(pAny);
            // The dying order's step is the unit's own and never reaches the scripted seam.
            for (Unit* p : toLeave)
                if (p->IsDeadOrDying()) EmptyQueue(p);
            Turn();
            for (Unit* p : toLeave) dying.erase(p);
            toLeave.clear();
            // A dying unit's own order frees it after its time on the ground.
            for (auto it = dying.begin(); it != dying.end();)
                it = (*it)->IsInactive() ? dying.erase(it) : std::next(it);
            break;
        }
        // The recount.
        std::map<std::pair<int, int>, std::vector<Unit*>> types, jobs;
        std::vector<Unit*> players[10];
        for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) {
            Unit* u = p->m_Data;
            // The owner indexes players[10] on the next line, so its range has to hold first.
            ASSERT_TRUE(u->m_Player >= 0 && u->m_Player < 10);
            players[u->m_Player].push_back(u);
            // Placed after the player entry and before the list entries: a dying unit counts for
            // its owner but is expected in no type or job list.
            if (dying.count(u)) continue;
            if (u->IsPeasant())
                jobs[{u->m_Player, u->m_Job}].push_back(u);
            else
                types[{u->m_Player, u->m_Type}].push_back(u);
        }
        for (int player = 0; player < 10; ++player) {
            std::vector<Unit*> listed;
            K_List<Unit*>::Node* cursor = nullptr;
            for (Unit* u = gUnitManager.GetFirstPlayerUnit(player, cursor); u;
                 u = gUnitManager.GetNextPlayerUnit(player, cursor))
                listed.push_back(u);
            // Sets compare membership only; the order of the player walk is not part of this
            // check.
            std::set<Unit*> a(listed.begin(), listed.end()), b(players[player].begin(), players[player].end());
            ASSERT_EQ(a, b) << "step " << step << " player " << player;
            // A list agrees when its links run both ways, its count and last are right and it
            // holds exactly the recounted units.
            auto agrees = [&](UnitListHead* pHead, const std::vector<Unit*>* pExpected) {
                std::vector<Unit*> walked;
                Unit* pPrev = nullptr;
                for (Unit* u = pHead->m_pFirst; u; u = u->m_pTypeNext) {
                    if (u->m_pTypePrev != pPrev) return false;
                    walked.push_back(u);
                    pPrev = u;
                }
                // For an empty list pPrev is still null, so m_pLast must be null and the count 0.
                if (pHead->m_pLast != pPrev || pHead->m_Count != int32_t(walked.size())) return false;
                std::vector<Unit*> expected = pExpected ? *pExpected : std::vector<Unit*>();
                // Relinking moves a unit within its list, so list order can differ from
                // active-list order. Both sides are sorted and compared as collections.
                std::sort(walked.begin(), walked.end());
                std::sort(expected.begin(), expected.end());
                return walked == expected;
            };
            for (int32_t t = 0; t < kUnitTypeCount; ++t) {
                auto it = types.find({player, t});
                // A type missing from the recount must have an empty list. Peasants are only ever
                // recounted under jobs, so this also proves that peasant type lists stay empty.
                ASSERT_TRUE(agrees(gUnitManager.GetTypeListHead(player, t), it == types.end() ? nullptr : &it->second))
                    << "step " << step << " player " << player << " type " << t;
            }
            for (int32_t j = 0; j < kPeasantJobCount; ++j) {
                auto it = jobs.find({player, j});
                ASSERT_TRUE(agrees(gUnitManager.GetJobListHead(player, j), it == jobs.end() ? nullptr : &it->second))
                    << "step " << step << " player " << player << " job " << j;
            }
        }
        // Every slot is in exactly one of the two lists' counts; a sum off by one means a slot was
        // lost or entered twice.
        ASSERT_EQ(gUnitManager.GetActiveList().GetCount() + gUnitManager.GetFreeList().GetCount(), kUnitPoolSize);
    }
}

// Every motion step runs before any update; updates run in creation order; a unit freed during
// another unit's update is passed over, and one that frees itself hands on to the next.
TEST_F(UnitManagerWorld, TheTwoPassesRunInListOrder) {
    std::vector<Unit*> units;
    for (int i = 0; i < 5; ++i) {
        units.push_back(Create(1, i % 2, 10.0f + 10.0f * float(i), 50.0f));
        // Animation 28 is the model's walk, which gives every unit some motion to show when the
        // first update looks.
        units.back()->m_Model.SetAnimation(28, 0, 0, -1);
    }
    int checked = 0;
    m_Orders.m_OnUpdate = [&](Unit* pUnit) {
        // Only the first update can tell the passes apart: if each unit moved just before its own
        // update, units 1 to 4 would still have zero motion here.
        if (checked++ == 0) {
            for (Unit* u : units) EXPECT_GT(u->m_Motion.Length(), 0.0f) << "moved before any update";
        }
        if (pUnit == units[1]) gUnitManager.FreeUnit(units[2]);
        if (pUnit == units[3]) gUnitManager.FreeUnit(units[3]);
    };
    // Read before the turn, while all units are alive. Unit 2 is missing because unit 1 frees it
    // first; unit 3 is listed because its update starts before it frees itself.
    const std::vector<uint32_t> handles = {units[0]->GetHandle(), units[1]->GetHandle(),
                                           units[3]->GetHandle(), units[4]->GetHandle()};
    Turn();
    EXPECT_EQ(m_Orders.m_Updated, handles);
    EXPECT_EQ(gUnitManager.GetActiveList().GetCount(), 3u);
}

TEST_F(UnitManagerWorld, ASecondGameHandsOutTheSameHandlesAsAFreshProcess) {
    auto play = [&]() {
        std::vector<uint32_t> handles;
        std::vector<Unit*> units;
        for (int i = 0; i < 30; ++i) units.push_back(Create(i % 3 ? 1 : 5, i % 4));
        // Frees units 0, 4 and so on to 28, eight in all. Unit 9 is not among them and leaves
        // through the update pass, so both ways of freeing shape the free list.
        for (int i = 0; i < 30; i += 4) gUnitManager.FreeUnit(units[size_t(i)]);
        m_Orders.m_OnUpdate = [&](Unit* pUnit) {
            if (pUnit == units[9]) EmptyQueue(pUnit);
        };
        Turn();
        // The callback refers to the local vector units, so it must be dropped before play()
        // returns.
        m_Orders.m_OnUpdate = nullptr;
        for (int i = 0; i < 10; ++i) handles.push_back(Create(1, 0)->GetHandle());
        for (Unit* u : units) handles.push_back(u->GetHandle());
        return handles;
    };
    const std::vector<uint32_t> first = play();
    // Equal handles require both the order of the free list and the generation of each slot to
    // start over, here and after Shutdown and Init.
    gUnitManager.Reset();
    EXPECT_EQ(play(), first);
    gUnitManager.Shutdown();
    ASSERT_EQ(gUnitManager.Init(), 1);
    EXPECT_EQ(play(), first);
}

TEST_F(UnitManagerWorld, IdleSearchesGoRoundRobin) {
    std::vector<Unit*> units;
    for (int i = 0; i < 4; ++i) units.push_back(Create(1, 0));
    for (int i = 1; i < 4; ++i) units[size_t(i)]->m_AnimationState = 28;
    EXPECT_EQ(gUnitManager.FindFirstIdleUnit(0, 1), units[0]);
    // With one idle unit the search wraps round the whole list and returns to it each time.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gUnitManager.FindNextIdleUnit(0, 1), units[0]);
    units[2]->m_AnimationState = 14;
    // The search resumes after the last unit found, units[0], so units[2] comes next and the call
    // after that wraps back.
    EXPECT_EQ(gUnitManager.FindNextIdleUnit(0, 1), units[2]);
    EXPECT_EQ(gUnitManager.FindNextIdleUnit(0, 1), units[0]);
    units[0]->m_Job = 2; // job 2 never counts as idle
    units[2]->m_AnimationState = 20;
    EXPECT_EQ(gUnitManager.FindNextIdleUnit(0, 1), nullptr);
    // A search that finds nothing puts the list's position back to 0.
    EXPECT_EQ(gUnitManager.GetTypeListHead(0, 1)->m_RoundRobin, 0);
    // Peasants are searched in job list 0, garrisoned ones left out.
    Unit* pPeasant = Create(51, 0);
    Unit* pGarrisoned = Create(5, 0);
    pGarrisoned->m_Garrisoned = 1;
    // Asking for type 24 finds a unit of type 51, since any peasant type leads to the same job
    // list.
    EXPECT_EQ(gUnitManager.FindFirstIdleUnit(0, 24), pPeasant);
    pPeasant->m_AnimationState = 28;
    EXPECT_EQ(gUnitManager.FindNextIdleUnit(0, 5), nullptr);
}

TEST_F(UnitManagerWorld, PopulationAndKillingAPlayersUnits) {
    CountingBuildings buildings;
    RecordingDamage damage;
    gUnitSeams.m_pBuildings = &buildings;
    gUnitSeams.m_pDamage = &damage;
    std::vector<Unit*> units;
    for (int i = 0; i < 8; ++i) units.push_back(Create(1, 9));
    Create(79, 9);
    Create(79, 4); // an animal: player 9's too
    // The ten are eight soldiers and both animals, the second going to player 9 although asked for
    // player 4. The two ones are the answers of CountingBuildings.
    EXPECT_EQ(gUnitManager.GetPopulation(9), 10 + 1 + 1 - 2);
    UnitOrder die{};
    die.m_Type = UnitOrders_Die;
    ASSERT_EQ(units[3]->m_OrderHandler.PushOrder(&die, 1), 1);
    EXPECT_EQ(gUnitManager.CountDeadOrDying(9), 1);
    gUnitManager.KillPlayerUnits(9);
    // Ten units less units[3], which is already dying and must not be killed twice.
    EXPECT_EQ(damage.m_Killed.size(), 9u);
    EXPECT_EQ(std::count(damage.m_Killed.begin(), damage.m_Killed.end(), units[3]), 0);
}

// The world model walks the units through its units seam, which the manager installs.
TEST_F(UnitManagerWorld, TheWorldModelSeesTheUnitsThroughItsSeam) {
    Unit* pA = Create(1, 3);
    Create(1, 4);
    Unit* pB = Create(5, 3);
    ASSERT_TRUE(pA && pB);
    UnitSeam& seam = GetUnitSeam();
    // The walk starts from -1 and sets the cursor back to -1 at its end, so the same variable can
    // start another walk.
    int cursor = -1;
    std::vector<SightObject*> walked;
    for (SightObject* p = seam.GetFirstPlayerUnit(3, cursor); p; p = seam.GetNextPlayerUnit(3, cursor))
        walked.push_back(p);
    EXPECT_EQ(walked, (std::vector<SightObject*>{pA, pB}));
    EXPECT_EQ(cursor, -1);
    EXPECT_EQ(seam.GetUnitPlayer(pB), 3);
    EXPECT_EQ(seam.GetUnitByHandle(pA->GetHandle()), pA);
    // Only a unit that keeps its sight in cover sees over it.
    EXPECT_EQ(seam.IgnoresCover(pB), 0);
    // A direct write to m_Type moves no list links, unlike ChangeType; it is enough for a query
    // about the type.
    pB->m_Type = 87;
    EXPECT_EQ(seam.IgnoresCover(pB), 1);
    gUnitManager.FreeUnit(pA);
    EXPECT_EQ(seam.GetUnitByHandle(pA->GetHandle()), nullptr);
    EXPECT_EQ(seam.GetFirstPlayerUnit(11, cursor), nullptr);
}

class CostPlayers : public PlayerUnitSeam {
public:
    int GetPlayerClan(int player) override { return player == 3 ? 3 : (player == 7 ? 9 : 0); }
    int HasTechnique(int, int technique) override {
        // The bound comes first because shifting a 32-bit value by 32 or more is undefined.
        return technique < 32 && (m_Known >> technique & 1);
    }
    uint32_t m_Known = 0;
};

// Techniques 1 (type 1 listed), 2 (clan 0), 3 (two cost slots: the last counts) at building 4;
// 26 is clan 3's. Base costs 75 rice, 40 water.
TEST_F(UnitManagerWorld, TrainingCostsTakeTheLastApplyingTechniquesFactor) {
    CostPlayers players;
    gUnitSeams.m_pPlayers = &players;
    struct Case {
        uint32_t known;
        int32_t player, building;
        int32_t rice, water;
    };
    // Costs are cut to whole numbers: half of 75 is 37.5 and gives 37. Techniques 1 and 2 together
    // give 60, which is technique 2's factor alone, not 30. For player 3, technique 1 by itself
    // changes nothing, while 26 brings 40 water to 10 and 75 rice from 18.75 to 18. Building 5 and
    // player 7, whose clan is 9, pay the full price.
    const Case kCases[] = {
        {0, 0, 4, 75, 40},           {1u << 1, 0, 4, 37, 20},     {1u << 1, 0, 5, 75, 40},
        {1u << 2, 0, 4, 60, 32},     {1u << 2 | 1u << 1, 0, 4, 60, 32},
        {1u << 3, 0, 4, 90, 48},     {1u << 1 | 1u << 26, 3, 4, 18, 10},
        {1u << 1, 3, 4, 75, 40},     {1u << 1, 7, 4, 75, 40},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.known << std::dec << " " << c.player);
        players.m_Known = c.known;
        EXPECT_EQ(gUnitManager.GetRiceCost(c.player, 1, c.building), c.rice);
        EXPECT_EQ(gUnitManager.GetWaterCost(c.player, 1, c.building), c.water);
    }
    EXPECT_EQ(gUnitManager.GetRiceCost(0, 4, 4), 0); // a type without a row
    EXPECT_EQ(gUnitManager.GetTypeWord420(1), 31);
    EXPECT_EQ(gUnitManager.GetTypeWord420(4), 0);
    EXPECT_EQ(gUnitManager.GetTypeWord420(-1), 0);
}

// The soldier model: attack 0 of 1 s, no ranged attack, run 20 carries 4 units a second, walk
// 28 carries 2, and 29 falls back to 28.
TEST_F(UnitManagerWorld, MovementTablesComeFromTheModel) {
    Unit* pUnit = Create(1, 0);
    ASSERT_NE(pUnit, nullptr);
    EXPECT_FLOAT_EQ(gUnitManager.GetState0Rate(pUnit), 1.0f);
    EXPECT_EQ(gUnitManager.GetState2Rate(pUnit), 0.0f);
    EXPECT_FLOAT_EQ(gUnitManager.GetBaseRunSpeed(pUnit), 4.0f);
    EXPECT_FLOAT_EQ(gUnitManager.GetRunSpeed(pUnit), 4.0f);
    EXPECT_FLOAT_EQ(gUnitManager.GetWalkSpeed(pUnit), 2.0f);
    // Without stamina the run speed drops to the walk's 2.
    pUnit->m_Stamina = 0;
    EXPECT_FLOAT_EQ(gUnitManager.GetRunSpeed(pUnit), 2.0f);
    Unit::SetWoundedPercentage(50);
    // Stamina is refilled so that the slow result can only come from the low health. Both values
    // carry 16 fraction bits, so this is 10.
    pUnit->m_Stamina = 10 << 16;
    pUnit->m_Health = 10 << 16;
    EXPECT_FLOAT_EQ(gUnitManager.GetRunSpeed(pUnit), 2.0f); // state 29 by its fallback
    // The percentage is static and would otherwise carry over into later tests.
    Unit::SetWoundedPercentage(0);
}

TEST_F(UnitManagerWorld, MassResetsClearOrdersByOwnerAndWork) {
    struct Case {
        int32_t player;
        int32_t order; // pushed over the base, -1 none
        int garrisoned;
        uint32_t ordersAfter;
    };
    // Every unit begins with two orders, its base and the pushed one. Order 11 survives for player
    // 0 but not for player 1, and orders 5 and 3 are cleared, except that the garrisoned unit is
    // passed over and keeps both.
    const Case kCases[] = {{0, 11, 0, 2}, {0, 5, 0, 1}, {1, 11, 0, 1}, {0, 3, 0, 1}, {1, 5, 1, 2}};
    std::vector<Unit*> units;
    for (const Case& c : kCases) {
        Unit* pUnit = Create(1, c.player);
        ASSERT_NE(pUnit, nullptr);
        UnitOrder order{};
        order.m_Type = c.order;
        order.m_Mode = 1;
        ASSERT_EQ(pUnit->m_OrderHandler.PushOrder(&order, 1), 1);
        pUnit->m_Garrisoned = c.garrisoned;
        units.push_back(pUnit);
    }
    gUnitManager.ClearAllNonPeasantOrders();
    for (size_t i = 0; i < units.size(); ++i) EXPECT_EQ(units[i]->GetOrderCount(), kCases[i].ordersAfter) << i;
    units[0]->m_Attackers.AddTail(uint32_t(units[1]->GetHandle()));
    gUnitManager.DisengageAllUnits();
    EXPECT_EQ(units[0]->m_Attackers.GetCount(), 0u);
    EXPECT_EQ(units[0]->GetOrderCount(), 2u); // no attack order: left alone
    gUnitManager.ClearAllUnitOrders();
    // This reset spares nobody: the garrisoned unit and player 0's order 11 are also cut back to
    // the base order.
    for (Unit* u : units) EXPECT_EQ(u->GetOrderCount(), 1u);
}

// Game set-up puts every active unit's fade-in start back to 0; free slots are not walked.
TEST_F(UnitManagerWorld, ResetEffectTimesClearsEveryActiveUnitsFadeInStart) {
    Unit* pUnits[3] = {Create(1, 0), Create(5, 1), Create(82, 9)};
    for (Unit* p : pUnits) ASSERT_NE(p, nullptr);
    // Each start is different and not 0, so a unit missed by the walk would show.
    for (uint32_t i = 0; i < 3; ++i) pUnits[i]->m_FadeInStart = 700 + i;
    gUnitManager.ResetEffectTimes();
    for (Unit* p : pUnits) EXPECT_EQ(p->m_FadeInStart, 0u);
    // A new unit starts with none either.
    Unit* pLater = Create(1, 2);
    ASSERT_NE(pLater, nullptr);
    EXPECT_EQ(pLater->m_FadeInStart, 0u);
}

} // namespace unit_manager_test
