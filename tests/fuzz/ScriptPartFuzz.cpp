// Arbitrary bytes read as the scripts part of a saved game by a manager whose scripts load
// without their libraries (interfaces with no entry points), with the unit, building and object
// managers present but empty. A refused part is fine; nothing may read out of bounds or leak,
// and a part that was taken must be written back whole.
#include "FuzzScratchFile.h"
#include "buildings/BuildingManager.h"
#include "k_standard/K_File.h"
#include "savegame/SavedGame.h"
#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "units/UnitManager.h"
#include "world/ObjectManager.h"

#include <cstdint>
#include <cstdlib>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("scriptpartfuzz");
    return s_Scratch;
}

const FuzzScratchFile& Output() {
    static const FuzzScratchFile s_Output("scriptpartfuzz-out");
    return s_Output;
}

void BuildManagers() {
    static int built = 0;
    if (built) return;
    built = 1;
    unit_manager_globals::BuildUnitManager();
    building_manager_globals::BuildBuildingManager();
    object_manager_globals::BuildObjectManager();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BuildManagers();
    Scratch().Write(data, size);
    K_File file;
    if (!file.Open(Scratch().EnginePathWide())) return 0;
    RiziruScriptManager manager;
    manager.Init();
    manager.SetEntrylessScripts(1);
    gSavedGame.m_pFile = &file;
    gSavedGame.m_MarkerCounter = 0;
    const int loaded = manager.Load(file);
    gSavedGame.m_pFile = nullptr;
    if (loaded) {
        K_File out;
        if (!out.Create(Output().EnginePathWide())) std::abort();
        gSavedGame.m_pFile = &out;
        gSavedGame.m_MarkerCounter = 0;
        if (!manager.Save(out)) std::abort();
        gSavedGame.m_pFile = nullptr;
    }
    manager.Release();
    return 0;
}
