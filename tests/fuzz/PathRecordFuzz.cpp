// Arbitrary bytes read as the saved parts of the path pool and the pathing groups, one after the
// other as in a saved game, into live pools. A loaded paths part saves back to the bytes it was
// read from; whatever is refused, every path, waypoint and group is either free or active, and
// after the groups update (their members resolve to no unit) every group is free again.
#include "FuzzScratchFile.h"
#include "k_standard/K_File.h"
#include "world/Path.h"
#include "world/PathingGroup.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("pathrecordfuzz");
    return s_Scratch;
}

const FuzzScratchFile& Resaved() {
    static const FuzzScratchFile s_Resaved("pathrecordfuzz-out");
    return s_Resaved;
}

uint32_t ActivePathCount() {
    uint32_t count = 0;
    for (Path* p = GetFirstActivePath(); p; p = GetNextActivePath(p)) ++count;
    return count;
}

void CheckPathPools() {
    uint32_t waypoints = 0;
    for (Path* p = GetFirstActivePath(); p; p = GetNextActivePath(p))
        waypoints += p->GetWaypointCount();
    if (GetFreePathCount() + ActivePathCount() != kPathPoolSize) std::abort();
    if (GetFreeWaypointCount() + waypoints != kPathWaypointPoolSize) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int s_Pools = InitPathPool(512.0f, 512.0f);
    if (!s_Pools) std::abort();
    Scratch().Write(data, size);
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) return 0;
    uint32_t counter = 0;
    const int pathsLoaded = LoadPathList(file, counter, nullptr);
    CheckPathPools();
    if (pathsLoaded) {
        const int64_t consumed = file.Tell();
        K_File out;
        if (!out.Create(Resaved().EnginePathWide())) std::abort();
        uint32_t again = 0;
        if (!SavePathList(out, again) || again != counter || !out.Close()) std::abort();
        K_File back;
        std::vector<uint8_t> bytes(size_t(consumed) + 1);
        if (!back.Open(Resaved().EnginePathWide()) || back.GetSize() != consumed ||
            (consumed && !back.Read(bytes.data(), uint32_t(consumed), 1)) ||
            std::memcmp(bytes.data(), data, size_t(consumed)) != 0)
            std::abort();
    } else {
        file.Seek(0);
        counter = 0;
    }
    gPathingGroupManager.Init();
    gPathingGroupManager.Load(file, counter);
    if (gPathingGroupManager.GetFreeCount() + gPathingGroupManager.GetActiveCount() !=
        kPathingGroupPoolSize)
        std::abort();
    gPathingGroupManager.Update();
    if (gPathingGroupManager.GetFreeCount() != kPathingGroupPoolSize) std::abort();
    while (Path* p = GetFirstActivePath()) Path::Release(p);
    CheckPathPools();
    return 0;
}
