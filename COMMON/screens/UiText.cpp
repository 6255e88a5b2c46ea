/*
 * Turns a string into a row of positioned glyph quads, answers questions about it (widths,
 * characters that fit, word breaks, hits) and queues the visible part for drawing. A font has to
 * be resolved first; SetText then makes one or more records per character, because a Hangul
 * syllable is built from up to three pieces, and Layout gives them screen positions. m_CharRecords
 * maps a character to its first record, and the searches and wrapping work through it on those
 * positions. Positions and sizes are held as fractions of the screen, glyph widths and the pen in
 * pixels.
 */
#include "screens/UiText.h"

#include "K_Rasterizer/RasterizerFuncTable.h"
#include "screens/LayoutFile.h"

#include <cmath>

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace uitext {

// Halves up, as the glyph widths and line heights have always been rounded.
float RoundHalfUp(float x) {
    return std::floor(x + 0.5f);
}

void ScreenSize(float* width, float* height) {
    uint32_t w = 0, h = 0;
    if (RasterizerFuncTable.GetScreenSize) RasterizerFuncTable.GetScreenSize(&w, &h);
    *width = float(w);
    *height = float(h);
}

// Compatibility jamo U+3131..U+3163 as (initial, medial, final) jamo indexes: the consonants
// that can begin a syllable are initials, the clusters that only close one are finals, then the
// 21 vowels.
const uint8_t kCompatibilityJamo[51][3] = {
    {1, 0, 0},  {2, 0, 0},  {0, 0, 3},  {3, 0, 0},  {0, 0, 5},  {0, 0, 6},  {4, 0, 0},
    {5, 0, 0},  {6, 0, 0},  {0, 0, 9},  {0, 0, 10}, {0, 0, 11}, {0, 0, 12}, {0, 0, 13},
    {0, 0, 14}, {0, 0, 15}, {7, 0, 0},  {8, 0, 0},  {9, 0, 0},  {0, 0, 18}, {10, 0, 0},
    {11, 0, 0}, {12, 0, 0}, {13, 0, 0}, {14, 0, 0}, {15, 0, 0}, {16, 0, 0}, {17, 0, 0},
    {18, 0, 0}, {19, 0, 0}, {0, 1, 0},  {0, 2, 0},  {0, 3, 0},  {0, 4, 0},  {0, 5, 0},
    {0, 6, 0},  {0, 7, 0},  {0, 8, 0},  {0, 9, 0},  {0, 10, 0}, {0, 11, 0}, {0, 12, 0},
    {0, 13, 0}, {0, 14, 0}, {0, 15, 0}, {0, 16, 0}, {0, 17, 0}, {0, 18, 0}, {0, 19, 0},
    {0, 20, 0}, {0, 21, 0}};

// Which variant of each jamo's cell to draw, chosen by its neighbours.
const uint8_t kMedialSetOpen[20] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1};
// Both medial tables are indexed by the initial and the three tables after them by the medial,
// with 0 for an absent part.
const uint8_t kMedialSetClosed[20] = {0, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3};
const uint8_t kFinalSet[22] = {0, 0, 2, 0, 2, 1, 2, 1, 2, 3, 0, 2, 1, 3, 3, 1, 2, 1, 3, 3, 1, 1};
const uint8_t kInitialSetOpen[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 3,
                                     3, 1, 2, 4, 4, 4, 2, 1, 3, 0};
const uint8_t kInitialSetClosed[22] = {0, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7,
                                       7, 7, 6, 6, 7, 7, 7, 6, 6, 7, 5};

bool IsSpaceGlyph(const UiGlyph& record) {
    return record.m_pGlyph && record.m_pGlyph->m_Code == 0x20;
}

TextQuad ToTextQuad(const ScreenQuad& quad, MaterialHandle material) {
    TextQuad out;
    for (int i = 0; i < 4; ++i) out.m_Vertices[i] = quad.m_Vertices[i];
    out.m_pMaterial = material;
    return out;
}

} // namespace uitext

