/*
 * Runs a simulated DVR. Start opens the command and live listeners, makes an eventfd and starts
 * two threads. The accept thread polls the eventfd and both listeners, starts a SimSession for
 * each accepted socket, applies accept modes handed over by SetAcceptMode, and drops finished
 * sessions. The event thread sends random event and clear pairs to logged-in event sessions. The
 * rest lets tests count, wait for, send to and drop sessions of a kind. The config is guarded by
 * its own mutex and read as a copy.
 */
#include "SimDvr.h"

#include "SimSession.h"
#include "protocol/CommandCodes.h"
#include "protocol/Payloads.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

using namespace protocol;

namespace {

// Event codes that set a state bit, each with the code that clears it again.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 5> kEventPairs = {{
    {0x07030002, 0x07030009},
    {0x07030003, 0x0703000B},
    {0x07030004, 0x0703000C},
    {0x07030008, 0x0703000D},
    {0x0703000A, 0x0703000E},
}};

} // namespace

// Only stores the config; nothing listens until Start.
SimDvr::SimDvr(SimDvrConfig config) : m_config(std::move(config)) {}

SimDvr::~SimDvr()
{
    // Stopping here joins every thread before the members it uses are destroyed.
    Stop();
}

// Returns a copy taken under the lock, so callers see one consistent config while other threads
// change it.
SimDvrConfig SimDvr::Config() const
{
    std::lock_guard lock(m_configMutex);
    return m_config;
}

// change runs with m_configMutex held and must not call Config, UpdateConfig or TakeOne, which
// lock the same mutex.
void SimDvr::UpdateConfig(const std::function<void(SimDvrConfig&)>& change)
{
    std::lock_guard lock(m_configMutex);
    change(m_config);
}

bool SimDvr::Start()
{
    // A second Start while running returns true without reopening anything.
    if (m_running)
        return true;
    const SimDvrConfig config = Config();
    // If either listener fails to open, both are closed, so a failed Start holds no port.
    if (!m_commandListener.Open(config.bindAddress, config.commandPort, config.acceptMode,
                                config.receiveBufferBytes) ||
        !m_liveListener.Open(config.bindAddress, config.livePort, config.acceptMode,
                             config.receiveBufferBytes)) {
        m_commandListener.Close();
        m_liveListener.Close();
        return false;
    }
    // Kept as the listeners report them, so a configured 0 is replaced by the port actually in
    // use.
    m_commandPort = m_commandListener.Port();
    m_livePort = m_liveListener.Port();
    // Stop and SetAcceptMode write to this to cut the accept thread's 100 ms poll short;
    // non-blocking so draining it never blocks.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Cleared before the threads start, so after a Stop and a new Start they do not exit at once.
    m_stop = false;
    m_running = true;
    m_acceptThread = std::thread(&SimDvr::AcceptThread, this);
    m_eventThread = std::thread(&SimDvr::EventThread, this);
    return true;
}

void SimDvr::Stop()
{
    // The exchange lets only one caller past, so a Stop followed by the destructor's Stop tears
    // down once.
    if (!m_running.exchange(false))
        return;
    {
        // Set under m_stopMutex so the event thread, which tests it in its wait predicate under
        // that mutex, cannot miss the notify.
        std::lock_guard lock(m_stopMutex);
        m_stop = true;
    }
    m_stopSignal.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    // Both threads end before the sessions go, so no new session can be added during teardown.
    m_acceptThread.join();
    m_eventThread.join();
    // Sessions are swapped out and destroyed outside m_sessionsMutex, so no session's thread is
    // joined while that mutex is held.
    std::vector<std::unique_ptr<SimSession>> sessions;
    {
        std::lock_guard lock(m_sessionsMutex);
        sessions.swap(m_sessions);
    }
    sessions.clear(); // each stops and joins its thread
    m_commandListener.Close();
    m_liveListener.Close();
    ::close(m_wakeFd);
    m_wakeFd = -1;
    {
        // A SetAcceptMode caller still waiting is woken, its predicate now seeing no pending mode.
        std::lock_guard lock(m_modeMutex);
        m_pendingMode.reset();
    }
    m_modeApplied.notify_all();
}

