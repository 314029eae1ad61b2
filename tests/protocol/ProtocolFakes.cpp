#include "ProtocolFakes.h"

#include "protocol/PacketHeader.h"

namespace prototest {

QByteArray PacketBytes(std::uint32_t command, std::uint32_t second, const QByteArray& payload)
{
    QByteArray bytes(static_cast<qsizetype>(protocol::kPacketHeaderSize), '\0');
    protocol::WritePacketHeader(reinterpret_cast<std::uint8_t*>(bytes.data()),
                                {static_cast<std::uint32_t>(payload.size()), command, second});
    return bytes + payload;
}

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace prototest
