// The tool-script commands that change the world, as rows over owners and argument words: each
// acts as its command says or does nothing; a frame's records never change the world.
#include "script/ScriptWorld.h"

#include "database/Data_Interface.h"
#include "formats/DatWriter.h"
#include "script/ToolScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using script_test_world::ScriptWorld;

namespace {

// Gives the float's bit pattern as a word, with no numeric conversion: F(20.0f) is 0x41A00000, not
// 20. NaN and infinity pass through the same way, so the rows can put them into a record.
uint32_t F(float value) {
    uint32_t w;
    std::memcpy(&w, &value, 4);
    return w;
}

// Lays each word out low byte first, four bytes a word, so a list that is one word short gives a
// record four bytes short: {5, 9, 0} becomes 12 bytes, starting 05 00 00 00 09.
std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> record;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) record.push_back(uint8_t(w >> (8 * i)));
    return record;
}

} // namespace

// Adds to the base world an object manager, a command table opened from a file and the registered
// handlers. The ASSERTs in SetUp stop the test body from running on a half-built world.
class ToolScriptWorld : public ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        ASSERT_EQ(gObjectManager.Init(), 1);
        // Ids run from 0 to 53, each equal to its row index, which covers the commands the records
        // use: 5, 6 and 21.
        std::vector<Data_ScriptCommands> rows(54);
        for (uint32_t i = 0; i < 54; ++i) {
            rows[i].m_Id = int32_t(i);
            rows[i].m_Name.SetNarrow(("Command" + std::to_string(i)).c_str());
        }
        DatWriter writer;
        writer.AddRows("Data_ScriptCommands", rows);
        // Native and Engine are two spellings of one path: the file is written through the first
        // and opened through the second.
        ASSERT_TRUE(writer.WriteFile(m_Dir.Native("Commands.dat")));
        K_String path;
        path.SetWide(m_Dir.Engine("Commands.dat").c_str());
        ASSERT_EQ(ToolScript::Open(path), 1);
        ToolScript::RegisterHandlers();
        RegisterWorldToolScriptCommands();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the script table goes before the world under it.
        ToolScript::Release();
        ScriptWorld::TearDown();
    }
    testing_support::TempDir m_Dir;
};

