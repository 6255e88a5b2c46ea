#pragma once
// The units as the screen shows them between game turns: per unit slot a drawn model instance,
// a drawn position and rotation advanced from the last turn's state, an opacity from fades, fog
// and cloaking, and the frame passes that draw them (opaque first, the see-through ones after).
// One global (gUnitDrawing), main thread only. It reads the units and never writes them: its
// own model instances draw from the display stream and fire no events, so a game drawn at any
// frame rate, or not at all, keeps the same simulation.
//
// Seams until their subsystems land (each does nothing while unset):
//   m_pDrawShadowDecal   the ground shadow under a unit (decals)
//   m_pDrawTowerShadow   the shadow disc of a unit standing in a watchtower
//   m_pDrawStatusMeter   the meter above a selected or hovered unit (status meters)
#include "K_Rasterizer/K_TextureMgr.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "render/SlotDrawing.h"

#include <cstdint>
#include <memory>
#include <vector>

class DatLoader;
class K_Matrix;
class K_OrientedBox;
class ModelInstance;
class ModelSystem;
class Unit;

// What the local view knows: the local player, what it sees through the fog, alliances. The
// frame installs the game's; unset, there is no local player and every unit is seen.
class UnitDrawSight {
public:
    virtual ~UnitDrawSight() = default;
    virtual int GetLocalPlayer() { return -1; }
    virtual int IsUnitVisible(int /*player*/, Unit*) { return 1; }
    // The fog visibility at a point, 0..1.
    virtual float GetVisibility(float, float) { return 1.0f; }
    // The unit's owner is allied with the player.
    virtual int IsAllied(Unit* pUnit, int player);
    // The camera's eye, 1 with one; without it no scenery fades and no silhouette shows.
    virtual int GetEyePosition(K_Vector3&) { return 0; }
    // A building's hit box lies on the segment between the points (the buildings in view when
    // the grid tree has a view, else every building).
    virtual int IsBuildingBetween(const K_Vector3& from, const K_Vector3& to);
    // The scenery in view that may fade and lies on the segment turns see-through this frame.
    virtual void FadeSceneryBetween(const K_Vector3& from, const K_Vector3& to, uint32_t frameTime);
};

// The segment between the points passes through the box.
int SegmentHitsBox(const K_OrientedBox& box, const K_Vector3& from, const K_Vector3& to);

// The facts the opacity is made of, read from a unit and the local view.
struct UnitAlphaFacts {
    uint32_t m_Now = 0;
    int m_Seen = 1;          // the local player can see the unit at all
    int m_OwnUnit = 1;       // a unit of the local player (visibility counts as 1)
    float m_Visibility = 1;  // fog visibility at the unit's point, 0..1
    int m_Dying = 0;
    uint32_t m_DeathTime = 0; // 0: none
    int m_Cloaked = 0;
    int m_Allied = 0; // the owner is allied with the local player
    int32_t m_Type = -1;
    uint32_t m_FadeInStart = 0; // the unit fades in over the second after it
    int m_Temporary = 0;        // a temporary creature, released at m_TemporaryStart
    uint32_t m_TemporaryStart = 0;
    // A teleport between towers: 49 the unit fades out over the second after the start, 50 it
    // fades in over the second after it; other values (48, still waiting) change nothing.
    int32_t m_TeleportState = 0;
    uint32_t m_TeleportStart = 0;
    // An animal's, creature's or temporary creature's fade (Unit::GetVisibilityLevel): caps
    // the alpha; 1 for every other unit.
    float m_VisibilityLevel = 1.0f;
};

// 0..1. Dead units fade out from 10 s to 11.5 s after death; every unit fades in over the
// second after its fade-in start (game set-up puts it at 0: a new game's units appear over its
// first second); other players' units need a fog visibility of at least 0.3; cloaked units are
// capped at 0.6 (allied) or 0.1; a unit teleporting fades out and in again over a second each. A
// temporary creature shows fully for 2 s after its release,
// then fades out over the next second, whatever else holds. The visibility level caps it all.
float ComputeUnitAlpha(const UnitAlphaFacts& facts);
// The brightness of a dead unit whose death animation has ended, elapsed ms after its death:
// 1 falling to 0.25 over 3 s.
float UnitDeathBrightness(uint32_t elapsed);
// The share of the turn a frame has reached: (frame time - game time) / 100, held to 0..1
// (a frame time behind the game time counts as the turn's start).
float UnitTurnFraction(uint32_t frameTime, uint32_t gameTime);

struct UnitDrawState {
    std::unique_ptr<ModelInstance> m_pModel;
    uint32_t m_Handle = 0;    // the unit the state was made for (0: none)
    const void* m_pModelDefinition = nullptr; // the unit model the instance was made from
    int32_t m_Animation = -1;
    uint32_t m_Variant = 0;
    K_Vector3 m_Position;
    K_Quaternion m_Rotation;
    float m_Alpha = 0.0f;
    float m_Brightness = 1.0f;
    uint32_t m_LastSpeech = 0; // sound handle of the unit's last speech, 0 none
    // The owner's colour on the model: the recoloured texture (shared through the team colours'
    // cache, null for units drawn with their skin alone) and the colour index it was made for
    // (-1: not made yet for the present model).
    K_TextureHandle m_TeamTexture = nullptr;
    int32_t m_TeamColour = -1;
    int m_Silhouette = 0; // a building stands between the camera and the unit this frame
    // The material set an ability or a level script gave the unit's look (0: none), and the
    // set the drawn model wears: that one, else a horse's coat, else set 0, each when the model
    // has it (-1: none yet on the present model).
    int32_t m_MaterialSet = 0;
    int32_t m_BoundSet = -1;
    int m_BlendedRow = 0; // the type's model row draws blended: always in the see-through pass

