/*
 * Lets steering, grouping and position-search code run against hand-placed things instead of real
 * game pools. Adding a unit, object or building creates it in the list for its kind, gives it the
 * next slot of that kind and enters it in that kind's sweep index. Code under test queries the
 * published indexes, gets slots back and turns them into objects through the seam's lookups; most
 * other seam calls just return fields that a test sets directly. Static objects differ: queries
 * find them only after BuildStatics. Seam and world are global, so the scene constructed last is
 * the one in effect.
 */
#pragma once
// Fake units, buildings, objects and static objects for the steering, the pathing groups and the
// free-position search: plain world objects with the fields the pathing seam hands out, kept in
// their own sweep indexes (keys are the pool slots). FakePathingScene installs itself as the
// pathing seam and the pathing world and puts the empty world back when it goes.
#include "k_standard/K_Matrix.h"
#include "world/FreePosition.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"
#include "world/WorldObject.h"
#include "world/WorldSeams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pathing_fakes {

// One type serves all four kinds. The defaults describe a living, unhurt thing without order,
// destination, mount or path, so a test sets only the fields its case is about.
class FakeThing : public WorldObject {
public:
    // The slot given here must come back from GetHandleSlot on the acquired handle, because
    // GetIndexedObject finds things by that comparison.
    FakeThing(uint32_t slot, uint32_t kind) {
        InitId(slot, kind);
        AcquireHandle();
    }
    UnitMotion m_Motion;
    UnitPathingFields m_Fields;
    PathRejectList m_Rejects;
    FootprintEdges m_Footprint;
    // Only AddUnit sets this. Objects, buildings and static objects keep 1 whatever their size,
    // which is held in the half extents.
    float m_Radius = 1.0f;
    FakeThing* m_pMount = nullptr;
    FakeThing* m_pRider = nullptr;
    FakeThing* m_pClaimedHorse = nullptr;
    int m_MovesAsPair = 0;
    int m_Dead = 0;
    int m_BadlyWounded = 0;
    int m_OrderType = -1;
    int m_MoveOrderSpeed = 0;
    float m_MoveSpeed = 0.0f;
    float m_TypeSpeed = 0.0f;
    int m_HasDestination = 0;
    K_Vector3 m_Destination;
    int32_t m_DestinationSlot = kNoSweepSlot;
    int m_Blocks = 1; // objects and static objects
    Path* m_pPath = nullptr;
    PathFinder* m_pFinder = nullptr;
};

// A finder that logs the points asked about and answers passability from a rule.
class LoggingFinder : public PathFinder {
public:
    int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 1; }
    int PlanPath(const K_Vector3&, Path*) override { return 0; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return m_Reach; }
    // A rule in m_PathLengthOf wins over the fixed m_PathLength; the call is counted either way,
    // so a test can check how often lengths were asked for.
    float GetPathLength(const K_Vector3&, const K_Vector3& to) override {
        ++m_LengthCalls;
        return m_PathLengthOf ? m_PathLengthOf(to) : m_PathLength;
    }
    int IsPointPassable(const K_Vector3& point) override {
        // Logged before the rule answers, so refused points are kept too, in the order they were
        // asked. Without a rule every point is passable.
        m_Asked.push_back(point);
        return m_Passable ? m_Passable(point) : 1;
    }
    int FindPassableNeighbour(const K_Vector3&, K_Vector3*) override { return 0; }

    std::function<int(const K_Vector3&)> m_Passable;
    std::vector<K_Vector3> m_Asked;
    int m_Reach = 1;
    float m_PathLength = 0.0f;
    std::function<float(const K_Vector3&)> m_PathLengthOf;
    int m_LengthCalls = 0;
};

// The scene's own numbering, used to index m_Things. It differs from the seam's index numbers,
// which GetIndexedObject translates; the last entry sizes the array.
enum FakeIndex : int {
    kFakeUnits = 0,
    kFakeBuildings,
    kFakeObjects,
    kFakeStatics,
    kFakeIndexCount
};

