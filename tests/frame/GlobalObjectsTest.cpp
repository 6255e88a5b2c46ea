/*
 * Checks that the program's global objects are built in one fixed order, torn down in exact
 * reverse and begin with known values. The fixture builds them before each test with a callback
 * that records each name, and the tests compare such records with kOrder. The simulation's share
 * can be built and destroyed alone, so it is checked against the same list, filtered. The objects
 * are process-wide: a test that destroys them rebuilds them before it ends. The remaining tests
 * use the built objects directly: start values, the clock pair and the random streams.
 */
#include "frame/GlobalObjects.h"
#include "net/SimulationObjects.h"

#include "world/GameTimer.h"
#include "k_standard/K_File.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace globalobjects_test {

// pUser must be the address of a vector of strings, since the cast is unchecked. The name is
// copied into the vector, so pName need only be valid during the call.
void Trace(const char* pName, void* pUser) {
    static_cast<std::vector<std::string>*>(pUser)->push_back(pName);
}

// Builds the objects on a hand-driven clock and always tears them down again.
class GlobalObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual clock goes in before construction, so any time read while the objects are
        // being built already comes from it.
        m_Previous = platform::SetClockSource(&m_Source);
        ConstructGlobalObjects(Trace, &m_Built);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the objects go first, then the old clock source returns.
        // m_Source dies with the fixture, so it must not stay installed.
        DestroyGlobalObjects();
        platform::SetClockSource(m_Previous);
    }

    std::vector<K_Random*> Streams() {
        return {&gRand,      &gInitRand,   &gAIRand,          &gBuildingRand, &gMiscRand,
                &gHorseRand, &gObjectRand, &gProjectileRand,  &gUnitRand,     &gWeatherRand,
                &gMagicRand, &gModelRand,  &gModelDisplayRand};
    }

    platform::ManualClock m_Source;
    platform::ClockSource* m_Previous = nullptr;
    std::vector<std::string> m_Built;
};

// The objects whose subsystems exist, in their fixed order of construction.
const std::vector<std::string> kOrder = {
        "GameApp",         "AppStateDispatcher", "VideoSettings",    "InGameMarker",
        "GameOptions",     "version text",    "DatLoader",           "general random stream",
        "real-time clock", "GameTimer",       "Turns",               "GameSession",         "SelectionManager",
        "Overmap",
        "mouse cursor",
        "game command buffer",                "SightCircleTable",    "FOW",
        "MaterialManager",
        "KeyMap",          "InputCommandMaps", "online lobby holder",
        "Interface2D",        "InterfaceMouse",
        "ObjectGridTree",  "SweepIndex x7",   "StaticSweepIndex",    "OrderManager",
        "SyncChecksumRing",
        "StatusMeters",
        "RiziruGearManager", "MagicAbilityManager", "UnitManager",     "BuildingManager",
        "ObjectManager",   "MagicObjectManager",
        "EffectManager",
        "DecalManager",
        "StaticObjectManager",
        "BeamManager",
        "LightningManager",
        "interface colours",
        "gInitRand",
        "gAIRand",         "gBuildingRand",   "gMiscRand",           "gHorseRand",
        "gObjectRand",     "gProjectileRand", "gUnitRand",           "gWeatherRand",
        "gMagicRand",      "model stream",    "model display stream"};

TEST_F(GlobalObjectsTest, BuiltInTheDesignedOrderAndDestroyedInReverse) {
    EXPECT_EQ(m_Built, kOrder);
    EXPECT_EQ(AreGlobalObjectsConstructed(), 1);

    std::vector<std::string> again;
    ConstructGlobalObjects(Trace, &again);
    EXPECT_TRUE(again.empty()) << "built once only";

    std::vector<std::string> destroyed;
    // The full list is compared reversed, so an object destroyed too early, too late or not at all
    // fails here.
    DestroyGlobalObjects(Trace, &destroyed);
    EXPECT_EQ(destroyed, std::vector<std::string>(kOrder.rbegin(), kOrder.rend()));
    EXPECT_EQ(AreGlobalObjectsConstructed(), 0);
    // The vector is deliberately not cleared: a second teardown that reported even one name would
    // make it longer than kOrder.
    DestroyGlobalObjects(Trace, &destroyed);
    EXPECT_EQ(destroyed.size(), kOrder.size()) << "destroyed once only";

    // And the same objects can be built again.
    std::vector<std::string> rebuilt;
    ConstructGlobalObjects(Trace, &rebuilt);
    EXPECT_EQ(rebuilt, kOrder);
}

