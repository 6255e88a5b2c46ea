// Every reliable-messaging packet written and read field by field against byte strings written
// out by hand from the wire layout (little-endian, no padding).
#include "K_Network/PumperPacket.h"
#include "k_standard/K_Refusal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the first length bytes of the buffer, so it can be compared whole with a hand-written
// byte string. In the form Written(out, WriteReject(out, ...)) the writer has filled the buffer
// before this body runs, because arguments are evaluated before the call, and its return value
// becomes the length.
Bytes Written(const uint8_t* buffer, uint32_t length) {
    return Bytes(buffer, buffer + length);
}

// One buffer serves all the writers in turn. The returned length decides how much is compared, so
// bytes left by a longer earlier packet do no harm, while a writer that returns a wrong length
// fails on the vector's size.
TEST(PumperPacket, ControlPacketsMatchTheirByteStrings) {
    uint8_t out[64];
    // The length 0x0102 goes out low byte first, as 02 01, behind the type byte 0.
    EXPECT_EQ(Written(out, WriteDirectHeader(out, 0x0102)), (Bytes{0x00, 0x02, 0x01}));
    EXPECT_EQ(Written(out, WriteReject(out, PktReject{3, 0x11223344, 0xA1B2C3D4})),
              (Bytes{0x01, 0x03, 0x44, 0x33, 0x22, 0x11, 0xD4, 0xC3, 0xB2, 0xA1}));
    // One type byte and three 32-bit fields make 13 bytes. The id 0x00050003 becomes 03 00 05 00,
    // so swapped bytes or swapped halves would both show.
    EXPECT_EQ(Written(out, WriteConnectRequest(out, PktConnectRequest{2, 0x00050003, 0x1234})),
              (Bytes{0x02, 0x02, 0, 0, 0, 0x03, 0x00, 0x05, 0x00, 0x34, 0x12, 0, 0}));
    EXPECT_EQ(Written(out, WriteConnectAccept(
                               out, PktConnectAccept{0x00050003, 0x1234, 0x7FFE0001, 0x89ABCDEF})),
              (Bytes{0x03, 0x03, 0x00, 0x05, 0x00, 0x34, 0x12, 0x00, 0x00, 0x01, 0x00, 0xFE, 0x7F,
                     0xEF, 0xCD, 0xAB, 0x89}));
    // The fields are given by position: receiver id, receiver serial, first sequence, key, largest
    // payload, receive window. The first sequence takes two bytes and the other five take four, so
    // with the type byte the packet is 1 + 5 * 4 + 2 = 23 bytes. The window 0x00010030 has a bit
    // above its low half, which a 16-bit write would lose.
    PktConnectConfirm confirm{0x7FFE0001, 0x89ABCDEF, 0x7FFE, 0x00001234, 256, 0x00010030};
    Bytes confirmBytes{0x04, 0x01, 0x00, 0xFE, 0x7F, 0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0x7F, 0x34,
                       0x12, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x30, 0x00, 0x01, 0x00};
    EXPECT_EQ(Written(out, WriteConnectConfirm(out, PumperPacketType::ConnectConfirm, confirm)),
              confirmBytes);
    // Both confirm types share one layout, so changing the type byte is enough to get the second
    // expected string.
    confirmBytes[0] = 0x05;
    EXPECT_EQ(Written(out, WriteConnectConfirm(out, PumperPacketType::ConnectConfirmAck, confirm)),
              confirmBytes);
    // Reason and detail are one byte each at the very end: 7 and then 0xAB.
    EXPECT_EQ(Written(out, WriteClose(out, PumperPacketType::DisconnectRequest,
                                      PktClose{0x00020001, 0x4321, 7, 0xAB})),
              (Bytes{0x06, 0x01, 0x00, 0x02, 0x00, 0x21, 0x43, 0x00, 0x00, 0x07, 0xAB}));
    EXPECT_EQ(Written(out, WriteDisconnectAck(out, PktDisconnectAck{0x00020001, 0x4321})),
              (Bytes{0x07, 0x01, 0x00, 0x02, 0x00, 0x21, 0x43, 0x00, 0x00}));
    // The same writer serves Abort; the type argument alone picks 0x08 instead of 0x06.
    EXPECT_EQ(
        Written(out, WriteClose(out, PumperPacketType::Abort, PktClose{0x00020001, 0x4321, 9, 0})),
        (Bytes{0x08, 0x01, 0x00, 0x02, 0x00, 0x21, 0x43, 0x00, 0x00, 0x09, 0x00}));
}

