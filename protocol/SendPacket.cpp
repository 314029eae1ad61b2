/*
 * Sends each packet by copying the header and payload into one zeroed 8,192-byte block and passing
 * it to SendAll in a single call. SendRequest writes the header before doing this.
 */
#include "SendPacket.h"

#include "TeskSocket.h"

#include <array>
#include <cstring>

bool SendPacket(const std::uint8_t* header, const std::uint8_t* payload, CTeskSocket* connection)
{
    using protocol::kPacketHeaderSize;
    if (!header || !connection || !protocol::HasPacketMagic(header))
        return false;
    const std::uint32_t length = protocol::ReadPacketHeader(header).length;
    // The payload length is taken from the header, not from the caller. A header giving 100 reads
    // exactly 100 payload bytes and sends 117. Anything above 8,175 is refused.
    if (length > kSendBlockSize - kPacketHeaderSize || (length > 0 && !payload))
        return false;
    std::array<std::uint8_t, kSendBlockSize> block{};
    std::memcpy(block.data(), header, kPacketHeaderSize);
    if (length > 0)
        std::memcpy(block.data() + kPacketHeaderSize, payload, length);
    connection->SendAll(block.data(), static_cast<int>(length + kPacketHeaderSize));
    return true;
}

bool SendRequest(CTeskSocket* connection, std::uint32_t command, std::uint32_t second,
                 const std::uint8_t* payload, std::size_t length)
{
    if (length > kSendBlockSize - protocol::kPacketHeaderSize)
        return false;
    std::uint8_t header[protocol::kPacketHeaderSize] = {};
    protocol::WritePacketHeader(header, {static_cast<std::uint32_t>(length), command, second});
    return SendPacket(header, payload, connection);
}