class FakePathingScene : public PathingSeam {
public:
    // The indexes are initialised before Publish hands out their addresses, so the published world
    // holds no index that is still unset, and static objects stay unpublished.
    explicit FakePathingScene(float width = 256.0f, float height = 256.0f) {
        m_Width = width;
        m_Height = height;
        m_Units.Init(width, height, 8.0f, 1024, 512);
        m_Buildings.Init(width, height, 8.0f, 1024, 512);
        m_Objects.Init(width, height, 8.0f, 1024, 512);
        m_Destinations.Init(width, height, 8.0f, 1024, 512);
        gpPathingSeam = this;
        Publish();
    }
    // Puts back the empty defaults, not whatever was installed before. When a test makes a second
    // scene beside its fixture's, the fixture's scene is no longer the seam after the second one
    // ends.
    ~FakePathingScene() override {
        ResetPathingSeam();
        SetPathingWorld(PathingWorld{});
    }
    // Publishes the indexes and finders; also resets the steering and free-position contexts.
    void Publish() {
        PathingWorld world;
        world.m_pUnits = &m_Units;
        world.m_pBuildings = &m_Buildings;
        world.m_pObjects = &m_Objects;
        world.m_pMoveDestinations = &m_Destinations;
        // Null until BuildStatics has run, so that nobody queries a static index that was never
        // built.
        world.m_pStaticObjects = m_StaticBuilt ? &m_Statics : nullptr;
        world.m_pWalkerFinder = m_pWalkerFinder;
        world.m_pWalkerMap = m_pWalkerMap;
        world.m_MapWidth = m_Width;
        world.m_MapHeight = m_Height;
        SetPathingWorld(world);
    }

    // The position is stored twice, in the object and in its motion, and the two must agree;
    // MoveUnit keeps them in step.
    FakeThing* AddUnit(float x, float y, float radius = 1.0f) {
        FakeThing* p = Make(kFakeUnits, kObjectKindUnit, x, y, radius, radius);
        p->m_Radius = radius;
        p->m_Motion.m_Position = K_Vector3(x, y, 0.0f);
        // The speed limit the steering tests count on: their detours and seek vectors are cut to
        // 2.5. The group tests lower it to 0.75 to make a member too slow.
        p->m_Motion.m_Parameters[2] = 2.5f;
        m_Units.Insert(p, GetHandleSlot(p->GetHandle()));
        return p;
    }
    // With blocks 0 the object is still in the index and still found by queries; only
    // BlocksMovement tells the caller to ignore it.
    FakeThing* AddObject(float x, float y, float halfX, float halfY, int blocks = 1) {
        FakeThing* p = Make(kFakeObjects, kObjectKindObject, x, y, halfX, halfY);
        p->m_Blocks = blocks;
        m_Objects.Insert(p, GetHandleSlot(p->GetHandle()));
        return p;
    }
    // A building with an axis-aligned footprint x0..x1, y0..y1.
    FakeThing* AddBuilding(float x0, float y0, float x1, float y1) {
        // The index wants centre and half sizes while the footprint takes the corners. For 12..13
        // on both axes the centre is (12.5, 12.5) and the half sizes are 0.5.
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        FakeThing* p =
            Make(kFakeBuildings, kObjectKindBuilding, cx, cy, (x1 - x0) / 2, (y1 - y0) / 2);
        K_Matrix identity;
        identity.SetIdentity();
        p->m_Footprint.Set(x0, y0, x1, y1, identity);
        m_Buildings.Insert(p, GetHandleSlot(p->GetHandle()));
        return p;
    }
    // Static objects go into a static index built once: add them all, then BuildStatics.
    FakeThing* AddStatic(float x, float y, float halfX, float halfY, int blocks = 1) {
        FakeThing* p = Make(kFakeStatics, kObjectKindStaticObject, x, y, halfX, halfY);
        p->m_Blocks = blocks;
        return p;
    }
    // Starts the index over from all static objects added so far; one added later is missing from
    // queries until this runs again. It ends in Publish, which drops the steering contexts, so set
    // those afterwards. With no static objects it publishes an empty index.
    void BuildStatics() {
        m_Statics.Init(m_Width, m_Height, 512);
        m_Statics.BeginBuild();
        for (auto& p : m_Things[kFakeStatics])
            m_Statics.Add(p.get(), GetHandleSlot(p->GetHandle()));
        m_Statics.EndBuild();
        m_StaticBuilt = 1;
        Publish();
    }
    // Both positions are written before Update, which re-sorts the unit in the index by its new
    // place. Its destination entry is not touched.
    void MoveUnit(FakeThing* p, float x, float y) {
        p->m_Position = K_Vector3(x, y, 0.0f);
        p->m_Motion.m_Position = p->m_Position;
        m_Units.Update(p);
    }
    // A move order to (x, y): the unit executes it and is indexed by its destination.
    void OrderMove(FakeThing* p, float x, float y) {
        // The order type alone makes a unit count as moving for the groups; the destination and
        // its index entry serve code that asks where units are heading. The entry is a box as
        // large as the unit's radius.
        p->m_OrderType = kMoveOrderType;
        p->m_HasDestination = 1;
        p->m_Destination = K_Vector3(x, y, 0.0f);
        m_Destinations.InsertBox(x, y, p->m_Radius, p->m_Radius, GetHandleSlot(p->GetHandle()),
                                 p->m_DestinationSlot);
    }
    void Select(std::vector<FakeThing*> units) { m_Selection = std::move(units); }

