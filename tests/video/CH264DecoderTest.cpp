#include "video/CH264Decoder.h"

#include "PictureCompare.h"
#include "VideoFixtures.h"

#include <gtest/gtest.h>
#include <thread>

using videotest::Cif;
using videotest::EncodedStream;
using videotest::IsEmpty;
using videotest::Shows;
using videotest::Small;

namespace {

// One media frame handed to the decoder and what must follow from it.
struct Step
{
    const EncodedStream* stream;
    int sequence;     // the header's sequence number; the loop frame it carries follows from it
    int lastSequence; // the decoder's last accepted sequence number afterwards
    int shownIndex;   // the stream frame the record shows afterwards, -1: nothing sized yet
    const EncodedStream* shownStream = nullptr; // when the shown picture is of another stream
    int codedIndex = -1; // the loop frame carried, when not the one the sequence number plays
};

std::vector<std::uint8_t> FrameOf(const Step& step)
{
    if (step.codedIndex < 0)
        return step.stream->loop.MediaFrame(step.sequence);
    return sim::VideoLoop::WrapMediaFrame(step.sequence, step.stream->loop.CodedFrame(step.codedIndex));
}

void Play(const std::vector<Step>& steps)
{
    CH264Decoder decoder;
    _PICTURE_DATA picture;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ", sequence " + std::to_string(step.sequence));
        const auto frame = FrameOf(step);
        EXPECT_EQ(decoder.DecodeFrame(frame.data(), std::uint32_t(frame.size()), &picture), 0);
        EXPECT_EQ(decoder.LastSequence(), step.lastSequence);
        if (step.shownIndex < 0) {
            EXPECT_TRUE(IsEmpty(picture));
        } else {
            const EncodedStream& shown = step.shownStream ? *step.shownStream : *step.stream;
            EXPECT_TRUE(Shows(picture, shown.reference[std::size_t(step.shownIndex)]));
        }
    }
}

TEST(Acceptance, FramesFollowingTheLastOneOrAtMultiplesOf30)
{
    const EncodedStream* s = &Cif();
    Play({{s, 0, 0, 0},
          {s, 1, 1, 1},
          {s, 2, 2, 2},
          {s, 4, 2, 2},
          {s, 5, 2, 2},
          {s, 30, 30, 30},
          {s, 31, 31, 31}});
}

// Joining late: nothing is accepted before a multiple of 30, and the first accepted frame
// shows its picture at once, wherever the sender's count stands.
TEST(Acceptance, AStreamJoinedLateShowsItsFirstAcceptedFrameAtOnce)
{
    const EncodedStream* s = &Cif();
    for (const auto& steps : std::vector<std::vector<Step>>{
             {{s, 30, 30, 30}, {s, 31, 31, 31}, {s, 0, 0, 0}},
             {{s, 7, -1, -1}, {s, 8, -1, -1}, {s, 29, -1, -1}, {s, 30, 30, 30}, {s, 31, 31, 31}},
             {{s, 240, 240, 0}, {s, 241, 241, 1}}}) {
        SCOPED_TRACE("starting at " + std::to_string(steps.front().sequence));
        Play(steps);
    }
}

// The sender's counter wraps from 255 to 0; the loop puts an IDR picture at every multiple
// of 30, so every frame of a continuous stream shows exactly what was sent.
TEST(Acceptance, FollowsTheSequenceAcrossTheWrap)
{
    const EncodedStream& stream = Cif();
    CH264Decoder decoder;
    _PICTURE_DATA picture;
    for (int counter = 0; counter < 300; ++counter) {
        const int sequence = counter & 0xFF;
        const auto frame = stream.loop.MediaFrame(sequence);
        decoder.DecodeFrame(frame.data(), std::uint32_t(frame.size()), &picture);
        ASSERT_EQ(decoder.LastSequence(), sequence);
        ASSERT_TRUE(Shows(picture, stream.reference[std::size_t(stream.loop.IndexForSequence(sequence))]))
            << "counter " << counter;
    }
}

// The buffer follows the picture: the first accepted frame sizes it, and any accepted frame
// of another size resizes it at once, whatever its sequence number.
TEST(Sizing, EveryAcceptedFrameOfANewSizeResizesTheBuffer)
{
    const EncodedStream* a = &Cif();
    const EncodedStream* b = &Small();
    std::vector<Step> steps;
    for (int sequence = 0; sequence <= 16; ++sequence)
        steps.push_back({a, sequence, sequence, sequence});
    // The sender switches to the small size with an IDR picture numbered 17, and back at 19.
    steps.push_back({b, 17, 17, 0, nullptr, 0});
    steps.push_back({b, 18, 18, 1, nullptr, 1});
    steps.push_back({a, 19, 19, 0, nullptr, 0});
    steps.push_back({a, 20, 20, 1, nullptr, 1});
    steps.push_back({b, 30, 30, 30});
    steps.push_back({b, 31, 31, 31});
    steps.push_back({a, 0, 0, 0});
    Play(steps);
}

