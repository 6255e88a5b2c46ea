#pragma once
// The item list (type 9): a fixed set of items in a grid of cells, each a picture with a text
// beside it, one of them selected (marked by a picture over its own and drawn in the selected
// text colour). Cells fill columns of a fixed number of rows from the top, the columns running
// left to right; a click selects the item whose cell is under the pointer. The console uses
// item lists as menus.
#include "screens/K_Font.h"
#include "screens/ScreenImage.h"
#include "screens/UiText.h"

#include <vector>

struct ScreenItem {
    uint32_t m_TextId = 0;
    UiText m_Text;
    ScreenSprite m_Picture;
};

class ScreenItemList : public ScreenControl {
public:
    ScreenItemList();

    int32_t GetType() const override { return 9; }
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

    void ClearItems();
    void AddItem(const K_String& text, uint32_t textId = 0);
    void AddColoredItem(const K_String& text, const K_Color& colour, uint32_t textId = 0);
    uint32_t GetItemCount() const { return uint32_t(m_Items.size()); }
    void SetSelection(int32_t index);
    int32_t GetSelection() const { return m_Selection; }
    void SelectAt(float x, float y);
    void SetCellSize(float w, float h);
    void SetMarginsLeftTop(float x, float y);
    void SetGaps(float column, float row);
    void SetTextGap(float gap);
    void SetTextHeight(float h);
    void SetPictureSize(float w, float h);
    void SetMarkerSize(float w, float h);
    void SetTextColor(const K_Color& colour);
    void SetHighlightTextColor(const K_Color& colour);
    void SetSelectedTextColor(const K_Color& colour);
    void SetBlended(uint32_t blend);

    // The values at of a record: the block, the names and the item ids.
    int ReadRecord(const LayoutRecord& record, size_t at, const ScreenLoadContext& context);

    std::vector<ScreenItem> m_Items;
    ScreenSprite m_Background;
    ScreenSprite m_ItemPicture; // the picture new items copy; never drawn itself
    ScreenSprite m_Marker;
    uint32_t m_RowsPerColumn = 10;
    int32_t m_Selection = -1;
    uint32_t m_PictureOnLeft = 1;
    float m_CellWidth = 0.1f;
    float m_CellHeight = 0.05f;
    float m_MarkerWidth = 0.03f;
    float m_MarkerHeight = 0.03f;
    float m_PictureWidth = 0.03f;
    float m_PictureHeight = 0.03f;
    float m_MarginLeft = 0.005f;
    float m_MarginTop = 0.005f;
    float m_ColumnGap = 0.005f;
    float m_RowGap = 0.005f;
    FontSetHandle m_FontSet = nullptr;
    K_Color m_TextColor;
    K_Color m_HighlightTextColor;
    K_Color m_SelectedTextColor;
    float m_TextGap = 0.005f;
    float m_TextHeight = 0.03f;

private:
    void Layout();
    // The top-left corner of cell i, walking the cells as the layout does.
    void CellOf(uint32_t i, float* x, float* y) const;
    void ColourPictures(const K_Color& colour);
    const K_Color& ItemTextColor(int32_t index) const;
};
