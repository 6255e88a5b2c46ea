/*
 * Lists the display modes, picks one from the INI file or a default, starts the rasterizer on it
 * and switches modes for the options screen. Init fills an owned array of records, and the getters
 * read the one at m_CurrentIndex; an index not below m_RecordCount means there is no mode.
 * GetWindowSettings should run before Init, since the full-screen flag it keeps is copied into the
 * records. The free functions work through gVideoSettings: they fill the options screen's lists
 * and turn a chosen entry into a record to switch to.
 */
#include "frame/VideoSettings.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "database/ResourceNameTables.h"
#include "frame/GameApp.h"
#include "frame/IniFile.h"
#include "frame/Startup.h"
#include "frame/WorldRenderWiring.h"
#include "render/GameCamera.h"
#include "k_standard/K_Memory.h"
#include "screens/K_Screen.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenManager.h"
#include "database/DatLoader.h"
#include "frame/GameOptions.h"
#include "frame/GlobalObjects.h"
#include "frontend/SetupText.h"
#include "k_standard/K_TextTable.h"
#include "world/GameGlobals.h"

#include <new>
#include <string>

// Steps that wait for their subsystems: marking every loaded screen layout's display state stale
// before a mode switch (screens); the options screen's lists (FillResolutionList,
// GetResolutionIndexFromText, FillDetailList, ApplyDetailFromList: screens and list controls);
// the game camera's reduced view in GetGameViewSize.


namespace videosettings_internal {
namespace {

const char kVideoSection[] = "VideoState";

constexpr uint32_t kResolution640 = 10;
constexpr uint32_t kResolution800 = 11;
constexpr uint32_t kResolution1024 = 14;

// A listed mode the records keep: a size from the table of at least 640 x 480.
int IsUsableMode(const DisplayModeSettings* mode) {
    uint32_t width = 0, height = 0;
    if (!mode || !mode->GetSize(&width, &height)) return 0;
    return width >= 640 && height >= 480;
}

// Passed through the enumeration's user pointer. m_pRecords holds m_Capacity constructed records,
// and m_Count is both the number filled and the next index to fill.
struct FillState {
    DisplayModeRecord* m_pRecords;
    uint32_t m_Capacity;
    uint32_t m_Count;
    int m_bFullScreen;
};

// Must apply the same test as FillMode, because this count sizes the array that FillMode fills.
void CountMode(void* userData, const DisplayModeSettings* mode, const K_String*) {
    if (IsUsableMode(mode)) ++*static_cast<uint32_t*>(userData);
}

// The second listing is bounded by the first one's count, whatever the back end reports now.
void FillMode(void* userData, const DisplayModeSettings* mode, const K_String* description) {
    FillState& state = *static_cast<FillState*>(userData);
    if (!IsUsableMode(mode) || state.m_Count >= state.m_Capacity) return;
    DisplayModeRecord& record = state.m_pRecords[state.m_Count++];
    if (description)
        record.m_Name.Copy(*description);
    else
        record.m_Name.Clear();
    // The mode is copied whole first, as the copy would otherwise overwrite the three fields set
    // after it. Every record gets the same fullScreen value, so the full-screen tests in the two
    // mode searches pass or fail for all records alike.
    record.m_Mode = *mode;
    record.m_Mode.fullScreen = uint32_t(state.m_bFullScreen);
    record.m_Mode.option = 6;
    record.m_Mode.stencil = 0;
}

} // namespace
} // namespace videosettings_internal

using namespace videosettings_internal;

// The outputs are written even when the result is 0: missing keys give 0 x 0, so a caller has to
// put its own size in their place.
int ReadVideoIni(uint32_t& width, uint32_t& height, uint32_t& depth, int& fullScreen,
                 int& hardwareTL) {
    width = uint32_t(ReadIniInt(kVideoSection, "Width", 0));
    height = uint32_t(ReadIniInt(kVideoSection, "Height", 0));
    depth = 16;
    hardwareTL = ReadIniInt(kVideoSection, "HardwareTL", 0);
    fullScreen = 1;
    // Compared signed: a negative width from the file is below 640 too.
    return int32_t(width) >= 640 && int32_t(height) >= 480;
}

