/*
 * Runs a match server over UDP where clients report games, browse them, chat in one room or ask
 * for a version check. Start registers OnEvent with the pumper, and each Update runs the pumper,
 * whose events admit a client, remove it or pass its bytes to Handle. Handle wants a hello first,
 * which fixes the client's role, and answers through Send. The shared state is m_Clients, keyed by
 * connection id, with m_Queries tying a browser's question to the reporter asked. Messages the
 * pumper does not take wait in a backlog per client. A client whose backlog overflows is only
 * marked, and Update drops it later, so sending never removes an entry from m_Clients.
 */
#include "MatchServer.h"

#include "K_Matchmaking/MatchWire.h"
#include "K_Network/NetAddress.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Bounds the questions waiting for a reporter. An entry goes when its answer arrives or either
// side leaves; while the table is full, a new requery is dropped without a reply.
constexpr size_t kMaxPendingQueries = 4096;

// Compares all of both texts whatever their first difference, so the time taken says nothing
// about how much of a guessed key was right.
bool SameKey(const std::string& a, const std::string& b) {
    // The sizes go in first, because the loop covers only the first text: "ab" against "abc"
    // matches in both characters, but 2 ^ 3 leaves 1 and the keys differ. Where the second text is
    // shorter, zeros stand in for its missing characters.
    uint32_t difference = uint32_t(a.size() ^ b.size());
    for (size_t i = 0; i < a.size(); ++i) difference |= uint8_t(a[i] ^ (i < b.size() ? b[i] : 0));
    return difference == 0;
}

} // namespace

MatchServer::~MatchServer() {
    Stop();
}

// Restarts a running server. On failure the server stays stopped, and the pool is cleared here
// because Stop does nothing until m_Started is set.
bool MatchServer::Start(const MatchServerSettings& settings) {
    Stop();
    m_Settings = settings;
    // Reset here and not in Stop, so the totals can still be read after the server has stopped.
    m_Counts = MatchServerCounts();
    // The pool grows with the connection limit: for 100 connections the second argument is 1,856.
    m_Pool.Init(4096, settings.m_MaxConnections * 16 + 256, 0);
    PumperSettings pumper;
    pumper.m_Transport = kNetTransportUDP;
    pumper.m_Port = settings.m_Port;
    pumper.m_MaxPayload = kMatchMaxPayload;
    pumper.m_MaxConnections = settings.m_MaxConnections;
    pumper.m_AcceptConnections = 1;
    pumper.m_AllowSameHost = 1;
    pumper.m_PostedRecvs = 32;
    // Every client's acknowledgements and requests arrive on this one socket: 64 KB holds
    // fewer than a hundred datagrams once the kernel counts its own overhead, and a full
    // buffer drops connects, pings and list requests alike.
    pumper.m_SocketBufferBytes = 4u << 20;
    if (!m_Pumper.Start(pumper, &m_Pool, nullptr)) {
        m_Pool.Clear();
        return false;
    }
    // The pumper keeps this object's address as the context, so the server must not move in memory
    // while it runs.
    for (uint32_t kind = 0; kind < kPumperEventKinds; ++kind)
        m_Pumper.SetHandler(kind, OnEvent, this);
    m_Started = true;
    return true;
}

// The order matters: the disconnects are requested first, one Update gives the pumper a pass to
// act on them, and the pool is cleared only after the pumper that uses it has stopped.
void MatchServer::Stop() {
    if (!m_Started) return;
    for (auto& entry : m_Clients) m_Pumper.Disconnect(entry.first, 0, 0);
    m_Pumper.Update(0);
    m_Pumper.Stop();
    m_Pool.Clear();
    m_Clients.clear();
    m_TooSlow.clear();
    m_Queries.clear();
    m_Started = false;
}

