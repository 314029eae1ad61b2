/*
 * Tests H264DecWrapper by feeding it coded access units from the fixture loops and comparing what
 * it reports with the reference pictures and with plain libavcodec. The Wrapper fixture
 * initializes one wrapper per test and requires Destroy to return 1 at teardown; Current copies
 * out whatever picture the wrapper holds. Beyond decoding, the tests pin down the return codes
 * (the consumed length, -1 for a decode error, -2 for refused input), which outputs each entry
 * point leaves alone or clears, the stderr message on errors, and that copies share one decoder.
 * EncodeOnePicture makes single-picture streams in samplings the loops lack, using libx264 through
 * libavcodec.
 */
#include "video/h264dec/H264DecWrapper.h"

#include "VideoFixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

using videotest::Cif;
using videotest::EncodedStream;
using videotest::Small;

namespace {

std::int32_t Size(const std::vector<std::uint8_t>& bytes)
{
    return std::int32_t(bytes.size());
}

class Wrapper : public ::testing::Test
{
protected:
    // A failed Initialize stops the test here, so no test body runs on an unopened decoder.
    void SetUp() override { ASSERT_EQ(m_wrapper.Initialize(), 0); }
    // Each fixture test therefore also checks that closing after its decodes reports 1.
    void TearDown() override { EXPECT_EQ(m_wrapper.Destroy(), 1); }

    // GetBuffer must return exactly the blank picture's byte count, so the width and height passed
    // must be those of the picture the wrapper holds.
    sim::YuvPicture Current(int width, int height) const
    {
        sim::YuvPicture picture = sim::YuvPicture::Blank(width, height);
        EXPECT_EQ(m_wrapper.GetBuffer(picture.data.data()), std::int32_t(picture.data.size()));
        return picture;
    }

    H264DecWrapper m_wrapper;
};

// Every picture of a stream comes out in the call that carries it, equal bit for bit to what
// plain libavcodec makes of the same stream.
TEST_F(Wrapper, DecodesEachAccessUnitInItsOwnCallLikePlainLibavcodec)
{
    // A fresh wrapper per stream keeps the CIF and small streams from sharing decoder state.
    for (const EncodedStream* stream : {&Cif(), &Small()}) {
        H264DecWrapper wrapper;
        ASSERT_EQ(wrapper.Initialize(), 0);
        const sim::VideoLoop& loop = stream->loop;
        for (int i = 0; i < loop.FrameCount(); ++i) {
            SCOPED_TRACE(i);
            const auto& coded = loop.CodedFrame(i);
            // Starting at -1 makes a call that leaves an output untouched fail the checks below.
            std::int32_t got = -1, width = -1, height = -1;
            sim::YuvPicture out = sim::YuvPicture::Blank(loop.Width(), loop.Height());
            // Even frames go through DecodeEx and then GetBuffer, odd frames through Decode
            // writing straight into out, so both paths must yield the same bytes and consume the
            // whole access unit.
            if (i % 2 == 0) {
                ASSERT_EQ(wrapper.DecodeEx(coded.data(), Size(coded), nullptr, &got, &width, &height),
                          Size(coded));
                EXPECT_EQ(wrapper.GetBuffer(out.data.data()), std::int32_t(out.data.size()));
            } else {
                ASSERT_EQ(wrapper.Decode(coded.data(), Size(coded), out.data.data(), nullptr, &got, &width,
                                         &height),
                          Size(coded));
            }
            EXPECT_EQ(got, 1);
            EXPECT_EQ(width, loop.Width());
            EXPECT_EQ(height, loop.Height());
            EXPECT_TRUE(out == stream->reference[std::size_t(i)]);
        }
        wrapper.Destroy();
    }
}

// A viewer that joins in the middle of a group of pictures: the P frames decode without
// error but yield nothing until the next IDR picture.
TEST_F(Wrapper, WithoutPictureDecodeKeepsTheSizeAndDecodeExClearsIt)
{
    const sim::VideoLoop& loop = Cif().loop;
    // Only the parameter sets and SEI, with no slice: the wrapper returns -1, logs the error and
    // keeps the sentinels 7, 77 and 88.
    const auto headers = videotest::HeadersOnly(loop.CodedFrame(0));
    std::int32_t got = 7, width = 77, height = 88;
    std::vector<std::uint8_t> out(16, 0xAB);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m_wrapper.DecodeEx(headers.data(), Size(headers), nullptr, &got, &width, &height), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error while decoding frame 0\n"),
              std::string::npos);
    EXPECT_EQ(got, 7);
    EXPECT_EQ(width, 77);
    EXPECT_EQ(height, 88);

