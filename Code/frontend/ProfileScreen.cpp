// The player profile screen: its controls, the profile and map steps, saving and deleting.
#include "frontend/ProfileScreen.h"

#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "frontend/ControlsScreen.h"
#include "frontend/DirectIpScreen.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/MusicPlaylistScreen.h"
#include "frontend/LobbyPage.h"
#include "frontend/OnlineLobby.h"
#include "frontend/OnlineNameMenu.h"
#include "frontend/PlayerProfileList.h"
#include "frontend/SetupText.h"
#include "frontend/SkirmishSetupScreen.h"
#include "interface/Interface2D.h"
#include "interface/KeyMap.h"
#include "interface/MessageDialog.h"
#include "interface/PlaylistBlock.h"
#include "k_standard/K_TextTable.h"
#include "savegame/LocalPlayerName.h"
#include "screens/K_Screen.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenEditBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenSlider.h"
#include "world/LevelMap.h"

#include <cstring>

namespace ProfileScreen {
namespace {

// Edits one player profile at a time. ChooseProfile copies the chosen list entry into the controls
// and into two working copies, the key map and the playlist block, and Save gathers them all into
// a scratch profile and stores it. SetUp has to run first, because the other functions reach the
// controls through the handle it loads. Each push runs OnShow, which reloads the profile; leaving
// starts in RequestClose, and OnUpdate acts on the choice once the fade code reports it. A trip to
// an editor pops this screen, so RememberChoices and ReturnFromEditor carry unsaved choices across
// the reload.
constexpr int32_t kLayout = 72;
enum : uint32_t {
    kTitle = 693,
    kProfiles = 483,
    kNameEntry = 478,
    kStatus = 1,
    kSaveButton = 464,
    kDeleteButton = 481,
    kBackButton = 463,
    kPlaylistsButton = 651,
    kControlsButton = 185,
    kDifficulty = 557,
    kClan = 466,
    kColour = 467,
    kTwoWay = 465,
    kChatSound = 133,
    kArmySize = 473,
    kResources = 474,
    kHorses = 469,
    kPeasantCap = 477,
    kRiceRegrowth = 471,
    kYinYang = 456,
    kGameType = 468,
    kSpeed = 199,
    kDifficultyChoice = 523,
    kFixedStarts = 522,
    kMaps = 461,
    kMapInfo = 462,
};
// Save both shows and returns three of these ids (saved, empty name, name taken), so they are part
// of its result as well as text numbers.
enum : uint32_t {
    kTextDeleteAsk = 147,
    kTextUnreadableLevel = 364,
    kTextDeleteFailed = 264,
    kTextDefaultShown = 262,
    kTextSaved = 263,
    kTextEmptyName = 249,
    kTextNameTaken = 250,
    kTextPlayers = 275,
    kTextRandom = 277,
};
constexpr int kClickSound = 12, kTickedSound = 8, kClearedSound = 9;

// Ties a drop-down to its setting. The values run from 0 to count - 1, and defaultValue is what
// StoreOption falls back on when the drop-down reads as negative.
struct Option {
    uint32_t id;
    SetupText::Setting setting;
    int32_t defaultValue;
    int32_t count;
};
// The order of the first seven rows is fixed: ChooseProfile pairs them by index with its own array
// of profile values. Difficulty and the two-way preference come after them because ChooseProfile
// selects those separately. The first row, for example, gives army size the values 0 to 3 with 1
// as default.
const Option kOptions[] = {
    {kArmySize, SetupText::kArmySize, 1, 4},     {kResources, SetupText::kResources, 0, 4},
    {kHorses, SetupText::kHorses, 0, 4},         {kPeasantCap, SetupText::kPeasantCap, 0, 3},
    {kRiceRegrowth, SetupText::kRiceRegrowth, 0, 4}, {kYinYang, SetupText::kYinYang, 0, 3},
    {kGameType, SetupText::kGameType, 0, 4},     {kDifficulty, SetupText::kDifficulty, 0, 5},
    {kTwoWay, SetupText::kPreference, 0, 3},
};

ScreenHandle sScreen = nullptr;
FrontEndScreenState sState;
K_Color sTitleColour;
// The working key map and playlist block: the shown profile's, stored into it on saving.
KeyMap sKeyMap;
// Handed to the playlist editor by address, as sKeyMap is to the controls editor, so edits made
// there reach a profile only through Save.
int32_t sPlaylists[kPlaylistBlockSize] = {};

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}
// Null when the screen is absent, when the id is not on it, or when the control is of another
// class, so callers test the pointer before using it.
template <class T> T* Find(uint32_t id) {
    K_Screen* screen = Screen();
    return screen ? dynamic_cast<T*>(screen->FindControl(id)) : nullptr;
}

// Stays empty when the text table is not available.
K_String Text(uint32_t id) {
    K_String text;
    if (K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable())) pTable->GetText(text, id);
    return text;
}

