// The scripts part of a saved game: the script's name, the campaign globals, the queued Event
// calls, each script's own part, the named objects and waypoints, and in an expansion game the
// countdown. Saved data is untrusted: the name only ever loads a bare library name, counts are
// checked against the bytes left, and a wrong marker refuses the part instead of ending the game.
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "world/LevelMap.h"
#include "world/LevelRecords.h"

#include <cstring>
#include <string>
#include <vector>

namespace kscriptmanagersave_internal {

// Shares one stored word with the campaign global count: an expansion game writes 20 as 0x80000014
// and puts the layout version after it, while a base game writes plain 20 and no version.
constexpr uint32_t kExpansionFlag = 0x80000000u;
constexpr uint32_t kLayoutVersion = 100;

// Raw four-byte transfer. The result is the file's own success value, which lets Save and Load
// chain these calls with || and stop at the first failure.
int Put(K_File& file, uint32_t value) { return file.Write(&value, 4, 1); }
int PutFloats(K_File& file, const float* values, uint32_t count) { return file.Write(values, 4, count); }
int Get(K_File& file, uint32_t& value) { return file.Read(&value, 4, 1); }

// Bounds a stored count before anything is looped over. The product is taken in 64 bits so that a
// huge count cannot wrap to a small one. With 100 bytes left and a minimum of 8, a count of 12
// passes (96) and 13 is refused (104).
int Fits(K_File& file, uint32_t count, uint32_t minimum) {
    int64_t left = file.GetSize() - file.Tell();
    return left >= 0 && uint64_t(count) * minimum <= uint64_t(left);
}

// The next five bytes are a marker's letters (the position stays).
int NextIsMarker(K_File& file) {
    int64_t at = file.Tell();
    uint8_t bytes[4];
    int marker = file.Read(bytes, 4, 1) && std::memcmp(bytes, "GOOD", 4) == 0;
    // Seeks back after a short read too, so the caller can go on to read a script block or the
    // marker from the same place.
    file.Seek(at);
    return marker;
}

// Returns 0 so that a caller can report and fail in one statement. The position is the start of
// the item that was refused, hence the many `at = file.Tell()` lines before reads.
int Refuse(K_File& file, const char* check, int64_t at) {
    K_ReportRefusal(file, check, at);
    return 0;
}

} // namespace kscriptmanagersave_internal

using namespace kscriptmanagersave_internal;

// The stored names: every loaded script's in load order, or, with none loaded, the name the
// level asked for (a missing library keeps its name for the next load).
K_String RiziruScriptManager::SavedScriptNames() const {
    if (!m_Scripts.GetHeadNode()) return m_ScriptName;
    std::u16string joined;
    for (auto* node = m_Scripts.GetHeadNode(); node; node = node->m_pNext) {
        // The separator goes before each name but the first: scripts "a" and "b" give "a\nb". An
        // entry without text still adds its separator, which keeps the later names at their
        // positions.
        if (node != m_Scripts.GetHeadNode()) joined += char16_t(kSavedNameSeparator);
        const char16_t* text = node->m_Data.m_Name.GetWide();
        if (text) joined += text;
    }
    K_String names;
    names.SetWide(joined.c_str());
    return names;
}

// The order of the writes is the format, and LoadAfterNames reads in the same order, so a change
// here needs its twin there. The parked-call test comes before the first write and leaves the file
// untouched; a later failure returns with the part half written.
int RiziruScriptManager::Save(K_File& file) {
    if (gScriptThreadPool.IsEventScriptWaiting()) return 0;
    if (!SavedScriptNames().Write(file)) return 0;
    const uint32_t count = kCampaignGlobalCount;
    if (m_ExpansionGame) {
        if (!Put(file, count | kExpansionFlag) || !Put(file, kLayoutVersion)) return 0;
    } else if (!Put(file, count)) {
        return 0;
    }
    // Zeros stand in when the globals are not allocated, so the two blocks take 160 bytes either
    // way. The snapshot is read under the test of m_pCampaignGlobals alone: the two arrays must
    // exist together.
    uint32_t globals[kCampaignGlobalCount] = {}, snapshot[kCampaignGlobalCount] = {};
    for (uint32_t i = 0; m_pCampaignGlobals && i < count; ++i) {
        globals[i] = m_pCampaignGlobals[i];
        snapshot[i] = m_pCampaignGlobalsSnapshot[i];
    }
    if (!file.Write(globals, 4, count) || !file.Write(snapshot, 4, count)) return 0;
    if (!gScriptThreadPool.SaveQueuedCalls(file)) return 0;
    // No block count is stored. The loader pairs the blocks with the stored names by position and
    // recognises the end by the marker that follows.
    for (auto* node = m_Scripts.GetHeadNode(); node; node = node->m_pNext)
        if (!node->m_Data.m_pInterface->Save(file)) return 0;
    if (!StoreValidate()) return 0;

    if (!Put(file, m_NamedObjects.GetCount())) return 0;
    for (auto* node = m_NamedObjects.GetHeadNode(); node; node = node->m_pNext)
        if (!Put(file, node->m_Data.m_Handle) || !node->m_Data.m_Name.Write(file)) return 0;
    if (!StoreValidate()) return 0;
    if (!Put(file, m_MapWaypoints.GetCount())) return 0;
    for (auto* node = m_MapWaypoints.GetHeadNode(); node; node = node->m_pNext) {
        const float xyz[3] = {node->m_Data.m_X, node->m_Data.m_Y, node->m_Data.m_Z};
        if (!PutFloats(file, xyz, 3) || !node->m_Data.m_Name.Write(file)) return 0;
    }
    if (!StoreValidate()) return 0;
    if (!Put(file, m_CameraWaypoints.GetCount())) return 0;
    for (auto* node = m_CameraWaypoints.GetHeadNode(); node; node = node->m_pNext) {
        if (!PutFloats(file, node->m_Data.m_Position, 3) || !PutFloats(file, node->m_Data.m_Target, 3) ||
            !node->m_Data.m_Name.Write(file))
            return 0;
    }
    if (!StoreValidate()) return 0;
    if (m_ExpansionGame) {
        if (!Put(file, m_CountdownStart) || !Put(file, m_CountdownLength) ||
            !Put(file, uint32_t(m_CountdownState)) || !m_CountdownText.Write(file))
            return 0;
        if (!StoreValidate()) return 0;
    }
    return 1;
}