    // A P frame before any IDR picture decodes without error but yields nothing; Decode leaves
    // width, height and the output bytes as they were, and GetBuffer returns 0 because no picture
    // is held.
    const auto& p1 = loop.CodedFrame(1);
    EXPECT_EQ(m_wrapper.Decode(p1.data(), Size(p1), out.data(), nullptr, &got, &width, &height), Size(p1));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(width, 77);
    EXPECT_EQ(height, 88);
    EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0xAB));
    EXPECT_EQ(m_wrapper.GetBuffer(out.data()), 0);

    // In the same situation DecodeEx clears width and height to 0, unlike Decode.
    got = width = height = 5;
    const auto& p2 = loop.CodedFrame(2);
    EXPECT_EQ(m_wrapper.DecodeEx(p2.data(), Size(p2), nullptr, &got, &width, &height), Size(p2));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);

    // Decoding recovers at the loop's next IDR picture, frame 30, which is CIF 352 x 240.
    const auto& idr = loop.CodedFrame(30);
    EXPECT_EQ(m_wrapper.DecodeEx(idr.data(), Size(idr), nullptr, &got, &width, &height), Size(idr));
    EXPECT_EQ(got, 1);
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 240);
}

// Once a picture has come out, a later successful call that yields none still reports the
// last picture, with its own size even when the stream has moved on to another size.
TEST_F(Wrapper, HoldsTheLastPictureOnceOneWasDelivered)
{
    const auto& a0 = Cif().loop.CodedFrame(0);
    std::int32_t got = 0, width = 0, height = 0;
    ASSERT_EQ(m_wrapper.DecodeEx(a0.data(), Size(a0), nullptr, &got, &width, &height), Size(a0));

    // The small stream's headers, then one of its P frames: a new size, nothing to show.
    const sim::VideoLoop& small = Small().loop;
    // Stderr is captured only to keep the library's complaints about the size change out of the
    // log; this call's result is not checked.
    const auto headers = videotest::HeadersOnly(small.CodedFrame(0));
    ::testing::internal::CaptureStderr();
    m_wrapper.DecodeEx(headers.data(), Size(headers), nullptr, &got, &width, &height);
    ::testing::internal::GetCapturedStderr();
    const auto& b1 = small.CodedFrame(1);
    got = width = height = 0;
    // No new picture comes out, so got stays 1 and the size is the held CIF picture's 352 x 240,
    // not the small stream's.
    ASSERT_EQ(m_wrapper.DecodeEx(b1.data(), Size(b1), nullptr, &got, &width, &height), Size(b1));
    EXPECT_EQ(got, 1);
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 240);
    EXPECT_TRUE(Current(352, 240) == Cif().reference[0]);
}

TEST_F(Wrapper, RefusesShortInputAndAClosedDecoderWithoutTouchingTheOutputs)
{
    const auto& a0 = Cif().loop.CodedFrame(0);
    std::int32_t got = 9, width = 9, height = 9;
    // Lengths of 10 bytes or fewer, zero and negative ones included, are refused with -2 by both
    // entry points.
    EXPECT_EQ(m_wrapper.DecodeEx(a0.data(), 10, nullptr, &got, &width, &height), -2);
    EXPECT_EQ(m_wrapper.DecodeEx(a0.data(), 0, nullptr, &got, &width, &height), -2);
    EXPECT_EQ(m_wrapper.DecodeEx(a0.data(), -5, nullptr, &got, &width, &height), -2);
    EXPECT_EQ(m_wrapper.Decode(a0.data(), 10, nullptr, nullptr, &got, &width, &height), -2);
    EXPECT_EQ(got, 9);
    EXPECT_EQ(width, 9);
    EXPECT_EQ(height, 9);

    // A never-initialized wrapper refuses input, and Destroy on it still returns 1.
    H264DecWrapper empty;
    EXPECT_EQ(empty.DecodeEx(a0.data(), Size(a0), nullptr, &got, &width, &height), -2);
    EXPECT_EQ(empty.Destroy(), 1);
    EXPECT_EQ(got, 9);

    H264DecWrapper destroyed;
    ASSERT_EQ(destroyed.Initialize(), 0);
    EXPECT_EQ(destroyed.Destroy(), 1);
    // After Destroy the wrapper refuses input, and a second Destroy also returns 1.
    EXPECT_EQ(destroyed.DecodeEx(a0.data(), Size(a0), nullptr, &got, &width, &height), -2);
    EXPECT_EQ(destroyed.Destroy(), 1);
    EXPECT_EQ(H264DecWrapper::Cleanup(), 0);
}

