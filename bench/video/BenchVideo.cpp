// Pixel routines against libswscale's same conversions and memcpy, and the per-viewer
// decoder against plain libavcodec decoding the same stream. Every case prints its ratio
// against the reference measured in the same run; see RatioReporter.

#include "AllocationCounter.h"
#include "RatioReporter.h"
#include "sim/video/TestPattern.h"
#include "sim/video/VideoLoop.h"
#include "video/CH264Decoder.h"
#include "video/PixelConverter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

struct Size
{
    int width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// One small and one large frame size. Every case is registered once per size, and EncodedStream
// tells the encoded streams apart by width.
const Size kSizes[] = {{352, 240}, {1920, 1080}};

enum class Routine
{
    Rgb24,
    Yuy2,
    Uyvy,
    Nv12,
};

struct RoutineInfo
{
    Routine routine;
    const char* name;
    AVPixelFormat swsFormat;
    const char* swsName;
};

const RoutineInfo kRoutines[] = {
    {Routine::Rgb24, "ConvertToRGB24", AV_PIX_FMT_BGR24, "libswscale bgr24"},
    {Routine::Yuy2, "PackYUY2", AV_PIX_FMT_YUYV422, "libswscale yuyv422"},
    {Routine::Uyvy, "PackUYVY", AV_PIX_FMT_UYVY422, "libswscale uyvy422"},
    {Routine::Nv12, "CopyToNV12", AV_PIX_FMT_NV12, "libswscale nv12"},
};

// Output bytes of a tightly packed destination.
std::size_t OutputSize(Routine routine, const Size& s)
{
    // Bytes per frame with rows packed tightly. For 1920x1080, YUY2 and UYVY take 2 bytes per
    // pixel (4,147,200). NV12 takes a full luma plane plus an interleaved chroma plane of half its
    // size (3,110,400).
    switch (routine) {
    case Routine::Rgb24:
        return std::size_t(s.width) * s.height * 3 + 1;
    case Routine::Yuy2:
    case Routine::Uyvy:
        return std::size_t(s.width) * s.height * 2;
    case Routine::Nv12:
        return std::size_t(s.width) * s.height * 3 / 2;
    }
    // Reached only for a value outside the listed enumerators.
    return 0;
}

void BenchOurs(benchmark::State& state, Routine routine, Size s, const PixelConverter* converter)
{
    // The test picture is rendered once, before the timed loop, so only the conversion is
    // measured. Taking the converter as a pointer lets one function time both Best() and the
    // converters built for a single instruction set.
    const sim::YuvPicture source = sim::TestPattern(1, s.width, s.height).RenderYuv(0);
    const _PICTURE_DATA p = source.Describe();
    // Room beyond the output for libswscale, which may store a little past its last row.
    std::vector<std::uint8_t> out(OutputSize(routine, s) + 64);
    for (auto _ : state) {
        switch (routine) {
        case Routine::Rgb24:
            converter->ConvertToRGB24(out.data(), p.nWidth, p.pY, p.pU, p.pV, p.nStrideY, p.nStrideUV,
                                      p.nWidth, p.nHeight);
            break;
        case Routine::Yuy2:
            converter->PackYUY2(out.data(), p.nWidth, p.pY, p.pU, p.pV, p.nStrideY, p.nStrideUV, p.nWidth,
                                p.nHeight);
            break;
        case Routine::Uyvy:
            converter->PackUYVY(out.data(), p.nWidth, p.pY, p.pU, p.pV, p.nStrideY, p.nStrideUV, p.nWidth,
                                p.nHeight);
            break;
        case Routine::Nv12:
            converter->CopyToNV12(p, out.data(), p.nWidth);
            break;
        }
        // DoNotOptimize and ClobberMemory stop the compiler from discarding output that nothing
        // reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Throughput counts the source's YUV bytes, not the output's, so every routine and its
    // reference are rated on the same input.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.data.size()));
}

// libswscale's unscaled converters: SWS_POINT selects them for every format here (and for the
// 4:2:2 packers it is the setting that computes the same bytes as ours).
void BenchSwscale(benchmark::State& state, const RoutineInfo& info, Size s)
{
    const sim::YuvPicture source = sim::TestPattern(1, s.width, s.height).RenderYuv(0);
    std::vector<std::uint8_t> out(OutputSize(info.routine, s) + 64);
    // The context is built once outside the loop and freed after it, so setup is not in the
    // timing.
    SwsContext* context = sws_getContext(s.width, s.height, AV_PIX_FMT_YUV420P, s.width, s.height,
                                         info.swsFormat, SWS_POINT, nullptr, nullptr, nullptr);
    if (context == nullptr) {
        state.SkipWithError("libswscale has no such conversion");
        return;
    }
    const std::uint8_t* src[4] = {source.Y(), source.U(), source.V(), nullptr};
    // U and V share one stride; the fourth entry is unused for planar 4:2:0 input.
    const int srcStride[4] = {source.StrideY(), source.StrideUV(), source.StrideUV(), 0};
    std::uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {0, 0, 0, 0};
    switch (info.routine) {
    case Routine::Rgb24:
        dstStride[0] = 3 * s.width;
        break;
    case Routine::Yuy2:
    case Routine::Uyvy:
        dstStride[0] = 2 * s.width;
        break;
    case Routine::Nv12:
        // NV12's interleaved chroma plane follows the luma plane and has the same stride. At
        // 352x240 it starts at byte 84,480.
        dstStride[0] = dstStride[1] = s.width;
        dst[1] = out.data() + std::size_t(s.width) * s.height;
        break;
    }
    for (auto _ : state) {
        sws_scale(context, src, srcStride, 0, s.height, dst, dstStride);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.data.size()));
}

void BenchCopyToYV12(benchmark::State& state, Size s, int pitch)
{
    const sim::YuvPicture source = sim::TestPattern(1, s.width, s.height).RenderYuv(0);
    // The destination is sized by pitch, not width. At 1920x1080 with pitch 1984 that is 1984 *
    // 1080 * 3 / 2 = 3,214,080 bytes.
    std::vector<std::uint8_t> out(std::size_t(pitch) * s.height * 3 / 2);
    for (auto _ : state) {
        // Describe runs inside the loop, so its cost is part of the timing.
        PixelConverter::Best().CopyToYV12(source.Describe(), out.data(), pitch);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.data.size()));
}