// Text id 0 clears the line, which ChooseProfile uses for profiles other than the default.
void ShowStatus(uint32_t textId) {
    if (ScreenLabel* label = Find<ScreenLabel>(kStatus)) label->SetText(textId ? Text(textId) : K_String(u""));
}

// A message dialog at the front end's depth: button layout 0 tells, layout 4 asks.
void ShowDialog(int32_t layout, const K_String& text, MessageDialog::ResultCallback answer) {
    // Layout, text and callback are set for each message before it is shown, so nothing carries
    // over from the previous one; a null answer makes it a plain notice.
    MessageDialog::SetButtonLayout(layout);
    MessageDialog::GetState().m_bDepthByOrder = 1;
    MessageDialog::SetText(text);
    MessageDialog::SetResultCallback(answer, nullptr);
    MessageDialog::Show();
}

// Any result other than 2 leaves the profile alone.
int OnDeleteAnswer(int32_t result, void*) {
    return result == 2 ? DeleteShown() : 0;
}

// Greying is done through the screen's highlight call, and the unhighlight call takes it away
// again.
void Grey(uint32_t id, int grey) {
    K_Screen* screen = Screen();
    ScreenControl* control = screen ? screen->FindControl(id) : nullptr;
    if (!control) return;
    if (grey)
        screen->HighlightControlObject(control);
    else
        screen->UnhighlightControlObject(control);
}

// The profile of a drop-down item: the drop-down lists the profiles in list order.
PlayerProfile* EntryAt(int32_t item, PlayerProfile* pScratch) {
    // Counts along the list until the index matches, so item 0 is the default profile. A negative
    // item or one past the end gives null. Callers go on to read pScratch as the copy of the entry
    // found.
    int32_t i = 0;
    for (auto e = PlayerProfileList::First(pScratch); e; e = PlayerProfileList::Next(pScratch), ++i)
        if (i == item) return e;
    return nullptr;
}

const Option* FindOption(uint32_t id) {
    // Null for drop-downs outside the table, such as clan and colour; StoreOption then does
    // nothing.
    for (const Option& option : kOptions)
        if (option.id == id) return &option;
    return nullptr;
}

void FillCombos() {
    for (const Option& option : kOptions) {
        ScreenComboBox* combo = Find<ScreenComboBox>(option.id);
        // A drop-down that already has items is skipped, so filling twice does not double its
        // words.
        if (!combo || combo->GetItemCount()) continue;
        for (int32_t value = 0; value < option.count; ++value) {
            K_String word;
            SetupText::ValueText(option.setting, value, word);
            combo->AddItem(word);
        }
    }
    if (ScreenComboBox* clan = Find<ScreenComboBox>(kClan); clan && !clan->GetItemCount()) {
        // Drop-down order, not numeric order: item 1 is clan 3 and item 2 is clan 2. Code must
        // therefore go through ReadValue and SelectValue and not use the item index as a clan. The
        // random entry comes last and has no clan value; Save takes a negative reading as random.
        for (int32_t value : {0, 3, 2, 5}) {
            K_String word;
            SetupText::ValueText(SetupText::kClan, value, word);
            clan->AddItem(word);
        }
        clan->AddItem(Text(kTextRandom));
    }
    SetupText::FillColourDropDown(Find<ScreenComboBox>(kColour));
}

void Check(uint32_t id, int32_t on) {
    if (ScreenCheckBox* box = Find<ScreenCheckBox>(id)) box->SetChecked(on ? 1 : 0);
}
// The fallback is returned when the box is not on the screen, so Save keeps the profile's own
// value.
int32_t IsChecked(uint32_t id, int32_t otherwise) {
    ScreenCheckBox* box = Find<ScreenCheckBox>(id);
    return box ? (box->IsChecked() ? 1 : 0) : otherwise;
}

