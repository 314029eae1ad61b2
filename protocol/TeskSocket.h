#pragma once

#include "ByteSource.h"
#include "Payloads.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One outgoing TCP connection to one DVR port, served by a receive thread of its own. It
// connects, cuts the incoming stream into packets by their 17-byte header, hands each whole
// packet to the derived class and sends byte buffers. It knows nothing of command codes.
//
// Threads: OnConnected, OnReceive and OnError run on the receive thread; OnClosed on the
// thread that calls Close. Close may be called from any thread, including the receive thread
// itself (from a handler), and never waits for a thread while it runs on that thread, nor for
// a send of its thread on another connection (RunDetachable), nor for a send on its own line:
// it shuts the line down without the send lock and the send closes the descriptor when it ends.
// Sends from several threads are serialised, so two packets never interleave on the wire. A
// send that gives up ends the connection (OnError follows on the receive thread): the DVR
// holds half a packet or lacks one it waits for, and nothing sent after it would be read as meant.
class CTeskSocket
{
public:
    static constexpr int kReceiveBufferSize = 1048576;
    // The buffer starts this small and doubles when a packet needs more.
    static constexpr int kInitialBufferSize = 1024;
    static_assert(kReceiveBufferSize % kInitialBufferSize == 0 &&
                  ((kReceiveBufferSize / kInitialBufferSize) &
                   (kReceiveBufferSize / kInitialBufferSize - 1)) == 0);
    static constexpr int kSocketBufferSize = 8195;
    static constexpr int kReadAttempts = 1002;
    static constexpr int kSendAttempts = 12;
    // How long one send attempt may block before it counts as failed.
    static constexpr int kSendWaitMs = 100;

    CTeskSocket();
    virtual ~CTeskSocket();
    CTeskSocket(const CTeskSocket&) = delete;
    CTeskSocket& operator=(const CTeskSocket&) = delete;

    // Starts the receive thread, which connects to (address, port). The address is dotted
    // IPv4 text of at most 15 characters. False when refused (null address, port 0, already
    // connected or still running, or a send of the last connection still uses its line) or
    // when the socket or thread can not be made. The program opens an object once: the
    // refusal covers only a send that holds the line, and a sender still queued for it would
    // send on the new connection, so nothing reopens an object while a send may still come.
    bool Open(const char* address, int port);
    // Ends the connection and returns once the receive thread has finished; stops a connect
    // in progress. OnClosed follows when the connection was established.
    void Close();
    // True when every byte was handed to the socket. When it gives up (the attempts are used
    // up or the socket fails) the connection ends: the receive loop stops and OnError follows.
    // A send that must wait for room waits at most kSendWaitMs per attempt, and a Close ends
    // the wait at once (false then, and the connection is not reported failed).
    bool SendAll(const std::uint8_t* data, int count);
    // A send holds the line (others wait for it).
    bool IsSending() const { return m_sending.load(); }
    // Reads exactly count bytes (within 1,002 receive calls) and returns count, or -1.
    int ReadExact(std::uint8_t* destination, int count);

    bool IsConnected() const { return m_connected.load(); }
    bool HasExited() const { return m_exited.load(); }
    QByteArray Address() const;
    int Port() const { return m_port.load(); }

    // Runs the framing and dispatch of the receive loop over bytes from a source instead of
    // the socket, on the calling thread, as if a connection had just been made; ends like the
    // loop does (OnError when the source fails). For fuzzers and tests.
    void RunReceiveLoop(IByteSource& source);
    // The pause after each packet (1 ms); fuzzers, tests and the event connection (which must keep up
    // with a storm of events) set 0.
    void SetPacketPause(std::chrono::milliseconds pause) { m_packetPause = pause; }

    // Tests reach the hooks at the end of the private part through it; it is defined by the
    // tests only.
    friend struct CTeskSocketTestAccess;

protected:
    virtual void OnConnected() {}
    virtual void OnReceive(const std::uint8_t* packet, int length) {}
    virtual void OnReserved() {}
    virtual void OnError(int error) {}
    virtual void OnClosed() {}

