#pragma once

#include "protocol/PacketHeader.h"
#include "sim/ConnectionKind.h"
#include "sim/SimDvrConfig.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sim {

class SimDvr;

// One client connection accepted by a simulated DVR, served by a thread of its own: asks for
// the login, tells the connection kind from the account, answers as the DVR's side of that
// connection does, sends keepalives and paced live frames, and logs what it receives.
class SimSession
{
public:
    SimSession(SimDvr& dvr, int fd, int id, bool onLivePort);
    ~SimSession();
    SimSession(const SimSession&) = delete;
    SimSession& operator=(const SimSession&) = delete;

    void Start();
    // Ends the connection at once and waits for the thread.
    void Stop();
    // Closes in order: the DVR's side is shut down, what the client still sends is read until
    // it closes too (or two seconds pass).
    void RequestDrop();

    int Id() const { return m_id; }
    ConnectionKind Kind() const { return m_kind.load(); }
    bool IsLoggedIn() const { return m_loggedIn.load(); }
    bool IsFinished() const { return m_finished.load(); }
    // Bytes read from the client so far.
    std::uint64_t BytesRead() const { return m_bytesRead.load(); }
    // It has stopped reading (stopReading) while the client's bytes wait for it.
    bool IsHolding() const { return m_holding.load(); }

    // Sends one packet or raw bytes from any thread; false when the connection is gone.
    bool Send(std::uint32_t command, std::uint32_t second, const std::uint8_t* payload, std::size_t length);
    bool SendRaw(const std::uint8_t* bytes, std::size_t length);

private:
    using Clock = std::chrono::steady_clock;

    void Run();
    // How many bytes the connection may read now: 0 while it has stopped reading.
    std::size_t ReadAllowance(const SimDvrConfig& config) const;
    bool ReadInput(std::size_t allowance);
    void HandlePacket(const std::uint8_t* header, const std::uint8_t* payload, std::size_t length);
    // Tells the connection's kind from the login's account and whether the login is accepted;
    // nothing for a login that can not be read.
    std::optional<bool> ClassifyLogin(const protocol::PacketHeader& header, const std::uint8_t* payload,
                                      std::size_t length);
    void HandleCommand(const protocol::PacketHeader& header, const std::uint8_t* payload, std::size_t length);
    void Answer(std::uint32_t command, const std::uint8_t* payload, std::size_t length);
    template <typename Payload> void Answer(std::uint32_t command, const Payload& payload)
    {
        Answer(command, payload.data(), payload.size());
    }
    void ServeDueFrame(Clock::time_point now);
    // A live setup's or start's answer kept waiting: a setup's answer as it will go, a start's
    // setup value.
    struct HeldLiveAnswer
    {
        bool setup;
        std::vector<std::uint8_t> setupAnswer;
        std::uint32_t setupValue;
    };
    void AnswerLiveStart(std::uint32_t setupValue);
    void AnswerLivePort();
    Clock::time_point NextWake(Clock::time_point now) const;
    void Pause(std::chrono::milliseconds delay);

    SimDvr& m_dvr;
    int m_fd;
    int m_wakeFd = -1;
    const int m_id;
    const bool m_onLivePort;
    std::thread m_thread;
    std::mutex m_sendMutex; // one packet at a time; guards m_fd against closing
    std::atomic<ConnectionKind> m_kind{ConnectionKind::Unknown};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_dropRequested{false};
    std::atomic<bool> m_finished{false};
    std::atomic<std::uint64_t> m_bytesRead{0};
    std::atomic<bool> m_holding{false};

    // Session thread only.
    std::vector<std::uint8_t> m_input;
    int m_packetsReceived = 0;
    bool m_finSent = false;
    Clock::time_point m_drainDeadline;
    Clock::time_point m_nextKeepalive;
    std::deque<std::uint8_t> m_frameRequests;     // channel numbers waiting for an answer
    std::deque<HeldLiveAnswer> m_heldLiveAnswers; // in the order of their requests
    // Per accepted live setup, its value and the live login it was for, until its start comes.
    struct AcceptedSetup
    {
        std::uint32_t value;
        std::uint64_t forLogin;
    };
    std::vector<AcceptedSetup> m_acceptedSetups;
    std::uint32_t m_setupsAnswered = 0;
    int m_heldLivePorts = 0;       // live port requests held by holdLivePort
    std::uint64_t m_liveLogin = 0; // this live connection's place in the login order
    std::array<std::uint8_t, 16> m_sequence{};
    std::array<Clock::time_point, 16> m_nextFrameDue{};
};

} // namespace sim
