// Messages from up to sixteen connections into a running match server, between admissions and
// ends of connections: records of [connection byte][length byte][message]. A connection byte
// from 0xF0 ends connection (byte & 15) and admits it afresh. The server may refuse anything
// but must never crash, overrun or hang.
#include "MatchServer.h"

#include <cstdint>
#include <string>

namespace {

MatchServer* Server() {
    static MatchServer* server = [] {
        MatchServer* made = new MatchServer;
        MatchServerSettings settings;
        settings.m_Port = 0;
        settings.m_Key = "Xk4p9Q";
        settings.m_Greeting = "greeting";
        settings.m_MaxConnections = 32;
        made->Start(settings);
        return made;
    }();
    return server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MatchServer* server = Server();
    for (uint32_t id = 0; id < 16; ++id) server->Admit(id, "127.0.0.1", uint16_t(1000 + id));
    size_t at = 0;
    while (at + 2 <= size) {
        uint8_t connection = data[at];
        uint32_t length = data[at + 1];
        at += 2;
        if (length > size - at) length = uint32_t(size - at);
        if (connection >= 0xF0) {
            server->Leave(connection & 15u);
            server->Admit(connection & 15u, "127.0.0.1", uint16_t(1000 + (connection & 15u)));
        } else {
            server->Handle(connection & 15u, data + at, length);
        }
        at += length;
    }
    for (uint32_t id = 0; id < 16; ++id) server->Leave(id);
    server->Update();
    return 0;
}