void BenchMemcpy(benchmark::State& state, Size s)
{
    const sim::YuvPicture source = sim::TestPattern(1, s.width, s.height).RenderYuv(0);
    std::vector<std::uint8_t> out(source.data.size());
    for (auto _ : state) {
        // Copies exactly the source's bytes, the least any copy into YV12 must move.
        std::memcpy(out.data(), source.data.data(), source.data.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.data.size()));
}

// A stream as a DVR sends it: one media frame per sequence number 0..255.
struct Stream
{
    sim::VideoLoop loop;
    std::vector<std::vector<std::uint8_t>> mediaFrames;
};

const Stream* EncodedStream(Size s)
{
    // Encoding takes far longer than a benchmark, so each stream is made once per width and reused
    // by every case and repetition for the rest of the run.
    static std::map<int, std::unique_ptr<Stream>> streams;
    auto& stream = streams[s.width];
    if (!stream) {
        stream = std::make_unique<Stream>();
        std::string error;
        if (!stream->loop.Encode(sim::VideoLoopOptions{1, s.width, s.height, 60, 30, "veryfast", "main"},
                                 &error)) {
            std::fprintf(stderr, "encoding the %s stream failed: %s\n", s.Name().c_str(), error.c_str());
            return nullptr;
        }
        // Stores the media frame of each sequence number from 0 to 255, so the decode cases can
        // index frames by sequence & 0xFF.
        for (int sequence = 0; sequence < 256; ++sequence)
            stream->mediaFrames.push_back(stream->loop.MediaFrame(sequence));
    }
    return stream.get();
}

