/*
 * Turns a string into a row of upright textured quads and draws, measures and ray-tests it in the
 * interface view. SetText builds the quads with their advances and texture coordinates, then Place
 * sets their corners around the anchor, using the width SetText has just summed. A new font or
 * height therefore goes through SetText, while a new alignment needs only Place. The corners stay
 * in the text's own frame, and GetWorldMatrix carries them into the world at drawing or testing
 * time. AlignOffsets gives the box and the frame the same alignment that Place gives the quads, so
 * the two must change together.
 */
#include "screens/UiText3D.h"

#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/RasterTypes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/ViewFrustum.h"
#include "effects/DebugShapes.h"
#include "screens/K_Screen.h"
#include "screens/UiModel.h"
#include "screens/UiText.h"

#include <algorithm>

namespace ui_text3d {

constexpr uint32_t kSourceAlpha = 5;
constexpr uint32_t kInverseSourceAlpha = 6;
constexpr uint32_t kLineFvf = RasterFvf::kXyz | RasterFvf::kDiffuse;

// These three ranges are the jamo cells ComposeHangul hands out, counted from 0xAC00: the last
// initial is 151 (0xAC97), the last medial 235 (0xACEB), the last final 343 (0xAD57).
bool IsInitial(uint16_t code) { return code >= 0xAC00 && code <= 0xAC97; }
bool IsVowel(uint16_t code) { return code >= 0xAC98 && code <= 0xACEB; }
bool IsFinal(uint16_t code) { return code >= 0xACEC && code <= 0xAD57; }

// The member order has to match kLineFvf: position first, then the packed diffuse colour.
struct LineVertex {
    float x, y, z;
    uint32_t colour;
};

} // namespace ui_text3d

UiText3D::UiText3D() {
    m_FontSet = GetDefaultFontSet();
    PickFont();
}

// Leaves m_pFont null when the handle gives no set. The quads still belong to the previous font
// afterwards, so the setters follow this with SetText.
void UiText3D::PickFont() {
    const FontSet* set = GetFontSet(m_FontSet);
    m_pFont = set ? set->FindFont(m_FontSize) : nullptr;
}

