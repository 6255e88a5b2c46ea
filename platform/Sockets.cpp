/*
 * Sends and receives IPv4 UDP datagrams without waiting, looks up local and remote addresses, and
 * offers an in-memory network with deliberate faults in place of the real one. OpenUdpSocket asks
 * the installed provider, or the system one when none is set, for a UdpSocket that the caller
 * owns. Results are a SockStatus, and failures carry Winsock numbers translated from errno.
 * LossyTransport is such a provider: its endpoints hand datagrams to Send, which draws the faults
 * and puts copies on the wire with a delivery time, and Receive picks from the wire what is due.
 * Endpoints and transport point at each other, so whichever goes first unhooks itself from the
 * other.
 */
#include "platform/Sockets.h"

#include "platform/Clock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <random>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace sockets_internal {
namespace {

// The port is kept in host order and swapped here, while the four address bytes already stand in
// network order and are copied as they are. FromSockAddr does the reverse.
sockaddr_in ToSockAddr(const Ipv4Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.m_Port);
    std::memcpy(&address.sin_addr, endpoint.m_Address, 4);
    return address;
}

Ipv4Endpoint FromSockAddr(const sockaddr_in& address) {
    Ipv4Endpoint endpoint{};
    std::memcpy(endpoint.m_Address, &address.sin_addr, 4);
    endpoint.m_Port = ntohs(address.sin_port);
    return endpoint;
}

// Arrays for one recvmmsg call live on the stack: larger batches are split.
constexpr uint32_t kLargestRecvBatch = 64;

// Owns the descriptor and closes it when deleted. The calls pass MSG_DONTWAIT, so an empty queue
// or a full send buffer shows as WouldBlock rather than as a wait.
class PosixUdpSocket : public UdpSocket {
public:
    explicit PosixUdpSocket(int fd) : m_Fd(fd) {}
    ~PosixUdpSocket() override {
        shutdown(m_Fd, SHUT_RDWR);
        close(m_Fd);
    }

