// Server messages into the kit's browser, chat and report objects (records of [target byte]
// [length byte][message]), and every browsed server's answers read into a game-list entry. The
// kit may refuse anything but must never crash, overrun or hang.
#include "K_Matchmaking/K_Matchmaking.h"
#include "frontend/GameListEntry.h"

#include <cstdint>

namespace {

void NoAnswer(char*, int, void*) {}

struct Objects {
    MatchBrowser* m_pBrowser;
    MatchChat* m_pChat;
    MatchReport* m_pReport = nullptr;
    Objects() {
        MatchKitSetServer("127.0.0.1", 9);
        m_pBrowser = BrowserNew("kaidomar", "kaidomar", "Xk4p9Q", 10, nullptr, nullptr);
        ChatGlobalCallbacks callbacks;
        m_pChat = ChatConnect("127.0.0.1", 9, "Ann", "Ann", "kaidomar", "Xk4p9Q", callbacks,
                              nullptr, nullptr, nullptr, 0);
        ReportInit(&m_pReport, 7174, "kaidomar", "Xk4p9Q", NoAnswer, NoAnswer, NoAnswer, NoAnswer,
                   nullptr);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Objects objects;
    BrowserClear(objects.m_pBrowser);
    size_t at = 0;
    while (at + 2 <= size) {
        uint8_t target = data[at] % 3;
        uint32_t length = data[at + 1];
        at += 2;
        if (length > size - at) length = uint32_t(size - at);
        if (target == 0) BrowserReceive(objects.m_pBrowser, data + at, length);
        if (target == 1) ChatReceive(objects.m_pChat, data + at, length);
        if (target == 2) ReportReceive(objects.m_pReport, data + at, length);
        at += length;
    }
    for (int i = 0; i < BrowserCount(objects.m_pBrowser); ++i) {
        GameListEntry entry;
        entry.ReadServer(BrowserGetServer(objects.m_pBrowser, i), uint32_t(i));
    }
    ChatError(objects.m_pChat);
    return 0;
}
