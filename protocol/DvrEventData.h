#pragma once

#include <QString>
#include <array>
#include <cstdint>

// One notification from a command connection to the main frame's worker thread.
struct _DVR_EVENT_DATA
{
    // The DVR's channel list has arrived; no other code is produced.
    static constexpr std::int32_t kChannelListArrived = static_cast<std::int32_t>(0xFFFF0001);

    QString addressText; // the DVR's address text as stored in its record
    int port = 0;        // the DVR's command port
    std::int32_t code = 0;
    std::uint32_t tick = 0; // milliseconds of the tick count at the push
    std::array<std::uint32_t, 4> reserved{};
};
