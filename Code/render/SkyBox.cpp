/*
 * Draws a textured box around the camera while a script has it switched on. SetEnabled loads the
 * material and default texture on first use, the two camera entry points build a world matrix
 * centred on the eye, and Draw applies the current texture and sizes the box from the near plane.
 * The box moves with the eye, so it shows no parallax.
 */
#include "render/SkyBox.h"

#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/Rasterizer.h"

#include <cmath>

SkyBox gSkyBox;

namespace ksky_box {
constexpr int kTextureFlags = 1024;
} // namespace ksky_box

void SkyBox::Init() {
    K_String name;
    name.SetNarrow("SkyBoxMaterial");
    m_Material = MaterialCache::FindOrLoad(name, nullptr, 0);
    if (K_Material* pMaterial = MaterialCache::GetMaterial(m_Material)) {
        pMaterial->m_Changed = 1;
        pMaterial->m_Diffuse = K_Color(1.0f, 1.0f, 1.0f, pMaterial->m_Diffuse.a);
    }
    name.SetNarrow("Sky.tga");
    m_DefaultTexture = m_CurrentTexture = K_TextureMgr::Load(name, ksky_box::kTextureFlags);
    m_Box.SetMaterial(m_Material);
    m_Initialised = 1;
}

void SkyBox::Release() {
    // The validity check skips a texture that the manager no longer knows.
    if (m_DefaultTexture && K_TextureMgr::IsValid(m_DefaultTexture))
        K_TextureMgr::Release(m_DefaultTexture);
    m_DefaultTexture = m_CurrentTexture = nullptr;
    m_Material = nullptr;
    m_Box.SetMaterial(nullptr);
    m_Initialised = m_Enabled = 0;
}

int SkyBox::SetEnabled(int enabled) {
    if (!m_Initialised) Init();
    const int previous = m_Enabled;
    m_Enabled = enabled ? 1 : 0;
    return previous;
}

int SkyBox::SetTextureByName(const K_String& name) {
    K_String file = name;
    if (!file.HasExtension()) file += ".tga";
    K_TextureHandle texture = K_TextureMgr::Load(file, ksky_box::kTextureFlags);
    // A failed load keeps the texture in use.
    if (!texture) return 0;
    m_CurrentTexture = texture;
    return 1;
}

void SkyBox::DrawForGameCamera(const K_Vector3& eye) {
    if (!m_Enabled) return;
    K_Matrix world;
    world.SetIdentity();
    world.SetTranslation(eye);
    Draw(world);
}

void SkyBox::DrawForScriptCamera(const K_Vector3& eye, const K_Vector3& forward) {
    if (!m_Enabled) return;
    K_Vector3 f(forward.x, forward.y, 0.0f);
    // The height is dropped first, so pitch does not affect the turn. A forward of (0, 1) gives
    // angle 0, and (1, 0) gives a quarter turn.
    f.Normalize();
    // acos of a value rounded just past 1 would be NaN.
    const float y = f.y > 1.0f ? 1.0f : (f.y < -1.0f ? -1.0f : f.y);
    K_Matrix world;
    world.SetIdentity();
    world.SetRotationAxisAngle(0.0f, 0.0f, 1.0f, std::acos(y));
    world.SetTranslation(eye);
    Draw(world);
}

void SkyBox::Draw(const K_Matrix& world) {
    K_Material* pMaterial = MaterialCache::GetMaterial(m_Material);
    if (pMaterial) pMaterial->SetTexture(m_CurrentTexture ? m_CurrentTexture : m_DefaultTexture);
    Rasterizer::SetWorldMatrix(&world);
    float params[4] = {};
    Rasterizer::GetPerspectiveRecord(params); // fov, aspect, near, far
    m_Box.SetMaterial(m_Material);
    // Read at each draw, so the box follows a changed near plane: near 1 gives size 2.
    m_Box.SetSize(params[2] + 1.0f);
    m_Box.Draw();
}
