/*
 * Builds each shared test stream once, by encoding a VideoLoop and decoding all of its coded
 * frames with the reference decoder. Also cuts an access unit down to the NAL units that come
 * before its first slice.
 */
#include "VideoFixtures.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace videotest {

namespace {

// A failed encode, or a decode that yields fewer pictures than frames, aborts the whole program,
// since no usable stream could be returned.
EncodedStream Make(const sim::VideoLoopOptions& options)
{
    EncodedStream stream;
    std::string error;
    if (!stream.loop.Encode(options, &error)) {
        ADD_FAILURE() << "encoding the test stream failed: " << error;
        std::abort();
    }
    stream.reference = sim::ReferenceDecoder::DecodeAll(stream.loop.CodedFrames(), &error);
    if (int(stream.reference.size()) != stream.loop.FrameCount()) {
        ADD_FAILURE() << "the reference decode gave " << stream.reference.size() << " pictures " << error;
        std::abort();
    }
    return stream;
}

} // namespace

const EncodedStream& Cif()
{
    // A function-local static: it is made on the first call and shared by every later test.
    static const EncodedStream stream = Make(sim::VideoLoopOptions{1, 352, 240, 60, 30, "veryfast", "main"});
    return stream;
}

const EncodedStream& Small()
{
    static const EncodedStream stream =
        Make(sim::VideoLoopOptions{2, 160, 120, 60, 30, "veryfast", "baseline"});
    return stream;
}

std::vector<std::uint8_t> HeadersOnly(const std::vector<std::uint8_t>& accessUnit)
{
    // The bound i + 3 < size keeps the NAL header byte after a start code in range. The type is
    // its low five bits, and types 1 and 5 are slices.
    for (std::size_t i = 0; i + 3 < accessUnit.size(); ++i) {
        if (accessUnit[i] == 0 && accessUnit[i + 1] == 0 && accessUnit[i + 2] == 1) {
            const int type = accessUnit[i + 3] & 0x1F;
            if (type == 1 || type == 5) {
                // Drop the zero byte of a four-byte start code as well.
                const std::size_t end = (i > 0 && accessUnit[i - 1] == 0) ? i - 1 : i;
                return std::vector<std::uint8_t>(accessUnit.begin(),
                                                 accessUnit.begin() + std::ptrdiff_t(end));
            }
            // Together with ++i, this moves on to the NAL header byte after the start code.
            i += 2;
        }
    }
    return {};
}

} // namespace videotest
