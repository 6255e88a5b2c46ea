#pragma once
// Which back end the table layer talks to. The built-in null device is the default; the frame
// installs another one (the OpenGL device) before Rasterizer::Init. The back end must stay
// alive while it is installed; the table layer never deletes it.
class RasterDevice;
class NullRasterDevice;

RasterDevice* GetRasterDevice();
// Installs `device` and returns the previous one; null puts the built-in null device back.
RasterDevice* SetRasterDevice(RasterDevice* device);
// The built-in null device (whether or not it is installed), for tests and headless runs.
NullRasterDevice* GetNullRasterDevice();
