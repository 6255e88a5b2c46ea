#pragma once
// The meter (type 10): a bar showing a fraction 0..1 (health, progress, loading) as two
// pictures sharing the control's rectangle, the fill over the filled part and the empty one over
// the rest. The pictures are cut, not scaled: each shows only its part of the texture, so a
// textured bar looks the same at every fill level.
#include "screens/ScreenImage.h"

class ScreenMeter : public ScreenControl {
public:
    ScreenMeter();

    void CopyFrom(const ScreenControl& other) override;
    int32_t GetType() const override { return 10; }
    void UpdateLayout() override { Layout(); }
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

    void SetFraction(float f); // clamped to 0..1 (not a number: 0)
    void SetEmptyColor(const K_Color& colour);
    void Layout();
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);

    ScreenSprite m_Fill;
    ScreenSprite m_Empty;
    K_Color m_EmptyColor;
    float m_Fraction = 0.75f;
    uint32_t m_Vertical = 0;
    uint32_t m_Reversed = 0;

private:
    void Cut(ScreenSprite& picture, float t) const;
};