// Index 0 with a count of 0 already reads as no mode. Full screen starts as 1, which the records
// get if GetWindowSettings has not run before Init.
VideoSettings::VideoSettings()
    : m_CurrentIndex(0), m_RecordCount(0), m_pRecords(nullptr), m_bFullScreen(1), m_Available{} {}

// Frees the records but leaves the rasterizer running; shutting that down takes Release.
VideoSettings::~VideoSettings() {
    ReleaseRecords();
}

void VideoSettings::GetWindowSettings(uint32_t& width, uint32_t& height, int& fullScreen) {
    uint32_t depth = 0;
    int hardwareTL = 0;
    // The fallback size is the one FindDefaultMode looks for, so the window and the start mode
    // agree when the INI file has no usable size.
    if (!ReadVideoIni(width, height, depth, fullScreen, hardwareTL)) {
        width = 1024;
        height = 768;
        fullScreen = 1;
    }
    m_bFullScreen = fullScreen;
}

// Each step needs the one before it: the records, then an index into them, then the rasterizer's
// start on that record. The chain stops at the first failure, and its code tells which step it
// was.
int VideoSettings::Init() {
    int code = 0;
    uint32_t start = 0;
    if (!EnumerateModes())
        code = 7;
    else if (!FindStartMode(start))
        code = 8;
    else if (Rasterizer::Init(1, &m_pRecords[start].m_Mode, gGameApp.GetWindow()) != 0)
        code = 9;
    if (code) {
        Release();
        RecordExitError(code);
        return 0;
    }
    // Set only once the rasterizer runs on this record; EnumerateModes had put the index back to
    // 0.
    m_CurrentIndex = start;
    return 1;
}

// Lists the modes twice, first to count the usable ones and then to fill an array of that size.
// Old records go first, so a listing without usable modes leaves the object empty.
int VideoSettings::EnumerateModes() {
    ReleaseRecords();
    const uint32_t flags = kListBackEndDevice | kListBackEndSecond | kListBackEndThird;
    uint32_t count = 0;
    EnumerateDisplayModes(flags, CountMode, &count);
    if (count == 0) return 0;

    DisplayModeRecord* pRecords =
        static_cast<DisplayModeRecord*>(K_Alloc(sizeof(DisplayModeRecord) * count));
    // K_Alloc's memory is raw, and FillMode copies or clears a K_String in each record, so the
    // records must be constructed beforehand.
    for (uint32_t i = 0; i < count; ++i) new (&pRecords[i]) DisplayModeRecord();
    FillState state{pRecords, count, 0, m_bFullScreen};
    EnumerateDisplayModes(flags, FillMode, &state);
    m_pRecords = pRecords;
    // A back end that lists fewer modes the second time leaves no empty records behind.
    m_RecordCount = state.m_Count;
    // ReleaseRecords destroys only the first m_RecordCount records, so the unused tail is
    // destroyed here. With 12 counted and 10 filled, records 10 and 11 go now, while their memory
    // stays in the block until it is freed.
    for (uint32_t i = state.m_Count; i < count; ++i) pRecords[i].~DisplayModeRecord();
    m_CurrentIndex = 0;
    return m_RecordCount != 0;
}

int VideoSettings::FindStartMode(uint32_t& index) const {
    // The default is searched for only when the INI file's mode is unusable or not listed.
    return FindConfiguredMode(index) || FindDefaultMode(index);
}

