#pragma once
// World objects (rice fields, boulders, dropped loads, props) and scenery as the local player last
// saw them. Each gets a VisualObject that draws its source's own model: while the local player
// sees the spot the copy follows its source, under the fog it keeps its last look, and once the
// source is gone it disappears. VisualObjectManager (one global, gVisualObjectManager) owns the
// pool of 4000 copies, updates them every frame and draws the object copies in two passes; the
// scenery's copies are drawn by the static-object manager's passes through DrawStatic. Display
// state only: nothing the simulation computes reads a copy.
//
// The copies drawn are those the frame's visibility pass found in view through their sources;
// a copy standing apart from its source (the source gone, or a boulder remembered where it lay)
// is in view when its own sphere is. Boulders cast a round shadow on the ground, one shared
// decal built under each in turn.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "render/TerrainDecal.h"

#include <cstdint>
#include <vector>

class K_Material;
class ModelInstance;
class Object;
class StaticObject;
class Terrain;

constexpr uint32_t kVisualObjectPoolSize = 4000;
constexpr uint32_t kVisualObjectFadeIn = 1200; // ms
constexpr uint8_t kNoRiceVariant = 3;
// The boulders' shadow: a black decal of material 36, 2.5 times the boulder's radius across.
constexpr int32_t kBoulderShadowMaterial = 36;
constexpr float kBoulderShadowScale = 2.5f;
constexpr float kBoulderShadowExtent = 10.0f;
constexpr float kBoulderShadowLift = 0.05f;

// What the local view knows of a spot; unset, every spot is seen.
class VisualObjectSight {
public:
    virtual ~VisualObjectSight() = default;
    virtual int IsSpotVisible(float, float) { return 1; }
    virtual float GetHumidity() { return 0.0f; } // the weather's, 0..100
    virtual int GetClimate() { return 0; }        // the terrain's climate
    // The model of rice look 0..2 (the object manager's), to tell a field's look by its model.
    virtual ModelInstance* GetRiceModel(int) { return nullptr; }
    // The fog: its tint on a model at a point (1 = lit, none) and the displayed shade there.
    virtual float GetLitShade(float, float) { return 1.0f; }
    virtual float GetShade(float, float) { return 1.0f; }
    // A boulder shows the pieces its crushes marked (global detail above 1 and the Maturity
    // option on).
    virtual int ShowsBoulderPieces() { return 0; }
    // The Data_Models row's transparent flag: such models are drawn blended.
    virtual int IsModelRowTransparent(int32_t) { return 0; }
    // A copy apart from the render grid: its own sphere against the view.
    virtual int IsSphereInView(const K_Vector3&, float) { return 1; }
    // What the boulders' shadows are laid on and drawn with.
    virtual const Terrain* GetTerrain() { return nullptr; }
    virtual K_Material* GetMaterial(int32_t) { return nullptr; }
};

class VisualObject {
public:
    void Release() { *this = VisualObject(); }
    int IsActive() const { return m_Active != 0; }

    Object* m_pObject = nullptr;
    StaticObject* m_pStaticObject = nullptr;
    ModelInstance* m_pModel = nullptr;       // the source's, never owned
    ModelInstance* m_pSecondModel = nullptr; // a felled static object's old look
    int32_t m_ObjectType = -1;
    int32_t m_Seen = 0;
    int32_t m_IsStatic = 0;
    float m_Radius = 0.0f;
    K_Quaternion m_RollRotation;
    K_Color m_Colour = K_Color(1.0f, 1.0f, 1.0f, 1.0f);
    uint32_t m_FadeStart = 0;
    int32_t m_Fading = 0;
    int32_t m_HiddenAtCreation = 0;
    float m_FadeFraction = 1.0f;
    uint32_t m_PieceBits = 0;
    int32_t m_Category = -1;
    uint8_t m_RiceVariant = kNoRiceVariant;
    // The look last copied.
    K_Vector3 m_Position;
    K_Quaternion m_Orientation;
    K_Vector3 m_HalfExtents; // the source's box
    int32_t m_Transparent = 0; // the source type's model row is drawn blended
    int32_t m_Active = 0;
    int32_t m_InView = 0;    // marked by the frame's visibility pass
    int32_t m_WasInView = 0; // marked by the one before
};

struct VisualObjectCounts {
    uint32_t m_Opaque = 0;  // object copies drawn in the first pass
    uint32_t m_Blended = 0; // object copies drawn in the second pass
    uint32_t m_Statics = 0; // scenery copies drawn
    uint32_t m_Shadows = 0; // boulder shadows drawn
};

