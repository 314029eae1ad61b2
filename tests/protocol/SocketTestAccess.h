#pragma once

#include "protocol/TeskSocket.h"

#include <functional>
#include <mutex>
#include <utility>

// The socket's test hooks, reached as its friend.
struct CTeskSocketTestAccess
{
    // Attempts a send makes before it gives up: raised, a line the DVR stopped reading stays
    // held until the connection is closed.
    static void SetSendAttempts(CTeskSocket& socket, int attempts) { socket.m_sendAttempts = attempts; }
    // Holds the line as a send stalled between its attempts does; sends wait until it goes.
    static std::unique_lock<std::mutex> HoldLine(CTeskSocket& socket)
    {
        return std::unique_lock(socket.m_sendMutex);
    }
    // The connection's descriptor; -1 once closed (or left to the send that uses it).
    static int Descriptor(const CTeskSocket& socket) { return socket.m_socket.load(); }
    // Called at the end of each send, before it lets the descriptor go; set before sends start.
    static void SetSendEndPause(CTeskSocket& socket, std::function<void()> pause)
    {
        socket.m_sendEndPause = std::move(pause);
    }
    // Called on a receive thread once RunDetachable may let it go, before its work; null: none.
    static void SetDetachablePause(CTeskSocket::DetachablePause pause)
    {
        CTeskSocket::s_detachablePause = pause;
    }
};
