/*
 * Holds what a script works with: its entry points, globals, parameters, status, waypoints,
 * vectors and pending events. Init builds the lists and the command object; without them the
 * creating calls add nothing. The Call methods hand an entry to the shared thread pool together
 * with this object. Update tests the pending events through the pool's host and drops those that
 * are done. The accessors for globals and parameters check the index first, and a bad one is
 * counted and reads as zero or writes nothing.
 */
#include "script/RiziruScriptInterface.h"

#include "k_standard/K_List.h"
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptThreadPool.h"
#include "world/GameGlobals.h"

namespace kscriptiface_internal {

// An id is a position counted from the head, so id 2 follows two links and lands on the third
// entry. An id past the end or a missing list gives null, and the cost grows with the id.
template <typename T> typename K_List<T>::Node* NodeAt(K_List<T>* pList, uint32_t id) {
    if (!pList) return nullptr;
    auto* node = pList->GetHeadNode();
    for (uint32_t i = 0; node && i < id; ++i) node = node->m_pNext;
    return node;
}

} // namespace kscriptiface_internal

RiziruScriptInterface::RiziruScriptInterface()
    : m_Reserved(0), m_SetupEntry(nullptr), m_EventEntry(nullptr), m_SkipEntry(nullptr),
      m_AbortEntry(nullptr), m_EventsPaused(0), m_ScriptGlobalCount(0), m_pScriptGlobals(nullptr),
      m_ScriptStatus(-1), m_pScriptParams(nullptr), m_pWaypoints(nullptr), m_pVectors(nullptr),
      m_pEvents(nullptr), m_pCommands(nullptr), m_Spare14(4), m_Spare15(4), m_Spare16(0) {}

RiziruScriptInterface::~RiziruScriptInterface() {
    Clear();
    // Clear leaves the parameters alone, so they are freed here and, before a new array is made,
    // in Init.
    delete[] m_pScriptParams;
}

uint32_t RiziruScriptInterface::GetEventCount() const { return m_pEvents ? m_pEvents->GetCount() : 0; }

void RiziruScriptInterface::Init() {
    // Frees what an earlier Init made, so Init can be called again without leaking the old lists.
    Clear();
    m_pWaypoints = new K_List<ScriptWaypoint>(16, 16);
    m_pVectors = new K_List<ScriptVector>(16, 16);
    m_pEvents = new K_List<ScriptEvent*>(16, 16);
    delete[] m_pScriptParams;
    // Zeroed: a script loaded without parameters reads zeros, not what the heap held.
    m_pScriptParams = new uint32_t[kScriptParamCount]();
    m_pCommands = new RiziruScriptCommands(this);
}

void RiziruScriptInterface::Clear() {
    // Has to run while the list still exists: it gives each record back to the host, which
    // deleting a list of pointers would not do.
    ClearAllEvents();
    delete[] m_pScriptGlobals;
    delete m_pWaypoints;
    delete m_pVectors;
    delete m_pEvents;
    delete m_pCommands;
    m_Reserved = 0;
    m_SetupEntry = nullptr;
    m_EventEntry = nullptr;
    m_SkipEntry = nullptr;
    m_AbortEntry = nullptr;
    m_EventsPaused = 0;
    m_ScriptGlobalCount = 0;
    m_pScriptGlobals = nullptr;
    m_ScriptStatus = -1;
    m_pWaypoints = nullptr;
    m_pVectors = nullptr;
    m_pEvents = nullptr;
    m_pCommands = nullptr;
    m_Spare14 = 4;
    m_Spare15 = 4;
}

void RiziruScriptInterface::Update() {
    if (m_EventsPaused || !m_pEvents) return;
    ScriptPoolHost* host = gScriptThreadPool.GetHost();
    // A test may make an Event call, which may register events (appended: reached by this pass)
    // or clear them all (the pass then stops: the cleared events are not tested any more).
    auto* node = m_pEvents->GetHeadNode();
    while (node) {
        // Taken before the test because ClearAllEvents raises it. If it has changed afterwards,
        // the node and the record may already be freed, so neither is touched again.
        uint32_t generation = m_EventListGeneration;
        ScriptEvent* record = node->m_Data;
        int done = host->TestEvent(record, this);
        if (generation != m_EventListGeneration || !m_pEvents) break;
        // Read after the test, so an event appended while the last one was tested is still found,
        // and before Remove, which takes the node away.
        auto* next = node->m_pNext;
        if (done) {
            m_pEvents->Remove(node);
            host->FreeEvent(record);
        }
        node = next;
        if (m_EventsPaused) break;
    }
}

