#pragma once

namespace app {

// Gives the pages of freed heap memory back to the system. Viewers and connections come and
// go for as long as the program runs, each with buffers allocated on its own threads; the
// allocator keeps what they freed in those threads' heaps, resident, wherever a block still in
// use sits above it, so without this a client that opens and closes viewers for hours only
// grows. Any thread; takes a few milliseconds.
void ReleaseFreeMemory();

} // namespace app
