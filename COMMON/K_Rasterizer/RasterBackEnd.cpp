#include "K_Rasterizer/RasterBackEnd.h"

#include "K_Rasterizer/null/NullRasterDevice.h"

namespace {

// Made on first use, so that the static fill of the table and other files' static data can
// reach it whatever the order of static initialisation.
NullRasterDevice& BuiltInNullDevice() {
    static NullRasterDevice device;
    return device;
}

RasterDevice* g_InstalledDevice = nullptr;

} // namespace

RasterDevice* GetRasterDevice() {
    return g_InstalledDevice ? g_InstalledDevice : &BuiltInNullDevice();
}

RasterDevice* SetRasterDevice(RasterDevice* device) {
    RasterDevice* previous = GetRasterDevice();
    g_InstalledDevice = device;
    return previous;
}

NullRasterDevice* GetNullRasterDevice() {
    return &BuiltInNullDevice();
}
