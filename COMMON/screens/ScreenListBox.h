#pragma once
// The list box (type 4): a list of text items with one selected item, a background, a selection
// bar, and a vertical and a horizontal scroll bar that show only when the content does not fit.
// In text mode the items are paragraphs wrapped to the list's width and shown as read-only lines
// (chat logs, descriptions). Screens and the combo box's drop-down fill it from code; layouts
// can give it items as text ids.
#include "k_standard/K_List.h"
#include "screens/ScreenScrollBar.h"
#include "screens/UiText.h"

#include <vector>

// An item holds its text once; glyphs are laid out only for the rows in view.
struct ScreenListItem {
    // A line of the item wrapped to a width (text mode).
    struct Line {
        K_String m_Text;
        float m_Width = 0.0f;
    };
    // The item wrapped to a width; -1 before it is.
    struct Wrap {
        float m_Width = -1.0f;
        std::vector<Line> m_Lines;
    };

    uint32_t m_TextId = 0;
    K_String m_Text;
    K_Color m_BaseColor; // the item's own colour
    K_Color m_Color;     // the colour it shows
    float m_Width = 0.0f; // in the list's font and height, a fraction of the screen's width
    int32_t m_Value = 0;
    // Text mode keeps the item wrapped to the text area with and without the vertical bar.
    Wrap m_Wraps[2];
};

// A row of a list in text mode: a line of an item.
struct ScreenListRow {
    uint32_t m_Item = 0;
    uint32_t m_Line = 0;
};

// A row in view with its laid-out text.
struct ScreenListShownRow {
    uint32_t m_Row = 0;
    UiText m_Text;
};

class ScreenListBox : public ScreenControl {
public:
    ScreenListBox();

    int32_t GetType() const override { return 4; }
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
    void Copy(const ScreenListBox& other);

    void ClearItems();
    void AddItem(const K_String& text, uint32_t textId = 0);
    void AddColoredItem(const K_String& text, const K_Color& colour, uint32_t textId = 0);
    // Many items at once in the item colour, laid out once: filling a long list item by item
    // lays the whole list out again for each one.
    void AddItems(const std::vector<K_String>& texts);
    void AddItems(std::vector<K_String>&& texts); // takes the texts
    int InsertItem(uint32_t index, const K_String& text, const K_Color& colour, uint32_t textId = 0);
    int RemoveItem(uint32_t index);
    int SetItem(uint32_t index, const K_String& text, uint32_t textId = 0);
    int GetItemText(uint32_t index, K_String& out) const;
    int SetItemValue(uint32_t index, int32_t value);
    int GetItemValue(uint32_t index, int32_t& out) const;
    uint32_t GetItemCount() const { return uint32_t(m_Items.size()); }
    // Rows: one an item, or in text mode one a wrapped line.
    uint32_t GetRowCount() const { return m_TextMode ? uint32_t(m_Rows.size()) : uint32_t(m_Items.size()); }
    // The laid-out text of a row in view; null for a row out of view.
    const UiText* GetShownRow(uint32_t row) const;
    void SetSelection(int32_t index);
    void SelectItemByText(const K_String& text);
    int32_t GetSelection() const { return m_Selection; }
    int GetSelectedText(K_String& out) const;
    K_Color GetSelectedItemColor() const;
    void SetItemColor(int32_t index, const K_Color& colour);
    void ResetItemColor(int32_t index);
    void UpdateView();
    ScreenScrollBar& GetVerticalScrollBar() { return m_VerticalBar; }
    ScreenScrollBar& GetHorizontalScrollBar() { return m_HorizontalBar; }
    void Relayout();

    // The values at of a record: the list's block, names, both scroll bars and the item ids.
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);

    // Input; each returns 1 when the selection changed (OnMouseDown: kStepOnScrollBar too).
    uint32_t OnMouseDown(float x, float y, uint32_t now);
    void OnMouseUp();
    int OnMouseMove(float x, float y);
    void SelectAtPoint(float x, float y);
    void OnWheel(int32_t notches);
    void OnKeyLeft();
    void OnKeyRight();
    void OnKeyUp();
    void OnKeyDown();
    void CopySelectionToClipboard();
    bool IsOnScrollBar(float x, float y) const;
    bool IsScrollBarBusy() const;
    // The text area (left, top, right, bottom) the rows are clipped to.
    void GetTextArea(float rect[4]) const;

    std::vector<ScreenListItem> m_Items;
    std::vector<ScreenListRow> m_Rows; // text mode only
    std::vector<ScreenListShownRow> m_Shown; // the rows in view, in order
    ScreenSprite m_Background;
    ScreenSprite m_SelectionBar;
    ScreenScrollBar m_VerticalBar;
    ScreenScrollBar m_HorizontalBar;
    float m_VerticalRange = 0.0f;
    float m_ClientWidth = 0.0f;
    int32_t m_Selection = -1;
    uint32_t m_BarsOnLeft = 0;
    uint32_t m_TextMode = 0;
    uint32_t m_SelectOnHover = 0;
    uint32_t m_UseItemColorForSelection = 0;
    FontSetHandle m_FontSet = nullptr;
    K_Color m_ItemColor;
    K_Color m_HighlightTextColor;
    K_Color m_SelectedColor;
    K_Color m_BarColor;
    float m_MarginX = 0.005f;
    float m_MarginY = 0.005f;
    float m_TextHeight = 0.03f;
    float m_RowHeight = 0.05f;
    int32_t m_HorizontalAlign = UiText::kLeftOrTop;
    int32_t m_VerticalAlign = UiText::kCentre;
    uint32_t m_VisibleRowCount = 0;
    uint32_t m_FirstVisibleRow = 0;
    float m_FirstRowTop = 0.0f;
    uint32_t m_VerticalBarShown = 0;
    uint32_t m_HorizontalBarShown = 0;
    uint32_t m_PointerHeld = 0;
    float m_WidestText = 0.0f;

private:
    // What the last layout was made for: when nothing of it changed and items were only
    // appended, the layout goes on from the new items.
    struct LayoutInputs {
        float m_Values[13] = {};
        uint32_t m_TextMode = 0xFFFFFFFFu;
        FontSetHandle m_FontSet = nullptr;
        size_t m_Items = 0;
        bool operator==(const LayoutInputs& other) const;
    };

    UiText MakeStyle() const;
    UiText MakeText(const K_String& text, const K_Color& colour) const;
    void AppendItem(const UiText& style, K_String text, const K_Color& colour, uint32_t textId);
    template <typename Texts> void AppendItems(Texts& texts);
    LayoutInputs CurrentInputs() const;
    void LayOutFrom(size_t first);
    const ScreenListItem::Wrap& WrapItem(size_t index, float width);
    void RebuildRowsFrom(size_t first, float width);
    const K_String& RowText(uint32_t row) const;
    uint32_t ItemOfRow(uint32_t row) const;
    void ShowRows(float x, float shift);
    void DecideVerticalBar(uint32_t rows);
    void DecideHorizontalBar();
    float TextAreaWidth() const;
    float TextAreaHeight() const;
    void PlaceSelectionBar();
    void ColourItem(int32_t index, const K_Color& colour);
    const K_Color& ShownColorOf(int32_t index) const;
    void ScrollSelectionIntoView(int back);

    LayoutInputs m_LaidOut;
    uint32_t m_WideRowCount = 0; // text mode: the rows at the width without the vertical bar
    float m_RowWidth = -1.0f;    // text mode: the width m_Rows are wrapped to
    uint32_t m_ShownStale = 1;   // the rows in view must be laid out again
};
