/*
 * Keeps an interface model's settled position, rotation, scale and colours in the control and
 * mirrors them into m_Element, which does the drawing, the frustum test and the ray test.
 * Highlight, hover and fade share the element's one tint, so the latest of them decides the look.
 * Reading a layout record loads the model and then sends the base fields on to the element. The
 * free functions at the end let other controls read a bone together with the placement of the
 * control that owns it.
 */
#include "screens/ScreenModel.h"

#include "screens/LayoutFile.h"
#include "screens/ScreenManager.h"

void ScreenModel::Update(uint32_t time) {
    m_Element.Draw(time);
}

// Both copies must change together: GetWorldPosition and ReadFollowedModel read the control's
// fields, while drawing uses the element's position.
void ScreenModel::SetPosition3D(const K_Vector3& position) {
    m_X = position.x;
    m_Y = position.y;
    m_Depth = position.z;
    m_Element.m_Position = position;
}

void ScreenModel::SetRotation(const K_Quaternion& rotation) {
    m_Rotation = rotation;
    m_Element.m_Rotation = rotation;
}

void ScreenModel::SetColor(const K_Color& colour) {
    if (colour.packed == m_Color.packed) return;
    m_Color = colour;
    if (!(m_Flags & kHighlighted)) m_Element.m_Tint = colour;
}

void ScreenModel::SetHighlightColor(const K_Color& colour) {
    m_HighlightColor = colour;
    if (m_Flags & kHighlighted) m_Element.m_Tint = colour;
}

void ScreenModel::HighlightOn() {
    m_Flags |= kHighlighted;
    m_Element.m_Tint = m_HighlightColor;
}

void ScreenModel::HighlightOff() {
    m_Flags &= ~kHighlighted;
    m_Element.m_Tint = m_Color;
}

void ScreenModel::SetAlpha(float alpha) {
    // Fades from the stored colour of the current state, so a second call replaces the first
    // instead of multiplying with it. A hover tint is overwritten too.
    K_Color tint = LookColor();
    tint.SetAlpha(tint.a * alpha);
    m_Element.m_Tint = tint;
}

bool ScreenModel::HitTest(float x, float y) const {
    ScreenRay ray;
    // Turns the screen point into a pick ray from the interface camera; only a yes or no is
    // wanted, so no hit position is asked for.
    UiViewRay(&ray.origin, &ray.direction, x, y);
    return IntersectRay(ray, nullptr);
}

void ScreenModel::DrawHitBoxes(const K_Color& colour) {
    m_Element.DrawHitBoxes(colour);
}

bool ScreenModel::IsInFrustum(const ViewFrustum& frustum) const {
    return m_Element.IsInFrustum(frustum) != 0;
}

bool ScreenModel::IntersectRay(const ScreenRay& ray, K_Vector3* hit) const {
    return m_Element.IntersectRay(ray.origin, ray.direction, hit) != 0;
}

void ScreenModel::ShowHoverLook() {
    m_Element.m_Tint = m_FocusColor;
}

void ScreenModel::HideHoverLook() {
    m_Element.m_Tint = m_Color;
}

void ScreenModel::SetScale(float x, float y, float z) {
    m_Scale = K_Vector3(x, y, z);
    m_Element.m_Scale = m_Scale;
}

void ScreenModel::GetScale(float* x, float* y, float* z) const {
    if (x) *x = m_Scale.x;
    if (y) *y = m_Scale.y;
    if (z) *z = m_Scale.z;
}

void ScreenModel::GetWorldPosition(K_Vector3* out) const {
    // Uses the stored position, not the element's, so a button's press offset does not show in the
    // result.
    if (out) *out = UiViewPoint(GetUiView(), K_Vector3(m_X, m_Y, m_Depth));
}

void ScreenModel::CopyFrom3D(const ScreenControl& other) {
    const auto* model = dynamic_cast<const ScreenModel*>(&other);
    // Tested before anything is copied: a source that is not a model leaves this control
    // untouched.
    if (!model) return;
    // The qualified call copies the base part only and does not run a derived class's CopyFrom.
    ScreenControl::CopyFrom(other);
    m_Element.CopyFrom(model->m_Element);
    m_Scale = model->m_Scale;
}

int ScreenModel::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    static const char kBlock[] = "fffus";
    if (at + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    SetScale(v[0].AsFloat(), v[1].AsFloat(), v[2].AsFloat());
    m_Element.m_Blend = v[3].m_Word;
    const K_String name = v[4].m_Text.ToString();
    // An empty name keeps whatever model the element has. Otherwise the name is appended straight
    // to the folder, with no separator put between them.
    if (!name.IsEmpty()) {
        K_String path(context.m_Folder);
        path.Append(name);
        m_Element.Load(GetUiModelSystem(), path, 0);
    }
    // The base record's position and rotation are so far only in the control's fields; these calls
    // pass them to the element.
    SetPosition3D(K_Vector3(m_X, m_Y, m_Depth));
    SetRotation(m_Rotation);
    return 1;
}

int ScreenModel::GetBonePosition(int bone, K_Vector3* out) const {
    const ModelInstance& model = m_Element.m_Model;
    // The bone count is read only once a model is known to be there. With a null out the call just
    // tells whether the bone exists.
    if (!m_Element.HasModel() || bone < 0 || bone >= model.GetBoneCount()) return 0;
    if (out) *out = model.GetBonePosition(bone);
    return 1;
}

K_Quaternion ScreenModel::GetBoneRotation(int bone) const {
    // Returned as constructed when there is no model or the bone is out of range, so a caller that
    // must tell the difference checks GetBonePosition first.
    K_Quaternion rotation;
    const ModelInstance& model = m_Element.m_Model;
    if (m_Element.HasModel() && bone >= 0 && bone < model.GetBoneCount())
        rotation.SetFromMatrix(model.GetBoneMatrix(bone));
    return rotation;
}

namespace {

// The control as a model control: one of type 11 or 14 that is a model (a control set may give
// those types to controls of its own, which have no model).
const ScreenModel* AsModelControl(const ScreenControl* control) {
    if (!control || (control->GetType() != 11 && control->GetType() != 14)) return nullptr;
    return dynamic_cast<const ScreenModel*>(control);
}

} // namespace

int ReadFollowedModel(const ScreenControl* control, int bone, FollowedModel* out) {
    const auto* pModel = AsModelControl(control);
    if (!pModel) return 0;
    const ScreenModel& model = *pModel;
    // The bone is tried first, so on failure nothing in out has been written.
    if (!model.GetBonePosition(bone, &out->bone)) return 0;
    out->boneRotation = model.GetBoneRotation(bone);
    out->position = K_Vector3(model.m_X, model.m_Y, model.m_Depth);
    out->rotation = model.m_Rotation;
    out->scale = model.m_Scale;
    return 1;
}

int FindModelBone(const ScreenControl* control, const K_String& name) {
    const ScreenModel* model = AsModelControl(control);
    if (!model || !model->m_Element.HasModel()) return -1;
    return model->m_Element.m_Model.FindBone(name);
}
