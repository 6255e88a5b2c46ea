/*
 * Turns the level's camera path records into CameraPath objects, which this list owns and lends
 * out as plain pointers. Loading replaces the whole list and then releases the records. The script
 * camera keeps a pointer to the path it flies, so it has to let go before the list is cleared.
 */
#include "frame/ScriptCameraPaths.h"

#include "k_standard/K_Spline.h"
#include "k_standard/K_String.h"
#include "render/Camera.h"
#include "render/CameraPath.h"
#include "world/LevelMap.h"

#include <cstring>
#include <memory>
#include <vector>

namespace script_camera_paths_internal {

// Held by pointer, so a path keeps its address when the vector grows.
std::vector<std::unique_ptr<CameraPath>> sPaths;

// Reinterprets the bits without converting the number: 0x3F800000 gives 1.0.
float FloatOf(uint32_t word) {
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

} // namespace script_camera_paths_internal

void ClearScriptCameraPaths() {
    gScriptCamera.AbortPath(); // it holds the path it flies
    script_camera_paths_internal::sPaths.clear();
}

unsigned LoadScriptCameraPaths(LevelMap& level) {
    using namespace script_camera_paths_internal;
    ClearScriptCameraPaths();
    for (uint32_t i = 0; i < level.m_CameraPaths.m_Count; ++i) {
        const CameraPathRecord& r = level.m_CameraPaths.m_pRecords[i];
        std::unique_ptr<CameraPath> pPath(new CameraPath());
        // A record without a name object still becomes a path and is counted.
        if (const K_String* pName = level.GetObjectName(r.m_NameIndex)) pPath->m_Name = *pName;
        pPath->m_ConstantSpeed = int(r.m_PathWords[0]);
        pPath->m_LookAlongPath = int(r.m_PathWords[1]);
        pPath->m_SplineSetting = int(r.m_PathWords[2]);
        pPath->m_DurationMs = int(r.m_PathWords[3]);
        if (r.m_pTargets) pPath->m_TimingCurve = *r.m_pTargets;
        for (uint32_t e = 0; e < r.m_EventCount; ++e) {
            const CameraPathEvent& event = r.m_pEvents[e];
            const K_String* pName = level.GetObjectName(event.m_NameIndex);
            // Key points without a name are left out of the path.
            if (!pName || pName->IsEmpty()) continue;
            CameraPathPoint point;
            point.m_Name = *pName;
            point.m_Position = event.m_Vector1;
            point.m_LookAt = event.m_Vector2;
            point.m_Orientation = event.m_Rotation;
            for (int k = 0; k < 3; ++k) point.m_CurveParameters[k] = FloatOf(event.m_Words[k]);
            pPath->AddPoint(point);
        }
        // Runs after the settings, the timing curve and all points are in.
        pPath->Build();
        sPaths.push_back(std::move(pPath));
    }
    level.ReleaseCameraPaths();
    return unsigned(sPaths.size());
}

const CameraPath* FindScriptCameraPath(const K_String& name) {
    // An empty name matches nothing, and of two paths with the same name the one loaded first
    // wins.
    for (const std::unique_ptr<CameraPath>& pPath : script_camera_paths_internal::sPaths)
        if (!name.IsEmpty() && pPath->m_Name == name) return pPath.get();
    return nullptr;
}