// Only these five settings go into the game set-up from here. Horses, yin yang, difficulty and the
// two-way preference fall to the default case and change nothing.
void WriteOption(SetupText::Setting setting, int32_t value) {
    switch (setting) {
    case SetupText::kGameType: gGameSetup.m_GameType = uint32_t(value); break;
    case SetupText::kArmySize: gGameSetup.m_ArmySize = uint16_t(value); break;
    case SetupText::kResources: gGameSetup.m_Resources = uint16_t(value); break;
    case SetupText::kPeasantCap: gGameSetup.m_PeasantCap = uint16_t(value); break;
    case SetupText::kRiceRegrowth: gGameSetup.m_RiceRegrowth = uint16_t(value); break;
    default: break;
    }
}

// The screen's choices while an editor is open: pushing the screen again reloads the profile
// into the controls, so the choices and the edited copy are put back over it on return.
struct Choices {
    // Slot i belongs to kChoiceCombos[i], and m_Checks follows kChoiceChecks in the same way, so
    // the array sizes and those tables must change together.
    int32_t m_Combos[12] = {};
    int32_t m_Checks[3] = {};
    uint32_t m_Speed = 0;
    int32_t m_Map = -1;
    K_String m_Name;
};
// The profile drop-down must stay last: ReturnFromEditor restores only the first 11 entries and so
// leaves it out.
const uint32_t kChoiceCombos[12] = {kDifficulty, kClan, kColour, kTwoWay, kArmySize, kResources,
                                     kHorses, kPeasantCap, kRiceRegrowth, kYinYang, kGameType, kProfiles};
const uint32_t kChoiceChecks[3] = {kChatSound, kDifficultyChoice, kFixedStarts};
Choices sChoices;

// Runs before the screen is popped for an editor, since the next push overwrites the controls from
// the stored profile. A missing drop-down or list is noted as -1, which the restore skips.
void RememberChoices() {
    for (size_t i = 0; i < 12; ++i) {
        const ScreenComboBox* combo = Find<ScreenComboBox>(kChoiceCombos[i]);
        sChoices.m_Combos[i] = combo ? combo->GetSelection() : -1;
    }
    for (size_t i = 0; i < 3; ++i) {
        const ScreenCheckBox* box = Find<ScreenCheckBox>(kChoiceChecks[i]);
        sChoices.m_Checks[i] = box && box->IsChecked();
    }
    const ScreenSlider* speed = Find<ScreenSlider>(kSpeed);
    sChoices.m_Speed = speed ? speed->GetValue() : 0;
    const ScreenListBox* maps = Find<ScreenListBox>(kMaps);
    sChoices.m_Map = maps ? maps->GetSelection() : -1;
    const ScreenEditBox* name = Find<ScreenEditBox>(kNameEntry);
    sChoices.m_Name = name ? name->GetText() : K_String();
}

// Back from an editor: this screen again, with the choices and the edited copies of before.
void ReturnFromEditor() {
    // The push below runs OnShow and then ChooseProfile, which overwrites both working copies with
    // the stored profile. Without these local copies the edits just made in the editor would be
    // lost.
    const KeyMap keys = sKeyMap;
    int32_t block[kPlaylistBlockSize];
    std::memcpy(block, sPlaylists, sizeof block);
    if (!gInterface2D.PushScreen(sScreen)) return;
    for (size_t i = 0; i < 11; ++i) // the profile drop-down stays as the push chose it
        if (ScreenComboBox* combo = Find<ScreenComboBox>(kChoiceCombos[i]); combo && sChoices.m_Combos[i] >= 0)
            combo->SetSelection(sChoices.m_Combos[i]);
    for (size_t i = 0; i < 3; ++i) Check(kChoiceChecks[i], sChoices.m_Checks[i]);
    if (ScreenSlider* speed = Find<ScreenSlider>(kSpeed)) speed->SetValue(sChoices.m_Speed);
    if (ScreenListBox* maps = Find<ScreenListBox>(kMaps); maps && sChoices.m_Map >= 0) maps->SetSelection(sChoices.m_Map);
    if (ScreenEditBox* name = Find<ScreenEditBox>(kNameEntry)) name->SetText(sChoices.m_Name);
    // Brings the player count text in line with the map selection just restored. The working
    // copies go back last, after everything that could reload them.
    ChooseMap();
    sKeyMap = keys;
    std::memcpy(sPlaylists, block, sizeof block);
}

