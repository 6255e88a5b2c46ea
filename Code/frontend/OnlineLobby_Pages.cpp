// The network set-up pages of the multiplayer front end: building them, choosing the current
// ones, starting a session, and the lobby messages' calls into them.
#include "frontend/OnlineLobby.h"

#include "ai/AIPlayerProfileManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/GameSettingsPage.h"
#include "frontend/LobbyPage.h"
#include "frontend/PlayerProfileList.h"
#include "frontend/SetupText.h"
#include "frontend/StagingPage.h"
#include "interface/Interface2D.h"
#include "interface/MessageDialog.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "session/GameSession.h"
#include "session/SessionGlobals.h"
#include "net/NetGlobals.h"
#include "net/NetSeams.h"
#include "session/SessionPTP.h"
#include "savegame/LocalPlayerName.h"
#include "screens/K_Screen.h"
#include "screens/ScreenComboBox.h"
#include "world/LevelMap.h"

#include <memory>
#include <string>

namespace onlinelobbypages_internal {
namespace {

// Owns the network set-up pages, tracks which of them are current, starts the session and passes
// the lobby messages' calls on to the current pages. Init builds the pages, SelectSetupMode picks
// the current ones, and StartSession then runs against that choice; with no page current, calls
// meant for a page do nothing. The slots themselves live in gGameSetup, and the pickers and rows
// are rebuilt from it after a change. Session calls made by StartSession go through a replaceable
// control, whose default forwards to gGameSession.
OnlineLobby::SessionControl sGameSessionControl;
// Never null: SetSessionControl turns null into the default, so GetSessionControl can dereference
// it unchecked.
OnlineLobby::SessionControl* sPagesSession = &sGameSessionControl;

int sPagesInitialised = 0;
int32_t sSetupMode = -1;
std::unique_ptr<StagingPage> sHostStaging;
std::unique_ptr<StagingPage> sJoinStaging;
std::unique_ptr<GameSettingsPage> sSettings;
// The two current pointers own nothing; they point into the unique_ptrs above and must be cleared
// before those are reset.
StagingPage* sCurrentStaging = nullptr;
GameSettingsPage* sCurrentSettings = nullptr;

void CountTransfer(FileTransfer&, void* context) {
    ++*static_cast<int*>(context);
}

// A null from GetNarrow becomes an empty string, since a std::string must not be built from null.
// The result is a copy, so it outlives the K_String.
std::string Narrow(const K_String& text) {
    const char* p = text.GetNarrow();
    return p ? p : "";
}

// The lobby messages' view of the front end: each call reaches the current pages.
class FrontEndLobby : public LobbySeam {
public:
    const char* GetText(uint32_t id) override {
        K_String text;
        if (K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable())) pTable->GetText(text, id);
        // Kept in a member because the caller receives a bare pointer, which stays good until the
        // next GetText.
        m_Text = Narrow(text);
        return m_Text.c_str();
    }
    void ShowLobbyChat(int player, const char* line) override {
        K_String text;
        text.SetNarrow(line ? line : "");
        // Both pages get the line, so the host finds the same chat on the staging and the settings
        // page. For a joiner the settings pointer is null.
        if (sCurrentStaging) sCurrentStaging->AddChatLine(player, text);
        if (sCurrentSettings) sCurrentSettings->AddChatLine(player, text);
    }
    void RefreshSlotRow(int slot) override {
        if (sCurrentStaging) sCurrentStaging->RefreshRow(slot);
    }
    void RedrawColours() override {
        // The pickers are rebuilt first, so the rows refresh against the new colour lists.
        OnlineLobby::FillColourCombos();
        if (sCurrentStaging) sCurrentStaging->RefreshAllRows();
    }
    void Redraw() override {
        OnlineLobby::RefreshSlotControls();
        if (sCurrentStaging) sCurrentStaging->RefreshSettings();
    }
    void ShowOption(uint32_t id, uint32_t value) override {
        if (sCurrentStaging) sCurrentStaging->ShowSetting(id, int32_t(value));
    }
    // The writer calls this before its message goes out, the reader once the kind is applied:
    // only the second takes the row's oldest pending kind.
    void TellSlotKind(int slot, uint32_t kind) override {
        // The slot's state tells the two calls apart: it equals the kind only once the change has
        // been applied. The range check comes before the array access.
        if (sCurrentStaging && slot >= 0 && slot < StagingPage::kRows && gGameSetup.m_Slots[slot].m_State == kind)
            sCurrentStaging->PopPendingKind(slot);
    }
    // The start message comes only from a host that showed its page in this session.
    int IsReadyToStart() override { return 1; }
    void StartGame(uint32_t) override {
        // The set-up screen leaves the stack before the game starts.
        gInterface2D.PopScreen();
        GetFrontEndSeams().StartGame();
    }
    // The hosted game's report follows the set-up; it ends when the game starts.
    void UpdateMatchmaking() override { GetLobbySessionLink().SendHeartbeat(); }
    void StopMatchmaking() override {
        LobbySessionLink& link = GetLobbySessionLink();
        // One last heartbeat is sent before the reporting ends.
        link.SendHeartbeat();
        link.StopReporting();
    }
    int IsDialogFree() override { return MessageDialog::GetState().m_bOpen ? 0 : 1; }
    void CloseDialog() override { MessageDialog::Close(); }
    void ShowDialog(int layout, const char* text, LobbyDialogHandler handler, void* context) override {
        // An open dialog is closed before the handler is replaced, so a result it might still
        // report goes to its own handler and context.
        if (MessageDialog::GetState().m_bOpen) MessageDialog::Close();
        m_Handler = handler;
        m_Context = context;
        K_String shown;
        shown.SetNarrow(text ? text : "");
        MessageDialog::SetButtonLayout(layout);
        MessageDialog::SetText(shown);
        // The callback is static and gets this object as its data; sLobby has static lifetime, so
        // the pointer cannot go stale while the dialog is open.
        MessageDialog::SetResultCallback(OnDialogResult, this);
        MessageDialog::Show();
    }
    int GetLocalProfile(LobbyProfile* pOut) override {
        K_String local;
        GetLocalPlayerName(local);
        PlayerProfile profile;
        // Without a profile for the local name, the output stays untouched.
        if (!PlayerProfileList::FindByName(&profile, local)) return 0;
        m_ProfileName = Narrow(profile.m_Name);
        // Points into m_ProfileName, so the name is good only until the next GetLocalProfile.
        pOut->m_Name = m_ProfileName.c_str();
        pOut->m_Team = uint32_t(profile.m_Difficulty);
        pOut->m_Clan = uint32_t(profile.m_Clan);
        pOut->m_ClanValue = uint32_t(profile.m_RandomClan);
        pOut->m_RandomClan = profile.m_RandomClan;
        pOut->m_Colour = uint32_t(profile.m_Colour);
        return 1;
    }
    // Message 6 carries the ready flag: the host is ready from the start, a joiner is not.
    uint32_t GetFrontEndSlotType() override { return sCurrentStaging ? uint32_t(sCurrentStaging->IsLocalReady()) : 0; }
    const char* GetLevelDisplayName(const char* levelFile) override {
        K_String file, name;
        file.SetNarrow(levelFile ? levelFile : "");
        // A level whose name cannot be found gives an empty string, not null.
        m_LevelName = SetupText::GetLevelDisplayName(file, name) ? Narrow(name) : std::string();
        return m_LevelName.c_str();
    }
    int GetLevelPlayerCount(const char* levelFile) override {
        K_String file;
        file.SetNarrow(levelFile ? levelFile : "");
        LevelMap header;
        if (!header.ReadHeader(file)) return 0;
        // Capped at the set-up's eight slots: a header that says 10 gives 8. An unreadable header
        // gave 0 above.
        return header.m_PlayerCount > 8 ? 8 : int(header.m_PlayerCount);
    }
    const char* GetProgramFolder() override {
        K_String folder;
        folder.SetWide(GetProgramPaths().m_CurrentDirectory);
        m_Folder = Narrow(folder);
        return m_Folder.c_str();
    }
    uint32_t AddComputerProfile(const float values[11], const char* name) override {
        K_String display;
        display.SetNarrow(name ? name : "");
        return gAIPlayerProfileManager.AddProfile(display, values);
    }
    int GetComputerProfile(uint32_t index, float values[11], const char** ppName) override {
        const AIPlayerProfile* p = gAIPlayerProfileManager.GetProfile(index);
        if (!p) return 0;
        // The caller's array must have room for eleven values. For an unknown index neither output
        // is written.
        for (int i = 0; i < 11; ++i) values[i] = p->m_Values[i];
        m_ComputerName = Narrow(p->m_DisplayName);
        *ppName = m_ComputerName.c_str();
        return 1;
    }

private:
    static int OnDialogResult(int32_t result, void* data) {
        auto* self = static_cast<FrontEndLobby*>(data);
        // A dialog shown without a handler simply has its result dropped.
        if (self->m_Handler) self->m_Handler(result, self->m_Context);
        return 1;
    }
    // One buffer for each kind of text handed out, so asking for a level name does not spoil a
    // profile name still in use.
    std::string m_Text, m_ProfileName, m_LevelName, m_Folder, m_ComputerName;
    LobbyDialogHandler m_Handler = nullptr;
    void* m_Context = nullptr;
};

FrontEndLobby sLobby;

} // namespace
} // namespace onlinelobbypages_internal

