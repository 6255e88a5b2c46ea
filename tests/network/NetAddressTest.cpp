/*
 * Checks that NetAddress carries kind, host and port unchanged through its three outside forms:
 * printed text, a 16-byte socket address and a packed form of 7 or 13 bytes. Kinds 2 and 3 hold
 * dotted IP addresses and kind 1 a hex network number and node, while an empty address reports
 * kind 0. Text and Narrow convert between plain strings and K_String, and the tests build their
 * own addresses, so their order does not matter. The last test reads the machine's own addresses
 * and parses them back.
 */
#include "K_Network/NetAddress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

K_String Text(const char* narrow) {
    K_String text;
    text.SetNarrow(narrow);
    return text;
}

std::string Narrow(const K_String& text) {
    // Building a std::string from a null pointer is undefined, so a null narrow text becomes an
    // empty string.
    return text.GetNarrow() ? text.GetNarrow() : "";
}

struct ParseCase {
    uint32_t kind;
    const char* text;
    uint16_t port;
    bool ok;
    const char* printed; // nullptr: the address stays empty
};

TEST(NetAddress, FromStringAndToString) {
    const ParseCase kCases[] = {
        {2, "192.168.1.20", 7175, true, "192.168.1.20"},
        {3, "10.0.0.1", 1, true, "10.0.0.1"},
        {2, "255.255.255.255", 7175, false, "255.255.255.255"}, // the failure value itself
        {2, "not an address", 7175, false, "255.255.255.255"},
        {2, "", 7175, false, nullptr},
        {1, "0a-0B-0c-0d,01-23-45-67-89-AB", 0x4567, true, "0a-0b-0c-0d,01-23-45-67-89-ab"},
        {1, "00-00-00-00;ff-ff-ff-ff-ff-ff", 1, false, nullptr},
        {1, "00-00-00-00,ff-ff-ff-ff-ff", 1, false, nullptr},    // node cut short
        {1, "00-00-00-0g,ff-ff-ff-ff-ff-ff", 1, false, nullptr}, // not hex
        {1, "0,", 1, false, nullptr},
        {0, "1.2.3.4", 1, false, nullptr},
        {4, "1.2.3.4", 1, false, nullptr},
    };
    for (const ParseCase& c : kCases) {
        NetAddress address;
        EXPECT_EQ(address.FromString(c.kind, Text(c.text), c.port), c.ok) << c.text;
        K_String printed;
        if (c.printed) {
            EXPECT_TRUE(address.ToString(printed)) << c.text;
            EXPECT_EQ(Narrow(printed), c.printed);
            EXPECT_EQ(address.GetPort(), c.port);
        } else {
            EXPECT_FALSE(address.ToString(printed)) << c.text;
            EXPECT_EQ(address.GetKind(), 0u);
        }
    }
}

TEST(NetAddress, SystemAddressLayout) {
    NetAddress address;
    ASSERT_TRUE(address.FromString(2, Text("192.168.1.20"), 0x1C07));
    uint8_t sockAddr[16];
    ASSERT_TRUE(address.GetSockAddr(sockAddr));
    // The family is stored low byte first but the port high byte first, so 0x1C07 (7175) becomes
    // 0x1C, 0x07. The buffer starts uninitialised, so comparing all 16 bytes also proves that the
    // eight trailing zeros are written.
    const uint8_t kIp[16] = {2, 0, 0x1C, 0x07, 192, 168, 1, 20, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(sockAddr, kIp, 16), 0);

    ASSERT_TRUE(address.FromString(1, Text("01-02-03-04,a1-a2-a3-a4-a5-a6"), 0x4003));
    ASSERT_TRUE(address.GetSockAddr(sockAddr));
    // Family 6, then four network bytes, six node bytes and the port at offset 12, again high byte
    // first.
    const uint8_t kIpx[16] = {6,    0,    1,    2,    3,    4,    0xA1, 0xA2,
                              0xA3, 0xA4, 0xA5, 0xA6, 0x40, 0x03, 0,    0};
    EXPECT_EQ(std::memcmp(sockAddr, kIpx, 16), 0);

    NetAddress copy;
    EXPECT_FALSE(copy.SetSockAddr(0, kIp));
    EXPECT_FALSE(copy.SetSockAddr(4, kIp));
    ASSERT_TRUE(copy.SetSockAddr(2, kIp));
    K_String text;
    copy.ToString(text);
    EXPECT_EQ(Narrow(text), "192.168.1.20");
    EXPECT_FALSE(NetAddress().GetSockAddr(sockAddr));
}

