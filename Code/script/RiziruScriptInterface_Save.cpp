// One script's part of a saved game: its own data and its registered events. The counts come
// from a file and are checked against the bytes left before anything is made of them.
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "script/RiziruScriptInterface.h"
#include "script/ScriptEvent.h"

namespace kscriptifacesave_internal {

// One element of four bytes, written as it lies in memory, so the byte order in the file is that
// of the machine. The result is used as a truth value: 0 makes the caller give up.
int WriteU32(K_File& file, uint32_t value) { return file.Write(&value, 4, 1); }

int ReadU32(K_File& file, uint32_t& value) { return file.Read(&value, 4, 1); }

// 1 when count records of at least minimum bytes each can still be in the file.
int FitsLeft(K_File& file, uint32_t count, uint32_t minimum) {
    // The product is formed in 64 bits because a 32-bit one could wrap: 0x40000000 records of 4
    // bytes would come out as 0 and appear to fit. A position beyond the end gives a negative left
    // and is refused before the cast to unsigned.
    int64_t left = file.GetSize() - file.Tell();
    return left >= 0 && uint64_t(count) * minimum <= uint64_t(left);
}

} // namespace kscriptifacesave_internal

using namespace kscriptifacesave_internal;

// Writes paused flag, globals, status, parameters, waypoints, vectors and events, in the order in
// which Load reads them; any change here needs the same change there. The first failed write
// returns 0 and leaves what was already written in the file.
int RiziruScriptInterface::Save(K_File& file) {
    if (!WriteU32(file, uint32_t(m_EventsPaused))) return 0;
    // A missing array is saved as a count of 0, so the count always matches the words that follow
    // it.
    uint32_t n = m_pScriptGlobals ? m_ScriptGlobalCount : 0;
    if (!WriteU32(file, n)) return 0;
    if (n && !file.Write(m_pScriptGlobals, 4, n)) return 0;
    if (!WriteU32(file, uint32_t(m_ScriptStatus))) return 0;
    // The parameters have no count in the file: a full block is written, zeros when the script has
    // none, and Load relies on that fixed size.
    uint32_t params[kScriptParamCount] = {};
    for (uint32_t i = 0; m_pScriptParams && i < kScriptParamCount; ++i) params[i] = m_pScriptParams[i];
    if (!file.Write(params, 4, kScriptParamCount)) return 0;

    if (!WriteU32(file, m_pWaypoints ? m_pWaypoints->GetCount() : 0)) return 0;
    for (auto* node = m_pWaypoints ? m_pWaypoints->GetHeadNode() : nullptr; node; node = node->m_pNext) {
        float xy[2] = {node->m_Data.m_X, node->m_Data.m_Y};
        // Waypoints are validated one by one and once more after the list, while vectors get a
        // single check after theirs. Load repeats this pattern, and the two must stay in step.
        if (!file.Write(xy, 4, 2) || !StoreValidate()) return 0;
    }
    if (!StoreValidate()) return 0;
    if (!WriteU32(file, m_pVectors ? m_pVectors->GetCount() : 0)) return 0;
    for (auto* node = m_pVectors ? m_pVectors->GetHeadNode() : nullptr; node; node = node->m_pNext) {
        float xyz[3] = {node->m_Data.m_X, node->m_Data.m_Y, node->m_Data.m_Z};
        if (!file.Write(xyz, 4, 3)) return 0;
    }
    if (!StoreValidate()) return 0;
    if (!WriteU32(file, m_pEvents ? m_pEvents->GetCount() : 0)) return 0;
    for (auto* node = m_pEvents ? m_pEvents->GetHeadNode() : nullptr; node; node = node->m_pNext)
        if (!node->m_Data->Save(file)) return 0;
    return 1;
}

