// The skirmish set-up's screen, its level choice and the slots a level allows.
#include "frontend/SkirmishSetupScreen.h"

#include "ai/AIPlayerProfileManager.h"
#include "audio/SoundManager.h"
#include "buildings/GameSetup.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/OnlineLobby.h"
#include "frontend/PlayerProfileList.h"
#include "frontend/SetupText.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_TextTable.h"
#include "net/NetCommands.h"
#include "savegame/LocalPlayerName.h"
#include "interface/Interface2D.h"
#include "interface/MessageDialog.h"
#include "screens/K_Screen.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenSlider.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"

namespace SkirmishSetupScreen {
namespace {

// Runs the skirmish set-up, where gGameSetup holds the choices and the combos mirror them. A
// changed combo goes through OnComboChanged, which writes an option or a slot and then refreshes
// what depends on it: colour lists, slot controls and start buttons. Choosing a level decides
// which slots may be used and whether the base rules are allowed. Profiles, levels and the
// computer entries must be loaded before the combos are filled, and the set-up is shown again
// after the fade-in has begun, because that shows all controls.
enum : uint32_t {
    kLayout = 135,
    kLevelList = 461,
    kStartBase = 520,
    kStartExpansion = 665,
    kProfileButton = 486,
    kBack = 518,
    kFixedStarts = 522,
    kSpeedSlider = 199,
    kRememberToggle = 464,
    kThumbnail = 445,
};
constexpr int32_t kOwnEntry = 425;
constexpr int kClickSound = 12;
constexpr int32_t kSlots = 8;

ScreenHandle sScreen = nullptr;
FrontEndScreenState sState;
int32_t sResetOnShow = 0;
// 0 while the chosen level has the extension "kme", which rules out the base-rules start button.
int32_t sBaseRules = 1;
// Which slots the chosen level has a start for, written by ApplyLevel. An available slot may still
// be closed; slot 0 stays available.
int32_t sSlotAvailable[kSlots] = {1, 1, 1, 1, 1, 1, 1, 1};
// The full item texts of the computer profiles. SetComputerSlot turns a position in here back into
// a profile index, so the order must remain that of the profile manager.
std::vector<K_String> sComputerEntries;
// 1 when the manager holds exactly one profile. Profile 0 is then listed; otherwise the list
// begins at profile 1.
int32_t sOneProfile = 0;

// The slot ids are the first of eight in a row, and a slot's control is first id plus slot: clan
// combos are 525..532, colour combos 533..540. OnComboChanged works the slot out from the id, so
// the ranges must not overlap.
enum : uint32_t {
    kGameTypeCombo = 448,
    kResourcesCombo = 452,
    kRiceRegrowthCombo = 450,
    kSlotTypeCombo = 549,
    kSlotLabel = 603,
    kDifficultyCombo = 557,
    kClanCombo = 525,
    kColourCombo = 533,
    kTeamCombo = 565,
};
constexpr int32_t kTeamsOffered = 5; // teams 0..4; 5 and 6 mark vacant network slots

// The default is what StoreOption falls back to when the combo shows no known word; valueCount is
// how many words FillCombos adds.
struct Option {
    uint32_t comboId;
    SetupText::Setting setting;
    int32_t defaultValue;
    int32_t valueCount;
};
// The remembered values in ApplyProfileMemory are listed in this same order and matched by
// position, so a change here needs the same change there.
const Option kOptions[] = {
    {kGameTypeCombo, SetupText::kGameType, 0, 4}, {451, SetupText::kArmySize, 1, 4},
    {kResourcesCombo, SetupText::kResources, 0, 4}, {449, SetupText::kHorses, 0, 4},
    {455, SetupText::kPeasantCap, 0, 3}, {kRiceRegrowthCombo, SetupText::kRiceRegrowth, 0, 4},
    {456, SetupText::kYinYang, 1, 3},
};

enum : uint32_t {
    kClosedText = 66,
    kComputerText = 221,
    kDefaultProfileText = 254,
    kRandomText = 277,
    kCannotReadText = 364
};

K_String Text(uint32_t id) {
    K_String text;
    if (K_TextTable* pTable = K_GetTextTable(SetupText::GetTextTable())) pTable->GetText(text, id);
    return text;
}

// Text 221 and " - ": the start of every computer entry.
K_String ComputerPrefix() {
    K_String prefix = Text(kComputerText);
    prefix += " - ";
    return prefix;
}

// Looked up anew on each call. The result is null without the screen, without the control or when
// the control is of another type, and callers have to test for that.
ScreenListBox* LevelList() {
    K_Screen* screen = ::GetScreen(sScreen);
    ScreenControl* control = screen ? screen->FindControl(kLevelList) : nullptr;
    return dynamic_cast<ScreenListBox*>(control);
}

ScreenComboBox* Combo(uint32_t id) {
    K_Screen* screen = ::GetScreen(sScreen);
    return screen ? dynamic_cast<ScreenComboBox*>(screen->FindControl(id)) : nullptr;
}

// Null means the combo is not one of the game options; OnComboChanged then tries the slot combos.
const Option* FindOption(uint32_t comboId) {
    for (const Option& option : kOptions)
        if (option.comboId == comboId) return &option;
    return nullptr;
}

void WriteOption(SetupText::Setting setting, int32_t value) {
    switch (setting) {
    case SetupText::kGameType: gGameSetup.m_GameType = uint32_t(value); break;
    case SetupText::kArmySize: gGameSetup.m_ArmySize = uint16_t(value); break;
    case SetupText::kResources: gGameSetup.m_Resources = uint16_t(value); break;
    case SetupText::kHorses: gGameSetup.m_Horses = uint16_t(value); break;
    case SetupText::kPeasantCap: gGameSetup.m_PeasantCap = uint16_t(value); break;
    case SetupText::kRiceRegrowth: gGameSetup.m_RiceRegrowth = uint16_t(value); break;
    case SetupText::kYinYang: gGameSetup.m_YinYang = uint16_t(value); break;
    default: break;
    }
}

// The counterpart of WriteOption. Both must know the same settings, or a stored choice would not
// be shown or remembered; -1 stands for a setting with no field here.
int32_t ReadOption(SetupText::Setting setting) {
    switch (setting) {
    case SetupText::kGameType: return int32_t(gGameSetup.m_GameType);
    case SetupText::kArmySize: return gGameSetup.m_ArmySize;
    case SetupText::kResources: return gGameSetup.m_Resources;
    case SetupText::kHorses: return gGameSetup.m_Horses;
    case SetupText::kPeasantCap: return gGameSetup.m_PeasantCap;
    case SetupText::kRiceRegrowth: return gGameSetup.m_RiceRegrowth;
    case SetupText::kYinYang: return gGameSetup.m_YinYang;
    default: return -1;
    }
}

// Unavailable is the highlight look: the control shows in its dimmed highlight colour, so that a
// player can tell it from a usable one, and a highlighted control takes no clicks.
void SetControlAvailable(uint32_t id, int available) {
    K_Screen* screen = ::GetScreen(sScreen);
    ScreenControl* control = screen ? screen->FindControl(id) : nullptr;
    if (!control) return;
    if (available)
        screen->UnhighlightControlObject(control);
    else
        screen->HighlightControlObject(control);
}

ScreenCheckBox* Toggle(uint32_t id) {
    K_Screen* screen = ::GetScreen(sScreen);
    return screen ? dynamic_cast<ScreenCheckBox*>(screen->FindControl(id)) : nullptr;
}

int IsRemembering() {
    const ScreenCheckBox* remember = Toggle(kRememberToggle);
    return remember && remember->IsChecked() ? 1 : 0;
}

// The remember toggle is for the player's own profiles: the default profile keeps no choices.
void OfferRemembering(const K_String& profileName) {
    K_String defaultName;
    PlayerProfileList::GetDefaultName(defaultName);
    const int isDefault = profileName == defaultName;
    // Unticked before the control is made unavailable: a highlighted control takes no clicks, so
    // the player could not untick it, and IsRemembering would go on answering 1.
    if (ScreenCheckBox* remember = Toggle(kRememberToggle); remember && isDefault) remember->SetChecked(0);
    SetControlAvailable(kRememberToggle, !isDefault);
}

// The combos a layout leaves empty get the words of their rows; a layout may list its own.
void FillCombos() {
    for (const Option& option : kOptions) {
        ScreenComboBox* combo = Combo(option.comboId);
        if (!combo || combo->GetItemCount()) continue;
        for (int32_t value = 0; value < option.valueCount; ++value) {
            K_String word;
            SetupText::ValueText(option.setting, value, word);
            combo->AddItem(word);
        }
    }
    K_String random = Text(kRandomText);
    K_String randomEntry = ComputerPrefix();
    randomEntry += random;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        // Slot 0 is left out because OnShow fills it with the player profiles. For the others
        // RefreshSlot counts on this order: row 0 closed, row 1 random, then the profiles.
        if (ScreenComboBox* type = Combo(kSlotTypeCombo + uint32_t(slot)); type && slot > 0) {
            type->ClearItems();
            type->AddItem(Text(kClosedText));
            type->AddItem(randomEntry);
            for (const K_String& entry : sComputerEntries) type->AddItem(entry);
        }
        if (ScreenComboBox* difficulty = Combo(kDifficultyCombo + uint32_t(slot)); difficulty && !difficulty->GetItemCount()) {
            for (int32_t value = 0; value < 5; ++value) {
                K_String word;
                SetupText::ValueText(SetupText::kDifficulty, value, word);
                difficulty->AddItem(word);
            }
        }
        if (ScreenComboBox* clan = Combo(kClanCombo + uint32_t(slot)); clan && !clan->GetItemCount()) {
            for (int32_t value : {0, 3, 2, 5}) {
                K_String word;
                SetupText::ValueText(SetupText::kClan, value, word);
                clan->AddItem(word);
            }
            // The random word has no clan value, so reading it back gives -1, and ApplyClan takes
            // that as a request to draw a clan.
            clan->AddItem(random);
        }
        // Added in the order 0..4 so that a row number is also the team number. ShowSetup and
        // OnComboChanged use it that way.
        if (ScreenComboBox* team = Combo(kTeamCombo + uint32_t(slot)); team && !team->GetItemCount())
            for (int32_t value = 0; value < kTeamsOffered; ++value) SetupText::AddTeamItem(value, team);
        SetupText::FillColourDropDown(Combo(kColourCombo + uint32_t(slot)));
    }
}

// The combos show what the game set-up holds.
void ShowSetup() {
    for (const Option& option : kOptions) SetupText::SelectValue(option.setting, ReadOption(option.setting), Combo(option.comboId));
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        const GameSetupSlot& s = gGameSetup.m_Slots[slot];
        SetupText::SelectValue(SetupText::kDifficulty, int32_t(s.m_Difficulty), Combo(kDifficultyCombo + uint32_t(slot)));
        // m_Word1 marks a clan drawn at random; the combo then shows the random word and does not
        // give away the drawn clan.
        SetupText::SelectValue(SetupText::kClan, int32_t(s.m_Clan), Combo(kClanCombo + uint32_t(slot)), int(s.m_Word1));
        if (ScreenComboBox* team = Combo(kTeamCombo + uint32_t(slot))) team->SetSelection(s.m_Team);
    }
    // Runs first, so the lists of the open slots hold their current colours by the time
    // RefreshSlot shows or hides the combos.
    SkirmishSetupScreen::RebuildColourLists();
    for (int32_t slot = 0; slot < kSlots; ++slot) SkirmishSetupScreen::RefreshSlot(slot);
}

