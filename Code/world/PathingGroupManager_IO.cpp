#include "k_standard/K_File.h"
#include "world/Path.h"
#include "world/PathingGroup.h"
#include "world/Path_IO.h"

int PathingGroupManager::Save(K_File& file, uint32_t& markerCounter) {
    using namespace path_io;
    if (!WriteSavedGameMarker(file, markerCounter) || !WriteInt(file, kPathingGroupVersion) ||
        !WriteInt(file, int32_t(m_ActiveGroups.GetCount())))
        return 0;
    for (auto* pNode = m_ActiveGroups.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (!WriteInt(file, pNode->m_Data->m_PoolIndex) ||
            !pNode->m_Data->Save(file, markerCounter))
            return 0;
    return 1;
}

int PathingGroupManager::Load(K_File& file, uint32_t& markerCounter) {
    path_io::PartReader in(file);
    int32_t version = 0, count = 0;
    if (!m_Initialised) return in.Refuse("pathing groups not set up");
    if (!in.Marker(markerCounter, "pathing groups marker") ||
        !in.Int(version, "pathing groups version truncated"))
        return 0;
    if (version != kPathingGroupVersion)
        return in.Refuse("PathingGroupManager load failed: bad version number");
    if (!in.Int(count, "group count truncated")) return 0;
    if (count > int32_t(kPathingGroupPoolSize)) return in.Refuse("group count above the pool size");
    // Each group takes at least its index and a record of 29 bytes.
    if (!in.Fits(count, 33, "group count beyond the file")) return 0;
    PathingGroup* taken[kPathingGroupPoolSize];
    uint32_t takenCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = 0;
        PathingGroup* pGroup = nullptr;
        int ok = in.Int(index, "group index truncated");
        if (ok) {
            pGroup = TakeGroupByIndex(index);
            if (!pGroup) ok = in.Refuse("group index out of range or taken");
        }
        if (ok) {
            taken[takenCount++] = pGroup;
            ok = pGroup->Load(file, markerCounter);
        }
        if (!ok) {
            for (uint32_t k = 0; k < takenCount; ++k) ReturnGroup(taken[k]);
            return 0;
        }
    }
    // Taking puts each group at the head: the loaded groups go to the tail in the file's order,
    // so the active list runs as it did when saved (and saves again to the same bytes).
    for (uint32_t k = 0; k < takenCount; ++k) {
        m_ActiveGroups.Remove(taken[k]->m_GroupReference);
        taken[k]->m_GroupReference = m_ActiveGroups.AddTail(taken[k]);
    }
    return 1;
}
