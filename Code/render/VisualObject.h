#pragma once
// World objects (rice fields, boulders, dropped loads, props) and scenery as the local player last
// saw them. Each gets a VisualObject that draws its source's own model: while the local player
// sees the spot the copy follows its source, under the fog it keeps its last look, and once the
// source is gone it disappears. VisualObjectManager (one global, gVisualObjectManager) owns the
// pool of 4000 copies, updates them every frame and draws the object copies in two passes; the
// scenery's copies are drawn by the static-object manager's passes through DrawStatic. Display
// state only: nothing the simulation computes reads a copy.
#include "k_standard/K_Color.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <cstdint>
#include <vector>

class ModelInstance;
class Object;
class StaticObject;

constexpr uint32_t kVisualObjectPoolSize = 4000;
constexpr uint32_t kVisualObjectFadeIn = 1200; // ms
constexpr uint8_t kNoRiceVariant = 3;

// What the local view knows of a spot; unset, every spot is seen.
class VisualObjectSight {
public:
    virtual ~VisualObjectSight() = default;
    virtual int IsSpotVisible(float, float) { return 1; }
    virtual float GetHumidity() { return 0.0f; } // the weather's, 0..100
    virtual int GetClimate() { return 0; }        // the terrain's climate
    // The model of rice look 0..2 (the object manager's), to tell a field's look by its model.
    virtual ModelInstance* GetRiceModel(int) { return nullptr; }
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
    int32_t m_Active = 0;
    int32_t m_InView = 0; // marked by the frame's visibility pass
};

struct VisualObjectCounts {
    uint32_t m_Opaque = 0;  // object copies drawn in the first pass
    uint32_t m_Blended = 0; // object copies drawn in the second pass
    uint32_t m_Statics = 0; // scenery copies drawn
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

    // The frame's visibility pass: previous marks cleared, then each copy in view marked.
    void BeginInView();
    void MarkInView(VisualObject* pCopy);

    void UpdateAll(uint32_t now);
    void DrawPass1(); // opaque object copies; the see-through ones wait for the second pass
    void DrawPass2();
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
    void Draw(VisualObject& copy, int blended);

    VisualObjectSight m_NoSight;
    VisualObjectSight* m_pSight = &m_NoSight;
    uint32_t m_Now = 0;
    std::vector<VisualObject> m_Copies;
    std::vector<VisualObject*> m_Active; // in creation order
    std::vector<VisualObject*> m_Free;   // taken from the front
    std::vector<VisualObject*> m_Deferred;
    VisualObjectCounts m_Counts;
};

extern VisualObjectManager gVisualObjectManager;
