// The units' drawn look between turns: opacity from death, fade-in, fog, cloaking, teleports
// between towers and the temporary creatures' short life, the darkening of the dead, the share
// of the turn a frame has reached, and which speech a kind plays.
#include "render/UnitDrawing.h"

#include <gtest/gtest.h>

namespace unit_drawing_test {

// Each row sets up one situation and expects one opacity. Where two fades apply together, the
// expected value is the smaller of the two, not their product; temporary creatures skip the fog
// and fade-in limits.
TEST(UnitDrawing, AlphaFollowsDeathFogAndCloak) {
    struct Case {
        const char* what;
        UnitAlphaFacts facts;
        float alpha;
    };
    // Every row starts from the struct's defaults with the clock at 50000 ms, so a start time of
    // 49750 means 250 ms have passed. The "own unit" row pins those defaults to full opacity.
    auto facts = [](auto&& change) {
        UnitAlphaFacts f;
        f.m_Now = 50000;
        change(f);
        return f;
    };
    // The dead stay opaque for 10 s and then fade over 1.5 s: 10750 ms gives 1 - 750/1500 = 0.5. A
    // time stamp ahead of the frame must count as no time passed, since an unsigned difference
    // would wrap to a huge age and finish the fade at once.
    const Case cases[] = {
        {"own unit", facts([](UnitAlphaFacts&) {}), 1.0f},
        {"not seen", facts([](UnitAlphaFacts& f) { f.m_Seen = 0; }), 0.0f},
        {"enemy under 0.3", facts([](UnitAlphaFacts& f) { f.m_OwnUnit = 0, f.m_Visibility = 0.29f; }), 0.0f},
        {"enemy at 0.5", facts([](UnitAlphaFacts& f) { f.m_OwnUnit = 0, f.m_Visibility = 0.5f; }), 0.4f},
        {"enemy in full sight", facts([](UnitAlphaFacts& f) { f.m_OwnUnit = 0, f.m_Visibility = 1.0f; }), 1.0f},
        {"dead 10 s", facts([](UnitAlphaFacts& f) { f.m_Dying = 1, f.m_DeathTime = 40000; }), 1.0f},
        {"dead 10.75 s", facts([](UnitAlphaFacts& f) { f.m_Dying = 1, f.m_DeathTime = 39250; }), 0.5f},
        {"dead 11.5 s", facts([](UnitAlphaFacts& f) { f.m_Dying = 1, f.m_DeathTime = 38500; }), 0.0f},
        {"dead 20 s", facts([](UnitAlphaFacts& f) { f.m_Dying = 1, f.m_DeathTime = 30000; }), 0.0f},
        {"died after the frame", facts([](UnitAlphaFacts& f) { f.m_Dying = 1, f.m_DeathTime = 50100; }), 1.0f},
        {"dying enemy at 0.8", facts([](UnitAlphaFacts& f) {
             // 10750 ms after death gives 0.5, and the fog at 0.8 must not reduce it further.
             f.m_Dying = 1, f.m_DeathTime = 39250, f.m_OwnUnit = 0, f.m_Visibility = 0.8f; }), 0.5f},
        {"cloaked ally", facts([](UnitAlphaFacts& f) { f.m_Cloaked = 1, f.m_Allied = 1; }), 0.6f},
        {"cloaked enemy", facts([](UnitAlphaFacts& f) { f.m_Cloaked = 1, f.m_OwnUnit = 0; }), 0.1f},
        {"allied type 117", facts([](UnitAlphaFacts& f) { f.m_Type = 117, f.m_Allied = 1; }), 0.6f},
        {"enemy type 117", facts([](UnitAlphaFacts& f) { f.m_Type = 117, f.m_OwnUnit = 0; }), 1.0f},
        {"fading in, 250 ms", facts([](UnitAlphaFacts& f) { f.m_FadeInStart = 49750; }), 0.25f},
        {"fading in at its start", facts([](UnitAlphaFacts& f) { f.m_FadeInStart = 50000; }), 0.0f},
        {"fade-in start ahead of the frame", facts([](UnitAlphaFacts& f) { f.m_FadeInStart = 50400; }), 0.0f},
        {"faded in", facts([](UnitAlphaFacts& f) { f.m_FadeInStart = 49000; }), 1.0f},
        {"fading-in enemy at 0.5", facts([](UnitAlphaFacts& f) {
             // 200 ms of a 1000 ms fade-in gives 0.2, below the 0.4 that visibility 0.5 allows;
             // multiplying them would give 0.08.
             f.m_FadeInStart = 49800, f.m_OwnUnit = 0, f.m_Visibility = 0.5f; }), 0.2f},
        {"fading-in cloaked ally", facts([](UnitAlphaFacts& f) {
             // The fade-in has reached 0.9, so the cloak's 0.6 decides; a product would give 0.54.
             f.m_FadeInStart = 49100, f.m_Cloaked = 1, f.m_Allied = 1; }), 0.6f},
        {"temporary creature ignores the fade-in", facts([](UnitAlphaFacts& f) {
             // A fade-in starting at this very frame would give 0, yet the creature, 1 s into its
             // life, is expected opaque.
             f.m_Temporary = 1, f.m_TemporaryStart = 49000, f.m_FadeInStart = 50000; }), 1.0f},
        {"temporary, 1.5 s", facts([](UnitAlphaFacts& f) { f.m_Temporary = 1, f.m_TemporaryStart = 48500; }), 1.0f},
        {"temporary, 2.5 s", facts([](UnitAlphaFacts& f) { f.m_Temporary = 1, f.m_TemporaryStart = 47500; }), 0.5f},
        {"temporary, 2999 ms", facts([](UnitAlphaFacts& f) { f.m_Temporary = 1, f.m_TemporaryStart = 47001; }), 0.0f},
        {"temporary in thin fog", facts([](UnitAlphaFacts& f) {
             // The same visibility hides an ordinary enemy, but a temporary creature ignores it;
             // only m_Seen = 0 hides it, as the next row shows.
             f.m_Temporary = 1, f.m_TemporaryStart = 49000, f.m_OwnUnit = 0, f.m_Visibility = 0.29f; }), 1.0f},
        {"temporary not seen", facts([](UnitAlphaFacts& f) { f.m_Temporary = 1, f.m_Seen = 0; }), 0.0f},
        {"waiting to teleport", facts([](UnitAlphaFacts& f) { f.m_TeleportState = 48, f.m_TeleportStart = 49000; }), 1.0f},
        {"teleporting away, 250 ms", facts([](UnitAlphaFacts& f) { f.m_TeleportState = 49, f.m_TeleportStart = 49750; }), 0.75f},
        {"teleported away", facts([](UnitAlphaFacts& f) { f.m_TeleportState = 49, f.m_TeleportStart = 48000; }), 0.0f},
        {"teleporting away, start ahead of the frame", facts([](UnitAlphaFacts& f) {
             // No time passed means still fully visible when leaving, but still invisible when
             // arriving.
             f.m_TeleportState = 49, f.m_TeleportStart = 50050; }), 1.0f},
        {"arriving, 400 ms", facts([](UnitAlphaFacts& f) { f.m_TeleportState = 50, f.m_TeleportStart = 49600; }), 0.4f},
        {"arriving, start ahead of the frame", facts([](UnitAlphaFacts& f) {
             f.m_TeleportState = 50, f.m_TeleportStart = 50050; }), 0.0f},
        {"arrived", facts([](UnitAlphaFacts& f) { f.m_TeleportState = 50, f.m_TeleportStart = 48000; }), 1.0f},
        {"arriving enemy at 0.5", facts([](UnitAlphaFacts& f) {
             // 600 ms into the arrival gives 0.6, so the fog's 0.4 is the lower limit and wins.
             f.m_TeleportState = 50, f.m_TeleportStart = 49400, f.m_OwnUnit = 0, f.m_Visibility = 0.5f; }), 0.4f},
        {"animal at visibility 0.3", facts([](UnitAlphaFacts& f) { f.m_VisibilityLevel = 0.3f; }), 0.3f},
        {"animal faded out", facts([](UnitAlphaFacts& f) { f.m_VisibilityLevel = 0.0f; }), 0.0f},
        {"animal at 0.9, enemy at 0.5", facts([](UnitAlphaFacts& f) {
             // The fog's 0.4 wins over 0.9; a product would give 0.36.
             f.m_VisibilityLevel = 0.9f, f.m_OwnUnit = 0, f.m_Visibility = 0.5f; }), 0.4f},
        {"temporary at 1.5 s, fading out at 0.2", facts([](UnitAlphaFacts& f) {
             // At 1500 ms the creature's own life still gives 1, so m_VisibilityLevel alone lowers
             // it: temporary creatures do obey this limit.
             f.m_Temporary = 1, f.m_TemporaryStart = 48500, f.m_VisibilityLevel = 0.2f; }), 0.2f},
    };
    // The tolerance is tight enough to matter for the 2999 ms row: a plain ramp from 2 s to 3 s
    // would leave 0.001 there and fail.
    for (const Case& c : cases) EXPECT_NEAR(ComputeUnitAlpha(c.facts), c.alpha, 1e-5f) << c.what;
}

TEST(UnitDrawing, TheDeadDarkenAndFramesCrossTheTurn) {
    // Brightness falls in a straight line from 1 to 0.25 over 3000 ms and then holds: 1500 ms
    // gives 1 - 0.75 * 0.5 = 0.625.
    EXPECT_FLOAT_EQ(UnitDeathBrightness(0), 1.0f);
    EXPECT_FLOAT_EQ(UnitDeathBrightness(1500), 0.625f);
    EXPECT_FLOAT_EQ(UnitDeathBrightness(3000), 0.25f);
    EXPECT_FLOAT_EQ(UnitDeathBrightness(90000), 0.25f);

    // A turn spans 100 ms here, so 50 ms gives 0.5 and 250 ms is held at 1.
    EXPECT_FLOAT_EQ(UnitTurnFraction(1000, 1000), 0.0f);
    EXPECT_FLOAT_EQ(UnitTurnFraction(1050, 1000), 0.5f);
    EXPECT_FLOAT_EQ(UnitTurnFraction(1250, 1000), 1.0f);
    EXPECT_FLOAT_EQ(UnitTurnFraction(990, 1000), 0.0f); // a frame behind the turn
    // 0xFFFFFFE2 lies 30 ms before the wrap, so 30 - start is 60 ms in 32-bit arithmetic, or 0.6.
    // The row above needs the same difference read as signed: -10 gives 0, not a full turn.
    EXPECT_FLOAT_EQ(UnitTurnFraction(30, 0xFFFFFFE2u), 0.6f); // across the clock's wrap
}

// Each kind against the speech table of the unit speech rows: the column (the row word at byte
// 4 + 4 column) and whether it plays at the unit; kinds not listed play nothing.
TEST(UnitDrawing, SpeechKindsPickTheirColumn) {
    struct Kind {
        int kind, column, positioned;
    };
    // Kind 26 picks column 0, so a zero column is a valid answer and only the return value tells
    // whether a kind speaks.
    const Kind listed[] = {{2, 2, 0},  {4, 2, 0},  {3, 4, 1},  {5, 3, 1},  {8, 5, 1},
                           {9, 5, 1},  {10, 5, 1}, {11, 5, 1}, {12, 5, 1}, {13, 5, 1},
                           {14, 9, 1}, {15, 1, 0}, {16, 1, 0}, {18, 1, 0}, {20, 1, 0},
                           {23, 1, 0}, {27, 1, 0}, {17, 8, 1}, {19, 6, 1}, {21, 7, 1},
                           {26, 0, 0}};
    for (const Kind& k : listed) {
        // Starting from -1, which no row expects, makes an output left unwritten fail the checks
        // below.
        int column = -1, positioned = -1;
        ASSERT_EQ(GetUnitSpeechColumn(k.kind, column, positioned), 1) << k.kind;
        EXPECT_EQ(column, k.column) << k.kind;
        EXPECT_EQ(positioned, k.positioned) << k.kind;
    }
    // Together with the listed kinds these cover every value from 0 to 28, plus one negative and
    // one far too large.
    for (int kind : {-1, 0, 1, 6, 7, 22, 24, 25, 28, 1000}) {
        int column = -1, positioned = -1;
        EXPECT_EQ(GetUnitSpeechColumn(kind, column, positioned), 0) << kind;
    }
}

// Speech for no unit plays nothing and never reaches the sound.
TEST(UnitDrawing, SpeechWithoutAUnitPlaysNothing) {
    UnitDrawing drawing;
    // Kind 14 has a column in the table above, so the 0 here comes from the null unit and not from
    // a silent kind.
    EXPECT_EQ(drawing.PlayUnitSpeech(14, nullptr), 0u);
}

} // namespace unit_drawing_test
