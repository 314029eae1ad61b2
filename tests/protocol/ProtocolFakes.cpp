/*
 * Builds packets as bytes for the tests and provides a loopback listener that accepts one
 * connection and never reads from it. PacketBytes writes the header into a zeroed block and then
 * appends the payload, and Hex removes blanks before decoding. StalledPort binds to a free
 * loopback port and listens at construction. Accept takes the single peer, and Hangup closes it;
 * the destructor hangs up before it closes the listener.
 */
#include "ProtocolFakes.h"

#include "protocol/PacketHeader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace prototest {

QByteArray PacketBytes(std::uint32_t command, std::uint32_t second, const QByteArray& payload)
{
    // The header's length field is taken from payload.size(), so an empty payload gives a
    // header-only packet.
    QByteArray bytes(static_cast<qsizetype>(protocol::kPacketHeaderSize), '\0');
    protocol::WritePacketHeader(reinterpret_cast<std::uint8_t*>(bytes.data()),
                                {static_cast<std::uint32_t>(payload.size()), command, second});
    return bytes + payload;
}

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

StalledPort::StalledPort()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 4);
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
}

StalledPort::~StalledPort()
{
    Hangup();
    ::close(m_listener);
}

bool StalledPort::Accept()
{
    m_peer = ::accept(m_listener, nullptr, nullptr);
    return m_peer >= 0;
}

void StalledPort::Hangup()
{
    if (m_peer >= 0)
        ::close(m_peer);
    // Reset to -1 so that a second Hangup, or the one in the destructor, closes nothing twice.
    m_peer = -1;
}

} // namespace prototest