TEST_F(ToolScriptWorld, WorldCommandsOverOwnersAndArguments) {
    enum OwnerKind { kNone, kUnitOwner, kBuildingOwner };
    struct Case {
        const char* name;
        // Word 0 is the command. For 5 the type, mode and bone follow; for 6 the type, x and y; 21
        // stands alone.
        std::vector<uint32_t> record;
        OwnerKind owner;
        int objects, units, ownerDies; // what the record adds
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"object at a unit", {5, 9, 0, 0}, kUnitOwner, 1, 0, 0},
        {"object at a building", {5, 9, 0, 0}, kBuildingOwner, 1, 0, 0},
        {"object without an owner", {5, 9, 0, 0}, kNone, 0, 0, 0},
        {"object, bone word missing", {5, 9, 0}, kUnitOwner, 0, 0, 0},
        {"object of a negative type", {5, 0xFFFFFFFF, 0, 0}, kUnitOwner, 0, 0, 0},
        {"object of a type without a row", {5, 11, 0, 0}, kUnitOwner, 0, 0, 0},
        {"object in mode 2", {5, 9, 2, 0}, kUnitOwner, 0, 0, 0},
        {"object at a bone the model lacks", {5, 9, 1, 99}, kUnitOwner, 0, 0, 0},
        {"object at a building's bone", {5, 9, 1, 0}, kBuildingOwner, 0, 0, 0},
        {"unit for player 0", {6, 1, F(20.0f), F(30.0f)}, kNone, 0, 1, 0},
        {"unit at NaN", {6, 1, F(nan), F(30.0f)}, kNone, 0, 0, 0},
        {"unit at infinity", {6, 1, F(20.0f), F(INFINITY)}, kNone, 0, 0, 0},
        {"unit, y missing", {6, 1, F(20.0f)}, kNone, 0, 0, 0},
        {"unit of a type without a row", {6, 999, F(20.0f), F(30.0f)}, kNone, 0, 0, 0},
        {"unit of a negative type", {6, 0xFFFFFFFF, F(20.0f), F(30.0f)}, kNone, 0, 0, 0},
        {"kill the owner unit", {21}, kUnitOwner, 0, 0, 1},
        {"kill a building owner", {21}, kBuildingOwner, 0, 0, 0},
        {"kill without an owner", {21}, kNone, 0, 0, 0},
    };
    // The world is not reset between rows, so units and objects pile up and every count is
    // compared with one taken in the same pass.
    for (const Case& c : cases) {
        Unit* u = MakeUnit(1, 1, 12.0f, 14.0f);
        Building* b = Create(6, 1, kBuildingComplete, 40.0f, 40.0f);
        WorldObject* owner = c.owner == kUnitOwner ? static_cast<WorldObject*>(u)
                             : c.owner == kBuildingOwner ? static_cast<WorldObject*>(b) : nullptr;
        // Counted after the row's own unit and building are made, so only what the record adds
        // shows up.
        const uint32_t objects = gObjectManager.GetObjectCount();
        const uint32_t units = gUnitManager.GetActiveList().GetCount();
        const std::vector<uint8_t> record = Bytes(c.record);
        ToolScript::Execute(record.data(), uint32_t(record.size()), owner);
        EXPECT_EQ(gObjectManager.GetObjectCount(), objects + uint32_t(c.objects)) << c.name;
        EXPECT_EQ(gUnitManager.GetActiveList().GetCount(), units + uint32_t(c.units)) << c.name;
        // The unit is checked in every row, even when it is not the owner: killing with a building
        // or no owner must leave it alive.
        EXPECT_EQ(u->IsDeadOrDying() ? 1 : 0, c.ownerDies) << c.name;
        if (c.objects) {
            // Walks to the end of the list, taking the last object as the one just made; the
            // cursor starts null and carries the position between calls.
            K_List<Object*>::Node* cursor = nullptr;
            Object* o = gObjectManager.FirstObject(cursor);
            Object* last = o;
            while (o) {
                last = o;
                o = gObjectManager.NextObject(cursor);
            }
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->m_Owner, 1) << c.name;
            // The owner is not null here, since each row that expects an object names one.
            EXPECT_FLOAT_EQ(last->m_Position.x, owner->m_Position.x) << c.name;
        }
        if (c.units) {
            Unit* made = gUnitManager.GetActiveList().GetTailNode()->m_Data;
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->m_Player, 0) << c.name;
            EXPECT_FLOAT_EQ(made->m_Position.x, 20.0f) << c.name;
        }
        // Every world command raised by a frame changes nothing.
        const uint32_t objectsBefore = gObjectManager.GetObjectCount();
        // Taken before the next unit is made, hence the + 1 in the check below.
        const uint32_t unitsBefore = gUnitManager.GetActiveList().GetCount();
        // A fresh unit is needed because the kill row has already killed the first one, which
        // could no longer show whether the frame did anything.
        Unit* again = MakeUnit(1, 1, 12.0f, 14.0f);
        ToolScript::ExecuteFromFrame(record.data(), uint32_t(record.size()),
                                     c.owner == kUnitOwner ? again : owner);
        EXPECT_EQ(gObjectManager.GetObjectCount(), objectsBefore) << c.name << " from a frame";
        EXPECT_EQ(gUnitManager.GetActiveList().GetCount(), unitsBefore + 1) << c.name << " from a frame";
        EXPECT_FALSE(again->IsDeadOrDying()) << c.name << " from a frame";
    }
}

// Bone 1 sits 0.25 to the unit's left in the model: dropped at it by a unit turned a quarter
// to the left, the object lies 0.25 behind the unit on x.
TEST_F(ToolScriptWorld, AnObjectAtABoneTurnsWithTheUnit) {
    Unit* u = MakeUnit(1, 1, 12.0f, 14.0f);
    // Starting from identity makes the quarter turn about z the unit's whole rotation.
    u->m_Orientation.SetIdentity();
    u->m_Orientation.RotateAxisAngleDeg(0.0f, 0.0f, 1.0f, 90.0f);
    const std::vector<uint8_t> record = Bytes({5, 9, 1, 1});
    ASSERT_EQ(ToolScript::Execute(record.data(), uint32_t(record.size()), u), 1);
    K_List<Object*>::Node* cursor = nullptr;
    Object* last = nullptr;
    for (Object* o = gObjectManager.FirstObject(cursor); o; o = gObjectManager.NextObject(cursor)) last = o;
    ASSERT_NE(last, nullptr);
    // 12 - 0.25 = 11.75. If the bone's offset were not turned with the unit, it would show on y
    // and leave x at 12.
    EXPECT_NEAR(last->m_Position.x, 11.75f, 1e-4f);
    EXPECT_NEAR(last->m_Position.y, 14.0f, 1e-4f);
}

TEST_F(ToolScriptWorld, AUnitForAnAbsentPlayerZeroBringsThePlayerIn) {
    gPlayerManager.SetPlayerActive(0, 0);
    // Without this check the test could pass with a player who had been active all along.
    ASSERT_FALSE(gPlayerManager.IsPlayerActive(0));
    const std::vector<uint8_t> record = Bytes({6, 1, F(20.0f), F(30.0f)});
    ToolScript::Execute(record.data(), uint32_t(record.size()), nullptr);
    EXPECT_TRUE(gPlayerManager.IsPlayerActive(0));
    EXPECT_EQ(gUnitManager.GetActiveList().GetTailNode()->m_Data->m_Player, 0);
}
