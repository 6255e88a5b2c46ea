/*
 * Drives DGramSocket over real loopback sockets in some tests and over a network whose blocking,
 * errors and loss the test controls in others. A test locks a message in a MessagePool, hands it
 * to Send or RecvFrom with a numbered completion, and calls Pump to move whatever had to queue.
 * The Completions list records the order and outcome of finished operations. The test still owns
 * each message after completion or refusal and releases it, which is why several tests end by
 * checking that the pool has nothing in use.
 */
#include "K_Network/DGramSocket.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using nettest::Completions;

// Both queues are two deep here, so a third waiting operation in one direction is refused. Tests
// that need more room raise the field themselves.
DGramSocketParams Params(MessagePool* pool, uint32_t transport = kNetTransportUDP) {
    DGramSocketParams params;
    params.m_Transport = transport;
    params.m_pPool = pool;
    params.m_SocketSendQueue = 2;
    params.m_SocketRecvQueue = 2;
    return params;
}

// The destination travels in the message itself, which is why Send takes no address. The text must
// fit in one block of the pool, and the caller must release the returned message.
NetMessage* Message(MessagePool& pool, const std::string& text, uint16_t port) {
    NetMessage* message = pool.Lock(uint32_t(text.size()));
    pool.Write(message, text.data(), uint32_t(text.size()), 1);
    const uint8_t kLoopback[4] = {127, 0, 0, 1};
    message->m_Address.SetIpv4(kNetTransportUDP, kLoopback, port);
    return message;
}

// The payload starts at m_Start, not at the front of the buffer, and has no terminator, so the
// length has to be passed explicitly.
std::string Text(const NetMessage* message) {
    return std::string(reinterpret_cast<const char*>(message->m_pBuffer + message->m_Start),
                       message->m_Length);
}

// Receives on a real socket: the datagram is in the receiver's queue once sendto returned, but
// the pump is polled a bounded number of times anyway.
bool Receive(DGramSocket& socket, MessagePool& pool, Completions& done, NetMessage** out) {
    // Locking a full block lets the receive accept the longest datagram the pool can hold.
    NetMessage* message = pool.Lock(pool.GetBlockSize());
    // The list may already hold entries from earlier receives, so completion is judged by growth.
    // A second call with the same list starts at 1 and waits for 2.
    size_t before = done.entries.size();
    // A refused receive never runs its completion and leaves the message with the caller, so it
    // goes back to the pool here.
    if (!socket.RecvFrom(message, done.For(7))) {
        pool.Release(message);
        return false;
    }
    for (int i = 0; i < 1000 && done.entries.size() == before; ++i) socket.Pump();
    // A receive that is still pending keeps its message in the socket's queue, so the message is
    // not released and out stays untouched.
    if (done.entries.size() == before) return false;
    *out = message;
    // A receive that completed with failure also lands here: out is set, and the message is the
    // caller's to release.
    return done.entries.back().ok;
}

TEST(DGramSocket, UdpOnLoopbackCarriesDatagramsWithTheirSource) {
    MessagePool pool;
    pool.Init(64, 16, 0);
    DGramSocket a, b;
    ASSERT_TRUE(a.Create(Params(&pool)));
    // The two ends use different transports so that the address check below can tell whose kind a
    // received message carries.
    ASSERT_TRUE(b.Create(Params(&pool, kNetTransportUDPOverlapped)));
    uint16_t portA = a.GetPort(), portB = b.GetPort();
    ASSERT_NE(portA, 0);
    ASSERT_NE(portB, 0);

    Completions sent, received;
    NetMessage* out = Message(pool, "hello", portB);
    ASSERT_TRUE(a.Send(out, sent.For(1)));
    // A send that goes out at once has completed before Send returns.
    ASSERT_EQ(sent.entries.size(), 1u);
    EXPECT_TRUE(sent.entries[0].ok);
    EXPECT_EQ(sent.entries[0].user, 1u);
    pool.Release(out);

    NetMessage* in = nullptr;
    ASSERT_TRUE(Receive(b, pool, received, &in));
    EXPECT_EQ(Text(in), "hello");
    EXPECT_EQ(in->m_Address.GetPort(), portA);
    // The source address takes the kind of the receiving socket, not that of the plain UDP sender.
    EXPECT_EQ(in->m_Address.GetKind(), uint32_t(kNetTransportUDPOverlapped));
    K_String source;
    in->m_Address.ToString(source);
    EXPECT_STREQ(source.GetNarrow(), "127.0.0.1");
    pool.Release(in);
    EXPECT_EQ(pool.GetInUseCount(), 0u);
}

