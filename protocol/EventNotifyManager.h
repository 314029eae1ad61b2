#pragma once

#include "PacketHeader.h"
#include "TeskSocket.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class _DVR_CONNECT_INFO;

// A DVR's event connection: a second connection to the command port, logged in with the
// built-in event account, over which the DVR reports channel events. Each event sets or
// clears one bit of the channel's flag word and tells the owner. A failure or close of it
// tears the DVR down, as one of the command connection does.
class CEventNotifyManager final : public CTeskSocket
{
public:
    explicit CEventNotifyManager(_DVR_CONNECT_INFO* record);
    ~CEventNotifyManager() override;

    // What an event code does to the channel's flag word; nothing for an ignored code.
    struct FlagChange
    {
        std::uint32_t set = 0;
        std::uint32_t clear = 0;
    };
    static std::optional<FlagChange> EventFlagChange(std::uint32_t code);

    _DVR_CONNECT_INFO* Record() const { return m_record; }

protected:
    void OnReceive(const std::uint8_t* packet, int length) override;
    void OnError(int error) override;
    void OnClosed() override;

private:
    void Dispatch(const protocol::PacketHeader& header, const std::uint8_t* payload, std::size_t length);
    void OnDvrEvent(const std::uint8_t* payload, std::size_t length);

    _DVR_CONNECT_INFO* m_record;
};