// The clan the playlist editor shows first: the clan drop-down's (the random entry and clans
// without a playlist show the first key).
int32_t ShownClan() {
    const int32_t clan = SetupText::ReadValue(SetupText::kClan, Find<ScreenComboBox>(kClan));
    // The reading of the random entry and clans outside these four both end up as -1.
    return clan == 0 || clan == 2 || clan == 3 || clan == 5 ? clan : -1;
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    // Nothing happens until the fade code reports a finished request; m_Action then holds the
    // choice given to RequestClose.
    if (!screen || !FrontEndScreen::Update(sState, screen, tick)) return;
    if (sState.m_Action == kMusicPlaylists || sState.m_Action == kControls) {
        // The choices have to be read while the controls still show them, ahead of the pop and of
        // the reload on return.
        RememberChoices();
        gInterface2D.PopScreen();
        ScreenHandle editor = nullptr;
        if (sState.m_Action == kMusicPlaylists) {
            // The editor works on sPlaylists itself. Its return function brings this screen back,
            // so it is set before the editor is pushed.
            MusicPlaylistScreen::SetCurrentKey(ShownClan());
            MusicPlaylistScreen::Open(sPlaylists);
            MusicPlaylistScreen::SetTitleColor(sTitleColour);
            MusicPlaylistScreen::SetReturnFunction(ReturnFromEditor);
            editor = MusicPlaylistScreen::GetScreen();
        } else {
            ControlsScreen::SetKeyMap(&sKeyMap);
            ControlsScreen::SetTitleColor(sTitleColour);
            ControlsScreen::SetReturnFunction(ReturnFromEditor);
            editor = ControlsScreen::GetScreen();
        }
        // An editor that is not there leaves this screen where it was.
        if (!gInterface2D.PushScreen(editor)) ReturnFromEditor();
        return;
    }
    // From here the screen is really being left, so no choices are remembered; the next push
    // starts from the stored profile.
    screen->HideAllControls();
    gInterface2D.PopScreen();
    if (sState.m_Action != kBack) return;
    // Back to the screen of the session mode the player came from.
    switch (GetFrontEndSeams().GetSessionMode()) {
    // Modes 2, 4 and 5 push their screen only when its handle is there, while mode 3 goes through
    // the lobby's own page call. Any other mode pushes nothing, which leaves whatever lay below
    // this screen.
    case 2:
        if (SkirmishSetupScreen::GetScreen()) gInterface2D.PushScreen(SkirmishSetupScreen::GetScreen());
        break;
    case 3: OnlineLobby::ShowLobbyPage(0); break;
    case 4:
        if (DirectIpScreen::GetScreen()) gInterface2D.PushScreen(DirectIpScreen::GetScreen());
        break;
    case 5:
        if (OnlineNameMenu::GetScreen()) gInterface2D.PushScreen(OnlineNameMenu::GetScreen());
        break;
    default: break;
    }
}

// Runs on every push, the return from an editor included. The drop-down is filled before
// ChooseProfile, which reads its selection to find the profile.
void OnShow(K_Screen* screen) {
    if (!screen) return;
    FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
    if (ScreenLabel* title = Find<ScreenLabel>(kTitle)) title->SetTextColor(sTitleColour);
    PlayerProfileList::FillComboBox(Find<ScreenComboBox>(kProfiles));
    ChooseProfile();
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    // Type 7 is a check box, which only needs its sound here, as its state is read when saving.
    // Type 1 is a button; clicks on other types pass silently.
    if (control->GetType() == 7) {
        auto* box = dynamic_cast<ScreenCheckBox*>(control);
        SoundManager::PlayClanSound(0, box && box->IsChecked() ? kTickedSound : kClearedSound, 1);
        return;
    }
    if (control->GetType() != 1) return;
    SoundManager::PlayClanSound(0, kClickSound, 1);
    // The three leaving buttons only start the close. The screen change itself happens later in
    // OnUpdate.
    switch (control->m_LayoutId) {
    case kSaveButton: Save(); break;
    case kDeleteButton: Delete(); break;
    case kBackButton: RequestClose(kBack); break;
    case kPlaylistsButton: RequestClose(kMusicPlaylists); break;
    case kControlsButton: RequestClose(kControls); break;
    default: break;
    }
}

