#pragma once
// One connection's round-trip estimator: a smoothed round-trip time and mean deviation, from
// which the resend time-out and the acknowledgement delay follow. Embedded in each PumperConn and
// set up again at the start of every handshake. Integer arithmetic, every division truncating.
#include <cstdint>

class PumpModRTT {
public:
    PumpModRTT() { Init(0, 1, 0, 0); }

    void Init(uint32_t initialRtt, uint32_t smoothing, uint32_t maxResendTimeout,
              uint32_t minAckDelay);
    void AddSample(uint32_t sample);
    void BackOff(); // once for every packet resent

    uint32_t GetResendTimeout() const { return m_ResendTimeout; }
    uint32_t GetAckDelay() const { return m_AckDelay; }
    uint32_t GetSrtt() const { return m_Srtt; }
    uint32_t GetRttVar() const { return m_RttVar; }
    uint32_t GetPing() const { return m_Srtt >> 1; }

private:
    uint32_t m_WeightOld; // N - 1
    uint32_t m_Divisor;   // N, never 0
    uint32_t m_MaxResendTimeout;
    uint32_t m_MinAckDelay;
    uint32_t m_Srtt;
    uint32_t m_RttVar;
    uint32_t m_ResendTimeout;
    uint32_t m_AckDelay;
};
