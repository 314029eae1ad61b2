#pragma once

#include "PacketHeader.h"

#include <cstddef>
#include <cstdint>

class CTeskSocket;

// Largest block SendPacket hands over: header plus at most 8,175 payload bytes.
inline constexpr std::size_t kSendBlockSize = 8192;

// Sends one packet as one block: the 17 header bytes and as many payload bytes as the
// header's length field gives. False, and nothing sent, when the header lacks the magic or
// announces more payload than a block holds; otherwise true whether or not the send
// succeeded (no caller acts on a failed send).
bool SendPacket(const std::uint8_t* header, const std::uint8_t* payload, CTeskSocket* connection);

// Builds the header (magic, reserved 0, payload length, command and second code) and sends the
// packet with SendPacket.
bool SendRequest(CTeskSocket* connection, std::uint32_t command, std::uint32_t second,
                 const std::uint8_t* payload, std::size_t length);

template <typename Payload>
bool SendRequest(CTeskSocket* connection, std::uint32_t command, std::uint32_t second, const Payload& payload)
{
    return SendRequest(connection, command, second, payload.data(), payload.size());
}
