#pragma once

#include "protocol/CustomDeque.h"
#include "protocol/DvrEventData.h"
#include "protocol/IDvrOwner.h"
#include "protocol/IFrameSink.h"
#include "protocol/TeskSocket.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace prototest {

using namespace std::chrono_literals;

// Waits on a condition variable for a predicate over guarded state; every wait has a limit.
class Signal
{
public:
    template <typename Predicate> bool WaitUntil(Predicate predicate, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, predicate);
    }
    template <typename Change> void Update(Change change)
    {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }
    std::mutex& Mutex() { return m_mutex; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// The main frame as the connections see it: records what reaches it.
class FakeOwner : public IDvrOwner
{
public:
    struct Event
    {
        int channel;
        int state;
    };

    void QueueDvrEvent(const _DVR_EVENT_DATA& data) override
    {
        _DVR_EVENT_DATA copy = data;
        m_queue.Push(copy);
        m_signal.Update([&] { ++m_queued; });
    }
    void OnDvrEvent(_DVR_CONNECT_INFO* record, int channel, int state) override
    {
        m_signal.Update([&] { m_events.push_back({channel, state}); });
    }
    void OnDvrLost(_DVR_CONNECT_INFO* record) override
    {
        m_signal.Update([&] {
            ++m_lost;
            m_lostRecord = record;
        });
    }

    bool WaitQueued(int count, std::chrono::milliseconds limit = 10s)
    {
        return m_signal.WaitUntil([&] { return m_queued >= count; }, limit);
    }
    bool WaitEvents(std::size_t count, std::chrono::milliseconds limit = 10s)
    {
        return m_signal.WaitUntil([&] { return m_events.size() >= count; }, limit);
    }
    bool WaitLost(std::chrono::milliseconds limit = 10s)
    {
        return m_signal.WaitUntil([&] { return m_lost > 0; }, limit);
    }
    std::vector<Event> Events()
    {
        std::lock_guard lock(m_signal.Mutex());
        return m_events;
    }
    int Lost()
    {
        std::lock_guard lock(m_signal.Mutex());
        return m_lost;
    }
    int Queued()
    {
        std::lock_guard lock(m_signal.Mutex());
        return m_queued;
    }
    CCustomDeque<_DVR_EVENT_DATA>& Queue() { return m_queue; }

private:
    Signal m_signal;
    CCustomDeque<_DVR_EVENT_DATA> m_queue;
    int m_queued = 0;
    std::vector<Event> m_events;
    int m_lost = 0;
    _DVR_CONNECT_INFO* m_lostRecord = nullptr;
};

// A live viewer: keeps a copy of every frame with the display state stored before it.
class FakeSink : public IFrameSink
{
public:
    struct Frame
    {
        int state;
        QByteArray bytes;
    };

    void SetDisplayState(int code) override { m_state = code; }
    void PushFrame(const std::uint8_t* frame, std::uint32_t length) override
    {
        const int state = m_state.load();
        m_signal.Update([&] {
            m_frames.push_back({state, QByteArray(reinterpret_cast<const char*>(frame), length)});
        });
    }

    bool WaitFrames(std::size_t count, std::chrono::milliseconds limit = 20s)
    {
        return m_signal.WaitUntil([&] { return m_frames.size() >= count; }, limit);
    }
    std::size_t Count()
    {
        std::lock_guard lock(m_signal.Mutex());
        return m_frames.size();
    }
    std::vector<Frame> Frames()
    {
        std::lock_guard lock(m_signal.Mutex());
        return m_frames;
    }

private:
    Signal m_signal;
    std::atomic<int> m_state{-1};
    std::vector<Frame> m_frames;
};

// A bare connection that records what its handlers see.
class RecordingSocket : public CTeskSocket
{
public:
    ~RecordingSocket() override { StopReceiveThread(); }

    struct Packet
    {
        QByteArray bytes;
        int length;
    };

    // Runs inside OnError on the receive thread, when set.
    std::function<void(RecordingSocket&)> onError;

    bool WaitPackets(std::size_t count, std::chrono::milliseconds limit = 10s)
    {
        return m_signal.WaitUntil([&] { return m_packets.size() >= count; }, limit);
    }
    bool WaitError(std::chrono::milliseconds limit = 10s)
    {
        return m_signal.WaitUntil([&] { return !m_errors.empty(); }, limit);
    }
    std::vector<Packet> Packets()
    {
        std::lock_guard lock(m_signal.Mutex());
        return m_packets;
    }
    std::vector<int> Errors()
    {
        std::lock_guard lock(m_signal.Mutex());
        return m_errors;
    }
    int Closed() const { return m_closed.load(); }
    int Connected() const { return m_connectedCalls.load(); }

protected:
    void OnConnected() override { ++m_connectedCalls; }
    void OnReceive(const std::uint8_t* packet, int length) override
    {
        m_signal.Update([&] {
            m_packets.push_back({QByteArray(reinterpret_cast<const char*>(packet), length), length});
        });
    }
    void OnError(int error) override
    {
        m_signal.Update([&] { m_errors.push_back(error); });
        if (onError)
            onError(*this);
    }
    void OnClosed() override { ++m_closed; }

private:
    Signal m_signal;
    std::vector<Packet> m_packets;
    std::vector<int> m_errors;
    std::atomic<int> m_closed{0};
    std::atomic<int> m_connectedCalls{0};
};

// A packet as bytes: header (magic, reserved 0, length, codes) and payload.
QByteArray PacketBytes(std::uint32_t command, std::uint32_t second, const QByteArray& payload = {});
// The bytes of a fixed-size payload array.
template <typename Array> QByteArray Bytes(const Array& array)
{
    return QByteArray(reinterpret_cast<const char*>(array.data()), static_cast<qsizetype>(array.size()));
}
// Hex text from a string like "54 45 53 4B 00" (blanks ignored).
QByteArray Hex(const char* text);

// A port on loopback that accepts one connection and never reads from it, with small buffers
// so that a peer's sends soon block: a DVR that has stopped reading.
class StalledPort
{
public:
    StalledPort();
    ~StalledPort();
    StalledPort(const StalledPort&) = delete;
    StalledPort& operator=(const StalledPort&) = delete;
    int Port() const { return m_port; }
    bool Accept();
    // Closes the accepted connection, which frees a blocked send on the other end.
    void Hangup();

private:
    int m_listener = -1;
    int m_peer = -1;
    int m_port = 0;
};

} // namespace prototest
