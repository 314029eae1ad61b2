#include "SimListener.h"

#include <arpa/inet.h>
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

} // namespace

SimListener::~SimListener()
{
    Close();
}

void SimListener::Close()
{
    for (int fd : m_fillers)
        ::close(fd);
    m_fillers.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool SimListener::Open(const QByteArray& address, std::uint16_t port, AcceptMode mode, int receiveBuffer)
{
    // A port that changes its mode is taken by the new socket before the old one lets it go
    // (both share it meanwhile), so a client's connect never meets a closed port on the way.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Close();
        return false;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local = MakeAddress(address, port);
    bool ready = ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    socklen_t length = sizeof local;
    ready = ready && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
    switch (mode) {
    case AcceptMode::Normal:
        ready = ready && ::listen(fd, 16) == 0;
        break;
    case AcceptMode::Refuse:
        // Bound but not listening: the system answers every connect with a reset.
        break;
    case AcceptMode::Hang:
        ready = ready && ::listen(fd, 0) == 0;
        break;
    }
    Close();
    if (!ready) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_address = address;
    m_mode = mode;
    m_port = ntohs(local.sin_port);
    // Filled once the old socket is gone, so the fillers can only reach this one.
    return mode != AcceptMode::Hang || FillBacklog();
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
