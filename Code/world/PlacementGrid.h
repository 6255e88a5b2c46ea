#pragma once
// Building placement tests on the 2 x 2 terrain cells: the cell marks the interface draws under
// the placement cursor, the plain yes/no test, the computer players' test, the ring search for a
// free spot near a point and the nudge search that moves a blocked footprint by the smallest
// shift that frees it. Each player keeps one grid (the interface uses the local player's). The
// computer test and the ring search decide game start and computer players' choices, so they
// read only simulated state and use the engine's own trigonometry; the interface tests also
// consult the local view (remembered images, the local fog) and serve only the cursor.
#include "k_standard/K_BitArray.h"
#include "k_standard/K_Vector.h"
#include "world/SweepIndex.h"

#include <cstdint>
#include <vector>

class WorldObject;

// What a blocking object looks like to the tests: its box centre and half sizes.
struct PlacementBox {
    float m_CentreX, m_CentreY, m_HalfX, m_HalfY;
};

enum PlacementObjectKind : int {
    kPlacementObjects = 0,
    kPlacementStaticObjects,
    kPlacementUnits,
    kPlacementBuildings,
    kPlacementVisualBuildings,
    kPlacementVisualObjects,
};

// The world as the tests see it. The game installs its answers (the level's grids and the
// object indexes with the rules of each kind); until then the world is empty and has no map.
class PlacementWorld {
public:
    using BlockerCallback = int (*)(const PlacementBox& box, void* pUser); // 0 stops the query
    virtual ~PlacementWorld() {}
    virtual float GetWorldWidth() { return 0.0f; }
    virtual float GetWorldHeight() { return 0.0f; }
    virtual int HasPassabilityGrid() { return 0; } // pathing category 1
    // The cell test: impassable, under water, in no sector or in a closed roadblock.
    virtual int IsCellBlocked(int32_t, int32_t) { return 1; }
    // Each object of the kind in the rectangle that blocks the player's footprint, by the
    // interface rules or (forComputer) the computer's; in index order.
    virtual void QueryBlockers(int, const SweepRect&, int, int, BlockerCallback, void*) {}
};

void SetPlacementWorld(PlacementWorld* pWorld); // null puts back the empty world
PlacementWorld& GetPlacementWorld();

class PlacementGrid {
public:
    static constexpr int kSide = 11; // footprints up to 20 world units across
    enum CandidateList { kUp, kDown, kRight, kLeft, kMinUp, kMinDown, kMinRight, kMinLeft, kListCount };

    PlacementGrid();

    int IsClear(float x, float y, float z, float width, float height, int player);
    int MarkBlockedCells(float x, float y, float z, float width, float height, int player);
    int IsClearForComputer(float x, float y, float z, float width, float height, int player);
    // result[0..2] = the request, result[3..5] = the shifted point.
    int FindNudgedPlacement(float x, float y, float z, float width, float height, int player,
                            float result[6]);

    // Whether a pattern of blocked thirds (bit 0 NW .. bit 8 SE) can be freed by shifting.
    static int IsNudgeable(uint32_t pattern);

    int IsCellMarked(int32_t column, int32_t row) const; // after MarkBlockedCells
    int32_t m_FirstColumn, m_FirstRow;
    K_BitArray m_BlockedCells;
    int m_ComputerBlocked;
    int m_Player;
    K_BitArray m_SavedCells;
    int32_t m_SavedFirstColumn, m_SavedFirstRow;
    int m_SavedComputerBlocked;
    float m_Thirds[9][4]; // left, top, right, bottom
    K_BitArray m_BlockedThirds;
    int m_NoNudge;
    int m_ShiftLeft, m_ShiftRight, m_ShiftUp, m_ShiftDown;
    int m_NudgePlayer;
    float m_MaxShiftY, m_MaxShiftX;
    int m_CurrentThird;
    std::vector<float> m_Candidates[kListCount];
    float m_RequestX, m_RequestY, m_RequestZ, m_RequestHeight, m_RequestWidth;

private:
    struct Footprint {
        float left, right, bottom, top;
        int32_t col0, col1, row0, row1;
    };
    int MapTest(float x, float y, float width, float height, Footprint& f) const;
    void AddCandidate(int list, float value);
    void CollectCandidates(const Footprint& f);
    void ExamineThird(int third);
    static int CollectObject(const PlacementBox& box, void* pUser);
};

// IsClearForComputer of the square of side 2 x radius about the point.
int IsPlacementClearAt(PlacementGrid& grid, const K_Vector3& point, float radius, int player);
// The ring search from radius 0 outward: the centre once, then rings 2, 4, ... up to the
// maximum radius; with a facing object the search starts on the side that faces it.
int FindPlacementNear(PlacementGrid& grid, const K_Vector3& centre, float testRadius,
                      K_Vector3& out, int player, const WorldObject* pFacing, float maxRadius);
