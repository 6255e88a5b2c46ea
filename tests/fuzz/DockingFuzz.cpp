// Arbitrary bytes for the docking manager's saved part and the map spawner's set-up. The first
// byte chooses:
// - even: the rest is read as the docking part of a saved game of version 4 + (byte / 2) % 4.
//   A refused part says why; an accepted one writes back to exactly the bytes it was read from.
// - odd: the rest is cut into spawn points (position, radius, kind, count: 24 bytes each) for
//   MapSpawner::InitFromPoints on a 100 x 100 map, followed by turns of its update. Counts are
//   whatever the bytes say: nothing may hang, allocate without bound or touch memory it should
//   not.
#include "FuzzScratchFile.h"
#include "buildings/DockingManager.h"
#include "buildings/MapSpawner.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("dockingfuzz");
    return s_Scratch;
}
const FuzzScratchFile& Written() {
    static const FuzzScratchFile s_Written("dockingfuzz-out");
    return s_Written;
}

class SquareMap : public TerrainSeam {
public:
    int32_t GetVertexColumns() override { return 51; }
    int32_t GetVertexRows() override { return 51; }
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    float GetHeight(float x, float y) override { return (x + y) / 20.0f; }
};

class HalfWalkable : public PathFinder {
public:
    int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 1; }
    int PlanPath(const K_Vector3&, Path*) override { return 0; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return 1; }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
    int IsPointPassable(const K_Vector3& p) override { return p.x < 50.0f; }
    int FindPassableNeighbour(const K_Vector3&, K_Vector3*) override { return 0; }
};

void BuildWorldOnce() {
    static int s_Built = 0;
    if (s_Built) return;
    s_Built = 1;
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    unit_manager_globals::BuildUnitManager();
    static SquareMap s_Map;
    static HalfWalkable s_Walkers;
    gWorldSeams.m_pTerrain = &s_Map;
    PathingWorld world;
    world.m_pWalkerFinder = &s_Walkers;
    world.m_MapWidth = 100.0f;
    world.m_MapHeight = 100.0f;
    SetPathingWorld(world);
}

int ReadPart(const uint8_t* data, size_t size, int32_t version) {
    Scratch().Write(data, size);
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) return 0;
    K_List<DockingEntry> entries;
    uint8_t marker = 0;
    K_ClearLastRefusal();
    if (!ReadDockingPart(file, version, entries, marker)) {
        if (K_GetLastRefusal().empty()) std::abort();
        return 0;
    }
    const int64_t used = file.Tell();
    file.Close();
    K_File out;
    if (!out.Create(Written().EnginePathWide())) std::abort();
    if (!WriteDockingPart(out, version, entries, marker) || !out.Close()) std::abort();
    K_File back;
    if (!back.Open(Written().EnginePathWide()) || back.GetSize() != used) std::abort();
    std::vector<uint8_t> bytes(size_t(used) + 1);
    if (used && !back.Read(bytes.data(), uint32_t(used), 1)) std::abort();
    if (used && std::memcmp(bytes.data(), data, size_t(used)) != 0) std::abort();
    return 0;
}

int Spawn(const uint8_t* data, size_t size) {
    BuildWorldOnce();
    constexpr size_t kPointBytes = 24;
    const size_t count = size / kPointBytes < 64 ? size / kPointBytes : 64;
    std::vector<MapSpawnPoint> points(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = data + i * kPointBytes;
        std::memcpy(&points[i].m_Position, p, 12);
        std::memcpy(&points[i].m_Radius, p + 12, 4);
        std::memcpy(&points[i].m_Kind, p + 16, 4);
        std::memcpy(&points[i].m_Count, p + 20, 4);
    }
    SeedRandomStreams(size);
    gMapSpawner.InitFromPoints(points.data(), int32_t(count), 0);
    if (gMapSpawner.m_PointCount != int32_t(count)) std::abort();
    for (uint32_t now = 100; now <= 3000; now += 100) gMapSpawner.Update(now);
    for (const MapSpawnPoint& point : points) {
        K_Vector3 at;
        if (gMapSpawner.PickRandomPoint(point, at) &&
            !(at.x > 0.0f && at.x < 100.0f && at.y > 0.0f && at.y < 100.0f))
            std::abort();
        gMapSpawner.PickSpawnPoint(point.m_Kind);
    }
    gMapSpawner.Reset();
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) return Spawn(data + 1, size - 1);
    return ReadPart(data + 1, size - 1, 4 + (data[0] >> 1) % 4);
}
