/*
 * Tests the command buffer in both directions: writers that turn player commands into byte
 * records, and the splitter that cuts a received area back into records and hands each to an
 * executor. The fixture wires a NetCommands to a recording session and a fixed unit category, so a
 * test sees both what stays in the buffer and what left it early. WriterTable compares writer
 * output with hand-laid bytes and feeds the same bytes to the size table and payload checks.
 * SplitterTest installs recording executors that report through file-scope variables, which its
 * constructor must reset before each test.
 */
#include "net/NetCommands.h"
#include "net/NetSeams.h"
#include "world/WorldObject.h"

#include "k_standard/K_Refusal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace netcommands_test {

using Bytes = std::vector<uint8_t>;

// The session as the buffer sees it: the in-game flag, and each early send recorded as the bytes
// it took (the real session empties the buffer whether or not it could send).
class RecordingSession : public GameSessionSeam {
public:
    explicit RecordingSession(NetCommands& commands) : m_Commands(commands) {}
    int IsInGame() override { return m_InGame; }
    // Copies the contents out before Clear(), since afterwards the buffer no longer reports them.
    // Leaving the buffer empty is part of the contract: the writer that caused the send still has
    // its own record to put in.
    int SendTurn() override {
        uint32_t used = 0;
        const uint8_t* p = m_Commands.GetContents(&used);
        m_Sent.emplace_back(p, p + used);
        m_Commands.Clear();
        return 1;
    }
    // With 0 here the writers must leave the buffer untouched. It starts at 1 so that an empty
    // buffer in the other tests has to come from the writer's own checks.
    int m_InGame = 1;
    // One entry per early send, oldest first. Clearing the command buffer does not clear this
    // list, so counts taken within one test add up.
    std::vector<Bytes> m_Sent;

private:
    NetCommands& m_Commands;
};

// Answers with the same category whatever object is asked about, so a test steers the follower
// check by setting one number.
class FixedCategory : public CommandUnitSeam {
public:
    int GetUnitTypeCategory(WorldObject*) override { return m_Category; }
    // 5 is a category the follower writer accepts, which the "36 transfer follower" case relies
    // on. The skip test below changes it to refused values and then to 1, which is accepted too.
    int m_Category = 5;
};

// A world object reduced to what the writers read: an id, a position and a dead flag.
class TestObject : public WorldObject {
public:
    TestObject(uint32_t kind, ObjectHandle handle, float x, float y) {
        // The handle fills the upper 16 bits and the kind the lower ones. Handle 0x4001 therefore
        // gives 0x4001 in the top half, and it appears in a record as the bytes 01 40, low byte
        // first.
        m_Id = uint32_t(handle) << 16 | kind;
        m_Position = K_Vector3(x, y, 0.0f);
    }
    // Nonzero means dead or destroyed. Tests set m_Dead directly to make an object unfit for a
    // command.
    int IsDead() override { return m_Dead; }
    void GetPosition(K_Vector3& out) override { out = m_Position; }
    int m_Dead = 0;
};

class NetCommandsTest : public ::testing::Test {
protected:
    // m_Session only stores the reference it is given here; the buffer learns of its session and
    // unit seam in the body, once both are fully built.
    NetCommandsTest() : m_Session(m_Commands) {
        m_Commands.SetSession(&m_Session);
        m_Commands.SetUnitSeam(&m_Units);
    }
    // Members are destroyed in reverse order, so the session and the unit seam go before
    // m_Commands. Detaching them first keeps the buffer from holding pointers to destroyed objects
    // while it is torn down itself.
    ~NetCommandsTest() override {
        m_Commands.SetSession(nullptr);
        m_Commands.SetUnitSeam(nullptr);
    }
    // Returns a copy of the bytes in use, so the result stays valid after later writes or a
    // Clear().
    Bytes Contents() {
        uint32_t used = 0;
        const uint8_t* p = m_Commands.GetContents(&used);
        return Bytes(p, p + used);
    }