// Linux cuts a datagram that does not fit the buffer without a word; the socket must see the
// cut and drop the datagram instead of handing on its first bytes as a whole packet.
TEST(DGramSocket, OversizeDatagramIsDetectedAndDropped) {
    MessagePool pool;
    pool.Init(32, 8, 0);
    DGramSocket receiver;
    ASSERT_TRUE(receiver.Create(Params(&pool)));
    int error = 0;
    // The raw socket sends from plain memory, because a message from this pool could not hold more
    // than 32 bytes.
    platform::UdpSocket* raw = platform::OpenUdpSocket(0, 65536, &error);
    ASSERT_NE(raw, nullptr);
    platform::Ipv4Endpoint to{{127, 0, 0, 1}, receiver.GetPort()};
    // 33 bytes is the smallest size that no longer fits a 32 byte block.
    std::string big(33, 'x'), small = "fits";
    ASSERT_EQ(raw->SendTo(big.data(), uint32_t(big.size()), to, &error), platform::SockStatus::Ok);
    ASSERT_EQ(raw->SendTo(small.data(), uint32_t(small.size()), to, &error),
              platform::SockStatus::Ok);
    Completions received;
    NetMessage* in = nullptr;
    ASSERT_TRUE(Receive(receiver, pool, received, &in));
    EXPECT_EQ(Text(in), "fits");
    // One entry means the dropped datagram used up no receive: the same posted message went on to
    // take the next datagram.
    EXPECT_EQ(received.entries.size(), 1u);
    pool.Release(in);
    delete raw;
}

// Several waiting receives are served by one call to the socket. A datagram too long for its
// buffer in the middle of them is dropped, and the ones after it still complete the receives in
// the order they were posted, each with its own bytes and source.
TEST(DGramSocket, WaitingReceivesCompleteInOrderAroundAnOversizeDatagram) {
    MessagePool pool;
    pool.Init(32, 8, 0);
    DGramSocketParams params = Params(&pool);
    // Five receives are posted below, more than the default depth of two would accept.
    params.m_SocketRecvQueue = 8;
    DGramSocket receiver;
    ASSERT_TRUE(receiver.Create(params));
    Completions received;
    std::vector<NetMessage*> posted;
    for (uint64_t i = 0; i < 5; ++i) {
        posted.push_back(pool.Lock(pool.GetBlockSize()));
        ASSERT_TRUE(receiver.RecvFrom(posted.back(), received.For(i)));
    }
    // Nothing has been sent yet, so all five receives must wait instead of completing.
    EXPECT_TRUE(received.entries.empty());
    EXPECT_EQ(receiver.GetQueuedRecvs(), 5u);

    int error = 0;
    platform::UdpSocket* raw = platform::OpenUdpSocket(0, 65536, &error);
    ASSERT_NE(raw, nullptr);
    uint16_t rawPort = 0;
    raw->GetLocalPort(&rawPort, &error);
    platform::Ipv4Endpoint to{{127, 0, 0, 1}, receiver.GetPort()};
    // The second text is 40 bytes against blocks of 32, so four datagrams yield three completions.
    const std::string kSent[] = {"first", std::string(40, 'x'), "second", "third"};
    for (const std::string& text : kSent)
        ASSERT_EQ(raw->SendTo(text.data(), uint32_t(text.size()), to, &error),
                  platform::SockStatus::Ok);
    for (int i = 0; i < 1000 && received.entries.size() < 3; ++i) receiver.Pump();
    ASSERT_EQ(received.entries.size(), 3u);
    const char* kExpected[] = {"first", "second", "third"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(received.entries[i].ok);
        // The user number equals the posting index, so "second" must land in receive 1 although it
        // was the third datagram sent. The drop leaves no gap in the order.
        EXPECT_EQ(received.entries[i].user, i);
        EXPECT_EQ(received.entries[i].message, posted[i]);
        EXPECT_EQ(Text(received.entries[i].message), kExpected[i]);
        EXPECT_EQ(received.entries[i].message->m_Address.GetPort(), rawPort);
    }
    // Five posted less three completed leaves two waiting.
    EXPECT_EQ(receiver.GetQueuedRecvs(), 2u);
    // A pump with nothing to read must neither complete nor lose the two waiting receives.
    receiver.Pump();
    EXPECT_EQ(received.entries.size(), 3u);
    // The next datagram must go to posted[3], the oldest receive still waiting after the earlier
    // batch.
    ASSERT_TRUE(raw->SendTo("fourth", 6, to, &error) == platform::SockStatus::Ok);
    for (int i = 0; i < 1000 && received.entries.size() < 4; ++i) receiver.Pump();
    ASSERT_EQ(received.entries.size(), 4u);
    EXPECT_EQ(received.entries[3].message, posted[3]);
    EXPECT_EQ(Text(received.entries[3].message), "fourth");
    receiver.Destroy(); // the last receive completes with failure
    ASSERT_EQ(received.entries.size(), 5u);
    EXPECT_FALSE(received.entries[4].ok);
    // Released only after Destroy, since until then the socket still had the fifth message queued.
    // Failure hands a message back just as success does.
    for (NetMessage* message : posted) pool.Release(message);
    EXPECT_EQ(pool.GetInUseCount(), 0u);
    delete raw;
}