TEST(NetAddress, BroadcastAddresses) {
    NetAddress failed;
    EXPECT_FALSE(failed.FromString(2, Text("255.255.255.255"), 7175));
    NetAddress broadcast;
    EXPECT_TRUE(broadcast.SetBroadcast(2, 7175));
    // A failed parse of this text leaves the same value as a real broadcast address, so only the
    // return value of FromString tells them apart.
    EXPECT_TRUE(failed == broadcast);

    NetAddress ipx;
    EXPECT_TRUE(ipx.FromString(1, Text("00-00-00-00,FF-FF-FF-FF-FF-FF"), 9));
    NetAddress ipxBroadcast;
    EXPECT_TRUE(ipxBroadcast.SetBroadcast(1, 9));
    // Equality ignores the network number, so this match pins the kind, node and port of the
    // broadcast address but not its network.
    EXPECT_TRUE(ipx == ipxBroadcast);
    EXPECT_FALSE(NetAddress().SetBroadcast(0, 9));
}

TEST(NetAddress, EqualityAndSameHost) {
    NetAddress a, b, c, d, empty1, empty2;
    a.FromString(2, Text("10.1.2.3"), 100);
    b.FromString(3, Text("10.1.2.3"), 100);
    c.FromString(2, Text("10.1.2.3"), 101);
    d.FromString(2, Text("10.1.2.4"), 100);
    EXPECT_TRUE(a == a);
    EXPECT_TRUE(a != b); // the kinds differ
    EXPECT_TRUE(a != c);
    EXPECT_TRUE(a != d);
    EXPECT_TRUE(a.SameHost(c));
    // SameHost ignores the port and also the difference between kinds 2 and 3, both of which
    // equality respects.
    EXPECT_TRUE(a.SameHost(b));
    EXPECT_FALSE(a.SameHost(d));
    // Two empty addresses are neither equal nor on the same host, so comparing with an empty
    // address cannot serve as a test for emptiness.
    EXPECT_FALSE(empty1 == empty2);
    EXPECT_FALSE(empty1.SameHost(empty2));

    NetAddress x, y, z;
    x.FromString(1, Text("00-00-00-01,01-02-03-04-05-06"), 5);
    y.FromString(1, Text("99-99-99-99,01-02-03-04-05-06"), 5);
    z.FromString(1, Text("00-00-00-01,01-02-03-04-05-06"), 6);
    EXPECT_TRUE(x == y); // the network number is not compared
    EXPECT_TRUE(x != z);
    EXPECT_TRUE(x.SameHost(z));
}