bool SimDvr::SetAcceptMode(AcceptMode mode)
{
    UpdateConfig([mode](SimDvrConfig& config) { config.acceptMode = mode; });
    // When stopped, the mode waits in the config for the next Start, which opens both listeners
    // with it.
    if (!m_running)
        return true;
    std::unique_lock lock(m_modeMutex);
    m_pendingMode = mode;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    // Waits up to 5 s for the accept thread to take the mode; true only if it did and both
    // listeners accepted it.
    return m_modeApplied.wait_for(lock, std::chrono::seconds(5), [this] {
        return !m_pendingMode.has_value();
    }) && m_modeTaken;
}

void SimDvr::AcceptThread()
{
    while (!m_stop) {
        {
            // Modes are applied on this thread between polls, so listener descriptors never change
            // while polled. Connections the listeners accepted while switching get sessions here.
            std::lock_guard lock(m_modeMutex);
            if (m_pendingMode) {
                // Kept apart from the next line so the live listener's SetMode runs even when the
                // command one fails, which && would otherwise skip.
                const bool command = m_commandListener.SetMode(*m_pendingMode);
                m_modeTaken = m_liveListener.SetMode(*m_pendingMode) && command;
                for (int fd : m_commandListener.TakeAccepted())
                    StartSession(fd, false);
                for (int fd : m_liveListener.TakeAccepted())
                    StartSession(fd, true);
                m_pendingMode.reset();
                m_modeApplied.notify_all();
            }
        }
        // A negative descriptor makes poll ignore its entry; the 100 ms limit re-checks m_stop and
        // pending modes without a wake.
        pollfd waits[3] = {{m_wakeFd, POLLIN, 0},
                           {m_commandListener.AcceptFd(), POLLIN, 0},
                           {m_liveListener.AcceptFd(), POLLIN, 0}};
        // Any poll error other than an interrupted call ends the thread.
        if (::poll(waits, 3, 100) < 0 && errno != EINTR)
            break;
        // Reading resets the eventfd counter, so the next poll does not return at once.
        if (waits[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
        }
        for (int i = 1; i < 3 && !m_stop; ++i) {
            if (waits[i].fd < 0 || !(waits[i].revents & POLLIN))
                continue;
            // A failed accept is dropped; a connection still waiting is picked up on a later
            // round.
            const int fd = ::accept4(waits[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                StartSession(fd, i == 2);
        }
        ReapFinished();
    }
}

// Ids come from m_nextId in acceptance order.
void SimDvr::StartSession(int fd, bool onLivePort)
{
    // Listed before it starts, so whoever sees its first packet can reach it.
    auto session = std::make_unique<SimSession>(*this, fd, m_nextId++, onLivePort);
    SimSession* started = session.get();
    {
        std::lock_guard lock(m_sessionsMutex);
        m_sessions.push_back(std::move(session));
    }
    // The pointer stays valid after the move into m_sessions: the vector holds the unique_ptr, and
    // the session itself does not move.
    started->Start();
    // Counts every accepted connection, including ones already reaped.
    ++m_accepted;
    m_sessionsChanged.notify_all();
}

// stable_partition keeps running sessions at the front in acceptance order; finished ones are
// moved out and destroyed after the lock is released.
void SimDvr::ReapFinished()
{
    std::vector<std::unique_ptr<SimSession>> finished;
    {
        std::lock_guard lock(m_sessionsMutex);
        auto split = std::stable_partition(m_sessions.begin(), m_sessions.end(),
                                           [](const auto& session) { return !session->IsFinished(); });
        std::move(split, m_sessions.end(), std::back_inserter(finished));
        m_sessions.erase(split, m_sessions.end());
    }
    finished.clear(); // their threads have ended; joining is immediate
}

void SimDvr::EventThread()
{
    // m_stopMutex is held except while sending; it also guards m_random and m_activeEvent.
    std::unique_lock lock(m_stopMutex);
    while (!m_stop) {
        // Re-read each round, so a changed interval applies at the next wait; 0 or less sends
        // nothing but still wakes every 100 ms.
        const int interval = Config().randomEventMs;
        m_stopSignal.wait_for(lock, std::chrono::milliseconds(interval > 0 ? interval : 100),
                              [this] { return m_stop.load(); });
        if (m_stop || interval <= 0)
            continue;
        // Clamped to 1 through 16, so a zero channel count still draws channel 0. Example: 4
        // channels draw 0 to 3.
        const int channels = std::clamp(Config().channelCount, 1, 16);
        const int channel = std::uniform_int_distribution<int>(0, channels - 1)(m_random);
        std::uint32_t& active = m_activeEvent[static_cast<std::size_t>(channel)];
        std::uint32_t code = 0;
        // Each channel alternates: when idle it starts a random pair and remembers it; when active
        // it sends that pair's clear code and goes idle.
        if (active == 0) {
            const auto& pair =
                kEventPairs[std::uniform_int_distribution<std::size_t>(0, kEventPairs.size() - 1)(m_random)];
            code = pair.first;
            active = pair.first;
        } else {
            for (const auto& pair : kEventPairs)
                if (pair.first == active)
                    code = pair.second;
            active = 0;
        }
        // Unlocked while sending, so Stop and SendGarbage are not held up by session sends.
        lock.unlock();
        SendEvent(code, static_cast<std::uint32_t>(channel));
        lock.lock();
    }
}

void SimDvr::NotifySessionChanged()
{
    {
        // Taking and releasing the mutex orders the notify after any waiter that already holds it
        // has begun waiting.
        std::lock_guard lock(m_sessionsMutex);
    }
    m_sessionsChanged.notify_all();
}

// The member pointer picks which int in the config is a budget. It is decremented under the config
// lock, and a value of 0 or less refuses. Example: 2 gives true, true, then false.
bool SimDvr::TakeOne(int SimDvrConfig::*counter)
{
    std::lock_guard lock(m_configMutex);
    if (m_config.*counter <= 0)
        return false;
    --(m_config.*counter);
    return true;
}

std::uint64_t SimDvr::NoteLiveLogin()
{
    // Pre-increment returns the new count, which numbers this login for NoteLiveStarted and
    // IsLiveStarted.
    return ++m_liveLogins;
}

void SimDvr::NoteLiveStarted(std::uint64_t login)
{
    std::lock_guard lock(m_liveStartMutex);
    m_startedLive.push_back(login);
}

bool SimDvr::IsLiveStarted(std::uint64_t login) const
{
    std::lock_guard lock(m_liveStartMutex);
    return std::find(m_startedLive.begin(), m_startedLive.end(), login) != m_startedLive.end();
}

// For each running session of the kind that IsHolding, reports how many bytes it has read.
std::vector<std::uint64_t> SimDvr::HeldReads(ConnectionKind kind) const
{
    std::lock_guard lock(m_sessionsMutex);
    std::vector<std::uint64_t> held;
    for (const auto& session : m_sessions)
        if (!session->IsFinished() && (kind == ConnectionKind::Any || session->Kind() == kind) &&
            session->IsHolding())
            held.push_back(session->BytesRead());
    return held;
}

// Keeps the largest count seen. compare_exchange_weak reloads seen on failure, and the loop ends
// once count is stored or another thread stored one at least as large. Example: seen 3, count 5
// stores 5; count 2 changes nothing.
void SimDvr::NoteOutstandingFrameRequests(int count)
{
    int seen = m_maxOutstandingFrames.load();
    while (count > seen && !m_maxOutstandingFrames.compare_exchange_weak(seen, count)) {
    }
}

// Finished sessions not yet reaped are left out.
int SimDvr::SessionCount(ConnectionKind kind, bool loggedInOnly) const
{
    std::lock_guard lock(m_sessionsMutex);
    int count = 0;
    for (const auto& session : m_sessions)
        if (!session->IsFinished() && (kind == ConnectionKind::Any || session->Kind() == kind) &&
            (!loggedInOnly || session->IsLoggedIn()))
            ++count;
    return count;
}

bool SimDvr::WaitForSessions(ConnectionKind kind, int count, std::chrono::milliseconds limit,
                             bool loggedInOnly) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // SessionCount locks on its own, so the test runs before the wait lock is taken; spurious
    // wakeups only loop.
    while (SessionCount(kind, loggedInOnly) < count) {
        std::unique_lock lock(m_sessionsMutex);
        // At the deadline the count is checked one last time.
        if (m_sessionsChanged.wait_until(lock, deadline) == std::cv_status::timeout)
            return SessionCount(kind, loggedInOnly) >= count;
    }
    return true;
}

// action runs with m_sessionsMutex held; the result counts the sessions for which it returned
// true.
template <typename Action> int SimDvr::ForEachSession(ConnectionKind kind, Action action)
{
    std::lock_guard lock(m_sessionsMutex);
    int reached = 0;
    for (const auto& session : m_sessions)
        if (!session->IsFinished() && (kind == ConnectionKind::Any || session->Kind() == kind))
            reached += action(*session) ? 1 : 0;
    return reached;
}

int SimDvr::SendPacket(ConnectionKind kind, std::uint32_t command, std::uint32_t second,
                       const std::vector<std::uint8_t>& payload)
{
    return ForEachSession(kind, [&](SimSession& session) {
        return session.Send(command, second, payload.data(), payload.size());
    });
}

int SimDvr::SendRaw(ConnectionKind kind, const QByteArray& bytes)
{
    return ForEachSession(kind, [&](SimSession& session) {
        return session.SendRaw(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size()));
    });
}

int SimDvr::SendGarbage(ConnectionKind kind, int count)
{
    // A negative count sends an empty array.
    QByteArray bytes(std::max(count, 0), '\0');
    {
        std::lock_guard lock(m_stopMutex); // the generator is shared with the event thread
        for (char& byte : bytes)
            byte = static_cast<char>(std::uniform_int_distribution<int>('a', 'z')(m_random));
    }
    return SendRaw(kind, bytes);
}

int SimDvr::SendOversizedLength(ConnectionKind kind)
{
    // The announced length is one byte more than a 1048576-byte buffer holds after the header;
    // only 64 filler bytes follow it.
    constexpr std::uint32_t kClientBuffer = 1048576;
    QByteArray bytes(static_cast<qsizetype>(kPacketHeaderSize) + 64, 'z');
    WritePacketHeader(
        reinterpret_cast<std::uint8_t*>(bytes.data()),
        {kClientBuffer - static_cast<std::uint32_t>(kPacketHeaderSize) + 1, RES_LIVE_FRAME, RES_LIVE_FRAME});
    return SendRaw(kind, bytes);
}

int SimDvr::SendEvent(std::uint32_t code, std::uint32_t channel)
{
    const auto payload = BuildDvrEvent(code, channel);
    return ForEachSession(ConnectionKind::Event, [&](SimSession& session) {
        // Only logged-in event sessions are sent to and counted.
        return session.IsLoggedIn() &&
               session.Send(NTF_DVR_EVENT, NTF_DVR_EVENT, payload.data(), payload.size());
    });
}

int SimDvr::SendChannelInfo()
{
    const auto payload = ChannelInfoPayload();
    return ForEachSession(ConnectionKind::Command, [&](SimSession& session) {
        // Only logged-in command sessions are sent to and counted.
        return session.IsLoggedIn() &&
               session.Send(RES_CHANNEL_INFO, RES_CHANNEL_INFO, payload.data(), payload.size());
    });
}

int SimDvr::DropConnections(ConnectionKind kind)
{
    // Each session is only asked to drop and ends on its own; every one asked counts as reached.
    return ForEachSession(kind, [](SimSession& session) {
        session.RequestDrop();
        return true;
    });
}

std::vector<std::uint8_t> SimDvr::ChannelInfoPayload() const
{
    const SimDvrConfig config = Config();
    ChannelInfoContent content;
    content.maskA = config.maskA;
    content.maskB = config.maskB;
    content.entrySize = config.nameEntrySize;
    content.utf16 = config.utf16Names;
    content.names = config.channelNames;
    // With no names configured, they are made up from the clamped channel count: 3 gives Camera 1,
    // Camera 2, Camera 3.
    if (content.names.isEmpty())
        for (int i = 0; i < std::clamp(config.channelCount, 0, 16); ++i)
            content.names.append(QStringLiteral("Camera %1").arg(i + 1));
    return BuildChannelInfo(content);
}

std::vector<std::uint8_t> SimDvr::MediaFrame(int channel, int sequence)
{
    const SimDvrConfig config = Config();
    // The current picture settings go along on every call; ChannelVideo re-encodes a channel's
    // loop when they change.
    return m_video.MediaFrame(channel, sequence, config.width, config.height, config.frameRate,
                              config.loopFrames);
}

} // namespace sim
