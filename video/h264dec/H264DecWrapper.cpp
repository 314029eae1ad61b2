#include "video/h264dec/H264DecWrapper.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cstdio>
#include <cstring>

namespace {

// The picture is copied out as 8-bit planar 4:2:0; anything else (monochrome, 4:2:2,
// 4:4:4, high bit depth) would be read with the wrong plane sizes.
bool IsPlanar420(const AVFrame* frame)
{
    const bool format = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
    return format && frame->width > 0 && frame->height > 0 && frame->data[0] && frame->data[1] &&
           frame->data[2] && frame->linesize[0] >= frame->width && frame->linesize[1] >= frame->width / 2 &&
           frame->linesize[2] >= frame->width / 2;
}

} // namespace

H264DecWrapper::H264DecWrapper() = default;

H264DecWrapper::H264DecWrapper(const H264DecWrapper& other) = default;

H264DecWrapper& H264DecWrapper::operator=(const H264DecWrapper& other) = default;

H264DecWrapper::~H264DecWrapper()
{
    // Releases nothing on purpose: copies share the context, Destroy frees it.
    m_codec = nullptr;
    m_context = nullptr;
    m_frameNumber = 0;
    m_picture = nullptr;
    m_received = nullptr;
    m_packet = nullptr;
}

std::int32_t H264DecWrapper::Initialize()
{
    // libavcodec's own H.264 decoder by name: a lookup by codec id could return a hardware
    // wrapper that delays or fails on some machines.
    m_codec = avcodec_find_decoder_by_name("h264");
    if (m_codec == nullptr) {
        std::fprintf(stderr, "could not open codec\n");
        return AVERROR_DECODER_NOT_FOUND;
    }

    m_context = avcodec_alloc_context3(m_codec);
    m_picture = av_frame_alloc();
    m_received = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (m_context == nullptr || m_picture == nullptr || m_received == nullptr || m_packet == nullptr)
        return AVERROR(ENOMEM);

    // One complete access unit in, its picture out in the same call: no frame threading
    // (it holds pictures back), and low delay so no reordering delay is assumed.
    m_context->thread_count = 1;
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;

    const int result = avcodec_open2(m_context, m_codec, nullptr);
    if (result < 0) {
        std::fprintf(stderr, "could not open codec\n");
        return result;
    }
    return 0;
}

bool H264DecWrapper::IsOpen() const
{
    return m_context != nullptr && avcodec_is_open(m_context) && m_picture != nullptr &&
           m_received != nullptr && m_packet != nullptr;
}

std::int32_t H264DecWrapper::DecodeError() const
{
    std::fprintf(stderr, "Error while decoding frame %d\n", m_frameNumber);
    return -1;
}

// Hands the data to the decoder and takes every picture it has ready, so nothing stays
// behind for the next call. The newest picture replaces the held one.
std::int32_t H264DecWrapper::SendAndDrain(const std::uint8_t* data, std::int32_t len)
{
    // Not reference counted: the library copies the bytes into a padded buffer of its own,
    // so the caller's buffer needs no padding.
    m_packet->data = const_cast<std::uint8_t*>(data);
    m_packet->size = len;
    const int sent = avcodec_send_packet(m_context, m_packet);
    av_packet_unref(m_packet);
    if (sent < 0)
        return DecodeError();

    bool unusable = false;
    for (;;) {
        const int received = avcodec_receive_frame(m_context, m_received);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
            return DecodeError();
        if (IsPlanar420(m_received)) {
            av_frame_unref(m_picture);
            av_frame_move_ref(m_picture, m_received);
        } else {
            av_frame_unref(m_received);
            unusable = true;
        }
    }
    if (unusable)
        return DecodeError();
    return len;
}

std::int32_t H264DecWrapper::DecodeEx(const std::uint8_t* data, std::int32_t len, std::int32_t* reserved,
                                      std::int32_t* gotPicture, std::int32_t* width, std::int32_t* height)
{
    if (!IsOpen() || data == nullptr || len <= 10)
        return -2;
    const std::int32_t result = SendAndDrain(data, len);
    if (result < 0)
        return result;

    // The held picture's own size, which is the context's size whenever that picture is
    // current; unlike the context's, it always describes the planes GetBuffer reads.
    const bool got = m_picture->linesize[0] > 0;
    if (gotPicture)
        *gotPicture = got ? 1 : 0;
    if (width)
        *width = got ? m_picture->width : 0;
    if (height)
        *height = got ? m_picture->height : 0;
    return result;
}

std::int32_t H264DecWrapper::Decode(const std::uint8_t* data, std::int32_t len, std::uint8_t* out,
                                    std::int32_t* reserved, std::int32_t* gotPicture, std::int32_t* width,
                                    std::int32_t* height)
{
    if (!IsOpen() || data == nullptr || len <= 10)
        return -2;
    const std::int32_t result = SendAndDrain(data, len);
    if (result < 0)
        return result;

    if (m_picture->linesize[0] > 0) {
        if (out)
            GetBuffer(out);
        if (gotPicture)
            *gotPicture = 1;
        if (width)
            *width = m_picture->width;
        if (height)
            *height = m_picture->height;
    } else if (gotPicture) {
        *gotPicture = 0;
    }
    return result;
}

std::int32_t H264DecWrapper::GetBuffer(std::uint8_t* out) const
{
    if (m_picture == nullptr || m_picture->linesize[0] <= 0 || out == nullptr)
        return 0;
    const int w = m_picture->width;
    const int h = m_picture->height;
    std::uint8_t* dst = out;
    const auto copyPlane = [&dst](const std::uint8_t* src, int srcStride, int rowBytes, int rows) {
        for (int row = 0; row < rows; ++row) {
            std::memcpy(dst, src, std::size_t(rowBytes));
            dst += rowBytes;
            src += srcStride;
        }
    };
    copyPlane(m_picture->data[0], m_picture->linesize[0], w, h);
    copyPlane(m_picture->data[1], m_picture->linesize[1], w / 2, h / 2);
    copyPlane(m_picture->data[2], m_picture->linesize[2], w / 2, h / 2);
    return std::int32_t(dst - out);
}

std::int32_t H264DecWrapper::Destroy()
{
    avcodec_free_context(&m_context);
    av_frame_free(&m_picture);
    av_frame_free(&m_received);
    av_packet_free(&m_packet);
    m_codec = nullptr;
    m_frameNumber = 0;
    return 1;
}

std::int32_t H264DecWrapper::Cleanup()
{
    return 0;
}