void MatchServer::Update() {
    if (!m_Started) return;
    m_Pumper.Update(1);
    // Sends waiting messages oldest first and stops at the first one the pumper refuses, which
    // keeps each client's order. The byte count is lowered before the pop because it needs the
    // front message's size.
    for (auto& entry : m_Clients) {
        Client& client = entry.second;
        while (!client.m_Backlog.empty() &&
               m_Pumper.Send(entry.first, client.m_Backlog.front().data(),
                             uint32_t(client.m_Backlog.front().size()), 1)) {
            client.m_BacklogBytes -= client.m_Backlog.front().size();
            client.m_Backlog.pop_front();
        }
    }
    DropOverdue(m_Now ? m_Now() : K_GetTickCount());
    std::vector<uint32_t> slow;
    // Dropping a client tells the room, which can overflow another backlog and add to m_TooSlow.
    // The swap keeps this loop on a fixed list, and new entries wait for the next Update.
    slow.swap(m_TooSlow);
    for (uint32_t id : slow) Drop(id);
}

// Connections that never said hello (or were refused), keyless ones past the version check's
// time and those that stopped acknowledging give their slot and their messages back; wrong-key records whose window has passed are forgotten.
void MatchServer::DropOverdue(uint32_t now) {
    // Ids are collected first because Drop erases from m_Clients, which would break the loop over
    // it.
    std::vector<uint32_t> overdue;
    for (const auto& entry : m_Clients) {
        const Client& client = entry.second;
        if (HasKey(client)) continue;
        // Unsigned subtraction stays right when the tick counter wraps: admitted at 0xFFFFFF00 and
        // checked at 0x00000100 gives 512 ms.
        uint32_t age = uint32_t(now - client.m_AdmittedAt);
        if ((!client.m_Greeted && age >= kHelloDeadlineMs) || age >= kKeylessLifetimeMs ||
            (m_Started && m_Pumper.GetUnackedCount(entry.first) > kKeylessUnacked))
            overdue.push_back(entry.first);
    }
    for (uint32_t id : overdue) Drop(id);
    for (auto strike = m_Strikes.begin(); strike != m_Strikes.end();)
        if (uint32_t(now - strike->second.m_Since) >= kWrongKeyWindowMs)
            strike = m_Strikes.erase(strike);
        else
            ++strike;
}

// Expired records are erased here as well, so the answer does not depend on when DropOverdue last
// ran. The window runs from the first wrong key and later ones do not extend it.
bool MatchServer::IsBarred(const std::string& address, uint32_t now) {
    auto found = m_Strikes.find(address);
    if (found == m_Strikes.end()) return false;
    if (uint32_t(now - found->second.m_Since) >= kWrongKeyWindowMs) {
        m_Strikes.erase(found);
        return false;
    }
    return found->second.m_Count >= kMaxWrongKeys;
}

void MatchServer::Strike(const std::string& address, uint32_t now) {
    auto found = m_Strikes.find(address);
    if (found == m_Strikes.end()) {
        // A flood from many addresses must not grow the record without end: when it is full
        // the oldest window goes.
        if (m_Strikes.size() >= kMaxStrikeAddresses) {
            auto oldest = m_Strikes.begin();
            // Compares ages and not raw times, so the oldest is still found after the tick counter
            // wraps.
            for (auto at = m_Strikes.begin(); at != m_Strikes.end(); ++at)
                if (uint32_t(now - at->second.m_Since) > uint32_t(now - oldest->second.m_Since))
                    oldest = at;
            m_Strikes.erase(oldest);
        }
        // Starts at 0 because the shared increment below counts this first wrong key.
        found = m_Strikes.emplace(address, Strikes{0, now}).first;
    }
    ++found->second.m_Count;
}

// Includes reporters that have not sent their answers yet, which the list sent to browsers leaves
// out.
size_t MatchServer::CountGames() const {
    size_t count = 0;
    for (const auto& entry : m_Clients) count += entry.second.m_Reporting ? 1 : 0;
    return count;
}