// The scripts are loaded before the rest is read, because the queued calls refer to them and their
// blocks are read into their interfaces. LoadScript gets no parameters and 0 for callSetup, since
// the state comes from the file.
int RiziruScriptManager::Load(K_File& file) {
    int64_t at = file.Tell();
    K_String name;
    if (!name.Read(file)) return Refuse(file, "script name", at);
    // A missing library (or a name that is not bare) leaves the level without that script; its
    // block is read past below.
    std::vector<RiziruScriptInterface*> loaded;
    const std::u16string names(name.GetWide() ? name.GetWide() : u"");
    // For "a\nb" the pieces start at 0 and 2, then `from` becomes 4, past the size of 3, and the
    // loop ends. The <= lets a trailing separator yield one last empty name, matching what
    // SavedScriptNames joined.
    for (size_t from = 0; !names.empty() && from <= names.size();) {
        size_t end = names.find(char16_t(kSavedNameSeparator), from);
        if (end == std::u16string::npos) end = names.size();
        K_String one;
        one.SetWide(names.substr(from, end - from).c_str());
        const uint32_t id = LoadScript(one, nullptr, 0);
        auto* entry = id ? FindEntry(id) : nullptr;
        // A failed load still takes a slot, as null, so that later scripts keep their stored
        // positions.
        loaded.push_back(entry ? entry->m_Data.m_pInterface : nullptr);
        from = end + 1;
    }
    // Keeps the whole joined string. If no script could be loaded, SavedScriptNames returns it and
    // the names survive the next save.
    m_ScriptName = name;
    const int ok = LoadAfterNames(file, loaded);
    // Cleared here because LoadAfterNames has many early returns, one of them while the flag is
    // still up.
    m_LoadingPart = 0;
    m_LoadingScripts.clear();
    return ok;
}

