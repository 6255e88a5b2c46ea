#pragma once
// The button control (type 1): a label that can be pressed. A second picture shows while it is
// pressed (a toggle button: while it is toggled on), an optional focus image centred on it
// replaces the focus rectangle, and a press can shift the whole button by 0.001 down and right
// while it is held. The screen's input handling presses, releases and toggles it.
#include "screens/ScreenLabel.h"

class ScreenButton : public ScreenLabel {
public:
    static constexpr float kPressShift = 0.001f;

    void CopyFrom(const ScreenControl& other) override;
    int32_t GetType() const override { return 1; }
    void UpdateLayout() override;
    void StartAnimations(int time) override;
    void Update(uint32_t time) override;
    void SetPosition(float x, float y) override;
    void SetSize(float w, float h) override;
    void SetDepth(float z) override;
    void SetColor(const K_Color& colour) override;
    void SetHighlightColor(const K_Color& colour) override;
    void SetFocusColor(const K_Color& colour) override;
    void HighlightOn() override;
    void HighlightOff() override;
    void SetAlpha(float alpha) override;
    void DrawFocus() override;
    bool IsClickable() const override { return m_Clickable && m_HoverLook; }
    bool IsToggle() const override { return m_Toggle != 0; }
    void Toggle() override { m_Toggled = !m_Toggled; }
    void Press() override;
    void Release() override;
    bool IsPressed() const override { return m_Pressed != 0; }

    // Values at of the record: the label's part, the button's block and its two names.
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);
    void SetPressedAnimation(UvAnimHandle handle);
    void SetFocusAnimation(UvAnimHandle handle);
    void SetFocusImageSize(float w, float h);
    // The picture shown now: the pressed one while (toggle ? toggled : pressed).
    const ScreenSprite& ShownPicture() const;

    ScreenSprite m_PressedPicture;
    ScreenSprite m_FocusImage;
    float m_FocusWidth = 0.0f;
    float m_FocusHeight = 0.0f;
    uint32_t m_UseFocusImage = 0;
    uint32_t m_Clickable = 1;
    uint32_t m_PressShift = 1;
    uint32_t m_Pressed = 0;
    uint32_t m_Toggle = 0;
    uint32_t m_Toggled = 0;

private:
    void PlacePictures(float shift);
    void ShiftLines(float dx, float dy, float shift);
};