// Splits a Hangul code into indexes that count from 1, with 0 for an absent part. Other codes
// return 0 and leave the outputs alone.
int SplitHangul(uint16_t code, int* initial, int* medial, int* final) {
    int l = 0, v = 0, t = 0;
    if (code >= 0xAC00 && code <= 0xD7A3) {
        // The Johab code's three fields follow the syllable's Unicode index exactly.
        const int index = code - 0xAC00;
        // There are 21 medials times 28 finals, 588 codes, for one initial. U+D55C has index
        // 10588: 10588 / 588 = 18 gives initial 19, and the remainder 4 gives medial 1 and final
        // 4.
        l = index / 588 + 1;
        v = index % 588 / 28 + 1;
        t = index % 28;
    } else if (code >= 0x3131 && code <= 0x3163) {
        const uint8_t* jamo = uitext::kCompatibilityJamo[code - 0x3131];
        l = jamo[0];
        v = jamo[1];
        t = jamo[2];
    } else {
        return 0;
    }
    *initial = l;
    *medial = v;
    *final = t;
    return 1;
}

// Picks the font cells for a Hangul code and returns how many pieces count; entries past that
// number are filler. 0 means the code is not Hangul and pieces is left as it was, which RunPen
// relies on to look up the plain character.
uint32_t ComposeHangul(uint16_t code, uint16_t pieces[3]) {
    int initial = 0, medial = 0, final = 0;
    if (!SplitHangul(code, &initial, &medial, &final)) return 0;
    const int finalSet = uitext::kFinalSet[medial];
    const int medialSet =
        final ? uitext::kMedialSetClosed[initial] : uitext::kMedialSetOpen[initial];
    const int initialSet =
        final ? uitext::kInitialSetClosed[medial] : uitext::kInitialSetOpen[medial];
    uint32_t count = 1;
    int first = 0, second = 0, third = 0;
    if (initial) {
        // The cells form three runs, one after another: 8 sets of 19 initials from offset 0, 4
        // sets of 21 medials from 152 and 4 sets of 27 finals from 236. U+D55C (19, 1, 4) uses
        // initial set 5, medial set 3 and final set 0, giving 5 * 19 + 18 = 113, 3 * 21 + 1 + 151
        // = 215 and 4 + 235 = 239.
        first = initialSet * 19 + initial - 1;
        if (medial) {
            second = medialSet * 21 + medial + 151;
            count = 2;
            if (final) {
                third = finalSet * 27 + final + 235;
                count = 3;
            }
        }
    } else {
        first = medial ? medialSet * 21 + medial + 151 : 0;
    }
    pieces[0] = uint16_t(K_Font::kJamoFirstCode + first);
    pieces[1] = uint16_t(K_Font::kJamoFirstCode + second);
    pieces[2] = uint16_t(K_Font::kJamoFirstCode + third);
    return count;
}

UiText::UiText() : m_Color(0xFFFFFFFFu), m_BaseColor(0xFFFFFFFFu) {
    m_FontSet = GetDefaultFontSet();
}

void UiText::CopyFrom(const UiText& other) {
    *this = other;
}

// The height and the font travel together because ResolveFont has fitted one to the other. Glyph
// records already built keep their old look until the next SetText.
void UiText::CopyStyle(const UiText& other) {
    m_FontSet = other.m_FontSet;
    m_Color = other.m_Color;
    m_BaseColor = other.m_BaseColor;
    m_Height = other.m_Height;
    m_HorizontalAlign = other.m_HorizontalAlign;
    m_VerticalAlign = other.m_VerticalAlign;
    m_pFont = other.m_pFont;
}

void UiText::Clear() {
    m_Text.Clear();
    m_Glyphs.clear();
    m_CharRecords.clear();
}