int VideoSettings::FindConfiguredMode(uint32_t& index) const {
    uint32_t width = 0, height = 0, depth = 0;
    int fullScreen = 0, hardwareTL = 0;
    if (!ReadVideoIni(width, height, depth, fullScreen, hardwareTL)) return 0;
    for (uint32_t i = 0; i < m_RecordCount; ++i) {
        const DisplayModeSettings& mode = m_pRecords[i].m_Mode;
        uint32_t w = 0, h = 0;
        mode.GetSize(&w, &h);
        // hardwareTransform must equal the INI number exactly, whereas FindDefaultMode asks only
        // whether it is zero. The first match wins, and index stays untouched when there is none.
        if (w == width && h == height && mode.colorDepth == 16 && mode.fullScreen &&
            int(mode.hardwareTransform) == hardwareTL) {
            index = i;
            return 1;
        }
    }
    return 0;
}

int VideoSettings::FindDefaultMode(uint32_t& index) const {
    // With hardware transform and lighting first, then without.
    for (int hardware : {1, 0}) {
        // The whole list is searched once per pass, so a hardware mode wins over an earlier one
        // without it: if record 0 lacks hardware transform and record 1 has it, the answer is 1.
        for (uint32_t i = 0; i < m_RecordCount; ++i) {
            const DisplayModeSettings& mode = m_pRecords[i].m_Mode;
            if (mode.resolutionIndex == kResolution1024 && mode.colorDepth == 16 &&
                mode.fullScreen && (mode.hardwareTransform != 0) == (hardware != 0)) {
                index = i;
                return 1;
            }
        }
    }
    return 0;
}

// The records were constructed in place, so their destructors are called by hand before the block
// is freed. Clearing the pointer, count and index makes a repeated call find nothing to destroy
// and the getters report no mode.
void VideoSettings::ReleaseRecords() {
    for (uint32_t i = 0; i < m_RecordCount; ++i) m_pRecords[i].~DisplayModeRecord();
    K_Free(m_pRecords);
    m_pRecords = nullptr;
    m_RecordCount = 0;
    m_CurrentIndex = 0;
}

void VideoSettings::Release() {
    ReleaseRecords();
    // Goes before the shutdown so that the terrain drawing and the ground decals are released
    // while the rasterizer is still up.
    RemoveWorldRenderWiring();
    Rasterizer::Shutdown();
}

int VideoSettings::GetScreenSize(uint32_t& width, uint32_t& height) const {
    // Both sizes are cleared first, so a caller that ignores the result reads 0 x 0 when there is
    // no mode.
    width = height = 0;
    if (m_CurrentIndex >= m_RecordCount) return 0;
    return m_pRecords[m_CurrentIndex].m_Mode.GetSize(&width, &height);
}

int VideoSettings::IsFullScreen() const {
    // Before a mode is chosen, the flag kept by GetWindowSettings answers.
    return m_CurrentIndex < m_RecordCount ? int(m_pRecords[m_CurrentIndex].m_Mode.fullScreen)
                                          : m_bFullScreen;
}

int VideoSettings::GetHardwareTL() const {
    return m_CurrentIndex < m_RecordCount ? int(m_pRecords[m_CurrentIndex].m_Mode.hardwareTransform)
                                          : 0;
}

int VideoSettings::GetModeRecord(uint32_t index, DisplayModeRecord& out) const {
    // Past the end out is left alone; SelectResolution ends its loop on this 0.
    if (index >= m_RecordCount) return 0;
    out.m_Name.Copy(m_pRecords[index].m_Name);
    out.m_Mode = m_pRecords[index].m_Mode;
    return 1;
}

