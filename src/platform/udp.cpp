// POSIX sockets and the in-memory network behind the datagram table.
#include "platform/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/alloc.h"

// A closed socket (null ops) fails with EBADF instead of calling through.
int udp_send(udp_socket& s, const udp_address& to, const uint8_t* data, size_t length)
{
    return s.ops ? s.ops->send(s.impl, to, data, length) : EBADF;
}

// A closed socket returns -1, the same result as when nothing is waiting.
long udp_receive(udp_socket& s, uint8_t* buffer, size_t capacity, udp_address& from)
{
    return s.ops ? s.ops->receive(s.impl, buffer, capacity, from) : -1;
}

// Resets the socket to closed, so a second call finds null ops and does nothing.
void udp_close(udp_socket& s)
{
    if (s.ops)
        s.ops->close(s.impl);
    s = {};
}

namespace {

// Converts host byte order into the network order that sockaddr_in needs, for example
// htonl(0x7f000001) for 127.0.0.1.
sockaddr_in to_sockaddr(const udp_address& a)
{
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(a.ip);
    sa.sin_port = htons(a.port);
    return sa;
}

int posix_send(void* impl, const udp_address& to, const uint8_t* data, size_t length)
{
    sockaddr_in sa = to_sockaddr(to);
    // The descriptor is stored as an integer directly in impl, not behind a pointer.
    int fd = int(reinterpret_cast<intptr_t>(impl));
    if (sendto(fd, data, length, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0)
        return errno;
    return 0;
}

long posix_receive(void* impl, uint8_t* buffer, size_t capacity, udp_address& from)
{
    int fd = int(reinterpret_cast<intptr_t>(impl));
    for (;;) {
        sockaddr_in sa = {};
        socklen_t size = sizeof sa;
        // MSG_TRUNC: a datagram longer than the buffer is cut, not left behind.
        ssize_t n = recvfrom(fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sa), &size);
        if (n < 0) {
            // A refused earlier send reports here on Linux; the next datagram may wait behind it.
            if (errno == ECONNREFUSED || errno == EINTR)
                continue;
            // Any other error returns -1, including EAGAIN on this non-blocking socket when
            // nothing waits.
            return -1;
        }
        from.ip = ntohl(sa.sin_addr.s_addr);
        from.port = ntohs(sa.sin_port);
        // With MSG_TRUNC, recvfrom returns the datagram's full length even when it was cut, so the
        // result is clamped: a 1500-byte datagram read into a 512-byte buffer returns 512.
        return long(size_t(n) < capacity ? size_t(n) : capacity);
    }
}

void posix_close(void* impl) { close(int(reinterpret_cast<intptr_t>(impl))); }

constexpr udp_ops posix_ops = {posix_send, posix_receive, posix_close};

} // namespace

int udp_open(udp_socket& s, const udp_address& bind_to)
{
    s = {};
    // Non-blocking, so receive never stalls the caller; close-on-exec keeps the descriptor out of
    // child processes.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    sockaddr_in sa = to_sockaddr(bind_to);
    socklen_t size = sizeof sa;
    // getsockname reads back the address actually bound, so a request for port 0 leaves the port
    // the system chose in s.local.
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &size) != 0) {
        // errno is saved first because close may overwrite it.
        int e = errno;
        close(fd);
        return e;
    }
    s.ops = &posix_ops;
    s.impl = reinterpret_cast<void*>(intptr_t(fd));
    s.local.ip = ntohl(sa.sin_addr.s_addr);
    s.local.port = ntohs(sa.sin_port);
    return 0;
}

bool udp_resolve(const char* host, uint32_t& ip)
{
    in_addr a;
    // A dotted quad is parsed directly, with no name lookup.
    if (inet_pton(AF_INET, host, &a) == 1) {
        ip = ntohl(a.s_addr);
        return true;
    }
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list)
        return false;
    // Only the first address in the list is used.
    ip = ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(list);
    return true;
}

void udp_address_text(const udp_address& a, char* out, size_t size)
{
    snprintf(out, size, "%u.%u.%u.%u:%u", a.ip >> 24, (a.ip >> 16) & 255, (a.ip >> 8) & 255, a.ip & 255,
             unsigned(a.port));
}

void udp_error_name(int error, char* out, size_t size)
{
    struct named {
        int code;
        const char* name;
    };
    static constexpr named names[] = {
        {EACCES, "EACCES"},         {EADDRINUSE, "EADDRINUSE"},     {EADDRNOTAVAIL, "EADDRNOTAVAIL"},
        {EAFNOSUPPORT, "EAFNOSUPPORT"}, {EAGAIN, "EAGAIN"},         {EBADF, "EBADF"},
        {ECONNREFUSED, "ECONNREFUSED"}, {ECONNRESET, "ECONNRESET"}, {EDESTADDRREQ, "EDESTADDRREQ"},
        {EHOSTUNREACH, "EHOSTUNREACH"}, {EINTR, "EINTR"},           {EINVAL, "EINVAL"},
        {EMFILE, "EMFILE"},         {EMSGSIZE, "EMSGSIZE"},         {ENETDOWN, "ENETDOWN"},
        {ENETUNREACH, "ENETUNREACH"}, {ENFILE, "ENFILE"},           {ENOBUFS, "ENOBUFS"},
        {ENOMEM, "ENOMEM"},         {ENOTSOCK, "ENOTSOCK"},         {EPERM, "EPERM"},
    };
    for (const named& n : names)
        if (n.code == error) {
            snprintf(out, size, "%s", n.name);
            return;
        }
    // Codes missing from the table are printed as decimal numbers.
    snprintf(out, size, "%d", error);
}

