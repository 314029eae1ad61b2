#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace protocol {

// Payload layouts of every packet kind, built and read only here. Client and simulator use
// the same functions. A parser given the wrong length returns nothing: such packets are
// ignored without a trace.

// Texts on the wire: bytes in the locale's 8-bit encoding, NUL-padded to the field width.
inline constexpr std::size_t kLoginTextSize = 32;
inline constexpr std::size_t kAddressTextSize = 16;
using LoginText = std::array<char, kLoginTextSize>;
using AddressText = std::array<char, kAddressTextSize>;

// Converts a wide text into a NUL-padded field. False (and the field left all zero) when the
// text with its terminating NUL does not fit.
bool ToLoginText(const QString& text, LoginText& field);
bool ToAddressText(const QString& text, AddressText& field);
// The bytes of a field up to its first NUL.
QByteArray FieldBytes(const char* field, std::size_t size);

// RES_AUTH_USER_DATA: account (32) then password (32).
inline constexpr std::size_t kAuthUserDataSize = 64;
std::array<std::uint8_t, kAuthUserDataSize> BuildAuthUserData(const LoginText& account,
                                                              const LoginText& password);
struct AuthUserData
{
    QByteArray account; // bytes up to the first NUL of the field
    QByteArray password;
};
std::optional<AuthUserData> ParseAuthUserData(const std::uint8_t* payload, std::size_t length);

// Answers of the form "result u16, then fields": the result when the length is exactly right.
std::optional<std::uint16_t> ParseResult(const std::uint8_t* payload, std::size_t length,
                                         std::size_t exactLength);

// RES_AUTH_USER_RESULT: result u16, one byte not read.
inline constexpr std::size_t kAuthUserResultSize = 3;
std::array<std::uint8_t, kAuthUserResultSize> BuildAuthUserResult(std::uint16_t result);

// RES_LINK_KEY: result u16, link key u32.
inline constexpr std::size_t kLinkKeySize = 6;
struct LinkKeyAnswer
{
    std::uint16_t result = 0;
    std::uint32_t linkKey = 0;
};
std::optional<LinkKeyAnswer> ParseLinkKey(const std::uint8_t* payload, std::size_t length);
std::array<std::uint8_t, kLinkKeySize> BuildLinkKey(std::uint16_t result, std::uint32_t linkKey);

// REQ_LOGIN_SETUP: 24 bytes of fixed values. RES_LOGIN_SETUP: result u16, 4 bytes not read.
inline constexpr std::size_t kLoginSetupRequestSize = 24;
inline constexpr std::size_t kLoginSetupAnswerSize = 6;
std::array<std::uint8_t, kLoginSetupRequestSize> BuildLoginSetupRequest();
std::array<std::uint8_t, kLoginSetupAnswerSize> BuildLoginSetupAnswer(std::uint16_t result);

// REQ_CHANNEL_INFO: u16 0xFFFF, then 27 zero bytes.
inline constexpr std::size_t kChannelInfoRequestSize = 29;
std::array<std::uint8_t, kChannelInfoRequestSize> BuildChannelInfoRequest();

// RES_LIVE_PORT: result u16, live port u16.
inline constexpr std::size_t kLivePortSize = 4;
struct LivePortAnswer
{
    std::uint16_t result = 0;
    std::uint16_t livePort = 0;
};
std::optional<LivePortAnswer> ParseLivePort(const std::uint8_t* payload, std::size_t length);
std::array<std::uint8_t, kLivePortSize> BuildLivePort(std::uint16_t result, std::uint16_t livePort);

// REQ_LIVE_SETUP: u32 0x0000FFFF, then 14 zero bytes.
// RES_LIVE_SETUP: result u16, setup value u32, 14 bytes not read.
inline constexpr std::size_t kLiveSetupRequestSize = 18;
inline constexpr std::size_t kLiveSetupAnswerSize = 20;
std::array<std::uint8_t, kLiveSetupRequestSize> BuildLiveSetupRequest();
struct LiveSetupAnswer
{
    std::uint16_t result = 0;
    std::uint32_t setupValue = 0;
};
std::optional<LiveSetupAnswer> ParseLiveSetup(const std::uint8_t* payload, std::size_t length);
std::array<std::uint8_t, kLiveSetupAnswerSize> BuildLiveSetupAnswer(std::uint16_t result,
                                                                    std::uint32_t setupValue);

