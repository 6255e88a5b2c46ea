#pragma once
// The game options screen of the front end (layout 53): scroll speed, game speed, maturity,
// difficulty, resolution, detail, brightness and the four volumes with their mutes. Changes act
// at once; Cancel and Escape put back the values kept at the show or the last Apply; Apply and OK
// keep the current ones and save the sound settings. The values are read and set through the
// options seams (interface/InGameOptions.h) the frame installs. Main thread only.
#include "screens/ScreenManager.h"

#include <cstdint>

namespace GameOptionsScreen {

enum : uint32_t { kLayout = 53, kApply = 426, kOk = 652, kCancel = 650, kVersionLabel = 1 };

// The values Cancel puts back.
struct Kept {
    float m_ScrollSpeed = 1.0f;
    int32_t m_GameSpeed = 4, m_Maturity = 0, m_Difficulty = 1;
    float m_Brightness = 1.0f;
    int32_t m_Muted[4] = {};
    float m_Volume[4] = {};
    int32_t m_Resolution = -1; // 0, 2, 4 of the list's text; -1 none
};

void Build();
ScreenHandle GetScreen();
const Kept& GetKept();
// The controls from the options, every value kept (the show step's part).
void ReadValues();
// A switched resolution (when it differs from the kept one and the switch succeeds), the detail
// level, then every value kept and the sound settings saved.
void Apply();
// Every kept value back: the four game options, the brightness, then each channel's mute and
// volume.
void Revert();
int RequestClose();

} // namespace GameOptionsScreen