class VisualObjectManager {
public:
    VisualObjectManager();
    ~VisualObjectManager();
    VisualObjectManager(const VisualObjectManager&) = delete;
    VisualObjectManager& operator=(const VisualObjectManager&) = delete;

    int Init(); // 1
    void Shutdown();
    void Reset(); // end of a game: every copy released, the free list in pool order again
    int IsReady() const { return !m_Copies.empty(); }
    void SetSight(VisualObjectSight* pSight);

    // Null when every copy is in use (the source is then not drawn).
    VisualObject* CreateFromObject(Object* pObject);
    VisualObject* CreateFromStaticObject(StaticObject* pObject);
    void Release(VisualObject* pCopy);
    // The source is gone but its spot is hidden: the copy stays as the remembered picture.
    void CutLink(VisualObject* pCopy);
    VisualObject* GetBySlot(uint32_t slot);
    uint32_t GetActiveCount() const { return uint32_t(m_Active.size()); }

    // The frame's visibility pass: the marks become the previous frame's, then each copy in view
    // is marked.
    void BeginInView();
    void MarkInView(VisualObject* pCopy);
    int IsInView(const VisualObject* pCopy) const;
    int WasInView(const VisualObject* pCopy) const;

    // The level of detail of every copy's model (a model shared by copies changes once).
    void SetModelDetail(int level);
    int GetModelDetail() const { return m_ModelDetail; }
    void SetModelArchives(const K_List<K_ArchiveNode*>* pArchives) { m_pArchives = pArchives; }

    // The first seen object copy in view whose model's boxes (kind 2, where the copy stands) a
    // ray from the origin meets ahead of it; null for none.
    VisualObject* FindByRay(const K_Vector3& origin, const K_Vector3& direction);
    int HitTest(const VisualObject& copy, const K_Vector3& origin,
                const K_Vector3& direction) const;

    void UpdateAll(uint32_t now);
    void DrawPass1(); // opaque object copies; the see-through ones wait for the second pass
    void DrawPass2();
    // The shadow under each seen boulder copy in view, as dark as the fog's shade there; the
    // caller sets the ground-mark render states.
    void DrawBoulderShadows();
    const TerrainDecal& GetBoulderShadow() const { return m_BoulderShadow; }
    // A scenery copy: its model (and a felled tree's old look, fading) at the static object's
    // scale; blended while the static object is see-through or its old look fades.
    void DrawStatic(VisualObject* pCopy, int lighting);
    int NeedsBlending(const VisualObject* pCopy) const;
    // A rice field's look as the local player sees it (0..2, 3 for none) and its position.
    int RefreshRiceLook(VisualObject* pCopy, K_Vector3& position);

    // Game start: every copy is seen, the map as the player starts with it, except boulders,
    // which may have rolled by the time the player looks (unless bouldersToo is set).
    void MarkAllSeen(int bouldersToo);
    // Every boulder copy is unseen: not drawn until its spot is seen again, fading in when it
    // was out of sight at the time.
    void MarkBouldersUnseen();

    const VisualObjectCounts& GetCounts() const { return m_Counts; }
    void ClearCounts() { m_Counts = VisualObjectCounts(); }

private:
    VisualObject* TakeFree();
    void Update(VisualObject& copy, uint32_t now);
    void StartFade(VisualObject& copy, uint32_t now);
    int IsSeenAt(const K_Vector3& point) { return m_pSight->IsSpotVisible(point.x, point.y); }
    void SyncRiceVariant(VisualObject& copy);
    int NeedsAlphaPass(const VisualObject& copy) const;
    int IsDrawnInView(const VisualObject& copy);
    void Draw(VisualObject& copy, int blended);

    VisualObjectSight m_NoSight;
    VisualObjectSight* m_pSight = &m_NoSight;
    uint32_t m_Now = 0;
    int m_ModelDetail = 0;
    const K_List<K_ArchiveNode*>* m_pArchives = nullptr;
    TerrainDecal m_BoulderShadow;
    std::vector<VisualObject> m_Copies;
    std::vector<VisualObject*> m_Active; // in creation order
    std::vector<VisualObject*> m_Free;   // taken from the front
    std::vector<VisualObject*> m_Deferred;
    std::vector<K_Color> m_SavedDiffuse; // a shared model's own colours, put back after a draw
    VisualObjectCounts m_Counts;
};

extern VisualObjectManager gVisualObjectManager;
