/*
 * Builds pretended machines from drivers, devices and modes on the null device and checks which of
 * them the rasterizer records, which device and mode it picks and which modes it lists. The order
 * of calls matters: EnumerateDrivers fills the device records, ChooseDevice picks one for the
 * settings in force, and ChooseMode then looks for a mode in it. The choice may change what was
 * asked for, falling back to windowed play or to 16 bits, so tests read the settings again
 * afterwards. The records are static, so a test resets them before it swaps a machine that was
 * enumerated successfully.
 */
#include "K_Rasterizer/D3D7Device.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "rasterizer/RasterizerTestReset.h"
#include "k_standard/K_String.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace display_modes_test {

// The depths are a bit mask: 1 admits 16-bit modes and 4 admits 32-bit ones, so the default leaves
// 24-bit modes out. Fields not named here stay zero, and snprintf cuts a long name and still
// terminates it.
RasterDeviceDesc MakeDevice(const char* name, int hardwareRaster, int transform, int windowed,
                            uint32_t depths = 1u | 4u) {
    RasterDeviceDesc device{};
    std::snprintf(device.name, sizeof(device.name), "%s", name);
    device.hardwareRasterization = hardwareRaster;
    device.hardwareTransform = transform;
    device.canRenderWindowed = windowed;
    device.renderDepths = depths;
    device.maxActiveLights = 8;
    return device;
}

// The primary flag decides more than order: a device of a secondary driver is not used for
// windowed play, and its record carries the driver's description instead of the device's own name.
// Modes and devices come by value, so one mode list can serve several drivers.
RasterDriverDesc MakeDriver(const char* description, int primary,
                            std::vector<RasterDisplayMode> modes,
                            std::vector<RasterDeviceDesc> devices) {
    RasterDriverDesc driver{};
    std::snprintf(driver.description, sizeof(driver.description), "%s", description);
    driver.primary = primary;
    driver.modes = std::move(modes);
    driver.devices = std::move(devices);
    return driver;
}

struct ListedMode {
    std::string description;
    DisplayModeSettings settings;
};

// Copies the text and the settings, so the list does not depend on how long the callback's
// pointers stay good. Null text becomes an empty string, because a std::string must not be built
// from null.
void CollectMode(void* userData, const DisplayModeSettings* settings, const K_String* description) {
    auto* out = static_cast<std::vector<ListedMode>*>(userData);
    const char* text = description->GetNarrow();
    out->push_back(ListedMode{text ? text : "", *settings});
}

std::vector<ListedMode> List(uint32_t flags) {
    std::vector<ListedMode> modes;
    EnumerateDisplayModes(flags, CollectMode, &modes);
    return modes;
}

class DisplayModesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRasterizerForTest(); }
    void TearDown() override { ResetRasterizerForTest(); }
    NullRasterDevice& Device() { return *GetNullRasterDevice(); }
    // Enumerates and chooses with the given settings in force, as the first device creation does.
    RasterResult Choose(uint32_t index, uint32_t depth, uint32_t fullScreen) {
        // A reference to the settings in force, written in place because the steps below read them
        // from there and may change them.
        DisplayModeSettings& settings = D3D7Device::Settings();
        settings.resolutionIndex = index;
        settings.colorDepth = depth;
        settings.fullScreen = fullScreen;
        RasterResult result = D3D7Enum::EnumerateDrivers();
        // Failures are negative, and each step needs the result of the one before, so the first
        // failure ends the chain and is what the caller gets.
        if (result >= 0) result = D3D7Enum::ChooseDevice();
        if (result >= 0) result = D3D7Enum::ChooseMode();
        return result;
    }
};