    // PathingSeam
    WorldObject* GetUnitByHandle(uint32_t handle) override {
        // A removed unit gives null here although it still exists in m_Things and in the sweep
        // index, which is how a stale handle is imitated.
        for (auto& p : m_Things[kFakeUnits])
            if (p->GetHandle() == handle && !p->m_Gone) return p.get();
        return nullptr;
    }
    WorldObject* GetIndexedObject(int index, uint32_t key) override {
        // Slots are numbered per kind, so slot 1 can be a unit, an object and a building at once,
        // and the index number is needed to tell them apart. Static objects come under -1; an
        // unknown index gives null. Removed units are still found here, unlike by handle.
        const int fake = index == kSweepUnits       ? kFakeUnits
                         : index == kSweepBuildings ? kFakeBuildings
                         : index == kSweepObjects   ? kFakeObjects
                         : index == -1              ? kFakeStatics
                                                    : -1;
        if (fake < 0) return nullptr;
        for (auto& p : m_Things[fake])
            if (GetHandleSlot(p->GetHandle()) == key) return p.get();
        return nullptr;
    }
    UnitMotion* GetMotion(WorldObject* p) override { return &Thing(p)->m_Motion; }
    UnitPathingFields* GetPathingFields(WorldObject* p) override { return &Thing(p)->m_Fields; }
    Path* GetPath(WorldObject* p) override { return Thing(p)->m_pPath; }
    PathFinder* GetFinder(WorldObject* p) override { return Thing(p)->m_pFinder; }
    float GetRadius(WorldObject* p) override { return Thing(p)->m_Radius; }
    WorldObject* GetMount(WorldObject* p) override { return Thing(p)->m_pMount; }
    WorldObject* GetRider(WorldObject* p) override { return Thing(p)->m_pRider; }
    WorldObject* GetClaimedHorse(WorldObject* p) override { return Thing(p)->m_pClaimedHorse; }
    int MovesAsPair(WorldObject* p) override { return Thing(p)->m_MovesAsPair; }
    int IsDeadOrDying(WorldObject* p) override { return Thing(p)->m_Dead; }
    int IsBadlyWounded(WorldObject* p) override { return Thing(p)->m_BadlyWounded; }
    int GetCurrentOrderType(WorldObject* p) override { return Thing(p)->m_OrderType; }
    int HasMoveOrderSpeed(WorldObject* p) override { return Thing(p)->m_MoveOrderSpeed; }
    // The destination is written even when there is none; the caller must go by the return value.
    int GetMoveDestination(WorldObject* p, K_Vector3& out) override {
        out = Thing(p)->m_Destination;
        return Thing(p)->m_HasDestination;
    }
    float GetMoveSpeed(WorldObject* p) override { return Thing(p)->m_MoveSpeed; }
    float GetTypeSpeed(WorldObject* p) override { return Thing(p)->m_TypeSpeed; }
    WorldObject* GetFirstSelectedUnit(int, int& cursor) override {
        cursor = 0;
        return NextSelected(cursor);
    }
    WorldObject* GetNextSelectedUnit(int, int& cursor) override { return NextSelected(cursor); }
    int BlocksMovement(WorldObject* p) override { return Thing(p)->m_Blocks; }
    FootprintEdges* GetFootprint(WorldObject* p) override { return &Thing(p)->m_Footprint; }
    // Sight depends only on where the looker stands, not on the target. With m_SightFromX at 50, a
    // point at x = 49 sees nothing and one at x = 50 sees everything; the default lets all
    // ordinary points see.
    int HasLineOfSight(WorldObject*, const K_Vector3& from, const K_Vector3&) override {
        return from.x >= m_SightFromX;
    }
    PathRejectList* GetRejectList(WorldObject* p) override { return &Thing(p)->m_Rejects; }