// A headless program builds the simulation's objects alone: the simulation's part of the same
// order, each once, and the frame's construction builds each of them where the order puts it.
TEST_F(GlobalObjectsTest, TheSimulationBuildsItsOwnPartOfTheOrder) {
    std::vector<std::string> simulation;
    // Names are fetched by index until a null pointer marks the end.
    for (int i = 0; GetSimulationObjectName(i); ++i) simulation.push_back(GetSimulationObjectName(i));
    EXPECT_EQ(AreSimulationObjectsConstructed(), 1);
    // The fixture has already built everything, so it must all go before the simulation's part can
    // be built alone.
    DestroyGlobalObjects();
    EXPECT_EQ(AreSimulationObjectsConstructed(), 0);

    std::vector<std::string> built;
    ConstructSimulationObjects(Trace, &built);
    EXPECT_EQ(AreSimulationObjectsConstructed(), 1);
    std::vector<std::string> expected;
    // Walking kOrder and keeping the simulation's names takes the sequence from the fixed order,
    // so the order in which GetSimulationObjectName lists them does not matter.
    for (const std::string& name : kOrder)
        if (std::find(simulation.begin(), simulation.end(), name) != simulation.end()) expected.push_back(name);
    EXPECT_EQ(built, expected);
    // Without a minimum size, an empty name list and a construction that reported nothing would
    // match each other and pass.
    EXPECT_GE(built.size(), 30u) << "the managers, the world's indexes, the clocks and the streams";
    for (const char* frameObject : {"GameApp", "GameSession", "Interface2D", "EffectManager", "interface colours"})
        EXPECT_EQ(std::find(built.begin(), built.end(), frameObject), built.end()) << frameObject;

    std::vector<std::string> destroyed;
    DestroySimulationObjects(Trace, &destroyed);
    EXPECT_EQ(destroyed, std::vector<std::string>(expected.rbegin(), expected.rend()));
    EXPECT_EQ(AreSimulationObjectsConstructed(), 0);
    ConstructGlobalObjects(); // for the fixture's tear-down
}

TEST_F(GlobalObjectsTest, ObjectsStartCleared) {
    EXPECT_FALSE(gInGameMarker.IsSet());
    // Cleared is -1 and set is 0, so the raw value must not be tested as a plain boolean.
    EXPECT_EQ(gInGameMarker.m_Value, -1);
    gInGameMarker.Set();
    EXPECT_TRUE(gInGameMarker.IsSet());
    EXPECT_EQ(gInGameMarker.m_Value, 0);
    gInGameMarker.Clear();
    EXPECT_FALSE(gInGameMarker.IsSet());

    EXPECT_EQ(gVersionText, K_String("1.50q"));
    EXPECT_EQ(gGameTimer.GetGameTime(), 0u);
    EXPECT_EQ(gGameTimer.IsPaused(), 0u);

    const struct {
        int index;
        float r, g, b, a;
    } kColors[] = {{0, 0.22f, 0.64f, 0.17f, 1.0f},
                   {6, 0.0f, 0.0f, 0.0f, 0.35f},
                   {8, 1.0f, 0.5f, 0.0f, 1.0f},
                   {9, 0.22f, 1.0f, 0.86f, 1.0f}};
    for (const auto& c : kColors) {
        SCOPED_TRACE(c.index);
        const K_Color& color = gInterfaceColors[c.index];
        EXPECT_EQ(color.r, c.r);
        EXPECT_EQ(color.g, c.g);
        EXPECT_EQ(color.b, c.b);
        EXPECT_EQ(color.a, c.a);
    }
}

TEST_F(GlobalObjectsTest, GameClockRunsOnTheRealTimeClock) {
    // Loading a saved clock restarts the global real-time clock at the saved turn start.
    testing_support::TempDir dir;
    // The explicit length 4 keeps the zero bytes, which would otherwise end the literal early.
    // Read as little-endian, 88 13 00 00 is 0x1388, or 5000, the time expected below; 28 zero
    // bytes fill the file up to 32.
    dir.WriteFile("clock.bin", std::string("\x88\x13\0\0", 4) + std::string(28, '\0'));
    // Moves the source to a different value first, so a clock that merely followed it would not
    // read 5000 after loading.
    m_Source.Advance(123456);
    K_File file;
    ASSERT_EQ(file.Open(dir.Engine("clock.bin").c_str()), 1);
    ASSERT_EQ(gGameTimer.LoadState(file), 1);
    EXPECT_EQ(gRealTimeClock.GetTime(), 5000u);
}

TEST_F(GlobalObjectsTest, ThirteenStreamsStartAtTheFixedSeedAndAreSeededTogether) {
    const std::vector<K_Random*> streams = Streams();
    // Compares each pair once, 78 pairs for thirteen streams. Two entries naming one stream would
    // upset the draw checks that follow.
    for (size_t i = 0; i < streams.size(); ++i)
        for (size_t j = i + 1; j < streams.size(); ++j) ASSERT_NE(streams[i], streams[j]);

    K_Random fixedStart; // the generator's own start seed
    const uint32_t firstDraw = fixedStart.NextUInt32();
    for (K_Random* pStream : streams) {
        EXPECT_EQ(pStream->GetDrawCount(), 0u);
        // This also moves each stream off its start, so the reseeding below has a draw count and a
        // position to reset.
        EXPECT_EQ(pStream->NextUInt32(), firstDraw);
    }

    // Draws from a few streams, then the game set-up's seed: all thirteen start over alike.
    gUnitRand.NextUInt32();
    gAIRand.NextBelow(10);
    SeedRandomStreams(0xC0FFEE);
    K_Random reference;
    reference.Seed(0xC0FFEE);
    std::vector<uint32_t> expected;
    for (int i = 0; i < 3; ++i) expected.push_back(reference.NextUInt32());
    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(streams[i]->GetDrawCount(), 0u);
        std::vector<uint32_t> draws;
        // Three draws are taken from one stream before the next is touched. If two shared their
        // state, the later one would begin at the fourth draw and differ from the reference.
        for (int d = 0; d < 3; ++d) draws.push_back(streams[i]->NextUInt32());
        EXPECT_EQ(draws, expected) << "each stream draws alone: the others do not advance it";
    }
}

} // namespace globalobjects_test