int UiText3D::SetText(const K_String& text) {
    // The setters pass m_Text itself to force a rebuild, and that must not be copied onto itself.
    if (&text != &m_Text) m_Text.Copy(text);
    m_Glyphs.RemoveAll();
    m_Width = 0.0f;
    if (!m_pFont || !GetFontSet(m_FontSet)) return 0;
    // Without a usable height there is nothing to scale by, so the text stays empty with width 0,
    // yet this counts as success because a font exists.
    if (m_pFont->m_PixelHeight == 0 || !(m_Height > 0.0f)) return 1;
    // Frame units per font pixel. With height 0.5 and a 32-pixel font it is 0.015625, so a glyph
    // 16 pixels wide advances 0.25.
    const float s = m_Height / float(m_pFont->m_PixelHeight);
    const float space = m_Height * 0.2f;
    float pen = 0.0f;
    const char16_t* wide = m_Text.GetWide();
    const uint32_t length = wide ? m_Text.GetLength() : 0;
    for (uint32_t i = 0; i < length; ++i) {
        const uint16_t c = uint16_t(wide[i]);
        uint16_t pieces[3] = {c, 0, 0};
        uint32_t count = ComposeHangul(c, pieces);
        if (count == 0) count = 1;
        for (uint32_t p = 0; p < count; ++p) {
            UiGlyph3D quad;
            quad.m_Code = pieces[p];
            const K_Glyph* glyph = m_pFont->FindGlyph(pieces[p]);
            // A missing glyph still gets a quad, with zero advance and a null glyph. Draw skips
            // it, and its code still lets Place follow the pieces of a syllable.
            if (glyph) {
                quad.m_pGlyph = glyph;
                quad.m_Advance = s * glyph->m_PixelWidth;
                const float u0 = glyph->m_U, v0 = glyph->m_V;
                const float u1 = u0 + glyph->m_TextureWidth, v1 = v0 + m_pFont->m_GlyphTextureHeight;
                const float uv[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
                for (int k = 0; k < 4; ++k) {
                    quad.m_Vertices[k].u = uv[k][0];
                    quad.m_Vertices[k].v = uv[k][1];
                }
            }
            // The pieces of a syllable lie over one another, so only the last one moves the pen:
            // three pieces of advance 0.25 add 0.25, not 0.75. The space width must equal the one
            // in Place, or the alignment drifts from the measured width.
            if (p + 1 == count) pen += c == 0x20 ? space : quad.m_Advance;
            m_Glyphs.AddTail(quad);
        }
    }
    m_Width = pen;
    Place();
    return 1;
}

// The anchor is the frame's origin. A centred text of width 2 starts at x = -1, and one of height
// 0.5 aligned to the middle runs from z = 0.25 down to -0.25. An unknown alignment code leaves the
// corners as they were.
void UiText3D::Place() {
    float x0 = 0.0f, top = 0.0f;
    switch (m_HorizontalAlign) {
    case kAlignLeft: x0 = 0.0f; break;
    case kAlignRight: x0 = -m_Width; break;
    case kAlignCentre: x0 = -m_Width / 2.0f; break;
    default: return;
    }
    switch (m_VerticalAlign) {
    case kAlignTop: top = 0.0f; break;
    case kAlignBottom: top = m_Height; break;
    case kAlignMiddle: top = m_Height / 2.0f; break;
    default: return;
    }
    const float bottom = top - m_Height;
    float pen = 0.0f;
    for (auto* node = m_Glyphs.GetHeadNode(); node; node = node->m_pNext) {
        UiGlyph3D& quad = node->m_Data;
        const float left = x0 + pen, right = left + quad.m_Advance;
        const float xs[4] = {left, right, left, right};
        const float zs[4] = {top, top, bottom, bottom};
        for (int k = 0; k < 4; ++k) {
            quad.m_Vertices[k].x = xs[k];
            quad.m_Vertices[k].y = 0.0f;
            quad.m_Vertices[k].z = zs[k];
        }
        const uint16_t next = node->m_pNext ? node->m_pNext->m_Data.m_Code : 0;
        // Keeps the pen still between the pieces of one syllable, which are recognised by their
        // code ranges: 0xAC05 followed by 0xACA0 is an initial with its vowel, so both quads start
        // at the same x.
        const bool sameSyllable = node->m_pNext && ((ui_text3d::IsInitial(quad.m_Code) && ui_text3d::IsVowel(next)) ||
                                                    (ui_text3d::IsVowel(quad.m_Code) && ui_text3d::IsFinal(next)));
        if (!sameSyllable) pen += quad.m_Code == 0x20 ? m_Height * 0.2f : quad.m_Advance;
    }
}

void UiText3D::SetFontSet(FontSetHandle set) {
    m_FontSet = set;
    PickFont();
    SetText(m_Text);
}

void UiText3D::SetHeight(float height) {
    m_Height = height;
    PickFont();
    SetText(m_Text);
}

void UiText3D::SetFontSize(float fraction) {
    // A fraction of 1.5 becomes 1; a negative one or a NaN becomes 0, since the comparison fails
    // for both.
    m_FontSize = fraction > 0.0f ? std::min(fraction, 1.0f) : 0.0f;
    PickFont();
    SetText(m_Text);
}

void UiText3D::SetHorizontalAlign(uint32_t align) {
    if (align == m_HorizontalAlign) return;
    m_HorizontalAlign = align;
    Place();
}

void UiText3D::SetVerticalAlign(uint32_t align) {
    if (align == m_VerticalAlign) return;
    m_VerticalAlign = align;
    Place();
}

// Font, colour, alignment and placement are kept for the next SetText.
void UiText3D::Clear() {
    m_Text = K_String();
    m_Glyphs.RemoveAll();
    m_Width = 0.0f;
}

// The quads are taken over with their corners already placed, so no new layout is needed.
void UiText3D::Copy(const UiText3D& other) {
    m_Text.Copy(other.m_Text);
    m_FontSet = other.m_FontSet;
    m_Color = other.m_Color;
    m_Position = other.m_Position;
    m_Rotation = other.m_Rotation;
    m_Width = other.m_Width;
    m_Height = other.m_Height;
    m_FontSize = other.m_FontSize;
    m_Scale = other.m_Scale;
    m_HorizontalAlign = other.m_HorizontalAlign;
    m_VerticalAlign = other.m_VerticalAlign;
    m_pFont = other.m_pFont;
    m_Glyphs.RemoveAll();
    for (auto* node = other.m_Glyphs.GetHeadNode(); node; node = node->m_pNext)
        m_Glyphs.AddTail(node->m_Data);
}

K_Matrix UiText3D::GetWorldMatrix() const {
    const UiView& view = GetUiView();
    K_Quaternion rotation = view.m_Rotation;
    rotation.Multiply(m_Rotation);
    K_Matrix world(rotation);
    world.Scale(m_Scale);
    world.SetTranslation(UiViewPoint(view, m_Position));
    return world;
}

// Gives the centre of a w x h area relative to the anchor. Left-aligned text of width 2 has its
// centre at x = 1, top-aligned text of height 0.5 at z = -0.25.
void UiText3D::AlignOffsets(float w, float h, float* x, float* z) const {
    *x = m_HorizontalAlign == kAlignLeft ? w / 2.0f : m_HorizontalAlign == kAlignRight ? -w / 2.0f : 0.0f;
    *z = m_VerticalAlign == kAlignTop ? -h / 2.0f : m_VerticalAlign == kAlignBottom ? h / 2.0f : 0.0f;
}

K_OrientedBox UiText3D::GetBox(float w, float h) const {
    float x = 0.0f, z = 0.0f;
    AlignOffsets(w, h, &x, &z);
    K_OrientedBox box;
    box.SetCentreAndSize(K_Vector3(x, 0.0f, z), K_Vector3(w, 0.4f, h));
    box.Transform(GetWorldMatrix());
    return box;
}

// On a miss *hit is left untouched; hit may be null when only the answer matters.
int UiText3D::IntersectRayBox(const K_Vector3& origin, const K_Vector3& direction, float w, float h,
                              K_Vector3* hit) const {
    K_Vector3 at;
    if (!GetBox(w, h).IntersectRay(origin, direction, at)) return 0;
    if (hit) *hit = at;
    return 1;
}

int UiText3D::IntersectRay(const K_Vector3& origin, const K_Vector3& direction, K_Vector3* hit) const {
    return IntersectRayBox(origin, direction, m_Width, m_Height, hit);
}

int UiText3D::IsInFrustum(const ViewFrustum& frustum) const {
    const K_OrientedBox box = GetBox(m_Width, m_Height);
    return frustum.TestOrientedBox(&box);
}

void UiText3D::DrawBox(const K_Color& colour) const {
    const K_OrientedBox box = GetBox(m_Width, m_Height);
    // The box is already in the world, so its own centre and rotation form the matrix here;
    // applying GetWorldMatrix would transform it twice.
    const K_Matrix world(box.m_Centre, box.m_Rotation);
    Rasterizer::SetWorldMatrix(&world);
    DrawDebugBox(box.m_HalfExtents.x * 2.0f, box.m_HalfExtents.y * 2.0f, box.m_HalfExtents.z * 2.0f,
                 colour);
}

void UiText3D::GetWorldPosition(K_Vector3* out) const {
    if (out) GetWorldMatrix().GetTranslation(*out);
}

// Lighting is left on: the next 3-D control sets what it needs.
uint32_t UiText3D::Draw() {
    if (m_Glyphs.GetCount() == 0) return 0;
    RasterizerSlots& table = RasterizerFuncTable;
    const int blend = table.GetAlphaBlend ? table.GetAlphaBlend() : 0;
    const int test = table.GetAlphaTest ? table.GetAlphaTest() : 0;
    if (table.SetAlphaBlend) table.SetAlphaBlend(1, ui_text3d::kSourceAlpha, ui_text3d::kInverseSourceAlpha);
    if (table.SetAlphaTest) table.SetAlphaTest(0, 0.0f);
    if (table.SetLighting) table.SetLighting(1, 0);
    const K_Matrix world = GetWorldMatrix();
    Rasterizer::SetWorldMatrix(&world);

    // One pair of buffers serves the Draw calls of all texts, so two must not run at the same
    // time.
    static UiText3DVertex s_Vertices[kQuadsPerBatch * 4];
    static uint16_t s_Indices[kQuadsPerBatch * 6];
    uint32_t pending = 0, batches = 0;
    MaterialHandle page = nullptr;
    K_Material* pMaterial = nullptr;
    K_Color saved;
    auto flush = [&]() {
        if (pending == 0) return;
        if (table.DrawIndexedTriangleList)
            table.DrawIndexedTriangleList(s_Vertices, pending * 4, RasterFvf::kNormalTex1, s_Indices,
                                          pending * 6);
        ++batches;
        pending = 0;
    };
    for (auto* node = m_Glyphs.GetHeadNode(); node; node = node->m_pNext) {
        const UiGlyph3D& quad = node->m_Data;
        if (!quad.m_pGlyph) continue;
        // Makes room before the buffers overflow: 250 quads on one font page go out as 100, 100
        // and 50.
        if (pending == kQuadsPerBatch) flush();
        // The first test makes the first drawable quad load its material even if its page handle
        // is null, which would otherwise equal the initial page.
        if (batches + pending == 0 || quad.m_pGlyph->m_pFontMaterial != page) {
            // Queued quads belong to the old page and must go out before another material is
            // applied. The old material then gets its diffuse colour back, because saved holds
            // only one colour at a time.
            flush();
            if (pMaterial) pMaterial->m_Diffuse = saved;
            page = quad.m_pGlyph->m_pFontMaterial;
            pMaterial = MaterialCache::GetMaterial(page);
            if (pMaterial) {
                saved = pMaterial->m_Diffuse;
                pMaterial->m_Diffuse = m_Color;
                if (table.ApplyMaterial) table.ApplyMaterial(pMaterial);
            }
        }
        const uint16_t b = uint16_t(pending * 4);
        for (int k = 0; k < 4; ++k) s_Vertices[b + k] = quad.m_Vertices[k];
        // Two triangles with the same winding over corners stored top left, top right, bottom
        // left, bottom right. The quad at pending 3 has b = 12 and gives 12, 13, 14 and 13, 15,
        // 14.
        const uint16_t order[6] = {0, 1, 2, 1, 3, 2};
        for (int k = 0; k < 6; ++k) s_Indices[pending * 6 + uint32_t(k)] = uint16_t(b + order[k]);
        ++pending;
    }
    flush();
    // The material comes from the cache, so the text's colour must not stay in it after drawing.
    if (pMaterial) pMaterial->m_Diffuse = saved;
    if (table.SetAlphaBlend) table.SetAlphaBlend(blend, ui_text3d::kSourceAlpha, ui_text3d::kInverseSourceAlpha);
    if (table.SetAlphaTest) table.SetAlphaTest(test, 0.0f);
    return batches;
}

void UiText3D::DrawFrame(const K_Color& colour, float w, float h) const {
    RasterizerSlots& table = RasterizerFuncTable;
    float x = 0.0f, z = 0.0f;
    AlignOffsets(w, h, &x, &z);
    const float l = x - w / 2.0f, r = x + w / 2.0f, b = z - h / 2.0f, t = z + h / 2.0f;
    // The first corner is repeated as the fifth point to close the strip.
    const ui_text3d::LineVertex strip[5] = {{l, 0.0f, t, colour.packed}, {r, 0.0f, t, colour.packed},
                                            {r, 0.0f, b, colour.packed}, {l, 0.0f, b, colour.packed},
                                            {l, 0.0f, t, colour.packed}};
    const K_Matrix world = GetWorldMatrix();
    Rasterizer::SetWorldMatrix(&world);
    const int lighting = table.GetLighting ? table.GetLighting() : 0;
    // Lighting and texturing are switched off so that the lines show their vertex colour; the
    // lighting state is put back afterwards.
    if (table.SetLighting) table.SetLighting(0, 0);
    if (table.ResetTextureStages) table.ResetTextureStages();
    if (table.DrawLineStrip) table.DrawLineStrip(strip, 5, ui_text3d::kLineFvf);
    if (table.SetLighting) table.SetLighting(lighting, 0);
}
