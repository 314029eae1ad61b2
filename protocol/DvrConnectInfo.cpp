#include "DvrConnectInfo.h"

#include "BuiltInLogins.h"
#include "ChannelFlags.h"
#include "CommandCodes.h"
#include "CommandManager.h"
#include "EventNotifyManager.h"
#include "IDvrOwner.h"
#include "IFrameSink.h"
#include "LiveManager.h"
#include "SendPacket.h"
#include "platform/Trace.h"
#include "platform/UiCall.h"

#include <algorithm>
#include <cassert>

namespace {

bool IsChannel(int channel)
{
    return channel >= 0 && channel < protocol::kMaxChannels;
}

std::atomic<std::uint64_t> g_nextSerial{1};

} // namespace

_DVR_CONNECT_INFO::_DVR_CONNECT_INFO(IDvrOwner* owner, const QString& account, const QString& password,
                                     const QString& address, int port)
    : _DVR_CONNECT_INFO(owner, account, password, address, port, protocol::ReadLiveLogin(),
                        protocol::ReadEventLogin())
{}

_DVR_CONNECT_INFO::_DVR_CONNECT_INFO(IDvrOwner* owner, const QString& account, const QString& password,
                                     const QString& address, int port, const protocol::BuiltInLogin& live,
                                     const protocol::BuiltInLogin& event)
    : m_owner(owner), m_port(port), m_addressText(address), m_serial(g_nextSerial.fetch_add(1))
{
    QStringList unfit;
    const auto login = [&unfit](const QString& text, protocol::LoginText& field, const char* name) {
        if (!protocol::ToLoginText(text, field))
            unfit.append(QString::fromLatin1(name));
    };
    login(account, m_account, "ACCOUNT");
    login(password, m_password, "PASSWORD");
    if (!protocol::ToAddressText(address, m_address))
        unfit.append(QStringLiteral("IP"));
    login(live.account, m_liveAccount, "LIVE LOGIN ACCOUNT");
    login(live.password, m_livePassword, "LIVE LOGIN PASSWORD");
    login(event.account, m_eventAccount, "EVENT LOGIN ACCOUNT");
    login(event.password, m_eventPassword, "EVENT LOGIN PASSWORD");
    m_unfitFields = unfit.join(QStringLiteral(", "));

    // "CH 01" to "CH 16", put together by hand: formatting them costs more than the rest of
    // the record.
    static_assert(protocol::kMaxChannels < 100);
    for (int i = 0; i < protocol::kMaxChannels; ++i) {
        const int number = i + 1;
        QString name(QStringLiteral("CH 00"));
        name[3] = QChar(u'0' + number / 10);
        name[4] = QChar(u'0' + number % 10);
        m_channelNames[static_cast<std::size_t>(i)] = name;
    }
}

_DVR_CONNECT_INFO::~_DVR_CONNECT_INFO()
{
    DestroyConnections();
}

bool _DVR_CONNECT_INFO::StartCommandConnection()
{
    if (!m_unfitFields.isEmpty()) {
        // Names the fields only: a value may be a password.
        platform::Trace(QStringLiteral("StartCommandConnection() text too long: %1\r\n").arg(m_unfitFields));
        return false;
    }
    // One command connection per record: a second would leave the first running unowned.
    if (m_port == 0 || m_address[0] == 0 || m_account[0] == 0 || m_password[0] == 0 || m_command.load())
        return false;
    auto* command = new CCommandManager(this);
    {
        std::lock_guard lock(m_linkMutex);
        if (m_torndown) {
            delete command;
            return false;
        }
        m_command = command;
    }
    command->Open(m_address.data(), m_port);
    return true;
}

void _DVR_CONNECT_INFO::NotifyLost()
{
    if (IDvrOwner* owner = m_owner.exchange(nullptr))
        owner->OnDvrLost(this);
}

QString _DVR_CONNECT_INFO::DvrName() const
{
    std::lock_guard lock(m_infoMutex);
    return m_dvrName;
}

void _DVR_CONNECT_INFO::SetDvrName(const QString& name)
{
    std::lock_guard lock(m_infoMutex);
    m_dvrName = name;
}

