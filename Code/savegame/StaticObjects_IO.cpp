// The static objects' part of a saved game (StaticObjectsSavedPart.h, whose reader is the load's
// walk): version 100, the manager word, the tree-fade flag, the count, then per object in list
// order its type, its handle and its own record. The level placed the objects before the part is
// read; the load writes each record over the object in the handle's slot, which must be one the
// level placed, and named once.
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "savegame/SavedGame.h"
#include "savegame/SavedGameParts.h"
#include "savegame/SavedPartReader.h"
#include "savegame/StaticObjectsSavedPart.h"
#include "world/ObjectHandle.h"
#include "world/StaticObject.h"

#include <cstdint>
#include <vector>

using namespace static_objects_io;

int SaveStaticObjectsPart(K_File& file) {
    StaticObjectManager& manager = gStaticObjectManager;
    const int32_t head[4] = {kStaticPartVersion, manager.m_Reserved, manager.m_TreeFadeEnabled,
                             manager.GetActiveCount()};
    if (!file.Write(head, 4, 4)) return 0;
    K_List<StaticObject*>::Node* pCursor = nullptr;
    for (StaticObject* p = manager.FirstObject(pCursor); p; p = manager.NextObject(pCursor)) {
        const int32_t entry[2] = {p->m_Type, int32_t(p->GetHandle())};
        if (!file.Write(entry, 4, 2) || !p->Save(file)) return 0;
    }
    return 1;
}

int LoadStaticObjectsPart(K_File& file) {
    StaticObjectManager& manager = gStaticObjectManager;
    const int walk = IsSavedGameWalk();
    // The load's walk comes before the level: it bounds the slots by the objects the level
    // places when the load knows them, else by the most a level holds.
    if (walk) {
        StaticObjectsSavedPart part;
        const int32_t placed = gSavedGame.m_WalkStaticObjects;
        return placed >= 0 ? part.Read(file, gSavedGame.m_MarkerCounter, placed, 1)
                           : part.Read(file, gSavedGame.m_MarkerCounter, kMaxStaticObjects);
    }
    const int32_t capacity = manager.GetCapacity();
    const int64_t start = file.Tell();
    int32_t head[4];
    if (!file.Read(head, 4, 4)) {
        K_ReportRefusal(file, "static objects part truncated", start);
        return 0;
    }
    if (head[0] != kStaticPartVersion) {
        K_ReportRefusal(file, "static objects part version is not 100", start);
        return 0;
    }
    const int64_t left = file.GetSize() - file.Tell();
    if (head[3] < 0 || head[3] > capacity ||
        int64_t(head[3]) * (8 + kOldStaticRecordSize) > left) {
        K_ReportRefusal(file, "static object count above the pool or the bytes left", start + 12);
        return 0;
    }
    manager.m_Reserved = head[1];
    manager.m_TreeFadeEnabled = head[2] ? 1 : 0;
    std::vector<uint8_t> seen(size_t(capacity), 0);
    for (int32_t i = 0; i < head[3]; ++i) {
        const int64_t at = file.Tell();
        int32_t entry[2];
        if (!file.Read(entry, 4, 2)) {
            K_ReportRefusal(file, "static object entry truncated", at);
            return 0;
        }
        const int32_t slot = int32_t(GetHandleSlot(uint32_t(entry[1])));
        StaticObject* pObject = manager.GetObjectBySlot(slot);
        if (!pObject || pObject->IsFree()) {
            K_ReportRefusal(file, "static object slot not placed by the level", at + 4);
            return 0;
        }
        if (seen[size_t(slot)]) {
            K_ReportRefusal(file, "static object slot named twice", at + 4);
            return 0;
        }
        seen[size_t(slot)] = 1;
        if (!pObject->Load(file)) return 0;
    }
    return 1;
}
