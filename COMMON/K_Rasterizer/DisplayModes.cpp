/*
 * Turns what the back end reports about drivers, devices and modes into a fixed set of device
 * records, then picks one device and one mode for the settings in force. EnumerateDrivers fills
 * the records through OnMode and OnDevice; ChooseDevice and then ChooseMode search them, so they
 * run in that order. The results live in dm::g_Enum, which the getters read. ListModes offers the
 * recorded modes to a callback, and EnumerateDisplayModes can ask two further back ends as well. A
 * separate table translates between sizes and the 1-based indexes kept in settings.
 */
#include "K_Rasterizer/DisplayModes.h"

#include "K_Rasterizer/D3D7Device.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "k_standard/K_String.h"

#include <cstring>
#include <vector>

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace dm {

struct ResolutionSize {
    uint32_t width;
    uint32_t height;
};

// The position carries meaning: entry i has index i + 1, so 800 x 600, the eleventh entry, is
// index 11. Reordering would change what the indexes already held in settings stand for.
const ResolutionSize kResolutions[kResolutionCount] = {
    {320, 200},  {320, 240},  {320, 400},   {400, 256},  {400, 300},   {480, 360}, {512, 384},
    {640, 350},  {640, 400},  {640, 480},   {800, 600},  {856, 480},   {960, 720}, {1024, 768},
    {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 900}, {1600, 1200},
};

// m_DevicesSeen also counts devices that were turned down; only the records below m_DevicesKept
// are valid. m_ChosenMode is a position in the modes of m_ChosenRecord and means nothing without
// that record.
struct EnumState {
    D3D7DeviceRecord m_Records[kMaxDeviceRecords];
    uint32_t m_DevicesSeen;
    uint32_t m_DevicesKept;
    int m_GammaSupport;
    int m_Enumerated;
    int32_t m_ChosenRecord; // -1 before ChooseDevice succeeded
    int32_t m_ChosenMode;
};

EnumState g_Enum = {{}, 0, 0, 0, 0, -1, -1};

// Depth first, then height, then width.
int IsModeSmaller(const RasterDisplayMode& a, const RasterDisplayMode& b) {
    if (a.bitsPerPixel != b.bitsPerPixel) return a.bitsPerPixel < b.bitsPerPixel;
    if (a.height != b.height) return a.height < b.height;
    return a.width < b.width;
}

// renderDepths is a bit set: 1 for 16 bits, 2 for 24, 4 for 32. A value of 5 thus means 16 and 32
// but not 24.
int DeviceRendersDepth(const RasterDeviceDesc& device, uint32_t bits) {
    switch (bits) {
    case 16:
        return (device.renderDepths & 1u) != 0;
    case 24:
        return (device.renderDepths & 2u) != 0;
    case 32:
        return (device.renderDepths & 4u) != 0;
    default:
        return 0;
    }
}

// Cuts the name to 39 characters; the cleared array supplies the terminating zero, which memcpy
// does not copy. The name must not be null.
void CopyName(char (&out)[40], const char* name) {
    std::memset(out, 0, sizeof(out));
    std::size_t length = strnlen(name, sizeof(out) - 1);
    std::memcpy(out, name, length);
}

// Exact matches only, no nearest size. The 0 x 0 of a bad resolution index therefore gives -1
// unless the driver lists such a mode.
int32_t FindMode(const D3D7DeviceRecord& record, uint32_t width, uint32_t height, uint32_t depth) {
    for (uint32_t i = 0; i < record.m_ModeCount; ++i) {
        const RasterDisplayMode& mode = record.m_Modes[i];
        if (mode.width == width && mode.height == height && mode.bitsPerPixel == depth)
            return static_cast<int32_t>(i);
    }
    return -1;
}

} // namespace dm

DisplayModeSettings::DisplayModeSettings()
    : resolutionIndex(11), colorDepth(32), fullScreen(0), hardwareTransform(0), option(6),
      stencil(0) {}

int DisplayModeSettings::GetSize(uint32_t* w, uint32_t* h) const {
    uint32_t width = 0;
    uint32_t height = 0;
    ResolutionSizeFromIndex(&width, &height, resolutionIndex);
    if (w) *w = width;
    if (h) *h = height;
    return width != 0;
}

uint32_t ResolutionIndexFromSize(uint32_t width, uint32_t height) {
    for (uint32_t i = 0; i < kResolutionCount; ++i) {
        if (dm::kResolutions[i].width == width && dm::kResolutions[i].height == height)
            return i + 1;
    }
    return 0;
}