QString _DVR_CONNECT_INFO::GetChannelName(int channel) const
{
    if (!IsChannel(channel))
        return QString();
    std::lock_guard lock(m_infoMutex);
    return m_channelNames[static_cast<std::size_t>(channel)];
}

int _DVR_CONNECT_INFO::ChannelImageNumber(int channel) const
{
    return protocol::ChannelImageNumberOf(ChannelFlags(channel));
}

std::uint32_t _DVR_CONNECT_INFO::ChannelFlags(int channel) const
{
    return IsChannel(channel) ? m_channelFlags[static_cast<std::size_t>(channel)].load() : 0;
}

void _DVR_CONNECT_INFO::AddChannelFlags(int channel, std::uint32_t bits)
{
    if (IsChannel(channel))
        m_channelFlags[static_cast<std::size_t>(channel)].fetch_or(bits);
}

void _DVR_CONNECT_INFO::RemoveChannelFlags(int channel, std::uint32_t bits)
{
    if (IsChannel(channel))
        m_channelFlags[static_cast<std::size_t>(channel)].fetch_and(~bits);
}

int _DVR_CONNECT_INFO::ChannelCount() const
{
    std::lock_guard lock(m_infoMutex);
    return std::min<int>(protocol::BlockEntryCount(m_infoBlock), protocol::kMaxChannels);
}

protocol::DvrInfoBlock _DVR_CONNECT_INFO::InfoBlock() const
{
    std::lock_guard lock(m_infoMutex);
    return m_infoBlock;
}

void _DVR_CONNECT_INFO::ApplyChannelInfo(const protocol::ChannelInfo& info)
{
    {
        std::lock_guard lock(m_infoMutex);
        m_infoBlock = info.block;
        for (qsizetype i = 0; i < info.names.size() && i < protocol::kMaxChannels; ++i)
            m_channelNames[static_cast<std::size_t>(i)] = info.names[i];
    }
    for (int i = 0; i < protocol::kMaxChannels; ++i)
        AddChannelFlags(i, (info.maskA >> i) & 1u ? protocol::kFlagMaskA : protocol::kFlagMissing);
    for (int i = 0; i < protocol::kMaxChannels; ++i)
        AddChannelFlags(i, (info.maskB >> i) & 1u ? protocol::kFlagMaskB : protocol::kFlagMissing);
}

bool _DVR_CONNECT_INFO::AttachEventConnection(CEventNotifyManager* connection)
{
    CEventNotifyManager* none = nullptr;
    return m_event.compare_exchange_strong(none, connection);
}

CLiveManager* _DVR_CONNECT_INFO::MakeLiveConnection(std::uint32_t mask)
{
    auto* live = new CLiveManager(this);
    live->SetChannelMask(mask);
    // Refused while the DVR has not announced its live port: the connection stays dead
    // until it is replaced.
    if (!live->Open(m_address.data(), m_livePort.load()))
        live->MarkOpenFailed();
    return live;
}

void _DVR_CONNECT_INFO::OpenLiveChannel(int channel, IFrameSink* viewer)
{
    if (!IsChannel(channel))
        return;
    std::lock_guard lock(m_linkMutex);
    m_viewers[static_cast<std::size_t>(channel)] = viewer;
    if (CLiveManager* live = m_live.load())
        live->SetChannelBit(channel);
    else // also for viewers still attached after a dead connection went with another channel
        m_live = MakeLiveConnection(AttachedMaskLocked());
}

std::uint32_t _DVR_CONNECT_INFO::AttachedMaskLocked() const
{
    std::uint32_t mask = 0;
    for (int i = 0; i < protocol::kMaxChannels; ++i)
        if (m_viewers[static_cast<std::size_t>(i)])
            mask |= 1u << i;
    return mask;
}

