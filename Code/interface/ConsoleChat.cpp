// The chat panel's players: who a typed line goes to (the recipients selector and the ticked
// rows) and whose incoming lines are muted.
#include "interface/Console.h"

#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "effects/DebugShapes.h"
#include "interface/InterfaceSeams.h"
#include "interface/WidgetOrder.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "render/TeamColors.h"
#include "screens/K_Screen.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenItemList.h"
#include "screens/ScreenLabel.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <cstdint>
#include <string>

namespace Console {

// Keeps one chat row for each player slot in use and turns ticks into recipients and mutes.
// SetUpChatRows builds the rows and the slot-to-row map from the game setup; the functions after
// it look rows up through that state, so it has to run first. Clicks arrive in OnListChanged and
// OnItemListClicked, change the row flags or the selector, and ShowTicks then writes the state
// back to the controls. The selector and the recipient ticks are kept in step both ways:
// SelectChatScope sets ticks from an entry, UpdateRecipientSelector derives the entry from the
// ticks.
void SetUpChatRows(int32_t localSlot, int32_t profileScope) {
    State& s = GetState();
    // Values other than 0 and 1 become -1, no matching entry. The ticks then start out as for the
    // own team, since the test further down only looks for 1.
    s.m_ChatSelector = profileScope == 0 || profileScope == 1 ? profileScope : -1;
    s.m_ChatLocalSlot = localSlot >= 0 && localSlot < 8 ? localSlot : -1;
    // Both tables are cleared first so that a second set-up leaves no row or mute from the earlier
    // one; -1 marks a slot without a row.
    for (int32_t& row : s.m_SlotChatRow) row = -1;
    for (ChatRow& row : s.m_ChatRowInfo) row = ChatRow();
    const uint16_t localTeam =
        localSlot >= 0 && localSlot < 8 ? gGameSetup.m_Slots[localSlot].m_Team : uint16_t(0);
    int32_t n = 0;
    // Slots are walked from 7 down, so the highest slot in use gets row 0. With slots 0, 2 and 5
    // in use, slot 5 is row 0, slot 2 is row 1 and slot 0 is row 2. A row number must therefore
    // never be used as a slot number.
    for (int32_t slot = 7; slot >= 0; --slot) {
        const GameSetupSlot& setup = gGameSetup.m_Slots[slot];
        if (!setup.m_InUse) continue;
        ChatRow& row = s.m_ChatRowInfo[n];
        row.m_Slot = slot;
        row.m_Name = setup.m_Name;
        row.m_Team = setup.m_Team;
        row.m_bRecipient = s.m_ChatSelector == 1 || slot == localSlot ||
                           (localTeam != 0 && setup.m_Team == localTeam);
        s.m_SlotChatRow[slot] = n++;
    }
    s.m_ChatRows = n;
}

// Folds the selector's -1 and 2 into scope 2, the ticked players, so callers need not tell a
// chosen entry 2 from ticks that match no entry.
int32_t GetChatScope() {
    const int32_t selector = GetState().m_ChatSelector;
    return selector == 0 || selector == 1 ? selector : 2;
}

namespace {
// Goes from a player slot to its row through m_SlotChatRow; null for a slot out of range or not in
// use.
const ChatRow* RowOfSlot(int32_t slot) {
    const State& s = GetState();
    if (slot < 0 || slot >= 8 || s.m_SlotChatRow[slot] < 0) return nullptr;
    return &s.m_ChatRowInfo[s.m_SlotChatRow[slot]];
}
// Takes a row number, not a slot, and checks it against the listed rows, so a box on an unlisted
// row changes nothing.
ChatRow* Row(int32_t row) {
    State& s = GetState();
    return row >= 0 && row < s.m_ChatRows ? &s.m_ChatRowInfo[row] : nullptr;
}
// A row the selector's "own team" entry ticks: the local player's and its non-zero team's.
int IsTeamRow(const ChatRow& row) {
    const State& s = GetState();
    // The own row counts even when the local player has no team. Without this test team 0 would
    // leave the own row out.
    if (row.m_Slot == s.m_ChatLocalSlot) return 1;
    const uint16_t team = s.m_ChatLocalSlot >= 0 ? gGameSetup.m_Slots[s.m_ChatLocalSlot].m_Team : uint16_t(0);
    return team != 0 && row.m_Team == team;
}
} // namespace

// Answers 0 for a slot without a row as well as for an unticked one.
int IsChatRecipient(int32_t slot) {
    const ChatRow* pRow = RowOfSlot(slot);
    return pRow ? pRow->m_bRecipient : 0;
}

int IsPlayerMuted(int32_t slot) {
    const ChatRow* pRow = RowOfSlot(slot);
    return pRow ? pRow->m_bMuted : 0;
}

void SetChatRecipient(int32_t row, int flag) {
    if (ChatRow* pRow = Row(row)) {
        // The flag is stored as exactly 0 or 1 because UpdateRecipientSelector adds the flags up
        // and compares them with IsTeamRow's 0 or 1.
        pRow->m_bRecipient = flag ? 1 : 0;
        // A single tick can complete or break the "own team" or "everyone" pattern, so the
        // selector is worked out again. The controls are not touched here; the caller runs
        // ShowTicks.
        UpdateRecipientSelector();
    }
}

void SetPlayerMuted(int32_t row, int flag) {
    if (ChatRow* pRow = Row(row)) pRow->m_bMuted = flag ? 1 : 0;
}

namespace {

// The five controls of row r.
constexpr int32_t kNameLabels = 153, kTeamLabels = 101, kSwatches = 117, kMuteBoxes = 133, kRecipientBoxes = 142;
constexpr int32_t kSelector = 152, kChatSoundBox = 141, kPanelExtra = 489;

template <typename T>
T* Typed(int32_t id) {
    // The cast gives null both for a missing control and for one of another class, so callers need
    // a single test.
    return dynamic_cast<T*>(GetControl(id));
}

void SetChecked(int32_t id, int flag) {
    if (ScreenCheckBox* pBox = Typed<ScreenCheckBox>(id)) pBox->SetChecked(flag ? 1u : 0u);
}

// The boxes and the selector as the rows' flags say.
void ShowTicks() {
    // Control state is derived from the rows and never read back here, so this may be called after
    // any change to bring the panel in line.
    const State& s = GetState();
    for (int32_t row = 0; row < s.m_ChatRows; ++row) {
        SetChecked(kMuteBoxes + row, s.m_ChatRowInfo[row].m_bMuted);
        SetChecked(kRecipientBoxes + row, s.m_ChatRowInfo[row].m_bRecipient);
    }
    if (ScreenItemList* pSelector = Typed<ScreenItemList>(kSelector))
        pSelector->SetSelection(s.m_ChatSelector >= 0 && s.m_ChatSelector < 3 ? s.m_ChatSelector : -1);
    SetChecked(kChatSoundBox, s.m_bChatSound);
}

void PlayToggleSound(int set) {
    GetInterfaceSeams().PlayClanSound(gPlayerManager.GetLocalPlayerId(), set ? 8 : 9);
}

} // namespace

void FillChatPanel() {
    const State& s = GetState();
    // Goes through all eight rows, not just the listed ones, so that unlisted rows lose old names,
    // teams and colours.
    for (int32_t row = 0; row < 8; ++row) {
        const ChatRow& r = s.m_ChatRowInfo[row];
        const int listed = row < s.m_ChatRows;
        // Name and team come from the row as copied at set-up, but the colour index is read from
        // the game setup each time. An unlisted row must not use its m_Slot, hence the test first.
        const uint16_t index = listed ? gGameSetup.m_Slots[r.m_Slot].m_Colour : uint16_t(0);
        const K_Color* pColour = listed ? gTeamColors.GetColor(index) : nullptr;
        const K_Color colour = pColour ? *pColour : K_Color(1.0f, 1.0f, 1.0f, 1.0f);
        if (ScreenLabel* pName = Typed<ScreenLabel>(kNameLabels + row)) {
            pName->SetText(listed ? r.m_Name : K_String());
            pName->SetTextColor(colour);
        }
        if (ScreenLabel* pTeam = Typed<ScreenLabel>(kTeamLabels + row)) {
            K_String team;
            // Team 0 means no team and leaves the label empty.
            if (listed && r.m_Team != 0) team.SetNarrow(std::to_string(r.m_Team).c_str());
            pTeam->SetText(team);
        }
        if (ScreenControl* pSwatch = GetControl(kSwatches + row)) pSwatch->SetColor(colour);
    }
    ShowTicks();
}

void ShowChatPanelRows(int flag) {
    const State& s = GetState();
    // Three fixed ids and five for each listed row: three players give 3 + 15 = 18, and eight give
    // 43, which fits the 44 places.
    int32_t ids[4 + 5 * 8] = {kSelector, kChatSoundBox, kPanelExtra};
    int32_t n = 3;
    for (int32_t row = 0; row < s.m_ChatRows; ++row)
        for (int32_t first : {kNameLabels, kTeamLabels, kSwatches, kMuteBoxes, kRecipientBoxes}) ids[n++] = first + row;
    for (int32_t i = 0; i < n; ++i) {
        if (flag) Show(ids[i]);
        else Hide(ids[i]);
    }
    // Rows past the listed ones never show.
    for (int32_t row = s.m_ChatRows; row < 8; ++row)
        for (int32_t first : {kNameLabels, kTeamLabels, kSwatches, kMuteBoxes, kRecipientBoxes}) Hide(first + row);
    SortScreenWidgets(GetScreen());
}

// Works out the strike-through of a dead player's row as left, y, right. It returns 0 and leaves
// the array alone when the panel is not fully in place, the row is unlisted or the player is alive
// or absent.
int DefeatedMarkLine(int32_t row, float line[3]) {
    const State& s = GetState();
    if (!s.m_bChatShown || s.m_bChatSliding || row < 0 || row >= s.m_ChatRows) return 0;
    const Player* pPlayer = gPlayerManager.GetPlayer(s.m_ChatRowInfo[row].m_Slot);
    const ScreenControl* pName = GetControl(kNameLabels + row);
    if (!pPlayer || !pPlayer->IsDead() || !pName) return 0;
    // The name label is required because it gives the starting span and the height; the other
    // controls can only widen the span, and missing ones are skipped.
    float left = pName->m_X, right = pName->m_X + pName->m_Width;
    for (int32_t first : {kTeamLabels, kSwatches, kMuteBoxes, kRecipientBoxes}) {
        const ScreenControl* p = GetControl(first + row);
        if (!p) continue;
        if (p->m_X < left) left = p->m_X;
        if (p->m_X + p->m_Width > right) right = p->m_X + p->m_Width;
    }
    line[0] = left;
    line[1] = pName->m_Y + pName->m_Height * 0.5f;
    line[2] = right;
    return 1;
}

void DrawDefeatedMarks() {
    int32_t width = 0, height = 0;
    GetInterfaceSeams().GetDisplaySize(&width, &height);
    const K_Color red(1.0f, 0.0f, 0.0f, 1.0f);
    float line[3];
    for (int32_t row = 0; row < 8; ++row)
        if (DefeatedMarkLine(row, line))
            DrawDebug2DLine(line[0] * float(width), line[1] * float(height), line[2] * float(width),
                            line[1] * float(height), red, 0);
}

void ShowChatPanelFrame() {
    for (int32_t id : {2, 3, 4}) Show(id, 0);
    if (K_Screen* pScreen = GetScreen()) pScreen->HideTooltip();
}

void HideChatPanelFrame() {
    for (int32_t id : {2, 3, 4}) Hide(id);
}

void OnListChanged(ScreenControl* pControl) {
    const ScreenCheckBox* pBox = dynamic_cast<const ScreenCheckBox*>(pControl);
    if (!pBox) return;
    const int32_t id = int32_t(pControl->m_LayoutId);
    // The box has already changed when this runs, so its state is the new value to store.
    const int set = pBox->IsChecked() ? 1 : 0;
    // The hut's production box is a card control: a check box gets no clicked callback, so its
    // switch is written here, and like the card's buttons it does nothing while paused (the card
    // puts the tick back from the hut's flag).
    if (id == 100 && gGameTimer.IsPaused()) return;
    PlayToggleSound(set);
    if (id == 100) {
        ToggleHutProduction();
        return;
    }
    // The id gives the row back: 135 mutes row 2, and 144 sets the recipient tick of row 2.
    if (id >= kMuteBoxes && id < kMuteBoxes + 8) {
        SetPlayerMuted(id - kMuteBoxes, set);
    } else if (id >= kRecipientBoxes && id < kRecipientBoxes + 8) {
        SetChatRecipient(id - kRecipientBoxes, set);
        // SetChatRecipient may have moved the selector, so the controls are refreshed. A mute
        // needs no refresh, as it affects nothing but its own box.
        ShowTicks();
    } else if (id == kChatSoundBox) {
        GetState().m_bChatSound = set;
    }
}

void OnItemListClicked(ScreenControl* pControl) {
    const ScreenItemList* pSelector = dynamic_cast<const ScreenItemList*>(pControl);
    if (!pSelector || int32_t(pControl->m_LayoutId) != kSelector) return;
    GetInterfaceSeams().PlayClanSound(gPlayerManager.GetLocalPlayerId(), 8);
    const int32_t entry = pSelector->GetSelection();
    SelectChatScope(entry);
    // "The players ticked below" keeps the ticks; the line then goes to them.
    if (entry == 2) GetState().m_ChatSelector = 2;
    ShowTicks();
}

// Overwrites the ticks for entries 0 and 1. Another entry, -1 included, leaves both ticks and
// selector as they were.
void SelectChatScope(int32_t entry) {
    State& s = GetState();
    if (entry == 0) {
        s.m_ChatSelector = 0;
        SelectTeamRecipients();
    } else if (entry == 1) {
        s.m_ChatSelector = 1;
        for (int32_t row = 0; row < s.m_ChatRows; ++row) s.m_ChatRowInfo[row].m_bRecipient = 1;
    }
}

void SelectTeamRecipients() {
    State& s = GetState();
    for (int32_t row = 0; row < s.m_ChatRows; ++row)
        s.m_ChatRowInfo[row].m_bRecipient = IsTeamRow(s.m_ChatRowInfo[row]);
}

// The selector follows the ticks. With teams 1, 1, 2, 2 and the local player in team 1, ticking
// just the first two rows gives 0, all four give 1, and three give -1.
void UpdateRecipientSelector() {
    State& s = GetState();
    int team = 1;
    int32_t ticked = 0;
    for (int32_t row = 0; row < s.m_ChatRows; ++row) {
        const ChatRow& r = s.m_ChatRowInfo[row];
        ticked += r.m_bRecipient;
        if (r.m_bRecipient != IsTeamRow(r)) team = 0;
    }
    // "Own team" needs a team: with team 0 only the own row would be ticked.
    const int32_t localRow = s.m_ChatLocalSlot >= 0 ? s.m_SlotChatRow[s.m_ChatLocalSlot] : -1;
    const int hasTeam = localRow >= 0 && s.m_ChatRowInfo[localRow].m_Team != 0;
    // The team test comes first, so when all listed players share the local team, a full set of
    // ticks shows as "own team" and not as "everyone".
    if (team && hasTeam)
        s.m_ChatSelector = 0;
    else if (ticked == s.m_ChatRows)
        s.m_ChatSelector = 1;
    else
        s.m_ChatSelector = -1;
}

} // namespace Console