// The five kinds are checked before a member is written, and *pAt moves on only on success, so
// after a 0 both are as before. The record holds style alone; the text needs a SetText afterwards.
int UiText::Read(const LayoutRecord& record, size_t* pAt, const K_String& folder) {
    static const char kStyle[] = "cfiis";
    const size_t at = *pAt;
    if (at + 5 > record.m_Values.size()) return 0;
    const LayoutValue* v = &record.m_Values[at];
    for (size_t i = 0; i < 5; ++i)
        if (v[i].m_Kind != kStyle[i]) return 0;
    m_Color = K_Color(v[0].m_Word);
    m_BaseColor = m_Color;
    m_Height = v[1].AsFloat();
    m_HorizontalAlign = int32_t(v[2].m_Word);
    m_VerticalAlign = int32_t(v[3].m_Word);
    const K_String name = v[4].m_Text.ToString();
    if (name.GetLength()) {
        K_String path(folder);
        path.Append(name);
        m_FontSet = LoadFontSet(path);
    }
    ResolveFont();
    *pAt = at + 5;
    return 1;
}

void UiText::ResolveFont() {
    m_pFont = nullptr;
    const FontSet* set = GetFontSet(m_FontSet);
    if (!set) return;
    m_pFont = set->FindFont(m_Height);
    if (!m_pFont) return;
    float screenWidth = 0.0f, screenHeight = 0.0f;
    uitext::ScreenSize(&screenWidth, &screenHeight);
    const float wanted = uitext::RoundHalfUp(screenHeight * m_Height);
    // Below the largest font the height snaps to a font's own; above it the largest is scaled.
    if (screenHeight > 0.0f && wanted < float(set->m_MaxPixelHeight) &&
        wanted != float(m_pFont->m_PixelHeight)) {
        m_Height = float(m_pFont->m_PixelHeight) / screenHeight;
        m_pFont = set->FindFont(m_Height);
    }
}

void UiText::SetText(const K_String& text) {
    if (&text != &m_Text) m_Text.Copy(text);
    // Without a usable font the text is stored and the records stay as they were; Refresh builds
    // them once a font is found. The zero test also guards the division in RunPen.
    if (!m_pFont || m_pFont->m_PixelHeight == 0) return;
    m_Glyphs.clear();
    m_CharRecords.clear();
    const uint32_t length = m_Text.GetLength();
    m_Glyphs.reserve(length);
    m_CharRecords.reserve(length);
    const float pen = RunPen(m_Text, &m_Glyphs, &m_CharRecords);
    if (m_Glyphs.empty()) {
        m_PixelWidth = 0.0f;
        m_Width = 0.0f;
        return;
    }
    float screenWidth = 0.0f, screenHeight = 0.0f;
    uitext::ScreenSize(&screenWidth, &screenHeight);
    m_PixelWidth = pen;
    m_Width = screenWidth > 0.0f ? pen / screenWidth : 0.0f;
    Layout();
}

float UiText::MeasureText(const K_String& text) const {
    if (!m_pFont || m_pFont->m_PixelHeight == 0 || text.IsEmpty()) return 0.0f;
    float screenWidth = 0.0f, screenHeight = 0.0f;
    uitext::ScreenSize(&screenWidth, &screenHeight);
    return screenWidth > 0.0f ? RunPen(text, nullptr, nullptr) / screenWidth : 0.0f;
}

