/*
 * Reads and writes the 17-byte packet header at fixed offsets, each four-byte field big-endian
 * through the ByteOrder helpers. Reading leaves out the magic and the reserved byte, which the
 * caller checks or the writer sets.
 */
#include "PacketHeader.h"

#include "ByteOrder.h"

#include <cstring>

namespace protocol {
namespace {

constexpr std::size_t kReservedOffset = 4;
constexpr std::size_t kLengthOffset = 5;
constexpr std::size_t kCommandOffset = 9;
constexpr std::size_t kSecondOffset = 13;

} // namespace

bool HasPacketMagic(const std::uint8_t* bytes)
{
    // Compares exactly four bytes, so the caller must supply at least that many readable bytes.
    return std::memcmp(bytes, kPacketMagic, sizeof kPacketMagic) == 0;
}

PacketHeader ReadPacketHeader(const std::uint8_t* bytes)
{
    PacketHeader header;
    header.length = ReadU32BE(bytes + kLengthOffset);
    header.command = ReadU32BE(bytes + kCommandOffset);
    header.second = ReadU32BE(bytes + kSecondOffset);
    return header;
}

void WritePacketHeader(std::uint8_t* bytes, const PacketHeader& header)
{
    std::memcpy(bytes, kPacketMagic, sizeof kPacketMagic);
    bytes[kReservedOffset] = 0;
    WriteU32BE(bytes + kLengthOffset, header.length);
    WriteU32BE(bytes + kCommandOffset, header.command);
    WriteU32BE(bytes + kSecondOffset, header.second);
}

} // namespace protocol
