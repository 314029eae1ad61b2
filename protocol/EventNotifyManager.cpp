#include "EventNotifyManager.h"

#include "CommandCodes.h"
#include "DvrConnectInfo.h"
#include "IDvrOwner.h"
#include "Payloads.h"
#include "SendPacket.h"

using namespace protocol;

CEventNotifyManager::CEventNotifyManager(_DVR_CONNECT_INFO* record) : m_record(record)
{
    // Alarms come in storms: a pause after each packet would hold the connection under a
    // thousand events a second and leave it behind its DVR. Handling an event waits for nothing,
    // so the thread needs no pause to let others run.
    SetPacketPause(std::chrono::milliseconds(0));
}

CEventNotifyManager::~CEventNotifyManager()
{
    StopReceiveThread();
}

std::optional<CEventNotifyManager::FlagChange> CEventNotifyManager::EventFlagChange(std::uint32_t code)
{
    switch (code) {
    case 0x07030001:
        return FlagChange{0x04, 0};
    case 0x07030002:
        return FlagChange{0x08, 0};
    case 0x07030003:
        return FlagChange{0x10, 0};
    case 0x07030004:
        return FlagChange{0x20, 0};
    case 0x07030008:
        return FlagChange{0x40, 0};
    case 0x07030009:
        return FlagChange{0, 0x08};
    case 0x0703000A:
        return FlagChange{0x80, 0};
    case 0x0703000B:
        return FlagChange{0, 0x10};
    case 0x0703000C:
        return FlagChange{0, 0x20};
    case 0x0703000D:
        return FlagChange{0, 0x40};
    case 0x0703000E:
        return FlagChange{0, 0x80};
    default:
        return std::nullopt; // 0x07030005 to 0x07030007 and every other code
    }
}

void CEventNotifyManager::OnReceive(const std::uint8_t* packet, int length)
{
    if (length < static_cast<int>(kPacketHeaderSize))
        return;
    Dispatch(ReadPacketHeader(packet), packet + kPacketHeaderSize,
             static_cast<std::size_t>(length) - kPacketHeaderSize);
}

void CEventNotifyManager::Dispatch(const PacketHeader& header, const std::uint8_t* payload,
                                   std::size_t length)
{
    switch (header.command) {
    case REQ_AUTH_USER:
        if (m_record)
            SendRequest(this, RES_AUTH_USER_DATA, RES_AUTH_USER_DATA,
                        BuildAuthUserData(m_record->EventLoginAccount(), m_record->EventLoginPassword()));
        break;
    case RES_AUTH_USER_RESULT:
        // The event login's result changes nothing: events simply arrive or not.
        break;
    case NTF_DVR_EVENT:
        OnDvrEvent(payload, length);
        break;
    default:
        // REQ_KEEPALIVE included: no reply on this connection.
        break;
    }
}

void CEventNotifyManager::OnDvrEvent(const std::uint8_t* payload, std::size_t length)
{
    const auto event = ParseDvrEvent(payload, length);
    if (!event || !m_record || event->channel > 15)
        return;
    const auto change = EventFlagChange(event->code);
    if (!change)
        return;
    const int channel = static_cast<int>(event->channel);
    if (change->set)
        m_record->AddChannelFlags(channel, change->set);
    if (change->clear)
        m_record->RemoveChannelFlags(channel, change->clear);
    if (IDvrOwner* owner = m_record->Owner())
        owner->OnDvrEventCode(m_record, channel, event->code, m_record->ChannelImageNumber(channel));
}

void CEventNotifyManager::OnError(int error)
{
    if (m_record)
        m_record->NotifyLost();
}

void CEventNotifyManager::OnClosed()
{
    if (m_record)
        m_record->NotifyLost();
}