void ReportAllocations(benchmark::State& state, std::uint64_t heapBefore, std::uint64_t newBefore)
{
    // Both read before the counters map allocates its entries.
    const double heap = double(allocations::HeapCalls() - heapBefore);
    const double news = double(allocations::NewCalls() - newBefore);
    const double frames = double(state.iterations());
    state.counters["heap_allocs/frame"] = heap / frames;
    state.counters["new/frame"] = news / frames;
}

// The whole per-frame step of a viewer: header and sequence check, decode, copy into the
// picture buffer, picture record. One loop is decoded first, so the buffer is sized and
// the measured frames continue the same sequence.
void BenchDecodeFrame(benchmark::State& state, Size s)
{
    const Stream* stream = EncodedStream(s);
    if (stream == nullptr) {
        state.SkipWithError("no stream");
        return;
    }
    // The decoder and picture live through both the warm-up and the timed loop. The timed frames
    // therefore reuse buffers that are already sized.
    CH264Decoder decoder;
    _PICTURE_DATA picture;
    int counter = 0;
    // The warm-up decodes one whole loop. Counter keeps counting into the timed loop, so with a
    // 60-frame loop the first timed frame has sequence 60, and at 256 it wraps back to 0 through
    // the mask.
    for (; counter < stream->loop.FrameCount(); ++counter) {
        const auto& frame = stream->mediaFrames[std::size_t(counter & 0xFF)];
        decoder.DecodeFrame(frame.data(), std::uint32_t(frame.size()), &picture);
    }
    // If the width does not match, the warm-up produced no picture of this stream and the timings
    // would mean nothing.
    if (picture.nWidth != s.width) {
        state.SkipWithError("the decoder shows no picture");
        return;
    }
    // The counters are read after the warm-up, so allocations made while opening the decoder and
    // sizing buffers are left out.
    const std::uint64_t heapBefore = allocations::HeapCalls();
    const std::uint64_t newBefore = allocations::NewCalls();
    for (auto _ : state) {
        const auto& frame = stream->mediaFrames[std::size_t(counter++ & 0xFF)];
        decoder.DecodeFrame(frame.data(), std::uint32_t(frame.size()), &picture);
        benchmark::DoNotOptimize(picture.pY);
    }
    ReportAllocations(state, heapBefore, newBefore);
}

// Plain libavcodec with the same decoder settings, fed the same access units in the same order.
// With copyOut, each picture is also copied out tightly packed, as the viewer's picture
// buffer holds it: the part of the work that is copying rather than decoding.
void BenchPlainLibavcodec(benchmark::State& state, Size s, bool copyOut)
{
    const Stream* stream = EncodedStream(s);
    if (stream == nullptr) {
        state.SkipWithError("no stream");
        return;
    }
    const AVCodec* codec = avcodec_find_decoder_by_name("h264");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // With one thread, libavcodec decodes on the calling thread, as the viewer's decoder does.
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::vector<std::uint8_t> buffer(std::size_t(s.width) * s.height * 3 / 2);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("cannot open the decoder");
        return;
    }
    const auto decode = [&](int sequence) {
        // Feeds the raw coded access unit for the sequence's frame instead of the media frame, so
        // this reference does no header or sequence work.
        const auto& coded = stream->loop.CodedFrame(stream->loop.IndexForSequence(sequence));
        packet->data = const_cast<std::uint8_t*>(coded.data());
        packet->size = int(coded.size());
        avcodec_send_packet(context, packet);
        // Drains every picture the packet made available before the next packet is sent.
        while (avcodec_receive_frame(context, frame) == 0) {
            // Alignment 1 packs the planes with no row padding, which fits the buffer of width *
            // height * 3 / 2 bytes.
            if (copyOut)
                av_image_copy_to_buffer(buffer.data(), int(buffer.size()), frame->data, frame->linesize,
                                        AVPixelFormat(frame->format), frame->width, frame->height, 1);
            benchmark::DoNotOptimize(frame->data[0]);
        }
    };
    int counter = 0;
    for (; counter < stream->loop.FrameCount(); ++counter)
        decode(counter & 0xFF);
    const std::uint64_t heapBefore = allocations::HeapCalls();
    const std::uint64_t newBefore = allocations::NewCalls();
    for (auto _ : state)
        decode(counter++ & 0xFF);
    // Read before the frame, packet and context are freed, so their release is not counted.
    ReportAllocations(state, heapBefore, newBefore);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}

