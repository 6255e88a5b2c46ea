#pragma once
// The sweep indexes as first written, kept unchanged as the reference that the faster walks are
// checked against: every query must hand out the same keys in the same order. Types and
// constants the engine header defines are shared; nothing else is.
#include "world/SweepIndex.h"

#include <cstdint>

namespace sweep_reference {

struct ReferenceSweepEndpoint {
    uint16_t m_Key; // 0xFFFF for a marker or an unused slot
    uint16_t m_Value;
    uint16_t m_Prev; // 0xFFFF none
    uint16_t m_Next; // 0xFFFF none
};

struct ReferenceStaticSweepEndpoint {
    uint16_t m_Key; // 0xFFFF for a boundary, a removed entry or an unused element
    uint16_t m_Value;
};

class ReferenceSweepIndex {
public:
    ReferenceSweepIndex();
    ~ReferenceSweepIndex() { Free(); }
    ReferenceSweepIndex(const ReferenceSweepIndex&) = delete;
    ReferenceSweepIndex& operator=(const ReferenceSweepIndex&) = delete;

    // 1 ok; 0 for a size, spacing, key range or capacity the 16-bit endpoint links cannot hold
    // (then the index is left empty).
    int Init(float width, float height, float markerSpacing, uint32_t keyRange, uint32_t capacity);
    void Free();

    // The object's position and base half extents give the box; its sweep slot field records
    // the slot (0xFFFF while it is in no index). An object that is in no index is ignored
    // by Remove and Update.
    template <class Object> int Insert(Object* pObject, uint32_t key) {
        return InsertBox(pObject->m_Position.x, pObject->m_Position.y, pObject->m_BaseHalfExtents.x,
                         pObject->m_BaseHalfExtents.y, key, pObject->m_SweepSlot);
    }
    template <class Object> void Remove(Object* pObject) { RemoveSlot(pObject->m_SweepSlot); }
    template <class Object> void Update(Object* pObject) {
        UpdateBox(pObject->m_Position.x, pObject->m_Position.y, pObject->m_BaseHalfExtents.x,
                  pObject->m_BaseHalfExtents.y, pObject->m_SweepSlot);
    }

    // The same operations on a bare box (centre and half extents in x and y).
    int InsertBox(float x, float y, float halfX, float halfY, uint32_t key, int32_t& sweepSlot);
    void RemoveSlot(int32_t& sweepSlot);
    void UpdateBox(float x, float y, float halfX, float halfY, const int32_t& sweepSlot);

    // The accepted key nearest to (x, y), or kSweepNoKey. pMaxDistance null or <= 0: unbounded;
    // otherwise entries farther than it are not returned, and the distance of the entry found
    // is written back into it.
    uint32_t FindNearest(SweepCallback callback, void* pUser, float x, float y,
                         float* pMaxDistance);
    void QueryRect(SweepCallback callback, void* pUser, const SweepRect& rect);
    void QueryPoint(SweepCallback callback, void* pUser, float x, float y);

    float GetQuantum() const { return m_Quantum; }
    uint32_t GetSlotsInUse() const { return m_SlotsInUse; }
    float GetLargestWidth() const { return m_LargestWidth; }
    float GetLargestHeight() const { return m_LargestHeight; }
    uint16_t Quantise(float value, float limit) const; // clamped to [0, limit] first

private:
    struct Axis {
        ReferenceSweepEndpoint* m_pEndpoints; // 2 x capacity entry endpoints, then the markers
        int32_t* m_pMarkers;                  // endpoint index of each marker
        int32_t m_MarkerCount;
        float m_MarkerStep;
        uint16_t m_QuantisedStep;
        uint16_t m_FirstMarker;
        uint16_t m_LastMarker;
        float m_MapSize;
    };