// The access unit without its leading SPS, PPS and SEI.
std::vector<std::uint8_t> SlicesOnly(const std::vector<std::uint8_t>& accessUnit)
{
    const std::size_t headers = videotest::HeadersOnly(accessUnit).size();
    return std::vector<std::uint8_t>(accessUnit.begin() + std::ptrdiff_t(headers), accessUnit.end());
}

std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> first, const std::vector<std::uint8_t>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A frame whose parameter sets announce one size while its slices were coded for another (or
// that carries only the parameter sets of another size): whatever picture the library makes
// of it, the record describes that picture, of its own size, in a buffer that holds it. An
// address sanitizer build sees any write past the buffer and any read of the record past it.
TEST(Sizing, APictureNeverOutgrowsItsBuffer)
{
    const sim::VideoLoop& cif = Cif().loop;
    const sim::VideoLoop& small = Small().loop;
    struct Case
    {
        const char* name;
        const sim::VideoLoop* before; // its first frame is decoded first
        std::vector<std::uint8_t> coded;
        const sim::VideoLoop* after; // its IDR picture at 30 must show right afterwards
    };
    const Case cases[] = {
        {"small headers, CIF slices", &cif,
         Joined(videotest::HeadersOnly(small.CodedFrame(0)), SlicesOnly(cif.CodedFrame(0))), &small},
        {"CIF headers, small slices", &small,
         Joined(videotest::HeadersOnly(cif.CodedFrame(0)), SlicesOnly(small.CodedFrame(0))), &cif},
        {"small headers only", &cif, videotest::HeadersOnly(small.CodedFrame(0)), &cif},
        {"CIF headers only", &small, videotest::HeadersOnly(cif.CodedFrame(0)), &small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the library alone makes of the same data: the picture the record must show.
        H264DecWrapper alone;
        ASSERT_EQ(alone.Initialize(), 0);
        std::int32_t got = 0, width = 0, height = 0;
        const auto& first = c.before->CodedFrame(0);
        ::testing::internal::CaptureStderr();
        alone.DecodeEx(first.data(), std::int32_t(first.size()), nullptr, &got, &width, &height);
        // A decode error leaves the outputs alone: the first picture is then still the one held.
        alone.DecodeEx(c.coded.data(), std::int32_t(c.coded.size()), nullptr, &got, &width, &height);
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(got, 1);
        sim::YuvPicture expected = sim::YuvPicture::Blank(width, height);
        alone.GetBuffer(expected.data.data());
        alone.Destroy();

        CH264Decoder decoder;
        _PICTURE_DATA picture;
        const auto frame0 = c.before->MediaFrame(0);
        decoder.DecodeFrame(frame0.data(), std::uint32_t(frame0.size()), &picture);
        // Not captured: a sanitizer's report must reach the log (the library's complaints do too).
        const auto odd = sim::VideoLoop::WrapMediaFrame(1, c.coded);
        decoder.DecodeFrame(odd.data(), std::uint32_t(odd.size()), &picture);
        EXPECT_EQ(decoder.LastSequence(), 1);
        EXPECT_TRUE(Shows(picture, expected));

        const auto idr = c.after->MediaFrame(30);
        decoder.DecodeFrame(idr.data(), std::uint32_t(idr.size()), &picture);
        EXPECT_TRUE(Shows(picture, (c.after == &cif ? Cif() : Small()).reference[30]));
    }
}

class Frames : public ::testing::Test
{
protected:
    void Decode(const std::vector<std::uint8_t>& frame)
    {
        m_decoder.DecodeFrame(frame.data(), std::uint32_t(frame.size()), &m_picture);
    }
    void Decode(int sequence) { Decode(Cif().loop.MediaFrame(sequence)); }

    static std::vector<std::uint8_t> WithHeader(MediaFrameHeader header, int index)
    {
        const auto& coded = Cif().loop.CodedFrame(index);
        std::vector<std::uint8_t> frame(MediaFrameHeader::kSize + coded.size());
        header.codedLength = std::uint32_t(coded.size());
        header.Write(frame.data());
        std::copy(coded.begin(), coded.end(), frame.begin() + MediaFrameHeader::kSize);
        return frame;
    }

    CH264Decoder m_decoder;
    _PICTURE_DATA m_picture;
};

// Coded data of 10 bytes or fewer is not decoded, but the frame counts as accepted and the
// record describes the previous picture again.
TEST_F(Frames, TenBytesOrFewerRedescribeThePreviousPicture)
{
    Decode(0);
    for (std::uint32_t n : {10u, 0u}) {
        SCOPED_TRACE(n);
        MediaFrameHeader header;
        header.sequence = std::uint8_t(m_decoder.LastSequence() + 1);
        header.codedLength = n;
        std::vector<std::uint8_t> frame(MediaFrameHeader::kSize + n, 0x55);
        header.Write(frame.data());
        m_picture = _PICTURE_DATA{};
        Decode(frame);
        EXPECT_EQ(m_decoder.LastSequence(), header.sequence);
        EXPECT_TRUE(Shows(m_picture, Cif().reference[0]));
    }
}

// The marker is the first byte equal to 1. Here it is byte 2, so the sequence number is read
// from byte 4 (the high byte of n: 0, always accepted), while n, the coded data and the sizing
// test still come from the frame's start.
TEST_F(Frames, TheMarkerFoundAtOffset2)
{
    Decode(0);
    Decode(1);
    MediaFrameHeader header;
    header.marker = 0;
    header.byte1 = 0;
    header.sequence = 1;
    const auto frame = WithHeader(header, 30);
    ASSERT_EQ(frame[4], 0);
    Decode(frame);
    EXPECT_EQ(m_decoder.LastSequence(), 0);
    // The kept header is the one that begins at the marker: its n is bytes 6 to 9.
    const auto atMarker = MediaFrameHeader::Parse(frame.data() + 2, frame.size() - 2);
    EXPECT_EQ(m_decoder.LastHeader().codedLength, atMarker->codedLength);
    EXPECT_TRUE(Shows(m_picture, Cif().reference[30]));
}

// Nothing is read past the frame's length: a frame that is too short for its header or for
// its n is refused and leaves sequence and picture as they were. The frames are exactly as
// long as their length, so an address sanitizer build sees any overread.
TEST_F(Frames, AFrameShorterThanItsHeaderOrItsDataIsRefused)
{
    Decode(0);
    const auto& coded = Cif().loop.CodedFrame(1);
    std::vector<std::vector<std::uint8_t>> refused;
    for (std::uint32_t n : {std::uint32_t(coded.size() + 1), 0xFFFFFFFFu, 0x80000000u}) {
        MediaFrameHeader header;
        header.sequence = 1;
        auto frame = WithHeader(header, 1);
        MediaFrameHeader{1, 0, 1, 0, n, 0, 0}.Write(frame.data());
        refused.push_back(frame);
    }
    refused.push_back({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});                // 15 bytes
    refused.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); // no marker
    // The marker at offset 6: its header would end 2 bytes past the frame.
    refused.push_back({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (std::size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        Decode(refused[i]);
        EXPECT_EQ(m_decoder.LastSequence(), 0);
        EXPECT_TRUE(Shows(m_picture, Cif().reference[0]));
    }
    Decode(1);
    EXPECT_EQ(m_decoder.LastSequence(), 1);
    EXPECT_TRUE(Shows(m_picture, Cif().reference[1]));
}

TEST_F(Frames, NoFrameLeavesTheRecordAsItWas)
{
    Decode(0);
    const _PICTURE_DATA before = m_picture;
    const std::uint8_t byte = 1;
    m_decoder.DecodeFrame(nullptr, 100, &m_picture);
    m_decoder.DecodeFrame(&byte, 0, &m_picture);
    EXPECT_EQ(m_picture.pY, before.pY);
    EXPECT_EQ(m_decoder.LastSequence(), 0);
}

// The viewer's teardown: size and sequence forgotten, the decoder closed, the buffer freed.
TEST_F(Frames, CloseForgetsEverything)
{
    Decode(0);
    Decode(1);
    m_decoder.Close();
    EXPECT_EQ(m_decoder.LastSequence(), -1);
    Decode(0);
    EXPECT_EQ(m_decoder.LastSequence(), 0);
    EXPECT_TRUE(IsEmpty(m_picture));
}

// Each viewer decodes on a thread of its own with its own decoder.
TEST(Threads, DecodersOnSeparateThreadsDoNotDisturbEachOther)
{
    const EncodedStream* streams[] = {&Cif(), &Small(), &Cif()};
    CH264Decoder decoders[3];
    bool matched[3] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            const EncodedStream& stream = *streams[t];
            _PICTURE_DATA picture;
            bool all = true;
            for (int sequence = 0; sequence < stream.loop.FrameCount(); ++sequence) {
                const auto frame = stream.loop.MediaFrame(sequence);
                decoders[t].DecodeFrame(frame.data(), std::uint32_t(frame.size()), &picture);
                all = all && Shows(picture, stream.reference[std::size_t(sequence)]);
            }
            matched[t] = all;
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 3; ++t)
        EXPECT_TRUE(matched[t]) << "decoder " << t;
}

} // namespace
