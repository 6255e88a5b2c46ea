/*
 * Drives the command executors from raw bytes to visible effect: a test creates units, lays out
 * 16-bit command ids with their arguments in an Area, hands it to Run for one sender and then
 * checks what changed. Effects show in three places: the sender's selection list, the orders held
 * by the units, and the text lines recorded by the fakes. Orders go to whatever the sender has
 * selected, so Select has to come before the command under test. The selection outlives a Run,
 * which lets one test build on it over several areas.
 */
#include "NetCommandExecuteTestWorld.h"

namespace net_command_execute_test {

TEST_F(ExecuteWorld, SelectionCommandsChangeOnlyTheSendersListAndSkipStaleHandles) {
    Unit* pOwn = Create(1, 1);
    Unit* pEnemy = Create(1, 2);
    Unit* pGone = Create(1, 1);
    // The handle is read while the unit still exists; after FreeUnit only this number is left to
    // stand for it.
    const uint32_t gone = pGone->GetHandle();
    gUnitManager.FreeUnit(pGone);
    Area area;
    // Command 0 adds one unit by handle. The freed handle comes last, so the list checked below
    // also shows that a stale entry neither ends the area nor leaves a hole in the list.
    area.U16(0).U16(pOwn->GetHandle()).U16(0).U16(pEnemy->GetHandle()).U16(0).U16(gone);
    area.U16(3).U16(0x202).U16(3).U16(0x303); // a building that is not there changes nothing
    ASSERT_EQ(Run(1, area), 1);
    EXPECT_EQ(Listed(1), (std::vector<Unit*>{pOwn, pEnemy})); // others' objects may be selected
    // The second command 3 named 0x303, which has no entry in the building table, so the earlier
    // choice of 0x202 stands and only one highlight (0x202 is 514) is recorded.
    EXPECT_EQ(m_Selections.GetPlayerSelectedBuilding(1), 0x202u);
    EXPECT_EQ(m_Buildings.m_Calls, std::vector<std::string>{"highlight 514"});
    EXPECT_TRUE(Listed(2).empty());

    // Command 1 takes a single unit out of the list, and command 4 drops the selected building,
    // which then reads as 0xFFFF.
    ASSERT_EQ(Run(1, Area().U16(1).U16(pEnemy->GetHandle()).U16(4)), 1);
    EXPECT_EQ(Listed(1), std::vector<Unit*>{pOwn});
    EXPECT_EQ(m_Selections.GetPlayerSelectedBuilding(1), 0xFFFFu);
    ASSERT_EQ(Run(1, Area().U16(2)), 1);
    EXPECT_TRUE(Listed(1).empty());

    // A sender without a player record (4), or outside the players, does nothing and stays.
    for (int sender : {4, 9, -1}) {
        // The move rides in the same area as the selection, so the empty m_Moves below covers
        // both: no unit gets listed and none is sent anywhere. Run still returns 1, since a
        // refused sender is not a malformed area.
        ASSERT_EQ(Run(sender, Area().U16(0).U16(pOwn->GetHandle()).U16(37).U16(0).F32(5).F32(5)),
                  1);
        // Only the senders from 0 up have their list read back; -1 is not used as a player index.
        if (sender >= 0) {
            EXPECT_TRUE(Listed(sender).empty());
        }
    }
    EXPECT_TRUE(m_Moves.m_Calls.empty());
}

TEST_F(ExecuteWorld, GroupCommandsDefineAddAndSelectForTheSender) {
    Unit* pA = Create(1, 1);
    Unit* pB = Create(1, 1);
    Unit* pC = Create(1, 1);
    Select(1, {pA});
    // Command 21 makes group 5 out of the current selection, 22 adds the selection to it and 23
    // selects the group. pC is selected just before 23, so its absence from the result shows that
    // selecting a group replaces the list.
    ASSERT_EQ(Run(1, Area().U16(21).U16(5)), 1);
    Select(1, {pB});
    ASSERT_EQ(Run(1, Area().U16(22).U16(5)), 1);
    Select(1, {pC});
    ASSERT_EQ(Run(1, Area().U16(23).U16(5)), 1);
    EXPECT_EQ(Listed(1), (std::vector<Unit*>{pA, pB}));
    // -1 clears the group of the selection.
    ASSERT_EQ(Run(1, Area().U16(21).U16(0xFFFF).U16(23).U16(5)), 1);
    EXPECT_EQ(Listed(1), (std::vector<Unit*>{}));
}

TEST_F(ExecuteWorld, OrderCommandsGiveTheSendersEligibleUnitsTheirOrders) {
    struct Case {
        const char* what;
        Area area;
        UnitOrder expected;
        int holdAfter;
    };
    // The expected order is compared byte for byte, so the fields for a missing target must be
    // filled as well: kind -1 and handle 0xFFFF.
    UnitOrder guard = Order(UnitOrders_Guard, kOrderModeGuard);
    guard.SetParamFloat(0, 0.0f); // the map's edge is a point like any other
    guard.SetParamFloat(1, 42.5f);
    guard.m_Params[2] = -1;
    guard.m_Params[3] = 0xFFFF;
    const Case cases[] = {
        {"guard a point", Area().U16(12).U16(0).F32(0.0f).F32(42.5f), guard, 0},
        {"order 5", Area().U16(45), Order(UnitOrders_Stop, kOrderModePassive), 0},
    };
    for (const Case& c : cases) {
        Unit* pOwn = Create(1, 1);
        Unit* pTower = Create(1, 1);
        Unit* pEnemy = Create(1, 2);
        Select(1, {pOwn, pTower, pEnemy});
        // A garrisoned unit of the sender's own and a unit of another player are both selected,
        // yet neither may receive the order. Being listed is not enough.
        pTower->m_Garrisoned = 1;
        pOwn->m_Hold = 1;
        // Copied by value, because GetCurrentOrder points into the unit and would show the state
        // after the command.
        const UnitOrder towerBefore = *pTower->GetCurrentOrder();
        const UnitOrder enemyBefore = *pEnemy->GetCurrentOrder();
        ASSERT_EQ(Run(1, c.area), 1) << c.what;
        ExpectCurrent(pOwn, c.expected, c.what);
        EXPECT_EQ(pOwn->m_Hold, c.holdAfter) << c.what;
        EXPECT_EQ(std::memcmp(pTower->GetCurrentOrder(), &towerBefore, sizeof towerBefore), 0)
            << c.what;
        EXPECT_EQ(std::memcmp(pEnemy->GetCurrentOrder(), &enemyBefore, sizeof enemyBefore), 0)
            << c.what;
        pTower->m_Garrisoned = 0;
    }
}

TEST_F(ExecuteWorld, GuardingAPointRecordsItOnTheUnit) {
    Unit* pUnit = Create(1, 1);
    Select(1, {pUnit});
    ASSERT_EQ(Run(1, Area().U16(12).U16(0).F32(7.0f).F32(8.0f)), 1);
    // A guarded point and a guarded target exclude each other on the unit: with a point the target
    // reads 0xFFFF and the kind -1, while a target clears m_GuardPointValid, as the next test
    // checks.
    EXPECT_EQ(pUnit->m_GuardTarget, 0xFFFFu);
    EXPECT_EQ(pUnit->m_GuardKind, -1);
    EXPECT_EQ(pUnit->m_GuardPointValid, 1);
    EXPECT_EQ(pUnit->m_GuardPoint.x, 7.0f);
    EXPECT_EQ(pUnit->m_GuardPoint.y, 8.0f);
}

TEST_F(ExecuteWorld, GuardingATargetTakesItsPositionOrTheOriginWhenItIsGone) {
    Unit* pTarget = Create(1, 1, 12.0f, 14.0f);
    Unit* pGone = Create(1, 1);
    const uint32_t gone = pGone->GetHandle();
    gUnitManager.FreeUnit(pGone);
    struct Case {
        const char* what;
        uint32_t handle, kind;
        float x, y;
    };
    const Case cases[] = {
        {"unit", pTarget->GetHandle(), 0, 12.0f, 14.0f},
        {"building", 0x202, 1, 30.0f, 31.0f},
        {"unit gone", gone, 0, 0.0f, 0.0f},
        {"building gone", 0x303, 1, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Unit* pUnit = Create(1, 1);
        Select(1, {pUnit});
        pUnit->m_Hold = 1;
        // Set beforehand so that the zeroes expected below prove the command cleared both fields,
        // not that they were zero from the start.
        pUnit->m_GuardPointValid = 1;
        ASSERT_EQ(Run(1, Area().U16(11).U16(0x0C).U16(c.handle).U16(c.kind)), 1) << c.what;
        UnitOrder expected = Order(UnitOrders_Guard, kOrderModeGuard);
        expected.SetParamFloat(0, c.x);
        expected.SetParamFloat(1, c.y);
        // Kind and handle are kept even when the target is gone; only the position falls back to
        // 0, 0.
        expected.m_Params[2] = int32_t(c.kind);
        expected.m_Params[3] = int32_t(c.handle);
        ExpectCurrent(pUnit, expected, c.what); // set even with Shift
        EXPECT_EQ(pUnit->GetOrderCount(), 2u) << c.what;
        EXPECT_EQ(pUnit->m_GuardTarget, c.handle) << c.what;
        EXPECT_EQ(pUnit->m_GuardKind, int32_t(c.kind)) << c.what;
        EXPECT_EQ(pUnit->m_GuardPointValid, 0) << c.what;
        EXPECT_EQ(pUnit->m_Hold, 0) << c.what;
        ASSERT_EQ(Run(1, Area().U16(2)), 1);
    }
}

TEST_F(ExecuteWorld, DismountGoesToRidersAndToPeasantsWithAClaimedHorse) {
    Unit* pHorse = Create(79, 9);
    Unit* pRider = Create(1, 1);
    Unit* pPeasant = Create(5, 1);
    Unit* pWalker = Create(5, 1);
    Unit* pForeignRider = Create(1, 2);
    const UnitOrder guard = Order(UnitOrders_Guard, kOrderModeGuard);
    for (Unit* p : {pRider, pPeasant, pWalker, pForeignRider}) ASSERT_EQ(p->SetOrder(&guard), 1);
    pRider->m_pMount = pHorse;
    pForeignRider->m_pMount = pHorse;
    pPeasant->m_pClaimedHorse = pHorse;
    Select(1, {pRider, pPeasant, pWalker, pForeignRider});
    // Bit 15 queues the order behind the guard; without it the order is given now.
    ASSERT_EQ(Run(1, Area().U16(9 | 0x8000)), 1);
    const UnitOrder dismount = Order(UnitOrders_Dismount, kOrderModeGuard);
    for (Unit* p : {pRider, pPeasant}) {
        ExpectCurrent(p, guard, "queued");
        // Three orders are the one a new unit starts with, the guard and the queued dismount. The
        // walker and the foreign rider stay at two, so nothing was queued for them.
        EXPECT_EQ(p->GetOrderCount(), 3u);
        EXPECT_TRUE(p->HasOrderType(UnitOrders_Dismount, 1));
    }
    for (Unit* p : {pWalker, pForeignRider}) EXPECT_EQ(p->GetOrderCount(), 2u);
    ASSERT_EQ(Run(1, Area().U16(9)), 1);
    ExpectCurrent(pRider, dismount, "rider");
    ExpectCurrent(pPeasant, dismount, "peasant");
    ExpectCurrent(pWalker, guard, "walker");
    ExpectCurrent(pForeignRider, guard, "another player's rider");
    // These pointers were set by hand, with nothing on the horse to match, so they are taken back
    // before the world is torn down.
    pRider->m_pMount = pForeignRider->m_pMount = pPeasant->m_pClaimedHorse = nullptr;
}

TEST_F(ExecuteWorld, HoldAndStopEmptyTheQueueUnlessTheUnitIsEngaged) {
    UnitOrder guard = Order(UnitOrders_Guard, kOrderModeGuard);
    for (uint32_t id : {13u, 14u}) {
        Unit* pFree = Create(1, 1);
        Unit* pEngaged = Create(1, 1);
        Select(1, {pFree, pEngaged});
        for (Unit* p : {pFree, pEngaged}) {
            ASSERT_EQ(p->SetOrder(&guard), 1);
            ASSERT_EQ(p->QueueOrder(&guard), 1);
        }
        pEngaged->m_EngagedTarget = 7;
        // Taken after the queue is filled, so an equal count later means that command 13 removed
        // nothing from the engaged unit.
        const uint32_t engagedCount = pEngaged->GetOrderCount();
        ASSERT_EQ(Run(1, Area().U16(id)), 1);
        // The set guard and the queued one are both gone; a single order remains.
        EXPECT_EQ(pFree->GetOrderCount(), 1u) << id;
        if (id == 13) {
            EXPECT_EQ(pFree->GetCurrentOrder()->m_Mode, kOrderModeStandGuard);
            EXPECT_EQ(pEngaged->GetOrderCount(), engagedCount); // held units keep fighting
        } else {
            EXPECT_EQ(pFree->m_StandGround, 1);
        }
    }
}

TEST_F(ExecuteWorld, MovesAndAttackPointsTakeTheRightRoadPerUnit) {
    Unit* pOwn = Create(1, 1);
    Unit* pRanged = Create(30, 1);
    Unit* pBusy = Create(1, 1);
    Unit* pEnemy = Create(1, 2);
    Select(1, {pOwn, pRanged, pBusy, pEnemy});
    // Decides the road: with a pending order active, a command given now is issued as "pending"
    // instead of "order". Shift overrides this, and the busy unit is queued like the others.
    pBusy->m_PendingOrderActive = 1;
    const std::string own = std::to_string(pOwn->GetHandle());
    const std::string ranged = std::to_string(pRanged->GetHandle());
    const std::string busy = std::to_string(pBusy->GetHandle());
    struct Case {
        const char* what;
        Area area;
        std::vector<std::string> calls;
    };
    // In a move line the last two digits are commanded and commandValue. Flag 0x01 gives "10";
    // 0x24 is 0x04, which queues, plus 0x20, which gives "01". Type 30 has no melee weapon, so its
    // attack on a point becomes a move, marked "11" though only 0x10 was sent. pEnemy appears in
    // no line.
    const Case cases[] = {
        {"move",
         Area().U16(37).U16(0x01).F32(0.0f).F32(20.0f),
         {"group 1 0 0 20", "move order " + own + " 0 20 10", "move order " + ranged + " 0 20 10",
          "move pending " + busy + " 0 20 10"}},
        {"move with Shift and Alt",
         Area().U16(37).U16(0x24).F32(3.0f).F32(4.0f),
         {"group 1 1 3 4", "move queue " + own + " 3 4 01", "move queue " + ranged + " 3 4 01",
          "move queue " + busy + " 3 4 01"}},
        {"attack a point",
         Area().U16(44).U16(0x10).F32(6.0f).F32(7.0f),
         {"attack order " + own + " 6 7 1", "move order " + ranged + " 6 7 11",
          "attack pending " + busy + " 6 7 1"}},
    };
    for (const Case& c : cases) {
        m_Moves.m_Calls.clear();
        ASSERT_EQ(Run(1, c.area), 1) << c.what;
        EXPECT_EQ(m_Moves.m_Calls, c.calls) << c.what;
    }
}

TEST_F(ExecuteWorld, AMoveWithTheSendersOwnBuildingSelectedOnlySetsItsRallyPoint) {
    Unit* pOwn = Create(1, 1);
    Select(1, {pOwn});
    // 0x101 is 257, and flag 0x03 reaches the rally point as ctrl 1, alt 0.
    ASSERT_EQ(Run(1, Area().U16(3).U16(0x101).U16(37).U16(0x03).F32(9.0f).F32(9.0f)), 1);
    EXPECT_TRUE(m_Moves.m_Calls.empty());
    EXPECT_EQ(m_Buildings.m_Calls.back(), "rally 257 9 9 10");
    // Another player's building is no rally point of the sender's: the units move.
    ASSERT_EQ(Run(1, Area().U16(3).U16(0x202).U16(37).U16(0).F32(9.0f).F32(9.0f)), 1);
    // One line for the pathing group and one for the single unit. The last building line is still
    // the highlight, so no rally point followed it.
    EXPECT_EQ(m_Moves.m_Calls.size(), 2u);
    EXPECT_EQ(m_Buildings.m_Calls.back(), "highlight 514");
}

TEST_F(ExecuteWorld, WithoutAMoveSeamUnitsTakeTheirOwnMoveOrders) {
    NetCommandServices services;
    services.m_pSelections = &m_Selections;
    services.m_pPlayers = &m_Players;
    services.m_pBuildings = &m_Buildings;
    // Installs again over the executors from SetUp, this time with m_pMoves left unset.
    InstallNetCommandExecutors(m_Commands, services);
    Unit* pNow = Create(1, 1, 10.0f, 10.0f);
    Unit* pQueued = Create(1, 1, 12.0f, 10.0f);
    Unit* pBusy = Create(1, 1, 14.0f, 10.0f);
    pBusy->m_PendingOrderActive = 1;
    const UnitOrder guard = Order(UnitOrders_Guard, kOrderModeGuard);
    ASSERT_EQ(pQueued->SetOrder(&guard), 1);
    Select(1, {pNow, pBusy});
    // Alt travels as the command value; the arrival distance is the unit's radius (0 here).
    ASSERT_EQ(Run(1, Area().U16(37).U16(0x10).F32(0.0f).F32(30.0f)), 1);
    UnitOrder move = Order(UnitOrders_Move, kOrderModeNormal);
    move.m_CommandValue = 1;
    move.SetParamFloat(0, 0.0f);
    move.SetParamFloat(1, 30.0f);
    move.m_Params[2] = -1;
    move.m_Params[3] = 0xFFFF;
    ExpectCurrent(pNow, move, "now");
    EXPECT_EQ(pBusy->m_PendingOrderFlag, 1);
    // The busy unit gets the same order, but in m_PendingOrder instead of as its current one.
    EXPECT_EQ(std::memcmp(&pBusy->m_PendingOrder, &move, sizeof move), 0);
    Select(1, {pQueued});
    ASSERT_EQ(Run(1, Area().U16(37).U16(0x04).F32(5.0f).F32(6.0f)), 1);
    ExpectCurrent(pQueued, guard, "queued behind the guard");
    // Shift (0x04) puts the move at index 1, right behind the guard, which stays current.
    EXPECT_EQ(pQueued->FindOrderIndex(UnitOrders_Move, 1), 1);
}

} // namespace net_command_execute_test