TEST(DGramSocket, BlockedSendsQueueAndCompleteInOrder) {
    nettest::ScopedClock clock;
    nettest::ScopedLossyNetwork network(1);
    MessagePool pool;
    pool.Init(64, 16, 0);
    DGramSocket a, b;
    ASSERT_TRUE(a.Create(Params(&pool)));
    ASSERT_TRUE(b.Create(Params(&pool)));
    // While sends are blocked, Send returning true means accepted into the queue, not sent.
    network->SetSendsBlocked(true);
    Completions sent;
    NetMessage* first = Message(pool, "first", b.GetPort());
    NetMessage* second = Message(pool, "second", b.GetPort());
    NetMessage* third = Message(pool, "third", b.GetPort());
    ASSERT_TRUE(a.Send(first, sent.For(1)));
    ASSERT_TRUE(a.Send(second, sent.For(2)));
    // The queue holds two: a third send is refused and its completion never runs.
    EXPECT_FALSE(a.Send(third, sent.For(3)));
    // Pumping against a blocked network must keep both sends queued rather than fail them.
    a.Pump();
    EXPECT_TRUE(sent.entries.empty());
    network->SetSendsBlocked(false);
    // One pump after the block is lifted sends the whole queue, oldest first.
    a.Pump();
    ASSERT_EQ(sent.entries.size(), 2u);
    EXPECT_EQ(sent.entries[0].user, 1u);
    EXPECT_EQ(sent.entries[1].user, 2u);

    Completions received;
    NetMessage* in = nullptr;
    ASSERT_TRUE(Receive(b, pool, received, &in));
    EXPECT_EQ(Text(in), "first");
    pool.Release(in);
    ASSERT_TRUE(Receive(b, pool, received, &in));
    EXPECT_EQ(Text(in), "second");
    pool.Release(in);
    pool.Release(first);
    pool.Release(second);
    // The refused message was never taken by the socket, so it is released like the others.
    pool.Release(third);
    EXPECT_EQ(pool.GetInUseCount(), 0u);
}

TEST(DGramSocket, RefusalsNeverCompleteAndQueuedFailuresCompleteOnce) {
    nettest::ScopedClock clock;
    nettest::ScopedLossyNetwork network(2);
    MessagePool pool;
    pool.Init(64, 16, 0);
    DGramSocket a;
    ASSERT_TRUE(a.Create(Params(&pool)));
    Completions sent;
    NetMessage* message = Message(pool, "x", 50000);
    // An error met inside Send itself is reported by the return value alone, and the message can
    // be sent again at once.
    network->SetSendError(10065);
    EXPECT_FALSE(a.Send(message, sent.For(1)));
    EXPECT_TRUE(sent.entries.empty());

    network->SetSendError(0);
    network->SetSendsBlocked(true);
    // The send is accepted while blocked and the error set afterwards, so the failure strikes in
    // Pump and can be reported only through the completion.
    ASSERT_TRUE(a.Send(message, sent.For(2)));
    network->SetSendsBlocked(false);
    network->SetSendError(10065);
    a.Pump();
    // The second pump shows that the failed send has left the queue and is not reported twice.
    a.Pump();
    ASSERT_EQ(sent.entries.size(), 1u);
    EXPECT_FALSE(sent.entries[0].ok);
    EXPECT_EQ(a.GetQueuedSends(), 0u);

    // Destroy abandons what is still queued: each completion runs once, with failure.
    network->SetSendError(0);
    network->SetSendsBlocked(true);
    ASSERT_TRUE(a.Send(message, sent.For(3)));
    NetMessage* into = pool.Lock(64);
    ASSERT_TRUE(a.RecvFrom(into, sent.For(4)));
    a.Destroy();
    ASSERT_EQ(sent.entries.size(), 3u);
    EXPECT_FALSE(sent.entries[1].ok);
    EXPECT_FALSE(sent.entries[2].ok);
    // Queued sends are abandoned before queued receives: entry 1 belongs to send 3 and entry 2 to
    // receive 4.
    EXPECT_EQ(sent.entries[2].user, 4u);
    pool.Release(message);
    pool.Release(into);
}