// Each section takes effect as it is read; a refusal further on returns 0 without putting the
// earlier ones back. Callers must treat the manager's contents as incomplete after a 0.
int RiziruScriptManager::LoadAfterNames(K_File& file,
                                        const std::vector<RiziruScriptInterface*>& loaded) {
    int64_t at = file.Tell();
    uint32_t v = 0;
    if (!Get(file, v)) return Refuse(file, "campaign global count cut short", at);
    int expansion = (v & kExpansionFlag) != 0;
    uint32_t count = v & ~kExpansionFlag;
    if (expansion) {
        uint32_t version = 0;
        if (!Get(file, version) || version != kLayoutVersion)
            return Refuse(file, "scripts part layout version", at + 4);
    }
    // This equality is also what keeps the two reads below inside their 20-word arrays. They are
    // local, so a block that is cut short leaves the live globals as they were.
    if (count != kCampaignGlobalCount) return Refuse(file, "campaign global count", at);
    uint32_t globals[kCampaignGlobalCount], snapshot[kCampaignGlobalCount];
    at = file.Tell();
    if (!file.Read(globals, 4, count) || !file.Read(snapshot, 4, count))
        return Refuse(file, "campaign globals cut short", at);
    // The file decides the mode, replacing what SetExpansionGame set, so a later Save writes the
    // same layout.
    m_ExpansionGame = expansion;
    for (uint32_t i = 0; m_pCampaignGlobals && i < count; ++i) {
        m_pCampaignGlobals[i] = globals[i];
        m_pCampaignGlobalsSnapshot[i] = snapshot[i];
    }
    // The queued calls name scripts by their stored position.
    m_LoadingScripts = loaded;
    // With names a, b, c and b missing, c is stored as index 2 but stands at 1 in the live list.
    // The list with its null slots keeps the stored index right while the queued calls are read.
    m_LoadingPart = 1;
    if (!gScriptThreadPool.LoadQueuedCalls(file)) return 0;
    m_LoadingPart = 0;
    for (RiziruScriptInterface* script : loaded) {
        if (script) {
            if (!script->Load(file)) return 0;
        } else if (!NextIsMarker(file)) {
            RiziruScriptInterface orphan; // the block of a script whose library is missing
            orphan.Init();
            if (!orphan.Load(file)) return 0;
        }
    }
    // Blocks past the stored names: read into an interface of no script.
    while (!NextIsMarker(file)) {
        RiziruScriptInterface orphan;
        orphan.Init();
        if (!orphan.Load(file)) return 0;
    }
    at = file.Tell();
    if (!LoadValidate()) return Refuse(file, "BAD SAVE!", at);

    m_NamedObjects.RemoveAll();
    uint32_t n = 0;
    at = file.Tell();
    // The minimum is the fixed fields plus four bytes for the name: 8 here, 16 for a map waypoint
    // and 28 for a camera waypoint.
    if (!Get(file, n) || !Fits(file, n, 8)) return Refuse(file, "named object count", at);
    for (uint32_t i = 0; i < n; ++i) {
        ScriptNamedObject entry;
        at = file.Tell();
        if (!Get(file, entry.m_Handle) || !entry.m_Name.Read(file)) return Refuse(file, "named object", at);
        m_NamedObjects.AddTail(entry);
    }
    at = file.Tell();
    if (!LoadValidate()) return Refuse(file, "BAD SAVE!", at);

    m_MapWaypoints.RemoveAll();
    at = file.Tell();
    if (!Get(file, n) || !Fits(file, n, 16)) return Refuse(file, "map waypoint count", at);
    for (uint32_t i = 0; i < n; ++i) {
        ScriptMapWaypoint entry;
        float xyz[3];
        at = file.Tell();
        if (!file.Read(xyz, 4, 3) || !entry.m_Name.Read(file)) return Refuse(file, "map waypoint", at);
        entry.m_X = xyz[0], entry.m_Y = xyz[1], entry.m_Z = xyz[2];
        m_MapWaypoints.AddTail(entry);
    }
    at = file.Tell();
    if (!LoadValidate()) return Refuse(file, "BAD SAVE!", at);

    m_CameraWaypoints.RemoveAll();
    at = file.Tell();
    if (!Get(file, n) || !Fits(file, n, 28)) return Refuse(file, "camera waypoint count", at);
    for (uint32_t i = 0; i < n; ++i) {
        ScriptCameraWaypoint entry;
        at = file.Tell();
        if (!file.Read(entry.m_Position, 4, 3) || !file.Read(entry.m_Target, 4, 3) ||
            !entry.m_Name.Read(file))
            return Refuse(file, "camera waypoint", at);
        m_CameraWaypoints.AddTail(entry);
    }
    at = file.Tell();
    if (!LoadValidate()) return Refuse(file, "BAD SAVE!", at);

    // Goes by the flag read from this file. The four values are read into locals first, so a
    // countdown that is cut short does not replace part of the current one.
    if (expansion) {
        uint32_t start = 0, length = 0, state = 0;
        K_String text;
        at = file.Tell();
        if (!Get(file, start) || !Get(file, length) || !Get(file, state) || !text.Read(file))
            return Refuse(file, "countdown", at);
        m_CountdownStart = start;
        m_CountdownLength = length;
        m_CountdownState = int(state);
        m_CountdownText = text;
        at = file.Tell();
        if (!LoadValidate()) return Refuse(file, "BAD SAVE!", at);
    }
    return 1;
}

// A record without a name is still added, under an empty name. The level's records are released
// after the loop, as `r` refers into them; they must not be used after this call.
void RiziruScriptManager::LoadMapWaypoints(LevelMap& level) {
    for (uint32_t i = 0; i < level.m_ScriptWaypoints.m_Count; ++i) {
        const ScriptWaypointRecord& r = level.m_ScriptWaypoints.m_pRecords[i];
        const K_String* name = level.GetObjectName(r.m_NameIndex);
        AddMapWaypoint(r.m_Position.x, r.m_Position.y, r.m_Position.z, name ? *name : K_String());
    }
    level.ReleaseScriptWaypoints();
}

void RiziruScriptManager::LoadCameraWaypoints(LevelMap& level) {
    for (uint32_t i = 0; i < level.m_CameraWaypoints.m_Count; ++i) {
        const CameraWaypointRecord& r = level.m_CameraWaypoints.m_pRecords[i];
        const K_String* name = level.GetObjectName(r.m_NameIndex);
        // The six stored values are the position (0 to 2) followed by the look-at point (3 to 5).
        AddCameraWaypoint(&r.m_Values[0], &r.m_Values[3], name ? *name : K_String());
    }
    level.ReleaseCameraWaypoints();
}

int SaveScriptsPart(K_File& file) { return gRiziruScriptManager.Save(file); }

int LoadScriptsPart(K_File& file) { return gRiziruScriptManager.Load(file); }
