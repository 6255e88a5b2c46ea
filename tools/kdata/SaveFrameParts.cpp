// The text forms of a saved game's small parts for `kdata save dump|build`, read and written by the
// records the load's walk reads them with (savegame/FrameSavedParts.h). Lines per part:
//   FOW            "Version 100|101", "Enabled", and from 101 "Size" (0..10) and "Row0".."Row<Size-1>"
//                  (Size sharing entries each: 0 not set, 1 shared, 2 sharing off)
//   GameTimer      "TurnStart", "NextTurnEstimate", "TurnStep", "GameTime", "FrameTime", "PausedAt",
//                  "PausedTotal", "Paused"
//   Paths          "Version 100", "Paths N", then per path K "PathK.Index" (its pool index),
//                  "PathK.Waypoints M" and per waypoint J "PathK.J.LookAhead X Y Z", "PathK.J.Flags",
//                  "PathK.J.Word", "PathK.J.LegDirection X Y Z", "PathK.J.Position X Y Z"
//   PathingGroups  "Version 100", "Groups N", then per group K "GroupK.Index", "GroupK.Version 100",
//                  "GroupK.Speed", "GroupK.Centre X Y Z", "GroupK.Members" (unit handles as held)
//   GameCamera     "LookAt X Y", "Distance", "Yaw", "ViewSize"
//   GameSpeed      "Speed" (0..10)
//   Roadblocks     "Categories N", then per category K "CategoryK.Present" (0: none) and, when not
//                  0, "CategoryK.Sectors" (the closed sectors)
//   Globals        "YinYang"
// Floats print with nine digits (or their bits), so they build back to the same bytes.
#include "kdata/KdataCommands.h"

#include "kdata/KdataRecordLines.h"
#include "savegame/FrameSavedParts.h"

#include <string>

