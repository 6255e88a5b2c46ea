#pragma once
// Control type 13: a pressable line of 3-D text, standing at its own camera-frame position or
// riding on a bone of a model control (type 11 or 14) with an offset, as the 3-D menus' entries
// do. It acts as a button (pressed by the pointer, and while it holds the focus); a pressed
// label shifts its text by 0.01 right and 0.01 down. Its text comes from the screen's table.
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "screens/UiText3D.h"

class ScreenLabel3D : public ScreenControl {
public:
    ScreenLabel3D();

    int32_t GetType() const override { return 13; }
    bool Is3D() const override { return true; }
    void CopyFrom(const ScreenControl& other) override;
    void UpdateLayout() override;
    void Update(uint32_t time) override;
    void SetPosition3D(const K_Vector3& position) override;
    void SetRotation(const K_Quaternion& rotation) override;
    void SetColor(const K_Color& colour) override;
    void SetHighlightColor(const K_Color& colour) override;
    void HighlightOn() override;
    void HighlightOff() override;
    void SetAlpha(float alpha) override;
    void OnFocusGained() override { Press(); }
    void OnFocusLost() override { Release(); }
    bool HitTest(float x, float y) const override;
    void DrawFocus() override;
    void DrawHitBoxes(const K_Color& colour) override { m_Element.DrawBox(colour); }
    bool IsInFrustum(const ViewFrustum& frustum) const override;
    bool IntersectRay(const ScreenRay& ray, K_Vector3* hit) const override;
    bool IsClickable() const override { return m_Clickable && m_HoverLook; }
    void Press() override;
    void Release() override;
    void ShowHoverLook() override { m_Element.m_Color = m_HoverColor; }
    void HideHoverLook() override { m_Element.m_Color = m_Color; }
    bool IsPressed() const override { return m_Pressed != 0; }
    void SetTextById(K_TextTable* table) override;
    int SpareQuery() override { return 1; }
    void GetWorldPosition(K_Vector3* out) const override { m_Element.GetWorldPosition(out); }

    // Nothing when equal to the current text.
    void SetText(const K_String& text);
    void ClearText();
    void SetFontSet(FontSetHandle set);
    void SetTextHeight(float height);
    void SetFontSize(float fraction);
    void SetHorizontalAlign(uint32_t align);
    void SetVerticalAlign(uint32_t align);
    // 0 when the control is not a model control or its model lacks the bone.
    int AttachTo(ScreenControl* control, const K_String& boneName);
    // Forgets the target and stays where the text now stands.
    void Detach();
    // The type's part of a layout record, then the base record's position and rotation.
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);

    UiText3D m_Element;
    K_String m_Text;
    uint32_t m_TextId = 0;
    FontSetHandle m_FontSet = nullptr;
    float m_TextHeight = 0.01f;
    float m_FontSize = 0.0f;
    K_Color m_HoverColor{0.0f, 1.0f, 0.0f};
    uint32_t m_UseHitBox = 1;
    float m_HitBoxWidth = 1.0f;
    float m_HitBoxHeight = 0.3f;
    uint32_t m_Clickable = 1;
    uint32_t m_HorizontalAlign = 0;
    uint32_t m_VerticalAlign = 0;
    K_String m_TargetName;
    K_String m_BoneName;
    int32_t m_BoneIndex = 0;
    ScreenControl* m_pTarget = nullptr;
    K_Vector3 m_Offset;
    uint32_t m_ShiftWhenPressed = 1;
    uint32_t m_Pressed = 0;

private:
    const K_Color& LookColor() const { return (m_Flags & kHighlighted) ? m_HighlightColor : m_Color; }
};