void Register(RatioReporter& reporter)
{
    // Each case registers ours with Best(). It also registers ours with SSE2 and scalar kernels
    // where they exist and differ from Best(), plus the reference. SetAim pairs the case name with
    // its reference's name and an aim value.
    const PixelIsa best = BestPixelIsa();
    for (const Size& s : kSizes) {
        for (const RoutineInfo& info : kRoutines) {
            const std::string caseName = std::string(info.name) + "/" + s.Name();
            reporter.SetAim(caseName, info.swsName, 1.0);
            benchmark::RegisterBenchmark((caseName + "/ours").c_str(), BenchOurs, info.routine, s,
                                         &PixelConverter::Best());
            for (PixelIsa isa : {PixelIsa::Sse2, PixelIsa::Scalar}) {
                const PixelKernels* kernels = PixelKernelsFor(isa);
                if (kernels == nullptr || isa == best)
                    continue;
                // Static, because the registered benchmarks hold raw pointers to these converters
                // and run after Register has returned.
                static std::vector<std::unique_ptr<PixelConverter>> keep;
                keep.push_back(std::make_unique<PixelConverter>(*kernels));
                benchmark::RegisterBenchmark((caseName + "/ours:" + PixelIsaName(isa)).c_str(), BenchOurs,
                                             info.routine, s, keep.back().get());
            }
            benchmark::RegisterBenchmark((caseName + "/ref:" + info.swsName).c_str(), BenchSwscale, info, s);
        }
        const std::string copyCase = "CopyToYV12/" + s.Name();
        // The aim for CopyToYV12 against memcpy is 1 / 0.9, about 1.11.
        reporter.SetAim(copyCase, "memcpy", 1.0 / 0.9);
        benchmark::RegisterBenchmark((copyCase + "/ours").c_str(), BenchCopyToYV12, s, s.width);
        // A pitch 64 bytes wider than the picture times the path where destination rows are
        // padded.
        benchmark::RegisterBenchmark((copyCase + "/ours:pitch+64").c_str(), BenchCopyToYV12, s, s.width + 64);
        benchmark::RegisterBenchmark((copyCase + "/ref:memcpy").c_str(), BenchMemcpy, s);
    }
    for (const Size& s : kSizes) {
        const std::string caseName = "DecodeFrame/" + s.Name();
        // One aim for each of the two plain libavcodec references, both set to 1.05.
        reporter.SetAim(caseName, "plain libavcodec", 1.05);
        reporter.SetAim(caseName, "plain libavcodec + copy-out", 1.05);
        benchmark::RegisterBenchmark((caseName + "/ours").c_str(), BenchDecodeFrame, s)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((caseName + "/ref:plain libavcodec").c_str(), BenchPlainLibavcodec, s,
                                     false)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((caseName + "/ref:plain libavcodec + copy-out").c_str(),
                                     BenchPlainLibavcodec, s, true)
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Stops on any unknown argument before any benchmark is registered or run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    // Records in the output context which instruction set Best() picked, so the plain ours results
    // can be read against it.
    benchmark::AddCustomContext("pixel kernels", PixelIsaName(BestPixelIsa()));
    Register(reporter);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after every benchmark has run, since each ratio needs both the case and its
    // reference.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
