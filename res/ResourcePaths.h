#pragma once

// The program's bitmaps, compiled into it.
namespace res {

inline constexpr const char* kToolbarStrip = ":/res/toolbar.bmp";                // 4 x 20 x 20
inline constexpr const char* kDvrStatePictures = ":/res/dvr_states.bmp";         // 3 x 22 x 20
inline constexpr const char* kDvrHeldPicture = ":/res/dvr_held.bmp";             // 1 x 22 x 20
inline constexpr const char* kChannelStatePictures = ":/res/channel_states.bmp"; // 8 x 22 x 20
inline constexpr const char* kMarkIcons = ":/res/mark_icons.bmp";                // 8 x 44 x 40
inline constexpr const char* kSampleBackground = ":/res/back.bmp";
inline constexpr const char* kAppIcon = ":/res/teskemap.png";
inline constexpr const char* kLiveViewerIcon = ":/res/liveviewer.png";

} // namespace res