using namespace onlinelobbypages_internal;

int OnlineLobby::SessionControl::Start() {
    return gGameSession.Start(0);
}
int OnlineLobby::SessionControl::Host() {
    return gGameSession.Host();
}
// A join still searching for or connecting to its host; a host's Host returns only once in.
int OnlineLobby::SessionControl::IsWaiting() {
    return gGameSession.IsJoinActive();
}
void OnlineLobby::SessionControl::Leave() {
    gGameSession.Leave();
}
void OnlineLobby::SessionControl::Close() {
    gGameSession.Close();
}
int OnlineLobby::SessionControl::GetLocalPlayerIndex() {
    return gGameSession.GetLocalPlayerIndex();
}
int OnlineLobby::SessionControl::GetNetTurn() {
    return gGameSession.GetNetTurn();
}
int OnlineLobby::SessionControl::GetLead() {
    return 3;
}
int OnlineLobby::SessionControl::CountTransfers() {
    int count = 0;
    // Both directions add to the same counter: two files going out and one coming in give 3.
    gGameSession.GetSession().ForEachSendingFile(CountTransfer, &count);
    gGameSession.GetSession().ForEachReceivingFile(CountTransfer, &count);
    return count;
}
void OnlineLobby::SessionControl::RefreshAdvertisement() {
    gGameSession.UpdateDescription();
}

