/*
 * Connects the weather to its drawing side: the weather calls these functions through a table of
 * hooks, and they pass the work on to gWeatherEffects, the cloud layers and the light manager.
 * InstallWeatherPresentation stores the detail level before it hands over the table, because the
 * cloud set-up reads it. RemoveWeatherPresentation takes the table back before it releases what
 * the hooks use.
 */
#include "render/WeatherPresentation.h"

#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "effects/ParticleModule.h"
#include "render/CloudLayers.h"
#include "render/WeatherEffects.h"
#include "world/Weather.h"

namespace kweather_presentation {

uint32_t s_GlobalLod = 0;
CloudLayers s_Clouds;

// The effects' texture group: the precipitation's textures go with theirs.
constexpr int kEffectTextureCategory = 3;

// The record names the system; its file is "<name>.particle" in the program folder's "Effects"
// folder, loaded once and shared. A missing file leaves the level without precipitation.
void InitPrecipitation(const K_String& systemName) {
    const ParticleSystem* pDefinition = nullptr;
    if (!systemName.IsEmpty()) {
        K_String path;
        path.SetToProgramDirectory();
        path.AddTrailingBackslash();
        path += u"Effects\\";
        path += systemName;
        path += u".particle";
        // The group returned here is put back after the load, so textures loaded later do not join
        // the effects' group.
        const int category = K_TextureMgr::SetGroup(kEffectTextureCategory);
        pDefinition = ParticleModule::GetDefinition(LoadParticleSystem(path, 1));
        K_TextureMgr::SetGroup(category);
    }
    // An empty name still gets here, with null, so the level is set to have no precipitation.
    gWeatherEffects.InitPrecipitation(pDefinition);
}

void InitClouds(const char* textureName, uint32_t time, float factor) {
    static const uint32_t kOctaves[5] = {0, 1, 2, 3, 3};
    K_String name;
    name.SetNarrow(textureName);
    // Detail levels above 4 share the last entry: level 7 reads index 4, giving 3 octaves.
    s_Clouds.Init(name, time, kOctaves[s_GlobalLod > 4 ? 4 : s_GlobalLod], factor);
}

void UpdateClouds(uint32_t now, float cover, int snowy) {
    s_Clouds.Update(now, cover, snowy);
}

K_Texture* GetCloudTexture() {
    return reinterpret_cast<K_Texture*>(s_Clouds.GetTexture());
}

void SetAmbientIntensity(float intensity) {
    K_LightMgr::SetAmbientIntensity(intensity);
}

// The order must match the struct's members; the fifth hook stays null.
const WeatherPresentationHooks kHooks = {InitPrecipitation, InitClouds, UpdateClouds,
                                         GetCloudTexture,   nullptr,    SetAmbientIntensity};

} // namespace kweather_presentation

void InstallWeatherPresentation(uint32_t globalLod) {
    kweather_presentation::s_GlobalLod = globalLod;
    Weather::SetPresentationHooks(&kweather_presentation::kHooks);
}

void RemoveWeatherPresentation() {
    Weather::SetPresentationHooks(nullptr);
    kweather_presentation::s_Clouds.Release();
    gWeatherEffects.ReleasePrecipitation();
}

CloudLayers& GetWeatherClouds() {
    return kweather_presentation::s_Clouds;
}
