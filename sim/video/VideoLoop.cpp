/*
 * Encodes a channel's test pattern into a loop of H.264 access units with libx264 through
 * libavcodec. It keeps both the coded units and the source pictures they were made from, and it
 * wraps coded units into media frames behind a MediaFrameHeader. Encode renders and encodes from
 * scratch on each call. The encoder is configured so each input picture yields exactly one access
 * unit at once. Encode then checks that IDR pictures, each with SPS and PPS, sit exactly where
 * IsIdr says, and MediaFrame serves the units Encode stored.
 */
#include "sim/video/VideoLoop.h"

#include "sim/video/TestPattern.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace sim {

namespace {

// These deleters let each early return from Encode free the codec context, frame and packet.
struct CodecContextDeleter
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Always returns false, so callers can return it directly. For a negative libav code, it appends
// that code's av_strerror text.
bool Fail(std::string* error, const std::string& what, int code = 0)
{
    if (error) {
        *error = what;
        if (code < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(code, text, sizeof text);
            *error += std::string(": ") + text;
        }
    }
    return false;
}

} // namespace

bool VideoLoop::Encode(const VideoLoopOptions& options, std::string* error)
{
    // Cleared first, so each call starts empty. After a failure, the vectors keep whatever was
    // produced up to that point.
    m_coded.clear();
    m_sources.clear();

    const TestPattern pattern(options.channel, options.width, options.height);
    m_width = pattern.Width();
    m_height = pattern.Height();
    m_channel = options.channel;
    // Rounds the requested count down to whole IDR intervals, with at least one and at most eight.
    // A request of three and a half intervals gives three.
    const int frameCount = std::clamp(options.frameCount / kIdrInterval, 1, 8) * kIdrInterval;

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr)
        return Fail(error, "libavcodec has no libx264 encoder");
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!context || !frame || !packet)
        return Fail(error, "out of memory");

    context->width = m_width;
    context->height = m_height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // With pts equal to the frame index, each picture is one tick of 1/frameRate. A rate of 0 or
    // less is treated as 1.
    context->time_base = AVRational{1, std::max(1, options.frameRate)};
    context->framerate = AVRational{std::max(1, options.frameRate), 1};
    context->gop_size = kIdrInterval;
    // No B-frames and a single thread, together with zerolatency, keep output in input order
    // without delay. The one-unit-per-picture check below relies on this.
    context->max_b_frames = 0;
    context->thread_count = 1;
    av_opt_set(context->priv_data, "preset", options.preset.c_str(), 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    av_opt_set(context->priv_data, "profile", options.profile.c_str(), 0);
    av_opt_set_int(context->priv_data, "forced-idr", 1, 0);
    // IDR exactly where the frame index is a multiple of 30 (and nowhere else), SPS and
    // PPS in front of each, Annex B start codes.
    av_opt_set(context->priv_data, "x264-params",
               "keyint=30:min-keyint=30:scenecut=0:repeat-headers=1:annexb=1", 0);
    int result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0)
        return Fail(error, "cannot open libx264", result);

    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_width;
    frame->height = m_height;

    // EAGAIN and EOF both end collection normally. Only other negative codes are reported as
    // errors.
    const auto receive = [&]() -> int {
        for (;;) {
            const int got = avcodec_receive_packet(context.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return 0;
            if (got < 0)
                return got;
            m_coded.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    };

    for (int index = 0; index < frameCount; ++index) {
        m_sources.push_back(pattern.RenderYuv(index));
        const YuvPicture& source = m_sources.back();
        // The previous buffers were released by av_frame_unref, so fresh ones are allocated for
        // each picture.
        if ((result = av_frame_get_buffer(frame.get(), 0)) < 0)
            return Fail(error, "cannot allocate a frame", result);
        const std::uint8_t* planes[3] = {source.Y(), source.U(), source.V()};
        const int strides[3] = {source.StrideY(), source.StrideUV(), source.StrideUV()};
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? m_height : m_height / 2;
            // Chroma planes have half the rows. Each row is copied from the tightly packed source
            // into the frame's own linesize.
            for (int row = 0; row < rows; ++row)
                std::memcpy(frame->data[plane] + std::ptrdiff_t(row) * frame->linesize[plane],
                            planes[plane] + std::ptrdiff_t(row) * strides[plane],
                            std::size_t(strides[plane]));
        }
        frame->pts = index;
        // Only IDR positions are forced. The encoder picks the type of every other picture.
        frame->pict_type = IsIdr(index) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        if ((result = avcodec_send_frame(context.get(), frame.get())) < 0)
            return Fail(error, "encoding failed", result);
        av_frame_unref(frame.get());
        // av_frame_unref also resets format and size, so they are set again before the next
        // av_frame_get_buffer.
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = m_width;
        frame->height = m_height;
        if ((result = receive()) < 0)
            return Fail(error, "encoding failed", result);
        // Zero latency: each picture comes out as its own access unit before the next goes in.
        if (int(m_coded.size()) != index + 1)
            return Fail(error, "the encoder held a picture back");
    }
    // A null frame flushes the encoder. Nothing should come out, because every picture has already
    // produced its unit.
    avcodec_send_frame(context.get(), nullptr);
    if ((result = receive()) < 0)
        return Fail(error, "encoding failed", result);
    if (int(m_coded.size()) != frameCount)
        return Fail(error, "the encoder gave more access units than pictures");

    // In H.264, NAL type 5 is an IDR slice, 7 is an SPS and 8 is a PPS.
    for (int index = 0; index < frameCount; ++index) {
        const std::vector<int> types = NalTypes(m_coded[std::size_t(index)]);
        const bool idr = std::find(types.begin(), types.end(), 5) != types.end();
        const bool headers = std::find(types.begin(), types.end(), 7) != types.end() &&
                             std::find(types.begin(), types.end(), 8) != types.end();
        if (idr != IsIdr(index) || (idr && !headers))
            return Fail(error, "the encoder did not place IDR pictures every 30 frames");
    }
    return true;
}