// The chosen level's map picture (the placeholder with none) on the thumbnail image.
void ShowThumbnail() {
    gInterface2D.LoadMapThumbnail(gGameSetup.m_LevelFile);
    if (K_Screen* screen = ::GetScreen(sScreen)) gInterface2D.ApplyMapThumbnail(screen->FindControl(kThumbnail));
}

// Changes the set-up only, so callers refresh the slot's controls themselves. Name, colour and
// clan stay; the kSlotClosed state is what frees the colour for the others.
void CloseSlot(int32_t slot) {
    GameSetupSlot& s = gGameSetup.m_Slots[slot];
    s.m_InUse = 0;
    s.m_Word0 = 0;
    s.m_State = kSlotClosed;
}

void UpdateStartButtons() {
    K_Screen* screen = ::GetScreen(sScreen);
    if (!screen) return;
    const struct {
        uint32_t id;
        int on;
    } buttons[] = {{kStartBase, SkirmishSetupScreen::CanStartBaseRules()},
                   {kStartExpansion, SkirmishSetupScreen::CanStartExpansionRules()}};
    for (const auto& button : buttons) SetControlAvailable(button.id, button.on);
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    // Taken before Update, which may end the fade-in. Comparing the two values finds the one tick
    // in which that happens.
    const int fading = sState.m_bFadingIn;
    const int closing = FrontEndScreen::Update(sState, screen, tick);
    // The end of the fade-in enables every control, the hidden combos of the closed slots too:
    // they go back to disabled, or a click on the empty row would open a drop-down nobody sees.
    if (screen && fading && !sState.m_bFadingIn)
        for (int32_t slot = 0; slot < kSlots; ++slot)
            if (!gGameSetup.m_Slots[slot].m_InUse)
                for (uint32_t first : {uint32_t(kDifficultyCombo), uint32_t(kClanCombo), uint32_t(kColourCombo), uint32_t(kTeamCombo)})
                    if (ScreenControl* control = screen->FindControl(first + uint32_t(slot))) screen->DisableControlObject(control);
    if (!screen || !closing) return;
    screen->HideAllControls();
    // The set-up is reset on the way to the main menu only. On the way to the profile screen it is
    // kept, so that the player finds it unchanged on return.
    if (sState.m_Action == SkirmishSetupScreen::kToMainMenu) {
        gGameSetup.Reset();
        GetFrontEndSeams().AnimateMainMenu(tick, kOwnEntry, 0);
        gInterface2D.PopScreen();
    } else {
        gInterface2D.PopScreen();
        GetFrontEndSeams().ShowPlayerProfileScreen(FrontEndScreen::GetFrontEndAccentColor(0));
    }
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    // Slot 0 lists the player profiles, the local player's chosen.
    ScreenComboBox* local = Combo(kSlotTypeCombo);
    // Copied before FillComboBox refills the list, since the text is needed further down to select
    // the same profile again.
    const K_String shown = local ? K_String(local->m_Text.GetText()) : K_String();
    if (local) PlayerProfileList::FillComboBox(local);
    if (sResetOnShow) {
        // The local player under its profile and what the profile remembers, one random
        // computer, the rest closed.
        gGameSetup.Reset();
        ScreenListBox* list = LevelList();
        // Keeps the level selected in the list, or takes the first. ApplyProfileMemory may replace
        // it below with the level the profile remembers.
        SkirmishSetupScreen::SelectLevel(list && list->GetSelection() >= 0 ? list->GetSelection() : 0);
        if (local && local->GetSelection() >= 0) {
            // Takes the same path as a choice by the player, so the profile's memory, the local
            // player name and the remember toggle are all dealt with.
            SkirmishSetupScreen::OnComboChanged(kSlotTypeCombo);
        } else {
            SkirmishSetupScreen::SetLocalSlot(Text(kDefaultProfileText));
            OfferRemembering(Text(kDefaultProfileText));
        }
        K_String random = ComputerPrefix();
        random += Text(kRandomText);
        SkirmishSetupScreen::ApplySlotType(1, random);
        for (int32_t slot = 2; slot < kSlots; ++slot) CloseSlot(slot);
        if (ScreenCheckBox* remember = Toggle(kRememberToggle)) remember->SetChecked(0);
        // The request holds for one show; later shows take the other branch until
        // RequestResetOnShow is called again.
        sResetOnShow = 0;
    } else if (local && local->GetItemCount()) {
        // Back from the profile screen: the profile shown before, or the first when it went.
        local->SelectItemByText(shown);
        if (local->GetSelection() < 0) local->SetSelection(0);
        gGameSetup.m_Slots[0].m_Name = local->m_Text.GetText();
    }
    ShowThumbnail();
    gGameSetup.m_LobbyReturn = 0;
    gGameSetup.m_bCampaign = 0;
    GetFrontEndSeams().SetSessionMode(2);
    FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
    // After the fade-in has shown every control: a closed slot's combos go again.
    ShowSetup();
    UpdateStartButtons();
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    SoundManager::PlayClanSound(0, kClickSound, 1);
    switch (control->m_LayoutId) {
    case kBack:
        SkirmishSetupScreen::RequestClose(SkirmishSetupScreen::kToMainMenu);
        break;
    case kProfileButton:
        // Saved before the close request, while the set-up and the combos still hold the player's
        // choices.
        if (IsRemembering()) SkirmishSetupScreen::SaveProfileMemory();
        SkirmishSetupScreen::RequestClose(SkirmishSetupScreen::kToProfileScreen);
        break;
    case kStartBase:
    case kStartExpansion: {
        if (IsRemembering()) SkirmishSetupScreen::SaveProfileMemory();
        // The fixed-starts toggle and the speed slider are read when the layout has them.
        auto* fixed = dynamic_cast<ScreenCheckBox*>(screen->FindControl(kFixedStarts));
        auto* slider = dynamic_cast<ScreenSlider*>(screen->FindControl(kSpeedSlider));
        // Missing controls are passed as -1, which StartSkirmish takes as "leave the set-up's
        // value alone".
        SkirmishSetupScreen::StartSkirmish(control->m_LayoutId == kStartExpansion ? 1 : 0,
                                           fixed ? (fixed->IsChecked() ? 1 : 0) : -1,
                                           slider ? int32_t(slider->GetValue()) : -1);
        break;
    }
    default:
        break;
    }
}