// Walks the text and returns its width in pixels, adding records when lists are given.
// pCharRecords needs pGlyphs too, and the caller must have checked that m_pFont is set with a
// nonzero pixel height. For two letters 10 and 12 wide with spacing 2 the pen goes to 12, then 26,
// and ends at 24 once the last spacing is taken back.
float UiText::RunPen(const K_String& text, std::vector<UiGlyph>* pGlyphs, std::vector<int>* pCharRecords) const {
    float screenWidth = 0.0f, screenHeight = 0.0f;
    uitext::ScreenSize(&screenWidth, &screenHeight);
    const float spacing = GetLetterSpacing() * screenWidth;
    const float spaceAdvance = SpaceAdvance();
    // The drawn line is one pixel shorter than the nominal height, and the scale uses it before
    // rounding: a 30-pixel line with a 30-pixel font gives 29 / 30, so a glyph 20 wide becomes
    // 19.33, rounded to 19.
    float line = screenHeight * m_Height - 1.0f;
    const float scale = line / float(m_pFont->m_PixelHeight);
    line = uitext::RoundHalfUp(line);

    float pen = 0.0f;
    // Whether the last piece has a glyph that is not a space: the pen then gives back the
    // letter spacing after it.
    bool spacedLast = false;
    const uint32_t length = text.GetLength();
    const char16_t* wide = text.GetWide();
    for (uint32_t i = 0; i < length; ++i) {
        const uint16_t c = uint16_t(wide[i]);
        uint16_t pieces[3] = {c, 0, 0};
        uint32_t count = ComposeHangul(c, pieces);
        const bool syllable = count != 0;
        if (!syllable) count = 1;
        // Pushed before the pieces, so it holds the index of the character's first record. The
        // values rise, which the search in CharIndexOfRecord depends on.
        if (pCharRecords) pCharRecords->push_back(int(pGlyphs->size()));
        for (uint32_t p = 0; p < count; ++p) {
            const K_Glyph* glyph = m_pFont->FindGlyph(pieces[p]);
            spacedLast = glyph && glyph->m_Code != 0x20;
            const float pixelWidth = glyph ? uitext::RoundHalfUp(scale * glyph->m_PixelWidth) : 0.0f;
            // The pieces of a syllable share one place, so the pen moves on at the last piece, by
            // that piece's width. A space takes no letter spacing, and a missing glyph adds the
            // spacing alone.
            if (!glyph)
                pen += spacing;
            else if (p + 1 == count)
                pen += glyph->m_Code == 0x20 ? spaceAdvance : pixelWidth + spacing;
            if (!pGlyphs) continue;
            UiGlyph record;
            record.m_Piece = uint8_t(syllable ? p + 1 : 0);
            if (glyph) {
                record.m_pGlyph = glyph;
                record.m_PixelWidth = pixelWidth;
                record.m_Quad.SetRect(0.0f, 0.0f, record.m_PixelWidth, line);
                for (ScreenQuadVertex& vertex : record.m_Quad.m_Vertices) vertex.z = m_Depth;
                record.m_Quad.SetColor(&m_Color);
                const float u = glyph->m_U, v = glyph->m_V;
                const float u1 = u + glyph->m_TextureWidth, v1 = v + m_pFont->m_GlyphTextureHeight;
                record.m_Quad.SetUV(K_Vector2(u, v), K_Vector2(u1, v), K_Vector2(u, v1),
                                    K_Vector2(u1, v1));
                record.m_pMaterial = glyph->m_pFontMaterial;
            } else {
                // A missing glyph still gets a record, so the character map stays complete; its
                // empty quad is not drawn.
                record.m_Quad.SetRect(0.0f, 0.0f, 0.0f, 0.0f);
            }
            pGlyphs->push_back(record);
        }
    }
    if (spacedLast) pen -= spacing;
    return pen;
}

void UiText::SetFont(FontSetHandle fontSet) {
    m_FontSet = fontSet;
    Refresh();
}

void UiText::SetHeight(float fraction) {
    m_Height = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
    Refresh();
}

void UiText::Refresh() {
    ResolveFont();
    SetText(K_String(m_Text));
    Layout();
}

void UiText::SetColor(const K_Color& colour) {
    m_Color = colour;
    for (UiGlyph& record : m_Glyphs) record.m_Quad.SetColor(&m_Color);
}

void UiText::SetBaseColor(const K_Color& colour) {
    m_BaseColor = colour;
    SetColor(m_BaseColor);
}

void UiText::RestoreBaseColor() {
    SetColor(m_BaseColor);
}

void UiText::SetPosition(float x, float y) {
    m_X = x;
    m_Y = y;
    Layout();
}

void UiText::SetHorizontalAlign(int32_t code) {
    if (code == m_HorizontalAlign) return;
    m_HorizontalAlign = code;
    Layout();
}

void UiText::SetVerticalAlign(int32_t code) {
    if (code == m_VerticalAlign) return;
    m_VerticalAlign = code;
    Layout();
}

void UiText::SetDepth(float z) {
    m_Depth = z;
    for (UiGlyph& record : m_Glyphs)
        for (ScreenQuadVertex& vertex : record.m_Quad.m_Vertices) vertex.z = z;
}