    // Must stay declared before m_Session, whose constructor binds a reference to it.
    NetCommands m_Commands;
    RecordingSession m_Session;
    FixedCategory m_Units;
    // The handles and positions of these three objects recur in the expected bytes below, so
    // changing one means changing the table. The unit's 1.5, -2 is the point in "38 unit target",
    // and the object's 0.5, 0.25 the point in "40 object target".
    TestObject m_Unit{kObjectKindUnit, 0x4001, 1.5f, -2.0f};
    // The building's own position differs on purpose from the point 2, 3 passed in "39 building
    // target": that record carries the point from the call, not the position of the building.
    TestObject m_Building{kObjectKindBuilding, 0x8005, 10.0f, 4.0f};
    TestObject m_Object{kObjectKindObject, 0x0007, 0.5f, 0.25f};
};

// One row of the writer table: a label for failure messages, the call that writes a single record,
// and the exact bytes it must leave in the buffer.
struct WriterCase {
    const char* name;
    // The second argument is the running fixture. The rows take it as auto& and ignore it,
    // reaching their objects through captured pointers instead.
    std::function<void(NetCommands&, NetCommandsTest&)> write;
    Bytes expected;
};

// The expected records are laid out by hand from the command table, floats by their bits:
// 1.5 = 3FC00000, -2 = C0000000, 0.5 = 3F000000, 0.25 = 3E800000, 100.25 = 42C88000.
class WriterTable : public NetCommandsTest {
public:
    // A member function rather than a static table, because rows capture pointers to the fixture's
    // objects. The returned cases are usable only while that fixture lives.
    std::vector<WriterCase> Cases() {
        TestObject* u = &m_Unit;
        TestObject* b = &m_Building;
        TestObject* o = &m_Object;
        // Multi-byte fields are low byte first, and the first two bytes are the command word. In
        // the gear rows the kind at offset 4 picks the one target that is filled in: 1 puts the
        // object's handle at offset 10, 2 the building's at 12, 3 the point at 14. Handles that do
        // not apply are FFFF and an unused point is zero, even though the call passes every target
        // each time.
        return {
            {"0 select unit",
             [](NetCommands& c, auto&) { c.WriteSelectUnit(0x4001); },
             {0x00, 0x00, 0x01, 0x40}},
            {"1 deselect unit",
             [](NetCommands& c, auto&) { c.WriteDeselectUnit(0x4001); },
             {0x01, 0x00, 0x01, 0x40}},
            {"2 clear selection",
             [](NetCommands& c, auto&) { c.WriteClearUnitSelection(); },
             {0x02, 0x00}},
            {"3 select building",
             [](NetCommands& c, auto&) { c.WriteSelectBuilding(0x8005); },
             {0x03, 0x00, 0x05, 0x80}},
            {"4 deselect building",
             [](NetCommands& c, auto&) { c.WriteDeselectBuilding(); },
             {0x04, 0x00}},
            {"5 destroy building",
             [](NetCommands& c, auto&) { c.WriteDestroyBuilding(0x8005, 1); },
             {0x05, 0x00, 0x05, 0x80, 0x01, 0x00, 0x00, 0x00}},
            // Corners 8, 2.5, 12, 5.5 (41000000 40200000 41400000 40B00000), z 3 (40400000),
            // rotation w 1, x 0, y 0, z 0.5; the variant flag in bit 15.
            {"6 place building",
             [](NetCommands& c, auto&) {
                 K_Quaternion rotation;
                 rotation.w = 1.0f;
                 rotation.x = rotation.y = 0.0f;
                 rotation.z = 0.5f;
                 // The writer takes a centre and half sizes but stores corners: 10 - 2 = 8 and 4 -
                 // 1.5 = 2.5, then 10 + 2 = 12 and 4 + 1.5 = 5.5. The variant argument 1 turns the
                 // command word 0x0006 into 0x8006, seen as the bytes 06 80.
                 c.WritePlaceBuilding(12, K_Vector3(10.0f, 4.0f, 3.0f), 2.0f, 1.5f, rotation, 1,
                                      0x0C);
             },
             {0x06, 0x80, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x20, 0x40, 0x00, 0x00,
              0x40, 0x41, 0x00, 0x00, 0xB0, 0x40, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x3F,
              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x0C, 0x00}},
            {"9 dismount queued", [](NetCommands& c, auto&) { c.WriteDismount(1); }, {0x09, 0x80}},
            {"9 dismount", [](NetCommands& c, auto&) { c.WriteDismount(0); }, {0x09, 0x00}},
            {"11 guard a building",
             [b](NetCommands& c, auto&) { c.WriteGuardTargetCommand(0x0C, b); },
             {0x0B, 0x00, 0x0C, 0x00, 0x05, 0x80, 0x01, 0x00}},
            {"11 guard a unit",
             [u](NetCommands& c, auto&) { c.WriteGuardTargetCommand(0, u); },
             {0x0B, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0x00}},
            {"12 guard a point",
             [](NetCommands& c, auto&) { c.WriteGuardPositionCommand(0x0C, 0.0f, 100.25f); },
             {0x0C, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xC8, 0x42}},
            {"13 hold", [](NetCommands& c, auto&) { c.WriteHoldCommand(); }, {0x0D, 0x00}},
            {"14 stop", [](NetCommands& c, auto&) { c.WriteStopCommand(); }, {0x0E, 0x00}},
            {"16 research",
             [b](NetCommands& c, auto&) { c.WriteResearchTechnique(5, b); },
             {0x10, 0x00, 0x05, 0x00, 0x05, 0x80}},
            {"17 toggle gear",
             [u](NetCommands& c, auto&) { c.WriteToggleRiziruGear(u); },
             {0x11, 0x00, 0x01, 0x40}},
            {"19 cancel training",
             [b](NetCommands& c, auto&) { c.WriteCancelTraining(7, b); },
             {0x13, 0x00, 0x07, 0x00, 0x05, 0x80}},
            {"20 cancel research",
             [b](NetCommands& c, auto&) { c.WriteCancelResearch(7, b); },
             {0x14, 0x00, 0x07, 0x00, 0x05, 0x80}},
            {"21 define group",
             [](NetCommands& c, auto&) { c.WriteDefineGroup(3); },
             {0x15, 0x00, 0x03, 0x00}},
            {"22 add to group",
             [](NetCommands& c, auto&) { c.WriteAddToGroup(9); },
             {0x16, 0x00, 0x09, 0x00}},
            {"23 select group -1",
             [](NetCommands& c, auto&) { c.WriteSelectGroup(-1); },
             {0x17, 0x00, 0xFF, 0xFF}},
            {"24 evacuate tower",
             [b](NetCommands& c, auto&) { c.WriteEvacuateTower(b); },
             {0x18, 0x00, 0x05, 0x80}},
            {"25 peasant hut",
             [b](NetCommands& c, auto&) { c.WriteTogglePeasantHut(b); },
             {0x19, 0x00, 0x05, 0x80}},
            {"26 keep production",
             [b](NetCommands& c, auto&) { c.WriteKeepProduction(140, b); },
             {0x1A, 0x00, 0x8C, 0x00, 0x05, 0x80}},
            {"27 special unit",
             [](NetCommands& c, auto&) { c.WriteSpecialUnitRequest(2); },
             {0x1B, 0x00, 0x02, 0x00}},
            {"28 upgrade keep",
             [](NetCommands& c, auto&) { c.WriteUpgradeKeep(); },
             {0x1C, 0x00, 0x00, 0x00}},
            {"30 building ability",
             [b](NetCommands& c, auto&) { c.WriteBuildingAbility(b); },
             {0x1E, 0x00, 0x05, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
            {"31 docking target",
             [b](NetCommands& c, auto&) { c.WriteDockingTarget(b, 0.5f, 0.25f); },
             {0x1F, 0x00, 0x05, 0x80, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E}},
            {"32 tower ability",
             [b](NetCommands& c, auto&) { c.WriteTowerAbility(b); },
             {0x20, 0x00, 0x05, 0x80}},
            {"34 docking request",
             [](NetCommands& c, auto&) { c.WriteDockingRequest(0x1234); },
             {0x22, 0x00, 0x34, 0x12}},
            {"35 gear on a point",
             [u, b, o](NetCommands& c, auto&) { c.WriteUseRiziruGear(u, u, 3, b, o, 1.5f, -2.0f); },
             {0x23, 0x00, 0x01, 0x40, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
              0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
            {"35 gear on a building",
             [u, b, o](NetCommands& c, auto&) { c.WriteUseRiziruGear(u, u, 2, b, o, 1.5f, -2.0f); },
             {0x23, 0x00, 0x01, 0x40, 0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
              0xFF, 0x05, 0x80, 0,    0,    0,    0,    0,    0,    0,    0}},
            {"35 gear on a world object",
             [u, b, o](NetCommands& c, auto&) { c.WriteUseRiziruGear(u, u, 1, b, o, 1.5f, -2.0f); },
             {0x23, 0x00, 0x01, 0x40, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x07,
              0x00, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0,    0,    0}},
            {"36 transfer follower",
             [u](NetCommands& c, auto&) { c.WriteTransferFollower(u); },
             {0x24, 0x00, 0x01, 0x40}},
            // The map's corner: x = 0 and y = 0 are points like any other.
            {"37 move to 0, 0",
             [](NetCommands& c, auto&) { c.WriteMoveCommand(0x0C, 0.0f, 0.0f); },
             {0x25, 0x00, 0x0C, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
            {"37 move",
             [](NetCommands& c, auto&) { c.WriteMoveCommand(0, 1.5f, 0.5f); },
             {0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x3F}},
            {"38 unit target",
             [u](NetCommands& c, auto&) { c.WriteUnitTargetCommand(0x0C, u); },
             {0x26, 0x00, 0x0C, 0x00, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x01, 0x40}},
            {"39 building target",
             [b](NetCommands& c, auto&) { c.WriteBuildingTargetCommand(0x0C, b, 2.0f, 3.0f, 1); },
             {0x27, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
              0x05, 0x80}},
            {"40 object target",
             [o](NetCommands& c, auto&) { c.WriteObjectTargetCommand(0x03, o, 0); },
             {0x28, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E,
              0x07, 0x00}},
            {"41 fetch water",
             [](NetCommands& c, auto&) { c.WriteFetchWaterCommand(0x30, 2, 1.5f, 0.5f); },
             {0x29, 0x00, 0x30, 0x00, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x02, 0x00}},
            {"42 attack object",
             [o](NetCommands& c, auto&) { c.WriteAttackObjectCommand(0, o); },
             {0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x07, 0x00}},
            {"43 attack static object",
             [o](NetCommands& c, auto&) { c.WriteAttackStaticObjectCommand(0, o); },
             {0x2B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x07, 0x00}},
            {"44 attack point",
             [](NetCommands& c, auto&) { c.WriteAttackPositionCommand(0x0C, 10.0f, 4.0f); },
             {0x2C, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x80, 0x40}},
            {"45 order 5", [](NetCommands& c, auto&) { c.WriteOrder5Command(); }, {0x2D, 0x00}},
            {"46 look here",
             [](NetCommands& c, auto&) { c.WriteLookHereSignal(0.5f, 1.0f); },
             {0x2E, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3F}},
            {"47 fight here",
             [](NetCommands& c, auto&) { c.WriteFightHereSignal(0.0f, 0.25f); },
             {0x2F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3E}},
            {"48 ability on unit",
             [u](NetCommands& c, auto&) { c.WriteAbilityOnUnitCommand(0x01, u); },
             {0x30, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x01, 0x40}},
            {"49 start transformation",
             [b](NetCommands& c, auto&) { c.WriteStartTransformation(b); },
             {0x31, 0x00, 0x05, 0x80}},
            {"50 cancel transformation",
             [b](NetCommands& c, auto&) { c.WriteCancelTransformation(b); },
             {0x32, 0x00, 0x05, 0x80}},
            {"51 magic object target",
             [o](NetCommands& c, auto&) { c.WriteMagicObjectTargetCommand(0, o); },
             {0x33, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E, 0x07, 0x00}},
        };
    }
};

// Runs each row through the writer, the size table and the payload check, so the three cannot
// drift apart: a field added to one record has to be matched in all of them.
TEST_F(WriterTable, EveryWriterLaysOutItsRecordByteForByte) {
    for (const WriterCase& c : Cases()) {
        // Starting each row empty means the contents are exactly one record and no row can trigger
        // an early send.
        m_Commands.Clear();
        c.write(m_Commands, *this);
        EXPECT_EQ(Contents(), c.expected) << c.name;
        // Every record written is one the splitter takes whole and the payload checks accept.
        ASSERT_FALSE(c.expected.empty()) << c.name;
        // The mask removes the variant flag in bit 15, so the place building word 0x8006 looks up
        // id 6. The assertion above guards the two index reads against an empty row.
        const uint32_t id = (c.expected[0] | c.expected[1] << 8) & kNetCommandIdMask;
        EXPECT_EQ(GetNetCommandSize(id), c.expected.size()) << c.name;
        // A null result means the check has no objection to the record.
        EXPECT_EQ(CheckNetCommandRecord(id, c.expected.data()), nullptr) << c.name;
    }
}

// The rows run without a Clear() between them, so a single writer that ignored the flag would
// leave bytes behind. The empty send list also rules out that something was written and then sent
// away.
TEST_F(WriterTable, NothingIsWrittenWhileTheInGameFlagIsOff) {
    m_Session.m_InGame = 0;
    for (const WriterCase& c : Cases()) c.write(m_Commands, *this);
    EXPECT_EQ(m_Commands.GetUsed(), 0u);
    EXPECT_EQ(m_Commands.GetFree(), kCommandBufferSize);
    EXPECT_TRUE(m_Session.m_Sent.empty());
}

// Every call here must be dropped silently: a null object, a dead or destroyed one, or a unit type
// of -1 adds no bytes. The in-game flag stays on, so it cannot be the cause.
TEST_F(NetCommandsTest, WritersSkipMissingOrUnfitObjects) {
    TestObject dead(kObjectKindUnit, 0x4002, 1.0f, 1.0f);
    dead.m_Dead = 1;
    TestObject deadBuilding(kObjectKindBuilding, 0x8006, 1.0f, 1.0f);
    deadBuilding.m_Dead = 1;
    struct SkipCase {
        const char* name;
        std::function<void()> write;
    };
    // The lambdas capture by reference and are called before this test returns, while the dead
    // objects above still exist.
    const SkipCase cases[] = {
        {"research at no building", [&] { m_Commands.WriteResearchTechnique(5, nullptr); }},
        {"cancel training at none", [&] { m_Commands.WriteCancelTraining(0, nullptr); }},
        {"cancel research at none", [&] { m_Commands.WriteCancelResearch(0, nullptr); }},
        {"evacuate no tower", [&] { m_Commands.WriteEvacuateTower(nullptr); }},
        {"no peasant hut", [&] { m_Commands.WriteTogglePeasantHut(nullptr); }},
        {"start no transformation", [&] { m_Commands.WriteStartTransformation(nullptr); }},
        {"cancel no transformation", [&] { m_Commands.WriteCancelTransformation(nullptr); }},
        {"keep production of type -1", [&] { m_Commands.WriteKeepProduction(-1, &m_Building); }},
        {"keep production at none", [&] { m_Commands.WriteKeepProduction(3, nullptr); }},
        {"ability of a destroyed building",
         [&] { m_Commands.WriteBuildingAbility(&deadBuilding); }},
        {"tower power of no tower", [&] { m_Commands.WriteTowerAbility(nullptr); }},
        {"docking from a destroyed building",
         [&] { m_Commands.WriteDockingTarget(&deadBuilding, 1.0f, 1.0f); }},
        {"gear of a dead unit",
         [&] { m_Commands.WriteUseRiziruGear(&dead, &m_Unit, 0, nullptr, nullptr, 0, 0); }},
        {"gear of no unit",
         [&] { m_Commands.WriteUseRiziruGear(nullptr, &m_Unit, 0, nullptr, nullptr, 0, 0); }},
        {"follower of a dead unit", [&] { m_Commands.WriteTransferFollower(&dead); }},
        {"guard nothing", [&] { m_Commands.WriteGuardTargetCommand(0, nullptr); }},
        {"smart order on nothing", [&] { m_Commands.WriteUnitTargetCommand(0, nullptr); }},
    };
    // Nothing is cleared between cases, so one stray record makes the later cases fail as well.
    // The first name reported is the writer to look at.
    for (const SkipCase& c : cases) {
        c.write();
        EXPECT_EQ(m_Commands.GetUsed(), 0u) << c.name;
    }
    // The unit is alive in this loop, so the category alone decides that nothing is written.
    for (int category : {0, 2, 4, 6}) {
        m_Units.m_Category = category;
        m_Commands.WriteTransferFollower(&m_Unit);
        EXPECT_EQ(m_Commands.GetUsed(), 0u) << "category " << category;
    }
    // The counterpart of the loop: the same unit with category 1 does produce its record, 2 bytes
    // of command word and 2 of handle.
    m_Units.m_Category = 1;
    m_Commands.WriteTransferFollower(&m_Unit);
    EXPECT_EQ(m_Commands.GetUsed(), 4u);
}

// Pins the rule for a record that does not fit: the buffer is sent first, then the record goes
// whole into the empty buffer. Records are never split across two sends, and one that still fits
// causes no send.
TEST_F(NetCommandsTest, AFullBufferLeavesEarlyAndLosesNoCommand) {
    // 116 two-byte commands fill 232 of the 233 bytes; the 117th sends them first.
    for (int i = 0; i < 116; ++i) m_Commands.WriteHoldCommand();
    EXPECT_EQ(m_Commands.GetUsed(), 232u);
    EXPECT_TRUE(m_Session.m_Sent.empty());
    // One byte is free and the record needs two, so this call sends the 232 bytes and then writes
    // itself.
    m_Commands.WriteStopCommand();
    ASSERT_EQ(m_Session.m_Sent.size(), 1u);
    EXPECT_EQ(m_Session.m_Sent[0].size(), 232u);
    EXPECT_EQ(Contents(), (Bytes{0x0E, 0x00}));

    // Records are even-sized, so the free space is always odd: with 41 bytes free (192 used) a
    // 42-byte record sends the 192 first; with 43 free it fits.
    m_Commands.Clear();
    // 48 records of 4 bytes make 192. Handles run from 1 to 48, so the last record can be
    // recognised by its value.
    for (int i = 0; i < 48; ++i) m_Commands.WriteSelectUnit(ObjectHandle(i + 1));
    EXPECT_EQ(m_Commands.GetFree(), 41u);
    const K_Quaternion rotation;
    m_Commands.WritePlaceBuilding(1, K_Vector3(4, 4, 0), 1, 1, rotation, 0, 0);
    // Two sends in total: the one from the first part of the test and this one.
    ASSERT_EQ(m_Session.m_Sent.size(), 2u);
    EXPECT_EQ(m_Session.m_Sent[1].size(), 192u);
    // The last select starts at 188, after 47 records of 4 bytes, so its handle's low byte is at
    // 190.
    EXPECT_EQ(m_Session.m_Sent[1][190], 48u); // the last select, whole
    EXPECT_EQ(m_Commands.GetUsed(), 42u);

    m_Commands.Clear();
    // 95 records of 2 bytes use 190 and leave 43, one more than the 42 needed. The result is 190 +
    // 42 = 232 with no further send.
    for (int i = 0; i < 95; ++i) m_Commands.WriteHoldCommand();
    EXPECT_EQ(m_Commands.GetFree(), 43u);
    m_Commands.WritePlaceBuilding(1, K_Vector3(4, 4, 0), 1, 1, rotation, 0, 0);
    EXPECT_EQ(m_Session.m_Sent.size(), 2u);
    EXPECT_EQ(m_Commands.GetUsed(), 232u);
}

// Executors that record what they were handed.
struct Executed {
    uint32_t word;
    int sender;
};
// Executors are plain functions that receive only the record and the sender, so what they saw has
// to be kept at file scope.
std::vector<Executed> s_Executed;
// The command id RecordExecutor should fail on. -1 refuses nothing, since a masked id is never
// negative.
int s_RefuseId = -1;

// Logs the call before deciding its result, so a refused command still shows up in s_Executed.
int RecordExecutor(const uint8_t* pRecord, int sender) {
    // Keeps bit 15 in the logged word, so tests can tell 0x8002 from 0x0002; only the refusal
    // comparison below masks it off.
    const uint32_t word = uint32_t(pRecord[0]) | uint32_t(pRecord[1]) << 8;
    s_Executed.push_back({word, sender});
    return int(word & kNetCommandIdMask) == s_RefuseId ? 0 : 1;
}

class SplitterTest : public NetCommandsTest {
protected:
    // The file-scope state outlives each fixture, so it is reset here or one test would see the
    // calls and the refused id of another.
    SplitterTest() {
        s_Executed.clear();
        s_RefuseId = -1;
        // Id 29 is left without an executor on purpose: the splitter has to step over its record
        // without calling one.
        for (uint32_t id = 0; id < kNetCommandCount; ++id)
            if (id != 29) m_Commands.SetExecutor(id, RecordExecutor);
        m_Commands.SetSender(2);
    }
    // Only the command words, in order of execution, for comparison with a plain list.
    std::vector<uint32_t> Words() const {
        std::vector<uint32_t> words;
        for (const Executed& e : s_Executed) words.push_back(e.word);
        return words;
    }
};

// Records ahead of a malformed one have already run when the area is refused, as the executed
// lists show. Offsets in refusals count from the base 18 given in the call: in the case with 3
// bytes left, id 2 takes two bytes, so the cut record is reported at 18 + 2 = 20.
TEST_F(SplitterTest, SplitsAreasAndDropsTheSenderOfAMalformedOne) {
    struct SplitCase {
        const char* name;
        Bytes area;
        int result;
        std::vector<uint32_t> executed;
        const char* refusal; // the start of the refusal line, or null
    };
    const SplitCase cases[] = {
        {"empty", {}, 1, {}, nullptr},
        // 29 is consumed (2 bytes) and does nothing; its executor slot stays empty.
        {"id 29 then 2", {0x1D, 0x00, 0x02, 0x00}, 1, {0x0002}, nullptr},
        // Bit 15 is the variant flag only.
        {"bit 15", {0x02, 0x80, 0x00, 0x80, 0x09, 0x00}, 1, {0x8002, 0x8000}, nullptr},
        {"3 bytes left for id 0",
         {0x02, 0x00, 0x00, 0x00, 0x01},
         0,
         {0x0002},
         "turn packet: command record cut short (offset 20)"},
        {"id 33", {0x21, 0x00, 0x00, 0x00}, 0, {}, "turn packet: unknown command id (offset 18)"},
        {"id 52", {0x02, 0x00, 0x34, 0x00}, 0, {0x0002}, "turn packet: unknown command id"},
        {"id 33 with bit 15", {0x21, 0x80}, 0, {}, "turn packet: unknown command id"},
        {"one byte", {0x02}, 0, {}, "turn packet: command word cut short (offset 18)"},
    };
    for (const SplitCase& c : cases) {
        s_Executed.clear();
        // Without this, a refusal left by one case would still be there for the next, and the
        // cases that expect an empty line would fail.
        K_ClearLastRefusal();
        EXPECT_EQ(m_Commands.ExecuteCommandArea(c.area.data(), uint32_t(c.area.size()),
                                                "turn packet", 18),
                  c.result)
            << c.name;
        EXPECT_EQ(Words(), c.executed) << c.name;
        if (c.refusal) {
            // Searching backwards from position 0 can match only at the start, so this tests a
            // prefix. The cases may therefore leave out the offset at the end of the line.
            EXPECT_EQ(K_GetLastRefusal().rfind(c.refusal, 0), 0u)
                << c.name << ": " << K_GetLastRefusal();
        } else {
            EXPECT_EQ(K_GetLastRefusal(), "") << c.name;
        }
    }
    for (const Executed& e : s_Executed) EXPECT_EQ(e.sender, 2);
}

// The area holds hold (13), stop (14) and clear selection (2). Executor 14 is called and returns
// 0, so the whole area returns 0 and command 2 is never reached.
TEST_F(SplitterTest, AnExecutorsFailureEndsTheArea) {
    s_RefuseId = 14;
    const Bytes area = {0x0D, 0x00, 0x0E, 0x00, 0x02, 0x00};
    EXPECT_EQ(m_Commands.ExecuteCommandArea(area.data(), 6, "turn packet", 0), 0);
    EXPECT_EQ(Words(), (std::vector<uint32_t>{0x0D, 0x0E}));
}

// Takes the record by value, so the shared base records stay unchanged and calls can be nested to
// set two floats. The four bytes from the given offset must lie inside the record.
Bytes WithFloat(Bytes record, size_t at, float value) {
    std::memcpy(record.data() + at, &value, 4);
    return record;
}

// Where a field has a limit, the cases tend to sit on both sides of it: building type 110 passes
// and 111 fails, technique 81 passes and 82 fails, group -1 passes while -2 and 10 fail. A changed
// limit needs its cases moved along with it.
TEST_F(SplitterTest, RefusesPayloadsNoHonestWriterSends) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // After the command word and a two-byte field, x is at offset 4 and y at 8.
    const Bytes move = {0x25, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    // This record has no field between the command word and the point, so x is at offset 2 and y
    // at 6.
    const Bytes look = {0x2E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
    struct PayloadCase {
        const char* name;
        Bytes record;
        int accepted;
    };
    const PayloadCase cases[] = {
        {"move to NaN", WithFloat(move, 4, nan), 0},
        {"move to infinity", WithFloat(move, 8, -inf), 0},
        {"move to the far edge", WithFloat(move, 4, 4096.0f), 1},
        {"look at 1, 1", WithFloat(WithFloat(look, 2, 1.0f), 6, 1.0f), 1},
        {"look past the minimap", WithFloat(look, 2, 1.0001f), 0},
        {"fight before the minimap", WithFloat({0x2F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, 6, -0.5f), 0},
        {"place a building of type 110",
         {0x06, 0x00, 110, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0,    0,    0,   0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         1},
        {"place a building of type 111",
         {0x06, 0x00, 111, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0,    0,    0,   0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0},
        {"keep production of unit type 155", {0x1A, 0x00, 155, 0x00, 0x05, 0x80}, 0},
        {"keep production of unit type 154", {0x1A, 0x00, 154, 0x00, 0x05, 0x80}, 1},
        {"technique 82", {0x10, 0x00, 82, 0x00, 0x05, 0x80}, 0},
        {"technique 81", {0x10, 0x00, 81, 0x00, 0x05, 0x80}, 1},
        {"special unit kind 3", {0x1B, 0x00, 0x03, 0x00}, 0},
        {"guard target kind 2", {0x0B, 0x00, 0, 0, 0x01, 0x40, 0x02, 0x00}, 0},
        {"ability target kind 4",
         {0x0F, 0x00, 0, 0, 0, 0, 0x01, 0x40, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
         0},
        {"ability target kind 3",
         {0x0F, 0x00, 0, 0, 0, 0, 0x01, 0x40, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
         1},
        {"gear target kind 4",
         {0x23, 0x00, 0x01, 0x40, 0x04, 0, 0, 0, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0,    0,    0, 0, 0, 0,    0,    0},
         0},
        {"group 10", {0x15, 0x00, 0x0A, 0x00}, 0},
        {"group -2", {0x17, 0x00, 0xFE, 0xFF}, 0},
        {"group -1", {0x16, 0x00, 0xFF, 0xFF}, 1},
    };
    for (const PayloadCase& c : cases) {
        s_Executed.clear();
        K_ClearLastRefusal();
        EXPECT_EQ(m_Commands.ExecuteCommandArea(c.record.data(), uint32_t(c.record.size()),
                                                "turn packet", 18),
                  c.accepted)
            << c.name;
        // Each area holds one record, so the accepted value doubles as the expected number of
        // calls: a refused payload must be stopped before its executor runs.
        EXPECT_EQ(s_Executed.size(), size_t(c.accepted)) << c.name;
        if (!c.accepted) {
            // The record begins the area, so its refusal must name the base offset itself.
            EXPECT_NE(K_GetLastRefusal().find("(offset 18)"), std::string::npos) << c.name;
        }
    }
}

} // namespace netcommands_test
