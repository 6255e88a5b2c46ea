#pragma once
// The running game's answers to the building placement tests: the level's passability,
// water and sectors, and the blocking rules of each kind of object found through the world's
// sweep indexes. The computer's rules read simulated state only; the interface's add the local
// player's fog and the remembered building images, which presentation answers through the image
// hooks (a headless game has none: every building blocks and there are no images to find).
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
// The local player the interface's tests are answered for (-1 outside a game).
int GetGamePlacementLocalPlayer();
void SetPlacementImageHooks(const PlacementImageHooks& hooks);