void MatchServer::OnEvent(const PumperEvent& event, void* context) {
    MatchServer* server = static_cast<MatchServer*>(context);
    if (event.m_Kind == kPumperEventConnected) {
        NetAddress address;
        K_String text;
        // A peer whose address cannot be had is still admitted, with empty text and port 0, so
        // that the hello deadline applies to it too.
        if (server->m_Pumper.GetPeerAddress(event.m_Id, &address) && address.ToString(text))
            server->Admit(event.m_Id, text.GetNarrow(), address.GetPort());
        else
            server->Admit(event.m_Id, "", 0);
    } else if (event.m_Kind == kPumperEventDisconnected) {
        server->Leave(event.m_Id);
    } else if (event.m_Kind == kPumperEventReceived) {
        // The message must go back to the pool once handled. Its bytes are good only until then,
        // so Handle has to copy what it keeps.
        NetMessage* message = server->m_Pumper.Receive(event.m_Id, event.m_Value);
        if (!message) return;
        server->Handle(event.m_Id, message->m_pBuffer + message->m_Start, message->m_Length);
        server->m_Pool.Release(message);
    }
}

// A new client starts without a greeting, and DropOverdue measures its age from this moment. An
// old entry under the same id is replaced whole.
void MatchServer::Admit(uint32_t id, const std::string& address, uint16_t port) {
    Client client;
    client.m_Address = address;
    client.m_Port = port;
    client.m_AdmittedAt = m_Now ? m_Now() : K_GetTickCount();
    m_Clients[id] = client;
}

// Counts the message even if it then waits in a backlog. An id without a client entry gets one
// direct try and no backlog.
void MatchServer::Send(uint32_t id, const std::vector<uint8_t>& message) {
    if (!m_Started) return;
    ++m_Counts.m_MessagesOut;
    m_Counts.m_BytesOut += message.size();
    auto found = m_Clients.find(id);
    if (found == m_Clients.end()) {
        m_Pumper.Send(id, message.data(), uint32_t(message.size()), 1);
        return;
    }
    SendTo(id, found->second, message);
}

// Tries the pumper only when nothing is waiting; otherwise a new message would overtake older
// ones.
void MatchServer::SendTo(uint32_t id, Client& client, const std::vector<uint8_t>& message) {
    std::deque<std::vector<uint8_t>>& backlog = client.m_Backlog;
    if (client.m_TooSlow) return;
    if (backlog.empty() && m_Pumper.Send(id, message.data(), uint32_t(message.size()), 1)) return;
    // Callers may be looping over m_Clients or holding a reference into it, so the client is only
    // marked here. The flag also keeps its id from being listed twice.
    if (backlog.size() >= kMaxBacklog || client.m_BacklogBytes + message.size() > kMaxBacklogBytes) {
        m_TooSlow.push_back(id);
        client.m_TooSlow = true;
        backlog.clear();
        client.m_BacklogBytes = 0;
        return;
    }
    backlog.push_back(message);
    client.m_BacklogBytes += message.size();
}

// Leaves at once instead of waiting for the pumper's event. If a disconnect event for this id
// follows, Leave finds no entry and returns.
void MatchServer::Drop(uint32_t id) {
    if (m_Started) m_Pumper.Disconnect(id, 0, 0);
    Leave(id);
}

void MatchServer::Leave(uint32_t id) {
    auto found = m_Clients.find(id);
    if (found == m_Clients.end()) return;
    // Copied because the entry is erased before the room is told, while the nick is still needed
    // for that message.
    Client client = found->second;
    m_Clients.erase(found);
    if (client.m_InRoom)
        ToRoom(MatchWriter(kMatchUserParted).Text(client.m_Nick, kMatchMaxNick).Bytes(), id);
    // Questions are forgotten from both sides: one whose browser left has nobody to answer, and
    // one whose reporter left will get no answer.
    for (auto query = m_Queries.begin(); query != m_Queries.end();)
        if (query->second.m_Browser == id || query->second.m_Reporter == id)
            query = m_Queries.erase(query);
        else
            ++query;
}

