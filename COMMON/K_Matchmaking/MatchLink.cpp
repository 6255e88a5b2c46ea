/*
 * Runs one client connection over a UDP Pumper and turns its events into a queue that the owner
 * polls. Open starts the pumper and begins connecting; after that the owner calls Pump regularly
 * and takes messages with Next until it returns false. OnEvent, Pump, Open and Close move m_State,
 * which decides whether Send transmits, queues or drops.
 */
#include "K_Matchmaking/MatchLink.h"

#include "K_Matchmaking/MatchWire.h"
#include "K_Network/NetAddress.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"

MatchLink::~MatchLink() {
    Close();
}

bool MatchLink::Open(const std::string& address, uint16_t port) {
    Close();
    NetAddress server;
    K_String text;
    text.SetNarrow(address.c_str());
    if (!server.FromString(kNetTransportUDP, text, port)) return false;
    m_Pool.Init(4096, 128, 0);
    PumperSettings settings;
    settings.m_Transport = kNetTransportUDP;
    settings.m_MaxPayload = kMatchMaxPayload;
    settings.m_MaxConnections = 1;
    settings.m_AcceptConnections = 0;
    settings.m_ConnectTimeout = 5000;
    if (!m_Pumper.Start(settings, &m_Pool, nullptr)) return false;
    m_Started = true;
    for (uint32_t kind = 0; kind < kPumperEventKinds; ++kind)
        m_Pumper.SetHandler(kind, OnEvent, this);
    if (!m_Pumper.Connect(server, &m_Id)) {
        Close();
        return false;
    }
    m_State = Connecting;
    return true;
}

// Repeating the call is harmless, since m_Started guards the pumper. Received messages not yet
// taken with Next are discarded.
void MatchLink::Close() {
    if (m_Started) {
        if (m_State == Connected || m_State == Lost) {
            m_Pumper.Disconnect(m_Id, 0, 0);
            m_Pumper.Update(0);
        }
        m_Pumper.Stop();
        m_Pool.Clear();
    }
    m_Started = false;
    m_State = Idle;
    m_Asking = false;
    m_Waiting.clear();
    m_Received.clear();
}

// In Idle or Lost the message is dropped and the caller gets no sign of it.
void MatchLink::Send(const std::vector<uint8_t>& message) {
    if (m_State == Connected)
        m_Pumper.Send(m_Id, message.data(), uint32_t(message.size()), 1);
    else if (m_State == Connecting)
        m_Waiting.push_back(message);
}

void MatchLink::Pump() {
    if (!m_Started) return;
    // Update goes first so that a message it hands to OnEvent clears m_Asking before the silence
    // is judged. Last heard at 1000, the link asks at 6000 and is Lost at 16000 if nothing comes.
    // The unsigned differences stay right when the tick count wraps.
    m_Pumper.Update(1);
    if (m_State != Connected) return;
    uint32_t now = K_GetTickCount();
    if (m_Asking) {
        if (now - m_LastAsked >= kLostAfterMs) m_State = Lost;
    } else if (now - m_LastHeard >= kAskAfterMs) {
        m_Asking = true;
        m_LastAsked = now;
        std::vector<uint8_t> ping = MatchWriter(kMatchPing).Bytes();
        m_Pumper.Send(m_Id, ping.data(), uint32_t(ping.size()), 1);
    }
}

bool MatchLink::Next(std::vector<uint8_t>* message) {
    if (m_Received.empty()) return false;
    *message = std::move(m_Received.front());
    m_Received.pop_front();
    return true;
}

void MatchLink::OnEvent(const PumperEvent& event, void* context) {
    MatchLink* link = static_cast<MatchLink*>(context);
    if (event.m_Id != link->m_Id) return;
    if (event.m_Kind == kPumperEventConnected) {
        link->m_State = Connected;
        link->m_LastHeard = K_GetTickCount();
        link->m_Asking = false;
        // The reference points into the queue, so the entry is popped only after it was sent.
        while (!link->m_Waiting.empty()) {
            const std::vector<uint8_t>& message = link->m_Waiting.front();
            link->m_Pumper.Send(link->m_Id, message.data(), uint32_t(message.size()), 1);
            link->m_Waiting.pop_front();
        }
    } else if (event.m_Kind == kPumperEventDisconnected) {
        link->m_State = Lost;
    } else if (event.m_Kind == kPumperEventReceived) {
        NetMessage* message = link->m_Pumper.Receive(event.m_Id, event.m_Value);
        if (!message) return;
        // Whatever arrives counts as a sign of life, not just the answer to a ping.
        link->m_LastHeard = K_GetTickCount();
        link->m_Asking = false;
        const uint8_t* data = message->m_pBuffer + message->m_Start;
        // The bytes are copied out because the buffer goes back to the pool on the next line.
        link->m_Received.emplace_back(data, data + message->m_Length);
        link->m_Pool.Release(message);
    }
}
