#pragma once
// The simulation's spatial indexes: every entry's box edges kept in value order on each axis,
// quantised to 16 bits, walked outwards from a query point. SweepIndex takes inserts, moves and
// removals while the game runs; StaticSweepIndex is built once per level and only loses entries
// afterwards. The game set-up owns the instances; the order in which queries hand out keys
// decides simulation ties, so it is part of the contract: faster paths (arrays in order, a
// coarse grid for small queries) hand out what the walks over linked endpoints did.
#include <cstdint>

// Called with (key, user value); nearest searches accept a key by returning nonzero, the other
// queries ignore the result. A callback must not start a query on the index that calls it.
using SweepCallback = int (*)(uint32_t key, void* pUser);

struct SweepRect {
    float x0, y0, x1, y1; // corners in either order
};

constexpr uint32_t kSweepNoKey = 0xFFFF;    // key of a marker, boundary, removed or unused endpoint
constexpr uint16_t kSweepNoLink = 0xFFFF;   // no endpoint (16-bit endpoint ids and places)
constexpr uint32_t kSweepTopValue = 0xFFFF; // the largest quantised coordinate
constexpr int32_t kNoSweepSlot = 0xFFFF;    // a sweep slot field while the object is in no index
constexpr int32_t kNoStaticSweepSlot = -1;  // the same for the static index (0xFFFF in both halves)

// One place on an axis. It carries its entry's values on both axes, so that a walk reads what
// it tests in sequence. SweepIndex endpoint ids: slot s owns 2s (its minimum edge) and 2s + 1
// (its maximum edge) on both axes; the markers follow at 2 x capacity onwards.
struct SweepOrderEntry {
    uint16_t m_Key; // kSweepNoKey for a marker, boundary, removed entry or unused element
    uint16_t m_Value;
    uint16_t m_Endpoint; // SweepIndex: the endpoint id
    uint16_t m_Flags;    // kSweepNeverContains
    uint16_t m_Own[2];   // the entry's interval on this axis
    uint16_t m_Other[2]; // its two values on the other axis
};
// The static index counts an interval as containing a value only when the entry is no wider
// than the largest size, as if the partner endpoint were searched for within that size.
constexpr uint16_t kSweepNeverContains = 1;

// What the current query knows about one entry, and its key (SweepIndex: per slot;
// StaticSweepIndex: per key). The tag holds the query's number (upper 30 bits) and, for a
// nearest search, whether the entry was refused or first seen on x or on y; a tag from an
// earlier query means "not met yet", so nothing is cleared between queries.
struct SweepEntryState {
    uint32_t m_Tag;
    uint16_t m_Gap; // nearest search: the least gap on the axis where it was seen first
    uint16_t m_Key; // SweepIndex: the slot's key, kSweepNoKey while the slot is free
};

struct SweepQueries;

constexpr uint32_t kSweepGridShift = 10; // cells of 1024 quantised units, 64 on each axis
constexpr uint32_t kSweepGridSide = 65536 >> kSweepGridShift;
constexpr uint32_t kSweepNoGridCell = 0xFFFFFFFFu;

// What both kinds share: the quantisation, the largest sizes, the entries' boxes and query
// state, the grid, and the queries themselves, which walk either kind's endpoints the same way.
class SweepIndexBase {
public:
    SweepIndexBase(const SweepIndexBase&) = delete;
    SweepIndexBase& operator=(const SweepIndexBase&) = delete;

    float GetQuantum() const { return m_Quantum; }
    float GetLargestWidth() const { return m_LargestWidth; }
    float GetLargestHeight() const { return m_LargestHeight; }
    uint16_t Quantise(float value, float limit) const; // clamped to [0, limit] first

protected:
    friend struct SweepQueries;
    SweepIndexBase();
    ~SweepIndexBase() { FreeCommon(); }
    void InitCommon(float width, float height, uint32_t entryCount);
    void FreeCommon();
    void RaiseLargest(float width, float height);
    uint32_t NextQueryTag(); // a tag no key holds yet, low two bits clear
    // The coarse grid that finds the candidates of small rectangle and point queries: each
    // entry sits in the cell of its box's low corner.
    void GridPlace(uint32_t entry); // from its edges; moves it when its cell changed
    void GridRemove(uint32_t entry);

    float m_MapWidth;
    float m_MapHeight;
    float m_LargestWidth;
    float m_LargestHeight;
    uint32_t m_QuantisedLargestWidth;
    uint32_t m_QuantisedLargestHeight;
    float m_Quantum;
    float m_HalfQuantum;
    float m_InverseQuantum;
    uint64_t m_LargestSizeSquared;
    SweepEntryState* m_pEntryStates;
    uint16_t* m_pEntryEdges; // 4 per entry: quantised x minimum, x maximum, y minimum, y maximum
    uint32_t m_EntryCount;
    uint32_t m_QueryNumber;
    uint16_t* m_pGridHeads;   // first entry of each cell, kSweepNoLink none
    uint16_t* m_pGridLinks;   // per entry: next and previous in its cell
    uint32_t* m_pGridCells;   // per entry: its cell, kSweepNoGridCell while in none
    uint32_t m_GridWidest[2]; // the widest box ever placed on each axis (quantised)
    uint32_t* m_pCandidates;  // a query's reports before they are put in walk order
};