void OnListSelection(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    // Controls of type 5 are handled as combos here and in OnDropDownClosed. OnComboChanged
    // ignores the id if no combo is found for it.
    if (control->GetType() == 5) {
        SkirmishSetupScreen::OnComboChanged(control->m_LayoutId);
        return;
    }
    if (control->m_LayoutId != kLevelList) return;
    ScreenListBox* list = dynamic_cast<ScreenListBox*>(control);
    const int32_t selection = list ? list->GetSelection() : -1;
    if (selection >= 0) SkirmishSetupScreen::SelectLevel(selection);
    UpdateStartButtons();
}

void OnDropDownClosed(ScreenControl* control, K_Screen* screen) {
    if (control && screen && control->GetType() == 5) SkirmishSetupScreen::OnComboChanged(control->m_LayoutId);
}

void OnEscape(K_Screen* screen) {
    if (screen) SkirmishSetupScreen::RequestClose(SkirmishSetupScreen::kToMainMenu);
}

} // namespace


void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    sState = FrontEndScreenState();
    sBaseRules = 1;
    K_Screen* screen = ::GetScreen(sScreen);
    if (!screen) return;
    // The catalogue lists the expansion's levels too.
    const uint32_t expansion = gGameSetup.m_bExpansion;
    gGameSetup.m_bExpansion = 1;
    OnlineLobby::ScanLevels();
    gGameSetup.m_bExpansion = expansion;
    ScreenListBox* list = LevelList();
    OnlineLobby::FillLevelList(list);
    if (list) list->SetSelection(OnlineLobby::FindLevelFile(gGameSetup.m_LevelFile));
    // The order matters: the profiles are loaded, then made into entries, and then copied into the
    // slot combos by FillCombos.
    gAIPlayerProfileManager.Load();
    BuildComputerEntries();
    FillCombos();
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = FrontEndScreen::OnHide;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenSelectionChanged].control = OnListSelection;
    screen->m_Callbacks[kScreenDropDownClosed].control = OnDropDownClosed;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

