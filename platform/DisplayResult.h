#pragma once

#include <cstdint>

namespace platform {

// Result of every display operation: 0 or positive on success, negative on failure. The
// renderer tells the codes below apart; any other failure it simply returns.
using DisplayResult = std::int32_t;

namespace detail {
constexpr DisplayResult DisplayError(std::uint32_t code)
{
    return static_cast<DisplayResult>(0x88770000u | code);
}
} // namespace detail

inline constexpr DisplayResult kDisplayOk = 0;
// Unspecified failure; also what the renderer returns for its own failures.
inline constexpr DisplayResult kDisplayFail = static_cast<DisplayResult>(0x80004005u);

// The surface's memory was taken away (mode change, another program); Restore() it.
inline constexpr DisplayResult kSurfaceLost = detail::DisplayError(1);
// The display is still busy with the surface; the same call may simply be repeated.
inline constexpr DisplayResult kWasStillDrawing = detail::DisplayError(2);
// Display memory cannot hold the surface; system memory may.
inline constexpr DisplayResult kOutOfVideoMemory = detail::DisplayError(3);
// The display has no hardware for this request; system memory may serve it.
inline constexpr DisplayResult kNoDisplayHardware = detail::DisplayError(4);
// The cooperative-level test: another program owns the display.
inline constexpr DisplayResult kNotCooperative = detail::DisplayError(5);
inline constexpr DisplayResult kInvalidParams = detail::DisplayError(6);
inline constexpr DisplayResult kInvalidPixelFormat = detail::DisplayError(7);
inline constexpr DisplayResult kInvalidRect = detail::DisplayError(8);
inline constexpr DisplayResult kUnsupported = detail::DisplayError(9);
// The calling thread itself holds the surface locked or its device context.
inline constexpr DisplayResult kSurfaceBusy = detail::DisplayError(10);
inline constexpr DisplayResult kNotLocked = detail::DisplayError(11);
inline constexpr DisplayResult kOutOfMemory = detail::DisplayError(12);
// A blit to the primary surface whose clip window no longer exists.
inline constexpr DisplayResult kNoClipWindow = detail::DisplayError(13);
// A lost surface that cannot be restored in the display's present state.
inline constexpr DisplayResult kWrongMode = detail::DisplayError(14);

constexpr bool DisplaySucceeded(DisplayResult result)
{
    return result >= 0;
}
constexpr bool DisplayFailed(DisplayResult result)
{
    return result < 0;
}

} // namespace platform