void _DVR_CONNECT_INFO::CloseLiveChannel(int channel)
{
    if (!IsChannel(channel))
        return;
    CLiveManager* closing = nullptr;
    {
        std::lock_guard lock(m_linkMutex);
        m_viewers[static_cast<std::size_t>(channel)] = nullptr;
        if (CLiveManager* live = m_live.load()) {
            live->ClearChannelBit(channel);
            if (live->ChannelMask() == 0) {
                closing = m_live.exchange(nullptr);
                m_liveTurn.notify_all(); // its setup, if it waits for its turn, is not sent
            }
        }
    }
    // Closing waits for the receive thread, which may want the link mutex.
    if (closing)
        DisposeLiveConnection(closing);
}

void _DVR_CONNECT_INFO::DisposeLiveConnection(CLiveManager* live)
{
    // Closing shuts the socket down first, which wakes a frame request blocked in its send.
    live->Close();
    platform::UiWaitUntil([this, live] {
        std::lock_guard lock(m_linkMutex);
        return std::find(m_liveSending.begin(), m_liveSending.end(), live) == m_liveSending.end();
    });
    delete live;
}

IFrameSink* _DVR_CONNECT_INFO::Viewer(int channel) const
{
    if (!IsChannel(channel))
        return nullptr;
    std::lock_guard lock(m_linkMutex);
    return m_viewers[static_cast<std::size_t>(channel)];
}

bool _DVR_CONNECT_INFO::HasDeadLiveConnection() const
{
    std::lock_guard lock(m_linkMutex);
    const CLiveManager* live = m_live.load();
    // No connection at all while viewers are attached: a dead one was closed together with
    // another channel's viewer.
    if (live && !live->IsDead())
        return false;
    return AttachedMaskLocked() != 0;
}

bool _DVR_CONNECT_INFO::ReplaceDeadLiveConnection()
{
    CLiveManager* dead = nullptr;
    {
        std::lock_guard lock(m_linkMutex);
        CLiveManager* live = m_live.load();
        if (m_torndown || (live && !live->IsDead()) || m_livePort.load() == 0)
            return false;
        const std::uint32_t mask = AttachedMaskLocked();
        if (mask == 0)
            return false;
        dead = live;
        m_live = MakeLiveConnection(mask);
        m_liveTurn.notify_all();
    }
    if (dead)
        DisposeLiveConnection(dead);
    return true;
}

bool _DVR_CONNECT_INFO::DeliverFrame(int channel, const std::uint8_t* frame, std::uint32_t length)
{
    if (!IsChannel(channel))
        return false;
    std::lock_guard lock(m_linkMutex);
    IFrameSink* viewer = m_viewers[static_cast<std::size_t>(channel)];
    if (!viewer)
        return false;
    viewer->SetDisplayState(ChannelImageNumber(channel));
    viewer->PushFrame(frame, length);
    return true;
}

bool _DVR_CONNECT_INFO::IsLiveConnectionLocked(std::uint64_t liveSerial) const
{
    const CLiveManager* live = m_live.load();
    return live && live->Serial() == liveSerial;
}

bool _DVR_CONNECT_INFO::BeginLiveSetup(std::uint64_t liveSerial)
{
    // Counted under the same lock that takes a closing connection out of m_live and the
    // command connection out of the record: whoever closes either waits for the count.
    std::lock_guard lock(m_linkMutex);
    if (m_torndown || !IsLiveConnectionLocked(liveSerial) || !m_command.load())
        return false;
    ++m_setupsSending;
    return true;
}