// Uses no fixture, since the settings and the resolution table work without a device.
TEST(DisplayModeSettingsTest, DefaultsAndResolutionTableBothWays) {
    const DisplayModeSettings settings;
    EXPECT_EQ(settings.resolutionIndex, 11u);
    EXPECT_EQ(settings.colorDepth, 32u);
    EXPECT_EQ(settings.fullScreen, 0u);
    EXPECT_EQ(settings.hardwareTransform, 0u);
    EXPECT_EQ(settings.option, 6u);
    EXPECT_EQ(settings.stencil, 0u);

    struct Case {
        uint32_t width, height, index;
    };
    const Case kCases[] = {{320, 200, 1},  {1600, 900, 18},  {856, 480, 12}, {1024, 768, 14},
                           {800, 600, 11}, {1600, 1200, 19}, {640, 350, 8}};
    for (const Case& c : kCases) {
        EXPECT_EQ(ResolutionIndexFromSize(c.width, c.height), c.index)
            << c.width << "x" << c.height;
        // Start at a size that is in no case, so an untouched output fails the comparison.
        uint32_t w = 1, h = 1;
        ResolutionSizeFromIndex(&w, &h, c.index);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        DisplayModeSettings indexed;
        indexed.resolutionIndex = c.index;
        EXPECT_EQ(indexed.GetSize(&w, &h), 1);
        EXPECT_EQ(w, c.width);
    }
    // Sizes outside the table (and swapped sizes) have index 0; indexes outside 1..19 no size.
    EXPECT_EQ(ResolutionIndexFromSize(1920, 1080), 0u);
    EXPECT_EQ(ResolutionIndexFromSize(900, 1600), 0u);
    EXPECT_EQ(ResolutionIndexFromSize(0, 0), 0u);
    // Below the table, just past its end, and the largest value, which would slip through a check
    // made on a signed index.
    for (uint32_t index : {0u, 20u, 0xFFFFFFFFu}) {
        // Not zero, so the checks below show that a bad index writes 0 to both outputs instead of
        // leaving them alone.
        uint32_t w = 7, h = 7;
        ResolutionSizeFromIndex(&w, &h, index);
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(h, 0u);
        DisplayModeSettings indexed;
        indexed.resolutionIndex = index;
        EXPECT_EQ(indexed.GetSize(&w, &h), 0);
    }
}

TEST_F(DisplayModesTest, ModesAreSortedByDepthHeightWidthAndFilteredByDevice) {
    // 8-bit modes and depths the device cannot render never reach the record.
    Device().drivers = {MakeDriver("Display", 1,
                                   {{1024, 768, 32},
                                    {800, 600, 16},
                                    {640, 480, 8},
                                    {1024, 768, 16},
                                    {856, 480, 16},
                                    {640, 480, 16},
                                    {800, 600, 24},
                                    {640, 480, 32}},
                                   {MakeDevice("Dev", 1, 1, 1, 1u | 4u)})};
    ASSERT_EQ(D3D7Enum::EnumerateDrivers(), kRasterOk);
    const D3D7DeviceRecord* record = D3D7Enum::GetDeviceRecord(0);
    ASSERT_NE(record, nullptr);
    // Depth decides first, then height, then width: 856 x 480 comes before 800 x 600 because 480
    // is less than 600, and 640 x 480 x 32 comes after 1024 x 768 x 16. Of the eight modes given,
    // the 8-bit and the 24-bit one are dropped, which leaves six.
    const RasterDisplayMode kExpected[] = {{640, 480, 16},  {856, 480, 16}, {800, 600, 16},
                                           {1024, 768, 16}, {640, 480, 32}, {1024, 768, 32}};
    ASSERT_EQ(record->m_ModeCount, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(record->m_Modes[i].width, kExpected[i].width) << i;
        EXPECT_EQ(record->m_Modes[i].height, kExpected[i].height) << i;
        EXPECT_EQ(record->m_Modes[i].bitsPerPixel, kExpected[i].bitsPerPixel) << i;
    }
    EXPECT_STREQ(record->m_Name, "Dev");
    EXPECT_EQ(record->m_Windowed, 1);
}

