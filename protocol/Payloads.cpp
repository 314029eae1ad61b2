/*
 * Builds and parses every packet payload as arrays or vectors of bytes, with each multi-byte
 * number big-endian. Builders start from zeroed storage and write only the named fields, so every
 * byte they do not name goes out as 0. Parsers check the length first and return nothing on a
 * mismatch. Texts use the locale's 8-bit encoding, except channel names, which may be UTF-16LE.
 */
#include "Payloads.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace protocol {
namespace {

// The field is zeroed first, so a refused text leaves it all zero. Because the test is >= N, at
// least one NUL always remains: with N = 32, a 31-byte text fits and a 32-byte text is refused.
template <std::size_t N> bool ToField(const QString& text, std::array<char, N>& field)
{
    field.fill(0);
    const QByteArray bytes = text.toLocal8Bit();
    if (static_cast<std::size_t>(bytes.size()) >= N)
        return false;
    std::memcpy(field.data(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

// Copies at most width bytes and writes no terminator, because the caller's zeroed buffer supplies
// one. A longer text is cut at width.
void WriteTextField(std::uint8_t* at, const QByteArray& bytes, std::size_t width)
{
    std::memcpy(at, bytes.constData(), std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), width));
}

} // namespace

bool ToLoginText(const QString& text, LoginText& field)
{
    return ToField(text, field);
}

bool ToAddressText(const QString& text, AddressText& field)
{
    return ToField(text, field);
}

// Stops at the first NUL within size. With no NUL the whole size is taken, so an unterminated
// 16-byte field yields 16 bytes.
QByteArray FieldBytes(const char* field, std::size_t size)
{
    const void* end = std::memchr(field, 0, size);
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : size;
    return QByteArray(field, static_cast<qsizetype>(length));
}

std::array<std::uint8_t, kAuthUserDataSize> BuildAuthUserData(const LoginText& account,
                                                              const LoginText& password)
{
    // Both fields are copied whole, padding included, so the NUL padding that ToLoginText leaves
    // reaches the wire.
    std::array<std::uint8_t, kAuthUserDataSize> payload{};
    std::memcpy(payload.data(), account.data(), kLoginTextSize);
    std::memcpy(payload.data() + kLoginTextSize, password.data(), kLoginTextSize);
    return payload;
}

std::optional<AuthUserData> ParseAuthUserData(const std::uint8_t* payload, std::size_t length)
{
    if (length != kAuthUserDataSize)
        return std::nullopt;
    AuthUserData data;
    data.account = FieldBytes(reinterpret_cast<const char*>(payload), kLoginTextSize);
    data.password = FieldBytes(reinterpret_cast<const char*>(payload + kLoginTextSize), kLoginTextSize);
    return data;
}

std::optional<std::uint16_t> ParseResult(const std::uint8_t* payload, std::size_t length,
                                         std::size_t exactLength)
{
    // The length < 2 test guards the two-byte read even when a caller passes an exactLength below
    // 2.
    if (length != exactLength || length < 2)
        return std::nullopt;
    return ReadU16BE(payload);
}

std::array<std::uint8_t, kAuthUserResultSize> BuildAuthUserResult(std::uint16_t result)
{
    std::array<std::uint8_t, kAuthUserResultSize> payload{};
    WriteU16BE(payload.data(), result);
    return payload;
}

std::optional<LinkKeyAnswer> ParseLinkKey(const std::uint8_t* payload, std::size_t length)
{
    if (length != kLinkKeySize)
        return std::nullopt;
    return LinkKeyAnswer{ReadU16BE(payload), ReadU32BE(payload + 2)};
}

std::array<std::uint8_t, kLinkKeySize> BuildLinkKey(std::uint16_t result, std::uint32_t linkKey)
{
    std::array<std::uint8_t, kLinkKeySize> payload{};
    WriteU16BE(payload.data(), result);
    WriteU32BE(payload.data() + 2, linkKey);
    return payload;
}

std::array<std::uint8_t, kLoginSetupRequestSize> BuildLoginSetupRequest()
{
    // The fields cover all 24 bytes with no gap: a u16 at 0–1, u32s at 2–5, 6–9 and 10–13, a byte
    // at 14, u32s at 15–18 and 19–22, and a byte at 23.
    std::array<std::uint8_t, kLoginSetupRequestSize> payload{};
    WriteU16BE(payload.data() + 0, 0);
    WriteU32BE(payload.data() + 2, 2);
    WriteU32BE(payload.data() + 6, 1);
    WriteU32BE(payload.data() + 10, 1);
    payload[14] = 1;
    WriteU32BE(payload.data() + 15, 2);
    WriteU32BE(payload.data() + 19, 1);
    payload[23] = 1;
    return payload;
}

std::array<std::uint8_t, kLoginSetupAnswerSize> BuildLoginSetupAnswer(std::uint16_t result)
{
    std::array<std::uint8_t, kLoginSetupAnswerSize> payload{};
    WriteU16BE(payload.data(), result);
    return payload;
}

std::array<std::uint8_t, kChannelInfoRequestSize> BuildChannelInfoRequest()
{
    std::array<std::uint8_t, kChannelInfoRequestSize> payload{};
    WriteU16BE(payload.data(), 0xFFFF);
    return payload;
}

std::optional<LivePortAnswer> ParseLivePort(const std::uint8_t* payload, std::size_t length)
{
    if (length != kLivePortSize)
        return std::nullopt;
    return LivePortAnswer{ReadU16BE(payload), ReadU16BE(payload + 2)};
}

std::array<std::uint8_t, kLivePortSize> BuildLivePort(std::uint16_t result, std::uint16_t livePort)
{
    std::array<std::uint8_t, kLivePortSize> payload{};
    WriteU16BE(payload.data(), result);
    WriteU16BE(payload.data() + 2, livePort);
    return payload;
}

std::array<std::uint8_t, kLiveSetupRequestSize> BuildLiveSetupRequest()
{
    std::array<std::uint8_t, kLiveSetupRequestSize> payload{};
    // Written as a big-endian u32, this puts the bytes 00 00 FF FF on the wire, not the FF FF that
    // a u16 at offset 0 would give.
    WriteU32BE(payload.data(), 0x0000FFFF);
    return payload;
}

std::optional<LiveSetupAnswer> ParseLiveSetup(const std::uint8_t* payload, std::size_t length)
{
    if (length != kLiveSetupAnswerSize)
        return std::nullopt;
    return LiveSetupAnswer{ReadU16BE(payload), ReadU32BE(payload + 2)};
}

std::array<std::uint8_t, kLiveSetupAnswerSize> BuildLiveSetupAnswer(std::uint16_t result,
                                                                    std::uint32_t setupValue)
{
    std::array<std::uint8_t, kLiveSetupAnswerSize> payload{};
    WriteU16BE(payload.data(), result);
    WriteU32BE(payload.data() + 2, setupValue);
    return payload;
}

std::array<std::uint8_t, kLiveStartRequestSize> BuildLiveStartRequest(std::uint32_t setupValue)
{
    std::array<std::uint8_t, kLiveStartRequestSize> payload{};
    WriteU32BE(payload.data(), setupValue);
    return payload;
}

std::optional<std::uint32_t> ParseLiveStartRequest(const std::uint8_t* payload, std::size_t length)
{
    if (length != kLiveStartRequestSize)
        return std::nullopt;
    return ReadU32BE(payload);
}

std::array<std::uint8_t, kLiveStartAnswerSize> BuildLiveStartAnswer(std::uint16_t result)
{
    std::array<std::uint8_t, kLiveStartAnswerSize> payload{};
    WriteU16BE(payload.data(), result);
    return payload;
}

std::array<std::uint8_t, kLiveFrameRequestSize> BuildLiveFrameRequest(std::uint8_t channelNumber)
{
    std::array<std::uint8_t, kLiveFrameRequestSize> payload{};
    // The channel number goes in as given. The 1 to 16 range is for the caller to keep, and
    // nothing here checks it.
    payload[0] = channelNumber;
    payload[1] = 1;
    WriteU16BE(payload.data() + 2, 1);
    return payload;
}

std::optional<std::uint8_t> ParseLiveFrameRequest(const std::uint8_t* payload, std::size_t length)
{
    if (length != kLiveFrameRequestSize)
        return std::nullopt;
    return payload[0];
}

std::optional<LiveFrameAnswer> ParseLiveFrame(const std::uint8_t* payload, std::size_t length)
{
    // A 6-byte payload is a valid answer with an empty frame: media then points just past the
    // prefix, and mediaLength is 0.
    if (length < kLiveFramePrefixSize)
        return std::nullopt;
    LiveFrameAnswer answer;
    answer.result = ReadU16BE(payload);
    answer.channelNumber = payload[2];
    // media borrows the payload's memory, so the answer stays usable only as long as that buffer
    // does.
    answer.media = payload + kLiveFramePrefixSize;
    answer.mediaLength = length - kLiveFramePrefixSize;
    return answer;
}

std::vector<std::uint8_t> BuildLiveFrame(std::uint16_t result, std::uint8_t channelNumber,
                                         const std::uint8_t* media, std::size_t mediaLength)
{
    std::vector<std::uint8_t> payload(kLiveFramePrefixSize + mediaLength, 0);
    WriteU16BE(payload.data(), result);
    payload[2] = channelNumber;
    // Because the copy is skipped for an empty frame, media may be null when mediaLength is 0.
    if (mediaLength > 0)
        std::memcpy(payload.data() + kLiveFramePrefixSize, media, mediaLength);
    return payload;
}

std::optional<DvrEvent> ParseDvrEvent(const std::uint8_t* payload, std::size_t length)
{
    if (length != kDvrEventSize)
        return std::nullopt;
    return DvrEvent{ReadU32BE(payload), ReadU32BE(payload + 8)};
}

std::array<std::uint8_t, kDvrEventSize> BuildDvrEvent(std::uint32_t code, std::uint32_t channel)
{
    std::array<std::uint8_t, kDvrEventSize> payload{};
    WriteU32BE(payload.data(), code);
    WriteU32BE(payload.data() + 8, channel);
    return payload;
}

QString ReadChannelNameEntry(const std::uint8_t* entry, std::size_t entrySize)
{
    // A zeroed buffer one entry wide keeps every name terminated, however the DVR filled it.
    std::array<std::uint8_t, kNameEntryLimit + 2> buffer{};
    std::memcpy(buffer.data(), entry, std::min(entrySize, kNameEntryLimit));
    // A non-zero first byte selects 8-bit text, read up to its first NUL within 64 bytes. A zero
    // first byte selects UTF-16LE.
    if (buffer[0] != 0) {
        const auto* text = reinterpret_cast<const char*>(buffer.data());
        return QString::fromLocal8Bit(text, static_cast<qsizetype>(::strnlen(text, kNameEntryLimit)));
    }
    QString name;
    // Units are read from offset 2 while i + 1 < 64, which covers bytes 2–3 through 62–63. That is
    // at most 31 characters, and reading stops at the first zero unit.
    for (std::size_t i = 2; i + 1 < kNameEntryLimit; i += 2) {
        const char16_t unit = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
        if (unit == 0)
            break;
        name.append(QChar(unit));
    }
    return name;
}

std::optional<ChannelInfo> ParseChannelInfo(const std::uint8_t* payload, std::size_t length)
{
    if (length < kDvrInfoBlockSize)
        return std::nullopt;
    ChannelInfo info;
    std::memcpy(info.block.data(), payload, kDvrInfoBlockSize);
    info.result = ReadU16BE(payload);
    info.maskA = ReadU32BE(payload + kInfoMaskAOffset);
    info.maskB = ReadU32BE(payload + kInfoMaskBOffset);
    info.entrySize = payload[kInfoEntrySizeOffset];
    info.entryCount = payload[kInfoEntryCountOffset];
    // The length is checked only after the count is read. With entry size 64 and count 4, exactly
    // 194 + 256 = 450 bytes are required. An entry size of 0 requires exactly 194 bytes whatever
    // the count.
    if (length != kDvrInfoBlockSize + std::size_t(info.entrySize) * info.entryCount)
        return std::nullopt;
    // Entries past the 16th count toward the length check but are not read as names.
    const int names = std::min<int>(info.entryCount, kMaxChannels);
    for (int i = 0; i < names; ++i)
        info.names.append(ReadChannelNameEntry(payload + kDvrInfoBlockSize + std::size_t(i) * info.entrySize,
                                               info.entrySize));
    return info;
}

std::vector<std::uint8_t> BuildChannelInfo(const ChannelInfoContent& content)
{
    // The count is capped at 255 because it is stored in one byte. Names past that are dropped.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(content.names.size()), 255);
    // An entry size of 0 gives a payload that is the block alone, and no names are written.
    std::vector<std::uint8_t> payload(kDvrInfoBlockSize + count * content.entrySize, 0);
    WriteU16BE(payload.data(), content.result);
    WriteU32BE(payload.data() + kInfoMaskAOffset, content.maskA);
    WriteU32BE(payload.data() + kInfoMaskBOffset, content.maskB);
    payload[kInfoEntrySizeOffset] = content.entrySize;
    payload[kInfoEntryCountOffset] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* entry = payload.data() + kDvrInfoBlockSize + i * content.entrySize;
        const QString& name = content.names[static_cast<qsizetype>(i)];
        if (content.utf16) {
            // First two bytes 0, then UTF-16LE; the last unit of the entry stays 0.
            std::size_t at = 2;
            for (QChar c : name) {
                // Stops when the next unit plus a zero unit after it would not fit. With entry
                // size 64, units go at 2–3 through 60–61, which is at most 30 characters, and
                // bytes 62–63 stay zero.
                if (at + 4 > content.entrySize)
                    break;
                entry[at] = static_cast<std::uint8_t>(c.unicode() & 0xFF);
                entry[at + 1] = static_cast<std::uint8_t>(c.unicode() >> 8);
                at += 2;
            }
        } else if (content.entrySize > 0) {
            // The width is entrySize − 1, so the last byte of each entry stays as the terminating
            // zero. With entry size 64, that allows at most 63 text bytes.
            WriteTextField(entry, name.toLocal8Bit(), content.entrySize - 1u);
        }
    }
    return payload;
}

} // namespace protocol