namespace OnlineLobby {

// The previous control is returned so that a caller can put it back. Ownership stays with the
// caller, and the control must live for as long as it is set.
SessionControl* SetSessionControl(SessionControl* control) {
    SessionControl* previous = sPagesSession;
    sPagesSession = control ? control : &sGameSessionControl;
    return previous;
}
SessionControl& GetSessionControl() {
    return *sPagesSession;
}

void Init() {
    // A second call neither rebuilds the pages nor scans the levels again; ReleasePages has to
    // come first.
    if (sPagesInitialised) return;
    ScanLevels();
    // The argument marks the host's page with 1 and the joiner's with 0.
    sHostStaging.reset(new StagingPage(1));
    sJoinStaging.reset(new StagingPage(0));
    sSettings.reset(new GameSettingsPage());
    sHostStaging->SetUp();
    sJoinStaging->SetUp();
    sSettings->SetUp();
    sCurrentStaging = nullptr;
    sCurrentSettings = nullptr;
    sSetupMode = -1;
    sPagesInitialised = 1;
}

void ReleasePages() {
    // Cleared before the pages are destroyed, so no current pointer is left dangling.
    sCurrentStaging = nullptr;
    sCurrentSettings = nullptr;
    sHostStaging.reset();
    sJoinStaging.reset();
    sSettings.reset();
    sSetupMode = -1;
    sPagesInitialised = 0;
}

int IsInitialised() {
    return sPagesInitialised;
}

void SelectSetupMode(int32_t mode) {
    if (mode == 0) {
        // Before Init this is null: the mode is then recorded, but no page is current.
        sCurrentStaging = sHostStaging.get();
        sCurrentSettings = sSettings.get();
    } else if (mode == 1) {
        sCurrentStaging = sJoinStaging.get();
        sCurrentSettings = nullptr;
    } else {
        sCurrentStaging = nullptr;
        sCurrentSettings = nullptr;
        // Other values are all stored as -1, so mode 7 reads back as -1.
        mode = -1;
    }
    sSetupMode = mode;
}

int32_t GetSetupMode() {
    return sSetupMode;
}
StagingPage* GetStagingPage() {
    return sCurrentStaging;
}
GameSettingsPage* GetSettingsPage() {
    return sCurrentSettings;
}
StagingPage* GetHostStagingPage() {
    return sHostStaging.get();
}
StagingPage* GetJoinStagingPage() {
    return sJoinStaging.get();
}
GameSettingsPage* GetGameSettingsPage() {
    return sSettings.get();
}

int StartSession() {
    // Kinds still pending from an earlier session must not be matched against this one's messages.
    if (sCurrentStaging) sCurrentStaging->ResetPendingKinds();
    SessionControl& session = GetSessionControl();
    // A session that never started is only closed; one that started but could not host is left
    // first and then closed.
    if (!session.Start()) {
        session.Close();
        return 0;
    }
    if (!session.Host()) {
        session.Leave();
        session.Close();
        gGameSetup.Reset();
        return 0;
    }
    // Slots are emptied only after hosting or joining has begun, so a failed attempt does not
    // reach this line. The other settings are not touched here.
    for (int slot = 0; slot < 8; ++slot) gGameSetup.m_Slots[slot].Reset();
    if (sCurrentStaging) sCurrentStaging->ClearChat();
    if (sCurrentSettings) sCurrentSettings->ClearChat();
    // This 0 is not a failure: the session stays open while the join goes on. A caller tells the
    // two apart with IsWaiting, and the page has no local player set yet.
    if (session.IsWaiting()) return 0;
    if (sCurrentStaging) sCurrentStaging->SetLocalPlayer(session.GetLocalPlayerIndex());
    return 1;
}

// Every slot that is not closed holds its colour; the free ones follow each picker's own.
void FillColourCombos() {
    StagingPage* page = sCurrentStaging;
    K_Screen* screen = page ? ::GetScreen(page->GetScreen()) : nullptr;
    if (!screen) return;
    int taken[8] = {};
    for (int slot = 0; slot < 8; ++slot) {
        const GameSetupSlot& s = gGameSetup.m_Slots[slot];
        // The bound keeps a colour of 8 or more from indexing past the array.
        if (s.m_State != kSlotClosed && s.m_Colour < 8) taken[s.m_Colour] = 1;
    }
    for (int slot = 0; slot < 8; ++slot) {
        const GameSetupSlot& s = gGameSetup.m_Slots[slot];
        auto* combo = dynamic_cast<ScreenComboBox*>(screen->FindControl(StagingPage::kColourCombo + uint32_t(slot)));
        // Only computer and human slots have their picker rebuilt, but a slot of another kind that
        // is not closed still keeps its colour from the others.
        if (!combo || (s.m_State != kSlotComputer && s.m_State != kSlotHuman)) continue;
        combo->ClearItems();
        auto add = [combo](int32_t colour) {
            K_String swatch;
            K_Color c;
            SetupText::ColourText(colour, swatch, &c);
            combo->AddColoredItem(swatch, c);
            // The item's position is not its colour number, so the number is kept as the item's
            // value. The new item is the last one, at count - 1.
            combo->m_List.SetItemValue(combo->GetItemCount() - 1, colour);
        };
        // The slot's own colour is marked taken, so the loop below does not add it twice. With
        // colours 0, 2 and 5 held, the picker of the slot with 2 lists 2, 1, 3, 4, 6, 7.
        add(int32_t(s.m_Colour));
        for (int32_t colour = 0; colour < 8; ++colour)
            if (!taken[colour]) add(colour);
        // Item 0 is the slot's own colour, so the rebuild leaves the choice as it was.
        combo->SetSelection(0);
        // Tall enough for every item plus one row: six items give seven row heights.
        combo->m_List.SetSize(combo->m_List.m_Width, float(combo->GetItemCount() + 1) * combo->m_List.m_RowHeight);
    }
}

void RefreshSlotControls() {
    StagingPage* page = sCurrentStaging;
    if (!page || !page->IsSetUp()) return;
    const GameSetup& setup = gGameSetup;
    for (int32_t slot = 0; slot < StagingPage::kRows; ++slot) {
        page->RebuildTeamDropDown(slot);
        page->RebuildKindDropDown(slot);
        // A joiner's page only has its lists rebuilt; opening and closing rows is left to the
        // host's.
        if (!page->IsHost()) continue;
        // With four player slots, rows 0 to 3 are open and the later ones closed, unless either
        // option is set, which opens them all.
        if (slot < int32_t(setup.m_PlayerSlots) || setup.m_Options[2] || setup.m_Options[3]) {
            page->EnableRowKind(slot);
            // Only a row in the wrong state is changed, so a row already open is not opened again.
            // The closing branch checks the same way.
            if (page->IsRowClosed(slot)) page->OpenRow(slot);
        } else {
            if (!page->IsRowClosed(slot)) page->CloseRow(slot);
            page->DisableRowKind(slot);
        }
    }
    // Done once at the end, when the lists and the open or closed states are settled.
    page->RefreshAllRows();
}

LobbySeam& GetLobbySeam() {
    return sLobby;
}

int ShowStagingPage() {
    StagingPage* page = sCurrentStaging;
    // Without a current page or a loaded screen nothing is pushed and the result is 0.
    return page && page->GetScreen() ? gInterface2D.PushScreen(page->GetScreen()) : 0;
}

} // namespace OnlineLobby