TEST_F(DisplayModesTest, EnumerationFailures) {
    Device().drivers.clear();
    // No driver at all has a code of its own, apart from the one for drivers without a usable
    // device.
    EXPECT_EQ(D3D7Enum::EnumerateDrivers(), kRasterNoDriver);

    // A secondary driver's device without hardware rasterization is skipped: nothing usable.
    D3D7Enum::Reset();
    Device().drivers = {MakeDriver("Card", 0, {{1024, 768, 16}}, {MakeDevice("Soft", 0, 0, 1)})};
    EXPECT_EQ(D3D7Enum::EnumerateDrivers(), kRasterNoDevice);
    EXPECT_EQ(D3D7Enum::GetDeviceCount(), 0u);

    // A device without a single mode it can render is not kept either.
    D3D7Enum::Reset();
    // The mask 1 admits 16-bit modes alone, and the single mode here has 32 bits.
    Device().drivers = {
        MakeDriver("Display", 1, {{1024, 768, 32}}, {MakeDevice("Dev", 1, 1, 1, 1u)})};
    EXPECT_EQ(D3D7Enum::EnumerateDrivers(), kRasterNoDevice);

    // And the failure is not remembered: fixing the machine lets the next call succeed.
    Device().RestoreDefaults();
    // There is no Reset before this call on purpose: a failed enumeration must look at the machine
    // again by itself.
    EXPECT_EQ(D3D7Enum::EnumerateDrivers(), kRasterOk);
    EXPECT_EQ(D3D7Enum::GetDeviceCount(), 1u);
}

TEST_F(DisplayModesTest, OnlyDriverWithoutHardwareRasterizationFailsTheCreation) {
    Device().drivers = {MakeDriver("Card", 0, {{1024, 768, 16}}, {MakeDevice("Soft", 0, 0, 1)})};
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    // The code of the enumeration has to come out of Init unchanged.
    EXPECT_EQ(Rasterizer::Init(1, &settings, nullptr), kRasterNoDevice);
    EXPECT_EQ(Rasterizer::IsReady(), 0);
}

TEST_F(DisplayModesTest, DeviceChoicePrefersTransformThenWindowedDevices) {
    // Primary driver: a software device and a hardware one without transform; a secondary card
    // with hardware transform (never windowed: it is not the primary display).
    const std::vector<RasterDisplayMode> modes = {{800, 600, 16}, {800, 600, 32}};
    // Built anew for each case, because the reset at the top of the loop comes before the machine
    // is set.
    auto machine = [&] {
        return std::vector<RasterDriverDesc>{
            MakeDriver("Display", 1, modes,
                       {MakeDevice("Soft", 0, 0, 1), MakeDevice("Hal", 1, 0, 1)}),
            MakeDriver("Card", 0, modes, {MakeDevice("CardDev", 1, 1, 1)})};
    };
    struct Case {
        uint32_t fullScreen;
        const char* chosen;
        int fullScreenFlag;
    };
    // Full screen takes the card for its hardware transform, although it is listed last. In a
    // window the card is out, and the hardware device wins over the software one listed before it.
    const Case kCases[] = {{1, "Card", 1}, {0, "Hal", 0}};
    for (const Case& c : kCases) {
        ResetRasterizerForTest();
        Device().drivers = machine();
        ASSERT_EQ(Choose(11, 32, c.fullScreen), kRasterOk);
        const D3D7DeviceRecord* chosen = D3D7Enum::GetChosenDevice();
        ASSERT_NE(chosen, nullptr);
        EXPECT_STREQ(chosen->m_Name, c.chosen);
        EXPECT_EQ(D3D7Device::IsFullScreen(), c.fullScreenFlag);
    }
    // Which driver and device of the back end's list the choice names.
    EXPECT_EQ(D3D7Enum::GetChosenDriverIndex(), 0u);
    EXPECT_EQ(D3D7Enum::GetChosenDeviceIndex(), 1u);

    // Only a software device that can render into a window: windowed play is forced on it.
    ResetRasterizerForTest();
    Device().drivers = {MakeDriver("Display", 1, modes, {MakeDevice("Soft", 0, 0, 1)})};
    // Full screen is asked for here, and the choice still succeeds; the flag checked below shows
    // that it was turned off.
    ASSERT_EQ(Choose(11, 16, 1), kRasterOk);
    EXPECT_STREQ(D3D7Enum::GetChosenDevice()->m_Name, "Soft");
    EXPECT_EQ(D3D7Device::IsFullScreen(), 0);

    // Nothing hardware and nothing windowed: no device for the settings.
    ResetRasterizerForTest();
    Device().drivers = {MakeDriver("Display", 1, modes, {MakeDevice("Soft", 0, 0, 0)})};
    // The code is the one for a missing mode, not for a missing device: the primary driver's
    // software device does pass the enumeration, and it is the choice that fails.
    EXPECT_EQ(Choose(11, 16, 0), kRasterNoMode);
}

