#pragma once
// The edit box (type 3): one line of text entry in a box. The text scrolls sideways inside the
// box; a selection bar lies behind selected characters and a caret shows while the box has the
// focus. It takes typed characters (IME text too), the editing keys with their Ctrl and Shift
// forms, cut, copy, paste and select-all, and the mouse: click, Shift-click, Ctrl-click,
// double-click and drags that scroll the text when held beyond either edge. The text is held to
// a maximum length and may be held to digits and ".".
#include "screens/K_Font.h"
#include "screens/ScreenImage.h"
#include "screens/UiText.h"

class ScreenEditBox : public ScreenControl {
public:
    static constexpr uint32_t kMaxLength = 1024;

    ScreenEditBox();

    int32_t GetType() const override { return 3; }
    void UpdateLayout() override;
    void StartAnimations(int time) override;
    void Update(uint32_t time) override;
    void SetPosition(float x, float y) override;
    void SetSize(float w, float h) override;
    void SetDepth(float z) override;
    void SetColor(const K_Color& colour) override;
    void SetHighlightColor(const K_Color& colour) override;
    void SetFocusColor(const K_Color& colour) override; // the selection colour
    void HighlightOn() override;
    void HighlightOff() override;
    void SetAlpha(float alpha) override;
    void ResetCaret() override;
    void CopyFrom(const ScreenControl& other) override;

    void SetText(const K_String& text);
    const K_String& GetText() const { return m_Text.GetText(); }
    void ClearText();
    void SetMaxLength(uint32_t n);
    void SetMargins(float x, float y);
    void SetTextColor(const K_Color& colour);
    void SetHighlightTextColor(const K_Color& colour);
    void SetSelectionColor(const K_Color& colour);
    void SetCaretColor(const K_Color& colour);
    void SetBackgroundAnimation(UvAnimHandle handle) { m_Background.SetAnimation(handle); }
    void SetSelectionAnimation(UvAnimHandle handle) { m_SelectionBar.SetAnimation(handle); }
    void SetCaretAnimation(UvAnimHandle handle) { m_Caret.SetAnimation(handle); }
    void SetBlended(uint32_t blend);
    void SetComposing(uint32_t composing) { m_Composing = composing ? 1 : 0; }
    void SetCaret(uint32_t index);
    void ResetSelection();

    // Input for the focused box; mods is the key's modifier mask (Ctrl 3, Shift 12). The
    // character, Backspace, Delete, Cut and Paste return 1 when the text changed.
    int OnCharacter(uint16_t code);
    int OnBackspace(uint32_t mods);
    int OnDelete(uint32_t mods);
    void OnHome(uint32_t mods);
    void OnEnd(uint32_t mods);
    void OnLeft(uint32_t mods);
    void OnRight(uint32_t mods);
    int OnInsert(uint32_t mods);
    int Cut();
    void Copy();
    int Paste();
    void SelectAll();
    void OnMouseDown(float x, float y, uint32_t mods);
    void OnMouseUp(float x, float y);
    void OnDoubleClick(float x, float y);
    void OnMouseMove(float x, float y);

    // The values at of a record: the block, the text style and the three animation names.
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);

    uint32_t m_Composing = 0;
    ScreenSprite m_Background;
    ScreenSprite m_SelectionBar;
    ScreenSprite m_Caret;
    K_Color m_SelectionColor;
    K_Color m_CaretColor;
    float m_SelectionHeight = 0.01f;
    float m_CaretHeight = 0.01f;
    uint32_t m_Filter = 0; // 0 any character, 1 digits and ".", else none
    UiText m_Text;
    float m_TextHeight = 0.02f;
    float m_MarginX = 0.0f;
    float m_MarginY = 0.0f;
    uint32_t m_MaxLength = 128;
    K_Color m_TextColor;
    K_Color m_HighlightTextColor;
    uint32_t m_CaretIndex = 0;
    uint32_t m_FirstVisible = 0;
    uint32_t m_Anchor = 0;
    uint32_t m_SelStart = 0;
    uint32_t m_SelEnd = 0;
    uint32_t m_WordStart = 0;
    uint32_t m_WordEnd = 0;
    uint32_t m_Dragging = 0;
    uint32_t m_WordDragging = 0;
    uint32_t m_ScrollLeft = 0;
    uint32_t m_ScrollRight = 0;
    uint32_t m_RestartCaret = 0;

private:
    int Length() const { return int(m_Text.GetLength()); }
    bool IsSpaceAt(int i) const;
    float Left() const { return m_X + m_MarginX; }
    float Right() const { return m_X + m_Width - m_MarginX; }
    bool Accepts(uint16_t code) const;
    void SetTextUnits(const K_String& text);
    void PositionText();
    void ClipText();
    void SizeCaret();
    void UpdateSelection();
    void CollapseSelection();
    void ScrollToCaret();
    void ScrollBackToCaret();
    void ScrollAheadOfCaret();
    void ScrollBackOne();
    void CaretFromX(float x);
    void WordLeft();
    void WordRight();
    void SelectWordAtCaret();
    void RememberWord();
    void DeleteSelection();
    void ShowColours(float alpha);
};
