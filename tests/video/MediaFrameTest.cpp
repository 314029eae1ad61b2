/*
 * Checks the simulator's video sources. The 16-byte media frame header must survive a round trip
 * through Write and Parse. VideoLoop frames must carry that header in front of H.264 data, with
 * IDR pictures at multiples of 30, and loop lengths must be rounded as the cases show. TestPattern
 * pictures must be clamped in size, survive encoding closely, and differ between channels and
 * between frames.
 */
#include "VideoFixtures.h"
#include "sim/video/TestPattern.h"
#include "sim/video/VideoLoop.h"
#include "video/MediaFrameHeader.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaFrameHeader, BigEndianFieldsAtTheirOffsets)
{
    // The four leading bytes are copied as they stand, and the three 32-bit fields follow at
    // offsets 4, 8 and 12 with the most significant byte first, so 0x01020304 is written as 1, 2,
    // 3, 4.
    const MediaFrameHeader header{1, 0xA1, 0xB2, 0xC3, 0x01020304, 0x05060708, 0x090A0B0C};
    std::uint8_t bytes[16] = {};
    header.Write(bytes);
    const std::uint8_t expected[16] = {1, 0xA1, 0xB2, 0xC3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_TRUE(std::equal(bytes, bytes + 16, expected));

    const auto parsed = MediaFrameHeader::Parse(bytes, 16);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->marker, 1);
    EXPECT_EQ(parsed->byte1, 0xA1);
    EXPECT_EQ(parsed->sequence, 0xB2);
    EXPECT_EQ(parsed->byte3, 0xC3);
    EXPECT_EQ(parsed->codedLength, 0x01020304u);
    EXPECT_EQ(parsed->value8, 0x05060708u);
    EXPECT_EQ(parsed->value12, 0x090A0B0Cu);
    // Parse refuses a buffer one byte shorter than the header, and a null buffer.
    EXPECT_FALSE(MediaFrameHeader::Parse(bytes, 15));
    EXPECT_FALSE(MediaFrameHeader::Parse(nullptr, 16));
}

// What the simulator sends: an IDR picture with SPS and PPS in front at every frame whose
// sequence number is a multiple of 30, across the wrap of the 8-bit counter too.
TEST(VideoLoop, IdrPicturesAtEveryMultipleOf30)
{
    const sim::VideoLoop& loop = videotest::Cif().loop;
    ASSERT_EQ(loop.FrameCount(), 60);
    for (int sequence = 0; sequence < 256; ++sequence) {
        const auto frame = loop.MediaFrame(sequence);
        const auto header = MediaFrameHeader::Parse(frame.data(), frame.size());
        ASSERT_TRUE(header);
        EXPECT_EQ(header->marker, 1);
        EXPECT_EQ(header->sequence, sequence);
        // The coded length counts only the bytes after the 16-byte header, so the NAL units start
        // at offset 16.
        ASSERT_EQ(header->codedLength, frame.size() - 16);
        const auto types = sim::VideoLoop::NalTypes({frame.data() + 16, frame.size() - 16});
        const bool idr = std::find(types.begin(), types.end(), 5) != types.end();
        EXPECT_EQ(idr, sequence % 30 == 0) << sequence;
        if (idr) {
            EXPECT_NE(std::find(types.begin(), types.end(), 7), types.end());
            EXPECT_NE(std::find(types.begin(), types.end(), 8), types.end());
        }
    }
}

TEST(VideoLoop, LengthIsAMultipleOf30)
{
    // Going by the cases, a request below 30 rises to 30, 45 rounds down to 30, and 1000 is capped
    // at 240.
    for (const auto& [asked, made] :
         std::vector<std::pair<int, int>>{{1, 30}, {45, 30}, {90, 90}, {1000, 240}}) {
        sim::VideoLoop loop;
        std::string error;
        ASSERT_TRUE(loop.Encode({3, 160, 120, asked, 30, "ultrafast", "baseline"}, &error)) << error;
        EXPECT_EQ(loop.FrameCount(), made);
    }
}

// The decoded picture follows the source closely (the encoder is lossy) and moves.
TEST(TestPattern, DecodedPicturesResembleTheirSourcesAndMove)
{
    const videotest::EncodedStream& stream = videotest::Cif();
    // Indices 0 and 30 are IDR pictures and the others are predicted ones, including the loop's
    // last frame, 59.
    for (int index : {0, 1, 29, 30, 59}) {
        const sim::YuvPicture& source = stream.loop.SourcePicture(index);
        const sim::YuvPicture& decoded = stream.reference[std::size_t(index)];
        ASSERT_EQ(source.data.size(), decoded.data.size());
        double error = 0;
        for (std::size_t i = 0; i < source.data.size(); ++i)
            error += std::abs(int(source.data[i]) - int(decoded.data[i]));
        // The mean absolute difference per byte, taken over all planes, must stay below 3.
        EXPECT_LT(error / double(source.data.size()), 3.0) << index;
    }
    EXPECT_FALSE(stream.loop.SourcePicture(0) == stream.loop.SourcePicture(1));
}

TEST(TestPattern, SizeIsKeptWithinLimitsAndChannelsDiffer)
{
    // The default size is 352 x 240, requests are clamped between 160 x 120 and 1920 x 1080, and a
    // width of 321 comes down to 320.
    EXPECT_EQ(sim::TestPattern(1).Width(), 352);
    EXPECT_EQ(sim::TestPattern(1).Height(), 240);
    EXPECT_EQ(sim::TestPattern(1, 100, 50).Width(), 160);
    EXPECT_EQ(sim::TestPattern(1, 100, 50).Height(), 120);
    EXPECT_EQ(sim::TestPattern(1, 4000, 3000).Width(), 1920);
    EXPECT_EQ(sim::TestPattern(1, 4000, 3000).Height(), 1080);
    EXPECT_EQ(sim::TestPattern(1, 321, 241).Width(), 320);
    // The same frame index on two different channels must give different pictures.
    EXPECT_FALSE(sim::TestPattern(1).RenderYuv(0) == sim::TestPattern(2).RenderYuv(0));
}

} // namespace
