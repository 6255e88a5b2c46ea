/*
 * Runs building, gear, follower and signal commands through the command executor and checks what
 * they ask of the game. Each test packs command records into an Area, starting with the 16-bit
 * command id, and Run plays them as one sender's. The fakes behind the executor write each request
 * down as a line of text, and TakeCalls collects those lines for comparison. A command that is
 * refused leaves no line yet Run still returns 1, so the tests check both the result and the log.
 * Handles are written in hex in the records and come back in decimal in the lines, 0x111 as 273.
 */
#include "NetCommandExecuteTestWorld.h"

#include <functional>

namespace net_command_execute_buildings_test {

using namespace net_command_execute_test;

// Adds player 1's special buildings to the shared world. The tests also use 0x101 as a complete
// building of player 1 and 0x202 as one that is not player 1's; neither is created here, so both
// come from the base set-up.
class BuildingCommands : public ExecuteWorld {
protected:
    void SetUp() override {
        ExecuteWorld::SetUp();
        // Player 1's: 0x111 a building under construction with the type's costs, 0x112 a
        // complete watchtower, 0x113 a complete peasant hut, 0x103 a docking building the
        // docking service refuses, 0x114 a docking building, 0x115 an area-ability building.
        CommandBuildingFacts& site = Own(0x111, 4);
        // Own has just marked the building complete, so this has to come after it. The refund case
        // and the unfinished hut case both depend on it.
        site.m_Complete = 0;
        site.m_TypeRiceCost = 120;
        site.m_TypeWaterCost = 30;
        site.m_TypeHitPoints = 2;
        Own(0x112, 53).m_Watchtower = 1;
        Own(0x113, 20).m_PeasantHut = 1;
        Own(0x103, 3);
        Own(0x114, 3);
        Own(0x115, 151);
        // Gives the destroy case a known damage: 5 hit points times 65536 is the 327680 expected
        // there.
        m_Buildings.m_Facts[0x101].m_TypeHitPoints = 5;
    }
    // Fills in a complete building of player 1 and returns the stored record itself, so callers
    // can change single facts on it afterwards.
    CommandBuildingFacts& Own(uint32_t handle, int32_t type) {
        CommandBuildingFacts& b = m_Buildings.m_Facts[handle];
        b.m_Owner = 1;
        b.m_Type = type;
        b.m_Complete = 1;
        return b;
    }
    // Every fake's lines, in one list: players, buildings, services, moves.
    std::vector<std::string> TakeCalls() {
        // The order is by fake and not by time: a player line precedes a building line whichever
        // was called first. Only lines of the same fake show their true sequence. Each log is
        // emptied as it is read, so the next call returns only what happened since.
        std::vector<std::string> all;
        for (auto* pLog : {&m_Players.m_Calls, &m_Buildings.m_Calls, &m_Services.m_Calls,
                           &m_Moves.m_Calls}) {
            all.insert(all.end(), pLog->begin(), pLog->end());
            pLog->clear();
        }
        return all;
    }
};

// Plays a table of single situations, most of them a command that works beside one that must be
// ignored for its owner, building state, type or target.
TEST_F(BuildingCommands, ActOnlyOnTheSendersOwnBuildings) {
    struct Case {
        const char* what;
        int sender;
        Area area;
        std::vector<std::string> calls;
    };
    // Damage is the type's hit points times 65536, negated: the site's 2 give -131072. Its refund
    // is the type's full cost, 120 rice and 30 water, paid only while it is under construction.
    // The fakes log the damage without removing the building, which is why later cases can go on
    // using 0x101 after it was destroyed.
    const Case cases[] = {
        {"destroy with a refund while building", 1, Area().U16(5).U16(0x111).U32(1),
         {"rice 1 120", "water 1 30", "damage 273 -131072"}},
        {"a refund for a complete building: nothing", 1, Area().U16(5).U16(0x101).U32(1), {}},
        {"destroy without a refund", 1, Area().U16(5).U16(0x101).U32(0),
         {"damage 257 -327680"}},
        {"destroy another's building: nothing", 2, Area().U16(5).U16(0x101).U32(0), {}},
        {"research", 1, Area().U16(16).U16(7).U16(0x101), {"research 1 7 257"}},
        {"research at another's building: nothing", 2, Area().U16(16).U16(7).U16(0x101), {}},
        {"cancel training", 1, Area().U16(19).U16(0).U16(0x101), {"cancel training 257"}},
        {"cancel research", 1, Area().U16(20).U16(0).U16(0x101), {"cancel research 257"}},
        {"cancel at another's building: nothing", 1, Area().U16(19).U16(0).U16(0x202).U16(20)
                                                         .U16(0).U16(0x202), {}},
        {"peasant hut", 1, Area().U16(25).U16(0x113), {"flip 275", "keep one hut 1 20"}},
        {"a hut still being built: nothing", 1, Area().U16(25).U16(0x111), {}},
        {"keep production of a hero slot", 1, Area().U16(26).U16(85).U16(0x101),
         {"produce 1 85 257"}},
        {"a type outside the hero slots: nothing", 1, Area().U16(26).U16(1).U16(0x101), {}},
        {"special unit", 1, Area().U16(27).U16(2), {"cryp 1 2"}},
        {"upgrade keep", 3, Area().U16(28).U16(0), {"upgrade keep 3"}},
        {"docking action at the record's point", 1,
         Area().U16(30).U16(0x114).U16(0).F32(6).F32(7), {"dock 276 6 7"}},
        {"a docking building the service refuses", 1,
         Area().U16(30).U16(0x103).U16(0).F32(6).F32(7), {}},
        {"area ability", 1, Area().U16(30).U16(0x115).U16(0).F32(0).F32(0), {"area ability 277"}},
        {"another's building's ability: nothing", 2,
         Area().U16(30).U16(0x115).U16(0).F32(0).F32(0), {}},
        {"docking toward a visible point", 1, Area().U16(31).U16(0x114).F32(8).F32(9),
         {"dock 276 8 9"}},
        {"docking toward an unseen point: nothing", 1, Area().U16(31).U16(0x114).F32(80).F32(9),
         {}},
        {"tower power", 1, Area().U16(32).U16(0x112), {"tower power 274"}},
        {"tower power of no tower", 1, Area().U16(32).U16(0x101), {}},
        {"transformation in an expansion game", 1, Area().U16(49).U16(0x101).U16(50).U16(0x101),
         {"transform 257", "untransform 257"}},
        {"another's transformation: nothing", 2, Area().U16(49).U16(0x101).U16(50).U16(0x101),
         {}},
        {"a stale building: nothing", 1, Area().U16(5).U16(0x999).U32(0).U16(32).U16(0x998), {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(c.sender, c.area), 1) << c.what;
        EXPECT_EQ(TakeCalls(), c.calls) << c.what;
    }
    // The same command that gave "transform 257" in the table must now do nothing, and still count
    // as executed.
    m_Players.m_Expansion = 0;
    ASSERT_EQ(Run(1, Area().U16(49).U16(0x101)), 1);
    EXPECT_TRUE(TakeCalls().empty());
}

// Sender 4 has no player record. Research must report that as a failure, while the other commands
// tried here are to return 1 and touch nothing.
TEST_F(BuildingCommands, ResearchFailsForASenderWithoutAPlayerRecordAndNothingElseDoes) {
    EXPECT_EQ(Run(4, Area().U16(16).U16(7).U16(0x101)), 0);
    for (uint32_t id = 0; id < kNetCommandCount; ++id) {
        if (id == 16 || id == 33) continue;
        Area area;
        area.U16(id);
        // Pads the record with zero fields up to the size its id calls for: a size of 8 gives the
        // id and three zeros.
        for (uint32_t i = 2; i < GetNetCommandSize(id); i += 2) area.U16(0);
        EXPECT_EQ(Run(4, area), 1) << id;
    }
    EXPECT_TRUE(TakeCalls().empty());
}

// The request names no building, so it works on the selection made by command 3. With nothing
// selected it is silent; 0x202 can be selected and highlighted but gets no request, as it is not
// the sender's; 0x114 gets both.
TEST_F(BuildingCommands, DockingRequestGoesToTheSendersOwnSelectedBuilding) {
    ASSERT_EQ(Run(1, Area().U16(34).U16(5)), 1);
    ASSERT_EQ(Run(1, Area().U16(3).U16(0x202).U16(34).U16(5)), 1);
    ASSERT_EQ(Run(1, Area().U16(3).U16(0x114).U16(34).U16(5)), 1);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"highlight 514", "highlight 276",
                                                     "dock request 276 5"}));
}

