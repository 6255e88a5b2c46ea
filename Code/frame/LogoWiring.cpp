// The logo screens' answers in the running program.
#include "frame/LogoWiring.h"

#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/ScreenQuad.h"
#include "frame/GameApp.h"
#include "frontend/LogoScreens.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "models/ModelInstance.h"
#include "screens/K_Screen.h"
#include "screens/ScreenModel.h"

#include <cstdint>

namespace logo_wiring {

constexpr float kPi = 3.14159265358979f;

// The first model control of the screen, as the logos animate it.
ModelInstance* ModelOf(K_Screen* screen) {
    if (!screen) return nullptr;
    for (auto* node = screen->m_TypeLists[10].GetHeadNode(); node; node = node->m_pNext)
        if (auto* model = dynamic_cast<ScreenModel*>(node->m_Data); model && model->m_Element.HasModel())
            return &model->m_Element.m_Model;
    return nullptr;
}

class FrameLogoSeams : public LogoScreens::LogoSeams {
public:
    // The logo projection: a 2 x atan(13 / 60) field of view at the screen's aspect, the eye 60
    // away on the -y side looking at the origin, z up; a white light of full strength. What was set before comes
    // back when the logos end.
    void BeginLogos() override {
        m_bSaved = 0;
        if (Rasterizer::IsReady() && RasterizerFuncTable.GetScreenSize) {
            Rasterizer::GetCameraRecord(m_Camera);
            Rasterizer::GetPerspectiveRecord(m_Perspective);
            m_bSaved = 1;
            uint32_t width = 0, height = 0;
            RasterizerFuncTable.GetScreenSize(&width, &height);
            const float aspect = width && height ? float(width) / float(height) : 4.0f / 3.0f;
            Rasterizer::SetPerspective(nullptr, 2.0f * K_Atan2F(13.0f, 60.0f), aspect, 1.0f, 1000.0f);
            // 0.001 degrees above the ground plane: K_Spherical counts its angle from the z axis.
            // (Counted from z, the eye stood straight above the origin, along the up vector,
            // and the view held nothing: every logo drew black.)
            K_Spherical spherical;
            spherical.radius = 60.0f;
            spherical.azimuth = -90.0f * kPi / 180.0f;
            spherical.polar = (90.0f - 0.001f) * kPi / 180.0f;
            K_Vector3 eye;
            eye.SetSpherical(spherical);
            const K_Vector3 target(0.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
            Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
        }
        m_Light = K_LightMgr::CreateLight();
        if (K_Light* pLight = K_LightMgr::GetLight(m_Light)) {
            const K_Color white(1.0f, 1.0f, 1.0f, 1.0f);
            pLight->SetAmbient(&white, 1.0f);
            K_LightMgr::EnableLight(m_Light, 1);
        }
    }
    void EndLogos() override {
        if (m_Light) {
            K_LightMgr::EnableLight(m_Light, 0);
            K_LightMgr::DestroyLight(m_Light);
            m_Light = nullptr;
        }
        // Before any projection was set the record is empty: nothing to go back to.
        const float* p = m_Perspective;
        if (m_bSaved && Rasterizer::IsReady() && p[0] > 0.0f && p[1] > 0.0f && p[2] > 0.0f && p[3] > p[2]) {
            Rasterizer::SetPerspectiveRecord(nullptr, m_Perspective);
            Rasterizer::SetCameraLookAtRecord(nullptr, m_Camera);
        }
        m_bSaved = 0;
    }
    // A quit request (the window closed, a TERM) ends the logos as a deactivation does.
    int IsActive() override {
        return gGameApp.GetState() != kAppStateQuit && LogoScreens::LogoSeams::IsActive();
    }
    // Alpha blending (source alpha, inverse source alpha) throughout, alpha test and depth writes
    // as the logo asks; restored as they were.
    void SetRenderStates(int alphaTest, float reference, int depthWrites) override {
        RasterizerSlots& table = RasterizerFuncTable;
        if (!table.SetAlphaBlendEx || !table.SetAlphaTest || !table.SetZWrite) return;
        m_bStates = 1;
        m_BlendWas = table.SetAlphaBlendEx(1, &m_SourceWas, &m_DestinationWas, 5, 6);
        m_AlphaTestWas = table.SetAlphaTest(alphaTest, reference);
        m_DepthWritesWas = table.SetZWrite(depthWrites);
    }
    void RestoreRenderStates() override {
        RasterizerSlots& table = RasterizerFuncTable;
        if (!m_bStates || !table.SetAlphaBlend || !table.SetAlphaTest || !table.SetZWrite) return;
        m_bStates = 0;
        table.SetAlphaBlend(m_BlendWas, m_SourceWas, m_DestinationWas);
        table.SetAlphaTest(m_AlphaTestWas, 0.0f);
        table.SetZWrite(m_DepthWritesWas);
    }
    // The model's parts are its child models; a part it lacks is skipped.
    int GetPartCount(K_Screen* screen) override {
        ModelInstance* pModel = ModelOf(screen);
        return pModel ? pModel->GetChildModelCount() : 0;
    }
    void SetPartVisible(K_Screen* screen, int part, int visible) override {
        ModelInstance* pModel = ModelOf(screen);
        if (pModel && part >= 0 && part < pModel->GetChildModelCount()) pModel->SetChildModel(1, part, visible);
    }
    void SetPartAlpha(K_Screen* screen, int part, float alpha) override {
        ModelInstance* pModel = ModelOf(screen);
        ModelInstance* pPart = pModel ? pModel->GetChildInstance(part) : nullptr;
        if (pPart) pPart->SetAlpha(0, alpha);
    }
    // The partner logo: its texture from the program's Textures folder on its own material.
    int LoadPartnerLogo() override {
        if (!Rasterizer::IsReady()) return 0;
        K_String path = gGameApp.GetProgramDir();
        path.AddTrailingBackslash();
        path += "Textures\\Pellmark_Logo.tga";
        m_Texture = K_TextureMgr::Load(path, 0);
        // Its own material file when the game has one, else a plain material for the texture.
        K_String name;
        name.SetNarrow("Pellmark_Logo_Mat");
        m_Material = MaterialCache::FindOrLoad(name, nullptr, 0);
        K_Material* pMaterial = MaterialCache::GetMaterial(m_Material);
        if (!m_Texture || !pMaterial) {
            ReleasePartnerLogo();
            return 0;
        }
        pMaterial->SetTexture(m_Texture);
        return 1;
    }
    // A square of 0.4 screen heights, centred across, 0.3 heights down, on a grey clear.
    void DrawPartnerLogo(float alpha, float grey) override {
        RasterizerSlots& table = RasterizerFuncTable;
        if (!table.Clear || !table.GetScreenSize) return;
        uint32_t width = 0, height = 0;
        table.GetScreenSize(&width, &height);
        const K_Color clear(grey, grey, grey, 1.0f);
        table.Clear(3, &clear);
        table.BeginScene();
        if (K_Material* pMaterial = MaterialCache::GetMaterial(m_Material)) {
            // Blended by the quad's alpha (the fade), as it was before.
            uint32_t source = 0, destination = 0;
            const int blend = table.SetAlphaBlendEx ? table.SetAlphaBlendEx(1, &source, &destination, 5, 6) : 0;
            const float side = 0.4f * float(height);
            const K_Color tint(1.0f, 1.0f, 1.0f, alpha);
            ScreenQuad::DrawQuad((float(width) - side) * 0.5f, 0.3f * float(height), side, side, pMaterial, 0,
                                 tint.packed, 0.0f);
            if (table.SetAlphaBlendEx && table.SetAlphaBlend) table.SetAlphaBlend(blend, source, destination);
        }
        table.EndScene();
        table.Present();
    }
    void ReleasePartnerLogo() override {
        if (m_Material) MaterialCache::Release(m_Material);
        if (m_Texture) K_TextureMgr::Release(m_Texture);
        m_Material = nullptr;
        m_Texture = nullptr;
    }

private:
    float m_Camera[9] = {};
    float m_Perspective[4] = {};
    int m_bSaved = 0;
    LightHandle m_Light = nullptr;
    int m_bStates = 0;
    int m_BlendWas = 0, m_AlphaTestWas = 0, m_DepthWritesWas = 1;
    uint32_t m_SourceWas = 0, m_DestinationWas = 0;
    K_TextureHandle m_Texture = nullptr;
    MaterialHandle m_Material = nullptr;
};
FrameLogoSeams sSeams;
LogoScreens::LogoSeams* sPrevious = nullptr;

} // namespace logo_wiring

void InstallLogoWiring() {
    using namespace logo_wiring;
    if (&LogoScreens::GetLogoSeams() == &sSeams) return;
    sPrevious = LogoScreens::SetLogoSeams(&sSeams);
}

void RemoveLogoWiring() {
    using namespace logo_wiring;
    if (&LogoScreens::GetLogoSeams() != &sSeams) return;
    LogoScreens::SetLogoSeams(sPrevious);
    sPrevious = nullptr;
}
