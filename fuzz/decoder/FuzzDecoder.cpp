// Arbitrary media frames from a DVR through a viewer's decoder: header checks, sequence
// acceptance, sizing, the H.264 decode and the copy into the picture buffer.
//
// Input: frames one after another, each a 2-byte big-endian length and that many bytes (the
// last one cut short where the input ends).

#include "video/CH264Decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

// The codec reports every broken frame; across millions of inputs that is only noise.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Opening the codec costs more than most inputs. A decoder that accepted no frame has
    // changed in nothing and serves the next input as it is; one that accepted a frame may
    // hold parameter sets or pictures from it (a flush keeps the parameter sets), so it is
    // closed and the next input gets a new one.
    static CH264Decoder* current = nullptr;
    if (!current)
        current = new CH264Decoder;
    CH264Decoder& decoder = *current;
    _PICTURE_DATA picture{};
    std::size_t at = 0;
    while (at + 2 <= size) {
        std::size_t length = (std::size_t(data[at]) << 8) | data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        decoder.DecodeFrame(data + at, std::uint32_t(length), &picture);
        // What the renderer would read: the whole described picture lies in the buffer.
        if (picture.pY != nullptr && picture.nWidth > 0 && picture.nHeight > 0) {
            const std::size_t lastRow = std::size_t(picture.nHeight - 1);
            const std::size_t lastChromaRow = std::size_t((picture.nHeight + 1) / 2 - 1);
            const std::size_t chromaWidth = std::size_t((picture.nWidth + 1) / 2);
            volatile std::uint8_t sink = picture.pY[lastRow * picture.nStrideY + picture.nWidth - 1];
            sink = picture.pU[lastChromaRow * picture.nStrideUV + chromaWidth - 1];
            sink = picture.pV[lastChromaRow * picture.nStrideUV + chromaWidth - 1];
            (void)sink;
        }
        at += length;
    }
    if (decoder.LastSequence() != -1) {
        decoder.Close();
        delete current;
        current = nullptr;
    }
    return 0;
}
