// The demo level's forest alert in the running skirmish: the spawner stands at its grove with the
// data row's sounds and creatures, and a unit running beside the trees startles them.
#include "SkirmishFixture.h"

#include "script/RiziruScriptManager.h"
#include "world/Object.h"
#include "world/ObjectManager.h"

namespace skirmish_test {

namespace {

std::vector<Object*> Spawners() {
    std::vector<Object*> found;
    for (uint32_t slot = 0; slot < kMaxObjects; ++slot) {
        Object* p = gObjectManager.GetObjectBySlot(slot);
        if (p && !p->IsFree() && !p->m_Removed && p->IsSpawner()) found.push_back(p);
    }
    return found;
}

int CountUnits(int32_t player) {
    int count = 0;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(player, cursor))
        ++count;
    return count;
}

} // namespace

TEST_F(Skirmish, ARunnerBesideTheGroveStartlesTheForestAlertsCreatures) {
    StartSkirmish(0);
    const std::vector<Object*> spawners = Spawners();
    ASSERT_EQ(spawners.size(), 1u) << "the demo level places one forest alert";
    const Object* pSpawner = spawners[0];
    EXPECT_EQ(pSpawner->m_Position.x, 48.0f);
    EXPECT_EQ(pSpawner->m_Position.y, 10.0f);
    EXPECT_EQ(pSpawner->m_TriggerRadius, 20.0f);
    EXPECT_EQ(pSpawner->m_AmbientLifeId, 0);     // Data_AmbientLife 0
    EXPECT_EQ(pSpawner->m_AlertSoundEvent, 3);   // the horn
    EXPECT_EQ(pSpawner->m_AmbientSoundEvent, -1); // the demo has no forest sound
    // Its name reaches the scripts.
    uint32_t handle = 0;
    gRiziruScriptManager.GetObjectID(K_String("grove_alert"), handle);
    EXPECT_EQ(handle, pSpawner->GetHandle());

    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pRunner = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p && !pRunner;
         p = gUnitManager.GetNextPlayerUnit(0, cursor))
        if (!p->IsPeasant()) pRunner = p;
    ASSERT_NE(pRunner, nullptr);
    const int before = CountUnits(9);
    pRunner->SetPosition(44.0f, 22.0f, 0.0f);
    // Standing still startles nothing.
    Play(60, {100});
    EXPECT_EQ(CountUnits(9), before);
    // Running does: the soldier runs (the Alt modifier) to and fro past the trees; the spawner
    // looks every eleventh turn and acts on three tries in ten.
    // Running tires: the soldier gets its breath back at each turn-about, as a rested one would.
    gNetCommands.WriteSelectUnit(pRunner->GetHandle());
    const int32_t rested = pRunner->m_Stamina;
    int turns = 0;
    for (; turns < 800 && CountUnits(9) == before; ++turns) {
        if (turns % 40 == 0) {
            pRunner->m_Stamina = rested;
            gNetCommands.WriteMoveCommand(0x30, turns % 80 ? 34.0f : 62.0f, 24.0f);
        }
        Play(gSyncChecksumRing.GetLastTurn() + 1, {100});
    }
    EXPECT_EQ(CountUnits(9), before + 5) << "no creatures after " << turns << " turns";
}

} // namespace skirmish_test
