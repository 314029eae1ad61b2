/*
 * Feeds each access unit in turn to libavcodec's H.264 decoder, draining every picture it can give
 * after each send and once more after a final flush. Each picture is copied into a tightly packed
 * YuvPicture. Any failure, including a picture that is not planar 4:2:0, empties the result and
 * sets the error text.
 */
#include "sim/video/ReferenceDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace sim {

namespace {

// Copies plane by plane and row by row, dropping the linesize padding. For 352x240, that is 240
// luma rows of 352 bytes, then 120 rows of 176 bytes for U and again for V.
YuvPicture Packed(const AVFrame* frame)
{
    YuvPicture picture = YuvPicture::Blank(frame->width, frame->height);
    std::uint8_t* dst = picture.data.data();
    const int widths[3] = {frame->width, frame->width / 2, frame->width / 2};
    const int heights[3] = {frame->height, frame->height / 2, frame->height / 2};
    for (int plane = 0; plane < 3; ++plane) {
        for (int row = 0; row < heights[plane]; ++row) {
            std::memcpy(dst, frame->data[plane] + std::ptrdiff_t(row) * frame->linesize[plane],
                        std::size_t(widths[plane]));
            dst += widths[plane];
        }
    }
    return picture;
}

} // namespace

std::vector<YuvPicture> ReferenceDecoder::DecodeAll(const std::vector<std::vector<std::uint8_t>>& accessUnits,
                                                    std::string* error)
{
    std::vector<YuvPicture> pictures;
    const AVCodec* codec = avcodec_find_decoder_by_name("h264");
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // A failed allocation or open leaves ok false, so no unit is decoded and the result is empty.
    bool ok = context && frame && packet && avcodec_open2(context, codec, nullptr) >= 0;

    const auto drain = [&] {
        // Returns 0 once per ready picture and stops on EAGAIN (more input needed) or at the end
        // of the stream.
        while (avcodec_receive_frame(context, frame) == 0) {
            // Full-range YUVJ420P has the same layout and is accepted too. Any other format marks
            // the run as failed, but draining goes on so each frame is still unreferenced.
            if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P)
                ok = false;
            else
                pictures.push_back(Packed(frame));
            av_frame_unref(frame);
        }
    };
    for (std::size_t i = 0; ok && i < accessUnits.size(); ++i) {
        // A padded copy of the access unit, as libavcodec expects of its input.
        if (av_new_packet(packet, int(accessUnits[i].size())) < 0) {
            ok = false;
            break;
        }
        std::memcpy(packet->data, accessUnits[i].data(), accessUnits[i].size());
        const int sent = avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        if (sent < 0)
            ok = false;
        else
            drain();
    }
    if (ok) {
        // A null packet puts the decoder into draining mode, so the pictures it still holds come
        // out.
        avcodec_send_packet(context, nullptr);
        drain();
    }
    if (!ok) {
        pictures.clear();
        if (error)
            *error = "the reference decoder failed";
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return pictures;
}

} // namespace sim
