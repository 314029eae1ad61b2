#pragma once

#include "sim/SimDvrConfig.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace sim {

// One listening port of a simulated DVR, in one of the accept modes. One socket holds the port
// from Open to Close, whatever the mode, and no other socket can bind it meanwhile (with or
// without the reuse options): a connect meets the old mode or the new one. Connections waiting
// to be accepted when the port starts refusing are accepted first and served.
class SimListener
{
public:
    SimListener() = default;
    ~SimListener();
    SimListener(const SimListener&) = delete;
    SimListener& operator=(const SimListener&) = delete;

    // Binds (port 0: an ephemeral one) and applies the mode. False when the port can not be
    // had, also when another socket holds it. A receive buffer size above 0 is given to the
    // port before it listens, so the connections it accepts have it from their start.
    bool Open(const QByteArray& address, std::uint16_t port, AcceptMode mode, int receiveBuffer = 0);
    // Switches an open port to another mode; false when it could not (the mode is then the
    // old one, or for a hanging port that could not fill its queue, Hang).
    bool SetMode(AcceptMode mode);
    void Close();

    // The descriptor to poll and accept on (it does not block); -1 unless the mode is Normal.
    int AcceptFd() const { return m_mode == AcceptMode::Normal ? m_fd : -1; }
    std::uint16_t Port() const { return m_port; }
    AcceptMode Mode() const { return m_mode; }
    // Connections a mode change accepted (they came in under a mode that serves them); the
    // caller serves and owns them.
    std::vector<int> TakeAccepted();

private:
    bool Listen(int backlog);
    bool FillBacklog();
    // Accepts what waits in the queue into m_accepted, leaving out the fillers' connections.
    void AcceptQueued(const std::vector<std::uint16_t>& fillerPorts = {});
    // Closes the fillers; returns the local ports they had.
    std::vector<std::uint16_t> CloseFillers();
    bool StopListening();
    int NewSocket(bool reuseAddress) const;
    // A socket bound to the port; -1 when it is taken.
    int BindPort(std::uint16_t port, bool reuseAddress) const;
    int BindFreePort() const;

    int m_fd = -1;
    QByteArray m_address;
    std::uint16_t m_port = 0;
    int m_receiveBuffer = 0;
    AcceptMode m_mode = AcceptMode::Refuse;
    std::vector<int> m_fillers; // connections that keep a hanging port's backlog full
    std::vector<int> m_accepted;
};

} // namespace sim