// An inverted rectangle is ignored and the former one stays. The edges are fractions of the
// screen, used at the next Draw or HitTest.
void UiText::SetClipRect(float left, float top, float right, float bottom) {
    if (left > right || top > bottom) return;
    m_Clip[0] = left;
    m_Clip[1] = top;
    m_Clip[2] = right;
    m_Clip[3] = bottom;
}

// Moves the existing quads without measuring again; its pen steps have to match RunPen's, or
// m_PixelWidth no longer fits the row. An unknown alignment code leaves the quads where they were.
// Centred at m_X 0.5 on a 1920-pixel screen, a row 100 wide starts at 960 - 50 = 910.
void UiText::Layout() {
    if (!m_pFont || m_Glyphs.empty()) return;
    float screenWidth = 0.0f, screenHeight = 0.0f;
    uitext::ScreenSize(&screenWidth, &screenHeight);
    float left = screenWidth * m_X;
    if (m_HorizontalAlign == kRightOrBottom)
        left -= m_PixelWidth;
    else if (m_HorizontalAlign == kCentre)
        left -= m_PixelWidth * 0.5f;
    else if (m_HorizontalAlign != kLeftOrTop)
        return;
    float top = m_Y;
    if (m_VerticalAlign == kRightOrBottom)
        top -= m_Height;
    else if (m_VerticalAlign == kCentre)
        top -= m_Height * 0.5f;
    else if (m_VerticalAlign != kLeftOrTop)
        return;
    top *= screenHeight;
    const float spacing = SpacingPixels();
    const float spaceAdvance = SpaceAdvance();
    float pen = 0.0f;
    for (size_t i = 0; i < m_Glyphs.size(); ++i) {
        UiGlyph& record = m_Glyphs[i];
        if (!record.m_pGlyph) {
            pen += spacing;
            continue;
        }
        record.m_Quad.SetPosition(left + pen, top);
        // The pieces of a syllable share their pen position.
        const uint8_t next = i + 1 < m_Glyphs.size() ? m_Glyphs[i + 1].m_Piece : 0;
        // A piece followed by the next one of its syllable does not advance the pen. A lone jamo
        // is piece 1 with no piece 2 after it, so it does.
        if ((record.m_Piece == 1 && next == 2) || (record.m_Piece == 2 && next == 3)) continue;
        pen += uitext::IsSpaceGlyph(record) ? spaceAdvance : record.m_PixelWidth + spacing;
    }
}

float UiText::GetLetterSpacing() const {
    const FontSet* set = GetFontSet(m_FontSet);
    return set ? set->m_LetterSpacing : 0.0f;
}

float UiText::GetLineSpacing() const {
    const FontSet* set = GetFontSet(m_FontSet);
    return set ? set->m_LineSpacing : 0.0f;
}

const K_Glyph* UiText::FindGlyph(uint16_t code) const {
    return m_pFont ? m_pFont->FindGlyph(code) : nullptr;
}

float UiText::GetGlyphWidth(uint16_t code) const {
    const K_Glyph* glyph = FindGlyph(code);
    return glyph ? glyph->m_PixelWidth : 0.0f;
}

float UiText::SpaceAdvance() const {
    return GetGlyphWidth(0x74); // the width of "t", unscaled, as spaces have always advanced
}

float UiText::SpacingPixels() const {
    float screenWidth = 0.0f, screenHeight = 0.0f;
    uitext::ScreenSize(&screenWidth, &screenHeight);
    return GetLetterSpacing() * screenWidth;
}

// Gives -1 outside the text. Both lengths are tested because SetText without a font stores a text
// whose records have not been built.
int UiText::FirstRecordOf(int i) const {
    if (i < 0 || size_t(i) >= m_CharRecords.size() || i >= int(GetLength())) return -1;
    return m_CharRecords[size_t(i)];
}

// Binary search for the last character whose first record is not past the given one. With first
// records 0, 1 and 4, record 3 belongs to character 1.
int UiText::CharIndexOfRecord(int record) const {
    int low = 0, high = int(m_CharRecords.size()) - 1, found = -1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (m_CharRecords[size_t(middle)] <= record) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return found;
}

int UiText::IsSpaceRecord(int record) const {
    return uitext::IsSpaceGlyph(m_Glyphs[size_t(record)]);
}

