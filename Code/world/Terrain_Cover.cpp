// The terrain's cover bits from the static objects' footprints.
#include "k_standard/K_OrientedBox.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/WorldIndexes.h"

namespace kterrain_cover {

struct RemarkQuery {
    StaticObject* pRemoved;
};

int RemarkFound(uint32_t key, void* pUser) {
    const RemarkQuery& query = *static_cast<const RemarkQuery*>(pUser);
    StaticObject* pObject = gStaticObjectManager.GetObjectBySlot(int32_t(key));
    // The object whose footprint went keeps no marks, even while it is still in the index.
    if (pObject && pObject != query.pRemoved && !pObject->IsFree()) pObject->MarkCover(1);
    return 0;
}

} // namespace kterrain_cover

void Terrain::MarkAllStaticObjects() {
    K_List<StaticObject*>::Node* pCursor = nullptr;
    for (StaticObject* p = gStaticObjectManager.FirstObject(pCursor); p;
         p = gStaticObjectManager.NextObject(pCursor))
        p->MarkCover(1);
}

void Terrain::MarkStaticObjectsInBox(StaticObject* pObject) {
    if (!pObject) return;
    pObject->MarkCover(0);
    // The ground rectangle of the object's oriented box.
    K_OrientedBox box;
    box.m_Centre = pObject->m_Position;
    box.m_HalfExtents = pObject->m_HalfExtents;
    box.m_Rotation = pObject->m_Orientation;
    K_Vector3 corners[4];
    box.GetGroundCorners(corners, 0.0f);
    SweepRect rect = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const K_Vector3& c : corners) {
        rect.x0 = c.x < rect.x0 ? c.x : rect.x0;
        rect.y0 = c.y < rect.y0 ? c.y : rect.y0;
        rect.x1 = c.x > rect.x1 ? c.x : rect.x1;
        rect.y1 = c.y > rect.y1 ? c.y : rect.y1;
    }
    kterrain_cover::RemarkQuery query = {pObject};
    gStaticSweepIndex.QueryRect(kterrain_cover::RemarkFound, &query, rect);
}
