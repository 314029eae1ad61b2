#include "video/CH264Decoder.h"

#include <new>

CH264Decoder::CH264Decoder()
{
    m_wrapper = H264DecWrapper();
    // A decoder that failed to open answers every frame with -2: frames are then only
    // accepted or refused, never decoded.
    m_wrapper.Initialize();
}

CH264Decoder::~CH264Decoder()
{
    Close();
}

void CH264Decoder::Close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_width = 0;
    m_height = 0;
    m_lastSequence = -1;
    m_wrapper.Destroy();
    m_buffer.reset();
    m_bufferSize = 0;
}

int CH264Decoder::LastSequence() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastSequence;
}

MediaFrameHeader CH264Decoder::LastHeader() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastHeader;
}

// The header is looked for at the first byte equal to the marker. A frame is refused when
// it has no marker, when its header or its coded data would run past its length, or when
// its sequence number neither is a multiple of 30 nor follows the last accepted one.
bool CH264Decoder::Accept(const std::uint8_t* frame, std::uint32_t length)
{
    std::uint32_t marker = 0;
    while (marker < length && frame[marker] != MediaFrameHeader::kMarker)
        ++marker;
    if (marker == length)
        return false;
    const auto header = MediaFrameHeader::Parse(frame + marker, length - marker);
    if (!header)
        return false;

    // The coded data is always taken from the frame's start, whatever the marker's offset.
    const auto start = MediaFrameHeader::Parse(frame, length);
    if (!start || start->codedLength > length - MediaFrameHeader::kSize || start->codedLength > INT32_MAX)
        return false;

    const int sequence = header->sequence;
    if (sequence % 30 != 0 && sequence != m_lastSequence + 1)
        return false;
    m_lastSequence = sequence;
    m_lastHeader = *header;
    return true;
}

void CH264Decoder::SizeBuffer(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    const std::size_t size = std::size_t(width) * std::size_t(height) * 3 / 2;
    m_buffer.reset(new (std::nothrow) std::uint8_t[size]);
    if (m_buffer) {
        m_width = width;
        m_height = height;
        m_bufferSize = int(size);
    } else {
        m_width = 0;
        m_height = 0;
        m_bufferSize = 0;
    }
}

void CH264Decoder::Describe(_PICTURE_DATA* picture) const
{
    if (!m_buffer) {
        *picture = _PICTURE_DATA{};
        return;
    }
    const int w = m_width;
    const int h = m_height;
    picture->pY = m_buffer.get();
    picture->pU = picture->pY + std::size_t(w) * std::size_t(h);
    picture->pV = picture->pU + std::size_t(w) * std::size_t(h) / 4;
    picture->nStrideY = w;
    picture->nStrideUV = w / 2;
    picture->nWidth = w;
    picture->nHeight = h;
}

int CH264Decoder::DecodeFrame(const std::uint8_t* frame, std::uint32_t length, _PICTURE_DATA* picture)
{
    if (frame == nullptr || length == 0)
        return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!Accept(frame, length))
        return 0;

    const auto start = MediaFrameHeader::Parse(frame, length);
    std::int32_t gotPicture = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    m_wrapper.DecodeEx(frame + MediaFrameHeader::kSize, std::int32_t(start->codedLength), nullptr,
                       &gotPicture, &width, &height);

    // The buffer follows the picture from the first accepted frame on, whatever its sequence
    // number: a viewer joining a stream whose count stands elsewhere, or a stream changing
    // size between resynchronisation points, shows the picture at once. The wrapper reports
    // the size of exactly the picture GetBuffer writes, so the copy never runs past the buffer.
    if (gotPicture > 0 && width > 0 && height > 0) {
        SizeBuffer(width, height);
        if (m_buffer && width == m_width && height == m_height) {
            m_wrapper.GetBuffer(m_buffer.get());
            m_pictures.fetch_add(1, std::memory_order_relaxed);
        }
    }

    if (picture)
        Describe(picture);
    return 0;
}
