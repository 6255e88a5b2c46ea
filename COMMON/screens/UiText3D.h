#pragma once
// A line of text standing upright in the interface camera's frame (x right, y away from the
// viewer, z up), drawn as textured quads in a screen's 3-D pass: the text of the 3-D label.
// One quad a glyph image (a Hangul syllable gives up to three jamo quads, composed as the 2-D
// text composes them). The font is picked from a font set by a screen-height fraction; the
// text's size in the frame is its height.
#include "k_standard/K_Color.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "screens/K_Font.h"

#include <cstdint>

class ViewFrustum;

// XYZ | NORMAL | TEX1: position, normal, texture u and v.
struct UiText3DVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float nx = 0.0f, ny = -1.0f, nz = 0.0f; // facing the viewer
    float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(UiText3DVertex) == 32, "the 32-byte vertex layout");

struct UiGlyph3D {
    float m_Advance = 0.0f;             // frame units
    const K_Glyph* m_pGlyph = nullptr;  // null when the font lacks the character
    uint16_t m_Code = 0;                // the character, or the jamo cell of a syllable's part
    UiText3DVertex m_Vertices[4];       // top left, top right, bottom left, bottom right
};

class UiText3D {
public:
    static constexpr uint32_t kQuadsPerBatch = 100;
    enum : uint32_t { kAlignCentre = 0, kAlignLeft = 1, kAlignRight = 2 };         // horizontal
    enum : uint32_t { kAlignMiddle = 0, kAlignTop = 1, kAlignBottom = 2 };         // vertical

    UiText3D();
    UiText3D(const UiText3D&) = delete;
    UiText3D& operator=(const UiText3D&) = delete;

    // Rebuilds the quads; 0 without a font (the text is kept).
    int SetText(const K_String& text);
    void SetFontSet(FontSetHandle set);
    void SetHeight(float height);
    void SetFontSize(float fraction); // clamped to 0..1
    void SetHorizontalAlign(uint32_t align);
    void SetVerticalAlign(uint32_t align);
    void Clear();
    void Copy(const UiText3D& other);

    // Rotation from the camera's rotation times the text's, scale before it, translation the
    // position's world point.
    K_Matrix GetWorldMatrix() const;
    // The w x h box around the anchor, moved by the alignments, 0.4 deep, in the world.
    K_OrientedBox GetBox(float w, float h) const;
    int IntersectRay(const K_Vector3& origin, const K_Vector3& direction, K_Vector3* hit) const;
    int IntersectRayBox(const K_Vector3& origin, const K_Vector3& direction, float w, float h,
                        K_Vector3* hit) const;
    int IsInFrustum(const ViewFrustum& frustum) const;
    void DrawBox(const K_Color& colour) const;
    void GetWorldPosition(K_Vector3* out) const;
    // Returns the number of batches drawn.
    uint32_t Draw();
    void DrawFrame(const K_Color& colour, float w, float h) const;

    uint32_t GetQuadCount() const { return m_Glyphs.GetCount(); }
    const K_Font* GetFont() const { return m_pFont; }

    K_String m_Text;
    FontSetHandle m_FontSet = nullptr;
    K_Color m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    K_Vector3 m_Position;
    K_Quaternion m_Rotation;
    float m_Width = 0.0f;
    float m_Height = 0.5f;
    float m_FontSize = 0.05f;
    K_Vector3 m_Scale{1.0f, 1.0f, 1.0f};
    uint32_t m_HorizontalAlign = kAlignCentre;
    uint32_t m_VerticalAlign = kAlignMiddle;
    const K_Font* m_pFont = nullptr;
    K_List<UiGlyph3D> m_Glyphs{32, 32};

private:
    void PickFont();
    void Place();
    void AlignOffsets(float w, float h, float* x, float* z) const;
};