// --- the in-memory network ---

namespace {

// One queued datagram, allocated as a single block with its bytes after the header in the flexible
// array.
struct memory_datagram {
    memory_datagram* next;
    udp_address from;
    size_t length;
    uint8_t bytes[];
};

// first and last form a FIFO queue; net becomes null when the network is destroyed while the
// socket is still open.
struct memory_endpoint {
    udp_memory_net* net;
    udp_address address;
    memory_datagram *first, *last;
    memory_endpoint* next; // the network's list
};

} // namespace

// endpoints is a singly linked list with the newest first; next_port is the next candidate for
// automatic ports; queued is the total payload bytes waiting.
struct udp_memory_net {
    memory_endpoint* endpoints;
    uint16_t next_port;
    size_t queued;
};

udp_memory_net* udp_memory_create()
{
    auto* n = static_cast<udp_memory_net*>(alloc_or_die(sizeof(udp_memory_net)));
    *n = {nullptr, 40000, 0};
    return n;
}

void udp_memory_destroy(udp_memory_net* n)
{
    if (!n)
        return;
    // Endpoints still open belong to their sockets; they only lose the network.
    for (memory_endpoint* e = n->endpoints; e; e = e->next)
        e->net = nullptr;
    // Datagrams still queued stay with their endpoints and are freed when those sockets close.
    free_tracked(n);
}

size_t udp_memory_queued_bytes(const udp_memory_net& n) { return n.queued; }

namespace {

memory_endpoint* find_endpoint(udp_memory_net& n, const udp_address& a)
{
    for (memory_endpoint* e = n.endpoints; e; e = e->next)
        if (e->address == a)
            return e;
    return nullptr;
}

int memory_send(void* impl, const udp_address& to, const uint8_t* data, size_t length)
{
    auto* self = static_cast<memory_endpoint*>(impl);
    if (!self->net)
        return ENETDOWN;
    // 65507 is the largest UDP payload over IPv4 (65535 minus the 20-byte IP header and the 8-byte
    // UDP header), so the same sizes fail as on a real socket.
    if (length > 65507)
        return EMSGSIZE;
    memory_endpoint* target = find_endpoint(*self->net, to);
    if (!target)
        return 0; // nobody listens: lost, as on a real network
    auto* d = static_cast<memory_datagram*>(alloc(sizeof(memory_datagram) + length));
    if (!d)
        return ENOBUFS;
    d->next = nullptr;
    d->from = self->address;
    d->length = length;
    if (length)
        memcpy(d->bytes, data, length);
    // Appending at the tail keeps datagrams in the order they were sent.
    if (target->last)
        target->last->next = d;
    else
        target->first = d;
    target->last = d;
    // queued counts payload bytes only, not the datagram headers.
    self->net->queued += length;
    return 0;
}

long memory_receive(void* impl, uint8_t* buffer, size_t capacity, udp_address& from)
{
    auto* self = static_cast<memory_endpoint*>(impl);
    memory_datagram* d = self->first;
    if (!d)
        return -1;
    self->first = d->next;
    if (!self->first)
        self->last = nullptr;
    // A longer datagram is cut to capacity and its rest discarded, but its whole length still
    // leaves queued.
    size_t n = d->length < capacity ? d->length : capacity;
    if (n)
        memcpy(buffer, d->bytes, n);
    from = d->from;
    if (self->net)
        self->net->queued -= d->length;
    free_tracked(d);
    return long(n);
}

void memory_close(void* impl)
{
    auto* self = static_cast<memory_endpoint*>(impl);
    // Pending datagrams are freed, and their bytes leave the total, before the endpoint is
    // unlinked.
    while (memory_datagram* d = self->first) {
        self->first = d->next;
        if (self->net)
            self->net->queued -= d->length;
        free_tracked(d);
    }
    if (self->net)
        for (memory_endpoint** p = &self->net->endpoints; *p; p = &(*p)->next)
            if (*p == self) {
                *p = self->next;
                break;
            }
    free_tracked(self);
}

constexpr udp_ops memory_ops = {memory_send, memory_receive, memory_close};

} // namespace

int udp_memory_open(udp_memory_net& n, udp_socket& s, const udp_address& bind_to)
{
    s = {};
    udp_address a = bind_to;
    if (a.ip == 0)
        a.ip = udp_loopback;
    // Automatic ports: with next_port 40000 and 40000 taken, the endpoint gets 40001. Port 0 is
    // skipped when the 16-bit counter wraps past 65535.
    if (a.port == 0) {
        do
            a.port = n.next_port++;
        while (a.port == 0 || find_endpoint(n, a));
    } else if (find_endpoint(n, a)) {
        // An explicit port that is already held is refused.
        return EADDRINUSE;
    }
    auto* e = static_cast<memory_endpoint*>(alloc(sizeof(memory_endpoint)));
    if (!e)
        return ENOMEM;
    *e = {&n, a, nullptr, nullptr, n.endpoints};
    n.endpoints = e;
    s.ops = &memory_ops;
    s.impl = e;
    s.local = a;
    return 0;
}