void OnSelection(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    const uint32_t id = control->m_LayoutId;
    // Tested ahead of the type check below, because the map control is a list box and not a type 5
    // drop-down.
    if (id == kMaps) {
        ChooseMap();
        return;
    }
    if (control->GetType() != 5) return;
    if (id == kProfiles) {
        ChooseProfile();
    } else if (id == kGameType) {
        ApplyGameType();
    } else if (id == kArmySize || id == kResources || id == kPeasantCap || id == kRiceRegrowth) {
        // These four go straight into the game set-up. StoreOption also replaces an unusable
        // selection with the setting's own default, which need not be the first item.
        StoreOption(id);
    } else if (auto* combo = dynamic_cast<ScreenComboBox*>(control); combo && combo->GetSelection() < 0) {
        // The remaining drop-downs fall back to their first item, so that none is left without a
        // selection.
        combo->SetSelection(0);
    }
}

void OnCharacter(uint16_t, K_Screen* screen) {
    ScreenEditBox* entry = screen ? Find<ScreenEditBox>(kNameEntry) : nullptr;
    if (!entry) return;
    K_String name = entry->GetText();
    const uint32_t before = name.GetLength();
    // The returned count covers refused characters only, so the length is compared too. A
    // 51-character name with no refused character returns 0 but is now 50 long and must still be
    // written back. An unchanged name returns here, which leaves the caret where the player put
    // it.
    if (!KeepFileNameCharacters(name) && name.GetLength() == before) return;
    entry->SetText(name);
    entry->SetCaret(name.GetLength());
}

void OnEscape(K_Screen* screen) {
    if (screen) RequestClose(kBack);
}

} // namespace

void SetUp() {
    // Everything else depends on this handle. If the screen does not resolve, the function stops
    // below before any control is filled or hook installed, and the other functions find no
    // controls.
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    MusicPlaylistScreen::Build();
    sState = FrontEndScreenState();
    sKeyMap.SetDefaults();
    std::memset(sPlaylists, 0, sizeof sPlaylists);
    K_Screen* screen = Screen();
    if (!screen) return;
    FillCombos();
    // Positions 0..8, the game speeds 8..0.
    if (ScreenSlider* speed = Find<ScreenSlider>(kSpeed)) speed->SetStepCount(9);
    // Selection changes and closing drop-downs share OnSelection, so that handler must give the
    // same outcome whichever of the two events brings it a choice.
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = FrontEndScreen::OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenSelectionChanged].control = OnSelection;
    screen->m_Callbacks[kScreenDropDownClosed].control = OnSelection;
    screen->m_Callbacks[kScreenCharacter].character = OnCharacter;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    // Null when the layout did not load, so a caller can test the handle before pushing it.
    return Screen() ? sScreen : nullptr;
}

K_Color GetTitleColour() {
    return sTitleColour;
}

void SetTitleColour(const K_Color& colour) {
    // Kept as well as applied, because OnShow sets the colour again at each push and the editors
    // are given it too.
    sTitleColour = colour;
    if (ScreenLabel* title = Find<ScreenLabel>(kTitle)) title->SetTextColor(colour);
}

