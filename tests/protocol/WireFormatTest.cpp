// The packet header and the payload readers: exact layouts, and packets of a wrong length
// ignored.

#include "ProtocolFakes.h"
#include "protocol/ChannelFlags.h"
#include "protocol/PacketHeader.h"
#include "protocol/Payloads.h"

#include <gtest/gtest.h>

using namespace protocol;
using prototest::Hex;

// The buffer is filled with 0xAA first, so the comparison proves the writer sets every byte,
// including the zero reserved byte after the four magic bytes. The fields are big-endian: length
// 0x01020304 lands as bytes 01 02 03 04 in that order.
TEST(PacketHeader, WritesMagicReservedZeroAndBigEndianFields)
{
    std::uint8_t bytes[kPacketHeaderSize];
    std::memset(bytes, 0xAA, sizeof bytes);
    WritePacketHeader(bytes, {0x01020304, 0x88010000, 0x5EED0001});
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes),
              Hex("54 45 53 4B 00 01020304 88010000 5EED0001"));
    ASSERT_TRUE(HasPacketMagic(bytes));
    const PacketHeader header = ReadPacketHeader(bytes);
    EXPECT_EQ(header.length, 0x01020304u);
    EXPECT_EQ(header.command, 0x88010000u);
    EXPECT_EQ(header.second, 0x5EED0001u);
    // Changing one magic byte, here the fourth, is enough for HasPacketMagic to reject the header.
    bytes[3] = 'X';
    EXPECT_FALSE(HasPacketMagic(bytes));
}

TEST(Payloads, ParsersTakeOnlyTheirExactLength)
{
    // Only the first six bytes are non-zero. The 64-byte size matches the largest exact length
    // among the cases.
    const std::uint8_t zeros[64] = {1, 2, 3, 4, 5, 6};
    struct Case
    {
        const char* name;
        std::size_t exact;
        std::function<bool(std::size_t)> parses;
    };
    const Case cases[] = {
        {"auth result", 3,
         [&](std::size_t n) {
             return ParseResult(zeros, n, kAuthUserResultSize).has_value();
         }},
        {"link key", 6,
         [&](std::size_t n) {
             return ParseLinkKey(zeros, n).has_value();
         }},
        {"live port", 4,
         [&](std::size_t n) {
             return ParseLivePort(zeros, n).has_value();
         }},
        {"live setup", 20,
         [&](std::size_t n) {
             return ParseLiveSetup(zeros, n).has_value();
         }},
        {"live start", 22,
         [&](std::size_t n) {
             return ParseResult(zeros, n, kLiveStartAnswerSize).has_value();
         }},
        {"dvr event", 24,
         [&](std::size_t n) {
             return ParseDvrEvent(zeros, n).has_value();
         }},
        {"auth data", 64,
         [&](std::size_t n) {
             return ParseAuthUserData(zeros, n).has_value();
         }},
    };
    // Each parser must accept its exact length and reject one byte short and one byte over. For
    // example, the link key accepts 6 bytes and rejects 5 and 7.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.parses(c.exact)) << c.name;
        EXPECT_FALSE(c.parses(c.exact - 1)) << c.name;
        EXPECT_FALSE(c.parses(c.exact + 1)) << c.name;
    }
}

TEST(Payloads, FieldsOfTheAnswers)
{
    // The link key answer is a 16-bit result followed by a 32-bit key, both big-endian: 0001 gives
    // result 1, and the next four bytes give the key.
    const QByteArray linkKey = Hex("0001 CAFEBABE");
    const auto key = ParseLinkKey(reinterpret_cast<const std::uint8_t*>(linkKey.constData()), 6);
    EXPECT_EQ(key->result, 1);
    EXPECT_EQ(key->linkKey, 0xCAFEBABEu);

    const QByteArray port = Hex("0001 B7A5");
    EXPECT_EQ(ParseLivePort(reinterpret_cast<const std::uint8_t*>(port.constData()), 4)->livePort, 0xB7A5);

    // The event is 24 bytes: the code, a word of all ones, the channel (3), then 12 filler bytes
    // that only pad it to the exact length.
    const QByteArray event = Hex("07030002 FFFFFFFF 00000003") + QByteArray(12, '\x77');
    const auto parsed = ParseDvrEvent(reinterpret_cast<const std::uint8_t*>(event.constData()), 24);
    EXPECT_EQ(parsed->code, 0x07030002u);
    EXPECT_EQ(parsed->channel, 3u);

    // The live frame has a 16-bit result, an 8-bit channel (5) and three unchecked bytes, then the
    // media. With 10 bytes given, mediaLength is 10 - 6 = 4. Five bytes cannot hold that 6-byte
    // prefix, so the parse is refused.
    const QByteArray frame = Hex("0001 05 AABBCC 01020304");
    const auto live = ParseLiveFrame(reinterpret_cast<const std::uint8_t*>(frame.constData()), 10);
    EXPECT_EQ(live->result, 1);
    EXPECT_EQ(live->channelNumber, 5);
    EXPECT_EQ(live->mediaLength, 4u);
    EXPECT_EQ(live->media[0], 0x01);
    EXPECT_FALSE(ParseLiveFrame(reinterpret_cast<const std::uint8_t*>(frame.constData()), 5));
}

