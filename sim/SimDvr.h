#pragma once

#include "sim/ChannelVideo.h"
#include "sim/ConnectionKind.h"
#include "sim/PacketLog.h"
#include "sim/SimDvrConfig.h"
#include "sim/SimListener.h"

#include <QByteArray>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace sim {

class SimSession;

// One simulated DVR on loopback: a command port (command and event connections) and a live
// port, each connection served as the DVR's side of the protocol, with faults on demand and
// a log of every packet received. Several can run in one process.
class SimDvr
{
public:
    explicit SimDvr(SimDvrConfig config = {});
    ~SimDvr();
    SimDvr(const SimDvr&) = delete;
    SimDvr& operator=(const SimDvr&) = delete;

    // Binds both ports and starts serving. False when a port can not be had.
    bool Start();
    // Closes every connection and both ports; waits for all threads.
    void Stop();

    std::uint16_t CommandPort() const { return m_commandPort.load(); }
    std::uint16_t LivePort() const { return m_livePort.load(); }

    SimDvrConfig Config() const;
    void UpdateConfig(const std::function<void(SimDvrConfig&)>& change);
    // Switches both ports to another accept mode (they keep their numbers); returns once done,
    // false when a port could not take the mode.
    bool SetAcceptMode(AcceptMode mode);

    // Every packet received, in order per connection; a login or command request only once
    // its answer has been sent.
    PacketLog& Log() { return m_log; }
    const PacketLog& Log() const { return m_log; }

    // Connections of a kind that are open (Any: all of them); loggedInOnly counts only those
    // whose login was accepted.
    int SessionCount(ConnectionKind kind, bool loggedInOnly = true) const;
    bool WaitForSessions(ConnectionKind kind, int count,
                         std::chrono::milliseconds limit = std::chrono::seconds(10),
                         bool loggedInOnly = true) const;
    // Connections accepted since the start.
    int AcceptedCount() const { return m_accepted.load(); }

    // Actions on every open connection of a kind (Any: all; Unknown: those not logged in);
    // each returns the number of connections it reached.
    int SendPacket(ConnectionKind kind, std::uint32_t command, std::uint32_t second,
                   const std::vector<std::uint8_t>& payload = {});
    int SendRaw(ConnectionKind kind, const QByteArray& bytes);
    // Bytes that never begin a 17-byte block with the packet magic.
    int SendGarbage(ConnectionKind kind, int count);
    // A header announcing a payload one byte larger than a client's receive buffer, and a
    // little of that payload.
    int SendOversizedLength(ConnectionKind kind);
    int SendEvent(std::uint32_t code, std::uint32_t channel);
    int SendChannelInfo();
    // Closes in order (FIN); the client sees the DVR hang up.
    int DropConnections(ConnectionKind kind);

    // What the connections ask of their DVR.
    std::vector<std::uint8_t> ChannelInfoPayload() const;
    std::vector<std::uint8_t> MediaFrame(int channel, int sequence);
    void NotifySessionChanged();
    void NoteOutstandingFrameRequests(int count);
    // The most frame requests one live connection ever had waiting at once.
    int MaxOutstandingFrameRequests() const { return m_maxOutstandingFrames.load(); }
    // Takes one from a counter of the settings (SimDvrConfig::unansweredLiveSetups,
    // unansweredLiveStarts, releaseHeldLiveStarts); false when it is 0.
    bool TakeOne(int SimDvrConfig::*counter);
    // Live connections in the order their logins were accepted, numbered from 1, and which of
    // them have had their own live start answered (SimDvrConfig::framesOnlyAfterOwnStart).
    std::uint64_t NoteLiveLogin();
    std::uint64_t LatestLiveLogin() const { return m_liveLogins.load(); }
    void NoteLiveStarted(std::uint64_t login);
    bool IsLiveStarted(std::uint64_t login) const;
    void NoteDroppedFrameRequest() { ++m_droppedFrameRequests; }
    // Frame requests dropped because their connection's own start had not been answered.
    int DroppedFrameRequests() const { return m_droppedFrameRequests.load(); }
    // For each connection of a kind that has stopped reading while its client's bytes wait:
    // the bytes it read from its client before it stopped.
    std::vector<std::uint64_t> HeldReads(ConnectionKind kind) const;
    void NoteMisframed() { ++m_misframed; }
    // Connections that hung up because the client's bytes stopped forming packets.
    int MisframedCount() const { return m_misframed.load(); }

private:
    void AcceptThread();
    void StartSession(int fd, bool onLivePort);
    void EventThread();
    void ReapFinished();
    template <typename Action> int ForEachSession(ConnectionKind kind, Action action);

    mutable std::mutex m_configMutex;
    SimDvrConfig m_config;
    PacketLog m_log;
    ChannelVideo m_video;

    SimListener m_commandListener; // accept thread only, once running
    SimListener m_liveListener;
    std::atomic<std::uint16_t> m_commandPort{0};
    std::atomic<std::uint16_t> m_livePort{0};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_maxOutstandingFrames{0};
    std::atomic<int> m_misframed{0};
    std::atomic<std::uint64_t> m_liveLogins{0};
    std::atomic<int> m_droppedFrameRequests{0};
    mutable std::mutex m_liveStartMutex;
    std::vector<std::uint64_t> m_startedLive; // under m_liveStartMutex
    int m_nextId = 1;

    mutable std::mutex m_sessionsMutex;
    mutable std::condition_variable m_sessionsChanged;
    std::vector<std::unique_ptr<SimSession>> m_sessions;

    std::mutex m_modeMutex;
    std::condition_variable m_modeApplied;
    std::optional<AcceptMode> m_pendingMode;
    bool m_modeTaken = true; // whether the last change was taken by both ports

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    int m_wakeFd = -1;
    std::thread m_acceptThread;
    std::thread m_eventThread;
    std::mutex m_stopMutex;
    std::condition_variable m_stopSignal;
    std::array<std::uint32_t, 16> m_activeEvent{}; // event thread only
    std::mt19937 m_random{12345};
};

} // namespace sim