    void Link(Axis& axis, uint32_t endpoint, uint16_t value);
    void Move(Axis& axis, uint32_t endpoint, float coordinate);
    uint32_t FindStart(const Axis& axis, float coordinate, uint16_t value) const;
    void RaiseLargest(float width, float height);
    int IsLiveSlot(int32_t sweepSlot) const;

    float m_MapWidth;
    float m_MapHeight;
    uint32_t m_KeyRange;
    uint32_t m_Capacity;
    float m_LargestWidth;
    float m_LargestHeight;
    float m_Quantum;
    float m_HalfQuantum;
    float m_InverseQuantum;
    Axis m_X;
    Axis m_Y;
    uint16_t* m_pFreeSlots;
    uint32_t m_SlotsInUse;
    uint64_t m_LargestSizeSquared;
    uint32_t m_SeenWordCount;
    uint32_t* m_pSeenX;
    uint32_t* m_pSeenY;
    uint16_t* m_pGap;
};

class ReferenceStaticSweepIndex {
public:
    ReferenceStaticSweepIndex();
    ~ReferenceStaticSweepIndex() { Free(); }
    ReferenceStaticSweepIndex(const ReferenceStaticSweepIndex&) = delete;
    ReferenceStaticSweepIndex& operator=(const ReferenceStaticSweepIndex&) = delete;

    int Init(float width, float height, uint32_t capacity); // 1 ok, 0 for sizes it cannot hold
    void Free();

    // Build: BeginBuild, Add for every static object, EndBuild. Add refuses (0) a key at or
    // above the capacity and entries past it. The objects must stay put until EndBuild, which
    // writes their sweep slot fields.
    void BeginBuild();
    template <class Object> int Add(Object* pObject, uint32_t key) {
        return AddBox(pObject->m_Position.x, pObject->m_Position.y, pObject->m_BaseHalfExtents.x,
                      pObject->m_BaseHalfExtents.y, key, &pObject->m_SweepSlot);
    }
    int AddBox(float x, float y, float halfX, float halfY, uint32_t key, int32_t* pSweepSlot);
    void EndBuild();
    template <class Object> void Remove(Object* pObject) { RemoveSlot(pObject->m_SweepSlot); }
    void RemoveSlot(int32_t& sweepSlot);

    uint32_t FindNearest(SweepCallback callback, void* pUser, float x, float y,
                         float* pMaxDistance);
    void QueryRect(SweepCallback callback, void* pUser, const SweepRect& rect);
    void QueryPoint(SweepCallback callback, void* pUser, float x, float y);

    int IsBuilt() const { return m_Built; }
    float GetQuantum() const { return m_Quantum; }
    uint16_t Quantise(float value, float limit) const;

private:
    struct BuildEndpoint {
        uint16_t m_Key;
        uint16_t m_Value;
        int32_t* m_pSweepSlot;
    };
    static void SortBuild(BuildEndpoint* pItems, uint32_t count);
    void CopyBuild(BuildEndpoint* pBuild, uint32_t count, ReferenceStaticSweepEndpoint* pOut,
                   int isX);

    int32_t m_Built;
    uint32_t m_Capacity;
    float m_MapWidth;
    float m_MapHeight;
    float m_LargestWidth;
    float m_LargestHeight;
    int32_t m_QuantisedLargestWidth;
    int32_t m_QuantisedLargestHeight;
    float m_Quantum;
    float m_HalfQuantum;
    float m_InverseQuantum;
    BuildEndpoint* m_pBuildX; // only between BeginBuild and EndBuild
    BuildEndpoint* m_pBuildY;
    uint32_t m_BuildCount;                       // endpoints in each build list
    ReferenceStaticSweepEndpoint* m_pEndpointsX; // 2 x capacity + 2, boundaries first and last
    ReferenceStaticSweepEndpoint* m_pEndpointsY;
    uint64_t m_LargestSizeSquared;
    uint32_t m_SeenWordCount;
    uint32_t* m_pSeenX;
    uint32_t* m_pSeenY;
    uint16_t* m_pGap;
};

} // namespace sweep_reference
