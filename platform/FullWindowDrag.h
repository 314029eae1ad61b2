#pragma once

namespace platform {

// The desktop's "drag windows with their contents" setting. The frame saves it at start,
// switches it off while it runs and restores it at exit; docking bars read it to decide
// between live resizing and a drag line. Process-wide; the desktop default is on.
bool GetFullWindowDrag();
void SetFullWindowDrag(bool on);

} // namespace platform