// Both ends are included. Unlike RunPen it keeps the spacing after the last character and counts a
// missing glyph as a space: letters 10 and 12 wide with spacing 2 give 26 pixels, not 24.
float UiText::MeasureRange(int first, int last) const {
    const int length = int(GetLength());
    if (length == 0 || last < first || first < 0 || first >= length) return 0.0f;
    if (last > length - 1) last = length - 1;
    const float spacing = SpacingPixels();
    const float spaceAdvance = SpaceAdvance();
    float sum = 0.0f;
    for (int i = first; i <= last; ++i) {
        const int record = FirstRecordOf(i);
        if (record < 0) break;
        const UiGlyph& glyph = m_Glyphs[size_t(record)];
        if (!glyph.m_pGlyph || uitext::IsSpaceGlyph(glyph))
            sum += spaceAdvance;
        else
            sum += glyph.m_PixelWidth + spacing;
    }
    float screenWidth = 0.0f, screenHeight = 0.0f;
    uitext::ScreenSize(&screenWidth, &screenHeight);
    return screenWidth > 0.0f ? sum / screenWidth : 0.0f;
}

// Finds the last character, counted from first, whose right edge stays within the width, judged by
// the laid-out quads. When even first is too wide, first itself comes back. Quads at 0, 12 and 26
// with widths 10, 12 and 10 end at 10, 24 and 36, so 30 pixels from character 0 give 1.
int UiText::LastFittingFrom(float width, int first) const {
    const int length = int(GetLength());
    if (length == 0 || first > length || first < 0) return 0;
    float screenWidth = 0.0f, screenHeight = 0.0f;
    uitext::ScreenSize(&screenWidth, &screenHeight);
    const float pixels = width * screenWidth;
    const int start = FirstRecordOf(first);
    if (width <= 0.0f || start < 0 || pixels <= m_Glyphs[size_t(start)].m_Quad.m_Width) return first;
    const float left = m_Glyphs[size_t(start)].m_Quad.m_Left;
    int passed = first;
    for (int i = first; i < length; ++i) {
        const int record = FirstRecordOf(i);
        if (record < 0) break;
        const ScreenQuad& quad = m_Glyphs[size_t(record)].m_Quad;
        if (quad.m_Left + quad.m_Width - left > pixels) return passed;
        passed = i;
    }
    return length - 1;
}

// Mirror of LastFittingFrom, measuring back from the right edge of last. With the same three
// quads, 30 pixels back from character 2 give 1: from the edge at 36, character 1 begins 24 pixels
// back and character 0 begins 36 back.
int UiText::FirstFittingBefore(float width, int last) const {
    const int length = int(GetLength());
    if (length == 0 || last > length || last < 0) return 0;
    float screenWidth = 0.0f, screenHeight = 0.0f;
    uitext::ScreenSize(&screenWidth, &screenHeight);
    const float pixels = width * screenWidth;
    const int end = FirstRecordOf(last);
    if (width <= 0.0f || end < 0 || pixels <= m_Glyphs[size_t(end)].m_Quad.m_Width) return last;
    const ScreenQuad& lastQuad = m_Glyphs[size_t(end)].m_Quad;
    const float right = lastQuad.m_Left + lastQuad.m_Width;
    int passed = last;
    for (int i = last; i >= 0; --i) {
        const int record = FirstRecordOf(i);
        if (record < 0) break;
        if (right - m_Glyphs[size_t(record)].m_Quad.m_Left > pixels) return passed;
        passed = i;
    }
    return 0;
}

// An index outside the text comes back unchanged. A failed search gives the length going forward
// and 0 going backward, so a backward 0 may or may not be a match and the caller has to check it.
int UiText::FindSpace(int i, int forward, int wantSpace) const {
    const int length = int(GetLength());
    if (i < 0 || i >= length) return i;
    for (int j = i; forward ? j < length : j >= 0; j += forward ? 1 : -1) {
        const int record = FirstRecordOf(j);
        if (record < 0) break;
        // A character without a glyph is no space for the space searches and one for the rest.
        const int space = m_Glyphs[size_t(record)].m_pGlyph ? IsSpaceRecord(record) : !wantSpace;
        if (space == wantSpace) return j;
    }
    return forward ? length : 0;
}

