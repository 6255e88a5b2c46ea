// The static objects' part: the level's objects get their saved state back in place; counts,
// slots and versions the part cannot hold are refused.
#include "../world/WorldSeamFakes.h"
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "frame/GlobalObjects.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "platform/Clock.h"
#include "savegame/SavedGame.h"
#include "support/TempDir.h"
#include "world/GameTimer.h"
#include "world/StaticObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace world_fakes;

// Lays out one placed object by byte offset: rotation at 0, position at 16, type at 28, name index
// at 40 and scale at 44. Bytes 32 to 39 stay zero.
std::vector<uint8_t> Placed(int32_t type, float x, float y) {
    // Rotation, position, type, then the name's index and the scale: 56 bytes.
    std::vector<uint8_t> b(56, 0);
    const float head[7] = {1, 0, 0, 0, x, y, 0};
    std::memcpy(b.data(), head, sizeof head);
    std::memcpy(b.data() + 28, &type, 4);
    const int32_t name = -1;
    std::memcpy(b.data() + 40, &name, 4);
    const float scale[3] = {1, 1, 1};
    std::memcpy(b.data() + 44, scale, sizeof scale);
    return b;
}

// Each test starts with three rocks placed through the level loader. SavePart and LoadPart then
// run the static objects' step alone, lending the global saved game a local file.
class StaticObjectsPart : public testing::Test {
protected:
    void SetUp() override {
        m_Previous = platform::SetClockSource(&m_Clock);
        ConstructGlobalObjects();
        Data_StaticObjects rock{};
        rock.m_Id = 6;
        rock.m_Model = -1;
        // Whole points here; an object holds them shifted left by 16, so a fresh rock has 20 <<
        // 16.
        rock.m_MaxHitPoints = 20;
        rock.m_Destructible = 1;
        DatWriter writer;
        DatAddEmptyTables(writer);
        std::vector<Data_StaticObjects> rows{rock};
        writer.SetTableRows(kDat_StaticObjects, rows);
        const std::vector<uint8_t> bytes = writer.Build();
        m_Dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        ASSERT_EQ(gDatLoader.Load(path), 1);
        m_World.m_Terrain.Resize(11, 11);
        gGameTimer.Start(0, GameTimer::kTurnStep);
        PlaceRocks();
    }
    void TearDown() override {
        // The file pointed to is a local of SavePart or LoadPart, so the pointer must not outlive
        // the test.
        gSavedGame.m_pFile = nullptr;
        DestroyGlobalObjects();
        // The fixture's own clock is destroyed after this, so the global source must stop pointing
        // at it.
        platform::SetClockSource(m_Previous);
    }
    // Puts rocks of type 6 at x 2, 3 and 4, y 2. A second call appends the same three entries
    // again but sets the count to 3 rather than adding to it.
    void PlaceRocks() {
        FakeLevel& level = m_World.m_Level;
        for (int i = 0; i < 3; ++i) {
            const auto r = Placed(6, 2.0f + float(i), 2);
            level.m_Lists[kPlacedStaticObjects].insert(level.m_Lists[kPlacedStaticObjects].end(),
                                                       r.begin(), r.end());
        }
        level.m_Counts[kPlacedStaticObjects] = 3;
        ASSERT_EQ(gStaticObjectManager.LoadLevel(3), 1);
    }
    std::string SavePart() {
        K_File file;
        const std::u16string path = m_Dir.Engine("part");
        EXPECT_TRUE(file.Create(path.c_str()));
        gSavedGame.m_pFile = &file;
        EXPECT_TRUE(RunSavedGameSaveStep(kStepStaticObjects));
        gSavedGame.m_pFile = nullptr;
        file.Close();
        return m_Dir.ReadFile("part");
    }
    // Gives -1 when the file does not open, which keeps that apart from the step's own 0 for a
    // refused part.
    int LoadPart(const std::string& bytes) {
        m_Dir.WriteFile("load", bytes);
        K_File file;
        const std::u16string path = m_Dir.Engine("load");
        if (!file.Open(path.c_str())) return -1;
        gSavedGame.m_pFile = &file;
        // The step runs on its own, so the saved game's version is set by hand first.
        gSavedGame.m_Version = kSavedGameVersion;
        const int ok = RunSavedGameLoadStep(kStepStaticObjects);
        gSavedGame.m_pFile = nullptr;
        return ok;
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_Previous = nullptr;
    testing_support::TempDir m_Dir;
    FakeWorld m_World;
};

TEST_F(StaticObjectsPart, TheLevelsObjectsTakeTheirSavedStateBack) {
    // Takes 5 points in 16.16 fixed point: 20 << 16 becomes 15 << 16.
    gStaticObjectManager.GetObjectBySlot(1)->AddHitPoints(-(5 << 16));
    gStaticObjectManager.m_TreeFadeEnabled = 0;
    const std::string bytes = SavePart();
    // Version, manager word, tree fade, count, then per object type, handle and its record.
    ASSERT_EQ(bytes.size(), 16u + 3 * (8 + kStaticRecordSize));
    int32_t head[4];
    std::memcpy(head, bytes.data(), 16);
    EXPECT_EQ(head[0], 100);
    EXPECT_EQ(head[2], 0);
    EXPECT_EQ(head[3], 3);

    // A fresh level, then the part: the damage and the switch come back; saving again gives the
    // same bytes.
    DestroyGlobalObjects();
    // The new global objects need the database loaded again before the rocks are placed.
    ConstructGlobalObjects();
    K_String path;
    path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
    ASSERT_EQ(gDatLoader.Load(path), 1);
    PlaceRocks();
    // Full hit points here show that the 15 below comes from the part and not from leftover state.
    EXPECT_EQ(gStaticObjectManager.GetObjectBySlot(1)->m_HitPoints, 20 << 16);
    ASSERT_EQ(LoadPart(bytes), 1);
    EXPECT_EQ(gStaticObjectManager.GetObjectBySlot(1)->m_HitPoints, 15 << 16);
    EXPECT_EQ(gStaticObjectManager.m_TreeFadeEnabled, 0);
    EXPECT_TRUE(SavePart() == bytes);

    // Patches a copy, so each bad part differs from the good one in a single word.
    auto withWord = [&](size_t at, int32_t value) {
        std::string b = bytes;
        std::memcpy(&b[at], &value, 4);
        return b;
    };
    const size_t entry = 8 + kStaticRecordSize;
    int32_t firstHandle = 0;
    // The first handle follows the 16-byte head and the 4-byte type, at 20. The second lies one
    // entry further, at 16 + entry + 4; writing the first handle there names one slot twice.
    std::memcpy(&firstHandle, bytes.data() + 20, 4);
    const struct {
        const char* what;
        std::string bytes;
    } kBad[] = {
        {"part version 101", withWord(0, 101)},
        {"count above the pool", withWord(12, 4)},
        {"count above the bytes left", bytes.substr(0, bytes.size() - 1)},
        {"negative count", withWord(12, -1)},
        {"slot outside the pool", withWord(16 + 4, 7)},
        {"slot named twice", withWord(16 + entry + 4, firstHandle)},
        {"record version 99", withWord(16 + 8, 99)},
    };
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so a refusal found afterwards belongs to this case and not to the
        // one before.
        K_ClearLastRefusal();
        EXPECT_EQ(LoadPart(c.bytes), 0);
        EXPECT_FALSE(K_GetLastRefusal().empty());
    }
}

} // namespace