std::vector<std::uint8_t> VideoLoop::MediaFrame(int sequence) const
{
    // Only the low byte of the sequence goes into the header, while the full sequence picks the
    // loop index.
    return WrapMediaFrame(sequence & 0xFF, CodedFrame(IndexForSequence(sequence)));
}

std::vector<std::uint8_t> VideoLoop::WrapMediaFrame(MediaFrameHeader header,
                                                    std::span<const std::uint8_t> coded)
{
    std::vector<std::uint8_t> frame(MediaFrameHeader::kSize + coded.size());
    // Any codedLength the caller set is replaced with the real size of the coded bytes.
    header.codedLength = std::uint32_t(coded.size());
    header.Write(frame.data());
    std::copy(coded.begin(), coded.end(), frame.begin() + MediaFrameHeader::kSize);
    return frame;
}

std::vector<std::uint8_t> VideoLoop::WrapMediaFrame(int sequence, std::span<const std::uint8_t> coded)
{
    MediaFrameHeader header;
    header.sequence = std::uint8_t(sequence & 0xFF);
    return WrapMediaFrame(header, coded);
}

std::vector<int> VideoLoop::NalTypes(std::span<const std::uint8_t> accessUnit)
{
    std::vector<int> types;
    const std::size_t size = accessUnit.size();
    // The loop condition ensures a NAL header byte follows each start code it finds. A four-byte
    // start code 00 00 00 01 67 is found at its second byte and gives type 0x67 & 0x1F = 7.
    // Skipping ahead past the match avoids scanning the header byte again.
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (accessUnit[i] == 0 && accessUnit[i + 1] == 0 && accessUnit[i + 2] == 1) {
            types.push_back(accessUnit[i + 3] & 0x1F);
            i += 3;
        }
    }
    return types;
}

} // namespace sim
