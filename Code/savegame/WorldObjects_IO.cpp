// The world objects' part of a saved game: version 100, the number of active objects, then per
// object in active-list order its type, its owner, its handle and its own record (no markers).
//
// The load walks the whole part first with a scratch object (version, count against the pool
// and the bytes left, slots in the pool, free and named once, types with a row, finite values),
// touching nothing; then it reads the part again into the pool. Each object goes back into its
// slot under its saved handle, so that the units' orders, the peasants' claims and the scripts
// find it again.
#include "buildings/GameSetup.h"
#include "database/DatLoader.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/ObjectsSavedPart.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "world/Object.h"
#include "world/ObjectHandle.h"
#include "world/ObjectManager.h"
#include "world/GameGlobals.h"
#include "world/WorldObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace world_objects_io {

// The walk: 1 when the whole part would load, with the count read; nothing changes.
int WalkObjectsPart(K_File& file, int32_t& count) {
    ObjectManager& manager = gObjectManager;
    uint32_t unusedCounter = 0;
    std::vector<uint8_t> used(kMaxObjects, 0);
    // The load's own walk comes before the level's objects: it looks at none.
    K_List<Object*>::Node* pCursor = nullptr;
    if (!IsSavedGameWalk())
        for (Object* p = manager.FirstObject(pCursor); p; p = manager.NextObject(pCursor))
            used[GetHandleSlot(p->GetHandle())] = 1;
    ObjectsSavedPart part;
    if (!part.Read(file, unusedCounter, &used)) return 0;
    count = int32_t(part.m_Entries.size());
    if (part.m_Expansion) gGameSetup.m_bExpansion = 1;
    return 1;
}

} // namespace world_objects_io

using namespace world_objects_io;

int SaveObjectsPart(K_File& file) {
    ObjectManager& manager = gObjectManager;
    const int32_t head[2] = {kObjectsPartVersion, int32_t(manager.GetObjectCount())};
    if (!file.Write(head, 4, 2)) return 0;
    K_List<Object*>::Node* pCursor = nullptr;
    for (Object* p = manager.FirstObject(pCursor); p; p = manager.NextObject(pCursor))
        if (!manager.SaveObject(*p, file)) return 0;
    return 1;
}

int LoadObjectsPart(K_File& file) {
    ObjectManager& manager = gObjectManager;
    const int64_t start = file.Tell();
    int32_t count = 0;
    if (!WalkObjectsPart(file, count)) return 0;
    if (IsSavedGameWalk()) return 1;
    const int64_t end = file.Tell();
    // The shared rice-field model of a game set up from a saved one.
    manager.LoadRiceModels();
    if (!file.Seek(start + 8)) {
        K_ReportRefusal(file, "world objects part cannot be read again", start);
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t head[3];
        const int64_t at = file.Tell();
        if (!file.Read(head, 4, 3) || !file.Seek(at) || !manager.LoadObject(file)) {
            // The walk read the same bytes: only a failing file gets here.
            K_ReportRefusal(file, "world object changed between the walk and the load", at);
            return 0;
        }
        Object* pObject = manager.GetObjectBySlot(GetHandleSlot(uint32_t(head[2])));
        pObject->m_Id = (uint32_t(head[2]) << 16) | kObjectKindObject;
    }
    if (file.Tell() != end) {
        K_ReportRefusal(file, "world objects part read to another end than its walk", end);
        return 0;
    }
    return 1;
}
