#pragma once
// The game settings page (layout 78), the host's only, reached from the staging page: the map,
// game name and password, the game options and four flags. The page edits copies; closing it
// (OK or Escape) sends the lobby message of every value that differs from the game set-up, so
// all peers change in one net turn. The password stays with the host. OK with box 464 ticked
// also stores the choices as the host's defaults in the local player's profile. Main thread only.
#include "frontend/FrontEndPage.h"
#include "k_standard/K_String.h"

#include <cstdint>

class K_Screen;
class ScreenComboBox;
class ScreenControl;

class GameSettingsPage : public FrontEndPage {
public:
    enum : uint32_t {
        kLayout = 78,
        kOk = 446,
        kStoreDefaults = 464,
        kChatList = 460,
        kChatEntry = 457,
        kPasswordBox = 447,
        kGameName = 458,
        kPassword = 459,
        kMaps = 461,
        kThumbnail = 445,
        kGameType = 448,
        kArmySize = 451,
        kResources = 452,
        kHorses = 449,
        kPeasantCap = 455,
        kRiceRegrowth = 450,
        kYinYang = 456,
        kSpeed = 199,
        kDifficultyChoice = 523,
        kFixedStarts = 522,
        kTeam5 = 873,
        kTeam6 = 874,
        kOnlineOnly = 370,
    };

    int SetUp() override;
    ScreenHandle GetScreen() override;
    int IsSetUp() const { return m_SetUp; }

    void AddChatLine(int32_t player, const K_String& text);
    void ClearChat();
    // The local player's profile's hosting choices into the set-up (a profile is made when there
    // is none), then the controls, the map and the staging rows.
    void LoadHostDefaults();
    // Closing: the fade-out, then every changed value sent as its lobby message. Nothing while a
    // fade runs; 1 when the close began.
    int Apply();
    // The controls from the set-up, and the game type's rules on resources and rice regrowth.
    void FillControls();
    void ApplyGameTypeRules();
    // The selected map (the first when none is): its level file, horses by the level.
    void ChooseMap();
    // OK: defaults stored first when box 464 is ticked.
    void StoreHostDefaults();

    void OnUpdate(uint32_t tick);
    void OnShow();
    void OnClick(ScreenControl* control);
    void OnDropDown(ScreenControl* control);
    void OnSelection(ScreenControl* control);
    void OnFocusLost();
    void OnEnter();
    void OnEscape();

    // The page's copies (read by tests).
    const K_String& GetMapFile() const { return m_MapFile; }
    int IsFading() const { return m_FadingIn || m_FadingOut; }

private:
    K_Screen* Screen() const;
    ScreenControl* Control(uint32_t id) const;
    ScreenComboBox* Combo(uint32_t id) const;
    int IsTicked(uint32_t id) const;
    void SetTicked(uint32_t id, int on);
    void SetAvailable(ScreenControl* control, int on);
    void ReadOption(uint32_t comboId);
    int32_t SpeedFromSlider() const;
    void TakeCopies();

    int m_SetUp = 0;
    int m_FadingIn = 0;
    int m_FadingOut = 0;
    uint32_t m_FadeStart = 0;
    ScreenHandle m_Screen = nullptr;
    K_String m_MapFile;
    K_String m_GameName;
    uint32_t m_PasswordFlag = 0;
    K_String m_Password;
    int32_t m_ArmySize = 1, m_Resources = 0, m_Horses = 0, m_PeasantCap = 0, m_RiceRegrowth = 0, m_YinYang = 1;
    int32_t m_GameType = 0, m_GameSpeed = 4;
    int32_t m_DifficultyChoice = 0, m_FixedStarts = 0, m_Team5 = 0, m_Team6 = 0;
};