void _DVR_CONNECT_INFO::RunLiveSetup(std::uint64_t liveSerial)
{
    using Clock = std::chrono::steady_clock;
    struct Uncount
    {
        ~Uncount()
        {
            std::lock_guard lock(record->m_linkMutex);
            --record->m_setupsSending;
        }
        _DVR_CONNECT_INFO* record;
    } uncount{this};

    CCommandManager* command = nullptr;
    {
        std::unique_lock lock(m_linkMutex);
        for (;;) {
            // Gone while it waited: the DVR is asked nothing for it.
            if (m_torndown || !IsLiveConnectionLocked(liveSerial))
                return;
            if (m_exchange.liveSerial == 0)
                break;
            const Clock::time_point deadline = m_exchange.since + m_liveExchangeTimeout;
            if (Clock::now() >= deadline) {
                platform::Trace(QStringLiteral("Live setup: the last one was left unanswered\r\n"));
                m_owedAnswers.push_back({m_exchange.awaitingStart ? LiveAnswer::Start : LiveAnswer::Setup,
                                         m_exchange.requestSent});
                break;
            }
            m_liveTurn.wait_until(lock, deadline);
        }
        const Clock::time_point now = Clock::now();
        m_exchange = {liveSerial, false, now, now, std::nullopt, {}};
        // Not torn down, so the record still holds it; the count keeps it alive.
        command = m_command.load();
    }
    SendRequest(command, protocol::REQ_LIVE_SETUP, protocol::REQ_LIVE_SETUP,
                protocol::BuildLiveSetupRequest());
    std::unique_lock lock(m_linkMutex);
    // The answer is waited for from the end of a send the line held up (an answer dropped
    // meanwhile keeps its own time).
    if (m_exchange.liveSerial == liveSerial && !m_exchange.awaitingStart) {
        m_exchange.requestSent = Clock::now();
        if (!m_exchange.droppedSetup)
            m_exchange.since = m_exchange.requestSent;
    }
    // While answers are owed, the one dropped as theirs may be this exchange's own; it is
    // taken when nothing follows it for long enough. The command connection answers the rest.
    std::uint32_t startValue = 0;
    for (;;) {
        if (m_torndown || !IsLiveConnectionLocked(liveSerial) || m_exchange.liveSerial != liveSerial ||
            m_exchange.awaitingStart)
            return;
        if (!m_exchange.droppedSetup) {
            if (m_owedAnswers.empty())
                return;
            // Not for ever: meanwhile nobody reads this connection, and a DVR that closes it
            // would go unnoticed. The exchange stays under way.
            const Clock::time_point giveUp = m_exchange.since + 2 * m_liveExchangeTimeout;
            if (Clock::now() >= giveUp)
                return;
            m_liveTurn.wait_until(lock, giveUp);
            continue;
        }
        // A DVR that took this long over the given-up request takes about as long over this
        // one; the dropped answer is taken only once its own would have come. Not for ever,
        // though: nobody reads this connection meanwhile.
        const Clock::duration wait = std::clamp<Clock::duration>(
            m_exchange.droppedAfter * 3 / 2, m_liveExchangeTimeout, 3 * m_liveExchangeTimeout);
        const Clock::time_point deadline = m_exchange.since + wait;
        if (Clock::now() < deadline) {
            m_liveTurn.wait_until(lock, deadline);
            continue;
        }
        const auto [accepted, setupValue] = *m_exchange.droppedSetup;
        platform::Trace(
            QStringLiteral("Live setup: the answer dropped as the last one's was this one's\r\n"));
        m_liveTurn.notify_all();
        if (!accepted) {
            m_exchange = {};
            return;
        }
        m_exchange.droppedSetup.reset();
        m_exchange.awaitingStart = true;
        m_exchange.since = m_exchange.requestSent = Clock::now();
        startValue = setupValue;
        break;
    }
    lock.unlock();
    SendRequest(command, protocol::REQ_LIVE_START, protocol::REQ_LIVE_START,
                protocol::BuildLiveStartRequest(startValue));
}

std::optional<std::chrono::steady_clock::time_point> _DVR_CONNECT_INFO::TakeOwedAnswerLocked(LiveAnswer kind)
{
    // Answers come in the order of their requests: an owed one of the other kind ahead of
    // this one was left out.
    while (!m_owedAnswers.empty() && m_owedAnswers.front().kind != kind)
        m_owedAnswers.pop_front();
    if (m_owedAnswers.empty())
        return std::nullopt;
    const auto sent = m_owedAnswers.front().requestSent;
    m_owedAnswers.pop_front();
    return sent;
}

