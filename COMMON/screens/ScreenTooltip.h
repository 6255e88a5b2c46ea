#pragma once
// The tooltip element: a box of word-wrapped text lines on a background picture with a
// one-pixel outline, shown for the control the pointer rests on (the screen fills it with that
// control's tooltip lines and places it next to it) or, as the console's information boxes,
// filled and shown from code. It waits its delay, fades in, stays, and fades out when hidden.
// Not a control: it takes no input. Layouts hold any number of them, numbered in file order.
#include "screens/K_Font.h"
#include "screens/K_Screen.h"
#include "screens/ScreenSprite.h"
#include "screens/UiText.h"

#include <vector>

class ScreenTooltip : public ScreenElement {
public:
    enum State : uint32_t { kHidden = 0, kWaiting = 1, kFadingIn = 2, kFadingOut = 3, kShown = 4 };

    ScreenTooltip();

    // The screen's side: started for a hovered control (its texts and it as the anchor), stepped
    // and drawn each frame, hidden by a fade-out.
    void Start(ScreenControl* owner) override;
    int Step(uint32_t time) override;
    uint32_t GetState() const override { return m_State; }
    void FadeOut() override;
    void UpdateLayout() override;

    // Reads the element record (the values of LayoutFile's tooltip list; the alignment only
    // from version 2 on). 0 when the values are not such a record.
    int Read(const LayoutRecord& record, const ScreenLoadContext& context);
    void Clear();
    void AddText(const K_String& text, uint32_t startsParagraph);
    void AddTexts(const std::vector<K_String>& texts);
    void AddParagraph(const UiText& text, uint32_t startsParagraph);
    void SetPosition(float x, float y);
    void SetSize(float w, float h);
    void SetAnchor(ScreenControl* anchor) { m_pAnchor = anchor; }
    void Layout();
    void Start();
    bool IsVisible() const { return m_State == kFadingIn || m_State == kFadingOut || m_State == kShown; }
    float GetTextHeight() const;
    float GetTextWidth() const;
    void SetState(uint32_t state) { m_State = state; }
    // Steps the states; 1 while visible.
    int Update(uint32_t time);
    void Draw(uint32_t time);
    float GetAlpha() const { return m_Alpha; }

    ScreenSprite m_Background;
    std::vector<UiTextLine> m_Paragraphs;
    std::vector<UiText> m_Lines;
    ScreenControl* m_pAnchor = nullptr;
    K_String m_Name;
    K_Color m_BackgroundColor;
    K_Color m_OutlineColor;
    float m_X = 0.0f, m_Y = 0.0f, m_Width = 0.0f, m_Height = 0.0f;
    float m_MarginX = 0.0f, m_MarginY = 0.0f;
    float m_WrapWidth = 1.0f;
    uint32_t m_OutlineOn = 1;
    uint32_t m_FixedSize = 0;
    FontSetHandle m_FontSet = nullptr;
    K_Color m_TextColor;
    float m_TextHeight = 0.03f;
    uint32_t m_FadeInTime = 0, m_FadeOutTime = 0, m_Delay = 0;
    // Times of the running state; the flags say whether they are set (any time, 0 included,
    // is a valid start).
    uint32_t m_FadeStart = 0, m_StateStart = 0, m_LastTime = 0;
    uint32_t m_FadeStartSet = 0, m_StateStartSet = 0;
    uint32_t m_State = kHidden;
    int32_t m_HorizontalAlign = UiText::kLeftOrTop;

private:
    void ApplyAlpha(float alpha);
    void PlaceNextToAnchor();
    void PlaceLines(float originX, float originY);
    void BuildOutline();

    float m_Alpha = 1.0f;
    uint32_t m_WasVisible = 0;
    std::vector<float> m_LineTops; // each line's pen y, relative to the origin
    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
    } m_Outline[5] = {};
};
