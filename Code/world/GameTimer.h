#pragma once
// The game clock of a running game (one global object). Game time moves only when a game turn
// runs, by the turn step (100 ms); between turns drawing gets a frame time that runs from one
// turn's game time towards the next, by an estimate of when the next turn comes in real time.
// Real times are readings of the real-time clock given at construction, and their differences
// follow its wrap rule. Main thread only.
#include "k_standard/K_Time.h"

#include <cstdint>

class K_File;

// now - then; when the counter wrapped (now < then) one tick less, modulo 2^32.
uint32_t ElapsedTicks(uint32_t then, uint32_t now);

class GameTimer {
public:
    static constexpr uint32_t kTurnStep = 100;      // game ms of one game turn
    // One game turn in seconds as 16.16, as the managers that count in seconds take it:
    // 100 x (65536 x 0.001 + 0.5 rounded down) = 100 x 66.
    static constexpr uint32_t kTurnSecondsFixed = 6600;
    static constexpr uint32_t kIntervalSamples = 5; // the turn-interval average's window
    static constexpr uint32_t kSavedSize = 32;

    explicit GameTimer(K_Clock& realTimeClock); // cleared
    ~GameTimer();
    GameTimer(const GameTimer&) = delete;
    GameTimer& operator=(const GameTimer&) = delete;

    void Reset(); // every field 0; the interval average keeps its samples
    void Start(uint32_t now, uint32_t step);
    void AdvanceTurn(uint32_t now, uint32_t step); // nothing while paused
    uint32_t GetInterpolatedTime(uint32_t now);
    void Pause(uint32_t now);  // ignored while paused
    void Resume(uint32_t now); // ignored while running

    uint32_t GetGameTime() const { return m_GameTime; }
    uint32_t GetFrameTime() const { return m_FrameTime; } // the last interpolation's
    uint32_t IsPaused() const { return m_Paused; }
    uint32_t GetTimeSince(uint32_t earlier) const { return ElapsedTicks(earlier, m_GameTime); }
    void SetTurnStep(uint32_t step) { m_TurnStep = step; }

    // The saved block: eight u32 (turn start, next-turn estimate, turn step, game time, frame
    // time, paused at, paused total, paused), 32 bytes. LoadState changes nothing unless all 32
    // bytes were read; then the real-time clock restarts at the saved turn start, so real time
    // goes on where the saved game's last turn ran. 1 ok, 0 failed.
    int SaveState(K_File& file) const;
    int LoadState(K_File& file);

    const K_RunningAverage& GetIntervalAverage() const { return m_IntervalAverage; }

private:
    uint32_t Delta(uint32_t earlier, uint32_t later) const;

    uint32_t m_TurnStart;        // real ms: the last turn (or the start)
    uint32_t m_NextTurnEstimate; // real ms: turn start + the average interval, rounded down
    uint32_t m_TurnStep;         // game ms added by the last turn
    uint32_t m_GameTime;         // game ms: the sum of the turn steps
    uint32_t m_FrameTime;        // game ms: the last interpolated time
    uint32_t m_PausedAt;         // real ms, 0 while running
    uint32_t m_PausedTotal;      // real ms spent paused
    uint32_t m_Paused;
    K_RunningAverage m_IntervalAverage; // real ms between successive turns
    K_Clock& m_RealTimeClock;
};