void RequestResetOnShow() {
    sResetOnShow = 1;
}

int RequestClose(int32_t action) {
    return FrontEndScreen::RequestClose(sState, ::GetScreen(sScreen), action, FrontEndScreen::GetTick());
}

// Takes the slots and rules from the level's header. With 4 players, slots 1..3 become available
// and slots 4..7 are closed. It opens no slot by itself, and a header that cannot be read leaves
// everything as it was.
int ApplyLevel(const K_String& levelFile) {
    LevelMap header;
    if (!header.ReadHeader(levelFile)) return 0;
    // A header may claim any number of players; there are eight slots.
    const uint32_t players = header.m_PlayerCount > uint32_t(kSlots) ? uint32_t(kSlots) : header.m_PlayerCount;
    int32_t first = 2;
    // Covers 0 and 1 players. Slot 1 is closed here and the loop below goes on from slot 2.
    if (players < 2) {
        CloseSlot(1);
        sSlotAvailable[1] = 0;
    } else {
        for (int32_t slot = 1; slot < int32_t(players); ++slot) sSlotAvailable[slot] = 1;
        first = int32_t(players);
    }
    for (int32_t slot = first; slot < kSlots; ++slot) {
        CloseSlot(slot);
        sSlotAvailable[slot] = 0;
    }
    sSlotAvailable[0] = 1;
    K_String extension;
    levelFile.GetExtension(extension);
    K_String kme;
    kme.SetNarrow("kme");
    sBaseRules = extension == kme ? 0 : 1;
    // The slots' combos follow: a slot the level has no start for is closed and not offered.
    for (int32_t slot = 1; slot < kSlots; ++slot) RefreshSlot(slot);
    return 1;
}

int IsSlotAvailable(int32_t slot) {
    return slot >= 0 && slot < kSlots ? sSlotAvailable[slot] : 0;
}

int HasBaseRules() {
    return sBaseRules;
}

// "NAME cannot be read." in the message dialog (an unlocked one still up gives way), for every
// level that leaves the list, the last one included: the player learns why each one went.
namespace {
void TellLevelUnreadable(const K_String& file) {
    MessageDialog::State& dialog = MessageDialog::GetState();
    if (dialog.m_bOpen && !dialog.m_LockOwner) MessageDialog::Close();
    // The state is a reference, so this sees the result of the Close above. A dialog that is still
    // open has a lock owner, and the message is dropped.
    if (dialog.m_bOpen) return;
    K_String text(file);
    text += u" ";
    text += Text(kCannotReadText);
    MessageDialog::SetButtonLayout(0);
    dialog.m_bDepthByOrder = 0;
    MessageDialog::SetText(text);
    MessageDialog::SetResultCallback(nullptr, nullptr);
    MessageDialog::Show();
}
} // namespace

