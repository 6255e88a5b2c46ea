#pragma once
// Datagram sockets for the network layer: non-blocking IPv4 UDP, polled by the thread that owns
// the socket (no readiness windows, no completion threads), and LossyTransport, an in-process
// network behind the same interface that drops, duplicates, reorders, delays and truncates
// datagrams for fault tests. Also the machine's own IPv4 addresses and host-name lookups.
// Errors are reported as Windows Sockets error numbers, which the network layer logs by name.
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace platform {

constexpr int kSockErrorWouldBlock = 10035;  // WSAEWOULDBLOCK
constexpr int kSockErrorMsgSize = 10040;     // WSAEMSGSIZE
constexpr int kSockErrorAddrInUse = 10048;   // WSAEADDRINUSE
constexpr int kSockErrorNetUnreach = 10051;  // WSAENETUNREACH
constexpr int kSockErrorNoBufs = 10055;      // WSAENOBUFS
constexpr int kSockErrorAfNoSupport = 10047; // WSAEAFNOSUPPORT

// The Windows Sockets number of an errno value; 0 for values without one (logged as unknown).
int SocketErrorFromErrno(int errnoValue);

// An IPv4 address as four bytes in network order and a port in host order.
struct Ipv4Endpoint {
    uint8_t m_Address[4];
    uint16_t m_Port;
};

enum class SockStatus { Ok, WouldBlock, Error };

// One buffer of a batch receive and what arrived in it.
struct RecvSlot {
    void* m_pBuffer;
    uint32_t m_Capacity;
    uint32_t m_Length;   // out
    Ipv4Endpoint m_From; // out
    SockStatus m_Status; // out: Ok, or Error with m_Error (kSockErrorMsgSize: did not fit)
    int m_Error;
};

// One bound, non-blocking UDP socket. Owned by whoever opened it; delete closes it.
class UdpSocket {
public:
    virtual ~UdpSocket() = default;
    // One whole datagram; *error is set with Error.
    virtual SockStatus SendTo(const void* data, uint32_t length, const Ipv4Endpoint& to,
                              int* error) = 0;
    // One datagram into the buffer. A datagram longer than the capacity is consumed and
    // reported as Error with kSockErrorMsgSize (the kernel would cut it silently otherwise).
    virtual SockStatus RecvFrom(void* buffer, uint32_t capacity, uint32_t* length,
                                Ipv4Endpoint* from, int* error) = 0;
    // Up to count waiting datagrams, one per slot in arrival order, in one call where the system
    // has one; returns the slots filled. A datagram longer than its slot is consumed and its
    // slot marked as RecvFrom would report it. Fewer slots than count filled means the socket had
    // no more (*status WouldBlock) or failed (*status Error, *error set); else *status is Ok.
    virtual uint32_t RecvBatch(RecvSlot* slots, uint32_t count, SockStatus* status, int* error);
    virtual int GetLocalPort(uint16_t* port, int* error) = 0; // 1 ok, 0 failed
};

// Where new UDP sockets come from: the system, or an in-process network for tests.
class SocketProvider {
public:
    virtual ~SocketProvider() = default;
    // Bound to the wildcard address and the port (0: any), broadcast permitted, both socket
    // buffers set to bufferBytes. Null with *error set when any step fails.
    virtual UdpSocket* OpenUdp(uint16_t port, uint32_t bufferBytes, int* error) = 0;
};

// Installs a provider (null: the system's sockets) and returns the previous one, null for the
// system's. The caller keeps the provider alive while it is installed and while its sockets live.
SocketProvider* SetSocketProvider(SocketProvider* provider);
UdpSocket* OpenUdpSocket(uint16_t port, uint32_t bufferBytes, int* error);

// The system's dotted-address conversion (inet_addr): a failure gives 255.255.255.255, exactly
// what the broadcast text gives too.
void DottedTextToIpv4(const char* text, uint8_t address[4]);

// The machine's IPv4 addresses of interfaces that are up, in a stable order: the others by
// interface index and address first, loopback addresses last. 1 and the address when there are
// more than index addresses.
int GetLocalIpv4Address(uint32_t index, uint8_t address[4]);

// The index-th IPv4 address of a host name (getaddrinfo, in its order); 1 when found.
int ResolveHostIpv4(const char* name, uint32_t index, uint8_t address[4]);

// Six fresh random bytes (the node part of a new unique id).
void MakeRandomNode(uint8_t node[6]);

// An in-process network on 127.0.0.1. Every socket opened while it is the provider binds a
// port of its own; datagrams travel through one queue with the configured faults, each draw
// from one seeded generator, and arrive when the installed clock (ReadMilliseconds) reaches
// their delivery time. One thread only.
class LossyTransport : public SocketProvider {
public:
    struct Faults {
        uint32_t m_DropPercent = 0;
        uint32_t m_DuplicatePercent = 0;
        uint32_t m_ReorderPercent = 0;  // these get an extra delay of up to m_ReorderSpreadMs
        uint32_t m_TruncatePercent = 0; // these lose 1 .. length - 1 bytes at the end
        uint32_t m_MinDelayMs = 0;
        uint32_t m_MaxDelayMs = 0;
        uint32_t m_ReorderSpreadMs = 50;
    };
    struct Counters {
        uint64_t m_Sent = 0;
        uint64_t m_Dropped = 0;
        uint64_t m_Duplicated = 0;
        uint64_t m_Reordered = 0;
        uint64_t m_Truncated = 0;
        uint64_t m_Delivered = 0;
    };

    explicit LossyTransport(uint32_t seed);
    ~LossyTransport() override;
    LossyTransport(const LossyTransport&) = delete;
    LossyTransport& operator=(const LossyTransport&) = delete;

    UdpSocket* OpenUdp(uint16_t port, uint32_t bufferBytes, int* error) override;

    void SetFaults(const Faults& faults) { m_Faults = faults; }
    // Every send answers WouldBlock while set (a full socket buffer).
    void SetSendsBlocked(bool blocked) { m_SendsBlocked = blocked; }
    // Every send fails with this error while it is not 0 (a refusing socket).
    void SetSendError(int error) { m_SendError = error; }
    // Datagrams from the socket bound at fromPort to the one at toPort are lost while set (one
    // way: the other direction still arrives).
    void SetLinkCut(uint16_t fromPort, uint16_t toPort, bool cut);
    // Datagrams sent from the socket bound at port come from this loopback address (127.x.y.z)
    // instead of 127.0.0.1: another host for the receiver, still reached by the port alone.
    void SetSourceAddress(uint16_t port, const uint8_t address[4]);
    // A datagram on the wire from any address to the socket bound at toPort, past the faults.
    void Inject(const Ipv4Endpoint& from, uint16_t toPort, const void* data, uint32_t length);
    // Datagrams on the wire, not yet received.
    uint32_t GetInFlightCount() const { return uint32_t(m_Wire.size()); }
    const Counters& GetCounters() const { return m_Counters; }

private:
    class Endpoint;
    struct Datagram {
        uint32_t m_DeliverAt;
        uint64_t m_Order;
        uint16_t m_ToPort;
        Ipv4Endpoint m_From;
        std::vector<uint8_t> m_Bytes;
    };

    SockStatus Send(Endpoint& from, const void* data, uint32_t length, const Ipv4Endpoint& to,
                    int* error);
    SockStatus Receive(Endpoint& to, void* buffer, uint32_t capacity, uint32_t* length,
                       Ipv4Endpoint* from, int* error);
    void Close(Endpoint& endpoint);
    void Put(const Ipv4Endpoint& from, uint16_t toPort, const uint8_t* data, uint32_t length,
             uint32_t delay);
    uint32_t Percent();
    uint32_t DrawDelay();

    std::mt19937 m_Random;
    Faults m_Faults;
    Counters m_Counters;
    bool m_SendsBlocked = false;
    int m_SendError = 0;
    std::set<std::pair<uint16_t, uint16_t>> m_CutLinks;
    std::map<uint16_t, Ipv4Endpoint> m_Sources; // by port
    uint16_t m_NextPort = 49152;
    uint64_t m_NextOrder = 0;
    std::map<uint16_t, Endpoint*> m_Endpoints;
    std::vector<Datagram> m_Wire;
};

} // namespace platform
