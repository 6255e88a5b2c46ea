#pragma once
// The combo box (type 5): a closed box showing the selected item's text beside a drop-down
// button, and a list box that drops down under the box (or opens above it) when the box is
// clicked or activated. The items live in the list; the box mirrors the selected item's text and
// keeps its own copy of the selected index. The game set-up and options screens use it for
// every choice list.
#include "screens/ScreenListBox.h"

class ScreenComboBox : public ScreenControl {
public:
    ScreenComboBox();

    int32_t GetType() const override { return 5; }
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
    void OnFocusLost() override { m_Open = 0; }
    bool HitTest(float x, float y) const override;
    void Press() override;
    void Release() override { m_ButtonPressed = 0; }
    bool IsPressed() const override { return m_ButtonPressed != 0; }
    void SetTextById(K_TextTable* table) override;
    void CopyFrom(const ScreenControl& other) override;

    // Items: each forwards to the list and then shows the list's selection.
    void ClearItems();
    void AddItem(const K_String& text, uint32_t textId = 0);
    void AddColoredItem(const K_String& text, const K_Color& colour, uint32_t textId = 0);
    int InsertItem(uint32_t index, const K_String& text, const K_Color& colour, uint32_t textId = 0);
    int InsertItemInTextColor(uint32_t index, const K_String& text, uint32_t textId = 0);
    int RemoveItem(uint32_t index);
    int SetItem(uint32_t index, const K_String& text, uint32_t textId = 0); // the shown text stays
    uint32_t GetItemCount() const { return m_List.GetItemCount(); }

    void SetSelection(int32_t index);
    int32_t GetSelection() const { return m_ShownSelection; }
    void SelectItemByText(const K_String& text);
    void SetUseItemColor(uint32_t use, uint32_t alsoForList);
    void SetTextColor(const K_Color& colour);
    void SetHighlightTextColor(const K_Color& colour);
    void SetTextHeight(float h);
    void SetButtonSize(float w, float h);
    void SetBlended(uint32_t blend);
    bool IsOpen() const { return m_Open != 0; }

    // Input from the screen; each returns the open state after it.
    int OnMouseDown(float x, float y, uint32_t mods);
    int OnMouseUp(float x, float y, uint32_t mods);
    int OnMouseMove(float x, float y, uint32_t mods);
    void OnWheel(int32_t notches);
    int OnActivate();
    void OnKeyUp(uint32_t mods);
    void OnKeyDown(uint32_t mods);
    void Copy();

    // The values at of a record: the box's block, names and the list's whole record.
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);

    ScreenListBox m_List;
    ScreenSprite m_Box;
    ScreenSprite m_Button;
    ScreenSprite m_PressedButton;
    UiText m_Text;
    int32_t m_ShownSelection = -1;
    uint32_t m_OpensUpward = 0;
    uint32_t m_ButtonOnLeft = 0;
    uint32_t m_Open = 0;
    uint32_t m_ButtonPressed = 0;
    uint32_t m_PressShift = 1;
    uint32_t m_JustOpened = 0;
    K_Color m_TextColor;
    K_Color m_HighlightTextColor;
    FontSetHandle m_FontSet = nullptr;
    float m_TextHeight = 0.0f;
    float m_MarginX = 0.0f;
    float m_MarginY = 0.0f;
    float m_ButtonWidth = 0.05f;
    float m_ButtonHeight = 0.05f;
    float m_ButtonRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_UseItemColor = 0;

private:
    void Layout();
    bool OnButton(float x, float y) const;
    bool InBox(float x, float y) const;
    bool OverList(float x, float y) const;
    void ShowListSelection();
    void Open();
};
