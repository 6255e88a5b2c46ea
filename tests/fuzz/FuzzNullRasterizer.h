#pragma once
// The null rasterizer for fuzz targets whose readers look textures up or build device objects:
// started once a process, on the first input, and shut down at exit.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/null/NullRasterDevice.h"

#include <cstdlib>

inline void StartNullRasterizer() {
    static int s_Started = 0;
    if (s_Started) return;
    s_Started = 1;
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    settings.fullScreen = 0;
    if (Rasterizer::Init(0, &settings, nullptr) < 0) std::abort();
    std::atexit(Rasterizer::Shutdown);
}
