// Local-network advertisements into the lobby page's list (records split at byte 0), sorted
// under every key in both directions, pinged, and each record also read as a chat server's raw
// line and a private line. The page may refuse anything but must never crash, overrun or hang.
#include "frontend/InternetLobbyPage.h"
#include "frontend/LobbyPage.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LanLobbyPage lan;
    static InternetLobbyPage internet;
    size_t at = 0;
    uint32_t number = 0;
    while (at < size && number < 64) {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at));
        const size_t length = end ? size_t(end - (data + at)) : size - at;
        const std::string record(reinterpret_cast<const char*>(data + at), length);
        K_String text, address;
        text.SetNarrow(record.c_str());
        address.Format("10.0.0.%u", number % 4);
        lan.AddAdvertisedGame(address, 7175, number, text);
        InternetLobbyPage::OnRawLine(nullptr, record.c_str(), &internet);
        internet.AddPrivateLine(address, text);
        float ping = 0.0f;
        if (length >= 4) std::memcpy(&ping, record.data(), 4);
        lan.OnPingResult(address, ping);
        ++number;
        at += length + 1;
    }
    lan.RebuildList(1);
    std::vector<GameListEntry> entries = lan.GetDisplayed();
    std::vector<GameListEntry*> order;
    for (GameListEntry& e : entries) order.push_back(&e);
    for (int key = 0; key < GameListSort::kKeyCount; ++key)
        for (int ascending = 0; ascending < 2; ++ascending) GameListSort::Sort(order, key, ascending);
    K_String target;
    for (int i = 0; i < 6; ++i) lan.NextPingTarget(target);
    return 0;
}
