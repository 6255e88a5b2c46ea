#pragma once
// The one address type of the network layers: an IPv4 address and port or an IPX network, node
// and socket number, with the transport kind it belongs to. Held by value everywhere (messages,
// connections, player records); the 16-byte system socket address keeps the stored layout that
// the packed form and the session's packets are made from.
#include "k_standard/K_String.h"

#include <cstdint>

// Transport kinds shared by addresses, sockets and settings. IPX cannot be opened on this
// system, but its addresses still parse and pack (they may arrive in a player list).
enum NetTransport : uint32_t {
    kNetTransportNone = 0,
    kNetTransportIPX = 1,
    kNetTransportUDP = 2,           // polled readiness
    kNetTransportUDPOverlapped = 3, // served by the same polled socket here
};

constexpr uint32_t kNetSockAddrSize = 16;
constexpr uint32_t kNetPackedSizeIP = 7;
constexpr uint32_t kNetPackedSizeIPX = 13;

class NetAddress {
public:
    NetAddress();
    ~NetAddress();

    void Clear();
    bool IsIP() const { return m_Kind == kNetTransportUDP || m_Kind == kNetTransportUDPOverlapped; }
    bool IsIPX() const { return m_Kind == kNetTransportIPX; }
    uint32_t GetKind() const { return m_Kind; }

    bool FromString(uint32_t kind, const K_String& text, uint16_t port);
    bool ToString(K_String& text) const;
    uint16_t GetPort() const; // host order
    bool GetSockAddr(uint8_t sockAddr[kNetSockAddrSize]) const;
    bool SetSockAddr(uint32_t kind, const uint8_t sockAddr[kNetSockAddrSize]);
    bool SetBroadcast(uint32_t kind, uint16_t port);

    bool Equals(const NetAddress& other) const;
    bool operator==(const NetAddress& other) const { return Equals(other); }
    bool operator!=(const NetAddress& other) const { return !Equals(other); }
    bool SameHost(const NetAddress& other) const;

    uint32_t GetPackedSize() const;
    bool Pack(uint8_t* buffer, uint32_t size) const;
    bool Unpack(const uint8_t* buffer, uint32_t size);

    // count bytes of two hex digits each, one separator character skipped after every pair;
    // reads only the given text length: false when the text ends early or a digit is not hex.
    static bool ParseHexBytes(const char16_t* text, uint32_t length, uint8_t* bytes,
                              uint32_t count);

    // IPv4 only: the four address bytes (network order) and the port (host order).
    void GetIpv4(uint8_t address[4], uint16_t* port) const;
    void SetIpv4(uint32_t kind, const uint8_t address[4], uint16_t port);

private:
    uint32_t m_Kind;
    // IPv4: family u16 = 2, port (network order), 4 address bytes, 8 zero bytes.
    // IPX: family u16 = 6, 4 network bytes, 6 node bytes, socket number (network order).
    uint8_t m_SockAddr[kNetSockAddrSize];
};

// The text of the machine's index-th address for a transport: IPv4 from the interfaces that are
// up (loopback last); IPX only index 0, a fresh random node on network 00-00-00-00.
bool GetLocalAddressText(uint32_t kind, uint32_t index, K_String& text);