int UiText::FindSpaceBackward(int i) const {
    return FindSpace(i, 0, 1);
}

int UiText::FindSpaceForward(int i) const {
    return FindSpace(i, 1, 1);
}

int UiText::FindNonSpaceBackward(int i) const {
    return FindSpace(i, 0, 0);
}

int UiText::FindNonSpaceForward(int i) const {
    return FindSpace(i, 1, 0);
}

const UiGlyph* UiText::GetCharGlyph(int i) const {
    const int record = FirstRecordOf(i);
    return record < 0 ? nullptr : &m_Glyphs[size_t(record)];
}

// Accepts a pointer to any piece of a character and steps by whole characters; past the last one
// FirstRecordOf gives -1 and the result is null.
const UiGlyph* UiText::NextCharGlyph(const UiGlyph* record) const {
    if (!record || m_Glyphs.empty() || record < m_Glyphs.data() ||
        record >= m_Glyphs.data() + m_Glyphs.size())
        return nullptr;
    return GetCharGlyph(CharIndexOfRecord(int(record - m_Glyphs.data())) + 1);
}

const UiGlyph* UiText::PrevCharGlyph(const UiGlyph* record) const {
    if (!record || m_Glyphs.empty() || record < m_Glyphs.data() ||
        record >= m_Glyphs.data() + m_Glyphs.size())
        return nullptr;
    return GetCharGlyph(CharIndexOfRecord(int(record - m_Glyphs.data())) - 1);
}

// Tests the box of the whole row, edges included, so gaps between letters count as hits.
int UiText::HitTest(float x, float y) const {
    if (x < m_Clip[0] || x > m_Clip[2] || y < m_Clip[1] || y > m_Clip[3]) return 0;
    float left = m_X, top = m_Y;
    if (m_HorizontalAlign == kRightOrBottom) left -= m_Width;
    if (m_HorizontalAlign == kCentre) left -= m_Width * 0.5f;
    if (m_VerticalAlign == kRightOrBottom) top -= m_Height;
    if (m_VerticalAlign == kCentre) top -= m_Height * 0.5f;
    return x >= left && x <= left + m_Width && y >= top && y <= top + m_Height;
}

// Each line is a copy of this text with the same style and position, so the caller has to place
// them. Breaks come from this text's own quads, which stay unchanged. An empty text gives no
// lines.
void UiText::WrapIntoLines(float width, std::vector<UiText>& out) const {
    out.clear();
    UiText copy(*this);
    const int n = int(GetLength());
    int start = 0;
    while (start < n) {
        const int last = LastFittingFrom(width, start);
        // Searching from last + 1 lets a word that ends right at the limit stay. In "ab cd ef"
        // with last 4 the space at 5 is found, the line is "ab cd" and the next starts at 6; with
        // last 3 the space at 2 is found and the line is "ab".
        int brk = last + 1 >= n ? n : FindSpaceBackward(last + 1);
        // No usable space: the one found lies before this line, or the search ran down to 0 and no
        // space is there.
        if (brk < n && (brk < start || FindSpaceForward(brk) != brk)) {
            // A word wider than the width on its own: it overflows on a line of its own.
            brk = FindSpaceForward(FindNonSpaceForward(start));
        }
        K_String line(m_Text);
        line.KeepRange(start, brk >= n ? n - 1 : brk);
        line.TrimRight(K_String(" "));
        copy.SetText(line);
        out.push_back(copy);
        // brk is at least start here, so the loop moves on and ends.
        start = brk + 1;
    }
}

