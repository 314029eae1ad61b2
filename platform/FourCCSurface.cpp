/*
 * Implements the YUV offscreen surfaces. The size helpers give each layout a 64-byte-aligned pitch
 * and a total byte count, and Create allocates that buffer and paints it black. ConvertInto points
 * libswscale at the planes under a source rectangle and writes RGB32 into a target image, reusing
 * one cached scaler context. Blits into these surfaces are refused.
 */
#include "platform/FourCCSurface.h"

#include <QImage>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace platform {
namespace {

// Row pitches round up to this; e.g. a 640-pixel YUY2 row stays 1280 bytes, and a 100-pixel YV12
// row becomes 128.
constexpr int kPitchAlignment = 64;

int AlignUp(int value, int alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Bytes of the chroma part. Room is left for (height + 1) / 2 chroma rows, which is what a
// converter reads for an odd height.
std::int64_t ChromaBytes(std::uint32_t fourCC, int pitch, int height)
{
    // For height 5 this gives 3 rows. YV12 needs two planes of 3 rows at pitch/2, and NV12 one
    // plane of 3 rows at the full pitch, since each row interleaves Cb and Cr.
    const std::int64_t rows = (height + 1) / 2;
    if (fourCC == kFourCCYV12)
        return 2 * rows * (pitch / 2);
    if (fourCC == kFourCCNV12)
        return rows * pitch;
    return 0;
}

} // namespace

bool FourCCSurface::IsKnown(std::uint32_t fourCC)
{
    return fourCC == kFourCCYV12 || fourCC == kFourCCYUY2 || fourCC == kFourCCUYVY || fourCC == kFourCCNV12;
}

int FourCCSurface::PitchFor(std::uint32_t fourCC, int width)
{
    // Packed layouts take 2 bytes per pixel and planar luma 1, so width 100 gives pitch 256 for
    // YUY2 and 128 for YV12 or NV12.
    const bool packed = fourCC == kFourCCYUY2 || fourCC == kFourCCUYVY;
    return AlignUp(packed ? 2 * width : width, kPitchAlignment);
}

std::int64_t FourCCSurface::BytesFor(std::uint32_t fourCC, int width, int height)
{
    const int pitch = PitchFor(fourCC, width);
    // E.g. NV12 at 100 x 5: pitch 128, 640 luma bytes plus 384 chroma bytes, 1024 in all.
    return std::int64_t(pitch) * height + ChromaBytes(fourCC, pitch, height);
}

std::shared_ptr<FourCCSurface> FourCCSurface::Create(std::shared_ptr<DisplayHardware> hardware,
                                                     SurfaceDesc desc, std::int64_t displayBytes)
{
    if (!IsKnown(desc.fourCC))
        return nullptr;
    const auto size = std::size_t(BytesFor(desc.fourCC, desc.width, desc.height));
    // The nothrow form turns an allocation failure into a null surface instead of an exception.
    std::unique_ptr<std::uint8_t[]> bits(new (std::nothrow) std::uint8_t[size]);
    if (!bits)
        return nullptr;
    // Pitch and memory kind are set here, whatever the caller's desc held.
    desc.pitch = PitchFor(desc.fourCC, desc.width);
    desc.memory = SurfaceMemory::Display;
    auto surface = std::shared_ptr<FourCCSurface>(
        new FourCCSurface(std::move(hardware), desc, displayBytes, std::move(bits), size));
    surface->ClearContent();
    return surface;
}

FourCCSurface::FourCCSurface(std::shared_ptr<DisplayHardware> hardware, const SurfaceDesc& desc,
                             std::int64_t displayBytes, std::unique_ptr<std::uint8_t[]> bits,
                             std::size_t size)
    : SurfaceBase(std::move(hardware), desc, displayBytes), m_bits(std::move(bits)), m_size(size)
{}

FourCCSurface::~FourCCSurface()
{
    sws_freeContext(m_scaler);
}

void FourCCSurface::ClearContent()
{
    // Black: luma 16, chroma 128.
    const std::size_t lumaBytes = std::size_t(m_desc.pitch) * std::size_t(m_desc.height);
    // Planar layouts: the luma area is set to 16, and every byte after it (all chroma) to 128.
    if (m_desc.fourCC == kFourCCYV12 || m_desc.fourCC == kFourCCNV12) {
        std::memset(m_bits.get(), 16, lumaBytes);
        std::memset(m_bits.get() + lumaBytes, 128, m_size - lumaBytes);
        return;
    }
    const std::uint8_t pair[4] = {16, 128, 16, 128}; // YUY2: Y U Y V
    // UYVY starts one byte into the Y U Y V pattern, so byte 0 becomes 128 and byte 1 becomes 16.
    const int first = m_desc.fourCC == kFourCCUYVY ? 1 : 0;
    for (std::size_t i = 0; i < m_size; ++i)
        m_bits[i] = pair[(i + std::size_t(first)) % 4];
}

DisplayResult FourCCSurface::LockBits(LockedSurface& locked)
{
    locked.bits = m_bits.get();
    locked.pitch = m_desc.pitch;
    locked.width = m_desc.width;
    locked.height = m_desc.height;
    locked.fourCC = m_desc.fourCC;
    return kDisplayOk;
}

DisplayResult FourCCSurface::BlitInto(const QRect&, SurfaceBase&, const QRect&)
{
    // The hardware converts out of these layouts, never into them.
    return kUnsupported;
}

DisplayResult FourCCSurface::ConvertInto(QImage& target, const QRect& targetRect, const QRect& sourceRect)
{
    // Chroma is shared by pairs of pixels (and of rows): a source rectangle starts on a pair.
    if (sourceRect.x() % 2 != 0 || sourceRect.y() % 2 != 0)
        return kInvalidRect;
    const int pitch = m_desc.pitch;
    const int height = m_desc.height;
    const int x = sourceRect.x();
    const int y = sourceRect.y();
    const std::uint8_t* planes[4] = {};
    int strides[4] = {};
    AVPixelFormat format = AV_PIX_FMT_NONE;
    std::uint8_t* base = m_bits.get();
    // Cr is stored first after the luma, then Cb. The chroma offset halves both coordinates; e.g.
    // x 4, y 2 at pitch 128 gives 1 * 64 + 2 = 66.
    if (m_desc.fourCC == kFourCCYV12) {
        const std::uint8_t* cr = base + std::size_t(pitch) * height;
        const std::uint8_t* cb = cr + std::size_t(pitch / 2) * (height / 2);
        const std::size_t chromaOffset = std::size_t(y / 2) * (pitch / 2) + x / 2;
        planes[0] = base + std::size_t(y) * pitch + x;
        // YUV420P takes Y, Cb, Cr in that order, so Cb goes in plane 1 although Cr is stored
        // first.
        planes[1] = cb + chromaOffset;
        planes[2] = cr + chromaOffset;
        strides[0] = pitch;
        strides[1] = strides[2] = pitch / 2;
        format = AV_PIX_FMT_YUV420P;
    } else if (m_desc.fourCC == kFourCCNV12) {
        planes[0] = base + std::size_t(y) * pitch + x;
        // Each NV12 chroma row holds a Cb Cr pair per two pixels, so it keeps the luma byte offset
        // x and only the row index halves.
        planes[1] = base + std::size_t(pitch) * height + std::size_t(y / 2) * pitch + x;
        strides[0] = strides[1] = pitch;
        format = AV_PIX_FMT_NV12;
    } else {
        planes[0] = base + std::size_t(y) * pitch + std::size_t(x) * 2;
        strides[0] = pitch;
        format = m_desc.fourCC == kFourCCYUY2 ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_UYVY422;
    }

    // sws_getCachedContext returns the same context when sizes and formats match the last call and
    // replaces it otherwise.
    m_scaler =
        sws_getCachedContext(m_scaler, sourceRect.width(), sourceRect.height(), format, targetRect.width(),
                             targetRect.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (m_scaler == nullptr)
        return kDisplayFail;
    // Output starts at the target rectangle's first pixel, 4 bytes per RGB32 pixel, stepping by
    // the image's line length.
    std::uint8_t* out[4] = {target.scanLine(targetRect.y()) + std::size_t(targetRect.x()) * 4, nullptr,
                            nullptr, nullptr};
    const int outStrides[4] = {int(target.bytesPerLine()), 0, 0, 0};
    // The plane pointers already sit at the rectangle's corner, so the whole height is converted
    // as one slice from row 0.
    const int rows = sws_scale(m_scaler, planes, strides, 0, sourceRect.height(), out, outStrides);
    return rows > 0 ? kDisplayOk : kDisplayFail;
}

} // namespace platform
