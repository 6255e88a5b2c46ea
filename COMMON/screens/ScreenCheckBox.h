#pragma once
// The check box (type 7): a box, a check mark over it while checked, and a one-line caption
// beside the box. A click or double click on the box or the caption flips it, and so does Enter
// while it has the focus. With the box on the right the caption ends just left of the box.
#include "screens/K_Font.h"
#include "screens/ScreenImage.h"
#include "screens/UiText.h"

class ScreenCheckBox : public ScreenControl {
public:
    ScreenCheckBox();

    int32_t GetType() const override { return 7; }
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
    void SetTextById(K_TextTable* table) override;
    void CopyFrom(const ScreenControl& other) override;

    bool IsChecked() const { return m_Checked != 0; }
    void SetChecked(uint32_t checked) { m_Checked = checked ? 1 : 0; }
    // Flips the state when the point is on the box (edges included) or the caption; 1 then.
    int OnClick(float x, float y);
    void SetTextColor(const K_Color& colour);
    void SetHighlightTextColor(const K_Color& colour);
    void SetTextHeight(float h);
    void SetBoxSize(float w, float h);
    void SetMarkSize(float w, float h);
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);

    ScreenSprite m_Box;
    ScreenSprite m_Mark;
    uint32_t m_Checked = 0;
    uint32_t m_BoxOnLeft = 1;
    UiText m_Caption;
    uint32_t m_TextId = 0;
    FontSetHandle m_FontSet = nullptr;
    K_Color m_TextColor;
    K_Color m_HighlightTextColor;
    float m_TextHeight = 0.01f;
    float m_Gap = 0.01f;
    float m_BoxWidth = 0.05f;
    float m_BoxHeight = 0.05f;
    float m_MarkWidth = 0.05f;
    float m_MarkHeight = 0.05f;
    float m_BoxRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    void Layout();
    void ShowTextColor(float alpha);
};
