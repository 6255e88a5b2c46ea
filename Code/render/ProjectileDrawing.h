#pragma once
// The shots as the screen shows them between game turns: per pool slot a drawn model made from
// the type's flight model (or its model after impact), or a camera-facing sprite of the type's
// material with its UV animation (each type's descriptor loaded at Init from "<program
// folder>\Interface\uvas\Console\" plus the row's name), carried on from the last turn's position
// and velocity by the frame's share of the turn, turned by the row's orientation mode and the
// shot's spin, scaled by its scale and faded by its own fade and the local player's fog. One
// global (gProjectileDrawing), main thread only. It reads the projectiles and never writes
// them (their own drawn copy and frame time, which the saved game keeps, stay the turn's), so a
// game drawn at any frame rate, or not at all, keeps the same simulation and the same saves.
#include "effects/UvAnimCache.h"
#include "effects/UvAnimation.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "render/BillboardSprite.h"
#include "render/SlotDrawing.h"

#include <cstdint>
#include <memory>
#include <vector>

class DatLoader;
class ModelInstance;
class ModelSystem;
class Projectile;
struct Data_Projectiles;

// What the local view knows. The frame installs the game's; unset, mature rows show, the fog
// shows everything and there is no camera eye (the camera-facing modes fall back to mode 2).
class ProjectileDrawSight {
public:
    virtual ~ProjectileDrawSight() = default;
    virtual int IsMatureShown() { return 1; }
    virtual float GetLitShade(float, float) { return 1.0f; } // the fog's tint at a point, 0..1
    virtual int GetEyePosition(K_Vector3&) { return 0; }     // 1 with the camera's eye
    // The view volume's test (the rasterizer's, when it runs).
    virtual int IsSphereInView(const K_Vector3& centre, float radius);
};

// The drawn opacity: nothing under a fog shade of 0.5, then (shade - 0.5) x 2 x the shot's own.
float ProjectileDrawAlpha(float shade, float alpha);
// Where a flying shot is drawn dt seconds after its turn: on along its velocity, falling under
// its gravity in the arc mode (3). The velocity there comes back in velocity.
K_Vector3 ProjectileDrawnPoint(const K_Vector3& position, K_Vector3& velocity, int32_t flightMode,
                               float gravity, float dt);
// The drawn rotation (rows 0..2 of the result): with useMode 0 the spin alone; else mode 0
// faces the eye across the velocity, mode 1 lies along the velocity facing the eye, mode 2
// along the velocity kept upright; the spin turns the model within that frame. A velocity of no
// length, or a camera mode without an eye, falls back to the spin alone.
K_Matrix ProjectileDrawnRotation(int32_t useMode, int32_t mode, const K_Vector3& velocity,
                                 const K_Vector3& position, const K_Vector3* pEye,
                                 const K_Quaternion& spin);

struct ProjectileDrawState {
    std::unique_ptr<ModelInstance> m_pModel;
    uint32_t m_Handle = 0;   // the shot the state was made for (0: none)
    int32_t m_ModelRow = -1; // the row the model was made from
    int m_Tried = 0;         // a model that does not load is not tried again
    K_Vector3 m_Position;    // the last frame's drawn place
    float m_Alpha = 0.0f;
    UvAnimation m_Sprite;    // a sprite's frames, started when the shot is first drawn
    int m_SpriteStarted = 0;

    void ForgetModel(); // made again at the drawing's detail on its next frame
};

struct ProjectileDrawCounts {
    uint32_t m_Drawn = 0;   // models and sprites
    uint32_t m_Sprites = 0; // of them sprites
};

extern template class SlotDrawing<Projectile, ProjectileDrawState, ProjectileDrawSight, ProjectileDrawCounts>;

class ProjectileDrawing : public SlotDrawing<Projectile, ProjectileDrawState, ProjectileDrawSight,
                                             ProjectileDrawCounts> {
public:
    static constexpr int32_t kSpriteTypeCount = 131; // Data_Projectiles ids 0..130

    ProjectileDrawing();

    // As the slot drawing's, and each type's sprite descriptor loaded (a row without a name
    // or a file that does not load leaves its sprite on the texture's whole square).
    int Init(ModelSystem* pModels, const K_List<K_ArchiveNode*>* pArchives, const DatLoader* pData);
    void Shutdown();

    // The frame's pass: every live shot in view posed at the frame time and drawn.
    void DrawProjectiles(uint32_t frameTime);

    UvAnimDesc* GetSpriteDescriptor(int32_t type) const; // null: none loaded
    const BillboardSprite& GetSprite() const { return m_Sprite; } // as the last sprite drew

private:
    void DrawProjectile(Projectile* pProjectile, uint32_t frameTime, const K_Vector3* pEye);
    void DrawSprite(ProjectileDrawState& state, const Projectile& shot, int32_t material,
                    const K_Vector3& position, uint32_t frameTime);
    void ReleaseSprites();

    UvAnimCache m_SpriteCache;
    UvAnimHandle m_SpriteDescriptors[kSpriteTypeCount] = {};
    BillboardSprite m_Sprite;
};

extern ProjectileDrawing gProjectileDrawing;