TEST_F(BuildingCommands, EvacuatingATowerOrdersItsOccupantOut) {
    Unit* pOccupant = Create(1, 1);
    m_Buildings.m_Facts[0x112].m_Occupant = pOccupant->GetHandle();
    // Player 2 has to try first: once player 1's command has run, the occupant holds the leave
    // order and a wrongly accepted command would not show.
    ASSERT_EQ(Run(2, Area().U16(24).U16(0x112)), 1); // not player 2's tower
    EXPECT_NE(pOccupant->GetCurrentOrderType(), UnitOrders_LeaveWatchtower);
    ASSERT_EQ(Run(1, Area().U16(24).U16(0x112)), 1);
    UnitOrder leave = Order(UnitOrders_LeaveWatchtower, kOrderModeNormal);
    leave.m_Params[0] = 0x112;
    ExpectCurrent(pOccupant, leave, "occupant");
}

TEST_F(BuildingCommands, BattleGearActsForTheSendersLivingUnits) {
    Unit* pSoldier = Create(1, 1);
    Unit* pPeasant = Create(5, 1);
    Unit* pEnemy = Create(1, 2);
    // Makes object 0x61 exist; 0x62 is never added and serves as the object that is gone.
    m_Services.m_Objects[{2, 0x61}] = CommandObjectFacts();
    const std::string soldier = std::to_string(pSoldier->GetHandle());
    const std::string enemy = std::to_string(pEnemy->GetHandle());
    // Builds a gear record whose kind picks the target: 0 a unit, 1 a world object, 2 a building,
    // 3 a point. Callers pass 0xFFFF for the handles that the kind does not use, and the point is
    // 12, 13 for kind 3 and zero otherwise.
    auto use = [](Unit* pUnit, uint32_t kind, uint32_t unit, uint32_t object, uint32_t building) {
        return Area().U16(35).U16(pUnit->GetHandle()).U32(kind).U16(unit).U16(object)
            .U16(building).F32(kind == 3 ? 12.0f : 0.0f).F32(kind == 3 ? 13.0f : 0.0f);
    };
    struct Case {
        const char* what;
        Area area;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"toggle on", Area().U16(17).U16(pSoldier->GetHandle()), {"gear request " + soldier + " 1"}},
        {"toggle without gear clears the request", Area().U16(17).U16(pPeasant->GetHandle()),
         {"gear request " + std::to_string(pPeasant->GetHandle()) + " 0"}},
        {"another's unit: nothing", Area().U16(17).U16(pEnemy->GetHandle()), {}},
        {"on a unit", use(pSoldier, 0, pEnemy->GetHandle(), 0xFFFF, 0xFFFF),
         {"gear on unit " + soldier + " " + enemy}},
        {"on a world object", use(pSoldier, 1, 0xFFFF, 0x61, 0xFFFF), {"gear on object 97"}},
        {"on a gone world object", use(pSoldier, 1, 0xFFFF, 0x62, 0xFFFF), {}},
        {"on a building", use(pSoldier, 2, 0xFFFF, 0xFFFF, 0x202), {"gear on building 514"}},
        {"at a point", use(pSoldier, 3, 0xFFFF, 0xFFFF, 0xFFFF), {"gear at 12 13"}},
        {"a unit without gear", use(pPeasant, 3, 0xFFFF, 0xFFFF, 0xFFFF), {}},
        {"another's unit", use(pEnemy, 3, 0xFFFF, 0xFFFF, 0xFFFF), {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(1, c.area), 1) << c.what;
        EXPECT_EQ(TakeCalls(), c.calls) << c.what;
    }
}

