#pragma once
// The small parts of a saved game as records: the fog-of-war settings, the game clock, the paths,
// the pathing groups, the game camera, the game speed, the roadblock regions and the yin-yang
// switch, each read whole with the load's checks (markers inside a part count on the file's one
// counter) and written back to the same bytes. The load's walk reads through these, the game
// camera, game speed and yin-yang steps save and load through them, and the data tool dumps and
// builds them as text; the fog, the clock, the path and group pools and the level's roadblocks
// save and load their own objects in the same layout.
#include "buildings/GameSetup.h"
#include "savegame/SavedPartReader.h"
#include "world/FOW.h"
#include "world/Path.h"
#include "world/PathingGroup.h"

#include <cstdint>
#include <vector>

namespace frame_parts {

// An index into a pool of `size`: inside it and named once.
inline int ReadPoolIndex(SavedPartReader& in, std::vector<char>& taken, int32_t& index, const char* check) {
    if (!in.Word(index)) return 0;
    if (index < 0 || size_t(index) >= taken.size() || taken[size_t(index)]) return in.Refuse(check);
    taken[size_t(index)] = 1;
    return 1;
}

// Version 101: the switch, the matrix size (0..10) and size x size sharing entries; version 100:
// the switch only.
struct FOWSavedPart {
    int32_t m_Version = kFOWSaveVersion;
    int32_t m_Enabled = 0;
    int32_t m_Size = kFOWPlayerCount;
    int32_t m_Sharing[kFOWPlayerCount][kFOWPlayerCount] = {};

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "fog of war part truncated");
        if (!in.Word(m_Version)) return 0;
        if (m_Version != kFOWSaveVersion && m_Version != kFOWSaveVersionFlagOnly)
            return in.Refuse("fog of war version is not 100 or 101");
        if (!in.Word(m_Enabled)) return 0;
        if (m_Version != kFOWSaveVersion) return 1;
        if (!in.Word(m_Size)) return 0;
        if (m_Size < 0 || m_Size > kFOWPlayerCount) return in.Refuse("fog of war sharing matrix size is not 0 to 10");
        for (int32_t row = 0; row < m_Size; ++row)
            if (!in.Words(m_Sharing[row], uint32_t(m_Size))) return 0;
        return 1;
    }
    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (!out.Word(m_Version) || !out.Word(m_Enabled)) return 0;
        if (m_Version != kFOWSaveVersion) return 1;
        if (m_Size < 0 || m_Size > kFOWPlayerCount || !out.Word(m_Size)) return 0;
        for (int32_t row = 0; row < m_Size; ++row)
            if (m_Size && !out.Words(m_Sharing[row], uint32_t(m_Size))) return 0;
        return 1;
    }
};

// The clock's eight words in its own order (GameTimer::SaveState).
struct GameTimerSavedPart {
    uint32_t m_Words[8] = {};

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "game clock truncated");
        return in.Words(m_Words, 8);
    }
    int Write(K_File& file, uint32_t& counter) const { return SavedPartWriter(file, counter).Words(m_Words, 8); }
};

// A waypoint as the file holds it (44 bytes).
struct SavedWaypoint {
    float m_LookAhead[3] = {};
    int32_t m_Flags = 0, m_Word = 0;
    float m_LegDirection[3] = {};
    float m_Position[3] = {};
};

struct SavedPath {
    int32_t m_Index = 0;
    std::vector<SavedWaypoint> m_Waypoints;
};

// A marker, version 100, the active paths by pool index with their waypoints.
struct PathsSavedPart {
    int32_t m_Version = kPathListVersion;
    std::vector<SavedPath> m_Paths;

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "paths part truncated");
        int32_t count = 0;
        if (!in.Marker() || !in.Word(m_Version)) return 0;
        if (m_Version != kPathListVersion) return in.Refuse("Path load failed: bad version number");
        if (!in.Count(count, int32_t(kPathPoolSize), 8, "path count above the pool size or the bytes left")) return 0;
        std::vector<char> taken(kPathPoolSize, 0);
        m_Paths.assign(size_t(count), SavedPath());
        for (SavedPath& path : m_Paths) {
            int32_t n = 0;
            if (!ReadPoolIndex(in, taken, path.m_Index, "path index out of range or taken") ||
                !in.Count(n, INT32_MAX, kSavedWaypointBytes, "waypoint count beyond the file"))
                return 0;
            path.m_Waypoints.assign(size_t(n), SavedWaypoint());
            for (SavedWaypoint& w : path.m_Waypoints)
                if (!in.Words(w.m_LookAhead, 3) || !in.Word(w.m_Flags) || !in.Word(w.m_Word) ||
                    !in.Words(w.m_LegDirection, 3) || !in.Words(w.m_Position, 3))
                    return 0;
        }
        return 1;
    }
    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (!out.Marker() || !out.Word(m_Version) || !out.Word(int32_t(m_Paths.size()))) return 0;
        for (const SavedPath& path : m_Paths) {
            if (!out.Word(path.m_Index) || !out.Word(int32_t(path.m_Waypoints.size()))) return 0;
            for (const SavedWaypoint& w : path.m_Waypoints)
                if (!out.Words(w.m_LookAhead, 3) || !out.Word(w.m_Flags) || !out.Word(w.m_Word) ||
                    !out.Words(w.m_LegDirection, 3) || !out.Words(w.m_Position, 3))
                    return 0;
        }
        return 1;
    }
};