void UiText::Draw() {
    if (m_Glyphs.empty()) return;
    float screenWidth = 0.0f, screenHeight = 0.0f;
    uitext::ScreenSize(&screenWidth, &screenHeight);
    const float clipLeft = m_Clip[0] * screenWidth, clipRight = m_Clip[2] * screenWidth;
    const float clipTop = m_Clip[1] * screenHeight, clipBottom = m_Clip[3] * screenHeight;
    const UiGlyph* first = nullptr;
    const UiGlyph* last = nullptr;
    for (const UiGlyph& record : m_Glyphs) {
        // Quads of missing glyphs stay at the screen's origin, as Layout does not move them, and
        // would stretch the box.
        if (record.m_Quad.m_Width == 0.0f) continue;
        if (!first) first = &record;
        last = &record;
    }
    if (!first) return;
    const float boxLeft = first->m_Quad.m_Left, boxTop = first->m_Quad.m_Top;
    const float boxRight = last->m_Quad.m_Left + last->m_Quad.m_Width;
    const float boxBottom = last->m_Quad.m_Top + last->m_Quad.m_Height;
    // A row wholly inside the clip goes out unchanged and one wholly outside is dropped; one that
    // crosses an edge is cut glyph by glyph below.
    if (boxLeft >= clipLeft && boxRight <= clipRight && boxTop >= clipTop &&
        boxBottom <= clipBottom) {
        for (const UiGlyph& record : m_Glyphs)
            if (record.m_pGlyph) QueueTextQuad(uitext::ToTextQuad(record.m_Quad, record.m_pMaterial));
        return;
    }
    if (boxRight < clipLeft || boxLeft > clipRight || boxBottom < clipTop || boxTop > clipBottom)
        return;
    const float lineHeight = screenHeight * m_Height;
    for (UiGlyph& record : m_Glyphs) {
        if (!record.m_pGlyph) continue;
        const ScreenQuad& quad = record.m_Quad;
        const float left = quad.m_Left, top = quad.m_Top;
        const float right = left + quad.m_Width, bottom = top + quad.m_Height;
        if (left >= clipLeft && right <= clipRight && top >= clipTop && bottom <= clipBottom) {
            QueueTextQuad(uitext::ToTextQuad(quad, record.m_pMaterial));
            continue;
        }
        // The width test protects the division for du; a glyph that merely touches an edge from
        // outside is dropped too.
        if (record.m_PixelWidth <= 0.0f || right <= clipLeft || left >= clipRight ||
            bottom <= clipTop || top >= clipBottom)
            continue;
        K_Vector2 uvTopLeft, uvTopRight, uvBottomLeft, uvBottomRight;
        quad.GetUV(&uvTopLeft, &uvTopRight, &uvBottomLeft, &uvBottomRight);
        const float u0 = uvTopLeft.x, u1 = uvTopRight.x, v0 = uvTopLeft.y, v1 = uvBottomLeft.y;
        const float newLeft = left < clipLeft ? clipLeft : left;
        const float newRight = right > clipRight ? clipRight : right;
        const float newTop = top < clipTop ? clipTop : top;
        const float newBottom = bottom > clipBottom ? clipBottom : bottom;
        // Texture distance per pixel, so a cut edge moves its texture coordinate in step. A glyph
        // 10 wide at 95 with the clip at 100 loses 5 pixels, and cu0 lies halfway between u0 and
        // u1.
        const float du = (u1 - u0) / record.m_PixelWidth;
        const float dv = lineHeight > 0.0f ? (v1 - v0) / lineHeight : 0.0f;
        const float cu0 = u0 + (newLeft - left) * du, cu1 = u0 + (newRight - left) * du;
        const float cv0 = v0 + (newTop - top) * dv, cv1 = v0 + (newBottom - top) * dv;
        // A separate quad, so the stored one stays whole for the next Draw.
        ScreenQuad clipped;
        clipped.SetRect(newLeft, newTop, newRight - newLeft, newBottom - newTop);
        clipped.SetColor(&m_Color);
        for (ScreenQuadVertex& vertex : clipped.m_Vertices) vertex.z = m_Depth;
        clipped.SetUV(K_Vector2(cu0, cv0), K_Vector2(cu1, cv0), K_Vector2(cu0, cv1),
                      K_Vector2(cu1, cv1));
        clipped.m_Clip = 0;
        clipped.m_pMaterial = quad.m_pMaterial;
        QueueTextQuad(uitext::ToTextQuad(clipped, record.m_pMaterial));
    }
}
