#pragma once
// A camera-facing textured square: a size, a colour (alpha included), a material (none: the
// colour alone) and a frame of texture corners, drawn centred at a point, turned to the camera
// by the rasterizer's billboard matrix, unlit and blended, without writing depth. The shots
// drawn as sprites use it. Main thread only.
#include "effects/QuadMesh.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_Material;
class UvAnimation;

class BillboardSprite {
public:
    static constexpr uint32_t kTriangleFrame = 1; // the frame is the corners' triangle alone

    BillboardSprite();

    void SetSize(float size) { m_Size = size; }
    void SetColor(const K_Color& colour) { m_Color = colour; }
    void SetMaterial(K_Material* pMaterial) { m_pMaterial = pMaterial; }
    // The six texture values: (u, v) of the frame's left-bottom, right-bottom and left-top
    // corners (the fourth completes the parallelogram), and the flags.
    void SetTexture(const float values[6], uint32_t flags);
    // The animation's current frame as the six values, with its descriptor's triangle flag.
    void SetTexture(const UvAnimation& animation);
    void Draw(const K_Vector3& centre) const;

    float GetSize() const { return m_Size; }
    const K_Color& GetColor() const { return m_Color; }
    K_Material* GetMaterial() const { return m_pMaterial; }
    const float* GetTextureValues() const { return m_Texture; }
    uint32_t GetFlags() const { return m_Flags; }
    // The four corners in QuadMesh's vertex order (left-bottom, right-bottom, right-top,
    // left-top) at the centre, as the last Draw placed them.
    void GetCorners(const K_Vector3& centre, K_Vector3 corners[4]) const;

private:
    float m_Size = 1.0f;
    K_Color m_Color;
    K_Material* m_pMaterial = nullptr;
    float m_Texture[6] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    uint32_t m_Flags = 0;
};