// REQ_LIVE_START: the setup value u32, then 16 zero bytes. RES_LIVE_START: result u16, 20 bytes
// not read. The unnamed 0x81060000 answer has the same size.
inline constexpr std::size_t kLiveStartRequestSize = 20;
inline constexpr std::size_t kLiveStartAnswerSize = 22;
std::array<std::uint8_t, kLiveStartRequestSize> BuildLiveStartRequest(std::uint32_t setupValue);
std::optional<std::uint32_t> ParseLiveStartRequest(const std::uint8_t* payload, std::size_t length);
std::array<std::uint8_t, kLiveStartAnswerSize> BuildLiveStartAnswer(std::uint16_t result);

// REQ_LIVE_FRAME: channel number (1 to 16), 1, u16 1.
inline constexpr std::size_t kLiveFrameRequestSize = 4;
std::array<std::uint8_t, kLiveFrameRequestSize> BuildLiveFrameRequest(std::uint8_t channelNumber);
std::optional<std::uint8_t> ParseLiveFrameRequest(const std::uint8_t* payload, std::size_t length);

// RES_LIVE_FRAME: result u16, channel number, 3 bytes not read, then the media frame.
inline constexpr std::size_t kLiveFramePrefixSize = 6;
struct LiveFrameAnswer
{
    std::uint16_t result = 0;
    std::uint8_t channelNumber = 0;
    const std::uint8_t* media = nullptr; // points into the payload
    std::size_t mediaLength = 0;
};
// Nothing when the payload is shorter than the prefix.
std::optional<LiveFrameAnswer> ParseLiveFrame(const std::uint8_t* payload, std::size_t length);
std::vector<std::uint8_t> BuildLiveFrame(std::uint16_t result, std::uint8_t channelNumber,
                                         const std::uint8_t* media, std::size_t mediaLength);

// NTF_DVR_EVENT: event code u32, 4 bytes, channel index u32, 12 bytes.
inline constexpr std::size_t kDvrEventSize = 24;
struct DvrEvent
{
    std::uint32_t code = 0;
    std::uint32_t channel = 0;
};
std::optional<DvrEvent> ParseDvrEvent(const std::uint8_t* payload, std::size_t length);
std::array<std::uint8_t, kDvrEventSize> BuildDvrEvent(std::uint32_t code, std::uint32_t channel);

// RES_CHANNEL_INFO: a 194-byte DVR information block, then count entries of size bytes, each
// one channel name (8-bit text, or UTF-16LE from entry offset 2 when the first byte is 0).
inline constexpr std::size_t kDvrInfoBlockSize = 194;
inline constexpr std::size_t kInfoMaskAOffset = 164;
inline constexpr std::size_t kInfoMaskBOffset = 172;
inline constexpr std::size_t kInfoEntrySizeOffset = 176;
inline constexpr std::size_t kInfoEntryCountOffset = 177;
inline constexpr int kMaxChannels = 16;
// Bytes of one entry that are read; the rest of a longer entry is cut.
inline constexpr std::size_t kNameEntryLimit = 64;

using DvrInfoBlock = std::array<std::uint8_t, kDvrInfoBlockSize>;

struct ChannelInfo
{
    DvrInfoBlock block{};
    std::uint16_t result = 0;
    std::uint32_t maskA = 0;
    std::uint32_t maskB = 0;
    std::uint8_t entrySize = 0;
    std::uint8_t entryCount = 0;
    QStringList names; // the first 16 entries at most
};
// Nothing when the payload is shorter than the block or its length is not
// 194 + entry size x entry count.
std::optional<ChannelInfo> ParseChannelInfo(const std::uint8_t* payload, std::size_t length);
// One name entry as the client reads it: at most 64 bytes, 8-bit text up to its NUL, or
// UTF-16LE from offset 2 when the first byte is 0.
QString ReadChannelNameEntry(const std::uint8_t* entry, std::size_t entrySize);

// What a DVR puts into its channel information.
struct ChannelInfoContent
{
    std::uint16_t result = 1;
    std::uint32_t maskA = 0;
    std::uint32_t maskB = 0;
    std::uint8_t entrySize = 64;
    QStringList names;  // one entry each
    bool utf16 = false; // entries as UTF-16LE from offset 2 instead of 8-bit text
};
std::vector<std::uint8_t> BuildChannelInfo(const ChannelInfoContent& content);
// Reads the block fields the client uses (mask A and B, entry size and count) from a block.
inline std::uint8_t BlockEntryCount(const DvrInfoBlock& block)
{
    return block[kInfoEntryCountOffset];
}

} // namespace protocol