void ResolutionSizeFromIndex(uint32_t* width, uint32_t* height, uint32_t index) {
    uint32_t w = 0;
    uint32_t h = 0;
    // Index 0 has to be excluded before the subtraction, which would wrap to a huge unsigned
    // position.
    if (index >= 1 && index <= kResolutionCount) {
        w = dm::kResolutions[index - 1].width;
        h = dm::kResolutions[index - 1].height;
    }
    if (width) *width = w;
    if (height) *height = h;
}

void EnumerateDisplayModes(uint32_t flags, DisplayModeCallback callback, void* userData) {
    if (!callback) return;
    uint32_t listFlags = flags;
    if (!(listFlags & (kListModes16 | kListModes32))) listFlags |= kListModes16 | kListModes32;

    // Slots 71 and 72 are optional, so a request for an unset one is dropped. With flags 0x20 and
    // slot 71 empty nothing is listed; with no back-end bit and both slots set, all three are
    // asked.
    const int secondExists = RasterizerSlotIsSet(71);
    const int thirdExists = RasterizerSlotIsSet(72);
    int askDevice = (flags & kListBackEndDevice) != 0;
    int askSecond = (flags & kListBackEndSecond) && secondExists;
    int askThird = (flags & kListBackEndThird) && thirdExists;
    // None of the chosen back ends exists but all three do: ask all three.
    if (!askDevice && !askSecond && !askThird && secondExists && thirdExists)
        askDevice = askSecond = askThird = 1;

    if (askDevice) D3D7Enum::ListModes(listFlags, callback, userData);
    if (askSecond) RasterizerFuncTable.EnumerateModesSecond(listFlags, callback, userData);
    if (askThird) RasterizerFuncTable.EnumerateModesThird(listFlags, callback, userData);
}