TEST_F(DisplayModesTest, MissingThirtyTwoBitModeFallsBackToSixteen) {
    Device().drivers = {MakeDriver("Display", 1, {{800, 600, 16}, {1024, 768, 16}, {1024, 768, 32}},
                                   {MakeDevice("Dev", 1, 1, 1)})};
    // Index 11 is 800 x 600, which this machine has in 16 bits alone. The fallback is written into
    // the settings, so later readers see 16 and not the 32 asked for.
    ASSERT_EQ(Choose(11, 32, 0), kRasterOk);
    EXPECT_EQ(D3D7Device::Settings().colorDepth, 16u);
    const D3D7DeviceRecord* record = D3D7Enum::GetChosenDevice();
    const int32_t mode = D3D7Enum::GetChosenModeIndex();
    // The index is signed and must be checked before it is used on the mode array.
    ASSERT_GE(mode, 0);
    EXPECT_EQ(record->m_Modes[mode].width, 800u);
    EXPECT_EQ(record->m_Modes[mode].bitsPerPixel, 16u);

    // Present in 32 bits: kept.
    ResetRasterizerForTest();
    Device().drivers = {
        MakeDriver("Display", 1, {{1024, 768, 16}, {1024, 768, 32}}, {MakeDevice("Dev", 1, 1, 1)})};
    ASSERT_EQ(Choose(14, 32, 0), kRasterOk);
    EXPECT_EQ(D3D7Device::Settings().colorDepth, 32u);

    // A missing 16-bit mode has nothing to fall back to; neither has an index outside the table.
    struct Case {
        uint32_t index, depth;
    };
    // Index 19 is 1600 x 1200, present here in 24 bits alone: asking for 16 finds nothing, and
    // asking for 32 falls back to 16 and finds nothing either. Index 0 has no size to look for.
    for (const Case& c : {Case{19, 16}, Case{19, 32}, Case{0, 16}}) {
        ResetRasterizerForTest();
        Device().drivers = {MakeDriver("Display", 1, {{800, 600, 16}, {1600, 1200, 24}},
                                       {MakeDevice("Dev", 1, 1, 1, 7u)})};
        EXPECT_EQ(Choose(c.index, c.depth, 0), kRasterNoMode) << c.index << " " << c.depth;
    }
}

TEST_F(DisplayModesTest, ListingOfTheDefaultDevice) {
    // The video settings look for 1024 x 768 x 16 among the windowed modes.
    const std::vector<ListedMode> modes = List(0x70);
    int found = 0;
    for (const ListedMode& mode : modes) {
        // The text ends in a line break, which is part of the match.
        if (mode.description == "Null device - 1024x768x16\n") {
            ++found;
            EXPECT_EQ(mode.settings.resolutionIndex, 14u);
            EXPECT_EQ(mode.settings.colorDepth, 16u);
            EXPECT_EQ(mode.settings.fullScreen, 0u);
            // This field and the option below differ from the defaults of DisplayModeSettings, 0
            // and 6, so the listing fills them in itself.
            EXPECT_EQ(mode.settings.hardwareTransform, 1u);
            EXPECT_EQ(mode.settings.option, 1u);
            EXPECT_EQ(mode.settings.stencil, 0u);
        }
    }
    // Exactly one, so a mode listed twice fails as well.
    EXPECT_EQ(found, 1);
    // Every size of the table at both depths.
    EXPECT_EQ(modes.size(), 2 * kResolutionCount);
}

