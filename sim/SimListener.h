#pragma once

#include "sim/SimDvrConfig.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace sim {

// One listening port of a simulated DVR, in one of the accept modes. Keeps its port number
// when the mode changes.
class SimListener
{
public:
    SimListener() = default;
    ~SimListener();
    SimListener(const SimListener&) = delete;
    SimListener& operator=(const SimListener&) = delete;

    // Binds (port 0: an ephemeral one) and applies the mode. False when the port can not be had.
    // A receive buffer size above 0 is given to the port before it listens, so the connections
    // it accepts have it from their start.
    bool Open(const QByteArray& address, std::uint16_t port, AcceptMode mode, int receiveBuffer = 0);
    void Close();

    // The descriptor to poll and accept on; -1 unless the mode is Normal.
    int AcceptFd() const { return m_mode == AcceptMode::Normal ? m_fd : -1; }
    std::uint16_t Port() const { return m_port; }
    AcceptMode Mode() const { return m_mode; }

private:
    bool FillBacklog();

    int m_fd = -1;
    QByteArray m_address;
    std::uint16_t m_port = 0;
    AcceptMode m_mode = AcceptMode::Normal;
    std::vector<int> m_fillers; // connections that keep a hanging port's backlog full
};

} // namespace sim
