/*
 * Keeps a network address as a transport kind plus raw socket-address bytes, and converts it to
 * and from text, a packed wire form and separate IPv4 parts. Every conversion goes through the
 * same byte layout: for IP, the port is at 2 and the address at 4; for IPX, the network is at 2,
 * the node at 6 and the socket at 12. Ports are stored high byte first. The setters clear the
 * address before filling it, and the kind decides which layout the readers apply.
 */
#include "K_Network/NetAddress.h"

#include "platform/Sockets.h"

#include <cstring>

namespace netaddress_internal {
namespace {

// These match the Winsock values of AF_INET and AF_IPX and go into the first byte of the socket
// address.
constexpr uint8_t kFamilyIP = 2;
constexpr uint8_t kFamilyIPX = 6;

int HexValue(char16_t c) {
    if (c >= u'A' && c <= u'F') c = char16_t(c - u'A' + u'a');
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

} // namespace
} // namespace netaddress_internal

NetAddress::NetAddress() {
    Clear();
}

NetAddress::~NetAddress() {
    Clear();
}

// The whole array is zeroed because GetSockAddr copies all of it, including bytes that an IP
// address does not fill.
void NetAddress::Clear() {
    m_Kind = kNetTransportNone;
    std::memset(m_SockAddr, 0, sizeof m_SockAddr);
}

// Reads count two-digit pairs, stepping three characters so that one separator is skipped,
// whatever it is. Four pairs need 11 characters: the last starts at 9, and 9 + 2 still fits. Text
// after the last pair is ignored, which lets the network part be parsed with the comma and node
// behind it.
bool NetAddress::ParseHexBytes(const char16_t* text, uint32_t length, uint8_t* bytes,
                               uint32_t count) {
    using netaddress_internal::HexValue;
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i, at += 3) {
        if (!text || at + 2 > length) return false;
        int high = HexValue(text[at]);
        int low = HexValue(text[at + 1]);
        if (high < 0 || low < 0) return false;
        // The pair "1f" gives 1 * 16 + 15 = 31.
        bytes[i] = uint8_t(high * 16 + low);
    }
    return true;
}

bool NetAddress::FromString(uint32_t kind, const K_String& text, uint16_t port) {
    using namespace netaddress_internal;
    Clear();
    const char16_t* wide = text.GetWide();
    if (!wide || text.GetLength() == 0) return false;
    if (kind == kNetTransportUDP || kind == kNetTransportUDPOverlapped) {
        uint8_t address[4];
        platform::DottedTextToIpv4(text.GetNarrow(), address);
        SetIpv4(kind, address, port);
        // The conversion's failure value is the broadcast address itself: both report false,
        // and the address is left as converted.
        return !(address[0] == 255 && address[1] == 255 && address[2] == 255 && address[3] == 255);
    }
    if (kind == kNetTransportIPX) {
        int comma = text.FindChar(u',');
        uint32_t length = text.GetLength();
        uint8_t network[4];
        uint8_t node[6];
        // The comma test comes first because the node's start is computed from it. In
        // "00-00-00-00,ff-ff-ff-ff-ff-ff" the comma is at 11 of 29 characters, which leaves 17 for
        // the node, just enough for six pairs.
        if (comma < 0 || !ParseHexBytes(wide, length, network, 4) ||
            !ParseHexBytes(wide + comma + 1, length - uint32_t(comma) - 1, node, 6)) {
            Clear();
            return false;
        }
        m_SockAddr[0] = kFamilyIPX;
        m_SockAddr[1] = 0;
        std::memcpy(m_SockAddr + 2, network, 4);
        std::memcpy(m_SockAddr + 6, node, 6);
        // Port 6000 is stored as 23, 112, since 23 * 256 + 112 = 6000.
        m_SockAddr[12] = uint8_t(port >> 8);
        m_SockAddr[13] = uint8_t(port);
        m_Kind = kNetTransportIPX;
        return true;
    }
    return false;
}

// The port is not part of the text, so a caller that rebuilds the address with FromString must
// carry it separately.
bool NetAddress::ToString(K_String& text) const {
    const uint8_t* s = m_SockAddr;
    if (IsIP()) {
        text.Format("%u.%u.%u.%u", s[4], s[5], s[6], s[7]);
        return true;
    }
    if (IsIPX()) {
        text.Format("%.2hx-%.2hx-%.2hx-%.2hx,%.2hx-%.2hx-%.2hx-%.2hx-%.2hx-%.2hx",
                    (unsigned short)s[2], (unsigned short)s[3], (unsigned short)s[4],
                    (unsigned short)s[5], (unsigned short)s[6], (unsigned short)s[7],
                    (unsigned short)s[8], (unsigned short)s[9], (unsigned short)s[10],
                    (unsigned short)s[11]);
        return true;
    }
    text.Clear();
    return false;
}

uint16_t NetAddress::GetPort() const {
    if (IsIP()) return uint16_t(m_SockAddr[2] << 8 | m_SockAddr[3]);
    if (IsIPX()) return uint16_t(m_SockAddr[12] << 8 | m_SockAddr[13]);
    return 0;
}

bool NetAddress::GetSockAddr(uint8_t sockAddr[kNetSockAddrSize]) const {
    if (m_Kind == kNetTransportNone) return false;
    std::memcpy(sockAddr, m_SockAddr, kNetSockAddrSize);
    return true;
}

bool NetAddress::SetSockAddr(uint32_t kind, const uint8_t sockAddr[kNetSockAddrSize]) {
    Clear();
    // This is a range test, so it relies on the transport constants being numbered from IPX up to
    // UDPOverlapped. The family byte inside sockAddr is not compared with kind.
    if (kind < kNetTransportIPX || kind > kNetTransportUDPOverlapped || !sockAddr) return false;
    std::memcpy(m_SockAddr, sockAddr, kNetSockAddrSize);
    m_Kind = kind;
    return true;
}

