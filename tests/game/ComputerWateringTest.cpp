// The computer player's peasants water fields that were harvested low: with no field ripe there is
// nobody gathering rice, and the idle peasants sent to water must keep that work (the watering
// balance of one waterer per seven gatherers would otherwise end it at once), so that the fields
// grow back to ripeness and are harvested again.
#include "SkirmishFixture.h"

#include "k_standard/K_Fixed.h"
#include "world/Object.h"
#include "world/ObjectManager.h"

#include <algorithm>

namespace skirmish_test {

namespace {

constexpr int32_t kJobWatering = 6;

// The rice fields within `radius` of (x, y).
std::vector<Object*> FieldsNear(const K_Vector3& at, float radius) {
    std::vector<Object*> fields;
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* o = gObjectManager.FirstObject(cursor); o; o = gObjectManager.NextObject(cursor)) {
        const float dx = o->m_Position.x - at.x, dy = o->m_Position.y - at.y;
        if (o->IsRiceField() && dx * dx + dy * dy <= radius * radius) fields.push_back(o);
    }
    return fields;
}

} // namespace

class ComputerWatering : public Skirmish {};

// Every field of the level is set to 8 % of its rice before the first turn (no field is ripe, so
// none is harvested); the computer player's fighting is off. Over 4,200 turns its peasants water
// the fields by its town, whose water level rises above the climate's minimum, with at least two
// peasants watering at once, and rice comes home from the fields they grew back.
TEST_F(ComputerWatering, FieldsHarvestedLowAreWateredBackToRipenessAndHarvested) {
    constexpr uint32_t kTurns = 4200;
    gAIPlayerProfileManager.Load();
    StartSkirmish(1);
    gAIManager.DisableFighting(1);
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* o = gObjectManager.FirstObject(cursor); o; o = gObjectManager.NextObject(cursor))
        if (o->IsRiceField()) o->SetAmount(IntToFixed(o->m_pTypeRecord->m_MaxAmount * 8 / 100));
    const std::vector<Object*> near = FieldsNear(gPlayerManager.GetPlayer(1)->GetStartPosition(), 64.0f);
    ASSERT_FALSE(near.empty());
    const Data_Climates* pClimate = gDatLoader.FindClimatesRecord(0);
    ASSERT_NE(pClimate, nullptr);
    const uint32_t lowest = uint32_t(pClimate->m_MinWaterLevel);
    uint32_t highestLevel = 0;
    int32_t mostWatering = 0;
    std::vector<uint32_t> sync;
    for (uint32_t t = 50; t <= kTurns; t += 50) {
        sync = Play(t, {100}, sync);
        ASSERT_EQ(sync.size(), size_t(t)) << "the game ended";
        mostWatering = std::max(mostWatering, gUnitManager.CountUnitsOfJob(1, kJobWatering));
        for (const Object* o : near) highestLevel = std::max(highestLevel, o->m_WaterLevel);
    }
    const uint32_t rice = gPlayerManager.GetStat(1, kStatRiceCollected);
    std::printf("watering: at most %d peasants at once, highest water level %u (lowest %u), rice collected %u\n",
                mostWatering, highestLevel, lowest, rice);
    EndGame();
    gAIPlayerProfileManager.Reset();
    EXPECT_GT(highestLevel, lowest) << "no field by the town was watered";
    EXPECT_GE(mostWatering, 2);
    EXPECT_GT(rice, 0u) << "no rice came home from the fields grown back";
}

} // namespace skirmish_test
