// The post-game statistics: rows from the set-up, statistics from the player manager, the
// counting screen and where Continue leads by session mode.
#include "interface/PostGameStats.h"

#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "interface/Console.h"
#include "interface/InGameMenuSeams.h"
#include "interface/Interface2D.h"
#include "render/TeamColors.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenLabel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace PostGameStats {

// Collects each player's results after a game, counts them up on screen and leads on to the next
// screen. BuildPlayerRows must run before CollectStats and Setup, which use its player count;
// OnShow then starts the count, OnUpdate advances it and Finish marks the best values and the
// winners. All of them share the one State. A column number indexes the label, minimum rate and
// statistic tables alike, so their entries must stay in the same order; a label's id is its
// column's base plus the row's place on screen.
const int32_t kValueLabelBases[kColumnCount] = {270, 310, 214, 222, 326, 286, 318, 302, 206, 262, 246, 238, 254, 230};
// In units per millisecond. At 0.025 a value of 50 is reached after 2000 ms, so small totals
// finish early instead of crawling through the whole count.
const float kMinimumRates[kColumnCount] = {0.025f, 0.025f, 0.03f, 0.03f, 0.01f, 2.0f, 2.0f,
                                           0.005f, 0.01f, 0.025f, 0.025f, 0.004f, 0.005f, 0.005f};

namespace {

constexpr int32_t kCountSoundEvent = 228;
constexpr int32_t kDoneSoundEvent = 227;
const K_Color kWhite(1.0f, 1.0f, 1.0f);
const K_Color kYellow(1.0f, 1.0f, 0.0f);

K_Screen* Screen() {
    // The leading :: is needed because this namespace has a GetScreen of its own, which would hide
    // the global one.
    return ::GetScreen(GetState().m_Screen);
}

// Null when there is no screen or the control is not a label, so layouts lacking some labels are
// tolerated.
ScreenLabel* Label(int32_t id) {
    K_Screen* screen = Screen();
    return screen ? dynamic_cast<ScreenLabel*>(screen->FindControl(uint32_t(id))) : nullptr;
}

void SetLabel(int32_t id, const K_String& text) {
    if (ScreenLabel* p = Label(id)) p->SetText(text);
}

void SetMarker(int32_t slot, int shown) {
    K_Screen* screen = Screen();
    ScreenControl* p = screen ? screen->FindControl(uint32_t(kMarkerBase + slot)) : nullptr;
    if (!p) return;
    if (shown) screen->ShowControlObject(p);
    else screen->HideControlObject(p);
}

void OnShowHook(K_Screen*) {
    OnShow();
}
void OnFrameHook(uint32_t, K_Screen*) {
    // Ignores the time passed in and uses the tick that OnShow stored as the start, so both come
    // from the same clock.
    OnUpdate(GetInGameMenuSeams().GetTick());
}
void OnHideHook(K_Screen*) {
    OnHide();
}
void OnClickHook(ScreenControl* control, K_Screen*) {
    GetInGameMenuSeams().PlayClickSound();
    if (control && control->m_LayoutId == uint32_t(kContinueButton)) OnContinue();
}
void OnEscapeHook(K_Screen*) {
    OnEscape();
}

} // namespace

State& GetState() {
    // Built on first use and kept until the program ends, so results survive the screen being
    // hidden.
    static State s;
    return s;
}

void BuildPlayerRows() {
    State& s = GetState();
    s.m_PlayerCount = int32_t(gGameSetup.m_PlayerCount);
    if (!s.m_PlayerCount) return;
    s.m_Rows.clear();
    for (int32_t slot = 0; slot < kGameSetupPlayingSlots; ++slot) {
        const GameSetupSlot& setup = gGameSetup.m_Slots[slot];
        // Rows are packed: with players in slots 0 and 3 only, rows 0 and 1 result, and m_Player
        // keeps 0 and 3 for looking up statistics and the winner.
        if (gGameSetup.IsSlotVacant(slot) || (setup.m_State != kSlotComputer && setup.m_State != kSlotHuman))
            continue;
        Row row;
        row.m_Name = setup.m_Name;
        if (const K_Color* p = gTeamColors.GetColor(int32_t(setup.m_Colour))) row.m_Colour = *p;
        row.m_Player = slot;
        row.m_Team = int32_t(setup.m_Team);
        s.m_Rows.push_back(row);
    }
}

