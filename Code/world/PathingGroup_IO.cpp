/*
 * Saves and restores one pathing group: marker, version, speed, centroid, then the member handles
 * behind their count. Load reads in the order Save writes, so the two must change together.
 */
#include "k_standard/K_File.h"
#include "world/Path.h"
#include "world/PathingGroup.h"
#include "world/Path_IO.h"

int PathingGroup::Save(K_File& file, uint32_t& markerCounter) {
    using namespace path_io;
    if (!WriteSavedGameMarker(file, markerCounter) || !WriteInt(file, kPathingGroupVersion) ||
        !WriteFloat(file, m_Speed) || !WriteVector(file, m_Centroid) ||
        !WriteInt(file, int32_t(m_Members.GetCount())))
        return 0;
    for (auto* pNode = m_Members.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (!WriteInt(file, int32_t(pNode->m_Data))) return 0;
    return 1;
}

int PathingGroup::Load(K_File& file, uint32_t& markerCounter) {
    path_io::PartReader in(file);
    int32_t version = 0, count = 0;
    float speed = 0.0f;
    K_Vector3 centroid;
    if (!in.Marker(markerCounter, "pathing group marker") ||
        !in.Int(version, "pathing group version truncated"))
        return 0;
    if (version != kPathingGroupVersion)
        return in.Refuse("PathingGroup load failed: bad version number");
    // Each handle takes 4 bytes, so a count the file can't hold is refused before the list is
    // touched.
    if (!in.Float(speed, "group speed truncated") ||
        !in.Vector(centroid, "group centre truncated") ||
        !in.Int(count, "member count truncated") ||
        !in.Fits(count, 4, "member count beyond the file"))
        return 0;
    m_Members.Init(5, 5);
    for (int32_t i = 0; i < count; ++i) {
        int32_t handle = 0;
        if (!in.Int(handle, "member truncated")) {
            m_Members.RemoveAll();
            return 0;
        }
        // Adding at the tail keeps the file's order, which is the head-to-tail order Save walked.
        m_Members.AddTail(uint32_t(handle));
    }
    // Set only after each member has been read, so a failed load leaves both as they were.
    m_Speed = speed;
    m_Centroid = centroid;
    return 1;
}