// The excepted id is the client the news is about. Each recipient counts as one message out, added
// here because SendTo does not count.
void MatchServer::ToRoom(const std::vector<uint8_t>& message, uint32_t except) {
    if (!m_Started) return;
    for (auto& entry : m_Clients)
        if (entry.second.m_InRoom && entry.first != except) {
            ++m_Counts.m_MessagesOut;
            m_Counts.m_BytesOut += message.size();
            SendTo(entry.first, entry.second, message);
        }
}

// Ignores case, so "Bob" and "bOB" are the same nick. The casts matter because tolower is
// undefined for negative char values.
uint32_t MatchServer::FindNick(const std::string& nick) const {
    for (const auto& entry : m_Clients) {
        const std::string& other = entry.second.m_Nick;
        if (other.size() != nick.size()) continue;
        bool same = true;
        for (size_t i = 0; i < nick.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(other[i])) ==
                   std::tolower(static_cast<unsigned char>(nick[i]));
        if (same) return entry.first;
    }
    return kPumperNoConnection;
}

// Lists the room in order of joining, split over as many messages as needed, with a flag of 1 on
// the last. Were the limit 100, then 250 nicks would go out as 100, 100 and 50, flagged 0, 0 and
// 1.
void MatchServer::SendUserList(uint32_t id) {
    std::vector<const Client*> inRoom;
    for (const auto& entry : m_Clients)
        if (entry.second.m_InRoom) inRoom.push_back(&entry.second);
    std::sort(inRoom.begin(), inRoom.end(),
              [](const Client* a, const Client* b) { return a->m_JoinedAt < b->m_JoinedAt; });
    std::vector<std::string> nicks;
    for (const Client* client : inRoom) nicks.push_back(client->m_Nick);
    size_t at = 0;
    do {
        size_t count = nicks.size() - at < kMatchUsersPerMessage ? nicks.size() - at
                                                                   : kMatchUsersPerMessage;
        MatchWriter writer(kMatchUserList);
        writer.U8(at + count == nicks.size() ? 1 : 0).U16(uint32_t(count));
        for (size_t i = 0; i < count; ++i) writer.Text(nicks[at + i], kMatchMaxNick);
        Send(id, writer.Bytes());
        at += count;
    } while (at < nicks.size());
}

