/*
 * Reads and writes the 16-byte media frame header one field at a time, so that Write followed by
 * Parse gives back the same fields.
 */
#include "video/MediaFrameHeader.h"

namespace {

std::uint32_t ReadBigEndian32(const std::uint8_t* p)
{
    // The first byte is the most significant, so bytes 00 00 01 02 read as 258.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

void WriteBigEndian32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = std::uint8_t(value >> 24);
    p[1] = std::uint8_t(value >> 16);
    p[2] = std::uint8_t(value >> 8);
    p[3] = std::uint8_t(value);
}

} // namespace

std::optional<MediaFrameHeader> MediaFrameHeader::Parse(const std::uint8_t* data, std::size_t size)
{
    // Only the first 16 bytes are read, and any bytes after them are ignored.
    if (data == nullptr || size < kSize)
        return std::nullopt;
    MediaFrameHeader header;
    header.marker = data[0];
    header.byte1 = data[1];
    header.sequence = data[2];
    header.byte3 = data[3];
    header.codedLength = ReadBigEndian32(data + 4);
    header.value8 = ReadBigEndian32(data + 8);
    header.value12 = ReadBigEndian32(data + 12);
    return header;
}

void MediaFrameHeader::Write(std::uint8_t* out) const
{
    // The caller must supply at least 16 writable bytes at out, because this code does not check
    // the length.
    out[0] = marker;
    out[1] = byte1;
    out[2] = sequence;
    out[3] = byte3;
    WriteBigEndian32(out + 4, codedLength);
    WriteBigEndian32(out + 8, value8);
    WriteBigEndian32(out + 12, value12);
}
