#pragma once

#include <cstdint>

// One received media frame on its way from the live connection to the decode thread: the
// viewer's own copy of the frame (16-byte media frame header, then the coded data). The
// record owns pData; whoever takes it out of the queue frees it with delete[].
struct _FLOW_DATA
{
    std::uint8_t* pData = nullptr;
    std::uint32_t nLength = 0;
};