void MatchServer::Handle(uint32_t id, const uint8_t* data, uint32_t length) {
    auto found = m_Clients.find(id);
    if (found == m_Clients.end()) return;
    Client& client = found->second;
    // A refused client stays connected for a while, which gives the refusal time to arrive. It
    // never becomes greeted, so the hello deadline removes it.
    if (client.m_Refused) return;
    ++m_Counts.m_MessagesIn;
    m_Counts.m_BytesIn += length;
    MatchReader reader(data, length);
    uint8_t kind = 0;
    bool ok = reader.Kind(&kind);
    std::string text, nick, address;
    uint8_t value = 0;
    uint16_t port = 0;
    uint32_t token = 0;
    // Named only when something is refused: most messages are fine.
    auto refuse = [&client](const char* check, uint32_t offset) {
        char source[64];
        std::snprintf(source, sizeof source, "match client %s:%u", client.m_Address.c_str(),
                      unsigned(client.m_Port));
        K_ReportRefusal(source, check, offset);
    };

    if (ok && !client.m_Greeted) {
        std::string game, key;
        // The order of the reads is the order of the fields in the message, and End refuses bytes
        // left over. A malformed hello loses the connection at once, and client is a dead
        // reference after Drop, hence the immediate return.
        if (kind != kMatchHello || !reader.U8(&value, "role") ||
            !reader.Text(&game, kMatchMaxGameName, "game name") ||
            !reader.Text(&key, kMatchMaxKey, "game key") || !reader.End()) {
            refuse(reader.FailedCheck() ? reader.FailedCheck() : "hello first", reader.FailedOffset());
            Drop(id);
            return;
        }
        uint32_t now = m_Now ? m_Now() : K_GetTickCount();
        // The version check needs no key: it learns nothing but "no patch". An address that
        // keeps guessing keys is not heard until its window has passed.
        bool barred = value != kMatchRolePatch && IsBarred(client.m_Address, now);
        // While an address is barred even the right key is refused. The role test relies on the
        // report role having the highest number among those that need a key.
        bool accepted = value == kMatchRolePatch ||
                        (!barred && value <= kMatchRoleReport && game == m_Settings.m_GameName &&
                         SameKey(key, m_Settings.m_Key));
        if (!accepted) {
            // Attempts made while barred are neither reported nor counted again, so a guesser
            // cannot flood the log.
            if (!barred) {
                refuse("game name or key", 0);
                Strike(client.m_Address, now);
            }
            Send(id, MatchWriter(kMatchRefused).U8(2).Bytes());
            client.m_Refused = true;
            return;
        }
        client.m_Greeted = true;
        client.m_Role = value;
        client.m_Reporting = value == kMatchRoleReport;
        Send(id, MatchWriter(kMatchWelcome).Bytes());
        return;
    }

    // Without the key a client may only ask for the version check and ping.
    if (ok && client.m_Role == kMatchRolePatch && kind != kMatchPatch && kind != kMatchPing)
        ok = false;
    // A failed read or a forbidden kind becomes 0 to reach the default case, which relies on no
    // message kind having the number 0.
    switch (ok ? kind : 0) {
    case kMatchReport:
        // The right to send is tested before anything is read, and the stored answers change only
        // when the whole message is good. A later report replaces the earlier one.
        ok = client.m_Reporting && reader.Text(&text, kMatchMaxAnswers, "answers") && reader.End();
        if (ok) client.m_Answers = text;
        break;
    case kMatchReportEnd:
        ok = client.m_Reporting && reader.End();
        if (ok) {
            // Only the hello sets this flag, so a client that ends its report must reconnect to
            // list a game again.
            client.m_Reporting = false;
            client.m_Answers.clear();
        }
        break;
    case kMatchListRequest: {
        ok = client.m_Role == kMatchRoleBrowser && reader.End();
        if (!ok) break;
        // Collected first because the opening message carries the count. The pointers hold through
        // the sends, since a send never erases a client.
        std::vector<const Client*> games;
        for (const auto& entry : m_Clients)
            if (entry.second.m_Reporting && !entry.second.m_Answers.empty())
                games.push_back(&entry.second);
        Send(id, MatchWriter(kMatchListBegin).U32(uint32_t(games.size())).Bytes());
        for (const Client* game : games)
            Send(id, MatchWriter(kMatchListServer)
                         .Text(game->m_Address, kMatchMaxAddress)
                         .U16(game->m_Port)
                         .Text(game->m_Answers, kMatchMaxAnswers)
                         .Bytes());
        Send(id, MatchWriter(kMatchListEnd).Bytes());
        break;
    }
    case kMatchRequery:
        ok = client.m_Role == kMatchRoleBrowser && reader.Text(&address, kMatchMaxAddress, "address") && reader.U16(&port, "port") &&
             reader.U8(&value, "query kind") && reader.End();
        if (!ok || m_Queries.size() >= kMaxPendingQueries) break;
        for (const auto& entry : m_Clients)
            if (entry.second.m_Reporting && entry.second.m_Address == address &&
                entry.second.m_Port == port) {
                // The reporter sees only this token, and m_Queries remembers which browser it
                // belongs to.
                uint32_t made = m_NextToken++;
                m_Queries[made] = PendingQuery{id, entry.first};
                Send(entry.first, MatchWriter(kMatchQuery).U32(made).U8(value).Bytes());
                break;
            }
        break;
    case kMatchQueryAnswer: {
        ok = client.m_Reporting && reader.U32(&token, "query token") &&
             reader.Text(&text, kMatchMaxAnswers, "answers") && reader.End();
        if (!ok) break;
        auto query = m_Queries.find(token);
        // Only the reporter that was asked may answer, and only once.
        if (query == m_Queries.end() || query->second.m_Reporter != id) break;
        // Address and port come from the reporter's connection and not from its message, so the
        // reporter cannot name another game's address.
        Send(query->second.m_Browser, MatchWriter(kMatchServerInfo)
                                          .Text(client.m_Address, kMatchMaxAddress)
                                          .U16(client.m_Port)
                                          .Text(text, kMatchMaxAnswers)
                                          .Bytes());
        m_Queries.erase(query);
        break;
    }
    case kMatchNick:
        // A nick can be set only once per connection. It is read with the longer line limit, so
        // one that is merely too long can still reach the validity check and get a nick error.
        ok = client.m_Role == kMatchRoleChat && client.m_Nick.empty() &&
             reader.Text(&nick, kMatchMaxLine, "nick") && reader.End();
        if (!ok) break;
        if (!MatchNickIsValid(nick))
            Send(id, MatchWriter(kMatchNickError).U8(1).Bytes());
        else if (FindNick(nick) != kPumperNoConnection)
            Send(id, MatchWriter(kMatchNickError).U8(0).Bytes());
        else {
            client.m_Nick = nick;
            Send(id, MatchWriter(kMatchNickOk).Text(nick, kMatchMaxNick).Bytes());
        }
        break;
    case kMatchJoin:
        ok = !client.m_Nick.empty() && reader.Text(&text, kMatchMaxLine, "channel") &&
             reader.End();
        if (!ok) break;
        // A wrong channel or a second join gets a 0 and changes nothing.
        if (text != m_Settings.m_Channel || client.m_InRoom) {
            Send(id, MatchWriter(kMatchEntered).U8(0).Bytes());
            break;
        }
        client.m_InRoom = true;
        // A counter and not a clock, so two joins never tie when the user list is sorted.
        client.m_JoinedAt = ++m_Joins;
        // The client is already marked as in the room, so the others are told without it, and the
        // user list it then receives includes itself.
        ToRoom(MatchWriter(kMatchUserJoined).Text(client.m_Nick, kMatchMaxNick).Bytes(), id);
        Send(id, MatchWriter(kMatchEntered).U8(1).Bytes());
        SendUserList(id);
        // The greeting as numeric 332 of server "s": the lobby strips ":s " and shows what
        // follows the number as the message of the day.
        Send(id, MatchWriter(kMatchRaw)
                     .Text(":s 332 " + m_Settings.m_Greeting, kMatchMaxLine)
                     .Bytes());
        break;
    case kMatchSay:
        // The sender gets no copy of its own line.
        ok = client.m_InRoom && reader.Text(&text, kMatchMaxLine, "text") &&
             reader.U8(&value, "message kind") && reader.End();
        if (ok)
            ToRoom(MatchWriter(kMatchChannelSay)
                       .Text(client.m_Nick, kMatchMaxNick)
                       .Text(text, kMatchMaxLine)
                       .U8(value)
                       .Bytes(),
                   id);
        break;
    case kMatchTell: {
        ok = !client.m_Nick.empty() && reader.Text(&nick, kMatchMaxNick, "nick") &&
             reader.Text(&text, kMatchMaxLine, "text") && reader.U8(&value, "message kind") &&
             reader.End();
        if (!ok) break;
        // The recipient need not be in the room. An unknown nick ends here without a reply.
        uint32_t to = FindNick(nick);
        if (to != kPumperNoConnection)
            Send(to, MatchWriter(kMatchPrivateSay)
                         .Text(client.m_Nick, kMatchMaxNick)
                         .Text(text, kMatchMaxLine)
                         .U8(value)
                         .Bytes());
        break;
    }
    // The version text is read only to check the message's form; the reply is 0 whatever it says.
    case kMatchPatch:
        ok = reader.Text(&text, kMatchMaxLine, "version") && reader.End();
        if (ok) Send(id, MatchWriter(kMatchPatchReply).U8(0).Bytes());
        break;
    case kMatchPing:
        ok = reader.End();
        if (ok) Send(id, MatchWriter(kMatchPong).Bytes());
        break;
    default:
        ok = false;
        break;
    }
    // A bad message drops only itself.
    if (!ok)
        refuse(reader.FailedCheck() ? reader.FailedCheck() : "message not allowed", reader.FailedOffset());
}
