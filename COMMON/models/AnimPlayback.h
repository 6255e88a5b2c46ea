#pragma once
// The clock of one playing clip: elapsed milliseconds become a normalised position (0 start,
// 1 end) with a speed, looping, a stop position and pause, and for keyed data the two keys
// around the position with the fraction between them. One per layer of a joint or mesh
// animation instance; times are the caller's clock (game time for logic, frame time for display).
#include <cstdint>

class AnimPlayback {
public:
    void Reset();
    // Reset with the speed kept; a duration that is not a positive finite number with a finite
    // inverse counts as none (the clip does not move).
    void SetClip(uint32_t frameCount, float duration, const float* frameTimes);
    void SetSpeed(float speed) { m_Speed = speed; }
    void Stop();
    void Play(uint32_t time, int looping);
    void PlayTo(uint32_t time, float target, int clearCounters);
    void Pause();
    void SetPosition(float position, int stopFirst);
    float PositionAt(uint32_t time);
    void Advance(uint32_t time);
    // The clock stands still up to the time: the next advance counts from there.
    void Hold(uint32_t time) { m_LastTime = time; }
    void AdvanceKeys(uint32_t time);

    float GetPosition() const { return m_Position; }
    int IsPlaying() const { return m_Playing; }
    int IsPaused() const { return m_Paused; }
    int GetKeyA() const { return m_KeyA; }
    int GetKeyB() const { return m_KeyB; }
    float GetFraction() const { return m_Fraction; }
    float GetSpeed() const { return m_Speed; }
    int GetWrapCount() const { return m_WrapCount; }
    float GetDelta() const { return m_PositionDelta; }
    float GetElapsed() const { return m_Elapsed; }
    float GetDuration() const { return m_Duration; }
    int IsLooping() const { return m_Looping; }
    uint32_t GetLastTime() const { return m_LastTime; }

    // The keys around the position in ascending times t[0..n-1] (n > 1), and the fraction
    // between them, held to 0..1 (0 when the two keys share a time).
    static void FindKeys(const float* times, uint32_t count, float position, int& keyA, int& keyB,
                         float& fraction);

    uint32_t m_FrameCount = 0;
    float m_Duration = 0.0f;
    float m_InverseDuration = 0.0f;
    const float* m_pFrameTimes = nullptr;
    int32_t m_Playing = 0;
    int32_t m_Paused = 0;
    int32_t m_Looping = 0;
    int32_t m_StopAt = 0;
    float m_StopPosition = 0.0f;
    float m_Position = 0.0f;
    float m_Speed = 0.0f;
    uint32_t m_LastTime = 0;
    int32_t m_WrapCount = 0;
    int32_t m_KeyA = 0;
    int32_t m_KeyB = 0;
    float m_Fraction = 0.0f;
    float m_PositionDelta = 0.0f;
    float m_Elapsed = 0.0f;

private:
    // Steps of an advance up to the wrap; 0 when the clip does not move.
    int Move(uint32_t time, int needKeys, float& position, int32_t& playing, int32_t& wraps,
             int apply);
};