// Both selected carriers have a follower to give, but one command may move only one, from the
// first carrier selected.
TEST_F(BuildingCommands, OneCarrierHandsItsFollowerToATargetWithRoom) {
    TypeRow(85).m_AICategory = 5;
    Unit* pTarget = Create(85, 1);
    Unit* pPlain = Create(1, 1); // category 0: takes no followers
    std::vector<Unit*> carriers;
    for (int i = 0; i < 2; ++i) carriers.push_back(Create(85, 1));
    // No unit of type 142 is in the test data: the carriers are made so for the command.
    for (Unit* p : carriers) {
        p->m_Type = 142;
        m_Moves.m_Attached[p->GetHandle()] = 1;
    }
    Select(1, {carriers[0], carriers[1]});
    ASSERT_EQ(Run(1, Area().U16(36).U16(pPlain->GetHandle())), 1);
    EXPECT_TRUE(TakeCalls().empty());
    ASSERT_EQ(Run(1, Area().U16(36).U16(pTarget->GetHandle())), 1);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"transfer " +
                                                    std::to_string(carriers[0]->GetHandle()) +
                                                    " " + std::to_string(pTarget->GetHandle())});
    // Two attached followers fill the target, so the same command that worked above must now
    // transfer nothing.
    m_Moves.m_Attached[pTarget->GetHandle()] = 2; // full
    ASSERT_EQ(Run(1, Area().U16(36).U16(pTarget->GetHandle())), 1);
    EXPECT_TRUE(TakeCalls().empty());
    for (Unit* p : carriers) p->m_Type = 85;
}

