// The session packets against hand-laid bytes, and the layout checks of the reader as a table.
#include "session/SessionPTPPackets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sessionpackets_test {

using Bytes = std::vector<uint8_t>;

// A written length of 0 would come back as an empty vector, which the round-trip test asserts
// against.
Bytes Write(const SessionPacket& packet) {
    Bytes out(600);
    out.resize(WriteSessionPacket(out.data(), uint32_t(out.size()), packet));
    return out;
}

TEST(SessionPackets, WrittenAsLaidOutByHand) {
    SessionPacket request;
    request.m_Type = kPktDiscoveryRequest;
    request.m_Words[0] = 1;
    request.m_Words[1] = 0x05ED0002;
    // A request carries a zero byte between its type and its words, which the other packets laid
    // out here lack. Its second word, 0x05ED0002, goes out low byte first as 02 00 ED 05.
    EXPECT_EQ(Write(request), (Bytes{0, 0, 1, 0, 0, 0, 0x02, 0x00, 0xED, 0x05}));

    const uint8_t description[3] = {'a', 0x1E, 'b'};
    SessionPacket reply;
    reply.m_Type = kPktDiscoveryReply;
    reply.m_Words[0] = 1;
    reply.m_Words[1] = 2;
    reply.m_Words[2] = 0x01020304;
    reply.m_pTail = description;
    reply.m_TailLength = 3;
    EXPECT_EQ(Write(reply),
              (Bytes{1, 1, 0, 0, 0, 2, 0, 0, 0, 4, 3, 2, 1, 'a', 0x1E, 'b'}));

    SessionPacket accepted;
    accepted.m_Type = kPktPlayerAccepted;
    accepted.m_Words[0] = 3;
    accepted.m_Words[1] = 0xFFFFFFFE;
    EXPECT_EQ(Write(accepted), (Bytes{10, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));

    const uint8_t name[] = "lvl.map";
    SessionPacket offer;
    offer.m_Type = kPktFileOffer;
    offer.m_Words[0] = 0x10001;
    offer.m_Words[1] = 244;
    offer.m_Words[4] = 7;
    offer.m_pTail = name;
    offer.m_TailLength = sizeof name;
    const Bytes offerBytes = Write(offer);
    // Type byte plus five words is 1 + 5 x 4 = 21, and the name adds 8 with its closing zero, so
    // 29 bytes. The type, the first two words and the final zero are then compared by value.
    ASSERT_EQ(offerBytes.size(), 21u + sizeof name);
    EXPECT_EQ(Bytes(offerBytes.begin(), offerBytes.begin() + 9),
              (Bytes{22, 1, 0, 1, 0, 244, 0, 0, 0}));
    EXPECT_EQ(offerBytes.back(), 0);

    SessionPacket close;
    close.m_Type = kPktClose;
    EXPECT_EQ(Write(close), (Bytes{11}));
}

TEST(SessionPackets, EveryTypeReadsBackWhatWasWritten) {
    SessionPacketLimits limits;
    for (uint32_t type = 0; type < kSessionPacketTypes; ++type) {
        SessionPacket packet;
        packet.m_Type = uint8_t(type);
        for (uint32_t i = 0; i < SessionPacketWordCount(packet.m_Type); ++i)
            packet.m_Words[i] = 0x01010101u * (i + 1);
        uint8_t tail[64] = "tail";
        packet.m_pTail = tail;
        // The five bytes include the zero after the text, which a file name must end with. Types
        // without a tail must ignore it when written, since the reader refuses extra bytes.
        packet.m_TailLength = 5;
        if (type == kPktPlayerList) {
            packet.m_Words[0] = 2;
            // Two entries of nine bytes each; the reader checks the tail length against the count
            // in word 0.
            packet.m_TailLength = 2 * (2 + 7);
        } else if (type == kPktReport) {
            // Word 1 must equal the reader's maximum of 8 players, and the tail then holds nine
            // 32-bit values, 36 bytes.
            packet.m_Words[1] = 8;
            packet.m_TailLength = 4 * (1 + 8);
        }
        const Bytes bytes = Write(packet);
        ASSERT_FALSE(bytes.empty()) << type;
        SessionPacket read;
        int64_t offset = 0;
        const char* check = ReadSessionPacket(bytes.data(), uint32_t(bytes.size()), limits, read,
                                              &offset);
        ASSERT_EQ(check, nullptr) << type << ": " << check;
        EXPECT_EQ(Write(read), bytes) << type;
    }
}

TEST(SessionPackets, TheReaderRefusesBadLayouts) {
    SessionPacketLimits limits; // 8 players, every limit 256
    auto u32 = [](Bytes& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    struct Case {
        const char* what;
        Bytes bytes;
        int64_t offset;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, 0});
    cases.push_back({"type 29", {29}, 0});
    cases.push_back({"introduction one byte short", {4, 1, 0, 0, 0, 2, 0, 0}, 0});
    cases.push_back({"welcome one byte long", {5, 1, 0, 0, 0, 2, 0, 0, 0, 9}, 9});
    cases.push_back({"close with a byte", {11, 0}, 1});
    // The list stops after its count, so the count has to be checked before the length: a length
    // error would be reported at 5, not 1.
    Bytes list{9};
    u32(list, 7); // more than max players - 2
    cases.push_back({"player list of 7", list, 1});
    Bytes huge{9};
    // Nine bytes times 0x20000000 is 0x120000000, which 32 bits cut down to 0x20000000.
    u32(huge, 0x20000000); // would wrap a 32-bit length
    cases.push_back({"player list count that would wrap", huge, 1});
    Bytes listShort{9};
    u32(listShort, 1);
    for (int i = 0; i < 8; ++i) listShort.push_back(0);
    cases.push_back({"player list one byte off", listShort, 5});
    Bytes report{17};
    u32(report, 5);
    u32(report, 4); // another max players
    // Five values are the right tail for four players (1 + 4), so the mismatch with the limit of 8
    // is what refuses it, at word 1's offset 5.
    for (int i = 0; i < 5; ++i) u32(report, 0);
    cases.push_back({"report of another max players", report, 5});
    Bytes offer{22};
    for (int i = 0; i < 5; ++i) u32(offer, 0);
    offer.push_back('a');
    cases.push_back({"file name without its zero", offer, 21});
    Bytes offerTail = offer;
    // The name here is a, zero, x: the zero has to be the last byte, not just somewhere in the
    // tail. The offset given is where the name starts.
    offerTail.push_back(0);
    offerTail.push_back('x');
    cases.push_back({"bytes after the file name", offerTail, 21});
    Bytes turn{21};
    turn.resize(1 + 257, 'x');
    cases.push_back({"turn data of 257", turn, 1});
    Bytes player{3};
    player.resize(1 + 257, 'p');
    cases.push_back({"player data of 257", player, 1});
    for (const Case& c : cases) {
        SessionPacket read;
        // No case expects -1, so a reader that refuses without setting the offset fails too.
        int64_t offset = -1;
        const char* check = ReadSessionPacket(c.bytes.data(), uint32_t(c.bytes.size()), limits,
                                              read, &offset);
        EXPECT_NE(check, nullptr) << c.what;
        EXPECT_EQ(offset, c.offset) << c.what;
    }
    // At their limits they pass.
    Bytes full{21};
    full.resize(1 + 256, 'x');
    SessionPacket read;
    int64_t offset = 0;
    EXPECT_EQ(ReadSessionPacket(full.data(), uint32_t(full.size()), limits, read, &offset),
              nullptr);
    EXPECT_EQ(read.m_TailLength, 256u);
}

} // namespace sessionpackets_test
