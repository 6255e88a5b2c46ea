/*
 * Keeps weighted averages of the round-trip time and its deviation and derives the two delays from
 * them. Init sets the start values, AddSample recomputes everything from one measurement, and
 * BackOff doubles the resend time-out until the next sample replaces it.
 */
#include "K_Network/PumpModRTT.h"

void PumpModRTT::Init(uint32_t initialRtt, uint32_t smoothing, uint32_t maxResendTimeout,
                      uint32_t minAckDelay) {
    m_Divisor = smoothing ? smoothing : 1;
    m_WeightOld = m_Divisor - 1;
    m_MaxResendTimeout = maxResendTimeout;
    m_MinAckDelay = minAckDelay;
    m_RttVar = 0;
    m_Srtt = initialRtt;
    m_ResendTimeout = initialRtt;
    m_AckDelay = minAckDelay;
}

// Products are taken in 64 bits: a peer that delays its acknowledgements for minutes must not
// wrap the averages around to tiny time-outs.
void PumpModRTT::AddSample(uint32_t sample) {
    // With a divisor of 8, an average of 100, no deviation and a sample of 180, the average
    // becomes 110, the deviation 70 / 8 = 8 and the time-out 110 + 4 * 8 = 142.
    uint64_t srtt = (uint64_t(m_WeightOld) * m_Srtt + sample) / m_Divisor;
    m_Srtt = uint32_t(srtt);
    uint32_t dev = m_Srtt > sample ? m_Srtt - sample : sample - m_Srtt;
    m_RttVar = uint32_t((uint64_t(dev) + uint64_t(m_WeightOld) * m_RttVar) / m_Divisor);
    uint64_t timeout = uint64_t(m_Srtt) + 4 * uint64_t(m_RttVar);
    m_ResendTimeout = timeout < m_MaxResendTimeout ? uint32_t(timeout) : m_MaxResendTimeout;
    uint64_t ackDelay = 2 * uint64_t(m_RttVar);
    m_AckDelay = ackDelay > m_MinAckDelay ? uint32_t(ackDelay) : m_MinAckDelay;
}

void PumpModRTT::BackOff() {
    uint64_t doubled = 2 * uint64_t(m_ResendTimeout);
    m_ResendTimeout = doubled < m_MaxResendTimeout ? uint32_t(doubled) : m_MaxResendTimeout;
}