class SweepIndex : public SweepIndexBase {
public:
    SweepIndex();
    ~SweepIndex() { Free(); }

    // 1 ok; 0 for a size, spacing, key range or capacity the 16-bit endpoint links cannot hold
    // (then the index is left empty).
    int Init(float width, float height, float markerSpacing, uint32_t keyRange, uint32_t capacity);
    void Free();

    // The object's position and base half extents give the box; its sweep slot field records
    // the slot (kNoSweepSlot while it is in no index). An object that is in no index is ignored
    // by Remove and Update. Keys are unique among the entries (the objects' pool slots).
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
    // is written back into it. The filter is asked about a key only when it would become the
    // nearest so far (so perhaps more than once), and its answer must depend on the key alone.
    uint32_t FindNearest(SweepCallback callback, void* pUser, float x, float y,
                         float* pMaxDistance);
    void QueryRect(SweepCallback callback, void* pUser, const SweepRect& rect);
    // The keys QueryRect hands out, for a caller whose answer does not hang on their order:
    // AnyInRect stops at the first key `test` gives nonzero for and returns 1 (0 when none
    // does); VisitRect hands out every key, in no set order (and ignores what it returns).
    int AnyInRect(SweepCallback test, void* pUser, const SweepRect& rect);
    void VisitRect(SweepCallback callback, void* pUser, const SweepRect& rect);
    void QueryPoint(SweepCallback callback, void* pUser, float x, float y);

    uint32_t GetSlotsInUse() const { return m_SlotsInUse; }

private:
    friend struct SweepQueries;
    // The endpoints in use and the markers, in the order a list linked by the rules below would
    // hold them: ascending by value, ties as the links fall.
    struct Axis {
        SweepOrderEntry* m_pOrder; // m_Count in use of 2 x capacity + markers
        uint16_t* m_pPlace;        // per endpoint id: its place in the order
        uint32_t m_Count;
        uint32_t m_MarkerCount;
        float m_MarkerStep;
        uint16_t m_QuantisedStep;
        uint32_t m_FirstMarker; // endpoint id of marker 0
        float m_MapSize;
    };

    void LinkPair(Axis& axis, uint32_t e, uint32_t key, uint16_t low, uint16_t high);
    uint16_t Move(Axis& axis, uint32_t endpoint, float coordinate); // the new value
    void CopyEdges(uint32_t slotEndpoint);                          // into the slot's four places
    int IsLiveSlot(int32_t sweepSlot) const;

    uint32_t m_KeyRange;
    uint32_t m_Capacity;
    Axis m_X;
    Axis m_Y;
    uint16_t* m_pFreeSlots;
    uint32_t m_SlotsInUse;
};

class StaticSweepIndex : public SweepIndexBase {
public:
    StaticSweepIndex();
    ~StaticSweepIndex() { Free(); }

    int Init(float width, float height, uint32_t capacity); // 1 ok, 0 for sizes it cannot hold
    void Free();

    // Build: BeginBuild, Add for every static object, EndBuild. Add refuses (0) a key at or
    // above the capacity and entries past it; keys are unique. The objects must stay put until
    // EndBuild, which writes their sweep slot fields.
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
    // As SweepIndex::AnyInRect.
    int AnyInRect(SweepCallback test, void* pUser, const SweepRect& rect);
    void QueryPoint(SweepCallback callback, void* pUser, float x, float y);

    int IsBuilt() const { return m_Built; }

private:
    friend struct SweepQueries;
    struct BuildEndpoint {
        uint16_t m_Key;
        uint16_t m_Value;
        int32_t* m_pSweepSlot;
    };
    static void SortBuild(BuildEndpoint* pItems, uint32_t count);
    void CopyBuild(BuildEndpoint* pBuild, uint32_t count, SweepOrderEntry* pOut, int isX);

    int32_t m_Built;
    uint32_t m_Capacity;
    BuildEndpoint* m_pBuildX; // only between BeginBuild and EndBuild
    BuildEndpoint* m_pBuildY;
    uint32_t m_BuildCount;          // endpoints in each build list
    SweepOrderEntry* m_pEndpointsX; // 2 x capacity + 2, boundaries first and last
    SweepOrderEntry* m_pEndpointsY;
    uint16_t* m_pYPlaces; // per key: the array places of its two y endpoints
};
