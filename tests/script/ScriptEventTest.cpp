// Script events: the registrations, the conditions on a small world, the operators, skipping,
// and the stored form with its renewal of ids.
#include "script/ScriptWorld.h"

#include "k_standard/K_File.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

using script_test_world::Calls;
using script_test_world::EventCall;
using script_test_world::ScriptWorld;

namespace {

// Gives the bit pattern of a float, because condition records keep their arguments as 32-bit
// words. F(0.5f) is 0x3F000000, not 0; a plain cast to uint32_t would cut the fraction off. memcpy
// copies the bits without breaking the aliasing rules.
uint32_t F(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// Lays words out low byte first, whatever the host's byte order, so the files built here and the
// expected contents are fixed. The word 6 becomes the bytes 06 00 00 00.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

} // namespace

// An empty subclass gives these tests their own suite name while they keep the shared world of
// ScriptWorld.
class ScriptEventWorld : public ScriptWorld {};

// An operator code outside the known ones makes the comparison fail instead of picking a default:
// codes 5 and -1 both answer 0 for 3 against 3.
TEST(ScriptEventOperators, CompareLeftWithRightUnsigned) {
    struct Case {
        uint32_t left;
        int32_t op;
        uint32_t right;
        int holds;
    };
    // Most operators get a row that holds and one that just misses, mostly at the boundary 3. The
    // 0xFFFFFFFF row would fail under a signed comparison, where that word is -1 and so less than
    // 1.
    const Case cases[] = {
        {3, BSE_EQUAL, 3, 1},         {3, BSE_EQUAL, 4, 0},
        {2, BSE_LESS, 3, 1},          {3, BSE_LESS, 3, 0},
        {3, BSE_LESS_EQUAL, 3, 1},    {4, BSE_LESS_EQUAL, 3, 0},
        {4, BSE_GREATER, 3, 1},       {3, BSE_GREATER, 3, 0},
        {3, BSE_GREATER_EQUAL, 3, 1}, {2, BSE_GREATER_EQUAL, 3, 0},
        {0xFFFFFFFF, BSE_GREATER, 1, 1}, // unsigned
        {3, 5, 3, 0},                 {3, -1, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareScriptValues(c.left, c.op, c.right), c.holds) << c.left << " " << c.op;
}

// Calls each registration once with small distinct arguments, then walks the event list. A new
// registration needs a line here, and the record count and the code loop below must change with
// it.
TEST_F(ScriptEventWorld, EveryRegistrationMakesOneRecordOfItsCodeWithItsWords) {
    RiziruScriptInterface& s = m_Interface;
    s.RegisterScriptGlobal(1, 2);
    s.RegisterCountdownSystemTimer(1, 1.0f);
    s.RegisterCountdownGameTimer(1, 1.0f);
    s.RegisterUnitArrived(1, 1.0f, 2.0f, 3.0f);
    s.RegisterUnitSelected(1);
    s.RegisterUnitDeselected(1);
    s.RegisterUnitKilled(1);
    s.RegisterUnitHealthAbove(1, 2);
    s.RegisterUnitHealthBelow(1, 2);
    s.RegisterUnitIdle(1);
    s.RegisterBuildingSelected(1);
    s.RegisterBuildingDeselected(1);
    s.RegisterBuildingKilled(1);
    s.RegisterBuildingHealthAbove(1, 2);
    s.RegisterBuildingHealthBelow(1, 2);
    s.RegisterCinematicTransition();
    s.RegisterOvermapSelection();
    s.RegisterUnitTypeSelected(1, 2);
    s.RegisterBuildingTypeSelected(1, 2);
    s.RegisterBuildingDoneTraining(1);
    s.RegisterAllBuildingsDead(1);
    s.RegisterAllUnitsDead(1);
    s.RegisterEverythingDead(1);
    s.RegisterUnitInLOS(1, 2);
    s.RegisterBuildingInLOS(1, 2);
    s.RegisterNumBuildingsBuilt(1, 2, -1);
    s.RegisterPlayerNearWaypoint(1, 2, 3);
    s.RegisterNumUnitsLost(1, 2, BSE_EQUAL, -1);
    s.RegisterNumUnitsLostAP(1, 2, BSE_EQUAL, -1);
    s.RegisterNumBuildingsLost(1, 2, BSE_EQUAL, -1);
    s.RegisterNumBuildingsLostAP(1, 2, BSE_EQUAL, -1);
    s.RegisterTotalRiceStored(1, 2);
    s.RegisterTotalWaterStored(1, 2);
    s.RegisterRiceCollected(1, 2);
    s.RegisterWaterCollected(1, 2);
    s.RegisterUnitEnteredBuilding(1, 2);
    s.RegisterBuildingIsEmpty(1);
    s.RegisterAnimationComplete(1);
    s.RegisterUnitNearWaypoint(1, 2, 3);
    s.RegisterUnitTypeNearWaypoint(1, 2, 3, 4);
    s.RegisterNumUnitsOnSide(1, 2, 3, BSE_LESS, 4);
    s.RegisterLocationOnScreen(1.0f, 2.0f, 3.0f, 4);
    s.RegisterRiceWatered(1, 2);
    s.RegisterUnitTypeEnteredBuildingType(1, 2, 3);
    s.RegisterRiziruGearUsed(1, 2);
    s.RegisterNumHorsesCaptured(1, 2);
    s.RegisterBuildingFireAboveValue(1, 2);
    s.RegisterBuildingFireBelowValue(1, 2);
    s.RegisterHorseBefriended(1);
    s.RegisterTechniqueLearned(1, 2);
    s.RegisterTechniqueStarted(1, 2);
    s.RegisterUnitMounted(1);
    s.RegisterUnitStaminaBelow(1, 0.5f);
    s.RegisterUnitStaminaAbove(1, 0.5f);
    s.RegisterUnitTypeEnteredWatchTower(1, 2);
    s.RegisterBuildingPlacement(1, 2);
    s.RegisterBuildingTypeIsConstructing(1, 2);
    s.RegisterPlayerDisabled(1);
    s.RegisterCameraPathCompleted();
    s.RegisterForestAlertTriggered(1);
    s.RegisterSlaveFreed(1);
    s.RegisterUnitHealthAbovePercentage(1, 0.5f);
    s.RegisterUnitHealthBelowPercentage(1, 0.5f);
    s.RegisterUnitStaminaAbovePercentage(1, 0.5f);
    s.RegisterUnitStaminaBelowPercentage(1, 0.5f);
    s.RegisterBuildingHealthAbovePercentage(1, 0.5f);
    s.RegisterBuildingHealthBelowPercentage(1, 0.5f);
    s.RegisterMagicObjectDestroyed(1);
    s.RegisterUnitTypeEnteredSpecificBuilding(1, 2);
    // The boulder's record takes its kind only for an object that exists.
    s.RegisterBoulderRolled(1);

    // 69 codes plus the one record without a kind that the boulder call leaves, as no object 1
    // exists. ASSERT stops here on a mismatch, since the walk below relies on a complete list.
    ASSERT_EQ(s.GetEventCount(), 70u);
    std::set<uint32_t> kinds;
    for (auto* node = s.GetEvents()->GetHeadNode(); node; node = node->m_pNext) {
        const ScriptEvent* r = node->m_Data;
        kinds.insert(r->m_Kind);
        // A record without a kind has no word count to compare with, so it only enters the set.
        if (r->m_Kind == BSE_NONE) continue;
        // m_ArgumentSize counts bytes and GetWordCount counts words, hence the division by 4. The
        // two must agree, or a record could be saved with a size that does not suit its kind.
        EXPECT_EQ(int32_t(r->m_ArgumentSize / 4), ScriptEvent::GetWordCount(r->m_Kind)) << r->m_Kind;
    }
    // Codes 0 to 71 each appear except 40, 44 and 48, which have no registration; 72 codes less 3
    // leaves 69.
    for (uint32_t code = 0; code <= 71; ++code)
        EXPECT_EQ(kinds.count(code), (code == 40 || code == 44 || code == 48) ? 0u : 1u) << code;
    EXPECT_EQ(kinds.count(BSE_NONE), 1u);

    // Stored values that are not the arguments in order.
    auto find = [&](uint32_t kind) -> const ScriptEvent* {
        for (auto* node = s.GetEvents()->GetHeadNode(); node; node = node->m_pNext)
            if (node->m_Data->m_Kind == kind) return node->m_Data;
        return nullptr;
    };
    // The call passed two arguments, yet the record holds a third word, equal to 1.
    EXPECT_EQ(find(BSE_UNIT_IN_LOS)->GetWord(2), 1u);
    const ScriptEvent* side = find(BSE_NUM_UNITS_ON_SIDE);
    // The call was (1, 2, 3, BSE_LESS, 4), so the last two arguments trade places in the record.
    // Hand-built records of this kind must use the stored order, as the "on side" rows in the next
    // test do.
    EXPECT_EQ(side->GetWord(3), 4u); // type before the operator
    EXPECT_EQ(side->GetWord(4), uint32_t(BSE_LESS));
    // A countdown is stored as an absolute due time in milliseconds: 1.0 seconds becomes the
    // current game time plus 1000. The check needs the game clock to stand still between
    // registration and here.
    EXPECT_EQ(find(BSE_COUNTDOWN_GAME_TIMER)->GetWord(1), gGameTimer.GetGameTime() + 1000u);
}

// Covers NaN, infinity and a finite value that is too large: 1e30 seconds in milliseconds is far
// beyond a 32-bit word. Each refused call adds one to the refusal counter and leaves the event
// list empty.
TEST_F(ScriptEventWorld, ARegistrationWithAFloatThatIsNotFiniteRegistersNothing) {
    uint32_t refused = m_Interface.GetRefusedCalls();
    m_Interface.RegisterCountdownGameTimer(1, NAN);
    m_Interface.RegisterUnitArrived(1, INFINITY, 0.0f, 0.0f);
    m_Interface.RegisterCountdownGameTimer(1, 1e30f);
    EXPECT_EQ(m_Interface.GetEventCount(), 0u);
    EXPECT_EQ(m_Interface.GetRefusedCalls(), refused + 3);
    m_Interface.RegisterUnitKilled(1); // the next one is not refused
    EXPECT_EQ(m_Interface.GetEventCount(), 1u);
}

// Tests records built by hand, one at a time, without registering them. A row has three possible
// outcomes: 0 keeps the record waiting, 1 with a call fires it, and 1 without a call drops it
// silently.
TEST_F(ScriptEventWorld, ConditionsFireStayOrDropAsTheirObjectGoes) {
    Unit* u = MakeUnit(1, 0, 10.0f, 10.0f);
    ASSERT_NE(u, nullptr);
    const uint32_t id = u->GetHandle();
    Building* b = Create(5, 0, kBuildingComplete);
    ASSERT_NE(b, nullptr);
    const uint32_t bid = b->GetHandle();
    // The percentage is in 16.16 fixed point, so 100 percent is 100 shifted left by 16, or
    // 6553600.
    b->SetHitPointsPercent(100 << 16);
    uint32_t wp;
    // The waypoint lies exactly where the unit was made, so the distance is 0 and the "near" rows
    // with radius 2 hold. wp receives the id of the new waypoint.
    m_Interface.WaypointCreate(10.0f, 10.0f, wp);
    // Gives the first two rows their value: global 4 holds 9, so the row asking for 9 fires and
    // the row asking for 8 waits.
    m_Interface.SetScriptGlobal(4, 9);

    struct Case {
        const char* name;
        uint32_t kind;
        // The record's words in stored order, with floats passed through F.
        std::vector<uint32_t> words;
        int done;
        // What the script must be told, as kind, first value and second value. An empty list with
        // done set to 1 means a silent drop.
        std::vector<EventCall> calls;
    };
    // A handle keeps its slot in the low 14 bits and its generation in the top two of 16, so this
    // is slot 1999 under generation 1.
    const uint32_t gone = 0x4000 | 1999; // a slot with no unit
    // A missing object is treated differently by kind: the arrival test waits, the unit killed
    // test drops, and the idle and building killed tests fire. The arrival row reports a distance:
    // from (10, 10) to (13, 14) is 3 and 4 along the axes, so 5, sent as 5000. Type 0xFFFFFFFF
    // stands for any type. With BSE_LESS and any type, population 1 is below 2, but the row still
    // waits because one unit is alive. Player 10 makes its rows wait, where player 1, who owns
    // nothing, makes them fire.
    const std::vector<Case> cases = {
        {"global holds", 0, {0, 4, 9}, 1, {{0, 4, 9}}},
        {"global not", 0, {0, 4, 8}, 0, {}},
        {"game timer due", 2, {7, 0}, 1, {{2, 7, 0}}},
        {"game timer not due", 2, {7, 100000}, 0, {}},
        {"arrived: distance in thousandths", 3, {id, F(13.0f), F(14.0f), F(0.5f)}, 1, {{3, id, 5000}}},
        {"arrived: unit gone stays", 3, {gone, F(1.0f), F(1.0f), F(0.5f)}, 0, {}},
        {"killed: alive", 6, {id}, 0, {}},
        {"killed: gone dropped", 6, {gone}, 1, {}},
        {"health above 99", 7, {id, 99}, 1, {{7, id, 99}}},
        {"health above 100", 7, {id, 100}, 0, {}},
        {"health below 101", 8, {id, 101}, 1, {{8, id, 101}}},
        {"idle: gone fires", 9, {gone}, 1, {{9, gone, 0}}},
        {"building killed: gone fires", 12, {0x4000 | 499}, 1, {{12, 0x4000 | 499, 0}}},
        {"building killed: standing", 12, {bid}, 0, {}},
        {"building empty: gone dropped", 36, {0x4000 | 499}, 1, {}},
        {"building empty", 36, {bid}, 1, {{36, bid, 0}}},
        {"cinematic, headless", 15, {}, 1, {{15, 0, 0}}},
        {"camera path, headless", 61, {}, 1, {{61, 0, 0}}},
        {"overmap, headless", 16, {}, 0, {}},
        {"all units dead: has one", 21, {0}, 0, {}},
        {"all units dead: player 1", 21, {1}, 1, {{21, 1, 0}}},
        {"all units dead: player 10", 21, {10}, 0, {}},
        {"buildings built, every state", 25, {0, 1, 0xFFFFFFFF}, 1, {{25, 0, 0xFFFFFFFF}}},
        {"buildings built, type 5", 25, {0, 1, 5}, 1, {{25, 0, 5}}},
        {"buildings built, type 6", 25, {0, 1, 6}, 0, {}},
        {"player near waypoint", 26, {0, wp, 2}, 1, {{26, 0, wp}}},
        {"player 1 not near", 26, {1, wp, 2}, 0, {}},
        {"unit near waypoint", 38, {id, wp, 2}, 1, {{38, id, wp}}},
        {"unit type near: 1 of 1", 39, {1, 1, wp, 2}, 1, {{39, 1, wp}}},
        {"unit type near: 2 of 1", 39, {1, 2, wp, 2}, 0, {}},
        {"on side: population 1 < 2 but 1 alive", 41, {0, 2, 7, 0xFFFFFFFF, BSE_LESS}, 0, {}},
        {"on side: population 1 == 1", 41, {0, 1, 7, 0xFFFFFFFF, BSE_EQUAL}, 1, {{41, 0, 7}}},
        {"on side: type 1 count", 41, {0, 1, 7, 1, BSE_GREATER_EQUAL}, 1, {{41, 0, 7}}},
        {"player disabled: 10 never", 60, {10}, 0, {}},
        {"player disabled: has a soldier", 60, {0}, 0, {}},
        {"player disabled: 1", 60, {1}, 1, {{60, 1, 0}}},
        {"forest alert: gone dropped", 62, {0x4000 | 3999}, 1, {}},
        {"health % above 0.5", 64, {id, F(0.5f)}, 1, {{64, id, 0}}},
        {"health % below 0.5", 65, {id, F(0.5f)}, 0, {}},
        {"health % gone dropped", 64, {gone, F(0.5f)}, 1, {}},
        {"building health % above 1.0", 68, {bid, F(1.0f)}, 1, {{68, bid, 0}}},
        {"code 40", 40, {}, 0, {}},
        {"no kind", 72, {}, 0, {}},
    };
    for (const Case& c : cases) {
        // The call log is shared by all rows, so without clearing it a row would also see the
        // reports of earlier ones.
        Calls().clear();
        ScriptEvent record;
        record.Set(c.kind, c.words.data(), uint32_t(c.words.size()));
        // Set does not keep a code that has no registration, such as 40, so the kind is written
        // again to test how such a record behaves.
        record.m_Kind = c.kind; // codes without a registration keep theirs
        EXPECT_EQ(TestOnce(record), c.done) << c.name;
        // Comparing the whole list also catches a second report or one from the wrong kind.
        EXPECT_EQ(Calls(), c.calls) << c.name;
    }
}

// The two lost-unit kinds take identical words but differ in the last value they report: kind 27
// sends the count asked for, 3, and kind 28 sends the unit type, here any.
TEST_F(ScriptEventWorld, LostCountsReportCountOrTypeAndCollectedCountsFromRegistration) {
    gPlayerManager.AddStat(0, kStatUnitsLost, 3);
    const uint32_t any = 0xFFFFFFFF;
    ScriptEvent lost, lostAp, collected;
    // Player 0, count 3, operator, unit type. With three losses added above, 3 >= 3 holds at once.
    const uint32_t w1[] = {0, 3, BSE_GREATER_EQUAL, any};
    lost.Set(BSE_NUM_UNITS_LOST, w1, 4);
    lostAp.Set(BSE_NUM_UNITS_LOST_AP, w1, 4);
    EXPECT_EQ(TestOnce(lost), 1);
    EXPECT_EQ(TestOnce(lostAp), 1);
    EXPECT_EQ(Calls(), (std::vector<EventCall>{{27, 0, 3}, {28, 0, any}}));

    Calls().clear();
    gPlayerManager.AddStat(0, kStatRiceCollected, 50);
    // The 50 already collected must not count toward the 20 asked for. The total goes to 69, which
    // is 19 since registration and keeps waiting, then to 70, which is exactly 20 and fires. The
    // report carries the amount asked for, not the total.
    m_Interface.RegisterRiceCollected(0, 20); // counts from 50
    gPlayerManager.AddStat(0, kStatRiceCollected, 19);
    m_Interface.Update();
    EXPECT_TRUE(Calls().empty());
    gPlayerManager.AddStat(0, kStatRiceCollected, 1);
    m_Interface.Update();
    EXPECT_EQ(Calls(), (std::vector<EventCall>{{33, 0, 20}}));
    EXPECT_EQ(m_Interface.GetEventCount(), 0u); // reported once, then deleted
}

TEST_F(ScriptEventWorld, AUnitRemovedWithoutDyingIsNeverReportedKilledButReportsIdle) {
    Unit* u = MakeUnit(1, 0);
    // The handle is copied now because u must not be read once the unit has been freed below.
    const uint32_t id = u->GetHandle();
    m_Interface.RegisterUnitKilled(id);
    m_Interface.Update();
    EXPECT_EQ(m_Interface.GetEventCount(), 1u);
    // Frees the unit without going through Kill, so no death is there to be found. The next Update
    // finds the id gone and deletes the record.
    gUnitManager.FreeUnit(u);
    m_Interface.Update();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(m_Interface.GetEventCount(), 0u); // dropped without a report
    // The same dead id now goes to an idle test, which counts a missing unit as idle and reports
    // it.
    m_Interface.RegisterUnitIdle(id);
    m_Interface.Update();
    EXPECT_EQ(Calls(), (std::vector<EventCall>{{9, id, 0}}));
}

// The second argument of Test says whether the script is being skipped. Each record is first
// tested with 0 to show that it really waits; the order matters, since a skipping test changes the
// world by moving the unit.
TEST_F(ScriptEventWorld, SkippingEndsWaitsAtOnceAndPlacesAnArrivingUnitOnItsTarget) {
    Unit* u = MakeUnit(1, 0, 10.0f, 10.0f);
    // The order gives the unit a way still to go from (10, 10), so the normal test below finds it
    // under way.
    u->OrderMove(40.0f, 30.0f, 1, 0, 2, 1.0f);
    const uint32_t arrive[] = {u->GetHandle(), F(40.0f), F(30.0f), F(0.5f)};
    ScriptEvent wait;
    wait.Set(BSE_UNIT_ARRIVED, arrive, 4);
    EXPECT_EQ(wait.Test(nullptr, 0), 0);
    EXPECT_EQ(wait.Test(nullptr, 1), 1);
    EXPECT_FLOAT_EQ(u->m_Position.x, 40.0f);
    EXPECT_FLOAT_EQ(u->m_Position.y, 30.0f);
    // The due time is close to the top of the 32-bit range, so neither clock can have reached it.
    // Kinds 1 and 2 are the system and the game timer.
    const uint32_t late[] = {0, 0xFFFFFFF0u};
    for (uint32_t kind : {1u, 2u}) {
        ScriptEvent timer;
        timer.Set(kind, late, 2);
        EXPECT_EQ(timer.Test(nullptr, 0), 0);
        EXPECT_EQ(timer.Test(nullptr, 1), 1);
    }
    // Registered events are never tested as skipped: a killed-test stays a killed-test.
    const uint32_t killed[] = {u->GetHandle()};
    ScriptEvent k;
    k.Set(BSE_UNIT_KILLED, killed, 1);
    // The unit is still alive, and skipping does not make this condition true.
    EXPECT_EQ(k.Test(nullptr, 1), 0);
}

// Follows a killed test and a timer from file to record, back to a file, and on to a report. Load
// must replace a saved unit id with the handle now in use for that slot, but must leave words
// alone that are not ids.
TEST_F(ScriptEventWorld, SavedRecordsRoundTripAndLoadRenewsIdsOfNewGenerations) {
    Unit* u = MakeUnit(1, 0);
    const uint32_t handle = u->GetHandle();
    const uint32_t slot = handle & 0x3FFF;
    // The same slot under another generation, as a saved game made before a reload holds it.
    const uint32_t savedId = slot | (((handle & 0xC000) + 0x4000) & 0xC000);
    // Were both ids equal, the renewal check below would pass without any renewal.
    ASSERT_NE(savedId, handle);

    testing_support::ScratchFile scratch("event.bin");
    // A killed-test saved under the old generation, and a game timer (times are not renewed).
    scratch.WriteBytes(Bytes({6, 4, savedId, 2, 8, 7, 1234}));
    K_File file;
    ASSERT_TRUE(file.Open(scratch.Path()));
    ScriptEvent killed, timer;
    // Both loads read on from the same file position, so they must follow the order in which the
    // records were written.
    ASSERT_EQ(killed.Load(file, &m_Interface), 1);
    ASSERT_EQ(timer.Load(file, &m_Interface), 1);
    EXPECT_EQ(killed.GetWord(0), handle);
    EXPECT_EQ(timer.GetWord(0), 7u);
    EXPECT_EQ(timer.GetWord(1), 1234u);
    file.Close();

    // Written back byte for byte.
    testing_support::ScratchFile out("event-out.bin");
    {
        // The inner block ends the writer's life before the file is read back.
        K_File w;
        ASSERT_TRUE(w.Create(out.Path()));
        ASSERT_EQ(killed.Save(w), 1);
        ASSERT_EQ(timer.Save(w), 1);
    }
    // Matches the input except for the id, which is now the current handle.
    EXPECT_EQ(out.ReadBytes(), Bytes({6, 4, handle, 2, 8, 7, 1234}));

    // The renewed record still reports the re-created unit's death.
    u->Kill();
    EXPECT_EQ(TestOnce(killed), 1);
    EXPECT_EQ(Calls(), (std::vector<EventCall>{{6, handle, 0}}));
}

TEST(ScriptEventLoad, RefusesBlocksThatDoNotFitTheirKind) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int ok;
    };
    // A block may hold fewer words than its kind stores, as the LOS row shows, but not more. The
    // size 0xFFFFFFFC is a multiple of four, so it passes the whole-word rule and has to be caught
    // by another limit. The row {6, 4} promises four bytes that are not there, and the cut head
    // has five of its eight bytes.
    const std::vector<Case> cases = {
        {"whole words", Bytes({6, 4, 1}), 1},
        {"no kind, no words", Bytes({72, 0}), 1},
        {"los with two values", Bytes({23, 8, 1, 2}), 1},
        {"size not whole words", Bytes({6, 3, 1}), 0},
        {"more than the kind stores", Bytes({6, 8, 1, 2}), 0},
        {"more than five words", Bytes({41, 24, 1, 2, 3, 4, 5, 6}), 0},
        {"code without a registration", Bytes({40, 0}), 0},
        {"code past the table", Bytes({73, 0}), 0},
        {"size past the end", Bytes({6, 4}), 0},
        {"head cut short", {6, 0, 0, 0, 4}, 0},
        {"huge size", Bytes({41, 0xFFFFFFFC}), 0},
    };
    testing_support::ScratchFile scratch("bad.bin");
    for (const Case& c : cases) {
        scratch.WriteBytes(c.bytes);
        K_File file;
        ASSERT_TRUE(file.Open(scratch.Path()));
        ScriptEvent record;
        EXPECT_EQ(record.Load(file, nullptr), c.ok) << c.name;
        if (!c.ok) {
            // A refused load must leave no argument bytes counted, so the record cannot be taken
            // for one with usable words.
            EXPECT_EQ(record.m_ArgumentSize, 0u) << c.name;
        }
    }
}
