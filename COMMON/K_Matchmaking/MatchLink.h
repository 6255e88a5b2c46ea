#pragma once
// One kit object's connection to the match server: its own Pumper and message pool, the
// connection, and the messages received and not yet read. Messages given to Send before the
// connection stands wait and go out in order once it does. A connection asks the server for a
// sign of life after 5 s without one and counts as lost when 10 s pass after asking with no
// answer, so a server that died without a word is noticed while the lobby merely waits (a long
// pause between pumps only makes it ask). Owned by a kit handle.
#include "K_Network/Pumper.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class MatchLink {
public:
    static constexpr uint32_t kAskAfterMs = 5000;
    static constexpr uint32_t kLostAfterMs = 10000; // after asking

    enum State { Idle = 0, Connecting = 1, Connected = 2, Lost = 3 };

    MatchLink() = default;
    ~MatchLink();
    MatchLink(const MatchLink&) = delete;
    MatchLink& operator=(const MatchLink&) = delete;

    bool Open(const std::string& address, uint16_t port); // false: bad address or no socket
    void Close();                                           // sends what waits, then stops
    void Send(const std::vector<uint8_t>& message);
    void Pump();
    bool Next(std::vector<uint8_t>* message); // the oldest received message
    State GetState() const { return m_State; }

private:
    static void OnEvent(const PumperEvent& event, void* context);

    MessagePool m_Pool;
    Pumper m_Pumper;
    bool m_Started = false;
    uint32_t m_Id = 0;
    State m_State = Idle;
    uint32_t m_LastHeard = 0;
    uint32_t m_LastAsked = 0;
    bool m_Asking = false;
    std::deque<std::vector<uint8_t>> m_Waiting;
    std::deque<std::vector<uint8_t>> m_Received;
};
