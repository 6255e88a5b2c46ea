#pragma once
// The display modes the rasterizer offers, the mode the game starts in (the INI file's
// "VideoState" section, else 1024 x 768 x 16), the rasterizer's start on it, mode switches from
// the options screen and the size of the screen and of the 3-D view. The game always runs full
// screen in 16-bit colour. One process-wide object (gVideoSettings); main thread only.
#include "K_Rasterizer/DisplayModes.h"
#include "k_standard/K_String.h"

#include <cstdint>

class K_Screen;
class ScreenComboBox;

struct DisplayModeRecord {
    K_String m_Name; // as the rasterizer's enumeration gives it
    DisplayModeSettings m_Mode;
};

class VideoSettings {
public:
    VideoSettings();
    ~VideoSettings();
    VideoSettings(const VideoSettings&) = delete;
    VideoSettings& operator=(const VideoSettings&) = delete;

    // Lists the modes, chooses the start mode and starts the rasterizer on it with the game
    // window (GameApp's). 1, or 0 after recording exit error 7 (no mode of at least 640 x 480),
    // 8 (no start mode) or 9 (the rasterizer does not start), with everything released.
    int Init();
    // Frees the records and shuts the rasterizer down; safe to repeat.
    void Release();

    // The window's size from the INI file, else 1024 x 768; always full screen.
    void GetWindowSettings(uint32_t& width, uint32_t& height, int& fullScreen);
    int GetScreenSize(uint32_t& width, uint32_t& height) const; // 0 without a valid mode
    int IsFullScreen() const;
    int GetHardwareTL() const;
    int GetModeRecord(uint32_t index, DisplayModeRecord& out) const; // 0 past the count
    // Switches to record index's mode and remembers it in the INI file; 1 on success, else the
    // current mode and the INI file are as they were.
    int SelectMode(uint32_t index);
    int WriteIni() const; // 0 at the first failed write

    uint32_t GetCurrentIndex() const { return m_CurrentIndex; }
    uint32_t GetRecordCount() const { return m_RecordCount; }

    // The six flags of the options screen's resolution list: 640 x 480, 800 x 600 and
    // 1024 x 768, each in 16 and in 32 bits.
    void FindAvailableResolutions();
    int IsResolutionAvailable(uint32_t width, uint32_t bits) const;
    // The list's selected text against the screen's texts 92, 93, 94: 0, 2 or 4; -1 when none
    // matches or the screen, list or text table is missing.
    static int32_t GetResolutionIndexFromText(K_Screen* screen, ScreenComboBox* list);

private:
    int EnumerateModes();
    int FindStartMode(uint32_t& index) const;
    int FindConfiguredMode(uint32_t& index) const;
    int FindDefaultMode(uint32_t& index) const;
    void ReleaseRecords();

    uint32_t m_CurrentIndex;
    uint32_t m_RecordCount;
    DisplayModeRecord* m_pRecords;
    int m_bFullScreen; // remembered by GetWindowSettings, copied into every record
    int m_Available[6];
};

// The INI file's "VideoState": width, height and hardware T&L; depth 16 and full screen always.
// 0 when the size is below 640 x 480.
int ReadVideoIni(uint32_t& width, uint32_t& height, uint32_t& depth, int& fullScreen,
                 int& hardwareTL);

// The options screen's resolution entries 0..7: 0-1 640 x 480, 2-3 800 x 600, 4-5 1024 x 768,
// always 16 bits; 0 for any other index.
int GetResolutionModeId(int index, uint32_t& id, uint32_t& bits);
// Switches to the first record of that entry's size in 16 bits; 0 when there is none.
int SelectResolution(int index);
// The options screens' lists. Resolutions: the screen's own texts 92, 93, 94 for the widths
// offered (640, 800, 1024, in 16 or 32 bits), the current width selected. Detail: the front-end
// text of each of the five detail rows, the current level selected. Applying the detail takes
// the list's selection (0 without one).
void FillResolutionList(K_Screen* screen, ScreenComboBox* list);
void FillDetailList(ScreenComboBox* list);
int ApplyDetailFromList(ScreenComboBox* list);

// The size of the 3-D view: the game camera's viewport (the top 80 % of the screen while its
// reduced view is set).
void GetGameViewSize(uint32_t& width, uint32_t& height);

extern VideoSettings& gVideoSettings; // built with the global objects