    // Called first by the destructor of every class that overrides a handler, so the
    // receive thread never runs a handler of a half-destroyed object. From the receive
    // thread itself it detaches the thread, which then touches nothing of the object.
    void StopReceiveThread();
    bool IsReceiveThread() const;
    // Runs work on the receive thread that waits on something closing this connection does not
    // wake (a send on another connection's socket). A Close from another thread meanwhile does
    // not wait for it: it lets the thread go. False then: the thread has been let go, the object
    // may be gone, and the caller returns at once, touching nothing of it. A throw from work
    // passes on to the caller the same way (the thread back home, or let go and leaving the
    // loop). Before it is called, a Close waits as for any handler. Off the receive thread (a
    // loop run over a byte source) the work simply runs.
    bool RunDetachable(const std::function<void()>& work);

private:
    // Shared by the object and its thread, so the thread can tell the object is gone.
    struct ThreadState
    {
        std::atomic<bool> orphaned{false};
        std::atomic<bool> done{false};
        // In RunDetachable: kHome, kAway, or kLetGo once a closer stopped waiting for it.
        std::atomic<int> away{0};
    };
    static constexpr int kHome = 0;
    static constexpr int kAway = 1;
    static constexpr int kLetGo = 2;

    static void ReceiveThreadProc(CTeskSocket* self, std::shared_ptr<ThreadState> state);
    bool Connect(int& error);
    // The receive loop and its ending; false when the object was deleted by a handler.
    // OnReceive under a catch-all guard.
    void DeliverPacket(const std::uint8_t* packet, int length);
    bool ReceivePackets(const ThreadState* state);
    // Replaces the buffer by a bigger one (at most the full size) holding the header; null
    // when out of memory.
    std::uint8_t* GrowBuffer(std::size_t needed);
    int ReceiveFromSocket(std::uint8_t* destination, int count, int& error);
    // Closes the descriptors of the last connection and clears its state; false, with nothing
    // changed, while a send still uses its line (or is left to close it).
    bool Reset();
    void RequestStop();
    // Wakes a send waiting for room (and a connect): the wake-up descriptor stays readable.
    void Wake();
    // Shuts the line down at once and closes the descriptor, or leaves that to the send that
    // still uses it. Never waits for a send.
    void CloseSocket();
    // The descriptor for a send, kept open until ReleaseSendSocket, with the wake-up it waits
    // on; -1 when closed.
    int UseSocketForSend(int& wakeFd);
    void ReleaseSendSocket();
    // Waits up to kSendWaitMs for room to send; false when the connection is being closed.
    bool WaitForRoom(int fd, int wakeFd);
    // Ends the connection after a send gave up: shuts the socket down, which ends the receive
    // loop. Send mutex held.
    void EndAfterFailedSend(int fd, int sent, int count, int error);

    std::atomic<int> m_socket{-1};
    protocol::AddressText m_address{};
    std::atomic<int> m_port{0};
    std::atomic<bool> m_connected{false};
    std::thread m_thread;
    std::atomic<std::thread::id> m_receiveThreadId{};
    std::atomic<bool> m_exited{true};
    struct FreeBuffer
    {
        void operator()(std::uint8_t* buffer) const { std::free(buffer); }
    };
    std::unique_ptr<std::uint8_t, FreeBuffer> m_buffer; // receive thread (and Open before it starts)
    std::size_t m_bufferSize = 0;

    std::shared_ptr<ThreadState> m_state;
    std::atomic<bool> m_stopRequested{false};
    // Wakes a connect or a send waiting for room when Close is called. Set with m_socket under
    // m_socketMutex, and replaced only while no send uses them.
    std::atomic<int> m_wakeFd{-1};
    std::mutex m_sendMutex; // one packet at a time on the wire
    std::atomic<bool> m_sending{false};
    std::atomic<int> m_sendError{0}; // why a send gave up, for OnError
    std::mutex m_socketMutex;        // guards the descriptor against close while a send uses it
    bool m_sendUsesSocket = false;   // under m_socketMutex
    int m_closeAfterSend = -1;       // under m_socketMutex: closed by the send that uses it
    int m_lastError = 0;             // receive thread only
    IByteSource* m_source = nullptr; // null: the socket
    std::size_t m_usedBytes = 0;     // buffer bytes the last packet may have written
    std::chrono::milliseconds m_packetPause{1};

    // Test hooks (CTeskSocketTestAccess). Attempts a send makes before it gives up: tests raise
    // them so that a line the DVR stopped reading stays held until the connection is closed.
    std::atomic<int> m_sendAttempts{kSendAttempts};
    // Called at the end of a send, before it lets the descriptor go; set before sends start.
    std::function<void()> m_sendEndPause;
    // Called on a receive thread once RunDetachable may let it go, before its work.
    using DetachablePause = void (*)();
    static inline std::atomic<DetachablePause> s_detachablePause{nullptr};
};
