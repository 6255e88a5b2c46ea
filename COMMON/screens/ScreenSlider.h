#pragma once
// The slider (type 8): a track with a thumb that snaps to one of a fixed number of evenly spaced
// steps; its value is the step index 0 .. step count - 1 (volumes, gamma). For a vertical slider
// step 0 is at the top. A press on the thumb or the track drags the thumb until the release.
#include "screens/ScreenImage.h"

class ScreenSlider : public ScreenControl {
public:
    int32_t GetType() const override { return 8; }
    void UpdateLayout() override;
    void StartAnimations(int time) override;
    void Update(uint32_t time) override;
    void SetPosition(float x, float y) override;
    void SetSize(float w, float h) override;
    void SetDepth(float z) override;
    void SetColor(const K_Color& colour) override;
    void SetHighlightColor(const K_Color& colour) override;
    void HighlightOn() override;
    void HighlightOff() override;
    void SetAlpha(float alpha) override;
    bool HitTest(float x, float y) const override; // the control or the thumb
    void CopyFrom(const ScreenControl& other) override;

    void SetValue(uint32_t v);
    uint32_t GetValue() const { return m_Value; }
    void SetStepCount(uint32_t n); // 0 is taken as 1
    uint32_t GetStepCount() const { return m_StepCount; }
    // 1 when the press fell on the thumb; on the track the value jumps to the pointer.
    int OnMouseDown(float x, float y);
    void OnMouseUp() { m_Dragging = 0; }
    void OnMouseMove(float x, float y);
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);

    ScreenSprite m_Track;
    ScreenSprite m_Thumb;
    ScreenSprite m_ThumbDragged;
    uint32_t m_Vertical = 0;
    float m_TravelFraction = 1.0f;
    uint32_t m_Value = 0;
    uint32_t m_StepCount = 1;
    float m_ThumbWidth = 0.1f;
    float m_ThumbHeight = 0.1f;
    float m_ThumbOffset = 0.0f;
    uint32_t m_Dragging = 0;
    float m_ThumbRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    void PlaceThumb();
    void SetSpriteColours(const K_Color& colour);
};
