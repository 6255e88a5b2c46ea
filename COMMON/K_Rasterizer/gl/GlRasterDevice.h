#pragma once
// The OpenGL 3.3 core back end of the rasterizer: an SDL window's context, or an EGL
// surfaceless one on Mesa when there is no display. The frame creates it, installs it with
// SetRasterDevice before Rasterizer::Init, and destroys it after Rasterizer::Shutdown.
class RasterDevice;

RasterDevice* CreateGlRasterDevice();
void DestroyGlRasterDevice(RasterDevice* device);
// Why the last Create of an OpenGL device failed (no EGL display, no 3.3 core context, ...).
const char* GetGlRasterDeviceError(RasterDevice* device);