TEST(NetAddress, PackedForms) {
    NetAddress ip;
    ip.FromString(2, Text("192.168.1.20"), 0x1C07);
    uint8_t packed[13] = {};
    EXPECT_EQ(ip.GetPackedSize(), 7u);
    EXPECT_FALSE(ip.Pack(packed, 6));
    ASSERT_TRUE(ip.Pack(packed, 7));
    // One kind byte, four address bytes and the port high byte first make 7; the kind 1 form needs
    // 1 + 4 + 6 + 2 = 13.
    const uint8_t kIp[7] = {2, 192, 168, 1, 20, 0x1C, 0x07};
    EXPECT_EQ(std::memcmp(packed, kIp, 7), 0);

    NetAddress ipx;
    ipx.FromString(1, Text("01-02-03-04,a1-a2-a3-a4-a5-a6"), 0x4003);
    EXPECT_EQ(ipx.GetPackedSize(), 13u);
    ASSERT_TRUE(ipx.Pack(packed, 13));
    const uint8_t kIpx[13] = {1, 1, 2, 3, 4, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0x40, 0x03};
    EXPECT_EQ(std::memcmp(packed, kIpx, 13), 0);

    NetAddress back;
    ASSERT_TRUE(back.Unpack(kIpx, 13));
    EXPECT_TRUE(back == ipx);
    ASSERT_TRUE(back.Unpack(kIp, 7));
    EXPECT_TRUE(back == ip);

    EXPECT_EQ(NetAddress().GetPackedSize(), 0u);
    EXPECT_FALSE(NetAddress().Pack(packed, 13));
    const uint8_t kIpxKindShort[7] = {1, 0, 0, 0, 0, 0, 0};
    // Seven bytes would do for an IP kind, but the leading 1 calls for 13. The failure also clears
    // the address that back held from the previous Unpack.
    EXPECT_FALSE(back.Unpack(kIpxKindShort, 7));
    EXPECT_EQ(back.GetKind(), 0u);
    uint8_t ipKind3[13] = {3, 127, 0, 0, 1, 0, 80};
    // A buffer longer than the kind needs is accepted: the first 7 of these 13 bytes are used, and
    // the port bytes 0, 80 give 80.
    ASSERT_TRUE(back.Unpack(ipKind3, 13));
    EXPECT_TRUE(back.IsIP());
    EXPECT_EQ(back.GetPort(), 80);
    const uint8_t kWrongKind[13] = {4};
    EXPECT_FALSE(back.Unpack(kWrongKind, 13));
    EXPECT_FALSE(back.Unpack(kIp, 0));
    EXPECT_FALSE(back.Unpack(nullptr, 7));
}

TEST(NetAddress, ParseHexBytesReadsOnlyTheGivenText) {
    uint8_t bytes[6] = {};
    const char16_t kText[] = u"aa-bb-cc";
    // Three bytes take six digits and two dashes, 8 characters in all; four bytes would need 11,
    // so asking for them below fails.
    EXPECT_TRUE(NetAddress::ParseHexBytes(kText, 8, bytes, 3));
    EXPECT_EQ(bytes[2], 0xCC);
    // A length that ends inside a pair fails instead of reading past it.
    EXPECT_FALSE(NetAddress::ParseHexBytes(kText, 7, bytes, 3));
    EXPECT_FALSE(NetAddress::ParseHexBytes(kText, 8, bytes, 4));
    EXPECT_FALSE(NetAddress::ParseHexBytes(nullptr, 0, bytes, 1));
}

TEST(NetAddress, LocalAddresses) {
    K_String text;
    EXPECT_FALSE(GetLocalAddressText(1, 1, text));
    ASSERT_TRUE(GetLocalAddressText(1, 0, text));
    NetAddress ipx;
    EXPECT_TRUE(ipx.FromString(1, text, 1));
    EXPECT_EQ(Narrow(text).substr(0, 12), "00-00-00-00,");
    EXPECT_FALSE(GetLocalAddressText(0, 0, text));

    // Every machine here has at least the loopback interface up; the list is stable.
    std::vector<std::string> first, second;
    // The list has no separate count: the index rises until GetLocalAddressText returns false.
    for (uint32_t i = 0; GetLocalAddressText(2, i, text); ++i) first.push_back(Narrow(text));
    for (uint32_t i = 0; GetLocalAddressText(2, i, text); ++i) second.push_back(Narrow(text));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    // Loopback addresses come after the others, so a caller taking index 0 gets an outside address
    // when there is one.
    EXPECT_EQ(first.back().substr(0, 4), "127.");
    for (const std::string& address : first) {
        NetAddress parsed;
        EXPECT_TRUE(parsed.FromString(2, Text(address.c_str()), 1)) << address;
    }
}

} // namespace
