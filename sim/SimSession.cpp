/*
 * Serves one accepted connection as the DVR's side of the protocol, on a thread of its own. Run
 * sends the login request, then loops: it polls the socket and a wake eventfd, reads and frames
 * the client's bytes, handles logins and command requests, sends keepalives, releases held live
 * answers in order and answers frame requests at each channel's pace. Settings are read through
 * SimDvr::Config at each use, so changes made while it runs take effect at the next step; packets,
 * counters and session changes are reported back to the SimDvr. Stop and RequestDrop may come from
 * other threads; sends are serialized by m_sendMutex.
 */
#include "SimSession.h"

#include "SimDvr.h"
#include "protocol/CommandCodes.h"
#include "protocol/Payloads.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

using namespace protocol;

namespace {

// A client that announces more than this is not speaking the protocol.
constexpr std::size_t kMaxRequestPayload = 1 << 20;
// The most one recv takes, and the allowance whenever reading is not stopped.
constexpr std::size_t kReadChunk = 65536;
// How long a dropped connection keeps reading, and forgetting, after its FIN before it closes.
constexpr auto kDrainTime = std::chrono::seconds(2);

} // namespace

SimSession::SimSession(SimDvr& dvr, int fd, int id, bool onLivePort)
    : m_dvr(dvr), m_fd(fd), m_id(id), m_onLivePort(onLivePort)
{
    // Written by Stop and RequestDrop to cut the session thread's poll short.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

SimSession::~SimSession()
{
    // Stop joins the thread first, so the eventfd is closed only when nothing polls it.
    Stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void SimSession::Start()
{
    // The thread uses this object until it ends; Stop joins it before anything is torn down.
    m_thread = std::thread(&SimSession::Run, this);
}

void SimSession::Stop()
{
    // The flag is set before the wake, so the thread sees it as soon as its poll returns.
    m_stop = true;
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    // Under the send mutex, so a send from another thread never runs on a closed descriptor; the
    // thread may already have closed it, leaving -1.
    std::lock_guard lock(m_sendMutex);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void SimSession::RequestDrop()
{
    // Only a request: the half-close itself happens on the session thread at its next pass.
    m_dropRequested = true;
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}

bool SimSession::SendRaw(const std::uint8_t* bytes, std::size_t length)
{
    std::lock_guard lock(m_sendMutex);
    // After the FIN nothing more can be sent.
    if (m_fd < 0 || m_finSent)
        return false;
    std::size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; the loop covers
        // partial sends, and 0 or any error but EINTR fails.
        const ssize_t n = ::send(m_fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool SimSession::Send(std::uint32_t command, std::uint32_t second, const std::uint8_t* payload,
                      std::size_t length)
{
    std::vector<std::uint8_t> packet(kPacketHeaderSize + length);
    // A bare request such as REQ_KEEPALIVE has length 0 and goes out as the header alone.
    WritePacketHeader(packet.data(), {static_cast<std::uint32_t>(length), command, second});
    if (length > 0)
        std::memcpy(packet.data() + kPacketHeaderSize, payload, length);
    return SendRaw(packet.data(), packet.size());
}

void SimSession::Pause(std::chrono::milliseconds delay)
{
    // Sleeps in steps of at most 5 ms so a Stop cuts a long delay short; the delay runs on the
    // session thread, so it holds everything after it on this connection.
    const auto until = Clock::now() + delay;
    while (!m_stop && Clock::now() < until)
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::milliseconds(5), until - Clock::now()));
}

void SimSession::Answer(std::uint32_t command, const std::uint8_t* payload, std::size_t length)
{
    const SimDvrConfig config = m_dvr.Config();
    const int delay = config.answerDelayMs;
    if (delay > 0 && (!config.answerDelayKind || *config.answerDelayKind == Kind()))
        Pause(std::chrono::milliseconds(delay));
    // Answers carry their command in the second field as well.
    Send(command, command, payload, length);
}

SimSession::Clock::time_point SimSession::NextWake(Clock::time_point now) const
{
    // At most 100 ms between passes, so changed settings (a cleared hold, stopReading) are seen
    // within that time.
    auto wake = now + std::chrono::milliseconds(100);
    if (m_loggedIn && Kind() != ConnectionKind::Event && m_dvr.Config().keepaliveMs > 0)
        wake = std::min(wake, m_nextKeepalive);
    if (!m_frameRequests.empty()) {
        const int channel = m_frameRequests.front() - 1;
        // Only the front request matters: frame requests are served in their order. A channel
        // outside 1..16 wakes at once to be answered without pacing.
        if (channel >= 0 && channel < 16)
            wake = std::min(wake, m_nextFrameDue[static_cast<std::size_t>(channel)]);
        else
            wake = now;
    }
    if (m_finSent)
        wake = std::min(wake, m_drainDeadline);
    // Never before now, so the poll timeout is never negative.
    return std::max(wake, now);
}

void SimSession::Run()
{
    // The DVR speaks first; the client's RES_AUTH_USER_DATA is its login.
    Send(REQ_AUTH_USER, REQ_AUTH_USER, nullptr, 0);
    // The first keepalive is due at once after the login.
    m_nextKeepalive = Clock::now();
    while (!m_stop) {
        auto now = Clock::now();
        const auto wake = NextWake(now);
        // A connection that has stopped reading leaves the client's bytes where they are and
        // looks at its settings again at the next wake.
        const std::size_t allowance = ReadAllowance(m_dvr.Config());
        int waiting = 0;
        // Marks a connection that holds its client's bytes unread; the socket is then left out of
        // the poll (fd -1).
        m_holding = allowance == 0 && ::ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting > 0;
        pollfd waits[2] = {{allowance > 0 ? m_fd : -1, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // Rounded up: a wake 0.4 ms away waits 1 ms instead of returning at once in a busy loop.
        const int timeout =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wake - now).count());
        if (::poll(waits, 2, timeout) < 0 && errno != EINTR)
            break;
        if (waits[1].revents) {
            std::uint64_t count = 0;
            // Reading resets the eventfd so the next poll blocks again.
            [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
        }
        if (m_stop)
            break;
        // Half-closed under the send mutex so the FIN never cuts into a send in progress; the
        // client may still send until it closes or the drain time is over.
        if (m_dropRequested && !m_finSent) {
            std::lock_guard lock(m_sendMutex);
            ::shutdown(m_fd, SHUT_WR);
            m_finSent = true;
            m_drainDeadline = Clock::now() + kDrainTime;
        }
        // A hang-up or error makes recv return 0 or fail, which ends the session.
        if ((waits[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadInput(allowance))
            break;
        now = Clock::now();
        // Once the FIN is out, no keepalives, answers or frames go.
        if (m_finSent) {
            if (now >= m_drainDeadline)
                break;
            continue;
        }
        const SimDvrConfig config = m_dvr.Config();
        if (m_loggedIn && Kind() != ConnectionKind::Event && config.keepaliveMs > 0 &&
            now >= m_nextKeepalive) {
            Send(REQ_KEEPALIVE, REQ_KEEPALIVE, nullptr, 0);
            m_nextKeepalive = now + std::chrono::milliseconds(config.keepaliveMs);
        }
        // Live port requests held by holdLivePort are all answered in the first pass after it is
        // cleared.
        for (; m_heldLivePorts > 0 && !config.holdLivePort; --m_heldLivePorts)
            AnswerLivePort();
        // Held live answers go strictly oldest first: the first that must still wait keeps the
        // rest waiting. releaseHeldLiveStarts lets a held start go while holdLiveStart stays set,
        // one per count.
        while (!m_heldLiveAnswers.empty()) {
            const HeldLiveAnswer& held = m_heldLiveAnswers.front();
            if (held.setup) {
                if (config.holdLiveSetup)
                    break;
                Answer(RES_LIVE_SETUP, held.setupAnswer);
            } else {
                if (config.holdLiveStart && !m_dvr.TakeOne(&SimDvrConfig::releaseHeldLiveStarts))
                    break;
                AnswerLiveStart(held.setupValue);
            }
            m_heldLiveAnswers.pop_front();
        }
        ServeDueFrame(now);
    }
    {
        std::lock_guard lock(m_sendMutex);
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Set only after the descriptor is closed, then reported to the SimDvr.
    m_finished = true;
    m_dvr.NotifySessionChanged();
}

std::size_t SimSession::ReadAllowance(const SimDvrConfig& config) const
{
    // A full chunk unless stopReading names this connection's kind or Any; after a FIN reading
    // always goes on, to drain.
    if (m_finSent || !config.stopReading ||
        (*config.stopReading != ConnectionKind::Any && *config.stopReading != Kind()))
        return kReadChunk;
    if (!config.stopMidPacket)
        return 0;
    // Half a header: every packet goes on beyond it. Whole packets read before are handled
    // and gone, so what is held is the start of the next one.
    constexpr std::size_t kHalf = kPacketHeaderSize / 2;
    // With a 17-byte header kHalf is 8: with 3 bytes held the allowance is 5, with 8 or more it is
    // 0.
    return m_input.size() < kHalf ? kHalf - m_input.size() : 0;
}

bool SimSession::ReadInput(std::size_t allowance)
{
    std::uint8_t chunk[kReadChunk];
    const ssize_t n = ::recv(m_fd, chunk, std::min(allowance, sizeof chunk), 0);
    // EAGAIN is no data after all and the session goes on; any other error ends it.
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    if (n == 0)
        return false; // the client closed
    m_bytesRead += static_cast<std::uint64_t>(n);
    // Counted in m_bytesRead but neither framed nor logged.
    if (m_finSent)
        return true; // draining after a drop: read and forget
    m_input.insert(m_input.end(), chunk, chunk + n);
    std::size_t offset = 0;
    // Handles every whole packet now in the buffer; a partial one stays for the next read.
    while (m_input.size() - offset >= kPacketHeaderSize) {
        const std::uint8_t* header = m_input.data() + offset;
        // Not the protocol, or a packet that was cut short with more sent after it: hang up.
        const bool framed = HasPacketMagic(header) && ReadPacketHeader(header).length <= kMaxRequestPayload;
        if (!framed) {
            m_dvr.NoteMisframed();
            return false;
        }
        const std::uint32_t length = ReadPacketHeader(header).length;
        if (m_input.size() - offset < kPacketHeaderSize + length)
            break;
        HandlePacket(header, header + kPacketHeaderSize, length);
        offset += kPacketHeaderSize + length;
        // After a drop the packets behind the one that caused it stay unhandled and unlogged.
        if (m_stop || m_finSent)
            break;
    }
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

void SimSession::HandlePacket(const std::uint8_t* headerBytes, const std::uint8_t* payload,
                              std::size_t length)
{
    const PacketHeader header = ReadPacketHeader(headerBytes);
    // A login is answered, then logged with the kind its account claims, then the session
    // counts as logged in: whoever sees the login in the log knows its answer is on its way,
    // and whoever sees the session logged in finds the login in the log.
    std::optional<bool> loginAccepted;
    // A login that fails to parse gets no answer and leaves the session as it was; a refused one
    // leaves it not logged in, so a later login packet is classified again.
    if (header.command == RES_AUTH_USER_DATA && !m_loggedIn) {
        loginAccepted = ClassifyLogin(header, payload, length);
        // In the login order before the answer goes: the client's live setup may follow at once.
        if (loginAccepted.value_or(false) && Kind() == ConnectionKind::Live)
            m_liveLogin = m_dvr.NoteLiveLogin();
        if (loginAccepted)
            Answer(RES_AUTH_USER_RESULT, BuildAuthUserResult(*loginAccepted ? kResultOk : 0));
    }
    // A command request is answered (or held, or left out) before it is logged, as a login is:
    // whoever sees it in the log and then sends the client something knows its answer came first.
    const bool command =
        m_loggedIn && header.command != RES_AUTH_USER_DATA && Kind() == ConnectionKind::Command;
    if (command)
        HandleCommand(header, payload, length);
    LoggedPacket logged;
    logged.kind = Kind();
    logged.session = m_id;
    logged.header = header;
    logged.headerBytes = QByteArray(reinterpret_cast<const char*>(headerBytes), kPacketHeaderSize);
    logged.payload = QByteArray(reinterpret_cast<const char*>(payload), static_cast<qsizetype>(length));
    m_dvr.Log().Append(std::move(logged));
    if (loginAccepted) {
        // Notified for a refused login too, so waiters see the change of kind.
        m_loggedIn = *loginAccepted;
        m_dvr.NotifySessionChanged();
    }

    if (m_loggedIn && Kind() == ConnectionKind::Live && header.command == REQ_LIVE_FRAME) {
        if (const auto channel = ParseLiveFrameRequest(payload, length)) {
            // Such a request is logged but never answered.
            if (m_dvr.Config().framesOnlyAfterOwnStart && !m_dvr.IsLiveStarted(m_liveLogin)) {
                m_dvr.NoteDroppedFrameRequest();
            } else {
                m_frameRequests.push_back(*channel);
                // Reports the queue length so the SimDvr keeps the largest seen.
                m_dvr.NoteOutstandingFrameRequests(static_cast<int>(m_frameRequests.size()));
            }
        }
    }

    const int dropAfter = m_dvr.Config().dropAfterPackets;
    // Every packet counts, the login included; the connection half-closes at the next pass of Run.
    if (dropAfter > 0 && ++m_packetsReceived >= dropAfter)
        RequestDrop();
}

std::optional<bool> SimSession::ClassifyLogin(const PacketHeader& header, const std::uint8_t* payload,
                                              std::size_t length)
{
    const auto login = ParseAuthUserData(payload, length);
    if (!login)
        return std::nullopt;
    const SimDvrConfig config = m_dvr.Config();
    ConnectionKind kind = ConnectionKind::Unknown;
    bool accepted = false;
    // On the live port only the live account is known, and it must also give the link key in the
    // second field; any other account stays Unknown and refused.
    if (m_onLivePort) {
        if (login->account == config.liveAccount) {
            kind = ConnectionKind::Live;
            accepted = login->password == config.livePassword && header.second == config.linkKey &&
                       !config.refuseLiveLogin;
        }
    } else if (login->account == config.userAccount) {
        kind = ConnectionKind::Command;
        accepted = login->password == config.userPassword && !config.refuseCommandLogin;
    } else if (login->account == config.eventAccount) {
        kind = ConnectionKind::Event;
        accepted = login->password == config.eventPassword && !config.refuseEventLogin;
    }
    // Set even when refused, so a refused login is logged under the kind its account claims.
    m_kind = kind;
    return accepted;
}

void SimSession::HandleCommand(const PacketHeader& header, const std::uint8_t* payload, std::size_t length)
{
    const SimDvrConfig config = m_dvr.Config();
    switch (header.command) {
    case REQ_LINK_KEY:
        Answer(RES_LINK_KEY, BuildLinkKey(kResultOk, config.linkKey));
        break;
    case REQ_LOGIN_SETUP:
        // A request of the wrong size is logged but never answered.
        if (length == kLoginSetupRequestSize)
            Answer(RES_LOGIN_SETUP, BuildLoginSetupAnswer(kResultOk));
        break;
    case REQ_CHANNEL_INFO:
        if (length == kChannelInfoRequestSize)
            Answer(RES_CHANNEL_INFO, m_dvr.ChannelInfoPayload());
        break;
    case REQ_LIVE_PORT:
        if (config.holdLivePort)
            ++m_heldLivePorts;
        else
            AnswerLivePort();
        break;
    case REQ_LIVE_SETUP:
        if (length == kLiveSetupRequestSize && !m_dvr.TakeOne(&SimDvrConfig::unansweredLiveSetups)) {
            // Counts up per setup this connection answered, whatever its result: with setupValue
            // 0x00C0FFEE the third answered setup gets 0x00C0FFF0. Setups left out by
            // unansweredLiveSetups do not count.
            const std::uint32_t value = config.setupValue + m_setupsAnswered++;
            // For the live connection that logged in last; its start follows an accepted setup.
            if (config.liveSetupResult == kResultOk)
                m_acceptedSetups.push_back({value, m_dvr.LatestLiveLogin()});
            const auto answer = BuildLiveSetupAnswer(config.liveSetupResult, value);
            // Held also when anything is already held, to keep the live answers in request order.
            if (config.holdLiveSetup || !m_heldLiveAnswers.empty())
                m_heldLiveAnswers.push_back({true, {answer.begin(), answer.end()}, value});
            else
                Answer(RES_LIVE_SETUP, answer);
        }
        break;
    case REQ_LIVE_START:
        if (const auto setupValue = ParseLiveStartRequest(payload, length)) {
            // A start left out is neither answered nor held.
            if (m_dvr.TakeOne(&SimDvrConfig::unansweredLiveStarts))
                break;
            if (config.holdLiveStart || !m_heldLiveAnswers.empty())
                m_heldLiveAnswers.push_back({false, {}, *setupValue});
            else
                AnswerLiveStart(*setupValue);
        }
        break;
    default:
        break; // RES_KEEPALIVE and anything else: logged only
    }
}

void SimSession::AnswerLivePort()
{
    const SimDvrConfig config = m_dvr.Config();
    Answer(RES_LIVE_PORT, BuildLivePort(kResultOk, config.announcedLivePort.value_or(m_dvr.LivePort())));
}

void SimSession::AnswerLiveStart(std::uint32_t setupValue)
{
    const SimDvrConfig config = m_dvr.Config();
    // A start names the accepted setup it follows; one naming none is refused.
    const auto setup = std::find_if(m_acceptedSetups.begin(), m_acceptedSetups.end(),
                                    [setupValue](const AcceptedSetup& s) { return s.value == setupValue; });
    std::uint16_t result = 0;
    if (setup != m_acceptedSetups.end()) {
        result = config.liveStartResult;
        // Started before the answer goes: the client's first request may follow at once.
        if (result == kResultOk)
            m_dvr.NoteLiveStarted(setup->forLogin);
        m_acceptedSetups.erase(setup);
    }
    Answer(RES_LIVE_START, BuildLiveStartAnswer(result));
}

void SimSession::ServeDueFrame(Clock::time_point now)
{
    if (m_frameRequests.empty())
        return;
    const std::uint8_t channelNumber = m_frameRequests.front();
    const int channel = channelNumber - 1;
    const SimDvrConfig config = m_dvr.Config();
    // Valid channels are 1 to channelCount, at most 16; an invalid one is answered with result 0
    // at once.
    const bool valid = channel >= 0 && channel < std::min(config.channelCount, 16);
    // A request waits until its channel is due, and those behind it wait too, whatever their
    // channel.
    if (valid && now < m_nextFrameDue[static_cast<std::size_t>(channel)])
        return;
    m_frameRequests.pop_front();
    std::vector<std::uint8_t> media;
    std::uint16_t result = 0;
    if (valid && config.liveFrameResult == kResultOk) {
        auto& sequence = m_sequence[static_cast<std::size_t>(channel)];
        // A stalled channel is answered with result 0 while its sequence counts on.
        if ((config.stalledChannels >> channel) & 1u) {
            ++sequence; // the camera's count runs on while no frame is sent
        } else {
            media = m_dvr.MediaFrame(channel, sequence);
            // An empty frame from the DVR is answered with result 0 and leaves the sequence as it
            // was.
            if (!media.empty()) {
                result = kResultOk;
                ++sequence; // wraps at 256 like the DVR's one-byte counter
            }
        }
        const int rate = std::max(1, config.frameRate);
        // At 25 frames per second the next frame is due 40000 microseconds later; counting from
        // now when the channel fell behind keeps an idle channel from sending a burst.
        m_nextFrameDue[static_cast<std::size_t>(channel)] =
            std::max(now, m_nextFrameDue[static_cast<std::size_t>(channel)]) +
            std::chrono::microseconds(1000000 / rate);
    } else if (valid) {
        // A valid channel with a failing liveFrameResult is answered with that result, no frame
        // and no pacing.
        result = config.liveFrameResult;
    }
    const auto payload = BuildLiveFrame(result, channelNumber, media.data(), media.size());
    Answer(RES_LIVE_FRAME, payload);
}

} // namespace sim
