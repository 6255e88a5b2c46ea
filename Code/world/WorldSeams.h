#pragma once
// What the world model asks of the subsystems around it (terrain, units, buildings and players,
// presentation), each operation declared once, under its owner's name, with what the world model
// relies on. The owners install their implementation in gWorldSeams; until one is installed a
// seam answers as an empty world does (no terrain, no players, no units), so a headless caller
// never checks for null. Tests install recording fakes.
//
// Still fakes (installed by tests only; the owning subsystems replace them):
//   TerrainSeam      the level's terrain: vertex grid, heights, cover bits, fog colours, the
//                    visible patches; the level's fog colour and shade minimum
//   UnitSeam         units (walks per player, owner, cover rule, liveness, handles), the
//                    replicated selections and the magic objects' walk
//   PlayerSeam       players and set-up slots (active, alliances, exposure state, slot team
//                    word, local player), buildings (walk per player, owner), building images
//   PresentationSeam the minimap's redraw and the frame rate meter
#include <cstdint>

class SightObject;
class WorldObject;

// The level's terrain (W x H vertices, a vertex every 2 world units).
class TerrainSeam {
public:
    virtual ~TerrainSeam();
    virtual int32_t GetVertexColumns(); // W (0: no terrain)
    virtual int32_t GetVertexRows();    // H
    // The extent in world units: 2 x (W - 1) by 2 x (H - 1).
    virtual float GetWorldWidth();
    virtual float GetWorldHeight();
    virtual float GetHeight(float x, float y); // Terrain::GetHeight
    virtual float GetVertexHeight(uint32_t vertex);
    virtual int IsCoverVertex(uint32_t vertex); // Terrain::IsCoverVertex
    // The fog colour of a vertex (packed ARGB), written by the fog of war every frame.
    virtual void SetVertexFogColour(uint32_t vertex, uint32_t argb);
    // The grid indexes of the visible patches' vertices, handed out nine at a time: copies up to
    // nine from position `first` on and returns how many (0 at the end).
    virtual int GetVisibleVertices(int first, uint32_t* pIndexes);
    // The level's fog colour (red, green, blue) and fog shade minimum.
    virtual void GetLevelFogColour(float* pRgb);
    virtual float GetLevelFogShadeBase();
};

// Units, their owners' replicated selections and the magic objects.
class UnitSeam {
public:
    virtual ~UnitSeam();
    // UnitManager::GetFirstPlayerUnit / GetNextPlayerUnit: one player's units in list order,
    // null at the end; the cursor belongs to the walk.
    virtual SightObject* GetFirstPlayerUnit(int player, int& cursor);
    virtual SightObject* GetNextPlayerUnit(int player, int& cursor);
    // The per-player walk of the magic objects, in list order.
    virtual SightObject* GetFirstPlayerMagicObject(int player, int& cursor);
    virtual SightObject* GetNextPlayerMagicObject(int player, int& cursor);
    virtual int GetUnitPlayer(SightObject* pUnit); // the owner, 0..9
    virtual int IgnoresCover(SightObject* pUnit);  // Unit::IgnoresCover
    virtual int IsInactive(SightObject* pUnit);    // Unit::IsInactive
    // GetUnitByHandle (any generation refused): null when the slot is inactive or reused.
    virtual SightObject* GetUnitByHandle(uint16_t handle);
    // The player's replicated selection (never the local one) holds an active unit or a
    // building.
    virtual int HasSelection(int player);
};

// Players, set-up slots and buildings.
class PlayerSeam {
public:
    virtual ~PlayerSeam();
    virtual int IsPlayerActive(int player);
    virtual int AreAllied(int player, int other); // PlayerManager::AreAllied
    // The exposure state (3: the player is exposed, every player sees its units).
    virtual int GetExposureState(int player);
    // The set-up slot's team word (6: an observer).
    virtual int GetSetupSlotTeam(int player);
    virtual int GetLocalPlayer();
    // BuildingManager::GetFirstPlayerBuilding / GetNextPlayerBuilding.
    virtual SightObject* GetFirstPlayerBuilding(int player, int& cursor);
    virtual SightObject* GetNextPlayerBuilding(int player, int& cursor);
    virtual int GetBuildingPlayer(SightObject* pBuilding);
    virtual int GetVisualBuildingPlayer(WorldObject* pImage);
};

// Presentation the simulation reaches through a hook; nothing it returns changes simulation
// state.
class PresentationSeam {
public:
    virtual ~PresentationSeam();
    virtual void RefreshMiniMap(int forced); // MiniMap::Refresh
    virtual int GetFrameRate();              // K_RateMeter: frames per second, as an integer
};

struct WorldSeams {
    TerrainSeam* m_pTerrain;
    UnitSeam* m_pUnits;
    PlayerSeam* m_pPlayers;
    PresentationSeam* m_pPresentation;
};

extern WorldSeams gWorldSeams;

// Puts back the empty world's answers.
void ResetWorldSeams();

inline TerrainSeam& GetTerrainSeam() {
    return *gWorldSeams.m_pTerrain;
}
inline UnitSeam& GetUnitSeam() {
    return *gWorldSeams.m_pUnits;
}
inline PlayerSeam& GetPlayerSeam() {
    return *gWorldSeams.m_pPlayers;
}
inline PresentationSeam& GetPresentationSeam() {
    return *gWorldSeams.m_pPresentation;
}
