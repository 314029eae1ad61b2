#pragma once

#include <cstdint>

namespace protocol {

// Command codes of the DVR protocol. A request has bit 0x00800000 set, its answer has it clear.
inline constexpr std::uint32_t REQ_AUTH_USER = 0x88810000;
inline constexpr std::uint32_t RES_AUTH_USER_DATA = 0x88010000;
inline constexpr std::uint32_t RES_AUTH_USER_RESULT = 0x88020000;
inline constexpr std::uint32_t REQ_KEEPALIVE = 0x84810000;
inline constexpr std::uint32_t RES_KEEPALIVE = 0x84010000;
inline constexpr std::uint32_t REQ_LINK_KEY = 0x89A70000;
inline constexpr std::uint32_t RES_LINK_KEY = 0x89270000;
inline constexpr std::uint32_t REQ_LOGIN_SETUP = 0x89940000;
inline constexpr std::uint32_t RES_LOGIN_SETUP = 0x89140000;
inline constexpr std::uint32_t REQ_CHANNEL_INFO = 0x89A10000;
inline constexpr std::uint32_t RES_CHANNEL_INFO = 0x89210000;
inline constexpr std::uint32_t REQ_LIVE_PORT = 0x81890000;
inline constexpr std::uint32_t RES_LIVE_PORT = 0x81090000;
inline constexpr std::uint32_t REQ_LIVE_SETUP = 0x81820000;
inline constexpr std::uint32_t RES_LIVE_SETUP = 0x81020000;
inline constexpr std::uint32_t REQ_LIVE_START = 0x81830000;
inline constexpr std::uint32_t RES_LIVE_START = 0x81030000;
// Sent by the DVR on the command connection; accepted and ignored.
inline constexpr std::uint32_t RES_LIVE_UNNAMED = 0x81060000;
inline constexpr std::uint32_t REQ_LIVE_FRAME = 0x81880000;
inline constexpr std::uint32_t RES_LIVE_FRAME = 0x81080000;
inline constexpr std::uint32_t NTF_DVR_EVENT = 0x10080001;

// The bit that tells a request from its answer.
inline constexpr std::uint32_t kRequestBit = 0x00800000;

// A result field: 1 means success, anything else failure.
inline constexpr std::uint16_t kResultOk = 1;

} // namespace protocol