bool NetAddress::SetBroadcast(uint32_t kind, uint16_t port) {
    if (kind == kNetTransportUDP || kind == kNetTransportUDPOverlapped) {
        K_String text;
        text.SetNarrow("255.255.255.255");
        // The result is ignored because FromString reports false for this very address, though it
        // has set it.
        FromString(kind, text, port);
        return true;
    }
    if (kind == kNetTransportIPX) {
        K_String text;
        text.SetNarrow("00-00-00-00,ff-ff-ff-ff-ff-ff");
        return FromString(kNetTransportIPX, text, port);
    }
    return false;
}

// IPX addresses are equal whatever their network numbers: node and socket decide.
bool NetAddress::Equals(const NetAddress& other) const {
    // Cleared addresses equal nothing, not even each other, and the same host and port under two
    // different kinds are unequal.
    if (m_Kind == kNetTransportNone || m_Kind != other.m_Kind) return false;
    // Eight bytes cover family, port and address.
    if (IsIP()) return std::memcmp(m_SockAddr, other.m_SockAddr, 8) == 0;
    return std::memcmp(m_SockAddr + 12, other.m_SockAddr + 12, 2) == 0 &&
           std::memcmp(m_SockAddr + 6, other.m_SockAddr + 6, 6) == 0;
}

// Ignores the port and tests only this address's kind, so the caller must pass an address of the
// same family.
bool NetAddress::SameHost(const NetAddress& other) const {
    if (IsIP()) return std::memcmp(m_SockAddr + 4, other.m_SockAddr + 4, 4) == 0;
    if (IsIPX()) return std::memcmp(m_SockAddr + 6, other.m_SockAddr + 6, 6) == 0;
    return false;
}

uint32_t NetAddress::GetPackedSize() const {
    if (IsIP()) return kNetPackedSizeIP;
    if (IsIPX()) return kNetPackedSizeIPX;
    return 0;
}

// Writes the kind byte, then 6 bytes for IP or 12 for IPX. Port bytes are copied as stored, so the
// packed form does not depend on the machine's byte order.
bool NetAddress::Pack(uint8_t* buffer, uint32_t size) const {
    uint32_t needed = GetPackedSize();
    if (!buffer || needed == 0 || size < needed) return false;
    buffer[0] = uint8_t(m_Kind);
    if (IsIP()) {
        std::memcpy(buffer + 1, m_SockAddr + 4, 4);
        std::memcpy(buffer + 5, m_SockAddr + 2, 2);
    } else {
        std::memcpy(buffer + 1, m_SockAddr + 2, 4);
        std::memcpy(buffer + 5, m_SockAddr + 6, 6);
        std::memcpy(buffer + 11, m_SockAddr + 12, 2);
    }
    return true;
}

// The first byte selects the layout and the size required; bytes beyond that are ignored. On
// failure the address stays cleared.
bool NetAddress::Unpack(const uint8_t* buffer, uint32_t size) {
    using namespace netaddress_internal;
    Clear();
    if (!buffer || size == 0) return false;
    uint32_t kind = buffer[0];
    if ((kind == kNetTransportUDP || kind == kNetTransportUDPOverlapped) &&
        size >= kNetPackedSizeIP) {
        m_SockAddr[0] = kFamilyIP;
        std::memcpy(m_SockAddr + 4, buffer + 1, 4);
        std::memcpy(m_SockAddr + 2, buffer + 5, 2);
        m_Kind = kind;
        return true;
    }
    if (kind == kNetTransportIPX && size >= kNetPackedSizeIPX) {
        m_SockAddr[0] = kFamilyIPX;
        std::memcpy(m_SockAddr + 2, buffer + 1, 4);
        std::memcpy(m_SockAddr + 6, buffer + 5, 6);
        std::memcpy(m_SockAddr + 12, buffer + 11, 2);
        m_Kind = kind;
        return true;
    }
    return false;
}

void NetAddress::GetIpv4(uint8_t address[4], uint16_t* port) const {
    std::memcpy(address, m_SockAddr + 4, 4);
    *port = uint16_t(m_SockAddr[2] << 8 | m_SockAddr[3]);
}

// Stores kind as given. DGramSocket passes its own transport, so a received message's address has
// the kind of the socket that read it.
void NetAddress::SetIpv4(uint32_t kind, const uint8_t address[4], uint16_t port) {
    Clear();
    m_SockAddr[0] = netaddress_internal::kFamilyIP;
    m_SockAddr[2] = uint8_t(port >> 8);
    m_SockAddr[3] = uint8_t(port);
    std::memcpy(m_SockAddr + 4, address, 4);
    m_Kind = kind;
}

// Produces text that FromString accepts for the same kind. An index without an address returns
// false and leaves text as it was, while an unknown kind clears it.
bool GetLocalAddressText(uint32_t kind, uint32_t index, K_String& text) {
    if (kind == kNetTransportUDP || kind == kNetTransportUDPOverlapped) {
        uint8_t address[4];
        if (!platform::GetLocalIpv4Address(index, address)) return false;
        text.Format("%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
        return true;
    }
    if (kind == kNetTransportIPX) {
        // IPX offers a single entry, with a zero network number and a node from MakeRandomNode.
        if (index != 0) return false;
        uint8_t node[6];
        platform::MakeRandomNode(node);
        text.Format("00-00-00-00,%.2hx-%.2hx-%.2hx-%.2hx-%.2hx-%.2hx", (unsigned short)node[0],
                    (unsigned short)node[1], (unsigned short)node[2], (unsigned short)node[3],
                    (unsigned short)node[4], (unsigned short)node[5]);
        return true;
    }
    text.Clear();
    return false;
}
