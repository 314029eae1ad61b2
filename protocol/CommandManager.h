#pragma once

#include "PacketHeader.h"
#include "TeskSocket.h"

#include <cstddef>

class _DVR_CONNECT_INFO;

// A DVR's command connection: login with the user's account, link key, login setup, live
// port, channel information, keepalive replies, and the live setup requests it sends on
// behalf of the live connection. A failure or close of it tears the DVR down (NotifyLost).
class CCommandManager final : public CTeskSocket
{
public:
    explicit CCommandManager(_DVR_CONNECT_INFO* record);
    ~CCommandManager() override;

    _DVR_CONNECT_INFO* Record() const { return m_record; }

protected:
    void OnReceive(const std::uint8_t* packet, int length) override;
    void OnError(int error) override;
    void OnClosed() override;

private:
    void Dispatch(const protocol::PacketHeader& header, const std::uint8_t* payload, std::size_t length);
    // Handlers that change the record act only for the record's current command connection.
    bool IsCurrent() const;
    void ResponseAuthUserData();
    void OnAuthUserResult(const std::uint8_t* payload, std::size_t length);
    void OnLinkKey(const std::uint8_t* payload, std::size_t length);
    void OnLoginSetup(const std::uint8_t* payload, std::size_t length);
    void OnLivePort(const std::uint8_t* payload, std::size_t length);
    void OnChannelInfo(const std::uint8_t* payload, std::size_t length);
    void OnLiveSetupChSet(const std::uint8_t* payload, std::size_t length);
    void OnLiveVideoStart(const std::uint8_t* payload, std::size_t length);

    _DVR_CONNECT_INFO* m_record;
};
