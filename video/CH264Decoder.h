#pragma once

#include "video/MediaFrameHeader.h"
#include "video/PictureData.h"
#include "video/h264dec/H264DecWrapper.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// A live viewer's decoder: checks each media frame's header and sequence number, decodes
// the accepted ones and keeps the latest picture in a buffer of its own, which it describes
// to the renderer as a _PICTURE_DATA.
//
// Frames whose sequence number is a multiple of 30 are always accepted, any other only if it
// directly follows the last accepted one, so decoding picks up again at the next multiple of
// 30 after a loss. The picture buffer is sized by the first accepted frame that yields a
// picture and again by any accepted frame whose picture has another size.
class CH264Decoder
{
public:
    CH264Decoder();
    virtual ~CH264Decoder();
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;

    // Decodes one media frame (16-byte header and coded data) of length bytes and describes
    // the picture buffer in picture. A refused frame leaves picture as it was. Always 0.
    int DecodeFrame(const std::uint8_t* frame, std::uint32_t length, _PICTURE_DATA* picture);

    // The viewer's teardown: forgets the size and the sequence, closes the decoder and frees
    // the picture buffer. The destructor does the same for whatever is still held.
    void Close();

    // What the last accepted frame's header carried (for diagnostics and tests).
    int LastSequence() const;
    MediaFrameHeader LastHeader() const;
    // Frames decoded into the picture buffer so far: a refused frame, or one that fails to
    // decode, leaves the count as it was.
    std::uint64_t PictureCount() const { return m_pictures.load(std::memory_order_relaxed); }

private:
    bool Accept(const std::uint8_t* frame, std::uint32_t length);
    void SizeBuffer(int width, int height);
    void Describe(_PICTURE_DATA* picture) const;

    mutable std::mutex m_lock; // held for one decode step
    std::unique_ptr<std::uint8_t[]> m_buffer;
    int m_bufferSize = 0;
    int m_width = 0;
    int m_height = 0;
    int m_lastSequence = -1;
    MediaFrameHeader m_lastHeader{};
    std::atomic<std::uint64_t> m_pictures{0};
    H264DecWrapper m_wrapper;
};