// Finds the row that alone holds the highest value of each column, or -1. Values 4, 7, 7 give -1
// because of the tie, while a following 9 would win outright. As the maximum starts at 0, a column
// of zeros has no best either.
void FindBest() {
    State& s = GetState();
    for (int32_t column = 0; column < kColumnCount; ++column) {
        int32_t best = -1, maximum = 0;
        for (size_t i = 0; i < s.m_Rows.size(); ++i) {
            const int32_t value = s.m_Rows[i].m_Stats[column];
            if (value > maximum) {
                maximum = value;
                best = int32_t(i);
            } else if (value == maximum) {
                best = -1;
            }
        }
        s.m_Best[column] = best;
    }
}

void CollectStats() {
    State& s = GetState();
    if (!s.m_PlayerCount) return;
    // In column order. The -1 marks the column whose value comes from GetPlayerNumHerosSummoned
    // instead of a numbered statistic.
    static const int32_t kStats[kColumnCount] = {
        kStatUnitsKilled, kStatUnitsLost, kStatBuildingsDestroyed, kStatBuildingsLost, kStatYinYang,
        kStatRiceCollected, kStatWaterCollected, kStatTechniques, kStatGear, kStatPeasants,
        kStatUnitsTrained, kStatHorses, -1, kStatHeroesKilled};
    for (Row& row : s.m_Rows) {
        if (row.m_Player < 0 || row.m_Player >= kMaxRows) continue;
        for (int32_t column = 0; column < kColumnCount; ++column) {
            const uint32_t value = kStats[column] < 0 ? gPlayerManager.GetPlayerNumHerosSummoned(row.m_Player)
                                                      : gPlayerManager.GetStat(row.m_Player, kStats[column]);
            // Capped before the cast, as a larger unsigned value would turn negative.
            row.m_Stats[column] = int32_t(std::min<uint32_t>(value, INT32_MAX));
        }
    }
    FindBest();
}

// Must be set before the count finishes, and again for each game, because OnHide clears it. Both
// at -1 means that no winner is marked.
void SetWinner(int32_t team, int32_t player) {
    GetState().m_WinningTeam = team;
    GetState().m_WinningPlayer = player;
}

int32_t LayoutOfPlayerCount(int32_t count, int32_t* pRowSlots) {
    // Rounds up to the next layout size: 3 players get four row slots and layout 111. Counts above
    // 8 still get eight slots, which is why the other methods limit rows to m_RowSlots.
    const int32_t slots = count <= 2 ? 2 : count <= 4 ? 4 : 8;
    if (pRowSlots) *pRowSlots = slots;
    return slots == 2 ? 110 : slots == 4 ? 111 : 112;
}

int Setup(int32_t sessionMode) {
    State& s = GetState();
    s.m_SessionMode = sessionMode;
    const int32_t layout = LayoutOfPlayerCount(s.m_PlayerCount, &s.m_RowSlots);
    // The layout follows the player count: loaded afresh for every game.
    if (s.m_Screen) ReleaseScreen(s.m_Screen);
    s.m_Screen = GetConsoleSeams().LoadLayout(layout);
    K_Screen* screen = Screen();
    if (!screen) return 0;
    // White is the base colour; Finish later turns the best value of a column yellow.
    for (int32_t slot = 0; slot < s.m_RowSlots; ++slot) {
        if (ScreenLabel* p = Label(kNameLabelBase + slot)) p->SetTextColor(kWhite);
        for (int32_t column = 0; column < kColumnCount; ++column)
            if (ScreenLabel* p = Label(kValueLabelBases[column] + slot)) p->SetTextColor(kWhite);
    }
    screen->ShowAllControls();
    screen->EnableAllControls();
    screen->SetFocus(nullptr);
    screen->m_Callbacks[kScreenPushed].screen = OnShowHook;
    screen->m_Callbacks[kScreenOnFrame].time = OnFrameHook;
    screen->m_Callbacks[kScreenPopped].screen = OnHideHook;
    screen->m_Callbacks[kScreenClicked].control = OnClickHook;
    screen->m_Callbacks[kScreenEscape].screen = OnEscapeHook;
    uint32_t order = 0;
    for (auto* node = screen->m_All.GetHeadNode(); node; node = node->m_pNext, ++order) {
        // Gives each control its own depth in list order, 0.0002 apart, so the fiftieth after the
        // first lies at 0.51.
        const float depth = 0.5f + 0.0002f * float(order);
        node->m_Data->m_Depth = depth;
        node->m_Data->SetDepth(depth);
    }
    return 1;
}