int SelectLevel(int32_t index) {
    ScreenListBox* list = LevelList();
    // Each pass ends in success or takes one level off the list, so the loop ends at the latest
    // when no level is left. If level 2 of 3 cannot be read, it is removed and the search goes on
    // at index 0.
    for (;;) {
        const int32_t count = int32_t(OnlineLobby::GetLevelCount());
        // The cleared level file makes both start checks fail, so no game can start without a
        // level.
        if (count == 0) {
            gGameSetup.m_LevelFile.Clear();
            if (list) list->SetSelection(-1);
            ShowThumbnail();
            return 0;
        }
        // The count shrinks as levels are removed, and callers may pass any index; one out of
        // range becomes the first level.
        if (index < 0 || index >= count) index = 0;
        K_String file;
        OnlineLobby::GetLevelFile(index, file);
        if (list) list->SetSelection(index);
        // Set before ApplyLevel, which refreshes the slots and with them the start buttons; those
        // checks read this file name.
        gGameSetup.m_LevelFile = file;
        if (ApplyLevel(file)) {
            ShowThumbnail();
            return 1;
        }
        // The level goes from the list (the level reader has logged why). Without the list
        // nothing can be removed, so nothing is chosen.
        if (!list) {
            gGameSetup.m_LevelFile.Clear();
            return 0;
        }
        OnlineLobby::RemoveLevel(index, list);
        TellLevelUnreadable(file);
        index = 0;
    }
}

void BuildComputerEntries() {
    sComputerEntries.clear();
    const uint32_t count = gAIPlayerProfileManager.GetCount();
    sOneProfile = count == 1 ? 1 : 0;
    // With 4 profiles, entries 0..2 stand for profiles 1..3. With one profile, entry 0 stands for
    // profile 0, and with none the list stays empty.
    for (uint32_t i = sOneProfile ? 0 : 1; i < count; ++i) {
        K_String name, entry = ComputerPrefix();
        gAIPlayerProfileManager.GetProfileName(i, name);
        entry += name;
        sComputerEntries.push_back(entry);
    }
}

const std::vector<K_String>& GetComputerEntries() {
    return sComputerEntries;
}

void SetLocalSlot(const K_String& profileName) {
    GameSetupSlot& s = gGameSetup.m_Slots[0];
    s.m_InUse = 1;
    s.m_Word0 = 1;
    s.m_Name = profileName;
    // The state has to be set before the colour lists are rebuilt, because GetFreeColours counts
    // just the slots that are not closed.
    s.m_State = kSlotHuman;
    s.m_Colour = ClaimColour(0, s.m_Colour);
    RebuildColourLists();
    RefreshSlot(0);
}

void ApplyProfileMemory(const K_String& profileName) {
    PlayerProfile p;
    // For a name without a stored profile only the local slot is filled; the options and the level
    // stay as they are.
    if (!PlayerProfileList::FindByName(&p, profileName)) {
        SetLocalSlot(profileName);
        return;
    }
    GameSetupSlot& s = gGameSetup.m_Slots[0];
    s.m_InUse = 1;
    s.m_Word0 = 1;
    s.m_Name = profileName;
    s.m_State = kSlotHuman;
    s.m_Difficulty = uint32_t(p.m_Difficulty);
    // The random word is the starting value. It is replaced by the remembered clan's word, and a
    // clan outside the row gives an empty text, which ApplyClan also treats as random.
    K_String clan = Text(kRandomText);
    if (!p.m_RandomClan) SetupText::ValueText(SetupText::kClan, p.m_Clan, clan);
    ApplyClan(0, clan);
    s.m_Colour = ClaimColour(0, p.m_Colour);
    const int32_t remembered[] = {p.m_GameType, p.m_ArmySize, p.m_Resources, p.m_Horses,
                                  p.m_PeasantCap, p.m_RiceRegrowth, p.m_YinYang};
    for (size_t i = 0; i < std::size(kOptions); ++i) {
        // The value goes into the combo first and StoreOption reads it back from there, so that
        // screen and set-up end up agreeing.
        SetupText::SelectValue(kOptions[i].setting, remembered[i], Combo(kOptions[i].comboId));
        StoreOption(kOptions[i].comboId);
    }
    // Must follow the loop, since it adjusts the resources and rice regrowth combos to the game
    // type just stored.
    ApplyGameType();
    K_Screen* screen = ::GetScreen(sScreen);
    // The slider runs against the speed: speed 3 sets it to 5, and speed 10 would give -2 and is
    // held at 0.
    if (auto* slider = screen ? dynamic_cast<ScreenSlider*>(screen->FindControl(kSpeedSlider)) : nullptr)
        slider->SetValue(uint32_t(8 - p.m_GameSpeed < 0 ? 0 : 8 - p.m_GameSpeed));
    if (ScreenCheckBox* fixed = Toggle(kFixedStarts)) fixed->SetChecked(p.m_FixedStarts ? 1 : 0);
    gGameSetup.m_GameName = profileName;
    gGameSetup.m_GameName += "'s Game";
    const int32_t level = OnlineLobby::FindLevelFile(p.m_LevelFile);
    // A remembered level that is no longer in the list gives a negative index, and the first level
    // is taken.
    SelectLevel(level < 0 ? 0 : level);
    ShowSetup();
}

