#pragma once

#include "video/CH264Decoder.h"

// A live viewer's media decoder: the H.264 decoder its decode thread feeds.
class CLiveMediaDecoder
{
public:
    CLiveMediaDecoder() = default;
    virtual ~CLiveMediaDecoder() = default;
    CLiveMediaDecoder(const CLiveMediaDecoder&) = delete;
    CLiveMediaDecoder& operator=(const CLiveMediaDecoder&) = delete;

    CH264Decoder& Decoder() { return m_decoder; }

    // The viewer's teardown, once the decode thread has stopped: forget the picture size
    // and the sequence, close the decoder, free the picture buffer.
    void Reset() { m_decoder.Close(); }

private:
    CH264Decoder m_decoder;
};