// Reads what Save wrote and returns 0 at the first part that does not hold. Sections are replaced
// as they are read, so after a 0 the earlier ones already have the file's values.
int RiziruScriptInterface::Load(K_File& file) {
    // The lists are used below without a null test, so they must exist before reading begins.
    if (!m_pWaypoints) Init();
    int64_t at = file.Tell();
    uint32_t paused = 0, n = 0;
    if (!ReadU32(file, paused) || !ReadU32(file, n)) {
        K_ReportRefusal(file, "script part cut short", at);
        return 0;
    }
    // n has to respect both the script limit and the bytes left before it sizes an allocation. The
    // reported position is at + 4 because the paused flag takes the first four bytes.
    if (n > kScriptGlobalCount || !FitsLeft(file, n, 4)) {
        K_ReportRefusal(file, "script global count", at + 4);
        return 0;
    }
    // Read into a new array first, so the old globals survive a short read. With n at 0 the
    // pointer stays null, which Save writes as a count of 0 again.
    uint32_t* globals = n ? new uint32_t[n]() : nullptr;
    if (n && !file.Read(globals, 4, n)) {
        delete[] globals;
        K_ReportRefusal(file, "script globals cut short", at + 8);
        return 0;
    }
    delete[] m_pScriptGlobals;
    m_pScriptGlobals = globals;
    m_ScriptGlobalCount = n;
    m_EventsPaused = paused ? 1 : 0;
    uint32_t status = 0;
    uint32_t params[kScriptParamCount] = {};
    at = file.Tell();
    if (!ReadU32(file, status) || !file.Read(params, 4, kScriptParamCount)) {
        K_ReportRefusal(file, "script status and parameters cut short", at);
        return 0;
    }
    m_ScriptStatus = int(status);
    SetupScriptParams(params);
    ResolveScriptIDs();

    m_pWaypoints->RemoveAll();
    uint32_t w = 0;
    at = file.Tell();
    // Of the 13 bytes required per waypoint, the two floats take 8. A count of 10 is thus refused
    // when fewer than 130 bytes remain.
    if (!ReadU32(file, w) || !FitsLeft(file, w, 13)) {
        K_ReportRefusal(file, "script waypoint count", at);
        return 0;
    }
    for (uint32_t i = 0; i < w; ++i) {
        float xy[2];
        at = file.Tell();
        if (!file.Read(xy, 4, 2)) {
            K_ReportRefusal(file, "script waypoint cut short", at);
            return 0;
        }
        m_pWaypoints->AddTail(ScriptWaypoint{xy[0], xy[1]});
        if (!LoadValidate()) {
            K_ReportRefusal(file, "RiziruScriptInterface::Load() Error: Waypoints", at + 8);
            return 0;
        }
    }
    at = file.Tell();
    if (!LoadValidate()) {
        K_ReportRefusal(file, "RiziruScriptInterface::Load() Error: Waypoints", at);
        return 0;
    }

    m_pVectors->RemoveAll();
    uint32_t v = 0;
    at = file.Tell();
    // 12 bytes are exactly the three floats of a vector, so a count of 5 needs 60 bytes left.
    if (!ReadU32(file, v) || !FitsLeft(file, v, 12)) {
        K_ReportRefusal(file, "script vector count", at);
        return 0;
    }
    for (uint32_t i = 0; i < v; ++i) {
        float xyz[3];
        if (!file.Read(xyz, 4, 3)) return 0; // the count fitted: cannot fail short
        m_pVectors->AddTail(ScriptVector{xyz[0], xyz[1], xyz[2]});
    }
    at = file.Tell();
    if (!LoadValidate()) {
        K_ReportRefusal(file, "RiziruScriptInterface::Load() Error: Script Vectors", at);
        return 0;
    }

    // Events registered earlier go first; otherwise the loaded ones would be appended to them.
    ClearAllEvents();
    uint32_t e = 0;
    at = file.Tell();
    if (!ReadU32(file, e) || !FitsLeft(file, e, 8)) {
        K_ReportRefusal(file, "script event count", at);
        return 0;
    }
    for (uint32_t i = 0; i < e; ++i) {
        at = file.Tell();
        auto* record = new ScriptEvent;
        // Until AddTail the record belongs to this function, so a failed load must delete it here.
        // It receives this interface because a record is loaded for one script.
        if (!record->Load(file, this)) {
            delete record;
            K_ReportRefusal(file, "script event record", at);
            return 0;
        }
        m_pEvents->AddTail(record);
    }
    return 1;
}
