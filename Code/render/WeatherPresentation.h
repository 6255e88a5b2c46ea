#pragma once
// The drawing side of the weather's set-up and turn update: its precipitation system (the record's
// "Effects\\<name>.particle", held by gWeatherEffects), its cloud layers (octaves by the
// detail option), the cloud texture the terrain's shadows use, and the ambient light. Installed
// into the weather's hooks by the game; a headless game installs nothing.
#include <cstdint>

class CloudLayers;

void InstallWeatherPresentation(uint32_t globalLod);
void RemoveWeatherPresentation(); // the hooks go and the cloud layers are released
CloudLayers& GetWeatherClouds();
