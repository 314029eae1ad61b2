#include "TeskSocket.h"

#include "PacketHeader.h"
#include "platform/Trace.h"
#include "platform/UiCall.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

CTeskSocket::CTeskSocket() = default;

CTeskSocket::~CTeskSocket()
{
    StopReceiveThread();
    CloseSocket();
    if (const int wakeFd = m_wakeFd.load(); wakeFd >= 0)
        ::close(wakeFd);
}

QByteArray CTeskSocket::Address() const
{
    return protocol::FieldBytes(m_address.data(), m_address.size());
}

bool CTeskSocket::IsReceiveThread() const
{
    return m_receiveThreadId.load() == std::this_thread::get_id();
}

bool CTeskSocket::Reset()
{
    int fd = -1;
    int wakeFd = -1;
    {
        // A send on the line would find its wake-up closed and the state of a new connection
        // under it. Nothing here opens an object again while one runs: the open is refused.
        std::lock_guard lock(m_socketMutex);
        if (m_sendUsesSocket || m_closeAfterSend >= 0)
            return false;
        fd = m_socket.exchange(-1);
        wakeFd = m_wakeFd.exchange(-1);
    }
    // The receive thread has been collected and no send uses them.
    if (fd >= 0)
        ::close(fd);
    if (wakeFd >= 0)
        ::close(wakeFd);
    m_connected = false;
    m_exited = true;
    m_sendError = 0;
    m_port = 0;
    m_address.fill(0);
    // Only what the last packet wrote can be non-zero.
    if (m_buffer)
        std::memset(m_buffer.get(), 0, m_usedBytes);
    m_usedBytes = 0;
    return true;
}

bool CTeskSocket::Open(const char* address, int port)
{
    if (!address || port == 0 || m_connected)
        return false;
    // One receive thread per object: a thread that has ended is collected, one that still
    // runs (connecting) refuses the second open.
    if (m_thread.joinable()) {
        if (IsReceiveThread() || !m_state->done)
            return false;
        m_thread.join();
        m_receiveThreadId = std::thread::id();
    }
    if (!Reset())
        return false;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        ::close(fd);
        return false;
    }
    {
        std::lock_guard lock(m_socketMutex);
        m_socket = fd;
        m_wakeFd = wakeFd;
    }

    // The text is copied up to its terminator and always ends terminated in the field.
    std::memcpy(m_address.data(), address, ::strnlen(address, m_address.size() - 1));
    m_port = port;

    m_stopRequested = false;
    m_state = std::make_shared<ThreadState>();
    try {
        m_thread = std::thread(&CTeskSocket::ReceiveThreadProc, this, m_state);
    } catch (...) {
        CloseSocket(); // a send may have taken the new line already
        return false;
    }
    return true;
}

void CTeskSocket::ReceiveThreadProc(CTeskSocket* self, std::shared_ptr<ThreadState> state)
{
    // Named so that per-thread accounting (top -H, the viewer benchmark) tells receiving apart.
    pthread_setname_np(pthread_self(), "dvr-receive");
    self->m_receiveThreadId = std::this_thread::get_id();
    int error = 0;
    if (!self->Connect(error)) {
        // A connect stopped by Close is no failure of the DVR.
        if (!self->m_stopRequested)
            self->OnError(error);
        state->done = true;
        return;
    }
    self->m_connected = true;
    self->OnConnected();
    if (state->orphaned) {
        state->done = true;
        return;
    }
    self->ReceivePackets(state.get());
    state->done = true;
}

bool CTeskSocket::Connect(int& error)
{
    const int fd = m_socket.load();
    const int size = kSocketBufferSize;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(m_port.load()));
    target.sin_addr.s_addr = ::inet_addr(m_address.data());

    // The connect waits as long as the system lets it, but a Close must be able to end the
    // wait: connect without blocking and wait for either the socket or the wake-up.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        if (errno != EINPROGRESS) {
            error = errno;
            return false;
        }
        pollfd waits[2] = {{fd, POLLOUT, 0}, {m_wakeFd.load(), POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(waits, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0) {
                error = errno;
                return false;
            }
            break;
        }
        if (waits[1].revents != 0 || m_stopRequested) {
            error = ECANCELED;
            return false;
        }
        int soError = 0;
        socklen_t length = sizeof soError;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0)
            soError = errno;
        if (soError != 0) {
            error = soError;
            return false;
        }
    }
    // Receives block; sends never do (SendAll waits for room itself, so a Close can end it).
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

void CTeskSocket::DeliverPacket(const std::uint8_t* packet, int length)
{
    // A failure inside a handler ends the handling of that packet and nothing else: nothing
    // may leave the receive thread.
    try {
        OnReceive(packet, length);
    } catch (...) {
    }
}