// Overwrites every choice on the screen, unsaved edits included, along with both working copies.
// When the list has no entry for the item, it returns before changing any of the profile's
// controls.
void ChooseProfile() {
    ScreenComboBox* profiles = Find<ScreenComboBox>(kProfiles);
    if (!profiles) return;
    if (profiles->GetSelection() < 0) profiles->SetSelection(0);
    const int32_t item = profiles->GetSelection();
    PlayerProfile p;
    if (!EntryAt(item, &p)) return;
    SetLocalPlayerName(p.m_Name);
    if (ScreenEditBox* name = Find<ScreenEditBox>(kNameEntry)) name->SetText(p.m_Name);
    SetupText::SelectValue(SetupText::kDifficulty, p.m_Difficulty, Find<ScreenComboBox>(kDifficulty));
    if (ScreenComboBox* clan = Find<ScreenComboBox>(kClan)) {
        // Random is a flag of its own in the profile and takes precedence over the stored clan.
        if (p.m_RandomClan)
            clan->SelectItemByText(Text(kTextRandom));
        else
            SetupText::SelectValue(SetupText::kClan, p.m_Clan, clan);
    }
    SetupText::SelectColour(p.m_Colour, Find<ScreenComboBox>(kColour));
    SetupText::SelectValue(SetupText::kPreference, p.m_TwoWayPreference, Find<ScreenComboBox>(kTwoWay));
    // Must stay in the order of the first seven rows of kOptions, which supply the setting and
    // control for each value in the loop below.
    const int32_t values[] = {p.m_ArmySize, p.m_Resources, p.m_Horses, p.m_PeasantCap,
                              p.m_RiceRegrowth, p.m_YinYang, p.m_GameType};
    for (size_t i = 0; i < 7; ++i)
        SetupText::SelectValue(kOptions[i].setting, values[i], Find<ScreenComboBox>(kOptions[i].id));
    Check(kChatSound, p.m_ChatSound);
    Check(kDifficultyChoice, p.m_DifficultyChoice);
    Check(kFixedStarts, p.m_FixedStarts);
    // The slider runs opposite to the game speed: speed 8 is position 0 and speed 3 is position 5.
    // Save applies the same 8 - x to get the speed back.
    if (ScreenSlider* speed = Find<ScreenSlider>(kSpeed)) speed->SetValue(uint32_t(8 - p.m_GameSpeed));
    if (ScreenListBox* maps = Find<ScreenListBox>(kMaps)) {
        OnlineLobby::FillLevelList(maps);
        // A profile can name a level that is not in the list; the first row is selected then.
        const int32_t level = OnlineLobby::FindLevelFile(p.m_LevelFile);
        maps->SetSelection(level >= 0 ? level : 0);
    }
    ChooseMap();
    sKeyMap = p.m_KeyMap;
    std::memcpy(sPlaylists, p.m_Playlists, sizeof sPlaylists);
    // The default profile is only a starting point for a new one. Its name is cleared from the
    // entry, so the player has to type one before Save accepts it, and the delete button is
    // greyed.
    const int isDefault = item == 0;
    ShowStatus(isDefault ? uint32_t(kTextDefaultShown) : 0u);
    if (isDefault)
        if (ScreenEditBox* name = Find<ScreenEditBox>(kNameEntry)) name->ClearText();
    Grey(kDeleteButton, isDefault);
}

void ChooseMap() {
    ScreenListBox* maps = Find<ScreenListBox>(kMaps);
    if (!maps) return;
    // Each pass either shows a readable level and returns, or takes one level out and tries again,
    // so the loop ends at the latest when no levels are left.
    while (OnlineLobby::GetLevelCount()) {
        if (maps->GetSelection() < 0) maps->SetSelection(0);
        const int32_t index = maps->GetSelection();
        K_String file;
        LevelMap header;
        if (OnlineLobby::GetLevelFile(index, file) && header.ReadHeader(file)) {
            K_String info = Text(kTextPlayers);
            info += " ";
            info += int(header.m_PlayerCount);
            if (ScreenLabel* label = Find<ScreenLabel>(kMapInfo)) label->SetText(info);
            return;
        }
        // The level leaves the lists (its reader has reported why), the player is told, and the
        // next one is tried.
        OnlineLobby::RemoveLevel(index, maps);
        // Only one notice is shown for a run of unreadable levels, since an open dialog is not
        // replaced. With no level left to move on to, no notice is shown.
        if (OnlineLobby::GetLevelCount() && !MessageDialog::GetState().m_bOpen) {
            K_String text = file;
            text += " ";
            text += Text(kTextUnreadableLevel);
            ShowDialog(0, text, nullptr);
        }
        maps->SetSelection(0);
    }
}

void ApplyGameType() {
    ScreenComboBox* type = Find<ScreenComboBox>(kGameType);
    ScreenComboBox* resources = Find<ScreenComboBox>(kResources);
    ScreenComboBox* regrowth = Find<ScreenComboBox>(kRiceRegrowth);
    const int32_t value = SetupText::ReadValue(SetupText::kGameType, type);
    K_String noResources;
    SetupText::ValueText(SetupText::kResources, 0, noResources);
    if (resources) {
        // Read before the next line, because looking for the value-0 item selects it and so loses
        // the player's choice.
        const int32_t chosen = SetupText::ReadValue(SetupText::kResources, resources);
        // Does two jobs: it tells whether the value-0 item is present, and it leaves that item
        // selected so that the removal below can use the current selection as its index.
        const int hasItem = resources->GetItemCount() && SetupText::SelectValue(SetupText::kResources, 0, resources);
        if (value == 3 && hasItem)
            resources->RemoveItem(uint32_t(resources->GetSelection()));
        else if (value != 3 && !hasItem)
            resources->InsertItemInTextColor(0, noResources);
        // Puts the choice back. If it was value 0 and game type 3 has just removed that item, the
        // selection fails and the first remaining item, value 1 in the order FillCombos adds them,
        // is taken.
        if (!SetupText::SelectValue(SetupText::kResources, chosen, resources)) resources->SetSelection(0);
    }
    if (value == 3) SetupText::SelectValue(SetupText::kRiceRegrowth, 0, regrowth);
    Grey(kRiceRegrowth, value == 3);
    // The code above may have changed resources and regrowth without the player touching them, so
    // their values are stored again along with the game type.
    StoreOption(kGameType);
    StoreOption(kResources);
    StoreOption(kRiceRegrowth);
    StoreOption(kPeasantCap);
}