int VideoSettings::SelectMode(uint32_t index) {
    if (index >= m_RecordCount || m_CurrentIndex >= m_RecordCount) return 0;
    if (!RasterizerFuncTable.SetDisplayMode) return 0;
    const DisplayModeSettings& mode = m_pRecords[index].m_Mode;
    // The current mode decides the branch, not the new one. Full screen passes no rectangle; a
    // window passes one of the new size at 0, 0 and then resets the device, if the back end offers
    // that.
    if (m_pRecords[m_CurrentIndex].m_Mode.fullScreen) {
        if (RasterizerFuncTable.SetDisplayMode(&mode, nullptr) != 0) return 0;
    } else {
        uint32_t width = 0, height = 0;
        mode.GetSize(&width, &height);
        const RasterRect rect{0, 0, int32_t(width), int32_t(height)};
        if (RasterizerFuncTable.SetDisplayMode(&mode, &rect) != 0) return 0;
        if (RasterizerFuncTable.ResetDevice && RasterizerFuncTable.ResetDevice(&rect) != 0)
            return 0;
    }
    ClearResourceNameState();
    InvalidateScreenLayouts();
    // The index must change before WriteIni, which saves the current record. A failed write does
    // not undo the switch: the result is still 1.
    m_CurrentIndex = index;
    WriteIni();
    return 1;
}

// Depth and full screen are not written, as ReadVideoIni sets them itself. The writes stop at the
// first failure, and keys written before it keep their new values.
int VideoSettings::WriteIni() const {
    if (m_CurrentIndex >= m_RecordCount) return 0;
    const DisplayModeSettings& mode = m_pRecords[m_CurrentIndex].m_Mode;
    uint32_t width = 0, height = 0;
    mode.GetSize(&width, &height);
    return WriteIniUnsigned(kVideoSection, "Width", width) &&
           WriteIniUnsigned(kVideoSection, "Height", height) &&
           WriteIniSigned(kVideoSection, "HardwareTL", int32_t(mode.hardwareTransform));
}

// Flags come in pairs, one pair per size, 16 bits before 32: a record of 800 x 600 in 32 bits sets
// flag 1 * 2 + 1 = 3. Must run again after the records change, because IsResolutionAvailable reads
// only these flags.
void VideoSettings::FindAvailableResolutions() {
    const uint32_t ids[3] = {kResolution640, kResolution800, kResolution1024};
    for (int& flag : m_Available) flag = 0;
    for (uint32_t i = 0; i < m_RecordCount; ++i) {
        const DisplayModeSettings& mode = m_pRecords[i].m_Mode;
        for (int size = 0; size < 3; ++size) {
            if (mode.resolutionIndex != ids[size]) continue;
            if (mode.colorDepth == 16) m_Available[size * 2] = 1;
            if (mode.colorDepth == 32) m_Available[size * 2 + 1] = 1;
        }
    }
}

int VideoSettings::IsResolutionAvailable(uint32_t width, uint32_t bits) const {
    // The width alone names the size. 1024 in 32 bits reads flag 2 * 2 + 1 = 5, and an unlisted
    // width gives -1 and so 0.
    const int size = width == 640 ? 0 : width == 800 ? 1 : width == 1024 ? 2 : -1;
    if (size < 0 || (bits != 16 && bits != 32)) return 0;
    return m_Available[size * 2 + (bits == 32 ? 1 : 0)];
}

// Both entries of a pair give the same answer: 2 and 3 both mean kResolution800 in 16 bits.
int GetResolutionModeId(int index, uint32_t& id, uint32_t& bits) {
    bits = 16;
    switch (index) {
    case 0:
    case 1:
        id = kResolution640;
        return 1;
    case 2:
    case 3:
        id = kResolution800;
        return 1;
    case 4:
    case 5:
        id = kResolution1024;
        return 1;
    default:
        id = 0;
        return 0;
    }
}

int SelectResolution(int index) {
    if (index < 0 || index > 7) return 0;
    uint32_t id = 0, bits = 0;
    if (!GetResolutionModeId(index, id, bits)) return 0;
    DisplayModeRecord record;
    // The first record of that size is taken without a look at hardware transform, and if
    // switching to it fails no later record is tried.
    for (uint32_t i = 0; gVideoSettings.GetModeRecord(i, record); ++i)
        if (record.m_Mode.resolutionIndex == id && record.m_Mode.colorDepth == bits)
            return gVideoSettings.SelectMode(i);
    return 0;
}

