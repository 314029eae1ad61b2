#include "CommandManager.h"

#include "CommandCodes.h"
#include "DvrConnectInfo.h"
#include "DvrEventData.h"
#include "EventNotifyManager.h"
#include "IDvrOwner.h"
#include "Payloads.h"
#include "SendPacket.h"
#include "platform/TickCount.h"
#include "platform/Trace.h"

using namespace protocol;

CCommandManager::CCommandManager(_DVR_CONNECT_INFO* record) : m_record(record) {}

CCommandManager::~CCommandManager()
{
    StopReceiveThread();
}

bool CCommandManager::IsCurrent() const
{
    return m_record && m_record->Command() == this;
}

void CCommandManager::OnReceive(const std::uint8_t* packet, int length)
{
    if (length < static_cast<int>(kPacketHeaderSize))
        return;
    Dispatch(ReadPacketHeader(packet), packet + kPacketHeaderSize,
             static_cast<std::size_t>(length) - kPacketHeaderSize);
}

void CCommandManager::Dispatch(const PacketHeader& header, const std::uint8_t* payload, std::size_t length)
{
    switch (header.command) {
    case REQ_AUTH_USER:
        ResponseAuthUserData();
        break;
    case RES_AUTH_USER_RESULT:
        OnAuthUserResult(payload, length);
        break;
    case RES_LINK_KEY:
        OnLinkKey(payload, length);
        break;
    case RES_LOGIN_SETUP:
        OnLoginSetup(payload, length);
        break;
    case RES_LIVE_PORT:
        OnLivePort(payload, length);
        break;
    case RES_CHANNEL_INFO:
        OnChannelInfo(payload, length);
        break;
    case REQ_KEEPALIVE:
        SendRequest(this, RES_KEEPALIVE, 0, nullptr, 0);
        break;
    case RES_LIVE_SETUP:
        OnLiveSetupChSet(payload, length);
        break;
    case RES_LIVE_START:
        OnLiveVideoStart(payload, length);
        break;
    default:
        // RES_LIVE_UNNAMED, NTF_DVR_EVENT and every other code are ignored here.
        break;
    }
}

void CCommandManager::ResponseAuthUserData()
{
    if (!m_record)
        return;
    SendRequest(this, RES_AUTH_USER_DATA, RES_AUTH_USER_DATA,
                BuildAuthUserData(m_record->Account(), m_record->Password()));
}

void CCommandManager::OnAuthUserResult(const std::uint8_t* payload, std::size_t length)
{
    const auto result = ParseResult(payload, length, kAuthUserResultSize);
    if (!result)
        return;
    if (*result != kResultOk) {
        platform::Trace(QStringLiteral("CommandLoginFailed...\r\n"));
        return;
    }
    platform::Trace(QStringLiteral("CommandLoginSuccess...\r\n"));
    SendRequest(this, REQ_LINK_KEY, REQ_LINK_KEY, nullptr, 0);
    if (!IsCurrent() || m_record->Event())
        return;
    // Opened before it is stored, so whoever takes it out of the record finds it complete;
    // a teardown running meanwhile picks it up after this connection has been closed.
    auto* event = new CEventNotifyManager(m_record);
    event->Open(m_record->Address().data(), m_record->Port());
    if (!m_record->AttachEventConnection(event)) {
        event->Close();
        delete event;
    }
}

void CCommandManager::OnLinkKey(const std::uint8_t* payload, std::size_t length)
{
    const auto answer = ParseLinkKey(payload, length);
    if (!answer || answer->result != kResultOk || !IsCurrent())
        return;
    m_record->SetLinkKey(answer->linkKey);
    SendRequest(this, REQ_LOGIN_SETUP, REQ_LOGIN_SETUP, BuildLoginSetupRequest());
    SendRequest(this, REQ_CHANNEL_INFO, REQ_CHANNEL_INFO, BuildChannelInfoRequest());
}

void CCommandManager::OnLoginSetup(const std::uint8_t* payload, std::size_t length)
{
    const auto result = ParseResult(payload, length, kLoginSetupAnswerSize);
    if (!result || *result != kResultOk)
        return;
    SendRequest(this, REQ_LIVE_PORT, REQ_LIVE_PORT, nullptr, 0);
}

void CCommandManager::OnLivePort(const std::uint8_t* payload, std::size_t length)
{
    const auto answer = ParseLivePort(payload, length);
    if (!answer || answer->result != kResultOk || !IsCurrent())
        return;
    m_record->SetLivePort(answer->livePort);
    // The channel list comes first, so a viewer may have been opened while the port was still
    // 0; its refused connection is made now rather than at the owner's next reconnection tick.
    if (m_record->Owner())
        m_record->ReplaceDeadLiveConnection();
}

void CCommandManager::OnChannelInfo(const std::uint8_t* payload, std::size_t length)
{
    const auto info = ParseChannelInfo(payload, length);
    if (!info || info->result != kResultOk || !IsCurrent())
        return;
    m_record->ApplyChannelInfo(*info);
    // Logged in before the owner hears of it, so the owner can tell this list from a stale
    // notice about an earlier record of the same DVR.
    m_record->SetLoggedIn(true);
    if (IDvrOwner* owner = m_record->Owner()) {
        _DVR_EVENT_DATA data;
        data.addressText = m_record->AddressText();
        data.port = m_record->Port();
        data.code = _DVR_EVENT_DATA::kChannelListArrived;
        data.tick = platform::TickCount();
        owner->QueueDvrEvent(data);
    }
}

void CCommandManager::OnLiveSetupChSet(const std::uint8_t* payload, std::size_t length)
{
    const auto answer = ParseLiveSetup(payload, length);
    if (!answer)
        return;
    const bool accepted = answer->result == kResultOk;
    if (accepted)
        platform::Trace(QStringLiteral("OnLiveSetupChSet...\r\n"));
    // Started only for the exchange that waits for this answer: a start for a setup whose
    // exchange was given up would be answered as the next one's.
    if (IsCurrent() && m_record->OnLiveSetupAnswer(accepted, answer->setupValue))
        SendRequest(this, REQ_LIVE_START, REQ_LIVE_START, BuildLiveStartRequest(answer->setupValue));
}

void CCommandManager::OnLiveVideoStart(const std::uint8_t* payload, std::size_t length)
{
    const auto result = ParseResult(payload, length, kLiveStartAnswerSize);
    if (!result)
        return;
    const bool started = *result == kResultOk;
    if (started)
        platform::Trace(QStringLiteral("OnLiveVideoStart()...\r\n"));
    // A refused start ends the exchange too: the next connection's setup may go.
    if (IsCurrent())
        m_record->OnLiveStartAnswer(started);
}

void CCommandManager::OnError(int error)
{
    if (m_record)
        m_record->NotifyLost();
}

void CCommandManager::OnClosed()
{
    if (m_record)
        m_record->NotifyLost();
}
