#pragma once
// Control type 14: a 3-D model control that acts as a button. Pressed (or, in toggle mode,
// switched on) its model glides by a camera-frame offset over a second, and glides back when
// released or switched off; a reversal in mid-glide carries on from where the model is. The
// screen's input presses and releases it.
#include "screens/ScreenModel.h"

class ScreenModelButton : public ScreenModel {
public:
    static constexpr uint32_t kHoverShown = 0x10; // in the flag word: the pointer is over it

    int32_t GetType() const override { return 14; }
    void CopyFrom(const ScreenControl& other) override; // the button's own fields
    void Update(uint32_t time) override;
    bool IsClickable() const override { return m_Clickable && m_HoverLook; }
    bool IsToggle() const override { return m_ToggleMode != 0; }
    void Toggle() override { SetToggleState(!m_ToggleState); }
    void Press() override;
    void Release() override;
    void ShowHoverLook() override;
    void HideHoverLook() override;
    bool IsPressed() const override { return m_Pressed != 0; }
    int SpareQuery() override { return 1; }

    // The model part and the button's settings (not the press or a glide under way).
    void Copy(const ScreenModelButton& other);
    void SetToggleState(int on);
    // The model record, then glide flag, press offset, clickable and toggle mode.
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);

    uint32_t m_GlideEnabled = 1;
    uint32_t m_Pressed = 0;
    K_Vector3 m_PressOffset{0.0f, 0.5f, 0.0f};
    uint32_t m_Gliding = 0;
    uint32_t m_TowardPressed = 1;
    uint32_t m_GlideStart = 0; // 0: the next update starts it
    uint32_t m_GlideDuration = 1000;
    uint32_t m_LastGlideTime = 0;
    uint32_t m_Clickable = 1;
    uint32_t m_ToggleMode = 0;
    uint32_t m_ToggleState = 0;

private:
    void StartGlide(uint32_t toward);
};