TEST_F(Wrapper, ReportsDecodeErrorsOnStderr)
{
    // 100 bytes of 0xFF must give -1 together with the logged message, leaving all three outputs
    // untouched.
    const std::vector<std::uint8_t> garbage(100, 0xFF);
    std::int32_t got = 3, width = 4, height = 5;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m_wrapper.DecodeEx(garbage.data(), Size(garbage), nullptr, &got, &width, &height), -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error while decoding frame 0\n"), std::string::npos) << err;
    EXPECT_EQ(got, 3);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 5);

    // The decoder goes on with the next good picture.
    const auto& a0 = Cif().loop.CodedFrame(0);
    // The error does not poison the decoder: the next IDR access unit decodes in full.
    EXPECT_EQ(m_wrapper.DecodeEx(a0.data(), Size(a0), nullptr, &got, &width, &height), Size(a0));
    EXPECT_TRUE(Current(352, 240) == Cif().reference[0]);
}

// One 64 x 48 picture encoded by libx264 in the given sampling.
std::vector<std::uint8_t> EncodeOnePicture(AVPixelFormat format)
{
    // The stream is empty if libx264 cannot be opened or yields no packet; callers assert it is
    // not empty.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = 64;
    context->height = 48;
    context->pix_fmt = format;
    context->time_base = AVRational{1, 30};
    // No B frames, zero-latency tuning and the flush with nullptr below make the single picture
    // arrive as the first packet.
    context->max_b_frames = 0;
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    std::vector<std::uint8_t> coded;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = format;
    frame->width = 64;
    frame->height = 48;
    if (avcodec_open2(context, codec, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
        // The loop stops at the first absent plane: GRAY8 has one, 4:2:2 three, each 48 rows high.
        for (int plane = 0; plane < 4 && frame->data[plane]; ++plane)
            std::memset(frame->data[plane], 100 + 20 * plane, std::size_t(frame->linesize[plane]) * 48);
        avcodec_send_frame(context, frame);
        avcodec_send_frame(context, nullptr);
        if (avcodec_receive_packet(context, packet) == 0)
            coded.assign(packet->data, packet->data + packet->size);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return coded;
}

// The picture is copied out as 8-bit 4:2:0. Monochrome streams decode to that (with neutral
// chroma); a 4:2:2 picture would be copied out with the wrong chroma, so it is a decode
// error and never held.
TEST_F(Wrapper, OnlyPicturesIn420AreCopiedOut)
{
    // The 4:2:2 stream is a decode error: -1, nothing held (GetBuffer returns 0) and got
    // unchanged.
    const auto yuv422 = EncodeOnePicture(AV_PIX_FMT_YUV422P);
    ASSERT_FALSE(yuv422.empty());
    std::int32_t got = 3, width = 4, height = 5;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m_wrapper.DecodeEx(yuv422.data(), Size(yuv422), nullptr, &got, &width, &height), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error while decoding frame 0\n"),
              std::string::npos);
    std::vector<std::uint8_t> out(64 * 48 * 3 / 2, 0x11);
    EXPECT_EQ(m_wrapper.GetBuffer(out.data()), 0);
    EXPECT_EQ(got, 3);

    const auto gray = EncodeOnePicture(AV_PIX_FMT_GRAY8);
    ASSERT_FALSE(gray.empty());
    // Monochrome is accepted and copied out as 4:2:0, so GetBuffer returns 64 * 48 * 3 / 2 = 4608
    // bytes.
    EXPECT_EQ(m_wrapper.DecodeEx(gray.data(), Size(gray), nullptr, &got, &width, &height), Size(gray));
    EXPECT_EQ(got, 1);
    EXPECT_EQ(m_wrapper.GetBuffer(out.data()), std::int32_t(out.size()));
    // Byte 64 * 48 = 3072 is the first chroma byte, which must hold the neutral value 128.
    EXPECT_EQ(out[64 * 48], 128);
}

// Copies refer to the same decoder; only one of them is destroyed.
TEST(WrapperCopies, ShareTheDecoder)
{
    H264DecWrapper original;
    ASSERT_EQ(original.Initialize(), 0);
    H264DecWrapper copy(original);
    H264DecWrapper assigned;
    assigned = original;
    const auto& a0 = Cif().loop.CodedFrame(0);
    std::int32_t got = 0, width = 0, height = 0;
    // The decode goes through the copy and the read through the assigned wrapper, so both must
    // reach the original's decoder.
    ASSERT_EQ(copy.DecodeEx(a0.data(), Size(a0), nullptr, &got, &width, &height), Size(a0));
    sim::YuvPicture picture = sim::YuvPicture::Blank(352, 240);
    EXPECT_EQ(assigned.GetBuffer(picture.data.data()), std::int32_t(picture.data.size()));
    EXPECT_TRUE(picture == Cif().reference[0]);
    // Only the original is destroyed; the copy and the assigned wrapper are left as they are.
    EXPECT_EQ(original.Destroy(), 1);
}

} // namespace
