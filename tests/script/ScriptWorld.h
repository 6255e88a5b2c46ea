#pragma once
// The world the event and command tests run in: the building tests' world (units, buildings,
// players 0, 1 and 9), the worker pool, and one script interface whose Event entry records each
// call. A host tests event records as the script manager does, and frees them.
#include "buildings/BuildingTestWorld.h"
#include "script/RiziruScriptCommands.h"
#include "world/ObjectManager.h"
#include "script/RiziruScriptInterface.h"
#include "script/ScriptEvent.h"
#include "script/ScriptThreadPool.h"

#include <string>
#include <vector>

namespace script_test_world {

struct EventCall {
    uint32_t code, a, b;
    bool operator==(const EventCall& o) const { return code == o.code && a == o.a && b == o.b; }
};

inline std::vector<EventCall>& Calls() {
    static std::vector<EventCall> calls;
    return calls;
}

inline void RecordEvent(RiziruScriptInterface*, BSEvent code, uint32_t a, uint32_t b) {
    Calls().push_back(EventCall{uint32_t(code), a, b});
}

class RecordHost : public ScriptPoolHost {
public:
    int TestWait(ScriptEvent* pRecord, int skipping) override { return pRecord->Test(nullptr, skipping); }
    int TestEvent(ScriptEvent* pRecord, RiziruScriptInterface* pInterface) override {
        return pRecord->Test(pInterface, 0);
    }
    void FreeEvent(ScriptEvent* pRecord) override { delete pRecord; }
};

class ScriptWorld : public building_test_world::BuildingWorld {
protected:
    void SetUp() override {
        BuildingWorld::SetUp();
        object_manager_globals::BuildObjectManager(); // no pool: every object id names nothing
        gScriptThreadPool.Init();
        gScriptThreadPool.SetHost(&m_Host);
        m_Interface.Init();
        m_Interface.CreateScriptGlobals(256);
        m_Interface.SetEventFunction(&RecordEvent);
        Calls().clear();
    }
    void TearDown() override {
        m_Interface.ClearAllEvents();
        gScriptThreadPool.Shutdown();
        gScriptThreadPool.SetHost(nullptr);
        object_manager_globals::DestroyObjectManager();
        BuildingWorld::TearDown();
    }

    Unit* MakeUnit(int32_t type, int32_t player, float x = 10.0f, float y = 10.0f) {
        K_Quaternion identity;
        identity.SetIdentity();
        return gUnitManager.CreateUnit(type, player, K_Vector3(x, y, 0.0f), identity, -1);
    }

    // The record's test as the event pass makes it; the Event call, if any, is in Calls().
    int TestOnce(ScriptEvent& record) { return record.Test(&m_Interface, 0); }

    RecordHost m_Host;
    RiziruScriptInterface m_Interface;
};

} // namespace script_test_world
