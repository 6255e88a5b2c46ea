#pragma once
// The textured box around the camera that a level script can switch on: drawn first in the 3-D
// scene, just beyond the near plane, so that everything drawn later covers it. One global
// object (gSkyBox).
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "effects/CubeMesh.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Vector.h"

class SkyBox {
public:
    SkyBox() = default;
    ~SkyBox() { Release(); }
    SkyBox(const SkyBox&) = delete;
    SkyBox& operator=(const SkyBox&) = delete;

    // "SkyBoxMaterial" (diffuse white) and "Sky.tga" as the default and current texture.
    void Init();
    void Release();
    int SetEnabled(int enabled); // the previous flag; Init first when not yet done
    int IsEnabled() const { return m_Enabled; }
    void SetTexture(K_TextureHandle texture) { m_CurrentTexture = texture; }
    int SetTextureByName(const K_String& name); // "tga" added without an extension; 1 loaded
    void SetColor(const K_Color& color) { m_Box.SetColor(color); }
    // The box centred on the game camera's eye; for the script camera also turned about the
    // vertical by acos(forward.y), forward being its normalised horizontal forward axis.
    void DrawForGameCamera(const K_Vector3& eye);
    void DrawForScriptCamera(const K_Vector3& eye, const K_Vector3& forward);

    K_TextureHandle GetCurrentTexture() const { return m_CurrentTexture; }
    K_TextureHandle GetDefaultTexture() const { return m_DefaultTexture; }
    const CubeMesh& GetBox() const { return m_Box; }

private:
    void Draw(const K_Matrix& world);

    int m_Initialised = 0;
    int m_Enabled = 0;
    CubeMesh m_Box;
    K_TextureHandle m_DefaultTexture = nullptr;
    K_TextureHandle m_CurrentTexture = nullptr;
    MaterialHandle m_Material = nullptr;
};

extern SkyBox gSkyBox;