    SockStatus SendTo(const void* data, uint32_t length, const Ipv4Endpoint& to,
                      int* error) override {
        sockaddr_in address = ToSockAddr(to);
        for (;;) {
            // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE; the failure then comes back
            // through errno.
            ssize_t sent = sendto(m_Fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
            // A UDP datagram is handed over whole or not at all, so there is no partial count to
            // deal with, and a length of 0 is a valid send.
            if (sent >= 0) return SockStatus::Ok;
            // An interrupted call has sent nothing, so repeating it cannot duplicate the datagram.
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return SockStatus::WouldBlock;
            *error = SocketErrorFromErrno(errno);
            return SockStatus::Error;
        }
    }

    // recvmsg with MSG_TRUNC returns the datagram's real length, so a datagram that did not fit
    // is seen as such instead of arriving silently cut.
    SockStatus RecvFrom(void* buffer, uint32_t capacity, uint32_t* length, Ipv4Endpoint* from,
                        int* error) override {
        sockaddr_in address{};
        iovec piece{buffer, capacity};
        msghdr header{};
        header.msg_name = &address;
        header.msg_namelen = sizeof address;
        header.msg_iov = &piece;
        header.msg_iovlen = 1;
        for (;;) {
            ssize_t received = recvmsg(m_Fd, &header, MSG_DONTWAIT | MSG_TRUNC);
            if (received < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return SockStatus::WouldBlock;
                *error = SocketErrorFromErrno(errno);
                return SockStatus::Error;
            }
            // With a capacity of 512 and a datagram of 600 bytes, received is 600 and the call
            // reports an error. The datagram is gone from the queue by then, so the next call goes
            // on with the following one; length and from are left unwritten.
            if (uint64_t(received) > capacity || (header.msg_flags & MSG_TRUNC)) {
                *error = kSockErrorMsgSize;
                return SockStatus::Error;
            }
            *length = uint32_t(received);
            *from = FromSockAddr(address);
            return SockStatus::Ok;
        }
    }

    // recvmmsg with MSG_TRUNC sets each message's real length, so a datagram that did not fit is
    // seen as such, as in RecvFrom.
    uint32_t RecvBatch(RecvSlot* slots, uint32_t count, SockStatus* status, int* error) override {
        // A request for 100 slots is handled as one for 64. The slots from 64 on stay untouched,
        // and the status below is judged against the lowered count.
        if (count > kLargestRecvBatch) count = kLargestRecvBatch;
        sockaddr_in addresses[kLargestRecvBatch];
        iovec pieces[kLargestRecvBatch];
        mmsghdr headers[kLargestRecvBatch];
        // Each header points into the two arrays beside it and into the caller's buffer, so entry
        // i of all three belongs to slot i. The kernel overwrites the name length, which is why it
        // is set anew for each call.
        for (uint32_t i = 0; i < count; ++i) {
            addresses[i] = sockaddr_in{};
            pieces[i] = iovec{slots[i].m_pBuffer, slots[i].m_Capacity};
            headers[i] = mmsghdr{};
            headers[i].msg_hdr.msg_name = &addresses[i];
            headers[i].msg_hdr.msg_namelen = sizeof addresses[i];
            headers[i].msg_hdr.msg_iov = &pieces[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        int received;
        do {
            received = recvmmsg(m_Fd, headers, count, MSG_DONTWAIT | MSG_TRUNC, nullptr);
        } while (received < 0 && errno == EINTR);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                *status = SockStatus::WouldBlock;
                return 0;
            }
            *error = SocketErrorFromErrno(errno);
            *status = SockStatus::Error;
            return 0;
        }
        // Only the slots that got a datagram are written. One that was too large still counts in
        // the return value, so a caller has to look at each slot's own status before using its
        // bytes.
        for (int i = 0; i < received; ++i) {
            RecvSlot& slot = slots[i];
            if (headers[i].msg_len > slot.m_Capacity ||
                (headers[i].msg_hdr.msg_flags & MSG_TRUNC)) {
                slot.m_Status = SockStatus::Error;
                slot.m_Error = kSockErrorMsgSize;
                slot.m_Length = 0;
                continue;
            }
            slot.m_Status = SockStatus::Ok;
            slot.m_Error = 0;
            slot.m_Length = headers[i].msg_len;
            slot.m_From = FromSockAddr(addresses[i]);
        }
        // An error after the first datagram comes back from the next call.
        *status = uint32_t(received) < count ? SockStatus::WouldBlock : SockStatus::Ok;
        // With 64 slots, 10 datagrams give WouldBlock and a return of 10: the queue ran dry, but
        // those 10 must still be handled. A full 64 give Ok, meaning that more may be waiting.
        return uint32_t(received);
    }

    // Asks the kernel rather than remembering the port from the opening, because a socket opened
    // with port 0 gets its number in bind.
    int GetLocalPort(uint16_t* port, int* error) override {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        if (getsockname(m_Fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            *error = SocketErrorFromErrno(errno);
            return 0;
        }
        *port = ntohs(address.sin_port);
        return 1;
    }

private:
    int m_Fd;
};

class SystemSockets : public SocketProvider {
public:
    // Port 0 lets the kernel choose one. The result is allocated with new and belongs to the
    // caller; null means failure, with the reason in error.
    UdpSocket* OpenUdp(uint16_t port, uint32_t bufferBytes, int* error) override {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
        if (fd < 0) {
            *error = SocketErrorFromErrno(errno);
            return nullptr;
        }
        int on = 1;
        // The socket option takes an int, so a request above 0x7fffffff is lowered to that value
        // instead of turning negative.
        int size = int(std::min<uint32_t>(bufferBytes, 0x7fffffff));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        // Without SO_BROADCAST the kernel refuses sends to the broadcast address. The chain stops
        // at the first failure, so errno still belongs to that call.
        if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0 ||
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0 ||
            bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            *error = SocketErrorFromErrno(errno);
            // Closed only after errno has been translated, since close may change it.
            close(fd);
            return nullptr;
        }
        return new PosixUdpSocket(fd);
    }
};

SystemSockets g_SystemSockets;
// Null stands for g_SystemSockets. The pointer is atomic, but nothing here keeps the provider
// alive, so it must outlive its time as the installed one.
std::atomic<SocketProvider*> g_Provider{nullptr};

struct LocalAddress {
    int loopback;
    unsigned index;
    uint8_t bytes[4];
};

} // namespace
} // namespace sockets_internal