// The input is spelled out by hand instead of coming from the writers, so a mistake made alike in
// a writer and its reader can't cancel out. The structs start zeroed and the expected values are
// all nonzero, so a field the reader forgets fails its check.
TEST(PumperPacket, ControlPacketsReadBackEveryField) {
    // Reason 4 is the largest one the reader takes; the length cases further down show 5 being
    // refused.
    const Bytes reject{0x01, 0x04, 0x44, 0x33, 0x22, 0x11, 0xD4, 0xC3, 0xB2, 0xA1};
    PktReject r{};
    ASSERT_TRUE(ReadReject(reject.data(), uint32_t(reject.size()), &r));
    EXPECT_EQ(r.m_Reason, 4);
    EXPECT_EQ(r.m_Id, 0x11223344u);
    EXPECT_EQ(r.m_Serial, 0xA1B2C3D4u);

    const Bytes request{0x02, 0x01, 0, 0, 0, 0x03, 0x00, 0x05, 0x00, 0x34, 0x12, 0, 0};
    PktConnectRequest q{};
    ASSERT_TRUE(ReadConnectRequest(request.data(), uint32_t(request.size()), &q));
    EXPECT_EQ(q.m_Version, 1u);
    EXPECT_EQ(q.m_Id, 0x00050003u);
    EXPECT_EQ(q.m_Serial, 0x1234u);

    const Bytes accept{0x03, 0x03, 0x00, 0x05, 0x00, 0x34, 0x12, 0x00, 0x00,
                       0x01, 0x00, 0xFE, 0x7F, 0xEF, 0xCD, 0xAB, 0x89};
    PktConnectAccept a{};
    ASSERT_TRUE(ReadConnectAccept(accept.data(), uint32_t(accept.size()), &a));
    EXPECT_EQ(a.m_RequesterId, 0x00050003u);
    EXPECT_EQ(a.m_RequesterSerial, 0x1234u);
    EXPECT_EQ(a.m_AcceptorId, 0x7FFE0001u);
    EXPECT_EQ(a.m_AcceptorSerial, 0x89ABCDEFu);

    // This uses type 5 where the write test starts from type 4, and the same reader has to take
    // it.
    const Bytes confirm{0x05, 0x01, 0x00, 0xFE, 0x7F, 0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0x7F, 0x34,
                        0x12, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x30, 0x00, 0x01, 0x00};
    PktConnectConfirm c{};
    ASSERT_TRUE(ReadConnectConfirm(confirm.data(), uint32_t(confirm.size()), &c));
    EXPECT_EQ(c.m_ReceiverId, 0x7FFE0001u);
    EXPECT_EQ(c.m_ReceiverSerial, 0x89ABCDEFu);
    EXPECT_EQ(c.m_FirstSequence, 0x7FFE);
    EXPECT_EQ(c.m_Key, 0x1234u);
    EXPECT_EQ(c.m_MaxPayload, 256u);
    EXPECT_EQ(c.m_RecvWindow, 0x00010030u);

    const Bytes close{0x08, 0x01, 0x00, 0x02, 0x00, 0x21, 0x43, 0x00, 0x00, 0x05, 0x2A};
    PktClose d{};
    ASSERT_TRUE(ReadClose(close.data(), uint32_t(close.size()), &d));
    EXPECT_EQ(d.m_ReceiverId, 0x00020001u);
    EXPECT_EQ(d.m_Key, 0x4321u);
    EXPECT_EQ(d.m_Reason, 5);
    EXPECT_EQ(d.m_Detail, 0x2A);

    const Bytes ack{0x07, 0x01, 0x00, 0x02, 0x00, 0x21, 0x43, 0x00, 0x00};
    PktDisconnectAck k{};
    ASSERT_TRUE(ReadDisconnectAck(ack.data(), uint32_t(ack.size()), &k));
    EXPECT_EQ(k.m_ReceiverId, 0x00020001u);
    EXPECT_EQ(k.m_Key, 0x4321u);

    // The connection id sits right behind the type byte in these packets, so five bytes are enough
    // to read it. The second call passes 4 over the same array: the length argument sets the
    // limit, not the bytes that happen to follow.
    uint32_t id = 0;
    ASSERT_TRUE(ReadConnectionId(close.data(), 5, &id));
    EXPECT_EQ(id, 0x00020001u);
    EXPECT_FALSE(ReadConnectionId(close.data(), 4, &id));
}

