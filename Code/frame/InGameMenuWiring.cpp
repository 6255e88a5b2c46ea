#include "frame/InGameMenuWiring.h"

#include "audio/Music.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "frame/GameApp.h"
#include "frame/MakeValidFileName.h"
#include "frame/FrontEndWiring.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/LoadGameScreen.h"
#include "frontend/PlayerProfile.h"
#include "frontend/PlayerProfileList.h"
#include "frontend/SetupText.h"
#include "frontend/TutorialsScreen.h"
#include "frame/Startup.h"
#include "savegame/LocalPlayerName.h"
#include "savegame/SavedGame.h"
#include "interface/ChatCommands.h"
#include "interface/InGameMenuSeams.h"
#include "interface/Interface2D.h"
#include "interface/MessageDialog.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "session/GameSession.h"
#include "session/SessionGlobals.h"
#include "net/NetGlobals.h"
#include "render/GameCamera.h"
#include "script/RiziruScriptManager.h"
#include "frontend/GameSettingsPage.h"
#include "frontend/OnlineLobby.h"
#include "frontend/StagingPage.h"

#include <cstdint>
#include <cstring>

namespace ingame_menu_wiring {

class GameMenuSeams : public InGameMenuSeams {
public:
    void PlayGeneralSound(int32_t kind) override {
        SoundManager::PlayClanSound(gPlayerManager.GetLocalPlayerId(), kind, 1);
    }
    int GetFrontEndText(int32_t id, K_String& out) override {
        out.Clear();
        K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable());
        return pTable && id >= 0 ? pTable->GetText(out, uint32_t(id)) : 0;
    }
    void GetLevelName(K_String& out) override {
        if (!SetupText::GetLevelDisplayName(gGameSetup.m_LevelFile, out)) out = gGameSetup.m_LevelFile;
    }
    int32_t GetGameType() override { return int32_t(gGameSetup.m_GameType); }
    int MakeValidFileName(K_String& name) override { return ::MakeValidFileName(name); }
    void SetAppState(int32_t state) override { gGameApp.SetState(state); }
    void LeaveSession() override { gGameSession.Leave(); }
    void SendChatLine(const K_String& text) override { ChatCommands::SendChatLine(text); }
    // The end-of-game screens: sounds, music and the way back, which runs in the dispatcher's
    // next pass (state 4) so that a click hook never rebuilds the front end under itself.
    uint32_t PlaySoundEvent(int32_t event) override { return SoundEventTable::PlayEvent(event, -1.0f, 0.0f); }
    void StopSound(uint32_t handle) override {
        if (handle) SoundEventTable::StopSound(handle, 0.0f);
    }
    void PlayClickSound() override { SoundManager::PlayClanSound(0, 12, 1); }
    void BuildDefaultPlaylist() override { Music::BuildDefaultPlaylist(); }
    void FadeOutAllMusic(float seconds) override { Music::FadeOutAll(seconds); }
    void ClearMusicPlaylist() override { Music::ClearPlaylist(); }
    void AddMusicTrack(int32_t track) override { Music::AddToPlaylist(track); }
    int IsTrackInMusicPlaylist(int32_t track) override { return Music::IsInPlaylist(track); }
    int GetMusicShuffle() override { return Music::GetShuffle(); }
    void SetMusicShuffle(int shuffle) override { Music::SetShuffle(shuffle); }
    // The local player's profile is the one of the local player's name.
    int IsDefaultProfile() override {
        K_String local, name;
        GetLocalPlayerName(local);
        PlayerProfileList::GetDefaultName(name);
        return local.IsEmpty() || local == name;
    }
    int GetProfilePlaylists(int32_t* block) override {
        K_String local;
        GetLocalPlayerName(local);
        PlayerProfile profile;
        if (!block || !PlayerProfileList::FindByName(&profile, local)) return 0;
        std::memcpy(block, profile.m_Playlists, sizeof profile.m_Playlists);
        return 1;
    }
    int SaveProfilePlaylists(const int32_t* block) override {
        K_String local;
        GetLocalPlayerName(local);
        PlayerProfile profile;
        PlayerProfileList::Entry entry = block ? PlayerProfileList::FindByName(&profile, local) : nullptr;
        if (!entry) return 0;
        int32_t copy[kPlaylistBlockSize];
        std::memcpy(copy, block, sizeof copy);
        profile.SetPlaylists(copy);
        return PlayerProfileList::Store(entry, profile);
    }
    void ReturnToFrontEnd() override { gGameApp.SetState(kAppStateGoToFrontEnd); }
    // The mission-end menu's "load game": the front end comes with its load screen over the
    // main menu (load entry chosen), and that screen's back button returns to the end of game.
    void SetLoadScreenFromMissionEnd() override { FrontEnd::LoadGameScreen::SetFromGame(1); }
    void SelectMainMenuEntry(int32_t entry) override { FrontEndChooseEntryOnEnter(entry); }
    void ShowLoadGameScreen() override { FrontEndShowLoadScreenOnEnter(); }
    void FadeOutGameLayer(float seconds) override { gInterface2D.GetLayer(0).FadeOut(seconds); }
    // From a running game: the next game starts through the dispatcher's next pass.
    void StartTutorial(int32_t index) override { ::StartTutorial(index); }
    uint32_t GetTick() override { return FrontEndScreen::GetTick(); }
    int LoadQuickSave() override { return ::LoadSavedGame(GetQuickSaveName()); }

