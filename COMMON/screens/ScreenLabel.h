#pragma once
// The label control (type 2): a picture with a block of word-wrapped text over it. The text is
// flowed into lines that fit the width between the margins and placed as a block by the
// horizontal and vertical alignments; it has a normal, a highlight and a hover colour. Captions,
// panels and most of the interface's text are labels; the button is a label that can be pressed.
#include "k_standard/K_List.h"
#include "screens/K_Font.h"
#include "screens/ScreenImage.h"
#include "screens/UiText.h"

class ScreenLabel : public ScreenControl {
public:
    ScreenLabel();

    void CopyFrom(const ScreenControl& other) override;
    int32_t GetType() const override { return 2; }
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
    void DrawFocus() override;
    void ShowHoverLook() override;
    void HideHoverLook() override;
    void SetTextById(K_TextTable* table) override;

    // Values at of the record: the label's block and its two names.
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);
    // Nothing when the text is the current one; else stores and flows it.
    void SetText(const K_String& text);
    void ClearText();
    void SetTextColor(const K_Color& colour);
    void SetHoverTextColor(const K_Color& colour);
    float GetTextWidth() const; // the widest line, 0 without lines
    void SetAnimation(UvAnimHandle handle);
    // Where the lines are clipped: the control rectangle inset by the margins.
    void GetMarginRect(float rect[4]) const;

    ScreenSprite m_Picture;
    K_List<UiText> m_Lines{1, 4};
    K_String m_Text;
    uint32_t m_TextId = 0;
    FontSetHandle m_FontSet = nullptr;
    K_Color m_TextColor;
    K_Color m_HighlightTextColor;
    K_Color m_HoverTextColor;
    float m_TextHeight = 0.01f;
    float m_MarginX = 0.0f;
    float m_MarginY = 0.0f;
    uint32_t m_FocusRect = 1;
    int32_t m_HorizontalAlign = UiText::kLeftOrTop;
    int32_t m_VerticalAlign = UiText::kCentre;

protected:
    void Flow();
    void LayoutLines();
    void ColourLines(const K_Color& colour);
    const K_Color& CurrentTextColor() const;
};