// Translates errno into Winsock numbering, for example ENETDOWN into 10050. Several errno values
// may share a result, as EPERM and EACCES do. EWOULDBLOCK needs no case because it equals EAGAIN
// on Linux, where a second label would not compile.
int SocketErrorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case EINTR:
        return 10004;
    case EBADF:
        return 10009;
    case EACCES:
        return 10013;
    case EPERM:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
        return 10024;
    case ENFILE:
        return 10024;
    case EAGAIN:
        return kSockErrorWouldBlock;
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return kSockErrorMsgSize;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EPFNOSUPPORT:
        return 10046;
    case EAFNOSUPPORT:
        return kSockErrorAfNoSupport;
    case EADDRINUSE:
        return kSockErrorAddrInUse;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return kSockErrorNetUnreach;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
        return 10054;
    case ENOBUFS:
        return kSockErrorNoBufs;
    case ENOMEM:
        return kSockErrorNoBufs;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ESHUTDOWN:
        return 10058;
    case ETOOMANYREFS:
        return 10059;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case ELOOP:
        return 10062;
    case ENAMETOOLONG:
        return 10063;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    case ENOTEMPTY:
        return 10066;
    case EUSERS:
        return 10068;
    case EDQUOT:
        return 10069;
    case ESTALE:
        return 10070;
    case EREMOTE:
        return 10071;
    default:
        // An errno without a counterpart gives 0, so failure has to be told from the status or
        // return value and not from a nonzero number.
        return 0;
    }
}

// Fallback for sockets without a batch call of their own, such as the LossyTransport endpoints:
// one RecvFrom per slot. With 8 slots and 3 datagrams waiting, the second too large, it returns 3
// with WouldBlock, and slot 1 holds the size error.
uint32_t UdpSocket::RecvBatch(RecvSlot* slots, uint32_t count, SockStatus* status, int* error) {
    for (uint32_t i = 0; i < count; ++i) {
        RecvSlot& slot = slots[i];
        slot.m_Length = 0;
        slot.m_Error = 0;
        slot.m_Status =
            RecvFrom(slot.m_pBuffer, slot.m_Capacity, &slot.m_Length, &slot.m_From, &slot.m_Error);
        if (slot.m_Status == SockStatus::Ok) continue;
        // A datagram that is too large spoils only its own slot; the ones behind it can still be
        // read.
        if (slot.m_Status == SockStatus::Error && slot.m_Error == kSockErrorMsgSize) continue;
        *status = slot.m_Status;
        *error = slot.m_Error;
        // Slot i holds the result that ended the loop and is not counted. Even with status Error,
        // the i slots before it are filled and must be handled.
        return i;
    }
    *status = SockStatus::Ok;
    return count;
}

// Returns the previous provider so that a caller can put it back; null brings the system sockets
// back. Sockets already open keep working with the provider that made them.
SocketProvider* SetSocketProvider(SocketProvider* provider) {
    return sockets_internal::g_Provider.exchange(provider);
}

UdpSocket* OpenUdpSocket(uint16_t port, uint32_t bufferBytes, int* error) {
    SocketProvider* provider = sockets_internal::g_Provider.load();
    if (!provider) provider = &sockets_internal::g_SystemSockets;
    return provider->OpenUdp(port, bufferBytes, error);
}

void DottedTextToIpv4(const char* text, uint8_t address[4]) {
    in_addr_t value = inet_addr(text ? text : "");
    std::memcpy(address, &value, 4);
}