int SaveProfileMemory() {
    // Slot 0's label shows the slot's name.
    const GameSetupSlot& s = gGameSetup.m_Slots[0];
    K_String defaultName;
    PlayerProfileList::GetDefaultName(defaultName);
    // Nothing is stored for a closed slot, a nameless one or the default profile.
    if (!s.m_InUse || s.m_Name.IsEmpty() || s.m_Name == defaultName) return 0;
    PlayerProfile p;
    // The stored profile is read first and then changed, so the fields this screen does not set
    // keep their values.
    PlayerProfileList::Entry entry = PlayerProfileList::FindByName(&p, s.m_Name);
    if (!entry) return 0;
    K_Screen* screen = ::GetScreen(sScreen);
    p.SetDifficulty(int32_t(s.m_Difficulty));
    // Read from the combo and not from the slot, because the slot holds the clan already drawn.
    // The random word reads as -1, and the profile then remembers random.
    const int32_t clan = SetupText::ReadValue(SetupText::kClan, Combo(kClanCombo));
    if (clan >= 0)
        p.SetClan(clan);
    else
        p.SetRandomClan(1);
    p.SetColour(int32_t(s.m_Colour));
    p.SetGameType(ReadOption(SetupText::kGameType));
    p.SetArmySize(ReadOption(SetupText::kArmySize));
    p.SetResources(ReadOption(SetupText::kResources));
    p.SetHorses(ReadOption(SetupText::kHorses));
    p.SetPeasantCap(ReadOption(SetupText::kPeasantCap));
    p.SetRiceRegrowth(ReadOption(SetupText::kRiceRegrowth));
    p.SetYinYang(ReadOption(SetupText::kYinYang));
    // The reverse of the conversion in ApplyProfileMemory: slider 5 is stored as speed 3.
    if (const auto* slider = screen ? dynamic_cast<ScreenSlider*>(screen->FindControl(kSpeedSlider)) : nullptr)
        p.SetGameSpeed(8 - int32_t(slider->GetValue()));
    if (const ScreenCheckBox* fixed = Toggle(kFixedStarts)) p.SetFixedStarts(fixed->IsChecked() ? 1 : 0);
    K_String level;
    ScreenListBox* list = LevelList();
    if (list && OnlineLobby::GetLevelFile(list->GetSelection(), level)) p.SetLevelFile(level);
    return PlayerProfileList::Store(entry, p);
}

int ApplySlotType(int32_t slot, const K_String& text) {
    if (slot < 1 || slot >= kSlots) return 0;
    const K_String prefix = ComputerPrefix();
    // The prefix alone decides that a text means a computer. SetComputerSlot then looks for the
    // exact entry and treats one it does not find as the random computer.
    if (text.GetLength() >= prefix.GetLength() && text.Find(prefix) == 0) {
        SetComputerSlot(slot, text);
    } else if (text == Text(kClosedText)) {
        CloseSlot(slot);
    } else {
        return 0;
    }
    GameSetupSlot& s = gGameSetup.m_Slots[slot];
    if (s.m_InUse) s.m_Colour = ClaimColour(slot, s.m_Colour);
    // Opening or closing a slot takes or frees a colour, so the lists of all open slots have to
    // follow.
    RebuildColourLists();
    RefreshSlot(slot);
    return 1;
}

void SetComputerSlot(int32_t slot, const K_String& text) {
    if (slot < 1 || slot >= kSlots) return;
    GameSetupSlot& s = gGameSetup.m_Slots[slot];
    s.m_InUse = 1;
    s.m_Word0 = 1;
    s.m_State = kSlotComputer;
    s.m_Word2 = 0;
    const uint32_t count = gAIPlayerProfileManager.GetCount();
    int32_t found = -1;
    for (size_t i = 0; i < sComputerEntries.size(); ++i)
        if (sComputerEntries[i] == text) found = int32_t(i);
    if (found >= 0) {
        // Undoes the offset of BuildComputerEntries: with several profiles, position 2 is profile
        // 3; with a single one, position 0 is profile 0.
        s.m_AIProfile = uint32_t(found) + (sOneProfile ? 0u : 1u);
    } else {
        // The random draw leaves out profile 0 just as the list does. Two profiles leave only
        // profile 1, five leave 1..4, and with fewer than two it falls back to 0.
        if (count < 2)
            s.m_AIProfile = 0;
        else if (count == 2)
            s.m_AIProfile = 1;
        else
            s.m_AIProfile = uint32_t(gRand.NextInRange(1, int(count) - 1));
        // Remembers that the profile was drawn, so that RefreshSlot shows the random word and not
        // the drawn name.
        s.m_Word2 = 1;
    }
    gAIPlayerProfileManager.GetProfileName(s.m_AIProfile, s.m_Name);
    // A slot given to a computer starts again at difficulty 2 with a random clan, whatever it held
    // before; the team is kept.
    s.m_Difficulty = 2;
    s.m_Colour = ClaimColour(slot, s.m_Colour);
    SetupText::SelectValue(SetupText::kDifficulty, 2, Combo(kDifficultyCombo + uint32_t(slot)));
    const K_String random = Text(kRandomText);
    if (ScreenComboBox* clan = Combo(kClanCombo + uint32_t(slot))) clan->SelectItemByText(random);
    if (ScreenComboBox* colour = Combo(kColourCombo + uint32_t(slot))) colour->SetSelection(0);
    if (ScreenComboBox* team = Combo(kTeamCombo + uint32_t(slot))) team->SetSelection(s.m_Team);
    ApplyClan(slot, random);
}