bool CTeskSocket::ReceivePackets(const ThreadState* state)
{
    using protocol::kPacketHeaderSize;
    // Made on the first receive, small and zero from the allocator: a connection that never
    // receives costs no buffer, and one that never gets a big packet never holds the full size.
    if (!m_buffer) {
        m_buffer.reset(static_cast<std::uint8_t*>(std::calloc(kInitialBufferSize, 1)));
        m_bufferSize = m_buffer ? kInitialBufferSize : 0;
        m_usedBytes = 0;
        if (!m_buffer)
            m_lastError = ENOMEM;
    }
    std::uint8_t* buffer = m_buffer.get();
    m_exited = false;
    while (buffer && m_connected && !m_stopRequested) {
        // The buffer is all zero before each packet: clearing what the last one wrote is the same.
        std::memset(buffer, 0, m_usedBytes);
        m_usedBytes = kPacketHeaderSize;
        if (ReadExact(buffer, kPacketHeaderSize) < 0)
            break;
        if (!protocol::HasPacketMagic(buffer))
            continue; // realign in whole 17-byte steps
        const std::uint32_t length = protocol::ReadPacketHeader(buffer).length;
        if (length > kReceiveBufferSize - kPacketHeaderSize) {
            // Bigger than the buffer: the stream can not be followed any further.
            m_lastError = EMSGSIZE;
            break;
        }
        if (length == 0) {
            DeliverPacket(buffer, kPacketHeaderSize);
            if (state && state->orphaned)
                return false;
        } else {
            if (kPacketHeaderSize + length > m_bufferSize) {
                buffer = GrowBuffer(kPacketHeaderSize + length);
                if (!buffer) {
                    m_lastError = ENOMEM;
                    break;
                }
            }
            m_usedBytes = kPacketHeaderSize + length;
            const int n = ReadExact(buffer + kPacketHeaderSize, static_cast<int>(length));
            if (n >= 0) {
                DeliverPacket(buffer, n + static_cast<int>(kPacketHeaderSize));
                if (state && state->orphaned)
                    return false;
            }
        }
        if (m_packetPause.count() > 0)
            std::this_thread::sleep_for(m_packetPause);
    }
    m_exited = true;
    if (m_connected && !m_stopRequested) {
        const int sendError = m_sendError.load();
        OnError(sendError != 0 ? sendError : m_lastError);
        if (state && state->orphaned)
            return false;
    }
    return true;
}

std::uint8_t* CTeskSocket::GrowBuffer(std::size_t needed)
{
    // Doubled until the packet fits (the full size divides by the first), all zero but for
    // the header just read.
    std::size_t size = m_bufferSize;
    while (size < needed)
        size *= 2;
    std::uint8_t* grown = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (!grown)
        return nullptr;
    std::memcpy(grown, m_buffer.get(), protocol::kPacketHeaderSize);
    m_buffer.reset(grown);
    m_bufferSize = size;
    return grown;
}

void CTeskSocket::RunReceiveLoop(IByteSource& source)
{
    m_source = &source;
    m_lastError = 0;
    m_stopRequested = false;
    m_connected = true;
    ReceivePackets(nullptr);
    m_source = nullptr;
}

int CTeskSocket::ReceiveFromSocket(std::uint8_t* destination, int count, int& error)
{
    for (;;) {
        const ssize_t n = ::recv(m_socket.load(), destination, static_cast<std::size_t>(count), 0);
        if (n < 0 && errno == EINTR)
            continue;
        error = n < 0 ? errno : 0;
        return static_cast<int>(n);
    }
}

int CTeskSocket::ReadExact(std::uint8_t* destination, int count)
{
    if (!destination || count < 1)
        return -1;
    int total = 0;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        int error = 0;
        const int n = m_source ? m_source->Receive(destination + total, count - total, error)
                               : ReceiveFromSocket(destination + total, count - total, error);
        if (n < 0) {
            m_lastError = error;
            if (error == EWOULDBLOCK || error == EAGAIN)
                continue;
            return -1;
        }
        if (n == 0) {
            m_lastError = 0; // the peer closed in order
            continue;
        }
        total += n;
        if (total >= count)
            return total;
    }
    return -1;
}

bool CTeskSocket::SendAll(const std::uint8_t* data, int count)
{
    if (!data || count < 1)
        return false;
    std::lock_guard lock(m_sendMutex);
    int wakeFd = -1;
    const int fd = UseSocketForSend(wakeFd);
    if (fd < 0)
        return false;
    m_sending = true;
    int sent = 0;
    int error = ETIMEDOUT; // the attempts ran out
    bool done = false;
    bool closing = false;
    const int attempts = m_sendAttempts.load();
    for (int attempt = 0; attempt < attempts && !done; ++attempt) {
        const ssize_t n =
            ::send(fd, data + sent, static_cast<std::size_t>(count - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK && errno != EAGAIN) {
                error = errno;
                break;
            }
            // A DVR that stops reading costs a sender at most its attempts, never a wait
            // without end, and a Close ends the wait at once.
            if (!WaitForRoom(fd, wakeFd)) {
                closing = true;
                break;
            }
            continue;
        }
        sent += static_cast<int>(n);
        done = sent >= count;
    }
    if (!done && !closing)
        EndAfterFailedSend(fd, sent, count, error);
    if (m_sendEndPause)
        m_sendEndPause();
    ReleaseSendSocket();
    m_sending = false;
    return done;
}

