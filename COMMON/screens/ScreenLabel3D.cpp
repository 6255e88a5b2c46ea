/*
 * Draws one 3-D text through m_Element and keeps beside it the control's own copy of the text,
 * font, sizes, colours and position. Setters compare with that copy and hand real changes on to
 * the element. m_X, m_Y and m_Depth hold the place without the press shift, which Press and
 * Release work from. While a target's model can be read, Update recomputes the place from its
 * bone; otherwise the position last set stays.
 */
#include "screens/ScreenLabel3D.h"

#include "k_standard/K_TextTable.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenModel.h"

namespace screen_label3d {

const K_Vector3 kPressShift(0.01f, 0.0f, -0.01f);

} // namespace screen_label3d

// SetColor returns early for an equal colour, so the element must start with the control's colour
// or the default would not reach it.
ScreenLabel3D::ScreenLabel3D() {
    m_Element.m_Color = m_Color;
}

// Another type of control gives just its base part. The target is copied as a pointer, so the copy
// rides on the same control as the source until AttachTo or Detach changes that.
void ScreenLabel3D::CopyFrom(const ScreenControl& other) {
    ScreenControl::CopyFrom(other);
    const auto* label = dynamic_cast<const ScreenLabel3D*>(&other);
    if (!label) return;
    m_Element.Copy(label->m_Element);
    m_Text.Copy(label->m_Text);
    m_TextId = label->m_TextId;
    m_FontSet = label->m_FontSet;
    m_TextHeight = label->m_TextHeight;
    m_FontSize = label->m_FontSize;
    m_HoverColor = label->m_HoverColor;
    m_UseHitBox = label->m_UseHitBox;
    m_HitBoxWidth = label->m_HitBoxWidth;
    m_HitBoxHeight = label->m_HitBoxHeight;
    m_Clickable = label->m_Clickable;
    m_HorizontalAlign = label->m_HorizontalAlign;
    m_VerticalAlign = label->m_VerticalAlign;
    m_TargetName.Copy(label->m_TargetName);
    m_BoneName.Copy(label->m_BoneName);
    m_BoneIndex = label->m_BoneIndex;
    m_pTarget = label->m_pTarget;
    m_Offset = label->m_Offset;
    m_ShiftWhenPressed = label->m_ShiftWhenPressed;
    m_Pressed = label->m_Pressed;
}

// Sets the element's text anew through m_Element, since SetText would return early on the
// unchanged m_Text.
void ScreenLabel3D::UpdateLayout() {
    const K_String text(m_Text);
    m_Element.Clear();
    m_Element.SetText(text);
}

void ScreenLabel3D::Update(uint32_t time) {
    (void)time;
    FollowedModel model;
    // If the target's model cannot be read, the element is drawn where it last stood.
    if (m_pTarget && ReadFollowedModel(m_pTarget, m_BoneIndex, &model)) {
        K_Vector3 b = model.bone + m_Offset;
        K_Vector3 p = b;
        // Added before the rotation, so the shift turns with the model instead of staying in the
        // camera frame.
        if (m_Pressed) p += screen_label3d::kPressShift;
        model.rotation.RotateVector(b);
        model.rotation.RotateVector(p);
        const K_Vector3 at = model.position + b;
        m_X = at.x;
        m_Y = at.y;
        m_Depth = at.z;
        m_Element.m_Position = model.position + p;
        m_Element.m_Rotation = model.rotation;
        m_Element.m_Rotation.Multiply(model.boneRotation);
        m_Element.m_Scale = model.scale;
    }
    m_Element.Draw();
}

void ScreenLabel3D::SetPosition3D(const K_Vector3& position) {
    m_X = position.x;
    m_Y = position.y;
    m_Depth = position.z;
    m_Element.m_Position = position;
}

void ScreenLabel3D::SetRotation(const K_Quaternion& rotation) {
    m_Rotation = rotation;
    m_Element.m_Rotation = rotation;
}

void ScreenLabel3D::SetColor(const K_Color& colour) {
    if (colour.packed == m_Color.packed) return;
    m_Color = colour;
    if (!(m_Flags & kHighlighted)) m_Element.m_Color = colour;
}

void ScreenLabel3D::SetHighlightColor(const K_Color& colour) {
    m_HighlightColor = colour;
    if (m_Flags & kHighlighted) m_Element.m_Color = colour;
}

void ScreenLabel3D::HighlightOn() {
    m_Flags |= kHighlighted;
    m_Element.m_Color = m_HighlightColor;
}

void ScreenLabel3D::HighlightOff() {
    m_Flags &= ~kHighlighted;
    m_Element.m_Color = m_Color;
}

// Starts from the stored colour, not the element's faded one, so repeated calls do not add up:
// with a colour alpha of 1, calling it twice with 0.5 gives 0.5, not 0.25.
void ScreenLabel3D::SetAlpha(float alpha) {
    K_Color colour = LookColor();
    colour.SetAlpha(colour.a * alpha);
    m_Element.m_Color = colour;
}

bool ScreenLabel3D::HitTest(float x, float y) const {
    ScreenRay ray;
    UiViewRay(&ray.origin, &ray.direction, x, y);
    if (m_UseHitBox)
        return m_Element.IntersectRayBox(ray.origin, ray.direction, m_HitBoxWidth, m_HitBoxHeight,
                                         nullptr) != 0;
    return m_Element.IntersectRay(ray.origin, ray.direction, nullptr) != 0;
}