void RiziruScriptInterface::CallSetup() {
    if (m_SetupEntry) gScriptThreadPool.CallScript(m_SetupEntry, this);
}

void RiziruScriptInterface::CallEvent(BSEvent code, uint32_t a, uint32_t b) {
    if (m_EventEntry) gScriptThreadPool.CallEvent(m_EventEntry, this, code, a, b);
}

void RiziruScriptInterface::CallSkip() {
    if (m_SkipEntry) gScriptThreadPool.CallScript(m_SkipEntry, this);
}

void RiziruScriptInterface::CallAbort() {
    // Waiting scripts are ended before the abort script starts; in the other order the abort
    // script could be ended with them if it were waiting.
    gScriptThreadPool.EndWaitingScripts(this);
    if (m_AbortEntry) gScriptThreadPool.CallAbort(m_AbortEntry, this);
}

DatLoader* RiziruScriptInterface::GetGameData() { return &gDatLoader; }

// The requested count is ignored: the table has kScriptGlobalCount zeroed entries each time, and a
// second call drops the old values.
void RiziruScriptInterface::CreateScriptGlobals(uint32_t) {
    delete[] m_pScriptGlobals;
    m_pScriptGlobals = new uint32_t[kScriptGlobalCount]();
    m_ScriptGlobalCount = kScriptGlobalCount;
}

uint32_t RiziruScriptInterface::GetScriptGlobal(uint32_t index) {
    if (!m_pScriptGlobals || index >= m_ScriptGlobalCount) {
        ++m_RefusedCalls;
        return 0;
    }
    return m_pScriptGlobals[index];
}

void RiziruScriptInterface::SetScriptGlobal(uint32_t index, uint32_t value) {
    if (!m_pScriptGlobals || index >= m_ScriptGlobalCount) {
        ++m_RefusedCalls;
        return;
    }
    m_pScriptGlobals[index] = value;
}

uint32_t RiziruScriptInterface::GetCampaignGlobal(uint32_t index) {
    if (index >= RiziruScriptManager::kCampaignGlobalCount) {
        ++m_RefusedCalls;
        return 0;
    }
    return gRiziruScriptManager.GetCampaignGlobal(index);
}

void RiziruScriptInterface::SetCampaignGlobal(uint32_t index, uint32_t value) {
    if (index >= RiziruScriptManager::kCampaignGlobalCount) {
        ++m_RefusedCalls;
        return;
    }
    gRiziruScriptManager.SetCampaignGlobal(index, value);
}

uint32_t RiziruScriptInterface::GetScriptParam(uint32_t index) {
    if (!m_pScriptParams || index >= kScriptParamCount) {
        ++m_RefusedCalls;
        return 0;
    }
    return m_pScriptParams[index];
}

void RiziruScriptInterface::SetupScriptParams(const uint32_t* pParameters) {
    // Null keeps the present values. Otherwise the array must hold at least kScriptParamCount
    // words, because that many are copied without a check.
    if (!pParameters) return;
    if (!m_pScriptParams) m_pScriptParams = new uint32_t[kScriptParamCount]();
    for (uint32_t i = 0; i < kScriptParamCount; ++i) m_pScriptParams[i] = pParameters[i];
}

void RiziruScriptInterface::SetScriptStatus(int status) {
    // A skipped scene must end where the script would have been without the skip.
    if (gScriptThreadPool.GetHost()->GetSkipState()) return;
    m_ScriptStatus = status;
}

void RiziruScriptInterface::WaypointCreate(float x, float y, uint32_t& id) {
    // With no list, id stays as the caller had it.
    if (!m_pWaypoints) return;
    m_pWaypoints->AddTail(ScriptWaypoint{x, y});
    id = m_pWaypoints->GetCount() - 1;
}

