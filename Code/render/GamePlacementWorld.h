#pragma once
// The running game's answers to the building placement tests: the level's passability,
// water and sectors, and the blocking rules of each kind of object found through the world's
// sweep indexes. The computer's rules read simulated state only; the interface's add the local
// player's fog and the remembered building images (through their owner's hook, which the image
// managers set; until then a building always blocks and there are no images to find).
class LevelMap;
class Terrain;
class Building;
struct SweepRect;
struct PlacementBox;

struct PlacementImageHooks {
    // A building whose remembered image the local player has never seen: no block for the
    // interface. Null: every building blocks.
    int (*m_pfnIsBuildingUnseen)(Building* pBuilding);
    // The remembered building or object images (kind 4 or 5 of the tests) in the rectangle that
    // block by the interface's rules, each handed to the callback.
    void (*m_pfnQueryImages)(int kind, const SweepRect& rect,
                             int (*callback)(const PlacementBox& box, void* pUser), void* pUser);
};

// Game set-up installs the level's world (null at the end of a game puts back the empty one).
void InstallGamePlacementWorld(LevelMap* pLevel, Terrain* pTerrain, int localPlayer);
void SetPlacementImageHooks(const PlacementImageHooks& hooks);

// The hooks over the local view (the drawn managers' copies): a building blocks the interface
// unless its copy is still unseen; a seen building copy blocks, except one owned by player 9
// shown to a player other than the local one; every boulder copy blocks where the local player
// last saw it. The computer's tests never reach them.
PlacementImageHooks LocalViewPlacementHooks();
// Takes the active copies for the tests that follow; the copies change only between the
// interface's tests (the frame's updates), so each round of tests starts with this.
void TakePlacementImages();
