#include "world/GameTimer.h"

#include "k_standard/K_File.h"
#include "world/RecordRefusal.h"

namespace {

// Truncation toward zero into the u32 range. The values here are real-time intervals, never
// negative; one too large for a u32 (an interval near 2^32 ms rounds up to 2^32 as a float)
// would make the plain conversion undefined, so it is held at the top.
uint32_t TruncateToU32(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967296.0f) return 0xFFFFFFFFu;
    return uint32_t(value);
}

} // namespace

uint32_t ElapsedTicks(uint32_t then, uint32_t now) {
    if (now >= then) return now - then;
    return now - then - 1;
}

GameTimer::GameTimer(K_Clock& realTimeClock) : m_RealTimeClock(realTimeClock) {
    Reset();
}

GameTimer::~GameTimer() {
    Reset();
}

void GameTimer::Reset() {
    m_TurnStart = 0;
    m_NextTurnEstimate = 0;
    m_TurnStep = 0;
    m_GameTime = 0;
    m_FrameTime = 0;
    m_PausedAt = 0;
    m_PausedTotal = 0;
    m_Paused = 0;
}

uint32_t GameTimer::Delta(uint32_t earlier, uint32_t later) const {
    return uint32_t(m_RealTimeClock.GetDelta(earlier, later));
}

void GameTimer::Start(uint32_t now, uint32_t step) {
    Reset();
    m_TurnStart = now;
    m_NextTurnEstimate = now + step;
    m_IntervalAverage.m_Window = kIntervalSamples;
}

void GameTimer::AdvanceTurn(uint32_t now, uint32_t step) {
    if (m_Paused) return;
    m_GameTime += step;
    m_TurnStep = step;
    m_IntervalAverage.AddSample(float(Delta(m_TurnStart, now)));
    m_NextTurnEstimate = now + TruncateToU32(m_IntervalAverage.GetAverage());
    m_TurnStart = now;
}

uint32_t GameTimer::GetInterpolatedTime(uint32_t now) {
    if (m_Paused) return m_FrameTime;
    if (now > m_NextTurnEstimate) {
        // Overdue: every frame drawn while the turn is late lengthens the estimate.
        m_IntervalAverage.AddSample(float(Delta(m_TurnStart, now)));
        m_FrameTime = m_GameTime + m_TurnStep;
        return m_FrameTime;
    }
    const uint32_t expected = m_NextTurnEstimate - m_TurnStart;
    float fraction = 1.0f;
    // An estimate equal to the turn start (an average interval below 1 ms) means the next turn
    // is due now: the whole step, instead of 0 / 0.
    if (expected != 0) fraction = float(now - m_TurnStart) / float(expected);
    // A reading before the turn start (the clock went back) would scale the step far past one
    // turn; the frame time never runs ahead of the next turn's game time.
    if (fraction > 1.0f) fraction = 1.0f;
    // The step's share is added to the game time as an integer: summed in float, game times
    // past 2^24 ms (about 4.7 hours) would lose their low bits and the frame time could fall
    // behind the game time.
    m_FrameTime = m_GameTime + TruncateToU32(float(m_TurnStep) * fraction);
    return m_FrameTime;
}

void GameTimer::Pause(uint32_t now) {
    if (m_Paused) return;
    m_Paused = 1;
    m_PausedAt = now;
}

void GameTimer::Resume(uint32_t now) {
    if (!m_Paused) return;
    m_PausedTotal += Delta(m_PausedAt, now);
    m_PausedAt = 0;
    m_Paused = 0;
}

int GameTimer::SaveState(K_File& file) const {
    const uint32_t block[8] = {m_TurnStart, m_NextTurnEstimate, m_TurnStep,    m_GameTime,
                               m_FrameTime, m_PausedAt,         m_PausedTotal, m_Paused};
    for (uint32_t value : block)
        if (!file.Write(&value, 4, 1)) return 0;
    return 1;
}

int GameTimer::LoadState(K_File& file) {
    static const char* const kFields[8] = {
        "game clock turn start", "game clock next-turn estimate", "game clock turn step",
        "game clock game time",  "game clock frame time",         "game clock paused at",
        "game clock paused total", "game clock paused flag"};
    uint32_t block[8];
    for (int i = 0; i < 8; ++i)
        if (!ReadRecordField(file, &block[i], 4, kFields[i])) return 0;
    m_TurnStart = block[0];
    m_NextTurnEstimate = block[1];
    m_TurnStep = block[2];
    m_GameTime = block[3];
    m_FrameTime = block[4];
    m_PausedAt = block[5];
    m_PausedTotal = block[6];
    m_Paused = block[7];
    m_RealTimeClock.Reset();
    m_RealTimeClock.m_TotalTime = m_TurnStart;
    return 1;
}
