/*
 * Keeps the player colours and makes textures recoloured with them on demand. Init reads the
 * colours and, for a clan-5 game with a rasterizer, that clan's textures and materials.
 * GetColoredTexture forms a per-team name and GetCachedTexture looks it up, creating the texture
 * only on a miss. FillRecoloured then supplies the pixels, reading the cache entry and the global
 * colour table, so colours must be in place before textures are requested. BindTeamTexture puts a
 * result on a model's material just before drawing.
 */
#include "render/TeamColors.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/K_Material.h"
#include "database/DatLoader.h"
#include "models/ModelInstance.h"
#include "world/GameGlobals.h"

#include <cstdio>
#include <string>

TeamColors gTeamColors;

namespace kteam_colors {

constexpr int kTextureFlags = 1024;
constexpr uint32_t kColorCount = 8;
constexpr int kClanRowsB = 200; // rows 200-203
constexpr int kClanRowsA = 204; // rows 204-207

// "Textures\<folder>\<file>" of a Data_Materials row; empty without the row.
K_String MaterialTextureName(int row) {
    K_String name;
    const Data_Materials* pRow = gDatLoader.FindMaterialsRecord(row);
    if (!pRow || pRow->m_FileName.IsEmpty()) return name;
    const char* folder = pRow->m_Folder.GetNarrow();
    const char* file = pRow->m_FileName.GetNarrow();
    std::string text = "Textures\\";
    if (folder && *folder) text += std::string(folder) + "\\";
    text += file ? file : "";
    name.SetNarrow(text.c_str());
    return name;
}

// The material of a row: its file name with the extension replaced by ".mat".
MaterialHandle MaterialOfRow(int row) {
    const Data_Materials* pRow = gDatLoader.FindMaterialsRecord(row);
    if (!pRow || pRow->m_FileName.IsEmpty()) return nullptr;
    std::string file = pRow->m_FileName.GetNarrow() ? pRow->m_FileName.GetNarrow() : "";
    // Only the last dot counts: "a.b.tga" becomes "a.b.mat", and a name without a dot simply gains
    // ".mat". The row's folder is not used here, unlike for the texture name.
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos) file.erase(dot);
    K_String name;
    name.SetNarrow((file + ".mat").c_str());
    return MaterialCache::FindOrLoad(name, nullptr, 0);
}

} // namespace kteam_colors

TeamColors::TeamColors() = default;

void TeamColors::Init(int clan5InGame) {
    using namespace kteam_colors;
    // A repeated Init starts from nothing: the recoloured textures are dropped too, since they
    // were filled from the old colours.
    Release();
    m_pColors = new K_Color[kColorCount];
    for (uint32_t i = 0; i < kColorCount; ++i) {
        const Data_TeamColors* pRow = gDatLoader.FindTeamColorsRecord(int(i));
        // A missing row gives opaque black, so all eight entries are valid even with incomplete
        // data.
        m_pColors[i] = pRow ? K_Color(pRow->m_Red, pRow->m_Green, pRow->m_Blue, 1.0f)
                            : K_Color(0.0f, 0.0f, 0.0f, 1.0f);
    }
    // The clan-5 parts are textures: a game without a rasterizer (headless) keeps the colours only.
    if (!clan5InGame || !Rasterizer::IsReady()) return;
    // The call returns the previous setting, which is put back after the loop so that other loads
    // keep theirs.
    const int dds = K_TextureMgr::SetDdsExtension(0);
    for (int i = 0; i < 4; ++i) {
        const K_String a = MaterialTextureName(kClanRowsA + i);
        const K_String b = MaterialTextureName(kClanRowsB + i);
        m_ClanTexturesA[i] = a.IsEmpty() ? nullptr : K_TextureMgr::Load(a, kTextureFlags);
        m_ClanTexturesB[i] = b.IsEmpty() ? nullptr : K_TextureMgr::Load(b, kTextureFlags);
        m_ClanMaterialsA[i] = MaterialOfRow(kClanRowsA + i);
        m_ClanMaterialsB[i] = MaterialOfRow(kClanRowsB + i);
    }
    K_TextureMgr::SetDdsExtension(dds);
}

void TeamColors::Release() {
    delete[] m_pColors;
    m_pColors = nullptr;
    // A recoloured texture's fill callback points at its cache entry, and the device calls it
    // again whenever it is re-created: the textures go with their entries.
    for (auto* pNode = m_Cache.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data.m_Texture) K_TextureMgr::Release(pNode->m_Data.m_Texture);
    // The entries go only after their textures, because a live texture still holds a pointer to
    // its entry.
    m_Cache.RemoveAll();
    for (int i = 0; i < 4; ++i) {
        m_ClanTexturesA[i] = m_ClanTexturesB[i] = nullptr;
        m_ClanMaterialsA[i] = m_ClanMaterialsB[i] = nullptr;
    }
}