void ApplyClan(int32_t slot, const K_String& text) {
    if (slot < 0 || slot >= kSlots) return;
    GameSetupSlot& s = gGameSetup.m_Slots[slot];
    const int32_t clan = SetupText::ReadText(SetupText::kClan, text);
    if (clan >= 0) {
        s.m_Clan = uint32_t(clan);
        s.m_Word1 = 0;
        return;
    }
    // The values of the clan row in SetupText. A new clan would have to be added here too, or it
    // would never be drawn.
    static const uint32_t kClans[4] = {0, 3, 2, 5};
    s.m_Clan = kClans[gRand.NextInRange(0, 3)];
    // The clan is drawn at once and not at the start of the game; this flag is what still tells it
    // from a chosen one.
    s.m_Word1 = 1;
}

// The lobby's rule, shared with the lobby messages.
uint16_t ClaimColour(int32_t slot, int32_t wanted) {
    return NetCommands::PickFreeColour(wanted, slot);
}

std::vector<uint16_t> GetFreeColours() {
    int taken[8] = {};
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        const GameSetupSlot& s = gGameSetup.m_Slots[slot];
        // The test against 8 also protects the array, since a slot's colour is used as its index.
        if (s.m_State != kSlotClosed && s.m_Colour < 8) taken[s.m_Colour] = 1;
    }
    std::vector<uint16_t> free;
    for (uint16_t colour = 0; colour < 8; ++colour)
        if (!taken[colour]) free.push_back(colour);
    return free;
}

int StartSkirmish(int expansionRules, int fixedStarts, int32_t speedSlider) {
    // Refuses while the screen is fading in or closing, so one start cannot overlap with another
    // change of screen.
    if (sState.m_bFadingIn || sState.m_bClosing) return 0;
    if (expansionRules ? !CanStartExpansionRules() : !CanStartBaseRules()) return 0;
    gGameSetup.m_bExpansion = expansionRules ? 1 : 0;
    if (fixedStarts >= 0) gGameSetup.m_Options[1] = fixedStarts ? 1 : 0;
    gGameSetup.m_Options[0] = 1; // the slots' difficulties take effect
    if (speedSlider >= 0) {
        // Slider 5 gives speed 3. A slider above 8 would give a negative speed and is held at 0.
        const int32_t speed = 8 - speedSlider;
        gGameSetup.m_GameSpeed = uint32_t(speed < 0 ? 0 : speed > 10 ? 10 : speed);
    }
    GetFrontEndSeams().StartGame();
    return 1;
}

int CanStartBaseRules() {
    // A "kme" level fails here through sBaseRules. The expansion check below leaves that test out
    // and so accepts levels of either kind.
    return sBaseRules && !gGameSetup.m_LevelFile.IsEmpty() && OnlineLobby::CanStartGame(gGameSetup) ? 1 : 0;
}

int CanStartExpansionRules() {
    return !gGameSetup.m_LevelFile.IsEmpty() && OnlineLobby::CanStartGame(gGameSetup) ? 1 : 0;
}

void StoreOption(uint32_t comboId) {
    const Option* option = FindOption(comboId);
    if (!option) return;
    ScreenComboBox* combo = Combo(comboId);
    int32_t value = SetupText::ReadValue(option->setting, combo);
    // A missing combo or an unknown word ends here. Army size, for example, is stored as 1, and
    // the combo is set to match.
    if (value < 0) {
        value = option->defaultValue;
        SetupText::SelectValue(option->setting, value, combo);
    }
    WriteOption(option->setting, value);
}

void ApplyGameType() {
    StoreOption(kGameTypeCombo);
    ScreenComboBox* resources = Combo(kResourcesCombo);
    ScreenComboBox* rice = Combo(kRiceRegrowthCombo);
    K_String noneWord;
    SetupText::ValueText(SetupText::kResources, 0, noneWord);
    const int32_t type = int32_t(gGameSetup.m_GameType);
    if (resources) {
        // Read before the list changes, because removing or inserting row 0 shifts the others. The
        // choice is found again by its word and not by its row.
        const int32_t previous = SetupText::ReadValue(SetupText::kResources, resources);
        K_String first;
        // Tests the list itself and not the previous game type, so repeated calls neither remove a
        // second row nor insert the word twice.
        const int hasNone = resources->GetItemCount() && resources->m_List.GetItemText(0, first) && first == noneWord;
        if (type == 3 && hasNone) {
            resources->RemoveItem(0);
            // The word for value 0 was selected, or none that is known, and it is gone now; the
            // new first row takes its place.
            if (previous <= 0)
                resources->SetSelection(0);
            else
                SetupText::SelectValue(SetupText::kResources, previous, resources);
        } else if (type != 3 && !hasNone) {
            resources->InsertItemInTextColor(0, noneWord);
            SetupText::SelectValue(SetupText::kResources, previous, resources);
        }
    }
    // Game type 3 fixes rice regrowth at value 0, and the combo is made unavailable so that the
    // player cannot change it.
    if (type == 3) SetupText::SelectValue(SetupText::kRiceRegrowth, 0, rice);
    SetControlAvailable(kRiceRegrowthCombo, type == 3 ? 0 : 1);
    // The combos were changed from code above, so their values are written to the set-up here
    // without waiting for a selection event.
    StoreOption(kResourcesCombo);
    StoreOption(kRiceRegrowthCombo);
    StoreOption(455);
}

