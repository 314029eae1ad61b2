#include "LiveManager.h"

#include "CommandCodes.h"
#include "DvrConnectInfo.h"
#include "Payloads.h"
#include "SendPacket.h"
#include "platform/Trace.h"

using namespace protocol;

namespace {

std::atomic<std::uint64_t> g_nextSerial{1};

} // namespace

CLiveManager::CLiveManager(_DVR_CONNECT_INFO* record) : m_record(record), m_serial(g_nextSerial.fetch_add(1))
{}

CLiveManager::~CLiveManager()
{
    StopReceiveThread();
}

void CLiveManager::SetChannelBit(int channel)
{
    if (channel >= 0 && channel < kMaxChannels)
        m_channelMask.fetch_or(1u << channel);
}

void CLiveManager::ClearChannelBit(int channel)
{
    if (channel >= 0 && channel < kMaxChannels)
        m_channelMask.fetch_and(~(1u << channel));
}

void CLiveManager::RequestNextFrame()
{
    std::uint8_t channelNumber = 0;
    {
        std::lock_guard lock(m_requestMutex);
        // One look at the mask: viewers may come and go meanwhile.
        const std::uint32_t mask = m_channelMask.load();
        int channel = m_lastChannel.load();
        do {
            channel = channel + 1 >= kMaxChannels ? 0 : channel + 1;
        } while (mask != 0 && !(mask & (1u << channel)));
        m_lastChannel = channel;
        channelNumber = static_cast<std::uint8_t>(channel + 1);
    }
    SendRequest(this, REQ_LIVE_FRAME, REQ_LIVE_FRAME, BuildLiveFrameRequest(channelNumber));
}

void CLiveManager::OnReceive(const std::uint8_t* packet, int length)
{
    if (length < static_cast<int>(kPacketHeaderSize))
        return;
    Dispatch(ReadPacketHeader(packet), packet + kPacketHeaderSize,
             static_cast<std::size_t>(length) - kPacketHeaderSize);
}

void CLiveManager::Dispatch(const PacketHeader& header, const std::uint8_t* payload, std::size_t length)
{
    switch (header.command) {
    case REQ_AUTH_USER:
        ResponseAuthUserData();
        break;
    case RES_AUTH_USER_RESULT:
        try {
            ResponseAuthUserResult(payload, length);
        } catch (...) {
            platform::Trace(QStringLiteral("ResponseAuthUserResult() Error\r\n"));
        }
        break;
    case RES_LIVE_FRAME:
        try {
            ResponseLiveFlowControl(payload, length);
        } catch (...) {
            platform::Trace(QStringLiteral("ResponseLiveFlowControl() Error\r\n"));
        }
        break;
    case REQ_KEEPALIVE:
        // Not answered on this connection.
        platform::Trace(QStringLiteral("Live Port:REQ_KEEPALIVE\r\n"));
        break;
    default:
        break;
    }
}

void CLiveManager::ResponseAuthUserData()
{
    platform::Trace(QStringLiteral("ResponseAuthUserData()\r\n"));
    if (!m_record)
        return;
    if (!m_loginSent.exchange(true)) {
        SendRequest(this, RES_AUTH_USER_DATA, m_record->LinkKey(),
                    BuildAuthUserData(m_record->LiveLoginAccount(), m_record->LiveLoginPassword()));
        return;
    }
    // Asked again: the DVR gets the user's own account.
    SendRequest(this, RES_AUTH_USER_DATA, RES_AUTH_USER_DATA,
                BuildAuthUserData(m_record->Account(), m_record->Password()));
}

void CLiveManager::ResponseAuthUserResult(const std::uint8_t* payload, std::size_t length)
{
    const auto result = ParseResult(payload, length, kAuthUserResultSize);
    if (!result)
        return;
    if (*result != kResultOk) {
        platform::Trace(QStringLiteral("LiveLoginFailed...\r\n"));
        return;
    }
    platform::Trace(QStringLiteral("LiveLoginSuccess...\r\n"));
    // Once per connection: the answer brings its first frame request.
    if (!m_record || m_setupAsked.exchange(true))
        return;
    // The request goes out on the command connection, whose line may be full, after the
    // exchange of a connection that closed before its answers came; closing this connection
    // meanwhile does not wait for it. The record counts the setup before this thread can be let
    // go, so it outlives it; nothing of this object is used afterwards. The work is made first:
    // nothing that could throw comes between the count and the work that ends it.
    _DVR_CONNECT_INFO* record = m_record;
    const std::uint64_t serial = m_serial;
    const std::function<void()> setup = [record, serial] {
        record->RunLiveSetup(serial);
    };
    // Not counted when this connection is closing or the DVR going: nothing is sent then.
    if (record->BeginLiveSetup(serial))
        RunDetachable(setup);
}

void CLiveManager::ResponseLiveFlowControl(const std::uint8_t* payload, std::size_t length)
{
    RequestNextFrame();
    const auto frame = ParseLiveFrame(payload, length);
    if (!frame || frame->result != kResultOk)
        return;
    if (frame->channelNumber == 0 || frame->channelNumber > kMaxChannels || !m_record)
        return;
    m_record->DeliverFrame(frame->channelNumber - 1, frame->media,
                           static_cast<std::uint32_t>(frame->mediaLength));
}

void CLiveManager::OnError(int error)
{
    // The viewers stay attached but receive nothing more until the connection is replaced.
    // Dead before the mask clears: a viewer opened meanwhile sets a bit again, and OnClosed
    // must still see a broken link, which never ends the DVR.
    m_dead = true;
    m_channelMask = 0;
    Close();
}

void CLiveManager::OnClosed()
{
    if (m_dead.load())
        return;
    if (m_record && m_record->Owner() && m_channelMask.load() != 0)
        m_record->NotifyLost();
}
