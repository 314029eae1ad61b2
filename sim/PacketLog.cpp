/*
 * Keeps every packet a DVR received in arrival order. Append adds one under the mutex and then
 * wakes waiters; readers lock the same mutex and copy or count. WaitUntil sleeps on the condition
 * variable and re-tests its predicate against the packet vector each time Append wakes it.
 */
#include "PacketLog.h"

namespace sim {

// Any matches connections of every kind; the command must match exactly.
bool PacketLog::Matches(const LoggedPacket& packet, ConnectionKind kind, std::uint32_t command)
{
    return (kind == ConnectionKind::Any || packet.kind == kind) && packet.header.command == command;
}

void PacketLog::Append(LoggedPacket packet)
{
    {
        // Scoped so notify_all runs after the unlock, letting woken waiters take the mutex at
        // once.
        std::lock_guard lock(m_mutex);
        m_packets.push_back(std::move(packet));
    }
    m_changed.notify_all();
}

void PacketLog::Clear()
{
    std::lock_guard lock(m_mutex);
    m_packets.clear();
}

std::vector<LoggedPacket> PacketLog::Packets() const
{
    std::lock_guard lock(m_mutex);
    return m_packets;
}

std::vector<LoggedPacket> PacketLog::Packets(ConnectionKind kind, std::uint32_t command) const
{
    std::lock_guard lock(m_mutex);
    std::vector<LoggedPacket> found;
    for (const LoggedPacket& packet : m_packets)
        if (Matches(packet, kind, command))
            found.push_back(packet);
    return found;
}

int PacketLog::Count(ConnectionKind kind, std::uint32_t command) const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const LoggedPacket& packet : m_packets)
        count += Matches(packet, kind, command) ? 1 : 0;
    return count;
}

// The condition runs with m_mutex held, so it must not call other PacketLog methods, which lock
// the same non-recursive mutex. A log that already satisfies it returns true at once; at the limit
// the condition's last result is returned.
bool PacketLog::WaitUntil(const std::function<bool(const std::vector<LoggedPacket>&)>& condition,
                          std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return condition(m_packets); });
}

bool PacketLog::WaitForCount(ConnectionKind kind, std::uint32_t command, int count,
                             std::chrono::milliseconds limit) const
{
    return WaitUntil(
        [&](const std::vector<LoggedPacket>& packets) {
            // Counts the vector passed in rather than calling Count, which would lock the held
            // mutex again.
            int found = 0;
            for (const LoggedPacket& packet : packets)
                found += Matches(packet, kind, command) ? 1 : 0;
            return found >= count;
        },
        limit);
}

} // namespace sim
