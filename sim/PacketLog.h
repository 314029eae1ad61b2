#pragma once

#include "protocol/PacketHeader.h"
#include "sim/ConnectionKind.h"

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace sim {

// A packet a simulated DVR received, with the connection it came on.
struct LoggedPacket
{
    ConnectionKind kind = ConnectionKind::Unknown;
    int session = 0; // numbers the DVR's connections in order of acceptance, from 1
    protocol::PacketHeader header;
    QByteArray headerBytes; // the 17 bytes as received
    QByteArray payload;
};

// Every packet a DVR received, in order. Safe from any thread; tests wait on it.
class PacketLog
{
public:
    void Append(LoggedPacket packet);
    void Clear();
    std::vector<LoggedPacket> Packets() const;
    std::vector<LoggedPacket> Packets(ConnectionKind kind, std::uint32_t command) const;
    int Count(ConnectionKind kind, std::uint32_t command) const;

    // Waits until the log satisfies the condition; false when the time is up.
    bool WaitUntil(const std::function<bool(const std::vector<LoggedPacket>&)>& condition,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Waits until at least count packets with this command came on connections of this kind.
    bool WaitForCount(ConnectionKind kind, std::uint32_t command, int count,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    static bool Matches(const LoggedPacket& packet, ConnectionKind kind, std::uint32_t command);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<LoggedPacket> m_packets;
};

} // namespace sim