ScreenHandle GetScreen() {
    // The handle is returned only while it still leads to a screen.
    return Screen() ? GetState().m_Screen : nullptr;
}

void OnShow() {
    State& s = GetState();
    if (K_Screen* screen = Screen()) {
        screen->ShowAllControls();
        screen->EnableAllControls();
        screen->SetFocus(nullptr);
    }
    // Rows beyond the layout's slots are not shown, and slots beyond the rows have their labels
    // cleared.
    const int32_t shown = std::min<int32_t>(int32_t(s.m_Rows.size()), s.m_RowSlots);
    const K_String zero(u"0");
    for (int32_t slot = 0; slot < s.m_RowSlots; ++slot) {
        ScreenLabel* name = Label(kNameLabelBase + slot);
        if (slot < shown) {
            if (name) {
                name->SetTextColor(s.m_Rows[size_t(slot)].m_Colour);
                name->SetText(s.m_Rows[size_t(slot)].m_Name);
            }
            for (int32_t column = 0; column < kColumnCount; ++column)
                SetLabel(kValueLabelBases[column] + slot, zero);
        } else {
            if (name) name->ClearText();
            for (int32_t column = 0; column < kColumnCount; ++column)
                if (ScreenLabel* p = Label(kValueLabelBases[column] + slot)) p->ClearText();
        }
        // ShowAllControls has just revealed the markers too; they stay hidden until Finish picks
        // the winners.
        SetMarker(slot, 0);
    }
    // Every column reaches its largest value within 5 s; a rate is never lowered in a run.
    for (int32_t column = 0; column < kColumnCount; ++column) {
        float rate = std::max(s.m_Rate[column], kMinimumRates[column]);
        // For a five-second count, a value of 400 needs 0.08 per millisecond, which overrides a
        // minimum of 0.025.
        for (const Row& row : s.m_Rows) rate = std::max(rate, float(row.m_Stats[column]) / float(kCountMs));
        s.m_Rate[column] = rate;
    }
    s.m_bCounting = 1;
    s.m_StartTime = float(GetInGameMenuSeams().GetTick());
    s.m_hCountSound = GetInGameMenuSeams().PlaySoundEvent(kCountSoundEvent);
}

int32_t CountedValue(int32_t column, int32_t value, float elapsed) {
    if (column < 0 || column >= kColumnCount) return value;
    // At a rate of 0.025, a value of 60 shows 25 after 1000 ms and 60 after 3000 ms. Negative
    // elapsed time counts as 0.
    const float counted = std::floor(GetState().m_Rate[column] * std::max(elapsed, 0.0f));
    // Returns the integer itself at the end, so a total too large for a float to hold exactly
    // still finishes on the right number.
    return counted >= float(value) ? value : int32_t(counted);
}

void OnUpdate(uint32_t now) {
    State& s = GetState();
    if (!s.m_bCounting) return;
    const float elapsed = float(now) - s.m_StartTime;
    const int32_t shown = std::min<int32_t>(int32_t(s.m_Rows.size()), s.m_RowSlots);
    int below = 0;
    for (int32_t slot = 0; slot < shown; ++slot)
        for (int32_t column = 0; column < kColumnCount; ++column) {
            const int32_t value = s.m_Rows[size_t(slot)].m_Stats[column];
            const int32_t counted = CountedValue(column, value, elapsed);
            // One value still short keeps the whole count running. With no rows at all, the first
            // update finishes it.
            if (counted < value) below = 1;
            SetLabel(kValueLabelBases[column] + slot, K_String(int(counted)));
        }
    if (!below) Finish();
}

