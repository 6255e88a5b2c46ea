#pragma once
// Display modes: the settings record the video settings pass around, the resolution-index table,
// and the device layer's enumeration of drivers, devices and modes with the choice of device and
// mode for the wanted settings. The records are filled once per process (Reset forgets them).
#include "K_Rasterizer/RasterDevice.h"
#include "K_Rasterizer/RasterizerFuncTable.h"

#include <cstdint>

struct DisplayModeSettings {
    uint32_t resolutionIndex; // 1-19 of the resolution table
    uint32_t colorDepth;      // bits
    uint32_t fullScreen;
    uint32_t hardwareTransform; // of the device the mode came from
    uint32_t option;            // only slot 29 reads it
    uint32_t stencil;           // ask for a depth format with stencil bits

    DisplayModeSettings();
    int GetSize(uint32_t* w, uint32_t* h) const; // 1 for index 1-19, else 0 (0 x 0)
};

constexpr uint32_t kResolutionCount = 19;

// Other sizes have index 0; index 0 or above 19 has size 0 x 0.
uint32_t ResolutionIndexFromSize(uint32_t width, uint32_t height);
void ResolutionSizeFromIndex(uint32_t* width, uint32_t* height, uint32_t index);

// Flags: 0x01 list 16-bit modes, 0x02 32-bit (neither: both), 0x08 the modes are for full
// screen, 0x10 / 0x20 / 0x40 the back ends to ask (this device layer, slot 71, slot 72).
constexpr uint32_t kListModes16 = 0x01;
constexpr uint32_t kListModes32 = 0x02;
constexpr uint32_t kListFullScreen = 0x08;
constexpr uint32_t kListBackEndDevice = 0x10;
constexpr uint32_t kListBackEndSecond = 0x20;
constexpr uint32_t kListBackEndThird = 0x40;
void EnumerateDisplayModes(uint32_t flags, DisplayModeCallback callback, void* userData);

constexpr uint32_t kMaxDeviceRecords = 6;
constexpr uint32_t kMaxDeviceModes = 100;

struct D3D7DeviceRecord {
    char m_Name[40];        // the device's name (primary driver), the driver's (secondary)
    uint32_t m_DriverIndex; // identity: where the back end listed the driver and the device
    uint32_t m_DeviceIndex;
    int m_PrimaryDriver; // the primary display driver has no identity of its own
    RasterDeviceDesc m_Description;
    int m_HardwareRasterization;
    int m_HardwareTransform;
    int m_Windowed;                   // renders into a window and belongs to the primary driver
    RasterDisplayMode m_MatchingMode; // the wanted size and depth at enumeration, if offered
    int32_t m_MatchingModeIndex;      // -1: none
    RasterDisplayMode m_Modes[kMaxDeviceModes]; // sorted by depth, height, width
    uint32_t m_ModeCount;
};

// The device layer's enumeration and choice. CreateDevice runs EnumerateDrivers, ChooseDevice
// and ChooseMode on its first call; the settings in force are D3D7Device::Settings().
namespace D3D7Enum {
RasterResult EnumerateDrivers(); // 0, kRasterNoDriver or kRasterNoDevice; once per process
// Inserts the mode so that the list stays sorted by depth, then height, then width.
void OnMode(RasterDisplayMode* modes, uint32_t* count, uint32_t capacity,
            const RasterDisplayMode& mode);
// Fills the next record from one device of one driver; 1 when the device was kept.
int OnDevice(uint32_t driverIndex, const RasterDriverDesc& driver, uint32_t deviceIndex,
             const RasterDisplayMode* driverModes, uint32_t driverModeCount);
RasterResult ChooseDevice(); // 0 or kRasterNoMode; sets slot 38's flag
RasterResult ChooseMode();   // 0 or kRasterNoMode; may lower the settings' depth 32 -> 16
void ListModes(uint32_t flags, DisplayModeCallback callback, void* userData);

const D3D7DeviceRecord* GetChosenDevice(); // null before ChooseDevice succeeded
uint32_t GetChosenDriverIndex();           // for RasterDeviceCreateParams::driverIndex
uint32_t GetChosenDeviceIndex();           // the device's index within its driver
int32_t GetChosenModeIndex();              // in the chosen record's modes; -1 none
int HasGammaSupport();
uint32_t GetDeviceCount();                               // records kept
const D3D7DeviceRecord* GetDeviceRecord(uint32_t index); // null past the count
uint32_t GetDevicesSeen();
void Reset(); // tests: forget the enumeration and the choice
} // namespace D3D7Enum