namespace D3D7Enum {

// Success is remembered, failure is not: m_Enumerated is set only after at least one device was
// kept, and later calls then return at once. Modes are sorted before the devices are looked at,
// since OnDevice copies them in the order given.
RasterResult EnumerateDrivers() {
    if (dm::g_Enum.m_Enumerated) return kRasterOk;
    // A failed enumeration is tried again from scratch by the next call.
    dm::g_Enum.m_DevicesSeen = 0;
    dm::g_Enum.m_DevicesKept = 0;
    dm::g_Enum.m_ChosenRecord = -1;
    dm::g_Enum.m_ChosenMode = -1;

    std::vector<RasterDriverDesc> drivers;
    RasterDevice* device = GetRasterDevice();
    if (!device || device->EnumerateDrivers(drivers) < 0) drivers.clear();

    for (uint32_t d = 0; d < drivers.size(); ++d) {
        const RasterDriverDesc& driver = drivers[d];
        dm::g_Enum.m_GammaSupport = driver.gammaSupport != 0;
        const uint32_t capacity = static_cast<uint32_t>(driver.modes.size());
        std::vector<RasterDisplayMode> modes(capacity);
        uint32_t modeCount = 0;
        for (const RasterDisplayMode& mode : driver.modes)
            OnMode(modes.data(), &modeCount, capacity, mode);
        for (uint32_t i = 0; i < driver.devices.size(); ++i)
            OnDevice(d, driver, i, modes.data(), modeCount);
    }
    if (drivers.empty()) return kRasterNoDriver;
    if (dm::g_Enum.m_DevicesKept == 0) return kRasterNoDevice;
    dm::g_Enum.m_Enumerated = 1;
    return kRasterOk;
}

// Insertion sort, one mode per call. Entries move up last first, so none is overwritten before it
// is copied. A full list stays unchanged. With 640 x 480 x 16 and 640 x 480 x 32 present, 800 x
// 600 x 16 goes between them, since depth outranks size.
void OnMode(RasterDisplayMode* modes, uint32_t* count, uint32_t capacity,
            const RasterDisplayMode& mode) {
    if (!modes || !count || *count >= capacity) return;
    uint32_t at = 0;
    while (at < *count && dm::IsModeSmaller(modes[at], mode)) ++at;
    for (uint32_t i = *count; i > at; --i) modes[i] = modes[i - 1];
    modes[at] = mode;
    ++*count;
}

// Builds the record in the next unused slot and claims the slot only at the end by raising
// m_DevicesKept. A device turned down on the way leaves no record, and the next one reuses the
// slot.
int OnDevice(uint32_t driverIndex, const RasterDriverDesc& driver, uint32_t deviceIndex,
             const RasterDisplayMode* driverModes, uint32_t driverModeCount) {
    if (deviceIndex >= driver.devices.size()) return 0;
    const RasterDeviceDesc& device = driver.devices[deviceIndex];
    ++dm::g_Enum.m_DevicesSeen;
    // The records are sized for six devices; later ones are not kept.
    if (dm::g_Enum.m_DevicesKept >= kMaxDeviceRecords) return 0;

    D3D7DeviceRecord& record = dm::g_Enum.m_Records[dm::g_Enum.m_DevicesKept];
    // A refused device or an earlier pass may have left data in this slot; clearing also starts
    // m_ModeCount at 0.
    std::memset(&record, 0, sizeof(record));
    dm::CopyName(record.m_Name, driver.primary ? device.name : driver.description);
    record.m_DriverIndex = driverIndex;
    record.m_DeviceIndex = deviceIndex;
    record.m_PrimaryDriver = driver.primary != 0;
    record.m_Description = device;
    record.m_HardwareRasterization = device.hardwareRasterization != 0;
    record.m_HardwareTransform = device.hardwareTransform != 0;
    record.m_Windowed = driver.primary && device.canRenderWindowed;
    record.m_MatchingModeIndex = -1;

    if (!driver.primary && !record.m_HardwareRasterization) return 0;

    uint32_t wantedWidth = 0;
    uint32_t wantedHeight = 0;
    uint32_t wantedDepth = 0;
    // Either function may be unset; the wanted values then stay 0, no real mode matches, and
    // m_MatchingModeIndex remains -1.
    if (RasterizerFuncTable.GetScreenSize)
        RasterizerFuncTable.GetScreenSize(&wantedWidth, &wantedHeight);
    if (RasterizerFuncTable.GetColorDepth)
        wantedDepth = static_cast<uint32_t>(RasterizerFuncTable.GetColorDepth());

    // Copying in turn keeps the sort order. If more than kMaxDeviceModes fit, those left out are
    // the last in that order: the deepest and, within a depth, the largest.
    for (uint32_t i = 0; i < driverModeCount && record.m_ModeCount < kMaxDeviceModes; ++i) {
        const RasterDisplayMode& mode = driverModes[i];
        if (!dm::DeviceRendersDepth(device, mode.bitsPerPixel)) continue;
        if (mode.width == wantedWidth && mode.height == wantedHeight &&
            mode.bitsPerPixel == wantedDepth) {
            record.m_MatchingMode = mode;
            // A position in the record's own list, taken before the increment below; it differs
            // from i once a mode was skipped for its depth.
            record.m_MatchingModeIndex = static_cast<int32_t>(record.m_ModeCount);
        }
        record.m_Modes[record.m_ModeCount++] = mode;
    }
    if (record.m_ModeCount == 0) return 0;
    ++dm::g_Enum.m_DevicesKept;
    return 1;
}

// Works on the records as they are, so EnumerateDrivers has to have run. Hardware devices with
// hardware transform come before those without; a window also demands m_Windowed. A software
// device is reached only through the last fallback. On failure the earlier choice stays.
RasterResult ChooseDevice() {
    const DisplayModeSettings& settings = D3D7Device::Settings();
    const uint32_t count = dm::g_Enum.m_DevicesKept;
    int32_t chosen = -1;
    int fullScreen = settings.fullScreen != 0;

    auto first = [count](int needTransform, int needWindowed) -> int32_t {
        for (uint32_t i = 0; i < count; ++i) {
            const D3D7DeviceRecord& record = dm::g_Enum.m_Records[i];
            if (!record.m_HardwareRasterization) continue;
            if (needTransform && !record.m_HardwareTransform) continue;
            if (needWindowed && !record.m_Windowed) continue;
            return static_cast<int32_t>(i);
        }
        return -1;
    };
    if (fullScreen) {
        chosen = first(1, 0);
        if (chosen < 0) chosen = first(0, 0);
    } else {
        chosen = first(1, 1);
        if (chosen < 0) chosen = first(0, 1);
    }
    if (chosen < 0) {
        // Nothing fits: play in a window on the first device that can render into one.
        fullScreen = 0;
        for (uint32_t i = 0; i < count && chosen < 0; ++i) {
            if (dm::g_Enum.m_Records[i].m_Windowed) chosen = static_cast<int32_t>(i);
        }
    }
    if (chosen < 0) return kRasterNoMode;
    dm::g_Enum.m_ChosenRecord = chosen;
    // A mode position belongs to one record's list, so a new device voids the old one until
    // ChooseMode runs.
    dm::g_Enum.m_ChosenMode = -1;
    D3D7Device::SetFullScreenFlag(fullScreen);
    return kRasterOk;
}

RasterResult ChooseMode() {
    if (dm::g_Enum.m_ChosenRecord < 0) return kRasterNoMode;
    const D3D7DeviceRecord& record = dm::g_Enum.m_Records[dm::g_Enum.m_ChosenRecord];
    DisplayModeSettings& settings = D3D7Device::Settings();
    uint32_t width = 0;
    uint32_t height = 0;
    ResolutionSizeFromIndex(&width, &height, settings.resolutionIndex);
    int32_t found = dm::FindMode(record, width, height, settings.colorDepth);
    // Only 32 falls back, and only to 16 at the same size. The lower depth is written to the live
    // settings, so later readers see the depth searched last.
    if (found < 0 && settings.colorDepth == 32) {
        settings.colorDepth = 16;
        found = dm::FindMode(record, width, height, settings.colorDepth);
    }
    if (found < 0) return kRasterNoMode;
    dm::g_Enum.m_ChosenMode = found;
    return kRasterOk;
}

void ListModes(uint32_t flags, DisplayModeCallback callback, void* userData) {
    if (!callback || EnumerateDrivers() < 0) return;
    const int fullScreen = (flags & kListFullScreen) != 0;
    for (uint32_t i = 0; i < dm::g_Enum.m_DevicesKept; ++i) {
        const D3D7DeviceRecord& record = dm::g_Enum.m_Records[i];
        if (!record.m_HardwareRasterization || record.m_ModeCount == 0) continue;
        if (!fullScreen && !record.m_Windowed) continue;
        for (uint32_t m = 0; m < record.m_ModeCount; ++m) {
            const RasterDisplayMode& mode = record.m_Modes[m];
            const uint32_t index = ResolutionIndexFromSize(mode.width, mode.height);
            // Sizes outside the table have no index to put in the settings, so they cannot be
            // offered.
            if (index == 0) continue;
            uint32_t depth = 0;
            if (mode.bitsPerPixel == 16 && (flags & kListModes16))
                depth = 16;
            else if (mode.bitsPerPixel == 32 && (flags & kListModes32))
                depth = 32;
            // A record may hold 24-bit modes, but they end here, as do depths the flags did not
            // ask for.
            if (depth == 0) continue;
            K_String description;
            description.SetNarrow(record.m_Name);
            description += " - ";
            description += mode.width;
            description += "x";
            description += mode.height;
            description += "x";
            description += depth == 16 ? "16" : "32";
            description += "\n";
            // The settings and the description are rebuilt for each mode and end with the
            // iteration, so the callback has to copy what it wants to keep.
            DisplayModeSettings settings;
            settings.resolutionIndex = index;
            settings.colorDepth = depth;
            settings.fullScreen = static_cast<uint32_t>(fullScreen);
            settings.hardwareTransform = static_cast<uint32_t>(record.m_HardwareTransform);
            settings.option = 1;
            settings.stencil = 0;
            callback(userData, &settings, &description);
        }
    }
}

const D3D7DeviceRecord* GetChosenDevice() {
    return dm::g_Enum.m_ChosenRecord < 0 ? nullptr
                                         : &dm::g_Enum.m_Records[dm::g_Enum.m_ChosenRecord];
}

// 0 is also a valid index; GetChosenDevice tells whether anything was chosen.
uint32_t GetChosenDriverIndex() {
    const D3D7DeviceRecord* record = GetChosenDevice();
    return record ? record->m_DriverIndex : 0;
}

uint32_t GetChosenDeviceIndex() {
    const D3D7DeviceRecord* record = GetChosenDevice();
    return record ? record->m_DeviceIndex : 0;
}

int32_t GetChosenModeIndex() {
    return dm::g_Enum.m_ChosenMode;
}

int HasGammaSupport() {
    return dm::g_Enum.m_GammaSupport;
}

uint32_t GetDeviceCount() {
    return dm::g_Enum.m_DevicesKept;
}

const D3D7DeviceRecord* GetDeviceRecord(uint32_t index) {
    return index < dm::g_Enum.m_DevicesKept ? &dm::g_Enum.m_Records[index] : nullptr;
}

uint32_t GetDevicesSeen() {
    return dm::g_Enum.m_DevicesSeen;
}

// Clearing m_Enumerated makes the next EnumerateDrivers query the back end again. Record pointers
// handed out earlier now see zeroed data.
void Reset() {
    std::memset(dm::g_Enum.m_Records, 0, sizeof(dm::g_Enum.m_Records));
    dm::g_Enum.m_DevicesSeen = 0;
    dm::g_Enum.m_DevicesKept = 0;
    dm::g_Enum.m_GammaSupport = 0;
    dm::g_Enum.m_Enumerated = 0;
    dm::g_Enum.m_ChosenRecord = -1;
    dm::g_Enum.m_ChosenMode = -1;
}

} // namespace D3D7Enum
