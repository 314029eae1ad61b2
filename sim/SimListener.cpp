#include "SimListener.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {
namespace {

sockaddr_in MakeAddress(const QByteArray& address, std::uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = ::inet_addr(address.constData());
    return result;
}

void SetOption(int fd, int option, bool on)
{
    const int value = on ? 1 : 0;
    ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

} // namespace

SimListener::~SimListener()
{
    Close();
}

void SimListener::Close()
{
    CloseFillers();
    for (int fd : m_accepted)
        ::close(fd);
    m_accepted.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_mode = AcceptMode::Refuse;
}

int SimListener::NewSocket(bool reuseAddress) const
{
    // Not blocking: a change of mode takes what waits in the queue without waiting for more.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (reuseAddress)
        SetOption(fd, SO_REUSEADDR, true);
    if (m_receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &m_receiveBuffer, sizeof m_receiveBuffer);
    return fd;
}

int SimListener::BindPort(std::uint16_t port, bool reuseAddress) const
{
    const int fd = NewSocket(reuseAddress);
    const sockaddr_in local = MakeAddress(m_address, port);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int SimListener::BindFreePort() const
{
    // The system names a free port to a probe, which lets it go again; the listener binds it
    // by number, alone, or tries another one that was taken in between.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            return -1;
        sockaddr_in local = MakeAddress(m_address, 0);
        socklen_t length = sizeof local;
        const bool named = ::bind(probe, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
                           ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0;
        ::close(probe);
        if (!named)
            return -1;
        if (const int fd = BindPort(ntohs(local.sin_port), false); fd >= 0)
            return fd;
    }
    return -1;
}

bool SimListener::Open(const QByteArray& address, std::uint16_t port, AcceptMode mode, int receiveBuffer)
{
    Close();
    m_address = address;
    m_receiveBuffer = receiveBuffer;
    // Bound by number either way: a socket that stops listening keeps such a port (one the
    // system chose at the bind it would let go). A port asked for by number may still hold
    // connections of an earlier run waiting to end.
    const int fd = port != 0 ? BindPort(port, true) : BindFreePort();
    if (fd < 0)
        return false;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_port = ntohs(local.sin_port);
    // Listening first, whatever the mode: a listening port is refused to every other socket.
    if (!Listen(16)) {
        Close();
        return false;
    }
    m_mode = AcceptMode::Normal;
    if (SetMode(mode))
        return true;
    Close();
    return false;
}

bool SimListener::SetMode(AcceptMode mode)
{
    if (m_fd < 0)
        return false;
    if (mode == m_mode)
        return true;
    // What came in under a mode that serves it is served, whatever the port does next.
    if (m_mode == AcceptMode::Normal)
        AcceptQueued();
    std::vector<std::uint16_t> fillerPorts;
    if (m_mode == AcceptMode::Hang)
        fillerPorts = CloseFillers();
    bool ready = false;
    switch (mode) {
    case AcceptMode::Normal:
        // The same socket listens on with room in its queue: a connect that waited is taken.
        ready = Listen(16);
        AcceptQueued(fillerPorts);
        break;
    case AcceptMode::Refuse:
        // Bound but not listening: the system answers every connect with a reset.
        ready = StopListening();
        break;
    case AcceptMode::Hang:
        ready = Listen(0);
        break;
    }
    if (!ready)
        return false;
    m_mode = mode;
    return mode != AcceptMode::Hang || FillBacklog();
}

bool SimListener::Listen(int backlog)
{
    // The connections it accepts take the option over, so neither they nor their waiting ends
    // keep this socket from listening again after it refused.
    SetOption(m_fd, SO_REUSEADDR, true);
    return ::listen(m_fd, backlog) == 0;
}

bool SimListener::StopListening()
{
    // Shutting down its receiving side ends a socket's listening; it stays bound to its port,
    // and without the reuse option no other socket can bind that port while it refuses.
    SetOption(m_fd, SO_REUSEADDR, false);
    return ::shutdown(m_fd, SHUT_RD) == 0;
}

void SimListener::AcceptQueued(const std::vector<std::uint16_t>& fillerPorts)
{
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // the queue is empty
        }
        const std::uint16_t port = ntohs(peer.sin_port);
        if (std::find(fillerPorts.begin(), fillerPorts.end(), port) != fillerPorts.end()) {
            ::close(fd);
            continue;
        }
        m_accepted.push_back(fd);
    }
}

std::vector<int> SimListener::TakeAccepted()
{
    std::vector<int> accepted;
    accepted.swap(m_accepted);
    return accepted;
}

std::vector<std::uint16_t> SimListener::CloseFillers()
{
    std::vector<std::uint16_t> ports;
    for (int fd : m_fillers) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            ports.push_back(ntohs(local.sin_port));
        ::close(fd);
    }
    m_fillers.clear();
    return ports;
}

bool SimListener::FillBacklog()
{
    // With a backlog of 0 the queue holds one connection; while it is full the system drops
    // further connection requests, so a client's connect waits for as long as it retries.
    const sockaddr_in target = MakeAddress(m_address, m_port);
    for (int i = 0; i < 2; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        m_fillers.push_back(fd);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    }
    // The first one completes at once on loopback; it fills the queue.
    pollfd first{m_fillers.front(), POLLOUT, 0};
    return ::poll(&first, 1, 2000) == 1;
}

} // namespace sim