TEST_F(DisplayModesTest, ListingFlags) {
    const std::vector<RasterDisplayMode> modes = {
        {800, 600, 16}, {800, 600, 32}, {1920, 1080, 16}, {1366, 768, 32}, {800, 600, 24}};
    Device().drivers = {
        MakeDriver("Display", 1, modes,
                   {MakeDevice("Hal", 1, 0, 1, 7u), MakeDevice("Soft", 0, 0, 1, 7u)}),
        MakeDriver("Second card", 0, modes, {MakeDevice("CardDev", 1, 1, 1)})};
    struct Case {
        uint32_t flags;
        std::vector<std::string> descriptions;
    };
    // Bit 1 keeps the 16-bit modes, bit 2 the 32-bit ones, neither gives both, and bit 8 asks for
    // full screen. The software device is missing from every list, although it can render into a
    // window.
    const Case kCases[] = {
        // Windowed listing: only the primary driver's hardware device; sizes outside the table
        // and 24-bit modes never appear.
        {0x70, {"Hal - 800x600x16\n", "Hal - 800x600x32\n"}},
        {0x71, {"Hal - 800x600x16\n"}},
        {0x72, {"Hal - 800x600x32\n"}},
        // Full screen: the secondary card too, under its driver's name.
        {0x78,
         {"Hal - 800x600x16\n", "Hal - 800x600x32\n", "Second card - 800x600x16\n",
          "Second card - 800x600x32\n"}},
        // The other two back ends do not exist here.
        {0x60, {}},
        {0x03, {}},
    };
    for (const Case& c : kCases) {
        const std::vector<ListedMode> listed = List(c.flags);
        std::vector<std::string> descriptions;
        for (const ListedMode& mode : listed) {
            descriptions.push_back(mode.description);
            // The full-screen field of each listed entry follows bit 8 of the flags, whatever the
            // settings in force say.
            EXPECT_EQ(mode.settings.fullScreen, (c.flags & 8u) ? 1u : 0u);
        }
        EXPECT_EQ(descriptions, c.descriptions) << std::hex << c.flags;
    }
    EXPECT_FALSE(RasterizerSlotIsSet(71));
    EXPECT_FALSE(RasterizerSlotIsSet(72));
}

TEST_F(DisplayModesTest, RecordCapacities) {
    // Eight drivers with one device each: the first six are kept.
    Device().drivers.clear();
    for (int i = 0; i < 8; ++i) {
        char name[24];
        std::snprintf(name, sizeof(name), "Card %d", i);
        Device().drivers.push_back(
            MakeDriver(name, 0, {{800, 600, 16}}, {MakeDevice("Dev", 1, 1, 1)}));
    }
    ASSERT_EQ(D3D7Enum::EnumerateDrivers(), kRasterOk);
    // The count of devices seen goes on past the capacity, so it tells that two were left out.
    EXPECT_EQ(D3D7Enum::GetDevicesSeen(), 8u);
    ASSERT_EQ(D3D7Enum::GetDeviceCount(), kMaxDeviceRecords);
    EXPECT_STREQ(D3D7Enum::GetDeviceRecord(0)->m_Name, "Card 0");
    EXPECT_STREQ(D3D7Enum::GetDeviceRecord(5)->m_Name, "Card 5");
    // An index past the last record gives null, not a stale or neighbouring record.
    EXPECT_EQ(D3D7Enum::GetDeviceRecord(6), nullptr);

    // 150 modes: the record keeps the first 100 of the sorted list.
    ResetRasterizerForTest();
    std::vector<RasterDisplayMode> modes;
    // Widths run downwards from 790 to 641, so the cut must come after the sort. Sorting first
    // keeps 641 to 740; cutting first would keep 790 to 691 and put 691 at the front.
    for (uint32_t i = 150; i > 0; --i) modes.push_back({640 + i, 480, 16});
    Device().drivers = {MakeDriver("Display", 1, modes, {MakeDevice("Dev", 1, 1, 1)})};
    ASSERT_EQ(D3D7Enum::EnumerateDrivers(), kRasterOk);
    const D3D7DeviceRecord* record = D3D7Enum::GetDeviceRecord(0);
    ASSERT_EQ(record->m_ModeCount, kMaxDeviceModes);
    EXPECT_EQ(record->m_Modes[0].width, 641u);
    EXPECT_EQ(record->m_Modes[99].width, 740u);
}

TEST_F(DisplayModesTest, NamesAreCutToThirtyNineCharacters) {
    // Not primary, so the record takes its name from the description filled below.
    RasterDriverDesc driver = MakeDriver("x", 0, {{800, 600, 16}}, {MakeDevice("Dev", 1, 1, 1)});
    std::memset(driver.description, 'A', sizeof(driver.description)); // no terminator at all
    Device().drivers = {driver};
    ASSERT_EQ(D3D7Enum::EnumerateDrivers(), kRasterOk);
    // 39 characters and a terminator. As the source has no terminator, the copy has to stop by
    // count and add its own.
    EXPECT_EQ(std::strlen(D3D7Enum::GetDeviceRecord(0)->m_Name), 39u);
}

} // namespace display_modes_test