// Lists the IPv4 addresses of interfaces that are up and returns the one at the given position, or
// 0 past the end with address unchanged. The list is built anew on each call, so positions can
// shift when interfaces come or go.
int GetLocalIpv4Address(uint32_t index, uint8_t address[4]) {
    using sockets_internal::LocalAddress;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    std::vector<LocalAddress> found;
    for (ifaddrs* at = list; at; at = at->ifa_next) {
        // An interface may be listed without an address, so the null test has to come before the
        // family is read.
        if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET) continue;
        if (!(at->ifa_flags & IFF_UP)) continue;
        LocalAddress entry{};
        entry.loopback = (at->ifa_flags & IFF_LOOPBACK) ? 1 : 0;
        entry.index = if_nametoindex(at->ifa_name);
        std::memcpy(entry.bytes, &reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr, 4);
        found.push_back(entry);
    }
    // The entries hold copies of the address bytes, so the system's list can go before the
    // sorting.
    freeifaddrs(list);
    // Loopback goes last, so index 0 is a loopback address only when nothing else is up. Interface
    // number and then address bytes settle the rest, which makes the order independent of how
    // getifaddrs lists them.
    std::sort(found.begin(), found.end(), [](const LocalAddress& a, const LocalAddress& b) {
        if (a.loopback != b.loopback) return a.loopback < b.loopback;
        if (a.index != b.index) return a.index < b.index;
        return std::memcmp(a.bytes, b.bytes, 4) < 0;
    });
    if (index >= found.size()) return 0;
    std::memcpy(address, found[index].bytes, 4);
    return 1;
}

// Returns the IPv4 address at position index among the resolver's answers, or 0 with address
// unchanged when the name is empty, does not resolve or has too few addresses. The lookup can
// block while a name server is asked.
int ResolveHostIpv4(const char* name, uint32_t index, uint8_t address[4]) {
    if (!name || !name[0]) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type,
    // which would throw off the index.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0) return 0;
    int found = 0;
    uint32_t at = 0;
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
        // The counter moves only for usable IPv4 entries: with index 1 the first is passed over
        // and the second is taken.
        if (at++ != index) continue;
        std::memcpy(address, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
        found = 1;
        break;
    }
    freeaddrinfo(list);
    return found;
}

void MakeRandomNode(uint8_t node[6]) {
    // A failed or short read falls through to random_device, which then overwrites all six bytes.
    if (getrandom(node, 6, 0) == 6) return;
    std::random_device device;
    for (int i = 0; i < 6; ++i) node[i] = uint8_t(device());
}

// ---------------------------------------------------------------------------------------------
// LossyTransport

class LossyTransport::Endpoint : public UdpSocket {
public:
    // Registers nothing itself: OpenUdp enters the new endpoint in the transport's table, and the
    // destructor takes it out again through Close unless the transport has gone first.
    Endpoint(LossyTransport* network, uint16_t port) : m_pNetwork(network), m_Port(port) {}
    ~Endpoint() override {
        if (m_pNetwork) m_pNetwork->Close(*this);
    }

    SockStatus SendTo(const void* data, uint32_t length, const Ipv4Endpoint& to,
                      int* error) override {
        if (!m_pNetwork) {
            *error = 10050; // WSAENETDOWN: the network went away under the socket
            return SockStatus::Error;
        }
        return m_pNetwork->Send(*this, data, length, to, error);
    }
    SockStatus RecvFrom(void* buffer, uint32_t capacity, uint32_t* length, Ipv4Endpoint* from,
                        int* error) override {
        if (!m_pNetwork) {
            *error = 10050;
            return SockStatus::Error;
        }
        return m_pNetwork->Receive(*this, buffer, capacity, length, from, error);
    }
    int GetLocalPort(uint16_t* port, int*) override {
        *port = m_Port;
        return 1;
    }

    LossyTransport* m_pNetwork;
    uint16_t m_Port;
};

LossyTransport::LossyTransport(uint32_t seed) : m_Random(seed) {}

LossyTransport::~LossyTransport() {
    // The endpoints belong to whoever opened them and are not deleted here. Clearing the pointer
    // makes their later calls fail with 10050 and keeps their destructors from reaching into the
    // dead transport.
    for (auto& entry : m_Endpoints) entry.second->m_pNetwork = nullptr;
}

