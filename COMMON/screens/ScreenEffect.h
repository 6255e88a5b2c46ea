#pragma once
// Control type 12: a particle effect in a screen's 3-D pass, placed in the interface camera's
// frame like a model control, or riding on a bone of a model control (type 11 or 14) with an
// offset. The control holds the effect's definition and placement; the running system is lent
// by the screen's pool when the screen starts the effect, and goes back once it has finished.
// The field holding it is the owner slot the pool empties when it takes the system back.
#include "effects/ParticleModule.h"
#include "k_standard/K_OrientedBox.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"

class ParticleSystem;

class ScreenEffect : public ScreenControl {
public:
    ScreenEffect();
    ~ScreenEffect() override;

    int32_t GetType() const override { return 12; }
    bool Is3D() const override { return true; }
    void CopyFrom(const ScreenControl& other) override;
    void StartAnimations(int time) override;
    void Update(uint32_t time) override;
    void SetPosition3D(const K_Vector3& position) override;
    void SetRotation(const K_Quaternion& rotation) override;
    void HighlightOn() override { m_Flags |= kHighlighted; }
    void HighlightOff() override { m_Flags &= ~kHighlighted; }
    bool HitTest(float x, float y) const override;
    void DrawHitBoxes(const K_Color& colour) override;
    bool IsInFrustum(const ViewFrustum& frustum) const override;
    bool IntersectRay(const ScreenRay& ray, K_Vector3* hit) const override;

    // Offset, effect name (loaded from the layout's folder), target and bone names, then the
    // base record's position and rotation applied. 0 when the values are not that part.
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);
    // 0 when the control is not a model control or its model has no bone of that name.
    int AttachTo(ScreenControl* control, const K_String& boneName);
    void Detach();
    // A system from the pool for the definition, started; nothing while one is held.
    void Start(ParticleSystemPool& pool);
    void Stop(); // the emitters stop; live particles run out
    // The held system is reset (it counts as finished) and let go; the pool takes it back.
    void ReleaseSystem();
    // The unit cube around the effect, turned by the camera's rotation and the effect's.
    K_OrientedBox GetBox() const;
    K_Vector3 GetWorldPoint() const;

    ParticleSystem* m_pSystem = nullptr;
    ParticleSystemHandle m_Definition = nullptr;
    K_String m_EffectName;
    K_Vector3 m_Scale{1.0f, 1.0f, 1.0f};
    K_String m_TargetName;
    K_String m_BoneName;
    int32_t m_BoneIndex = 0;
    ScreenControl* m_pTarget = nullptr;
    K_Vector3 m_Offset;
};