// Player 1 signals in every case. Players 2 and 3 are its allies, but 3 is defeated, so only 2 is
// ever told. The marker depends on the local player instead: it shows for the sender and its ally,
// not for player 0 or when there is no local player (-1).
TEST_F(BuildingCommands, SignalsReachAlliesAndTheMarkerShowsForTheLocalSide) {
    m_Players.m_Allies = {{1, 2}, {1, 3}};
    m_Players.m_Defeated = {3};
    struct Case {
        const char* what;
        int local;
        int slotState;
        int senderDefeated;
        uint32_t id;
        std::vector<std::string> calls;
    };
    // Command 46 gives signal 0 and 47 gives signal 1, in the ally's line and the marker alike.
    // Slot state 5 silences the sender; a defeated sender is silenced too, unless its slot state
    // is 6, as the last case shows.
    const Case cases[] = {
        {"look here, headless", -1, 0, 0, 46, {"ai 2 0 0.25 0.50"}},
        {"fight here seen by an ally", 2, 0, 0, 47, {"ai 2 1 0.25 0.50", "marker 1"}},
        {"look here by the sender itself", 1, 0, 0, 46, {"ai 2 0 0.25 0.50", "marker 0"}},
        {"an enemy sees no marker", 0, 0, 0, 46, {"ai 2 0 0.25 0.50"}},
        {"look here from a vacant slot", 1, 5, 0, 46, {}},
        {"look here of a defeated sender", 1, 0, 1, 46, {}},
        {"fight here of a defeated sender", 1, 0, 1, 47, {}},
        {"fight here of a defeated observer", 1, 6, 1, 47, {"ai 2 1 0.25 0.50", "marker 1"}},
    };
    for (const Case& c : cases) {
        m_Services.m_Local = c.local;
        m_Players.m_SlotStates[1] = c.slotState;
        // The set carries over from case to case, so the sender is put in or taken out each time;
        // player 3 stays defeated throughout.
        if (c.senderDefeated)
            m_Players.m_Defeated.insert(1);
        else
            m_Players.m_Defeated.erase(1);
        ASSERT_EQ(Run(1, Area().U16(c.id).F32(0.25f).F32(0.5f)), 1) << c.what;
        EXPECT_EQ(TakeCalls(), c.calls) << c.what;
    }
}

} // namespace net_command_execute_buildings_test