struct SavedPathingGroup {
    int32_t m_Index = 0;
    int32_t m_Version = kPathingGroupVersion;
    float m_Speed = 0.0f;
    float m_Centre[3] = {};
    std::vector<int32_t> m_Members; // unit handles as held
};

// A marker, version 100, the active groups by pool index, each with its record (a marker,
// version 100, speed, centre, members).
struct PathingGroupsSavedPart {
    int32_t m_Version = kPathingGroupVersion;
    std::vector<SavedPathingGroup> m_Groups;

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "pathing groups part truncated");
        int32_t count = 0;
        if (!in.Marker() || !in.Word(m_Version)) return 0;
        if (m_Version != kPathingGroupVersion) return in.Refuse("PathingGroupManager load failed: bad version number");
        // Each group takes at least its index and a record of 29 bytes.
        if (!in.Count(count, int32_t(kPathingGroupPoolSize), 33, "group count above the pool size or the bytes left"))
            return 0;
        std::vector<char> taken(kPathingGroupPoolSize, 0);
        m_Groups.assign(size_t(count), SavedPathingGroup());
        for (SavedPathingGroup& g : m_Groups) {
            int32_t members = 0;
            if (!ReadPoolIndex(in, taken, g.m_Index, "group index out of range or taken") || !in.Marker() ||
                !in.Word(g.m_Version))
                return 0;
            if (g.m_Version != kPathingGroupVersion) return in.Refuse("PathingGroup load failed: bad version number");
            if (!in.Word(g.m_Speed) || !in.Words(g.m_Centre, 3) ||
                !in.Count(members, INT32_MAX, 4, "member count beyond the file"))
                return 0;
            g.m_Members.assign(size_t(members), 0);
            if (members && !in.Words(g.m_Members.data(), uint32_t(members))) return 0;
        }
        return 1;
    }
    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (!out.Marker() || !out.Word(m_Version) || !out.Word(int32_t(m_Groups.size()))) return 0;
        for (const SavedPathingGroup& g : m_Groups) {
            if (!out.Word(g.m_Index) || !out.Marker() || !out.Word(g.m_Version) || !out.Word(g.m_Speed) ||
                !out.Words(g.m_Centre, 3) || !out.Word(int32_t(g.m_Members.size())))
                return 0;
            if (!g.m_Members.empty() && !out.Words(g.m_Members.data(), uint32_t(g.m_Members.size()))) return 0;
        }
        return 1;
    }
};

// Look-at x and y, distance, yaw, view size: finite numbers.
struct GameCameraSavedPart {
    float m_Values[5] = {};

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "game camera truncated");
        if (!in.Words(m_Values, 5)) return 0;
        return SavedFinite(m_Values, 5) ? 1 : in.Refuse("game camera value not finite");
    }
    int Write(K_File& file, uint32_t& counter) const { return SavedPartWriter(file, counter).Words(m_Values, 5); }
};

// The "GameSpeed" option's value, one of the set-up's speeds.
struct GameSpeedSavedPart {
    uint32_t m_Speed = 0;

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "game speed truncated");
        if (!in.Word(m_Speed)) return 0;
        return m_Speed < kGameSetupSpeedCount ? 1 : in.Refuse("game speed out of range");
    }
    int Write(K_File& file, uint32_t& counter) const { return SavedPartWriter(file, counter).Word(m_Speed); }
};

// The yin-yang switch (any word; not 0 is on).
struct GlobalsSavedPart {
    int32_t m_YinYang = 0;

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "yin-yang switch truncated");
        return in.Word(m_YinYang);
    }
    int Write(K_File& file, uint32_t& counter) const { return SavedPartWriter(file, counter).Word(m_YinYang); }
};

struct SavedRoadblockCategory {
    int32_t m_Present = 0;          // as stored: 0 none, else the closed sectors follow
    std::vector<int32_t> m_Sectors; // the closed sectors' numbers
};

// The pathing categories, each with its closed roadblock sectors.
struct RoadblocksSavedPart {
    std::vector<SavedRoadblockCategory> m_Categories;

    int Read(K_File& file, uint32_t& counter) {
        SavedPartReader in(file, counter, "roadblock regions truncated");
        int32_t categories = 0;
        if (!in.Count(categories, INT32_MAX, 4, "roadblock category count beyond the file")) return 0;
        m_Categories.assign(size_t(categories), SavedRoadblockCategory());
        for (SavedRoadblockCategory& c : m_Categories) {
            int32_t n = 0;
            if (!in.Word(c.m_Present)) return 0;
            if (!c.m_Present) continue;
            if (!in.Count(n, INT32_MAX, 4, "closed sector count beyond the file")) return 0;
            c.m_Sectors.assign(size_t(n), 0);
            if (n && !in.Words(c.m_Sectors.data(), uint32_t(n))) return 0;
        }
        return 1;
    }
    int Write(K_File& file, uint32_t& counter) const {
        SavedPartWriter out(file, counter);
        if (!out.Word(int32_t(m_Categories.size()))) return 0;
        for (const SavedRoadblockCategory& c : m_Categories) {
            if (!out.Word(c.m_Present)) return 0;
            if (!c.m_Present) {
                if (!c.m_Sectors.empty()) return 0; // a category without sectors stores none
                continue;
            }
            if (!out.Word(int32_t(c.m_Sectors.size())) ||
                (!c.m_Sectors.empty() && !out.Words(c.m_Sectors.data(), uint32_t(c.m_Sectors.size()))))
                return 0;
        }
        return 1;
    }
};

} // namespace frame_parts
