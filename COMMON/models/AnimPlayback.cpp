/*
 * Turns millisecond clock values into a position from 0 to 1 within a clip, and for keyed clips
 * into two key indices and a blend fraction. SetClip supplies the length and key times, Play or
 * PlayTo starts the clock, and Advance or AdvanceKeys then steps it with the current time. Both go
 * through Move, which scales the elapsed time by the speed and handles the stop position, wrapping
 * and the clip ends. PositionAt runs the same step on copies to look ahead.
 */
#include "models/AnimPlayback.h"

#include <cmath>

namespace animplayback_internal {
// Whole part toward zero, held inside the i32 range before it is converted.
int32_t WholePart(float value, float& whole) {
    whole = std::trunc(value);
    // 2147483520 is the largest float below 2^31. Only the returned count is held; whole keeps the
    // full value, so the caller's subtraction stays right.
    if (whole >= 2147483520.0f) return 2147483520;
    if (whole <= -2147483520.0f) return -2147483520;
    return int32_t(whole);
}
} // namespace animplayback_internal

void AnimPlayback::Reset() {
    *this = AnimPlayback();
}

void AnimPlayback::SetClip(uint32_t frameCount, float duration, const float* frameTimes) {
    const float speed = m_Speed;
    Reset();
    m_Speed = speed;
    // A null table forces the count to 0, so the count checks elsewhere also guard the pointer.
    // The table is not copied and must outlive its use here.
    m_FrameCount = frameTimes ? frameCount : 0;
    m_pFrameTimes = frameTimes;
    // A clip without a usable length would turn every advance into NaN positions.
    const float inverse = duration > 0.0f ? 1.0f / duration : 0.0f;
    // A tiny duration can have an infinite inverse. When the test fails, the duration stays 0 from
    // Reset and Move returns early.
    if (std::isfinite(duration) && duration > 0.0f && std::isfinite(inverse)) {
        m_Duration = duration;
        m_InverseDuration = inverse;
    }
}

void AnimPlayback::Stop() {
    m_StopPosition = 0.0f;
    m_Playing = 0;
    m_Paused = 0;
    m_Position = 0.0f;
    m_Looping = 0;
    m_StopAt = 0;
    m_Fraction = 0.0f;
    m_LastTime = 0;
    m_WrapCount = 0;
    m_PositionDelta = 0.0f;
    m_KeyA = 0;
    m_KeyB = 0;
    m_Elapsed = 0.0f;
}

void AnimPlayback::Play(uint32_t time, int looping) {
    // A position inside 0..1 is kept, so playback starts from wherever it was left.
    if (m_Position > 1.0f) m_Position = 0.0f;
    m_StopPosition = 0.0f;
    m_Looping = looping;
    m_Playing = 1;
    m_Paused = 0;
    m_StopAt = 0;
    m_LastTime = time;
    m_Fraction = 0.0f;
    m_PositionDelta = 0.0f;
    m_Elapsed = 0.0f;
    m_WrapCount = 0;
    m_KeyA = 0;
    m_KeyB = 0;
}

void AnimPlayback::PlayTo(uint32_t time, float target, int clearCounters) {
    // Written so that a NaN target ends up as 0.
    m_StopPosition = target >= 0.0f ? (target <= 1.0f ? target : 1.0f) : 0.0f;
    m_Playing = 1;
    m_StopAt = 1;
    m_Paused = 0;
    m_Looping = 0;
    m_LastTime = time;
    if (clearCounters) {
        m_WrapCount = 0;
        m_KeyA = 0;
        m_KeyB = 0;
        m_Fraction = 0.0f;
        m_PositionDelta = 0.0f;
        m_Elapsed = 0.0f;
    }
    const float magnitude = std::fabs(m_Speed);
    // The sign of the speed follows the direction to the target: from 0.8 to 0.2, a speed of 1
    // becomes -1. It stays that way for a later Play.
    m_Speed = m_StopPosition >= m_Position ? magnitude : -magnitude;
}

void AnimPlayback::Pause() {
    if (m_Playing) m_Paused = 1;
}

void AnimPlayback::SetPosition(float position, int stopFirst) {
    // Has to come first, since Stop puts the position back to 0.
    if (stopFirst) Stop();
    m_Position = position >= 0.0f ? (position <= 1.0f ? position : 1.0f) : 0.0f;
    if (m_FrameCount > 1)
        FindKeys(m_pFrameTimes, m_FrameCount, m_Position, m_KeyA, m_KeyB, m_Fraction);
}