bool CTeskSocket::WaitForRoom(int fd, int wakeFd)
{
    pollfd waits[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(waits, 2, kSendWaitMs) < 0 && errno != EINTR)
        return !m_stopRequested;
    return waits[1].revents == 0 && !m_stopRequested;
}

int CTeskSocket::UseSocketForSend(int& wakeFd)
{
    std::lock_guard lock(m_socketMutex);
    const int fd = m_socket.load();
    m_sendUsesSocket = fd >= 0;
    wakeFd = m_wakeFd.load();
    return fd;
}

void CTeskSocket::ReleaseSendSocket()
{
    std::lock_guard lock(m_socketMutex);
    m_sendUsesSocket = false;
    // Closed while this send used it: its number could not be given out again meanwhile.
    if (m_closeAfterSend >= 0) {
        ::close(m_closeAfterSend);
        m_closeAfterSend = -1;
    }
}

void CTeskSocket::EndAfterFailedSend(int fd, int sent, int count, int error)
{
    // Never opened, or being closed on purpose: nothing is left to end.
    if (fd < 0 || m_stopRequested)
        return;
    int none = 0;
    if (!m_sendError.compare_exchange_strong(none, error))
        return; // ended by an earlier send
    platform::Trace(QStringLiteral("SendAll() gave up after %1 of %2 bytes: connection ended\r\n")
                        .arg(QString::number(sent), QString::number(count)));
    // Nothing more goes out after the lost bytes; the receive loop sees the end and reports it.
    ::shutdown(fd, SHUT_RDWR);
}

void CTeskSocket::Wake()
{
    if (const int wakeFd = m_wakeFd.load(); wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
}

void CTeskSocket::RequestStop()
{
    m_stopRequested = true;
    Wake();
    // Wakes a blocked recv; the descriptor itself stays until nobody can use it.
    std::lock_guard lock(m_socketMutex);
    const int fd = m_socket.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void CTeskSocket::CloseSocket()
{
    // Closing on purpose: a send that ends now is no failure of the DVR.
    m_stopRequested = true;
    Wake();
    std::lock_guard lock(m_socketMutex);
    const int fd = m_socket.exchange(-1);
    if (fd < 0)
        return;
    ::shutdown(fd, SHUT_RDWR);
    if (m_sendUsesSocket)
        m_closeAfterSend = fd;
    else
        ::close(fd);
}

void CTeskSocket::StopReceiveThread()
{
    if (!m_thread.joinable())
        return;
    if (IsReceiveThread()) {
        // Deleted by one of its own handlers: the thread leaves without touching the object.
        m_state->orphaned = true;
        m_stopRequested = true;
        m_thread.detach();
        return;
    }
    RequestStop();
    const std::shared_ptr<ThreadState> state = m_state;
    bool letGo = false;
    platform::UiWaitUntil([&state, &letGo] {
        if (state->done)
            return true;
        // Waiting on another connection's socket, which the stop does not wake: not waited for.
        int expected = kAway;
        letGo = state->away.compare_exchange_strong(expected, kLetGo);
        return letGo;
    });
    if (letGo) {
        // It touches nothing of this object once its work ends.
        m_thread.detach();
        m_exited = true;
    } else {
        m_thread.join();
    }
    m_receiveThreadId = std::thread::id();
}

bool CTeskSocket::RunDetachable(const std::function<void()>& work)
{
    if (!IsReceiveThread()) {
        work();
        return true;
    }
    // Back home on every way out, a throw included; or, let go by a Close meanwhile, orphaned,
    // so the receive loop ends without touching the object.
    struct Return
    {
        ~Return()
        {
            if (!returned)
                Home();
        }
        bool Home()
        {
            returned = true;
            int expected = kAway;
            if (state->away.compare_exchange_strong(expected, kHome))
                return true;
            state->orphaned = true;
            return false;
        }
        const std::shared_ptr<ThreadState> state;
        bool returned = false;
    };
    Return back{m_state};
    back.state->away = kAway;
    if (const DetachablePause pause = s_detachablePause.load())
        pause();
    work();
    return back.Home();
}

void CTeskSocket::Close()
{
    if (IsReceiveThread()) {
        // From a handler of this connection (typically OnError): the loop ends when the
        // handler returns; waiting here would wait for ourselves.
        if (!m_connected.exchange(false))
            return;
        m_stopRequested = true;
        CloseSocket();
        OnClosed();
        return;
    }
    bool wasConnected = m_connected.exchange(false);
    StopReceiveThread();
    // A connect that completed while the stop was on its way leaves the flag set; the thread
    // has ended now, so nothing sets it again.
    wasConnected = m_connected.exchange(false) || wasConnected;
    CloseSocket();
    if (wasConnected)
        OnClosed();
}
