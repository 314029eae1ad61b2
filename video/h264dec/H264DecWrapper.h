#pragma once

#include "video/h264dec/H264DecExport.h"

#include <cstdint>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// A thin H.264 decoder over libavcodec: one decoding context, one buffer of coded data per
// call, the picture copied out as tightly packed planar YUV 4:2:0 (Y, then Cb, then Cr).
//
// The decoder runs without frame threading and in low-delay mode, so a call that carries one
// complete access unit yields that picture in the same call. The last picture delivered is
// held: once a picture has come out, every later successful call reports a picture (the
// latest one).
//
// Copies share the decoder: copying or assigning copies the references, and the destructor
// releases nothing. Whoever called Initialize calls Destroy exactly once, on one copy.
class TESKEMAP_H264DEC_EXPORT H264DecWrapper
{
public:
    H264DecWrapper();
    H264DecWrapper(const H264DecWrapper& other);
    H264DecWrapper& operator=(const H264DecWrapper& other);
    virtual ~H264DecWrapper();

    // 0 on success; the library's negative code when the decoder cannot be opened (after
    // "could not open codec" on stderr). Call on an empty wrapper.
    std::int32_t Initialize();

    // Decodes len bytes of coded data. Returns the bytes consumed (>= 0), -1 on a decode
    // error ("Error while decoding frame %d" on stderr), -2 when the decoder is not open or
    // len <= 10. On success gotPicture is 1 with the picture's width and height, or all three
    // are 0; on failure the outputs are left alone. reserved is never used.
    std::int32_t DecodeEx(const std::uint8_t* data, std::int32_t len, std::int32_t* reserved,
                          std::int32_t* gotPicture, std::int32_t* width, std::int32_t* height);

    // As DecodeEx, and with a picture it is copied into out as GetBuffer does. Without a
    // picture only gotPicture is set (to 0): width and height keep what they held.
    std::int32_t Decode(const std::uint8_t* data, std::int32_t len, std::uint8_t* out, std::int32_t* reserved,
                        std::int32_t* gotPicture, std::int32_t* width, std::int32_t* height);

    // Writes the current picture to out (w*h luma, then (w/2)*(h/2) Cb, then as much Cr) and
    // returns the bytes written; 0 when there is no picture yet.
    std::int32_t GetBuffer(std::uint8_t* out) const;

    // Closes and frees everything and empties the wrapper. Always 1.
    std::int32_t Destroy();

    // Kept for callers of the exported interface; this library generation has no
    // process-wide tables to release. Always 0.
    static std::int32_t Cleanup();

private:
    bool IsOpen() const;
    std::int32_t SendAndDrain(const std::uint8_t* data, std::int32_t len);
    std::int32_t DecodeError() const;

    const AVCodec* m_codec = nullptr;
    AVCodecContext* m_context = nullptr;
    std::int32_t m_frameNumber = 0; // printed in the error line; nothing advances it
    AVFrame* m_picture = nullptr;   // the last picture delivered, held by reference
    AVFrame* m_received = nullptr;  // receives each new picture before it replaces m_picture
    AVPacket* m_packet = nullptr;   // describes the caller's data to the library
};