UdpSocket* LossyTransport::OpenUdp(uint16_t port, uint32_t, int* error) {
    if (port == 0) {
        // The ports 49152 to 65535 number 16384, so the bound ends the search after one full
        // round. If all are taken, the check further down refuses the port as in use.
        for (uint32_t tries = 0; tries < 16384 && m_Endpoints.count(m_NextPort); ++tries)
            m_NextPort = uint16_t(m_NextPort == 65535 ? 49152 : m_NextPort + 1);
        port = m_NextPort;
        m_NextPort = uint16_t(m_NextPort == 65535 ? 49152 : m_NextPort + 1);
    }
    if (m_Endpoints.count(port)) {
        *error = kSockErrorAddrInUse;
        return nullptr;
    }
    Endpoint* endpoint = new Endpoint(this, port);
    m_Endpoints[port] = endpoint;
    return endpoint;
}

// Goes straight to the wire: no loss, cut link, truncation or delay applies, the sent counter does
// not move, and the sender may be any address.
void LossyTransport::Inject(const Ipv4Endpoint& from, uint16_t toPort, const void* data,
                            uint32_t length) {
    Put(from, toPort, static_cast<const uint8_t*>(data), length, 0);
}

// Gives 0 to 99, so a comparison with "<" never hits at 0 percent and always hits at 100. Each
// call uses up a random number even at 0 percent, so adding or moving a call changes the faults
// drawn afterwards.
uint32_t LossyTransport::Percent() {
    return uint32_t(m_Random() % 100);
}

uint32_t LossyTransport::DrawDelay() {
    uint32_t low = m_Faults.m_MinDelayMs;
    uint32_t high = std::max(low, m_Faults.m_MaxDelayMs);
    // With a minimum of 20 and a maximum of 50 this is 20 plus 0 to 30. A maximum below the
    // minimum counts as equal to it. The sum is done in 64 bits because a span of 0xffffffff plus
    // one would wrap to 0 in 32 bits and divide by zero.
    uint32_t delay = low + uint32_t(m_Random() % (uint64_t(high - low) + 1));
    if (Percent() < m_Faults.m_ReorderPercent) {
        // Nothing is swapped directly: the extra delay lets datagrams sent later fall due earlier,
        // and Receive goes by due time. The extra may come out as 0 and is counted all the same.
        delay += uint32_t(m_Random() % (uint64_t(m_Faults.m_ReorderSpreadMs) + 1));
        ++m_Counters.m_Reordered;
    }
    return delay;
}

SockStatus LossyTransport::Send(Endpoint& from, const void* data, uint32_t length,
                                const Ipv4Endpoint& to, int* error) {
    // A forced error comes before a forced block, and both return before any counting or random
    // draw, so refused sends do not disturb the sequence of faults.
    if (m_SendError) {
        *error = m_SendError;
        return SockStatus::Error;
    }
    if (m_SendsBlocked) return SockStatus::WouldBlock;
    ++m_Counters.m_Sent;
    // Only this machine is on the wire: anything addressed elsewhere is lost, as on a network
    // without that host.
    bool local = to.m_Address[0] == 127 || (to.m_Address[0] == 255 && to.m_Address[1] == 255 &&
                                            to.m_Address[2] == 255 && to.m_Address[3] == 255);
    // The tests run left to right and stop at the first hit, so a datagram for a foreign host or a
    // cut link uses no random number. The sender still gets Ok, since UDP does not report a loss
    // on the way.
    if (!local || m_CutLinks.count({from.m_Port, to.m_Port}) ||
        Percent() < m_Faults.m_DropPercent) {
        ++m_Counters.m_Dropped;
        return SockStatus::Ok;
    }
    Ipv4Endpoint source{{127, 0, 0, 1}, from.m_Port};
    auto other = m_Sources.find(from.m_Port);
    if (other != m_Sources.end()) source = other->second;
    int copies = 1;
    if (Percent() < m_Faults.m_DuplicatePercent) {
        copies = 2;
        ++m_Counters.m_Duplicated;
    }
    // Each copy draws its own truncation and delay, so a duplicate can overtake the first copy or
    // differ from it in length.
    for (int copy = 0; copy < copies; ++copy) {
        uint32_t kept = length;
        if (length > 1 && Percent() < m_Faults.m_TruncatePercent) {
            // A length of 10 leaves 1 to 9 bytes. The test for more than one byte also keeps the
            // divisor above 0. The receiver gets the rest as an ordinary shorter datagram, not as
            // a size error.
            kept = 1 + uint32_t(m_Random() % (length - 1));
            ++m_Counters.m_Truncated;
        }
        Put(source, to.m_Port, static_cast<const uint8_t*>(data), kept, DrawDelay());
    }
    return SockStatus::Ok;
}

