/*
 * Puts a particle system into an interface screen and keeps it in step with its control. The
 * definition and placement come from ReadRecord or CopyFrom, Start borrows a running system from a
 * pool, Update moves it and ReleaseSystem lets it go. m_pSystem is null while no system is held,
 * and the methods that drive the running system check it first. Picking, culling and the debug
 * drawing share one box from GetBox, so what is drawn is also what the mouse hits.
 */
#include "screens/ScreenEffect.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/ViewFrustum.h"
#include "effects/DebugShapes.h"
#include "effects/ParticleSystem.h"
#include "effects/ParticleSystemPool.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenModel.h"
#include "screens/UiModel.h"

// With this at 0, K_Screen::SetFocus neither shows nor hides a hover look for the effect.
ScreenEffect::ScreenEffect() {
    m_HoverLook = 0;
}

ScreenEffect::~ScreenEffect() {
    ReleaseSystem();
}

// The running system is not copied, so a copy shows nothing until its own Start. The target
// pointer is shared: both effects then follow the same control.
void ScreenEffect::CopyFrom(const ScreenControl& other) {
    ScreenControl::CopyFrom(other);
    const auto* effect = dynamic_cast<const ScreenEffect*>(&other);
    if (!effect) return;
    m_Definition = effect->m_Definition;
    m_EffectName.Copy(effect->m_EffectName);
    m_TargetName.Copy(effect->m_TargetName);
    m_BoneName.Copy(effect->m_BoneName);
    m_BoneIndex = effect->m_BoneIndex;
    m_pTarget = effect->m_pTarget;
    m_Offset = effect->m_Offset;
}

void ScreenEffect::StartAnimations(int time) {
    if (m_pSystem) m_pSystem->Start(uint32_t(time));
}

K_Vector3 ScreenEffect::GetWorldPoint() const {
    return UiViewPoint(GetUiView(), K_Vector3(m_X, m_Y, m_Depth));
}

// The followed model's scale applies to the bone position and offset, in the model's space;
// the world point itself holds the eye position and is not scaled.
void ScreenEffect::Update(uint32_t time) {
    (void)time;
    if (!m_pSystem) return;
    // Both conditions are needed: after Stop the live particles still have to run out, and a
    // system that is still emitting must be kept.
    if (!m_pSystem->m_Emitting && m_pSystem->m_Finished) {
        ReleaseSystem();
        return;
    }
    FollowedModel model;
    if (m_pTarget && ReadFollowedModel(m_pTarget, m_BoneIndex, &model)) {
        m_Scale = model.scale;
        // The offset is added before scaling, so it grows with the model: bone x 1, offset 0.5 and
        // scale 2 give 3. Rotation and then the model's position follow, and the result overwrites
        // the control's own placement.
        K_Vector3 p = model.bone + m_Offset;
        p = K_Vector3(p.x * m_Scale.x, p.y * m_Scale.y, p.z * m_Scale.z);
        model.rotation.RotateVector(p);
        p += model.position;
        m_X = p.x;
        m_Y = p.y;
        m_Depth = p.z;
        m_Rotation = model.boneRotation;
        m_Rotation.Multiply(model.rotation);
    }
    m_pSystem->SetPosition(GetWorldPoint());
    K_Quaternion orientation = GetUiView().m_Rotation;
    orientation.Multiply(m_Rotation);
    m_pSystem->SetOrientation(orientation);
}

void ScreenEffect::SetPosition3D(const K_Vector3& position) {
    m_X = position.x;
    m_Y = position.y;
    m_Depth = position.z;
    if (m_pSystem) m_pSystem->SetPosition(position);
}

void ScreenEffect::SetRotation(const K_Quaternion& rotation) {
    m_Rotation = rotation;
    if (m_pSystem) m_pSystem->SetOrientation(rotation);
}

K_OrientedBox ScreenEffect::GetBox() const {
    K_OrientedBox box;
    box.SetCentreAndSize(GetWorldPoint(), K_Vector3(1.0f, 1.0f, 1.0f));
    box.m_Rotation = GetUiView().m_Rotation;
    box.m_Rotation.Multiply(m_Rotation);
    return box;
}

bool ScreenEffect::HitTest(float x, float y) const {
    ScreenRay ray;
    UiViewRay(&ray.origin, &ray.direction, x, y);
    return IntersectRay(ray, nullptr);
}

void ScreenEffect::DrawHitBoxes(const K_Color& colour) {
    const K_OrientedBox box = GetBox();
    const K_Matrix world(box.m_Centre, box.m_Rotation);
    Rasterizer::SetWorldMatrix(&world);
    DrawDebugBox(1.0f, 1.0f, 1.0f, colour);
}

bool ScreenEffect::IsInFrustum(const ViewFrustum& frustum) const {
    const K_OrientedBox box = GetBox();
    return frustum.TestOrientedBox(&box) != 0;
}

bool ScreenEffect::IntersectRay(const ScreenRay& ray, K_Vector3* hit) const {
    K_Vector3 at;
    if (!GetBox().IntersectRay(ray.origin, ray.direction, at)) return false;
    if (hit) *hit = at;
    return true;
}

int ScreenEffect::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    static const char kBlock[] = "fffsss";
    // sizeof counts the terminating zero, hence the - 1: six values are needed, so at = 4 asks for
    // a record of at least 10. Size and kinds are checked before a field is written, so a return
    // of 0 leaves the effect as it was.
    if (at + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    m_Offset = K_Vector3(v[0].AsFloat(), v[1].AsFloat(), v[2].AsFloat());
    m_EffectName = v[3].m_Text.ToString();
    m_TargetName = v[4].m_Text.ToString();
    m_BoneName = v[5].m_Text.ToString();
    if (!m_EffectName.IsEmpty()) {
        K_String path(context.m_Folder);
        path.Append(m_EffectName);
        m_Definition = LoadParticleSystem(path, 1);
    }
    SetPosition3D(K_Vector3(m_X, m_Y, m_Depth));
    SetRotation(m_Rotation);
    return 1;
}

// The bone is looked up first, so a failed call keeps the earlier target. The address test avoids
// copying m_BoneName onto itself when the caller passes that very field.
int ScreenEffect::AttachTo(ScreenControl* control, const K_String& boneName) {
    const int bone = FindModelBone(control, boneName);
    if (bone < 0) return 0;
    m_pTarget = control;
    if (&boneName != &m_BoneName) m_BoneName.Copy(boneName);
    m_BoneIndex = bone;
    m_TargetName.Copy(control->m_Name);
    return 1;
}

// Position and rotation are left alone, so the effect stays where the target last carried it.
void ScreenEffect::Detach() {
    m_pTarget = nullptr;
    m_TargetName = K_String();
    m_BoneName = K_String();
    m_BoneIndex = 0;
    m_Offset = K_Vector3();
}

void ScreenEffect::Start(ParticleSystemPool& pool) {
    if (m_pSystem) return;
    // The pool is given the address of m_pSystem as well as the definition, so this control must
    // not move in memory while it holds a system.
    m_pSystem = pool.Get(ParticleModule::GetDefinition(m_Definition), &m_pSystem);
}

// The system stays held here. A later Update releases it once it has finished, so Update must go
// on being called.
void ScreenEffect::Stop() {
    if (m_pSystem) m_pSystem->StopEmitting();
}

// The pool no longer writes to this control once the system is let go: it may be destroyed
// before the pool's next update takes the system back.
void ScreenEffect::ReleaseSystem() {
    if (!m_pSystem) return;
    m_pSystem->Reset();
    m_pSystem->m_ppOwnerSlot = nullptr;
    m_pSystem = nullptr;
}