// In the data packets the number of acknowledgements is not written anywhere. The reader gets it
// from what is left after header and payload, at two bytes each, whereas an AckList carries an
// explicit count.
TEST(PumperPacket, DataPacketsCarryPayloadThenAcknowledgements) {
    uint8_t out[64];
    // n is both the length so far and the next place to write. The Reliable header is 9 bytes
    // (type, id, sequence, payload length), three payload bytes and two acknowledgements bring it
    // to 16, and reading back gives (16 - 9 - 3) / 2 = 2.
    uint32_t n = WriteDataHeader(out, PumperPacketType::Reliable, 0x00010002, 0xFFFF, 3);
    out[n++] = 'a';
    out[n++] = 'b';
    out[n++] = 'c';
    n += WriteAck(out + n, 0x0102);
    n += WriteAck(out + n, 0xFFFE);
    EXPECT_EQ(Written(out, n), (Bytes{0x0A, 0x02, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0x03, 0x00, 'a',
                                      'b', 'c', 0x02, 0x01, 0xFE, 0xFF}));
    PktData data{};
    ASSERT_TRUE(ReadData(out, n, &data));
    EXPECT_EQ(data.m_Type, PumperPacketType::Reliable);
    EXPECT_EQ(data.m_ReceiverId, 0x00010002u);
    EXPECT_EQ(data.m_Sequence, 0xFFFF);
    EXPECT_EQ(data.m_PayloadLength, 3);
    EXPECT_EQ(data.m_pPayload[0], 'a');
    // This one is an ASSERT because the GetAck calls below need both entries to be there.
    ASSERT_EQ(data.m_AckCount, 2u);
    EXPECT_EQ(data.GetAck(0), 0x0102);
    EXPECT_EQ(data.GetAck(1), 0xFFFE);

    // An unreliable packet has no sequence field: the 0 passed here appears nowhere in the bytes,
    // and the header is 7 bytes instead of 9. Of the 10 bytes, 7 + 1 are header and payload, which
    // leaves one acknowledgement.
    n = WriteDataHeader(out, PumperPacketType::Unreliable, 0x00010002, 0, 1);
    out[n++] = 'z';
    n += WriteAck(out + n, 7);
    EXPECT_EQ(Written(out, n), (Bytes{0x09, 0x02, 0x00, 0x01, 0x00, 0x01, 0x00, 'z', 0x07, 0x00}));
    ASSERT_TRUE(ReadData(out, n, &data));
    EXPECT_EQ(data.m_HeaderSize, 7u);
    EXPECT_EQ(data.m_PayloadLength, 1);
    EXPECT_EQ(data.m_AckCount, 1u);
    EXPECT_EQ(data.GetAck(0), 7);

    // The count 2 must agree with the two acknowledgements appended after it, giving 7 + 2 * 2 =
    // 11 bytes.
    n = WriteAckListHeader(out, 0x00010002, 2);
    n += WriteAck(out + n, 0x0A0B);
    n += WriteAck(out + n, 0x0000);
    EXPECT_EQ(Written(out, n),
              (Bytes{0x0E, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00, 0x0B, 0x0A, 0x00, 0x00}));
    PktAckList list{};
    ASSERT_TRUE(ReadAckList(out, n, &list));
    EXPECT_EQ(list.m_Count, 2);
    EXPECT_EQ(list.GetAck(0), 0x0A0B);

    // A last fragment uses the 9-byte header of Reliable. Its payload length is 0, which is
    // allowed, so the two bytes that remain are one acknowledgement.
    const Bytes fragment{0x0D, 0x02, 0x00, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x05, 0x00};
    ASSERT_TRUE(ReadData(fragment.data(), uint32_t(fragment.size()), &data));
    EXPECT_EQ(data.m_Type, PumperPacketType::FragmentLast);
    EXPECT_EQ(data.m_Sequence, 0x10);
    EXPECT_EQ(data.m_AckCount, 1u);
}

// The length rules: each case is a datagram and whether its type's reader accepts it.
struct LengthCase {
    // Printed when the case fails, since the loop over the table would otherwise not tell which
    // one it was.
    const char* what;
    // The complete datagram, type byte included.
    Bytes bytes;
    bool accepted;
};