void GetGameViewSize(uint32_t& width, uint32_t& height) {
    gGameCamera.GetViewportSize(&width, &height);
}

namespace videosettings_lists {
namespace {

// Runs parallel to kWidths: the same position in both means the same size, and twice that position
// is the entry SelectResolution takes.
constexpr uint32_t kResolutionTexts[3] = {92, 93, 94};
constexpr uint32_t kWidths[3] = {640, 800, 1024};

} // namespace
} // namespace videosettings_lists

int32_t VideoSettings::GetResolutionIndexFromText(K_Screen* screen, ScreenComboBox* list) {
    using namespace videosettings_lists;
    K_TextTable* table = screen ? K_GetTextTable(screen->m_TextTable) : nullptr;
    if (!table || !list) return -1;
    K_String chosen, text;
    // The selection is tested for being negative before the cast, which would turn -1 into a huge
    // row number.
    if (list->GetSelection() < 0 || !list->m_List.GetItemText(uint32_t(list->GetSelection()), chosen)) return -1;
    // The text is compared because FillResolutionList leaves out sizes that are not offered, so
    // rows shift. With only 800 and 1024 listed, row 0 holds text 93, found at i = 1, and the
    // answer is 2.
    for (int32_t i = 0; i < 3; ++i)
        if (table->GetText(text, kResolutionTexts[i]) && text.IsEqual(chosen)) return 2 * i;
    return -1;
}

void FillResolutionList(K_Screen* screen, ScreenComboBox* list) {
    using namespace videosettings_lists;
    K_TextTable* table = screen ? K_GetTextTable(screen->m_TextTable) : nullptr;
    if (!table || !list) return;
    list->ClearItems();
    // The flags have to be fresh before the loop below asks IsResolutionAvailable.
    gVideoSettings.FindAvailableResolutions();
    uint32_t width = 0, height = 0;
    // Without a current mode the width stays 0, which matches no entry, so nothing is selected.
    gVideoSettings.GetScreenSize(width, height);
    K_String text;
    for (int i = 0; i < 3; ++i) {
        if (!gVideoSettings.IsResolutionAvailable(kWidths[i], 16) && !gVideoSettings.IsResolutionAvailable(kWidths[i], 32))
            continue;
        if (table->GetText(text, kResolutionTexts[i])) list->AddItem(text, kResolutionTexts[i]);
    }
    // Selects by text for the same reason: the row depends on which sizes were left out.
    for (int i = 0; i < 3; ++i)
        if (width == kWidths[i] && table->GetText(text, kResolutionTexts[i])) list->SelectItemByText(text);
}

void FillDetailList(ScreenComboBox* list) {
    if (!list) return;
    list->ClearItems();
    K_TextTable* table = K_GetTextTable(SetupText::GetTextTable());
    for (uint32_t level = 0; level < GameOptions::kLevelCount; ++level) {
        // gDatLoader is asked only once the global objects exist; until then each level falls back
        // to its number.
        const Data_GameLOD* row = AreGlobalObjectsConstructed() ? gDatLoader.FindGameLODRecord(int(level)) : nullptr;
        K_String name;
        // Any missing piece, from the row to its text, makes the level's number the name, so level
        // 3 shows as "3". Every level thus gets a row, and the row number equals the level, as
        // SetSelection below and ApplyDetailFromList need.
        if (!row || row->m_NameText < 0 || !table || !table->GetText(name, uint32_t(row->m_NameText)))
            name.SetNarrow(std::to_string(level).c_str());
        list->AddItem(name);
    }
    list->SetSelection(int32_t(gGameOptions.GetGlobalLOD()));
}

int ApplyDetailFromList(ScreenComboBox* list) {
    if (!list || list->GetSelection() < 0) return 0;
    gGameOptions.SetGlobalLOD(uint32_t(list->GetSelection()), 0);
    return 1;
}
