#pragma once
// Puts the rasterizer back to its state at program start on the built-in null device, so that
// each test of the front end, display modes, vertex buffers, screen quads and view frustums starts
// from nothing enumerated, chosen or created, with the table filled as at static initialisation.
#include "K_Rasterizer/CubeMap.h"
#include "K_Rasterizer/D3D7Device.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/null/NullRasterDevice.h"

inline void ResetRasterizerForTest() {
    Rasterizer::Shutdown();
    D3D7Device::ClearState();
    CubeMap::ClearState();
    D3D7Enum::Reset();
    SetRasterDevice(nullptr);
    GetNullRasterDevice()->RestoreDefaults();
    FillRasterizerFuncTable();
}