// The pointer leads into the array that Release deletes, so callers must not keep it across
// Release or another Init.
const K_Color* TeamColors::GetColor(int32_t index) const {
    if (!m_pColors || index < 0 || index >= int32_t(kteam_colors::kColorCount))
        return &K_Color::Black;
    return &m_pColors[index];
}

K_TextureHandle TeamColors::GetColoredTexture(const K_String& baseName, int32_t team) {
    if (baseName.IsEmpty()) return nullptr;
    char suffix[16];
    // Team 3 gives "_003". FillRecoloured cuts exactly four characters off the end to find the
    // base file, so the two must change together.
    std::snprintf(suffix, sizeof suffix, "_%03d", int(team));
    K_String name = baseName;
    K_String tail;
    tail.SetNarrow(suffix);
    name += tail;
    return GetCachedTexture(name, team);
}

K_TextureHandle TeamColors::GetCachedTexture(const K_String& name, int32_t team) {
    if (team == -1) return nullptr;
    for (auto* pNode = m_Cache.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data.m_Team == team && pNode->m_Data.m_Name.IsEqual(name))
            return pNode->m_Data.m_Texture;
    // The entry exists before the texture: the fill callback reads it.
    auto* pNode = m_Cache.AddTail(TeamTextureKey{name, team, nullptr});
    K_TextureMgr::LoadHook load;
    K_TextureMgr::PostLoadHook postLoad;
    K_TextureMgr::PreReleaseHook preRelease;
    K_TextureMgr::GetHooks(&load, &postLoad, &preRelease);
    // The manager's load hooks are taken out while this texture is created and put back
    // afterwards, so they do not act on the recoloured copy.
    K_TextureMgr::SetHooks(nullptr, nullptr, nullptr);
    const int dds = K_TextureMgr::SetDdsExtension(0);
    pNode->m_Data.m_Texture =
        K_TextureMgr::Create(name, FillRecoloured, &pNode->m_Data, kteam_colors::kTextureFlags);
    K_TextureMgr::SetDdsExtension(dds);
    K_TextureMgr::SetHooks(load, postLoad, preRelease);
    // If creation gave null, the entry stays with a null texture, and later requests for the same
    // name and team return null without another try.
    return pNode->m_Data.m_Texture;
}

int TeamColors::FillRecoloured(TextureDesc* pDesc, void* pUserData) {
    const TeamTextureKey& key = *static_cast<const TeamTextureKey*>(pUserData);
    const uint32_t length = key.m_Name.GetLength();
    if (length < 4) return 0;
    K_String base = key.m_Name;
    base.Remove(int(length - 4), 4);
    if (K_TextureMgr::ReadTga(base, pDesc) != kRasterOk || !pDesc->m_pPixels) return 0;
    const K_Color& c = *gTeamColors.GetColor(key.m_Team);
    const uint32_t colour = (uint32_t(c.r * 255.0f) << 24) | (uint32_t(c.g * 255.0f) << 16) |
                            (uint32_t(c.b * 255.0f) << 8);
    const uint64_t count = uint64_t(pDesc->m_Width) * pDesc->m_Height;
    for (uint64_t i = 0; i < count; ++i) {
        // Pixels hold red, green and blue in the upper three bytes and alpha in the lowest. With
        // the colour (1, 0.5, 0) the packed value is 0xFF7F0000, so a marked pixel 0x00000080
        // becomes 0xFF7F0080 and keeps its alpha.
        uint32_t& pixel = pDesc->m_pPixels[i];
        if (!(pixel & 0xFFFFFF00u)) pixel = colour | (pixel & 0xFFu);
    }
    return 1;
}

void BindTeamTexture(ModelInstance& model, K_TextureHandle team) {
    K_Material* pMaterial = model.GetMaterial();
    if (!pMaterial) return;
    const K_TextureHandle skin = model.GetTexture();
    // Both textures are needed for the two-stage set-up; a team texture without a skin takes the
    // path below.
    if (skin && team) {
        pMaterial->SetTextures(skin, team);
        return;
    }
    // The second stage a team texture used before is emptied, and the skin alone goes back on the
    // first with its own set-up.
    pMaterial->SetStageHandle(nullptr, 1);
    pMaterial->SetTexture(skin);
}