void Finish() {
    State& s = GetState();
    // Cleared first, which turns later OnUpdate calls into no-ops and tells OnEscape that the next
    // press may leave.
    s.m_bCounting = 0;
    GetInGameMenuSeams().StopSound(s.m_hCountSound);
    s.m_hCountSound = 0;
    GetInGameMenuSeams().PlaySoundEvent(kDoneSoundEvent);
    for (int32_t column = 0; column < kColumnCount; ++column) {
        const int32_t best = s.m_Best[column];
        // A best row is found among all rows, so it may lie beyond the slots this layout has.
        if (best >= 0 && best < s.m_RowSlots)
            if (ScreenLabel* p = Label(kValueLabelBases[column] + best)) p->SetTextColor(kYellow);
    }
    if (s.m_WinningTeam == -1 && s.m_WinningPlayer == -1) return;
    for (size_t i = 0; i < s.m_Rows.size() && int32_t(i) < s.m_RowSlots; ++i) {
        const Row& row = s.m_Rows[i];
        // A winning team of 0 leaves the decision to the player number: team 0 with player 3 marks
        // the row whose m_Player is 3, wherever it stands on screen.
        const int won = s.m_WinningTeam != 0 ? row.m_Team == s.m_WinningTeam : row.m_Player == s.m_WinningPlayer;
        if (won) SetMarker(int32_t(i), 1);
    }
}

// Cuts the count short by writing the totals at once; Finish then stops the sound and sets the
// marks as after a full count.
void ShowFinalValues() {
    State& s = GetState();
    const int32_t shown = std::min<int32_t>(int32_t(s.m_Rows.size()), s.m_RowSlots);
    for (int32_t slot = 0; slot < shown; ++slot)
        for (int32_t column = 0; column < kColumnCount; ++column)
            SetLabel(kValueLabelBases[column] + slot, K_String(int(s.m_Rows[size_t(slot)].m_Stats[column])));
    Finish();
}

void Leave() {
    InGameMenuSeams& seams = GetInGameMenuSeams();
    seams.ResetMultiplayerScreens();
    seams.ResetGameSetup();
    const int32_t mode = GetState().m_SessionMode;
    // Modes 2 to 5 go back to the front end, and 3, 4 and 5 also reopen the screen the game was
    // started from. Other modes get only the resets and the default playlist.
    if (mode >= 2 && mode <= 5) {
        gInterface2D.PopScreen();
        if (mode == 2) seams.ClearFrontEndReturnFlag();
        seams.ReturnToFrontEnd();
        if (mode != 2) seams.SelectMainMenuEntry(424);
        if (mode == 3) seams.ShowOnlineLobby(0);
        else if (mode == 4) seams.ShowDirectIpScreen();
        else if (mode == 5) seams.ShowOnlineLobby(1);
    }
    seams.BuildDefaultPlaylist();
}

void OnContinue() {
    // Ends the count properly first, so the counting sound is stopped before the screen is left.
    if (GetState().m_bCounting) ShowFinalValues();
    Leave();
}

// The first press during the count only completes it; another press leaves.
void OnEscape() {
    if (GetState().m_bCounting) ShowFinalValues();
    else Leave();
}

void OnHide() {
    State& s = GetState();
    if (K_Screen* screen = Screen()) screen->StopAllEffects();
    if (s.m_bCounting) {
        // Left in the middle of the count: the counting sound must not outlive the screen.
        s.m_bCounting = 0;
        GetInGameMenuSeams().StopSound(s.m_hCountSound);
        s.m_hCountSound = 0;
    }
    // Repeats the reset made in Leave, so it also happens when the screen is hidden some other
    // way.
    GetInGameMenuSeams().ResetGameSetup();
    // Keeps this game's winner from being marked on the next game's screen.
    s.m_WinningTeam = s.m_WinningPlayer = -1;
}

} // namespace PostGameStats
