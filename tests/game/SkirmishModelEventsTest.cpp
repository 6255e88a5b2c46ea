// The demo soldier's animations carry tool-script commands: its walk a footprint decal and the
// ground's footstep sound besides its two step sounds, its idle the sword put away and taken up
// again, and its second idle the variant's own child models. Played headless, each command
// reaches the tool-script table with the soldier as owner.
#include "SkirmishFixture.h"

#include "script/ToolScript.h"

#include <map>

namespace skirmish_test {

// What reached the table: command id -> records whose owner was a unit.
std::map<uint32_t, uint32_t> gFired;

int CountRecord(uint32_t id, const uint8_t*, uint32_t, WorldObject* pOwner) {
    if (pOwner && pOwner->GetKind() == kObjectKindUnit) ++gFired[id];
    return 1;
}

TEST_F(Skirmish, TheDemoSoldiersAnimationsFireTheirToolScriptCommands) {
    StartSkirmish();
    // The game's own handlers of these commands only show or sound something; counted instead.
    const uint32_t ids[] = {3, 8, 11, 13, 40, 46};
    gFired.clear();
    for (uint32_t id : ids) ToolScript::SetHandler(id, CountRecord);
    Play(100, {100}); // the armies stand idle
    OrderAttack();    // and walk
    Play(400, {100});
    EndGame();
    for (uint32_t id : ids) EXPECT_GT(gFired[id], 0u) << "command " << id << " never fired";
    // Two step sounds for each footprint and ground sound.
    EXPECT_EQ(gFired[3], gFired[11]);
    EXPECT_GE(gFired[40], gFired[11]);
}

} // namespace skirmish_test
