#pragma once
// The scroll bar (type 6): a track with a decrease button at one end, an increase button at the
// other and a draggable thumb, giving a position from 0 (top or left) to 1. Never placed on its
// own: every list box embeds a vertical and a horizontal bar, reads their records as part of its
// own, places them, feeds them the pointer and reads their position. Held buttons step again
// after 150 ms, then every 50 ms while the pointer stays on them.
#include "screens/K_Screen.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenSprite.h"

class ScreenScrollBar : public ScreenControl {
public:
    enum Sprite : uint32_t {
        kTrack,
        kDecrease,
        kIncrease,
        kThumb,
        kDecreasePressed,
        kIncreasePressed,
        kThumbPressed,
        kSpriteCount
    };
    static constexpr uint32_t kFirstDelay = 150; // ms before a held button steps again
    static constexpr uint32_t kRepeatDelay = 50;

    int32_t GetType() const override { return 6; }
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
    int SpareQuery() override { return 0; }
    void Copy(const ScreenScrollBar& other);

    // p below 0 or not a number is 0, above 1 is 1; the thumb follows.
    void SetPosition(float p);
    // The position, rounded down to whole steps while stepping (a step that is not above 0
    // does not step); 1 stays 1.
    float GetPosition() const;
    void StepBack();
    void StepForward();
    void SetVertical();
    void SetHorizontal();
    void OnMouseDown(float x, float y, uint32_t now);
    void OnMouseMove(float x, float y);
    void Release() override; // lets go of the buttons and the thumb
    bool IsBusy() const { return m_Dragging || m_DecreaseHeld || m_IncreaseHeld; }
    void AutoRepeat(uint32_t now);
    bool IsOnDecreaseButton(float x, float y) const;
    bool IsOnIncreaseButton(float x, float y) const;
    bool IsOnThumb(float x, float y) const;
    // The scroll-bar record at value *pAt (base record, orientation, stepping, lengths, seven
    // animation names); moves *pAt past it. 0 when the values there are not one.
    int Read(const LayoutRecord& record, size_t* pAt, const ScreenLoadContext& context);

    ScreenSprite m_Sprites[kSpriteCount];
    float m_PointerX = 0.0f;
    float m_PointerY = 0.0f;
    uint32_t m_Vertical = 1;
    uint32_t m_Stepping = 0;
    float m_Step = 0.0f;
    float m_Position = 0.0f;
    float m_ButtonLength = 0.02f;
    float m_ThumbLength = 0.02f;
    uint32_t m_DecreaseHeld = 0;
    uint32_t m_IncreaseHeld = 0;
    uint32_t m_Dragging = 0;
    float m_ThumbRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_GrabOffset = 0.0f;
    uint32_t m_RepeatTime = 0;
    uint32_t m_RepeatDelay = kFirstDelay;

private:
    void Layout();
    void PlaceThumb();
    void Place(uint32_t sprite, float x, float y, float w, float h);
};