void OnComboChanged(uint32_t comboId) {
    ScreenComboBox* combo = Combo(comboId);
    if (!combo) return;
    // Tested before the general option case, because a new game type also changes other combos.
    if (comboId == kGameTypeCombo) {
        ApplyGameType();
        return;
    }
    if (FindOption(comboId)) {
        StoreOption(comboId);
        return;
    }
    const struct {
        uint32_t first;
        int kind;
    } kSlotCombos[] = {{kSlotTypeCombo, 0}, {kDifficultyCombo, 1}, {kClanCombo, 2}, {kColourCombo, 3}, {kTeamCombo, 4}};
    for (const auto& group : kSlotCombos) {
        // Finds the group by its id range: combo 559 lies in the difficulty group that starts at
        // 557, so it belongs to slot 2.
        if (comboId < group.first || comboId >= group.first + uint32_t(kSlots)) continue;
        const int32_t slot = int32_t(comboId - group.first);
        GameSetupSlot& s = gGameSetup.m_Slots[slot];
        switch (group.kind) {
        case 0: {
            if (combo->GetSelection() < 0) return;
            const K_String text = combo->m_Text.GetText();
            if (slot == 0) {
                ApplyProfileMemory(text);
                SetLocalPlayerName(text);
                OfferRemembering(text);
                RefreshSlot(0);
            } else if (!IsSlotAvailable(slot)) {
                // The level has no start for this slot: it stays closed.
                RefreshSlot(slot);
            } else
                ApplySlotType(slot, text);
            break;
        }
        case 1: {
            const int32_t difficulty = SetupText::ReadValue(SetupText::kDifficulty, combo);
            if (difficulty >= 0) s.m_Difficulty = uint32_t(difficulty);
            break;
        }
        case 2: ApplyClan(slot, combo->m_Text.GetText()); break;
        case 3: {
            const int32_t wanted = SetupText::ReadColour(combo);
            // If no colour can be read, the slot asks for its present one again. The lists are
            // rebuilt afterwards because the old colour may now be free for others.
            s.m_Colour = ClaimColour(slot, wanted < 0 ? s.m_Colour : wanted);
            RebuildColourLists();
            break;
        }
        case 4:
            if (combo->GetSelection() >= 0) s.m_Team = uint16_t(combo->GetSelection());
            break;
        }
        // Slot changes can decide whether a game may start, so the buttons are checked again after
        // each group's case.
        UpdateStartButtons();
        return;
    }
}

// Brings one slot's controls in line with the set-up: label, type combo, and the four combos that
// are shown for a slot in use only. Call it after changing a slot; without the screen it does
// nothing.
void RefreshSlot(int32_t slot) {
    if (slot < 0 || slot >= kSlots) return;
    GameSetupSlot& s = gGameSetup.m_Slots[slot];
    K_Screen* screen = ::GetScreen(sScreen);
    if (!screen) return;
    if (auto* label = dynamic_cast<ScreenLabel*>(screen->FindControl(kSlotLabel + uint32_t(slot)))) {
        if (!s.m_InUse)
            label->SetText(Text(kClosedText));
        else if (s.m_Word2 && s.m_State == kSlotComputer)
            label->SetText(Text(kRandomText));
        else
            label->SetText(s.m_Name);
    }
    s.m_Word0 = s.m_InUse ? 1 : 0;
    // Slots 1..7 show closed, the random computer, or the entry of the slot's profile.
    if (ScreenComboBox* type = Combo(kSlotTypeCombo + uint32_t(slot)); type && slot > 0) {
        SetControlAvailable(kSlotTypeCombo + uint32_t(slot), IsSlotAvailable(slot));
        if (!s.m_InUse || s.m_State != kSlotComputer) {
            type->SetSelection(0);
        } else if (s.m_Word2) {
            type->SetSelection(1);
        } else {
            // Must be put together exactly as in BuildComputerEntries, since the row is found by
            // comparing texts.
            K_String entry = ComputerPrefix();
            entry += s.m_Name;
            type->SelectItemByText(entry);
        }
    }
    OnlineLobby::GetComputerPlayerInfo(gGameSetup, slot, screen->FindControl(kSlotTypeCombo + uint32_t(slot)));
    for (uint32_t first : {uint32_t(kDifficultyCombo), uint32_t(kClanCombo), uint32_t(kColourCombo), uint32_t(kTeamCombo)}) {
        ScreenControl* control = screen->FindControl(first + uint32_t(slot));
        if (!control) continue;
        if (s.m_InUse) {
            screen->ShowControlObject(control);
            screen->EnableControlObject(control);
        } else {
            // Hidden and disabled together, because a combo that is merely hidden could still be
            // opened by a click.
            screen->HideControlObject(control);
            screen->DisableControlObject(control);
        }
    }
    UpdateStartButtons();
}

void RebuildColourLists() {
    // Worked out once for all slots. Colours in use are missing from it, so each open slot gets
    // its own colour back at the head of its list. With colours 0 and 3 taken, the slot holding 3
    // lists 3, 1, 2, 4, 5, 6, 7.
    const std::vector<uint16_t> free = GetFreeColours();
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        const GameSetupSlot& s = gGameSetup.m_Slots[slot];
        ScreenComboBox* combo = Combo(kColourCombo + uint32_t(slot));
        if (!combo || s.m_State == kSlotClosed) continue;
        combo->ClearItems();
        std::vector<uint16_t> colours{s.m_Colour};
        colours.insert(colours.end(), free.begin(), free.end());
        for (uint16_t colour : colours) {
            K_String swatch;
            K_Color c;
            SetupText::ColourText(colour, swatch, &c);
            combo->AddColoredItem(swatch, c);
            // The row no longer equals the colour, so the colour is kept as the item's value for
            // ReadColour to find.
            combo->m_List.SetItemValue(combo->GetItemCount() - 1, colour);
        }
        // Row 0 is the slot's own colour, so the closed combo keeps showing it after the rebuild.
        combo->SetSelection(0);
        // The open list is sized to its contents plus one row: seven colours give a height of
        // eight rows.
        combo->m_List.SetSize(combo->m_List.m_Width, float(colours.size() + 1) * combo->m_List.m_RowHeight);
    }
}

} // namespace SkirmishSetupScreen
