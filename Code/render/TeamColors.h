#pragma once
// The eight player colours of the game and the textures recoloured with them: a unit's or
// building's texture whose marked pixels (the three colour bytes zero) take the owner's colour.
// One global object (gTeamColors), made ready by the world set-up; units, buildings, the
// interface and saved-game pictures ask it by colour index. With a clan-5 player in the game it
// also holds that clan's eight special textures and materials (Data_Materials rows 200-207).
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"

#include <cstdint>

class ModelInstance;

struct TeamTextureKey {
    K_String m_Name;     // base name + "_%03d" of the team index
    int32_t m_Team = -1; // -1 none
    K_TextureHandle m_Texture = nullptr;
};

class TeamColors {
public:
    TeamColors();
    ~TeamColors() { Release(); }
    TeamColors(const TeamColors&) = delete;
    TeamColors& operator=(const TeamColors&) = delete;

    // Colours from Data_TeamColors rows 0..7 (alpha 1); the clan-5 textures and materials only
    // when clan5InGame is set.
    void Init(int clan5InGame);
    void Release();
    // Black outside 0..7 and before Init.
    const K_Color* GetColor(int32_t index) const;
    // Null for an empty name or a team of -1; the same texture for the same name and team.
    K_TextureHandle GetColoredTexture(const K_String& baseName, int32_t team);
    K_TextureHandle GetCachedTexture(const K_String& name, int32_t team);
    uint32_t GetCacheCount() const { return m_Cache.GetCount(); }

    K_TextureHandle m_ClanTexturesA[4] = {}; // rows 204-207
    K_TextureHandle m_ClanTexturesB[4] = {}; // rows 200-203
    MaterialHandle m_ClanMaterialsA[4] = {};
    MaterialHandle m_ClanMaterialsB[4] = {};

private:
    static int FillRecoloured(TextureDesc* pDesc, void* pUserData);

    K_Color* m_pColors = nullptr; // 8, null before Init
    K_List<TeamTextureKey> m_Cache;
};

extern TeamColors gTeamColors;

// Binds a drawn model's own texture (its skin) on its material, with a team texture under it
// when one is given (the team texture's marked pixels carry the owner's colour; its other pixels
// are white and leave the skin as it is). A model's material is shared by every instance of the
// model, so each instance binds its own textures right before it draws.
void BindTeamTexture(ModelInstance& model, K_TextureHandle team);
