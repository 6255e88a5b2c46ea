// The console's status line: which message wins for a game state, the countdown clock and the
// time limit's clock, and a missing tooltip row.
#include "interface/Console.h"
#include "k_standard/K_String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Feeds the console hand-built game states and checks both halves of its answer: the returned flag
// and the text left in the output string. A table row becomes one StatusInputs in which the three
// fixed texts are filled in every time, so only the flags and clocks can decide which text wins.
// Narrow turns a null pointer into an empty string, because a std::string must not be built from
// null.
std::string Narrow(const K_String& text) {
    const char* p = text.GetNarrow();
    return p ? p : "";
}

K_String Text(const char* text) {
    K_String out;
    out.SetNarrow(text);
    return out;
}

// A game state from a compact description; every case starts with all three texts known.
struct StatusCase {
    const char* m_Name;
    int m_bOutOfGame, m_bObserver, m_TimeLimitMode, m_bFollowing, m_bCountdown;
    uint32_t m_Countdown;
    // Clocks are in milliseconds: 125000 comes out as 2:05. They are signed so that a row can hold
    // a limit already passed, -4000.
    int64_t m_Remaining, m_Limit;
    int m_Shown;
    const char* m_Expected;
};

TEST(ConsoleStatusLine, TheFirstCaseThatAppliesFillsTheLine) {
    // The first two rows switch on the time limit, following and the countdown together, so they
    // prove which state wins and not just that a text exists.
    const StatusCase kCases[] = {
        {"observer lists the watched players", 1, 1, 2, 1, 1, 5000, 0, 600000, 1, "Aiko Ren "},
        {"out of the game", 1, 0, 2, 1, 1, 5000, 0, 600000, 1, "You are out of the game."},
        {"countdown of 65 s", 0, 0, 0, 0, 1, 65000, 0, 0, 1, "1:05 Reinforcements"},
        {"countdown below a second", 0, 0, 1, 0, 1, 999, 0, 0, 1, "0:00 Reinforcements"},
        {"countdown of 10 min", 0, 0, 0, 0, 1, 600000, 0, 0, 1, "10:00 Reinforcements"},
        {"following hides the countdown", 0, 0, 0, 1, 1, 65000, 0, 0, 1, "Following F"},
        {"following without a countdown", 0, 0, 1, 1, 0, 0, 0, 0, 1, "Following F"},
        {"time limit", 0, 0, 2, 0, 1, 65000, 125000, 600000, 1, "2:05 Time left"},
        {"time limit with following", 0, 0, 2, 1, 0, 0, 59000, 600000, 1, "0:59 Time left"},
        {"time limit passed shows zero", 0, 0, 2, 0, 0, 0, -4000, 600000, 1, "0:00 Time left"},
        {"time limit not yet started", 0, 0, 2, 0, 0, 0, 600001, 600000, 0, ""},
        {"nothing applies", 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
    };
    for (const StatusCase& c : kCases) {
        SCOPED_TRACE(c.m_Name);
        Console::StatusInputs in;
        in.m_bOutOfGame = c.m_bOutOfGame;
        in.m_bObserver = c.m_bObserver;
        // Slots 0 and 3 are filled with a gap between them. The expected "Aiko Ren " shows that
        // empty slots add nothing and that a name is followed by a space, the last one too.
        in.m_Watched[0] = Text("Aiko");
        in.m_Watched[3] = Text("Ren");
        in.m_TimeLimitMode = c.m_TimeLimitMode;
        in.m_bFollowing = c.m_bFollowing;
        in.m_bCountdown = c.m_bCountdown;
        in.m_Countdown = c.m_Countdown;
        in.m_CountdownText = Text("Reinforcements");
        in.m_Remaining = c.m_Remaining;
        in.m_Limit = c.m_Limit;
        in.m_OutOfGameText = Text("You are out of the game.");
        in.m_TimeLimitText = Text("Time left");
        in.m_FollowText = Text("Following F");
        K_String out = Text("stale");
        EXPECT_EQ(Console::StatusLineText(in, out), c.m_Shown);
        EXPECT_EQ(Narrow(out), c.m_Expected);
    }
}

TEST(ConsoleStatusLine, AMissingTooltipRowGivesNoText) {
    // Starting from a non-empty string makes the first IsEmpty check prove that the call cleared
    // it.
    K_String out = Text("stale");
    EXPECT_EQ(Console::GetTooltipText(-1, out), 0);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(Console::GetTooltipText(740, out), 0);
    EXPECT_TRUE(out.IsEmpty());
}

} // namespace