namespace kdata_frame_parts {

using namespace frame_parts;

constexpr int32_t kMaxWaypoints = 1 << 20;
constexpr int32_t kMaxCategories = 1024;

const auto kFOW = [](FOWSavedPart& r, auto& v) {
    v.Word("Version", r.m_Version);
    v.Range("Version", r.m_Version, kFOWSaveVersionFlagOnly, kFOWSaveVersion);
    v.Word("Enabled", r.m_Enabled);
    if (r.m_Version != kFOWSaveVersion) return;
    v.Word("Size", r.m_Size);
    v.Range("Size", r.m_Size, 0, kFOWPlayerCount);
    const int32_t size = r.m_Size >= 0 && r.m_Size <= kFOWPlayerCount ? r.m_Size : 0;
    for (int32_t row = 0; row < size; ++row) v.Words(("Row" + std::to_string(row)).c_str(), r.m_Sharing[row], size);
};

const auto kGameTimer = [](GameTimerSavedPart& r, auto& v) {
    static const char* const kNames[8] = {"TurnStart", "NextTurnEstimate", "TurnStep",    "GameTime",
                                          "FrameTime", "PausedAt",         "PausedTotal", "Paused"};
    for (int i = 0; i < 8; ++i) v.Word(kNames[i], r.m_Words[i]);
};

const auto kPaths = [](PathsSavedPart& r, auto& v) {
    v.Word("Version", r.m_Version);
    v.Range("Version", r.m_Version, kPathListVersion, kPathListVersion);
    v.Size("Paths", r.m_Paths, int32_t(kPathPoolSize));
    for (size_t k = 0; k < r.m_Paths.size(); ++k) {
        SavedPath& path = r.m_Paths[k];
        const std::string p = "Path" + std::to_string(k) + ".";
        v.Word((p + "Index").c_str(), path.m_Index);
        v.Range((p + "Index").c_str(), path.m_Index, 0, int32_t(kPathPoolSize) - 1);
        v.Size((p + "Waypoints").c_str(), path.m_Waypoints, kMaxWaypoints);
        for (size_t j = 0; j < path.m_Waypoints.size(); ++j) {
            SavedWaypoint& w = path.m_Waypoints[j];
            const std::string q = p + std::to_string(j) + ".";
            v.Floats((q + "LookAhead").c_str(), w.m_LookAhead, 3);
            v.Word((q + "Flags").c_str(), w.m_Flags);
            v.Word((q + "Word").c_str(), w.m_Word);
            v.Floats((q + "LegDirection").c_str(), w.m_LegDirection, 3);
            v.Floats((q + "Position").c_str(), w.m_Position, 3);
        }
    }
};

const auto kPathingGroups = [](PathingGroupsSavedPart& r, auto& v) {
    v.Word("Version", r.m_Version);
    v.Range("Version", r.m_Version, kPathingGroupVersion, kPathingGroupVersion);
    v.Size("Groups", r.m_Groups, int32_t(kPathingGroupPoolSize));
    for (size_t k = 0; k < r.m_Groups.size(); ++k) {
        SavedPathingGroup& g = r.m_Groups[k];
        const std::string p = "Group" + std::to_string(k) + ".";
        v.Word((p + "Index").c_str(), g.m_Index);
        v.Range((p + "Index").c_str(), g.m_Index, 0, int32_t(kPathingGroupPoolSize) - 1);
        v.Word((p + "Version").c_str(), g.m_Version);
        v.Range((p + "Version").c_str(), g.m_Version, kPathingGroupVersion, kPathingGroupVersion);
        v.Floats((p + "Speed").c_str(), &g.m_Speed, 1);
        v.Floats((p + "Centre").c_str(), g.m_Centre, 3);
        v.List((p + "Members").c_str(), g.m_Members);
    }
};

const auto kGameCamera = [](GameCameraSavedPart& r, auto& v) {
    v.Floats("LookAt", &r.m_Values[0], 2);
    v.Floats("Distance", &r.m_Values[2], 1);
    v.Floats("Yaw", &r.m_Values[3], 1);
    v.Floats("ViewSize", &r.m_Values[4], 1);
};

const auto kGameSpeed = [](GameSpeedSavedPart& r, auto& v) {
    v.Word("Speed", r.m_Speed);
    v.Range("Speed", int32_t(r.m_Speed), 0, int32_t(kGameSetupSpeedCount) - 1);
};

const auto kRoadblocks = [](RoadblocksSavedPart& r, auto& v) {
    v.Size("Categories", r.m_Categories, kMaxCategories);
    for (size_t k = 0; k < r.m_Categories.size(); ++k) {
        SavedRoadblockCategory& c = r.m_Categories[k];
        const std::string p = "Category" + std::to_string(k) + ".";
        v.Word((p + "Present").c_str(), c.m_Present);
        if (c.m_Present) v.List((p + "Sectors").c_str(), c.m_Sectors);
    }
};

const auto kGlobals = [](GlobalsSavedPart& r, auto& v) { v.Word("YinYang", r.m_YinYang); };

} // namespace kdata_frame_parts

namespace kdata_lines {

PartText FOWPartText() {
    return MakePartText<frame_parts::FOWSavedPart>(kdata_frame_parts::kFOW);
}
PartText GameTimerPartText() {
    return MakePartText<frame_parts::GameTimerSavedPart>(kdata_frame_parts::kGameTimer);
}
PartText PathsPartText() {
    return MakePartText<frame_parts::PathsSavedPart>(kdata_frame_parts::kPaths);
}
PartText PathingGroupsPartText() {
    return MakePartText<frame_parts::PathingGroupsSavedPart>(kdata_frame_parts::kPathingGroups);
}
PartText GameCameraPartText() {
    return MakePartText<frame_parts::GameCameraSavedPart>(kdata_frame_parts::kGameCamera);
}
PartText GameSpeedPartText() {
    return MakePartText<frame_parts::GameSpeedSavedPart>(kdata_frame_parts::kGameSpeed);
}
PartText RoadblocksPartText() {
    return MakePartText<frame_parts::RoadblocksSavedPart>(kdata_frame_parts::kRoadblocks);
}
PartText GlobalsPartText() {
    return MakePartText<frame_parts::GlobalsSavedPart>(kdata_frame_parts::kGlobals);
}

} // namespace kdata_lines