    // After a network game's statistics the front end comes up with the network screen the game
    // was set up from: page 0 the local-network lobby, 1 the internet lobby.
    void ClearFrontEndReturnFlag() override { FrontEndClearReturnRequests(); }
    void ShowOnlineLobby(int32_t page) override {
        if (page == 0 || page == 1) FrontEndShowNetworkScreenOnEnter(page == 0 ? 1 : 5);
    }
    void ShowDirectIpScreen() override { FrontEndShowNetworkScreenOnEnter(2); }
    // The set-up pages of the game that ended: no page current, their chat and pending slot
    // kinds gone, so the next session starts from clean pages.
    void ResetMultiplayerScreens() override {
        for (StagingPage* page : {OnlineLobby::GetHostStagingPage(), OnlineLobby::GetJoinStagingPage()})
            if (page) {
                page->ClearChat();
                page->ResetPendingKinds();
            }
        if (GameSettingsPage* settings = OnlineLobby::GetGameSettingsPage()) settings->ClearChat();
        OnlineLobby::SelectSetupMode(-1);
    }
    void ClearCampaignGlobals() override { gRiziruScriptManager.ClearCampaignGlobals(); }
    void SetGameCameraEnabled(int enabled) override {
        if (enabled) gGameCamera.Enable();
        else gGameCamera.Disable();
    }
    int IsMessageDialogLocked() override { return MessageDialog::GetState().m_LockOwner ? 1 : 0; }
    // Another owner's dialog still up stays; an unlocked one is closed first.
    void ShowMessage(int32_t layout, int depthByOrder, int32_t frontEndText) override {
        MessageDialog::State& dialog = MessageDialog::GetState();
        if (dialog.m_bOpen && !dialog.m_LockOwner) MessageDialog::Close();
        if (dialog.m_bOpen) return;
        MessageDialog::SetButtonLayout(layout);
        dialog.m_bDepthByOrder = depthByOrder;
        K_String text;
        GetFrontEndText(frontEndText, text);
        MessageDialog::SetText(text);
        MessageDialog::SetResultCallback(nullptr, nullptr);
        MessageDialog::Show();
    }
};
GameMenuSeams sSeams;

} // namespace ingame_menu_wiring

void InstallInGameMenuWiring() {
    SetInGameMenuSeams(&ingame_menu_wiring::sSeams);
}

void RemoveInGameMenuWiring() {
    if (&GetInGameMenuSeams() == &ingame_menu_wiring::sSeams) SetInGameMenuSeams(nullptr);
}