bool _DVR_CONNECT_INFO::OnLiveSetupAnswer(bool accepted, std::uint32_t setupValue)
{
    std::lock_guard lock(m_linkMutex);
    // Whatever changes here, a live thread may be waiting to see it.
    m_liveTurn.notify_all();
    const bool waited = m_exchange.liveSerial != 0 && !m_exchange.awaitingStart;
    if (const auto owedSent = TakeOwedAnswerLocked(LiveAnswer::Setup)) {
        // A given-up exchange's, most likely: no start for it. The exchange under way keeps it
        // in case its own was what the DVR left out, and waits its full time for the next.
        if (waited) {
            const auto now = std::chrono::steady_clock::now();
            m_exchange.droppedSetup = std::make_pair(accepted, setupValue);
            m_exchange.since = now;
            m_exchange.droppedAfter = now - *owedSent;
        }
        return false;
    }
    // One no exchange waits for belongs to one given up: it changes nothing.
    if (!waited)
        return false;
    if (accepted) {
        m_exchange.awaitingStart = true;
        m_exchange.droppedSetup.reset();
        m_exchange.since = m_exchange.requestSent = std::chrono::steady_clock::now();
        return true;
    }
    m_exchange = {};
    return false;
}

bool _DVR_CONNECT_INFO::LiveExchangePending() const
{
    std::lock_guard lock(m_linkMutex);
    return m_exchange.liveSerial != 0;
}

int _DVR_CONNECT_INFO::LiveSetupsSending() const
{
    std::lock_guard lock(m_linkMutex);
    return m_setupsSending;
}

int _DVR_CONNECT_INFO::LiveFrameRequestsSending() const
{
    std::lock_guard lock(m_linkMutex);
    return static_cast<int>(m_liveSending.size());
}

void _DVR_CONNECT_INFO::OnLiveStartAnswer(bool started)
{
    // The send may block on a DVR that stops reading; the UI thread must not wait on it
    // behind the link mutex. The connection stays alive meanwhile: whoever takes it out of
    // m_live waits until no send on it is listed before deleting it.
    CLiveManager* live = nullptr;
    {
        std::lock_guard lock(m_linkMutex);
        m_liveTurn.notify_all();
        if (TakeOwedAnswerLocked(LiveAnswer::Start))
            return; // a given-up exchange's
        if (m_exchange.liveSerial == 0 || !m_exchange.awaitingStart)
            return;
        const std::uint64_t asker = m_exchange.liveSerial;
        m_exchange = {};
        if (!started || !IsLiveConnectionLocked(asker))
            return;
        live = m_live.load();
        // It asked after its own login; once started it asks for itself.
        if (live->IsDead() || !live->HasAskedSetup() || !live->ClaimFirstRequest())
            return;
        m_liveSending.push_back(live);
    }
    live->RequestNextFrame();
    std::lock_guard lock(m_linkMutex);
    m_liveSending.erase(std::find(m_liveSending.begin(), m_liveSending.end(), live));
}

void _DVR_CONNECT_INFO::CloseEventConnection()
{
    if (CEventNotifyManager* event = m_event.exchange(nullptr)) {
        event->Close();
        delete event;
    }
}

void _DVR_CONNECT_INFO::DestroyConnections()
{
    m_owner = nullptr;
    m_loggedIn = false;
    CLiveManager* live = nullptr;
    {
        // No frame reaches a viewer from here on, whoever's list it is still in.
        std::lock_guard lock(m_linkMutex);
        m_torndown = true;
        live = m_live.exchange(nullptr);
        m_viewers.fill(nullptr);
        m_liveTurn.notify_all(); // a setup waiting for its turn gives up
    }
    if (live) {
        live->SetChannelMask(0);
        DisposeLiveConnection(live);
    }
    CloseEventConnection();
    CCommandManager* command = nullptr;
    {
        std::lock_guard lock(m_linkMutex);
        command = m_command.exchange(nullptr);
    }
    if (command) {
        command->Close();
        // A live connection's thread let go during its setup exchange may still be in a send
        // of its setup or start; closing the socket has woken it (one waiting for its turn or
        // for owed answers was woken above).
        platform::UiWaitUntil([this] {
            std::lock_guard lock(m_linkMutex);
            return m_setupsSending == 0;
        });
        delete command;
    }
    // The command connection may have started an event connection while it was closing.
    CloseEventConnection();
    // A setup is counted only while the record holds its command connection, and the one who
    // took that out has waited for the count.
    assert(LiveSetupsSending() == 0);
}
