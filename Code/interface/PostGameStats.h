#pragma once
// The statistics shown after a game from a lobby or a skirmish: one row per player with its
// name in its colour and fourteen statistics that count up together for at most 5 s; then the
// best of each column turns yellow and the winners' rows are marked. Module state: the rows are
// built at game start, filled when the game is left and read by the game-setup hand-off file;
// the screen is set up when the end of the game shows it. Main thread only.
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "screens/ScreenManager.h"

#include <cstdint>
#include <vector>

namespace PostGameStats {

constexpr int32_t kColumnCount = 14;
constexpr int32_t kMaxRows = 8;
constexpr uint32_t kCountMs = 5000;
constexpr int32_t kContinueButton = 201;
constexpr int32_t kNameLabelBase = 278;
constexpr int32_t kMarkerBase = 16;
extern const int32_t kValueLabelBases[kColumnCount];
extern const float kMinimumRates[kColumnCount];

struct Row {
    K_String m_Name;
    K_Color m_Colour{1.0f, 1.0f, 1.0f};
    int32_t m_Player = -1;
    int32_t m_Team = 0;
    int32_t m_Stats[kColumnCount] = {};
};

struct State {
    std::vector<Row> m_Rows;
    int32_t m_PlayerCount = 0;
    int32_t m_Best[kColumnCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    float m_Rate[kColumnCount] = {}; // units per ms; never lowered within a run
    int32_t m_bCounting = 0;
    float m_StartTime = 0.0f;
    uint32_t m_hCountSound = 0;
    int32_t m_WinningTeam = -1, m_WinningPlayer = -1;
    // The screen.
    ScreenHandle m_Screen = nullptr;
    int32_t m_RowSlots = 0;
    int32_t m_SessionMode = 2;
};
State& GetState();

// Game start: the rows of the set-up's player slots (names, colours, teams).
void BuildPlayerRows();
// The game is left: every row's statistics and each column's best row.
void CollectStats();
// Per column, the row (list order) of the strictly highest value; -1 for a tie at the top or
// all zero. Kept apart for the hand-off file and the tests.
void FindBest();
void SetWinner(int32_t team, int32_t player);

// The layout by player count: 110 (2 row slots), 111 (4), 112 (8).
int32_t LayoutOfPlayerCount(int32_t count, int32_t* pRowSlots);
// Loads the screen and installs its hooks; the session mode chooses where Continue leads.
// 0 when the layout is missing.
int Setup(int32_t sessionMode);
ScreenHandle GetScreen();

// The screen's hooks, public for the tests.
void OnShow();
void OnUpdate(uint32_t now);
void Finish();
void ShowFinalValues();
void Leave();
void OnContinue();
void OnEscape();
void OnHide();
// The value a column's label shows after `elapsed` ms.
int32_t CountedValue(int32_t column, int32_t value, float elapsed);

} // namespace PostGameStats