void ScreenLabel3D::DrawFocus() {
    if (m_UseHitBox) m_Element.DrawFrame(m_FocusColor, m_HitBoxWidth, m_HitBoxHeight);
}

bool ScreenLabel3D::IsInFrustum(const ViewFrustum& frustum) const {
    return m_Element.IsInFrustum(frustum) != 0;
}

bool ScreenLabel3D::IntersectRay(const ScreenRay& ray, K_Vector3* hit) const {
    return m_Element.IntersectRay(ray.origin, ray.direction, hit) != 0;
}

void ScreenLabel3D::Press() {
    if (m_Pressed) return;
    m_Pressed = 1;
    // Counted from the stored position rather than the element's, so the shift cannot build up.
    if (m_ShiftWhenPressed) m_Element.m_Position = K_Vector3(m_X, m_Y, m_Depth) + screen_label3d::kPressShift;
}

void ScreenLabel3D::Release() {
    if (!m_Pressed) return;
    m_Pressed = 0;
    if (m_ShiftWhenPressed) m_Element.m_Position = K_Vector3(m_X, m_Y, m_Depth);
}

void ScreenLabel3D::SetTextById(K_TextTable* table) {
    K_String text;
    if (table && table->GetText(text, m_TextId)) SetText(text);
}

void ScreenLabel3D::SetText(const K_String& text) {
    if (text.IsEqual(m_Text)) return;
    m_Text.Copy(text);
    m_Element.SetText(text);
}

void ScreenLabel3D::ClearText() {
    m_Element.Clear();
    // Resetting the copy lets a later SetText with the old text take effect instead of being
    // skipped as equal.
    m_Text = K_String();
}

void ScreenLabel3D::SetFontSet(FontSetHandle set) {
    if (set == m_FontSet) return;
    m_FontSet = set;
    m_Element.SetFontSet(set);
}

void ScreenLabel3D::SetTextHeight(float height) {
    if (height == m_TextHeight) return;
    m_TextHeight = height;
    m_Element.SetHeight(height);
}

void ScreenLabel3D::SetFontSize(float fraction) {
    if (fraction == m_FontSize) return;
    m_FontSize = fraction;
    m_Element.SetFontSize(fraction);
}

void ScreenLabel3D::SetHorizontalAlign(uint32_t align) {
    if (align == m_HorizontalAlign) return;
    m_HorizontalAlign = align;
    m_Element.SetHorizontalAlign(align);
}

void ScreenLabel3D::SetVerticalAlign(uint32_t align) {
    if (align == m_VerticalAlign) return;
    m_VerticalAlign = align;
    m_Element.SetVerticalAlign(align);
}

int ScreenLabel3D::AttachTo(ScreenControl* control, const K_String& boneName) {
    const int bone = FindModelBone(control, boneName);
    // A negative index means failure and returns before a member changes; index 0 is a valid bone.
    if (bone < 0) return 0;
    m_pTarget = control;
    // The caller may pass m_BoneName itself, as with a name kept by ReadRecord; it is then not
    // copied onto itself.
    if (&boneName != &m_BoneName) m_BoneName.Copy(boneName);
    m_BoneIndex = bone;
    m_TargetName.Copy(control->m_Name);
    return 1;
}

void ScreenLabel3D::Detach() {
    m_pTarget = nullptr;
    m_TargetName = K_String();
    m_BoneName = K_String();
    m_BoneIndex = 0;
    m_Offset = K_Vector3();
    const K_Vector3 at = m_Element.m_Position;
    SetPosition3D(at);
}

int ScreenLabel3D::ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context) {
    static const char kBlock[] = "uffcuffuiifffusss";
    // One letter stands for one value and the terminator is left out of the count, so 17 values
    // must follow: with at 20 the record needs at least 37. Their kinds are checked before the
    // first member is written, so a mismatch leaves the label as it was.
    if (at + sizeof kBlock - 1 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    for (size_t i = 0; i + 1 < sizeof kBlock; ++i)
        if (v[i].m_Kind != kBlock[i]) return 0;
    m_TextId = v[0].m_Word;
    SetTextHeight(v[1].AsFloat());
    SetFontSize(v[2].AsFloat());
    m_HoverColor = K_Color(v[3].m_Word);
    m_UseHitBox = v[4].m_Word;
    m_HitBoxWidth = v[5].AsFloat();
    m_HitBoxHeight = v[6].AsFloat();
    m_Clickable = v[7].m_Word;
    SetHorizontalAlign(v[8].m_Word);
    SetVerticalAlign(v[9].m_Word);
    m_Offset = K_Vector3(v[10].AsFloat(), v[11].AsFloat(), v[12].AsFloat());
    m_ShiftWhenPressed = v[13].m_Word;
    // Just the names are stored; m_pTarget and m_BoneIndex are set when AttachTo is called.
    m_TargetName = v[14].m_Text.ToString();
    m_BoneName = v[15].m_Text.ToString();
    const K_String font = v[16].m_Text.ToString();
    if (!font.IsEmpty()) {
        K_String path(context.m_Folder);
        path.Append(font);
        SetFontSet(LoadFontSet(path));
    }
    // Passing the stored values through the setters copies them into the element.
    SetPosition3D(K_Vector3(m_X, m_Y, m_Depth));
    SetRotation(m_Rotation);
    return 1;
}