TEST(DGramSocket, LossTest) {
    nettest::ScopedClock clock;
    nettest::ScopedLossyNetwork network(3);
    MessagePool pool;
    pool.Init(64, 16, 0);
    DGramSocket a, b;
    ASSERT_TRUE(a.Create(Params(&pool)));
    ASSERT_TRUE(b.Create(Params(&pool)));
    // The first value is the percentage of sends to lose, the second that of receives.
    a.SetLossTest(100, 0);
    Completions sent;
    NetMessage* message = Message(pool, "lost", b.GetPort());
    // Ten sends pass through a queue of two because a lost send completes at once, with success,
    // and never queues. That also lets one message be reused each time.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(a.Send(message, sent.For(uint64_t(i))));
    EXPECT_EQ(sent.entries.size(), 10u);
    for (const Completions::Entry& entry : sent.entries) EXPECT_TRUE(entry.ok);
    EXPECT_EQ(network->GetInFlightCount(), 0u);

    a.SetLossTest(0, 0);
    ASSERT_TRUE(a.Send(message, sent.For(99)));
    b.SetLossTest(0, 250); // clamped to 100
    NetMessage* into = pool.Lock(64);
    // Receive loss shows up as a refusal by RecvFrom, so the same message stays with the test and
    // can be offered again.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(b.RecvFrom(into, sent.For(0)));
    pool.Release(into);
    pool.Release(message);
}

TEST(DGramSocket, CreationRules) {
    MessagePool pool;
    pool.Init(1100, 4, 0);
    DGramSocket socket;
    DGramSocketParams ipx = Params(&pool, kNetTransportIPX);
    ipx.m_MaxDatagram = 1024;
    EXPECT_FALSE(socket.Create(ipx)); // no IPX on this system
    ipx.m_MaxDatagram = 1025;
    EXPECT_FALSE(socket.Create(ipx));
    // From here each refused set starts from fresh parameters with one thing spoiled, so a refusal
    // can be traced to that value.
    DGramSocketParams params = Params(&pool);
    params.m_MaxDatagram = 0;
    EXPECT_FALSE(socket.Create(params));
    params = Params(nullptr);
    EXPECT_FALSE(socket.Create(params));
    params = Params(&pool);
    params.m_SocketSendQueue = 0;
    EXPECT_FALSE(socket.Create(params));
    params = Params(&pool, kNetTransportUDPOverlapped);
    params.m_SocketRecords = 0;
    EXPECT_FALSE(socket.Create(params));
    params = Params(&pool, kNetTransportNone);
    EXPECT_FALSE(socket.Create(params));
    // The same object is used after all the refusals, so a failed Create must leave it able to be
    // created.
    ASSERT_TRUE(socket.Create(Params(&pool)));
    EXPECT_FALSE(socket.Create(Params(&pool))); // one socket at a time
    EXPECT_NE(socket.GetPort(), 0);
    NetAddress local;
    EXPECT_TRUE(socket.GetLocalAddress(0, &local));
    EXPECT_EQ(local.GetPort(), socket.GetPort());
}

TEST(DGramSocket, HostNamesResolve) {
    uint8_t address[4] = {};
    ASSERT_TRUE(platform::ResolveHostIpv4("localhost", 0, address));
    EXPECT_EQ(address[0], 127);
    EXPECT_FALSE(platform::ResolveHostIpv4("", 0, address));
    // An index past the addresses found for the name must fail instead of wrapping to a valid one.
    EXPECT_FALSE(platform::ResolveHostIpv4("localhost", 1000, address));
}

TEST(DGramSocket, WinsockErrorNames) {
    struct Case {
        int code;
        const char* name;
    };
    // The unknown codes include direct neighbours of named ones: 10071 has a name and 10072 has
    // none, and likewise 10093 and 10094, 11015 and 11016.
    const Case kCases[] = {
        {10035, "WSAEWOULDBLOCK"},
        {11001, "WSAHOST_NOT_FOUND"},
        {10004, "WSAEINTR"},
        {10040, "WSAEMSGSIZE"},
        {10071, "WSAEREMOTE"},
        {10093, "WSANOTINITIALISED"},
        {10112, "WSAEREFUSED"},
        {11015, "WSA_QOS_GENERIC_ERROR"},
        {0, "Unknown Winsock Error."},
        {10072, "Unknown Winsock Error."},
        {10094, "Unknown Winsock Error."},
        {11016, "Unknown Winsock Error."},
    };
    for (const Case& c : kCases) {
        K_String name = WinsockErrorName(c.code);
        EXPECT_STREQ(name.GetNarrow(), c.name) << c.code;
    }
    // The sweep counts the named codes from 10000 to 11999, which catches a name lost or added
    // outside the table above.
    int named = 0;
    for (int code = 10000; code < 12000; ++code)
        if (std::strcmp(WinsockErrorNameNarrow(code), "Unknown Winsock Error.") != 0) ++named;
    EXPECT_EQ(named, 73);
}

} // namespace
