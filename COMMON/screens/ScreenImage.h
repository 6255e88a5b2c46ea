#pragma once
// The image control (type 0): one picture on the control's rectangle, coloured by the control's
// normal or highlight colour. Backgrounds, frames, portraits and icons; the game swaps their
// animations at run time and re-synchronises them.
#include "screens/K_Screen.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenSprite.h"

// Reads one animation name of a record (relative to the layout's folder) through the interface's
// UV-animation cache; null for an empty name, a missing cache or a file that does not load.
UvAnimHandle LoadScreenAnimation(const LayoutValue& name, const ScreenLoadContext& context);
// The picture's colour: the highlight or normal colour by the control's flag, alpha times a.
void TintPicture(ScreenSprite& picture, const ScreenControl& control, float alpha);

class ScreenImage : public ScreenControl {
public:
    void CopyFrom(const ScreenControl& other) override;
    int32_t GetType() const override { return 0; }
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

    // Values at of the record: the blend flag and the animation name.
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);
    void SetAnimation(UvAnimHandle handle); // null: none; restarts at time 0
    void ResyncAnimation();

    ScreenSprite m_Picture;
};
