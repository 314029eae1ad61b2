#pragma once

#include <cstddef>
#include <cstdint>

namespace protocol {

// The 17-byte header in front of every packet on all three connections:
//   0  4  magic "TESK"
//   4  1  reserved, 0 when sent, not read
//   5  4  payload length (big-endian)
//   9  4  command code (big-endian)
//  13  4  second code (big-endian); equals the command code in most requests, not read on receipt
inline constexpr std::size_t kPacketHeaderSize = 17;
inline constexpr std::uint8_t kPacketMagic[4] = {'T', 'E', 'S', 'K'};

struct PacketHeader
{
    std::uint32_t length = 0;
    std::uint32_t command = 0;
    std::uint32_t second = 0;
};

// True when the first four bytes are the magic.
bool HasPacketMagic(const std::uint8_t* bytes);

// Reads the fields of a header; the caller has checked the magic.
PacketHeader ReadPacketHeader(const std::uint8_t* bytes);

// Writes all 17 bytes: magic, reserved 0 and the three fields.
void WritePacketHeader(std::uint8_t* bytes, const PacketHeader& header);

} // namespace protocol