int AnimPlayback::Move(uint32_t time, int needKeys, float& position, int32_t& playing,
                       int32_t& wraps, int apply) {
    // An earlier time counts as no time passed; the unsigned subtraction would otherwise wrap to a
    // huge value.
    if (time < m_LastTime) m_LastTime = time;
    const uint32_t elapsedMs = time - m_LastTime;
    // Updated before the early return, so time spent paused or stopped is not caught up later.
    m_LastTime = time;
    const float elapsed = float(elapsedMs) * m_Speed * 0.001f;
    if (apply) {
        // Cleared even if the clip does not move, so the getters never report an earlier step's
        // movement.
        m_PositionDelta = 0.0f;
        m_WrapCount = 0;
        m_Elapsed = elapsed;
    }
    if (!m_Playing || m_Paused || m_Duration <= 0.0f || (needKeys && m_FrameCount <= 1)) return 0;
    // At speed 2, 500 ms is 1 second of clip time; with a duration of 4 that is a delta of 0.25.
    const float delta = elapsed * m_InverseDuration;
    if (apply) m_PositionDelta = delta;
    position += delta;
    // Checked before the ends, so an overshoot lands on the stop position, which is already within
    // 0..1.
    if (m_StopAt && ((m_Speed >= 0.0f && position >= m_StopPosition) ||
                     (m_Speed < 0.0f && position <= m_StopPosition))) {
        playing = 0;
        position = m_StopPosition;
    }
    float whole;
    if (position > 1.0f) {
        if (m_Looping) {
            // Position 2.25 gives 2 wraps and leaves 0.25; exactly 1 is not wrapped.
            wraps = animplayback_internal::WholePart(position, whole);
            position -= whole;
        } else {
            playing = 0;
            position = 1.0f;
        }
    } else if (position < 0.0f) {
        if (m_Looping) {
            // The extra -1 brings the result back above 0: -0.25 becomes -1.25, whole is -1, and
            // the position ends at 0.75 with -1 wraps.
            wraps = animplayback_internal::WholePart(position - 1.0f, whole);
            position -= whole;
        } else {
            playing = 0;
            position = 0.0f;
        }
    }
    return 1;
}

float AnimPlayback::PositionAt(uint32_t time) {
    float position = m_Position;
    int32_t playing = m_Playing, wraps = 0;
    // Only the last time may change: lowered to an earlier time, otherwise kept.
    const uint32_t last = m_LastTime;
    Move(time, 0, position, playing, wraps, 0);
    m_LastTime = time < last ? time : last;
    return position;
}

void AnimPlayback::Advance(uint32_t time) {
    Move(time, 0, m_Position, m_Playing, m_WrapCount, 1);
}

void AnimPlayback::AdvanceKeys(uint32_t time) {
    // When the clip does not move, the previous keys and fraction stay.
    if (Move(time, 1, m_Position, m_Playing, m_WrapCount, 1))
        FindKeys(m_pFrameTimes, m_FrameCount, m_Position, m_KeyA, m_KeyB, m_Fraction);
}

void AnimPlayback::FindKeys(const float* t, uint32_t n, float x, int& a, int& b,
                            float& fraction) {
    a = b = 0;
    fraction = 0.0f;
    if (!t || n < 2) return;
    // The first guess is held inside the keys before it becomes an index.
    const float guess = float(n - 1) * x;
    // The guess assumes evenly spaced keys, and the walks below correct it. For times 0, 0.1, 0.5,
    // 1 and x = 0.4 it starts at 1, then finds keys 1 and 2 with fraction 0.75.
    int i = guess >= 0.0f ? (guess <= float(n - 1) ? int(guess) : int(n - 1)) : 0;
    if (t[i] > x) {
        a = i;
        while (i > 0 && t[i] > x) a = --i;
        if (t[i] == x) {
            a = b = i;
            return;
        }
        // Also reached when x lies before the first key: the pair is then 0 and 1, and the
        // fraction is held at 0.
        a = i;
        b = i + 1;
    } else {
        b = i;
        while (i < int(n) - 1 && t[i] < x) b = ++i;
        if (t[i] == x) {
            a = b = i;
            return;
        }
        // Past the last key the pair is the final two keys, with the fraction held at 1.
        b = i;
        a = i - 1 >= 0 ? i - 1 : 0;
    }
    // Equal neighbouring times have no span, and a position outside the keys would give a
    // fraction outside 0..1.
    const float span = t[b] - t[a];
    if (!(span > 0.0f)) return;
    const float f = (x - t[a]) / span;
    fraction = f >= 0.0f ? (f <= 1.0f ? f : 1.0f) : 0.0f;
}