void StoreOption(uint32_t comboId) {
    const Option* option = FindOption(comboId);
    ScreenComboBox* combo = Find<ScreenComboBox>(comboId);
    if (!option || !combo) return;
    int32_t value = SetupText::ReadValue(option->setting, combo);
    // The default goes into the drop-down as well as the game set-up, so that the two agree.
    if (value < 0) {
        value = option->defaultValue;
        SetupText::SelectValue(option->setting, value, combo);
    }
    WriteOption(option->setting, value);
}

uint32_t Save() {
    ScreenEditBox* entry = Find<ScreenEditBox>(kNameEntry);
    ScreenComboBox* profiles = Find<ScreenComboBox>(kProfiles);
    if (!entry || !profiles) return 0;
    const K_String name = entry->GetText();
    K_String defaultName;
    PlayerProfileList::GetDefaultName(defaultName);
    // The name is checked before anything changes, so a refused name leaves the list, its files
    // and the drop-down as they were.
    uint32_t status = 0;
    if (name.IsEmpty()) status = kTextEmptyName;
    else if (name == defaultName) status = kTextNameTaken;
    // No selection counts as the default profile, as it does in ChooseProfile.
    const int32_t item = profiles->GetSelection() < 0 ? 0 : profiles->GetSelection();
    PlayerProfile p;
    PlayerProfile* pEntry = nullptr;
    if (!status) {
        pEntry = EntryAt(item, &p);
        if (!pEntry) return 0;
        // The entry's own name is let through first; otherwise saving a profile again without
        // renaming it would be refused as taken.
        if (name != pEntry->m_Name && PlayerProfileList::Exists(name)) status = kTextNameTaken;
    }
    if (status) {
        ShowStatus(status);
        return status;
    }
    // Saving from the default profile creates a new entry and never overwrites the default. The
    // new item is added at the end of the drop-down, matching the list order that EntryAt counts
    // by.
    if (item == 0) {
        pEntry = PlayerProfileList::Create(&p);
        if (!pEntry) return 0;
        profiles->AddItem(name);
    } else {
        profiles->SetItem(uint32_t(item), name);
    }
    profiles->SelectItemByText(name);
    if (!p.SetName(name)) return 0;
    p.SetDifficulty(SetupText::ReadValue(SetupText::kDifficulty, Find<ScreenComboBox>(kDifficulty)));
    const int32_t clan = SetupText::ReadValue(SetupText::kClan, Find<ScreenComboBox>(kClan));
    // The random entry has no clan value and reads as negative, so it sets the flag instead of a
    // clan.
    if (clan >= 0)
        p.SetClan(clan);
    else
        p.SetRandomClan(1);
    p.SetColour(SetupText::ReadColour(Find<ScreenComboBox>(kColour)));
    p.SetTwoWayPreference(SetupText::ReadValue(SetupText::kPreference, Find<ScreenComboBox>(kTwoWay)));
    p.SetChatSound(IsChecked(kChatSound, p.m_ChatSound));
    p.SetArmySize(SetupText::ReadValue(SetupText::kArmySize, Find<ScreenComboBox>(kArmySize)));
    p.SetResources(SetupText::ReadValue(SetupText::kResources, Find<ScreenComboBox>(kResources)));
    p.SetHorses(SetupText::ReadValue(SetupText::kHorses, Find<ScreenComboBox>(kHorses)));
    p.SetPeasantCap(SetupText::ReadValue(SetupText::kPeasantCap, Find<ScreenComboBox>(kPeasantCap)));
    p.SetRiceRegrowth(SetupText::ReadValue(SetupText::kRiceRegrowth, Find<ScreenComboBox>(kRiceRegrowth)));
    p.SetYinYang(SetupText::ReadValue(SetupText::kYinYang, Find<ScreenComboBox>(kYinYang)));
    p.SetGameType(SetupText::ReadValue(SetupText::kGameType, Find<ScreenComboBox>(kGameType)));
    if (ScreenSlider* speed = Find<ScreenSlider>(kSpeed)) p.SetGameSpeed(8 - int32_t(speed->GetValue()));
    p.SetDifficultyChoice(IsChecked(kDifficultyChoice, p.m_DifficultyChoice));
    p.SetFixedStarts(IsChecked(kFixedStarts, p.m_FixedStarts));
    // The only place where edits from the two editors enter a profile.
    p.SetKeyMap(sKeyMap);
    p.SetPlaylists(sPlaylists);
    ScreenListBox* maps = Find<ScreenListBox>(kMaps);
    K_String level;
    // Without a selected level that has a file, the scratch profile keeps the level it already
    // had.
    if (maps && OnlineLobby::GetLevelFile(maps->GetSelection(), level)) p.SetLevelFile(level);
    // All the setters above changed only the scratch copy; this call hands it to the list. The
    // local player's name and the saved message follow only when it succeeds.
    if (!PlayerProfileList::Store(pEntry, p)) return 0;
    SetLocalPlayerName(name);
    ShowStatus(kTextSaved);
    // The profile shown is no longer the default, so it can be deleted.
    Grey(kDeleteButton, 0);
    return kTextSaved;
}

