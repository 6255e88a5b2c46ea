#pragma once
// One line of interface text: a string laid out with a bitmap font set at a height given as a
// fraction of the screen, aligned at a point, coloured, clipped, and drawn as one glyph quad per
// piece through the text-quad queue. Owned by the controls and screens that show text.
//
// Positions and sizes are fractions of the screen (x and widths of its width, y and heights of
// its height) unless named pixels; the screen size is asked from the rasterizer when needed.
#include "K_Rasterizer/ScreenQuad.h"
#include "screens/K_Font.h"

#include <cstdint>
#include <vector>

struct LayoutRecord;

// The jamo pieces of a Hangul syllable (0xAC00..0xD7A3) or compatibility jamo (0x3131..0x3163)
// as the Korean fonts' cells 0xAC00 + piece: initial pieces 0..151, medial 152..235, final
// 236..343. Returns the number of pieces (1 to 3); 0 for any other character.
uint32_t ComposeHangul(uint16_t code, uint16_t pieces[3]);

// The jamo indexes of that character as the Johab code gives them: initial 1..19, medial 1..21,
// final 1..27, 0 for a fill. 0 for a character that is not Hangul.
int SplitHangul(uint16_t code, int* initial, int* medial, int* final);

struct UiGlyph {
    float m_PixelWidth = 0.0f;
    ScreenQuad m_Quad;
    const K_Glyph* m_pGlyph = nullptr; // null when the font has no glyph for the code
    MaterialHandle m_pMaterial = nullptr;
    uint8_t m_Piece = 0; // 0 a whole character, 1/2/3 initial, medial, final of a syllable
};

class UiText {
public:
    enum Align : int32_t { kCentre = 0, kLeftOrTop = 1, kRightOrBottom = 2 };

    UiText();

    void CopyFrom(const UiText& other);
    void CopyStyle(const UiText& other);
    void Clear();
    // Takes the text-style record at value *pAt of a layout record (colour and base colour,
    // height, alignments, font set folder + name when the name is not empty), resolves the font
    // and moves *pAt past it; the glyphs are not rebuilt. 0 when the values are no text style.
    int Read(const LayoutRecord& record, size_t* pAt, const K_String& folder);

    void SetText(const K_String& text);
    // The width (a fraction of the screen's) text would have in this text's font and height,
    // as SetText gives it, without laying out its glyphs.
    float MeasureText(const K_String& text) const;
    void SetFont(FontSetHandle fontSet);
    void SetHeight(float fraction);
    void Refresh();
    void ResolveFont();
    void SetColor(const K_Color& colour);
    void SetBaseColor(const K_Color& colour);
    void RestoreBaseColor();
    void SetPosition(float x, float y);
    void SetHorizontalAlign(int32_t code);
    void SetVerticalAlign(int32_t code);
    void SetDepth(float z);
    void SetClipRect(float left, float top, float right, float bottom);
    void Layout();

    float GetLetterSpacing() const;
    float GetLineSpacing() const;
    const K_Glyph* FindGlyph(uint16_t code) const;
    float GetGlyphWidth(uint16_t code) const;
    float MeasureRange(int first, int last) const;
    int LastFittingFrom(float width, int first) const;
    int FirstFittingBefore(float width, int last) const;
    int FindSpaceBackward(int i) const;
    int FindSpaceForward(int i) const;
    int FindNonSpaceBackward(int i) const;
    int FindNonSpaceForward(int i) const;
    const UiGlyph* GetCharGlyph(int i) const; // null when i is not below the length
    const UiGlyph* NextCharGlyph(const UiGlyph* record) const;
    const UiGlyph* PrevCharGlyph(const UiGlyph* record) const;
    int HitTest(float x, float y) const;

    // Splits the text at spaces into lines no wider than width. A word wider than the width
    // on its own is a line of its own that overflows, and wrapping goes on after it.
    void WrapIntoLines(float width, std::vector<UiText>& out) const;
    void Draw();

    const K_String& GetText() const { return m_Text; }
    uint32_t GetLength() const { return m_Text.GetLength(); }
    const std::vector<UiGlyph>& GetGlyphs() const { return m_Glyphs; }

    K_String m_Text;
    FontSetHandle m_FontSet = nullptr;
    K_Color m_Color;
    K_Color m_BaseColor;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    float m_PixelWidth = 0.0f;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_Depth = 0.0001f;
    int32_t m_HorizontalAlign = kLeftOrTop;
    int32_t m_VerticalAlign = kRightOrBottom;
    float m_Clip[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const K_Font* m_pFont = nullptr;

private:
    // Index of the first record of character i, or -1.
    int FirstRecordOf(int i) const;
    int CharIndexOfRecord(int record) const;
    float SpaceAdvance() const;
    float SpacingPixels() const;
    int IsSpaceRecord(int record) const;
    int FindSpace(int i, int forward, int wantSpace) const;
    // The pen's advance in pixels over text; the glyph records and each character's first
    // record are added when given.
    float RunPen(const K_String& text, std::vector<UiGlyph>* pGlyphs, std::vector<int>* pCharRecords) const;

    std::vector<UiGlyph> m_Glyphs;
    std::vector<int> m_CharRecords; // first record of each character
};

// A UiText followed by a flag (1 on construction) that the tooltip uses to mark paragraphs.
struct UiTextLine {
    UiText m_Text;
    uint32_t m_Flag = 1;
};