// Sends a datagram to the reader that belongs to its first byte and returns the verdict alone; the
// decoded fields are thrown away. The refusal test below calls it too, for the report a reader
// leaves behind.
bool Accepts(const Bytes& b) {
    const uint8_t* d = b.data();
    uint32_t n = uint32_t(b.size());
    // An empty vector has no b[0] to look at, so 255 stands in and leads to the default branch,
    // where ReadData refuses the empty datagram itself.
    switch (b.empty() ? 255 : b[0]) {
    case 0: {
        const uint8_t* payload;
        uint16_t length;
        // The 4 is the largest payload allowed here, small enough for a five-byte payload to break
        // the limit.
        return ReadDirect(d, n, 4, &payload, &length);
    }
    case 1: {
        PktReject p;
        return ReadReject(d, n, &p);
    }
    case 2: {
        PktConnectRequest p;
        return ReadConnectRequest(d, n, &p);
    }
    case 3: {
        PktConnectAccept p;
        return ReadConnectAccept(d, n, &p);
    }
    case 4:
    case 5: {
        PktConnectConfirm p;
        return ReadConnectConfirm(d, n, &p);
    }
    case 6:
    case 8: {
        PktClose p;
        return ReadClose(d, n, &p);
    }
    case 7: {
        PktDisconnectAck p;
        return ReadDisconnectAck(d, n, &p);
    }
    case 14: {
        PktAckList p;
        return ReadAckList(d, n, &p);
    }
    // Types 9 to 13 belong here, and so does any unknown type: ReadData has to turn those away, as
    // the case with type 15 checks.
    default: {
        PktData p;
        return ReadData(d, n, &p);
    }
    }
}

// Builds a datagram of the given size that is zero apart from its type. Count and length fields
// are therefore 0, so the total size is what gets tested: Sized(14, 8) is an AckList with count 0,
// which should be 7 bytes. Size 0 gives an empty vector and skips the write.
Bytes Sized(uint8_t type, size_t size) {
    Bytes bytes(size, 0);
    if (size) bytes[0] = type;
    return bytes;
}