// The button asks first; the answer's second button deletes the profile shown.
int Delete() {
    ScreenComboBox* profiles = Find<ScreenComboBox>(kProfiles);
    if (!profiles || profiles->GetSelection() <= 0) return 0;
    // An open dialog is left alone, since a second question would replace its text and its
    // callback.
    if (MessageDialog::GetState().m_bOpen) return 0;
    ShowDialog(4, Text(kTextDeleteAsk), OnDeleteAnswer);
    return 1;
}

int DeleteShown() {
    ScreenComboBox* profiles = Find<ScreenComboBox>(kProfiles);
    // Checked again here, because the answer arrives some time after Delete tested the selection.
    if (!profiles || profiles->GetSelection() <= 0) return 0;
    const int32_t item = profiles->GetSelection();
    PlayerProfile p;
    if (!EntryAt(item, &p) || !PlayerProfileList::Delete(p)) {
        ShowDialog(0, Text(kTextDeleteFailed), nullptr);
        return 0;
    }
    // The item goes only after the list has dropped its entry, which keeps both in step: with item
    // 2 deleted, the former item 3 becomes item 2 in each.
    profiles->RemoveItem(uint32_t(item));
    // Going through game type 0 brings back the value-0 resources item that type 3 takes away, so
    // the default profile's values can be selected when ChooseProfile runs.
    SetupText::SelectValue(SetupText::kGameType, 0, Find<ScreenComboBox>(kGameType));
    ApplyGameType();
    profiles->SetSelection(0);
    ChooseProfile();
    return 1;
}

int KeepFileNameCharacters(K_String& name) {
    static const char16_t kRefused[] = u"\"*./:<>?\\|";
    int removed = 0;
    // Goes backwards so that a removal shifts only characters already checked. For a:b? it removes
    // index 3, then index 1, leaving ab and returning 2.
    for (int i = int(name.GetLength()) - 1; i >= 0; --i) {
        const char16_t unit = name.GetWide()[i];
        for (const char16_t* r = kRefused; *r; ++r)
            if (unit == *r) {
                name.Remove(i, 1);
                ++removed;
                break;
            }
    }
    // The cut comes after the filtering, so refused characters do not use up the 50: a
    // 52-character name with two of them keeps all its others. Characters cut here are not in the
    // returned count.
    if (name.GetLength() > 50) name.Remove(50, int(name.GetLength()) - 50);
    return removed;
}

// Also 0 when the screen is absent. A return of 1 means only that the close has begun.
int RequestClose(int32_t choice) {
    K_Screen* screen = Screen();
    return screen ? FrontEndScreen::RequestClose(sState, screen, choice, FrontEndScreen::GetTick()) : 0;
}

} // namespace ProfileScreen