    // Every thing the scene makes is really an Owned. Remove and NextSelected cast to it without a
    // check, so they must be given only things made by a scene.
    struct Owned : FakeThing {
        using FakeThing::FakeThing;
        int m_Gone = 0;
    };
    // Gone: the handle no longer resolves (the unit was removed).
    void Remove(FakeThing* p) { static_cast<Owned*>(p)->m_Gone = 1; }

    float m_Width, m_Height;
    SweepIndex m_Units, m_Buildings, m_Objects, m_Destinations;
    StaticSweepIndex m_Statics;
    int m_StaticBuilt = 0;
    PathFinder* m_pWalkerFinder = nullptr;
    const SectorMap* m_pWalkerMap = nullptr;
    // Held by pointer so that the FakeThing addresses given to tests and indexes stay valid while
    // the vectors grow.
    std::vector<std::unique_ptr<Owned>> m_Things[kFakeIndexCount];
    std::vector<FakeThing*> m_Selection;
    float m_SightFromX = -1.0e9f;

private:
    static FakeThing* Thing(WorldObject* p) { return static_cast<FakeThing*>(p); }
    FakeThing* Make(int fake, uint32_t kind, float x, float y, float halfX, float halfY) {
        // Counted per kind and starting at 1: the first unit and the first object both get slot 1.
        // Nothing is erased from the lists, so a slot is not reused.
        const uint32_t slot = uint32_t(m_Things[fake].size()) + 1;
        m_Things[fake].push_back(std::make_unique<Owned>(slot, kind));
        Owned* p = m_Things[fake].back().get();
        p->m_Position = K_Vector3(x, y, 0.0f);
        p->m_BaseHalfExtents = K_Vector3(halfX, halfY, 1.0f);
        return p;
    }
    WorldObject* NextSelected(int& cursor) {
        // The cursor is moved past a unit before it is returned, so the next call continues behind
        // it. Removed units are skipped, and the end of the selection gives null.
        while (size_t(cursor) < m_Selection.size()) {
            FakeThing* p = m_Selection[size_t(cursor++)];
            if (!static_cast<Owned*>(p)->m_Gone) return p;
        }
        return nullptr;
    }
};

} // namespace pathing_fakes