    // The instance is made again from the unit's model on its next frame.
    void ForgetModel() { m_pModelDefinition = nullptr; }
};

// Unit types of no clan that still wear their owner's colour.
int UnitTypeWearsTeamColour(int32_t type, int32_t clan);
// Drawn after the opaque units: not fully opaque, or of a type whose model row draws blended.
int IsUnitDrawnTransparent(float alpha, int blendedRow);

constexpr int32_t kAmbientLifeRows = 31;  // Data_AmbientLife ids 0 .. 30
constexpr int32_t kAmbientLifePlayer = 9; // the creatures' owner

struct UnitDrawCounts {
    uint32_t m_Opaque = 0;   // units drawn in the first pass
    uint32_t m_Deferred = 0; // units drawn in the see-through pass
    uint32_t m_Shadows = 0;  // shadow decals asked for
    uint32_t m_TowerShadows = 0; // shadow discs asked for on towers
    uint32_t m_Meters = 0;   // status meters asked for
    uint32_t m_Silhouettes = 0; // units drawn through the buildings in front of them
};

extern template class SlotDrawing<Unit, UnitDrawState, UnitDrawSight, UnitDrawCounts>;

class UnitDrawing
    : public SlotDrawing<Unit, UnitDrawState, UnitDrawSight, UnitDrawCounts> {
public:
    UnitDrawing();

    // The frame passes, in the frame's order.
    void UpdateFrame(uint32_t frameTime, uint32_t gameTime);
    void DrawShadows(int shadowDetail);
    void DrawStatusMeters();
    void DrawUnits(); // DrawAmbientLife at its end
    void DrawTowerShadows(); // the units DrawShadows found standing in watchtowers
    void DrawAmbientLife();
    void DrawDeferredUnits();

    // Where this frame shows the unit: 1 with the drawn position and rotation while it is
    // drawn (its state is the unit's and not fully transparent), else 0.
    int GetDrawnPlacement(const Unit* pUnit, K_Vector3& position, K_Quaternion& rotation) const;

    // An ability's or a script's material set on the unit's drawn model from its next frame
    // on, kept while the slot holds the unit, over a model made again; 0 (or less) takes it off,
    // and the model wears its own look again (a horse its coat). Drawing only.
    void BindMaterialSet(Unit* pUnit, int32_t set);

    // Speech of a kind for a unit (see the speech table in UnitDrawing.cpp); nothing while the
    // unit's last speech still plays. The sound handle, 0 when nothing played.
    uint32_t PlayUnitSpeech(int kind, Unit* pUnit);

    // Seams (see the file's head). Shadow: (unit, material, extent, turned to its facing,
    // alpha). Meter: (unit, health, stamina, load, three bars, enemy).
    void (*m_pDrawShadowDecal)(const Unit*, int material, float extent, int turned,
                               float alpha) = nullptr;
    void (*m_pDrawStatusMeter)(const Unit*, float health, float stamina, float load,
                               int threeBars, int enemy) = nullptr;
    // A flat disc at the unit's own place on its tower: (unit, material, extent, alpha).
    void (*m_pDrawTowerShadow)(const Unit*, int material, float extent, float alpha) = nullptr;

private:
    UnitDrawState* StateFor(Unit* pUnit);
    int PrepareModel(UnitDrawState& state, Unit* pUnit, uint32_t frameTime);
    void UpdateUnit(Unit* pUnit, uint32_t frameTime, uint32_t gameTime);
    void DrawUnit(Unit* pUnit, UnitDrawState& state, int blended);
    void DrawOrDefer(Unit* pUnit, UnitDrawState& state); // see-through ones wait for the late pass
    // The units of the frame's passes: the grid tree's units in view when it has a view, else
    // every active unit (each then tested against the view volume by the frame update).
    template <class Visit> void ForEachUnitInView(Visit visit);
    void DrawSilhouette(const Unit* pUnit, ModelInstance& model, float alpha, const K_Matrix& world);
    int IsInView(const K_Vector3& position) const;
    void PrepareTeamTexture(UnitDrawState& state, Unit* pUnit);
    void PrepareMaterialSet(UnitDrawState& state, const Unit* pUnit);

    int32_t m_NextFreeColour = 0; // units of no player record take the colours in turn
    std::vector<const Unit*> m_TowerShadowList; // filled and emptied within one frame
    std::vector<uint32_t> m_UpdatedUnits; // handles of the units the last frame update reached
    uint32_t m_FrameTime = 0;
};

extern UnitDrawing gUnitDrawing;

// Speech kinds to their event column and whether they play at the unit: 1 with the column
// (0..9) and the flag, 0 for a kind that plays nothing.
int GetUnitSpeechColumn(int kind, int& column, int& positioned);
