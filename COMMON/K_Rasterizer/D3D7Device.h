#pragma once
// The device half of the table layer: creating and releasing the back-end device, switching
// between windowed and full-screen display, presenting, restoring lost surfaces, the gamma ramp
// and the names of result codes. The names (D3D7Device, D3D7Enum, D3D7Draw, ...) are those of
// the fixed-function device the engine was designed for, whose semantics this layer carries
// over any RasterDevice. One global block of state; main thread only.
#include "K_Rasterizer/RasterTypes.h"

#include <cstdint>

class K_Color;
class K_String;
struct DisplayModeSettings;
struct PlatformWindow;

namespace D3D7Device {
// Slots of the function table.
RasterResult CreateDevice(const DisplayModeSettings* settings, PlatformWindow* window); // 70
void ReleaseDevice();                                                                   // 65
RasterResult SetDisplayMode(const DisplayModeSettings* settings, const RasterRect* windowRect);
RasterResult ResetDevice(const RasterRect* windowRect);   // 45
RasterResult BeginScene();                                // 0
RasterResult EndScene();                                  // 22
RasterResult Clear(uint32_t flags, const K_Color* color); // 1
RasterResult Present();                                   // 64
RasterResult FlipToGdi(int redrawFrame);                  // 23
void SetWindowPosition(int x, int y);                     // 44
void RestoreSurfaces(int flag);                           // 47
void RestoreVertexBuffers();                              // 48
void RestoreTextures();                                   // 49
RasterResult GetBackBufferDC(void** dc);                  // 30
RasterResult ReleaseBackBufferDC(void* dc);               // 46
float SetGamma(float gamma);                              // 69
void GetErrorName(RasterResult code, K_String* out);      // 68
RasterResult GetDeviceIdentifier(uint32_t* vendorId, uint32_t* deviceId, K_String* description);
int IsFullScreen();                                    // 38
int IsDeviceReady();                                   // 40
void GetScreenSize(uint32_t* width, uint32_t* height); // 31
int GetColorDepth();                                   // 24
int GetDisplayOption();                                // 29
uint32_t GetMaxActiveLights();                         // 28
void GetCaps(RasterizerCaps* out);                     // 85

// The state other parts of the layer read or set.
int IsReady();                     // the device-ready flag
DisplayModeSettings& Settings();   // the settings in force
void SetFullScreenFlag(int on);    // D3D7Enum::ChooseDevice decides it
void DefaultRenderState();         // after every creation
const RasterRect& GetClientRect(); // windowed: the window's client area in screen pixels
// The result names of the two tables; codes neither knows give "Unknown DDraw error".
const char* ErrorName(RasterResult code);

// Tests: back to the state at program start (no window stored, nothing chosen, gamma 1.0).
// Releases a device that still exists.
void ClearState();
} // namespace D3D7Device