TEST(PumperPacket, LengthRulesPerType) {
    // Control packets need an exact size. Data packets may be longer than header and payload,
    // because acknowledgements follow: the odd-byte case has 9 header bytes, no payload and 3
    // more, and is still accepted. An AckList is strict again, at 7 + 2 * N bytes, so N = 2 needs
    // 11 and the 9 given are refused.
    const LengthCase kCases[] = {
        {"Direct exact", {0, 2, 0, 'h', 'i'}, true},
        {"Direct one byte long", {0, 2, 0, 'h', 'i', '!'}, false},
        {"Direct one byte short", {0, 2, 0, 'h'}, false},
        {"Direct empty payload", {0, 0, 0}, true},
        {"Direct header cut", {0, 0}, false},
        {"Direct above maxPayload 4", {0, 5, 0, 1, 2, 3, 4, 5}, false},
        {"Reject reason 5", {1, 5, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"Reject 11 bytes", Sized(1, 11), false},
        {"Reject 10 bytes", Sized(1, 10), true},
        {"ConnectRequest 12", Sized(2, 12), false},
        {"ConnectRequest 13", Sized(2, 13), true},
        {"ConnectAccept 16", Sized(3, 16), false},
        {"ConnectAccept 17", Sized(3, 17), true},
        {"ConnectConfirm 24", Sized(4, 24), false},
        {"ConnectConfirmAck 23", Sized(5, 23), true},
        {"DisconnectRequest 10", Sized(6, 10), false},
        {"DisconnectAck 9", Sized(7, 9), true},
        {"DisconnectAck 10", Sized(7, 10), false},
        {"Abort 11", Sized(8, 11), true},
        {"Unreliable 6", Sized(9, 6), false},
        {"Unreliable 7, empty", Sized(9, 7), true},
        {"Unreliable payload past the end", {9, 0, 0, 0, 0, 2, 0, 'x'}, false},
        {"Reliable 8", Sized(10, 8), false},
        {"Reliable payload past the end", {10, 0, 0, 0, 0, 0, 0, 1, 0}, false},
        {"Reliable odd trailing byte", {10, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2}, true},
        {"AckList 8 (one byte too many for 0)", Sized(14, 8), false},
        {"AckList 6", Sized(14, 6), false},
        {"AckList N = 1", {14, 0, 0, 0, 0, 1, 0, 5, 0}, true},
        {"AckList N = 2, one ack", {14, 0, 0, 0, 0, 2, 0, 5, 0}, false},
        {"type 15", Sized(15, 20), false},
    };
    for (const LengthCase& c : kCases) EXPECT_EQ(Accepts(c.bytes), c.accepted) << c.what;
}

// Each refusal names the failed check and the offset where the datagram broke it: where a short
// one ends, at the first byte of a long one, or at the field that disagrees. Without a sender's
// address the source is "packet"; an accepted datagram reports nothing.
TEST(PumperPacket, RefusalsNameTheCheckAndTheOffset) {
    // Two examples of the offset: an 11-byte Reject is reported at 10, its first surplus byte, and
    // a 12-byte ConnectRequest at 12, where it ends too early. The Direct packet with five payload
    // bytes agrees with its own length field, so it gets past that check and fails on the limit of
    // 4.
    const struct {
        Bytes bytes;
        const char* line;
    } kCases[] = {
        {{0, 0}, "packet: Direct packet shorter than its header (offset 2)"},
        {{0, 2, 0, 'h'}, "packet: Direct packet length differs from its length field (offset 1)"},
        {{0, 5, 0, 1, 2, 3, 4, 5},
         "packet: Direct payload longer than the largest payload (offset 1)"},
        {Sized(1, 11), "packet: Reject packet is not 10 bytes long (offset 10)"},
        {{1, 5, 0, 0, 0, 0, 0, 0, 0, 0}, "packet: Reject reason above 4 (offset 1)"},
        {Sized(2, 12), "packet: ConnectRequest packet is not 13 bytes long (offset 12)"},
        {Sized(3, 18), "packet: ConnectAccept packet is not 17 bytes long (offset 17)"},
        {Sized(5, 22),
         "packet: ConnectConfirm or ConnectConfirmAck packet is not 23 bytes long (offset 22)"},
        {Sized(6, 12),
         "packet: DisconnectRequest or Abort packet is not 11 bytes long (offset 11)"},
        {Sized(7, 8), "packet: DisconnectAck packet is not 9 bytes long (offset 8)"},
        {Sized(9, 6), "packet: Unreliable packet shorter than its header (offset 6)"},
        {{9, 0, 0, 0, 0, 2, 0, 'x'},
         "packet: payload length field runs past the end of the datagram (offset 5)"},
        {Sized(12, 8), "packet: Reliable or fragment packet shorter than its header (offset 8)"},
        {Sized(14, 6), "packet: AckList packet shorter than its header (offset 6)"},
        {{14, 0, 0, 0, 0, 2, 0, 5, 0},
         "packet: AckList packet length differs from its count (offset 5)"},
        {Sized(15, 20), "packet: not a data packet (offset 0)"},
        {{}, "packet: empty datagram (offset 0)"},
        {{14, 0, 0, 0, 0, 1, 0, 5, 0}, ""},
    };
    for (const auto& c : kCases) {
        // Needed for the accepted case at the end of the table: it reports nothing, so the line of
        // the case before it would still be there.
        K_ClearLastRefusal();
        Accepts(c.bytes);
        EXPECT_EQ(K_GetLastRefusal(), c.line);
    }
    uint32_t id = 0;
    // The type and three of the four id bytes, one short of the five needed.
    const Bytes cut{3, 1, 0, 0};
    K_ClearLastRefusal();
    EXPECT_FALSE(ReadConnectionId(cut.data(), uint32_t(cut.size()), &id));
    EXPECT_EQ(K_GetLastRefusal(),
              "packet: connection packet shorter than its type and id (offset 4)");
}

TEST(PumperPacket, OddTrailingByteLeavesWholeAcknowledgementsOnly) {
    // Header and payload take 10 of the 13 bytes. The three left hold one acknowledgement, 34 12
    // for 0x1234, and the single 0x99 is dropped without the packet being refused.
    const Bytes packet{10, 0, 0, 0, 0, 0, 0, 1, 0, 'p', 0x34, 0x12, 0x99};
    PktData data{};
    ASSERT_TRUE(ReadData(packet.data(), uint32_t(packet.size()), &data));
    EXPECT_EQ(data.m_AckCount, 1u);
    EXPECT_EQ(data.GetAck(0), 0x1234);
}

} // namespace