void RiziruScriptInterface::GetMapWaypointID(const K_String& name, uint32_t& id) {
    // The coordinates start at zero, so a lookup that leaves them alone makes a waypoint at 0, 0.
    // Each call adds a new entry, so asking twice for one name gives two ids.
    float x = 0.0f, y = 0.0f;
    gRiziruScriptManager.GetMapWaypoint(name, x, y);
    WaypointCreate(x, y, id);
}

void RiziruScriptInterface::GetObjectID(const K_String& name, uint32_t& id) {
    gRiziruScriptManager.GetObjectID(name, id);
}

void RiziruScriptInterface::WaypointModify(uint32_t id, float x, float y) {
    if (auto* node = kscriptiface_internal::NodeAt(m_pWaypoints, id)) node->m_Data = {x, y};
}

void RiziruScriptInterface::WaypointDestroy(uint32_t id) {
    if (auto* node = kscriptiface_internal::NodeAt(m_pWaypoints, id)) m_pWaypoints->Remove(node);
}

void RiziruScriptInterface::GetWaypoint(uint32_t id, float& x, float& y) {
    auto* node = kscriptiface_internal::NodeAt(m_pWaypoints, id);
    // An id without an entry reads as 0, 0, so both outputs are set in either case.
    x = node ? node->m_Data.m_X : 0.0f;
    y = node ? node->m_Data.m_Y : 0.0f;
}

uint32_t RiziruScriptInterface::GetWaypointCount() const { return m_pWaypoints ? m_pWaypoints->GetCount() : 0; }

uint32_t RiziruScriptInterface::GetVectorCount() const { return m_pVectors ? m_pVectors->GetCount() : 0; }

void RiziruScriptInterface::VectorCreate(float x, float y, float z, uint32_t& id) {
    if (!m_pVectors) return;
    m_pVectors->AddTail(ScriptVector{x, y, z});
    id = m_pVectors->GetCount() - 1;
}

void RiziruScriptInterface::VectorModify(uint32_t id, float x, float y, float z) {
    if (auto* node = kscriptiface_internal::NodeAt(m_pVectors, id)) node->m_Data = {x, y, z};
}

void RiziruScriptInterface::VectorDestroy(uint32_t id) {
    if (auto* node = kscriptiface_internal::NodeAt(m_pVectors, id)) m_pVectors->Remove(node);
}

void RiziruScriptInterface::GetVector(uint32_t id, float& x, float& y, float& z) {
    auto* node = kscriptiface_internal::NodeAt(m_pVectors, id);
    x = node ? node->m_Data.m_X : 0.0f;
    y = node ? node->m_Data.m_Y : 0.0f;
    z = node ? node->m_Data.m_Z : 0.0f;
}

uint32_t RiziruScriptInterface::StripIDCreationBits(uint32_t id) {
    // An id with neither of the top two of its low 16 bits set stays as it is. Otherwise 0x8000 is
    // cleared and 0x4000 set: 0x8005 and 0xC005 both become 0x4005, and 0x4005 stays, so a second
    // pass changes nothing.
    if ((id & 0xC000u) == 0) return id;
    return (id & ~0x8000u) | 0x4000u;
}

void RiziruScriptInterface::ResolveScriptIDs() {
    if (!m_pScriptGlobals) return;
    for (uint32_t i = 0; i < m_ScriptGlobalCount; ++i)
        m_pScriptGlobals[i] = StripIDCreationBits(m_pScriptGlobals[i]);
}

void RiziruScriptInterface::ClearAllEvents() {
    // Raised even when there is no list, so that an Update in progress notices the clearing and
    // stops.
    ++m_EventListGeneration;
    if (!m_pEvents) return;
    ScriptPoolHost* host = gScriptThreadPool.GetHost();
    ScriptEvent* record = nullptr;
    while (m_pEvents->RemoveHead(&record)) host->FreeEvent(record);
}

void RiziruScriptInterface::AppendEvent(ScriptEvent* pRecord) {
    if (!pRecord) return;
    if (!m_pEvents) {
        // The record belongs to this object from the call on. With no list to hold it, it is freed
        // at once, so the caller must not use it afterwards.
        gScriptThreadPool.GetHost()->FreeEvent(pRecord);
        return;
    }
    m_pEvents->AddTail(pRecord);
}