TEST(Payloads, ChannelNameEntries)
{
    struct Case
    {
        const char* name;
        QByteArray entry;
        QString expected;
    };
    // This builds a UTF-16LE entry: two zero bytes, then each code unit with its low byte first,
    // padded with zeros to 64 bytes.
    QByteArray utf16 = Hex("0000");
    for (char16_t unit : std::u16string(u"Kamera \u00FC \uCE74")) // two-byte units, little-endian
        utf16 += QByteArray(1, char(unit & 0xFF)) + QByteArray(1, char(unit >> 8));
    utf16 += QByteArray(64 - utf16.size(), '\0');
    // In the cut UTF-16 case, only the first 64 of the 80 bytes count. After the two leading
    // zeros, the remaining 62 bytes form 31 units of 0x4141.
    const Case cases[] = {
        {"8-bit text up to its NUL", QByteArray("Gate") + QByteArray(60, '\0'), QStringLiteral("Gate")},
        {"8-bit text filling the entry", QByteArray(64, 'a'), QString(64, u'a')},
        {"longer entry cut to 64 bytes", QByteArray(80, 'b'), QString(64, u'b')},
        {"first byte 0: UTF-16LE from offset 2", utf16, QStringLiteral("Kamera \u00FC \uCE74")},
        {"UTF-16 cut at the 64th byte", Hex("0000") + QByteArray(78, 'A'), QString(31, QChar(0x4141))},
        {"empty", QByteArray(64, '\0'), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadChannelNameEntry(reinterpret_cast<const std::uint8_t*>(c.entry.constData()),
                                       static_cast<std::size_t>(c.entry.size())),
                  c.expected)
            << c.name;
}

TEST(Payloads, ChannelInfoLengthRuleAndEntryBound)
{
    ChannelInfoContent content;
    content.maskA = 0x11;
    content.maskB = 0x22;
    // With 18 names of 40 bytes each, the payload is the info block plus 18 × 40 = 720 bytes.
    content.entrySize = 40;
    for (int i = 0; i < 18; ++i)
        content.names.append(QStringLiteral("N%1").arg(i));
    std::vector<std::uint8_t> payload = BuildChannelInfo(content);
    ASSERT_EQ(payload.size(), kDvrInfoBlockSize + 18u * 40u);

    const auto info = ParseChannelInfo(payload.data(), payload.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->result, 1);
    EXPECT_EQ(info->maskA, 0x11u);
    EXPECT_EQ(info->maskB, 0x22u);
    EXPECT_EQ(info->entryCount, 18);
    // entryCount still reports all 18 entries, but only the first 16 names are kept.
    ASSERT_EQ(info->names.size(), 16) << "entries beyond the 16th are ignored";
    EXPECT_EQ(info->names[15], QStringLiteral("N15"));

    // The length must equal the block plus entryCount × entrySize exactly. One extra byte, or
    // anything shorter than the block, is rejected.
    payload.push_back(0);
    EXPECT_FALSE(ParseChannelInfo(payload.data(), payload.size())) << "one byte too many";
    EXPECT_FALSE(ParseChannelInfo(payload.data(), kDvrInfoBlockSize - 1));
}

TEST(ChannelFlags, StateNumberTakesTheFirstSetBitInItsOrder)
{
    // The cases fix a priority, not the lowest set bit. 0x18 gives 4 because 0x10 ranks above
    // 0x08, 0xFC also gives 4, 0xC0 gives 6, and 0xA0 gives 5. No flags, or only 0x04, gives 2.
    const std::pair<std::uint32_t, int> cases[] = {
        {0x00, 2}, {0x04, 2}, {0x02, 1}, {0x01, 0}, {0x03, 1}, {0x10, 4}, {0x08, 3}, {0x18, 4},
        {0x20, 5}, {0x40, 6}, {0x80, 7}, {0xC0, 6}, {0xFC, 4}, {0x05, 0}, {0x0A, 1}, {0xA0, 5},
    };
    for (const auto& [flags, state] : cases)
        EXPECT_EQ(ChannelImageNumberOf(flags), state) << std::hex << flags;
}