// Works in one direction only; cutting both ways takes two calls. Datagrams already on the wire
// still arrive, because the cut is checked in Send.
void LossyTransport::SetLinkCut(uint16_t fromPort, uint16_t toPort, bool cut) {
    if (cut) m_CutLinks.insert({fromPort, toPort});
    else m_CutLinks.erase({fromPort, toPort});
}

// Changes the sender that receivers see for datagrams from this port. It is stored by port and
// outlasts the socket. A reply to such an address passes Send only if it begins with 127;
// otherwise it is lost.
void LossyTransport::SetSourceAddress(uint16_t port, const uint8_t address[4]) {
    m_Sources[port] = Ipv4Endpoint{{address[0], address[1], address[2], address[3]}, port};
}

void LossyTransport::Put(const Ipv4Endpoint& from, uint16_t toPort, const uint8_t* data,
                         uint32_t length, uint32_t delay) {
    Datagram datagram;
    datagram.m_DeliverAt = ReadMilliseconds() + delay;
    datagram.m_Order = m_NextOrder++;
    datagram.m_ToPort = toPort;
    datagram.m_From = from;
    // The bytes are copied, so the sender may reuse its buffer at once and each duplicate has its
    // own.
    datagram.m_Bytes.assign(data, data + length);
    m_Wire.push_back(std::move(datagram));
}

// The datagram due first (delivery time, then the order it was put on the wire); times are
// compared as signed differences so that the wrap of the millisecond counter changes nothing.
SockStatus LossyTransport::Receive(Endpoint& to, void* buffer, uint32_t capacity, uint32_t* length,
                                   Ipv4Endpoint* from, int* error) {
    uint32_t now = ReadMilliseconds();
    size_t best = m_Wire.size();
    for (size_t i = 0; i < m_Wire.size(); ++i) {
        const Datagram& datagram = m_Wire[i];
        // With now at 0xfffffff0 and a delivery time of 5 past the wrap, the difference is -21, so
        // the datagram waits another 21 ms. This holds as long as the times compared lie less than
        // 2^31 ms apart.
        if (datagram.m_ToPort != to.m_Port || int32_t(now - datagram.m_DeliverAt) < 0) continue;
        if (best == m_Wire.size()) {
            best = i;
            continue;
        }
        int32_t earlier = int32_t(datagram.m_DeliverAt - m_Wire[best].m_DeliverAt);
        if (earlier < 0 || (earlier == 0 && datagram.m_Order < m_Wire[best].m_Order)) best = i;
    }
    if (best == m_Wire.size()) return SockStatus::WouldBlock;
    // Taken off the wire before the size check, so a datagram too large for the buffer is used up,
    // as with a system socket, and is not counted as delivered.
    Datagram datagram = std::move(m_Wire[best]);
    m_Wire.erase(m_Wire.begin() + std::ptrdiff_t(best));
    if (datagram.m_Bytes.size() > capacity) {
        *error = kSockErrorMsgSize;
        return SockStatus::Error;
    }
    if (!datagram.m_Bytes.empty())
        std::memcpy(buffer, datagram.m_Bytes.data(), datagram.m_Bytes.size());
    *length = uint32_t(datagram.m_Bytes.size());
    *from = datagram.m_From;
    ++m_Counters.m_Delivered;
    return SockStatus::Ok;
}

// Datagrams still on their way to a closed port are lost; a socket bound to the port later
// must not receive them.
void LossyTransport::Close(Endpoint& endpoint) {
    // Frees the port for a new OpenUdp. Cut links and source addresses set for the port stay in
    // force.
    m_Endpoints.erase(endpoint.m_Port);
    m_Wire.erase(std::remove_if(m_Wire.begin(), m_Wire.end(),
                                [&](const Datagram& d) { return d.m_ToPort == endpoint.m_Port; }),
                 m_Wire.end());
}

} // namespace platform
