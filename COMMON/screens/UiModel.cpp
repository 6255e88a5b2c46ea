/*
 * Draws an animated model in the camera's frame and tests its hit boxes against rays and the view
 * frustum. Load builds the path and starts the first animation; Draw then steps the animation,
 * updates the model and renders it with a world matrix worked out from the current view. The
 * hit-box queries carry model-space boxes into the world with the same position, rotation and
 * scale. Without a model they find nothing.
 */
#include "screens/UiModel.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/ViewFrustum.h"
#include "effects/DebugShapes.h"
#include "k_standard/K_Time.h"
#include "models/ModelSystem.h"
#include "screens/K_Screen.h"
#include "screens/ScreenManager.h"

namespace ui_model {

constexpr uint32_t kSourceAlpha = 5;
constexpr uint32_t kInverseSourceAlpha = 6;

} // namespace ui_model

// The offset runs along the view's axes while GetWorldMatrix turns the model by the view's
// rotation, so both have to describe the same orientation.
K_Vector3 UiViewPoint(const UiView& view, const K_Vector3& position) {
    return view.m_Eye + view.m_Right * position.x + view.m_Forward * position.y +
           view.m_Up * position.z;
}

int UiModel::Load(ModelSystem* system, const K_String& name, int level, uint32_t time) {
    if (!system || name.IsEmpty() || level == -1) return 0;
    m_ModelName.Copy(name);
    ModelInitParams params;
    params.pModelSystem = system;
    params.level = level;
    if (name.IsAbsolutePath()) {
        params.name.Copy(name);
    } else {
        params.name.Copy(system->GetModelDirectory());
        if (!params.name.IsEmpty()) params.name.AddTrailingBackslash();
        params.name += name;
    }
    if (!m_Model.Init(params)) {
        m_Model.ReleaseResources();
        return 0;
    }
    m_Model.PlayAnimation(m_Model.FindFirstAnimation(), time, 0, 1);
    return 1;
}

// The alpha test, its reference value and m_ApplyTint keep this element's own values. If the other
// has no model, this one ends up without one too.
void UiModel::CopyFrom(const UiModel& other) {
    m_Position = other.m_Position;
    m_Rotation = other.m_Rotation;
    m_Scale = other.m_Scale;
    m_Tint = other.m_Tint;
    m_Blend = other.m_Blend;
    m_Model.ReleaseResources();
    m_ModelName.Copy(other.m_ModelName);
    if (other.HasModel()) Load(GetUiModelSystem(), other.m_ModelName, 0, K_GetTickCount());
}

K_Matrix UiModel::GetWorldMatrix(const UiView& view, int scaled) const {
    K_Quaternion rotation = view.m_Rotation;
    rotation.Multiply(m_Rotation);
    K_Matrix world(rotation);
    if (scaled) world.Scale(m_Scale);
    // Set after the scale, so the scale does not stretch the element's distance from the eye.
    world.SetTranslation(UiViewPoint(view, m_Position));
    return world;
}

void UiModel::Draw(uint32_t time) {
    RasterizerSlots& table = RasterizerFuncTable;
    // The two flags are read up front and put back after the draw. The blend factors are not read,
    // so the source-alpha pair is set again.
    const int blend = table.GetAlphaBlend ? table.GetAlphaBlend() : 0;
    const int test = table.GetAlphaTest ? table.GetAlphaTest() : 0;
    if (table.SetAlphaBlend)
        table.SetAlphaBlend(int(m_Blend != 0), ui_model::kSourceAlpha, ui_model::kInverseSourceAlpha);
    if (table.SetAlphaTest) table.SetAlphaTest(int(m_AlphaTest != 0), m_AlphaRef);
    if (m_ApplyTint) m_Model.SetDiffuseColor(1, m_Tint);
    m_Model.UpdateAnimation(time, 0, 0, -1);
    m_Model.Update(time, K_Matrix());
    m_Model.Draw(GetWorldMatrix(GetUiView()));
    if (table.SetAlphaBlend) table.SetAlphaBlend(blend, ui_model::kSourceAlpha, ui_model::kInverseSourceAlpha);
    if (table.SetAlphaTest) table.SetAlphaTest(test, 0.0f);
}

K_OrientedBox UiModel::GetBoxTransform(const K_OrientedBox& box) const {
    const UiView& view = GetUiView();
    K_OrientedBox out = box;
    // The rotation takes the matrix without scale, the centre the one with it, and the extents are
    // scaled on their own: at m_Scale 2 a box centre 1 unit from the model's origin ends up 2
    // away, and a half extent of 0.5 becomes 1.
    out.m_Rotation.MultiplyByMatrix(GetWorldMatrix(view, 0));
    out.m_Centre.Transform(GetWorldMatrix(view));
    out.ScaleExtents(m_Scale);
    return out;
}

int UiModel::GetHitBoxCount() const {
    return HasModel() ? m_Model.GetAttachPointCount(kHitBoxKind) : 0;
}

int UiModel::GetHitBox(int i, K_OrientedBox& out) const {
    AttachPoint point;
    if (!HasModel() || !m_Model.GetAttachPointTransform(kHitBoxKind, i, point)) return 0;
    out = GetBoxTransform(point.box);
    return 1;
}

int UiModel::IntersectRay(const K_Vector3& origin, const K_Vector3& direction, K_Vector3* hit) const {
    const int count = GetHitBoxCount();
    for (int i = 0; i < count; ++i) {
        K_OrientedBox box;
        K_Vector3 at;
        if (!GetHitBox(i, box) || !box.IntersectRay(origin, direction, at)) continue;
        if (hit) *hit = at;
        return 1;
    }
    return 0;
}

int UiModel::IsInFrustum(const ViewFrustum& frustum) const {
    const int count = GetHitBoxCount();
    // Without this test a model with no boxes would fall through the loop and count as visible.
    if (count == 0) return 0;
    for (int i = 0; i < count; ++i) {
        K_OrientedBox box;
        if (!GetHitBox(i, box) || !frustum.TestOrientedBox(&box)) return 0;
    }
    return 1;
}

void UiModel::DrawHitBoxes(const K_Color& colour) const {
    const int count = GetHitBoxCount();
    for (int i = 0; i < count; ++i) {
        K_OrientedBox box;
        if (!GetHitBox(i, box)) continue;
        const K_Matrix world(box.m_Centre, box.m_Rotation);
        // Replaces the rasterizer's world matrix and does not put it back.
        Rasterizer::SetWorldMatrix(&world);
        DrawDebugBox(box.m_HalfExtents.x * 2.0f, box.m_HalfExtents.y * 2.0f,
                     box.m_HalfExtents.z * 2.0f, colour);
    }
}
