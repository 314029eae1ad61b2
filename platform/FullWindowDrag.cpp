/*
 * Stores the setting in one process-wide atomic flag that starts on.
 */
#include "FullWindowDrag.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> g_fullWindowDrag{true};
}

bool GetFullWindowDrag()
{
    return g_fullWindowDrag.load();
}

void SetFullWindowDrag(bool on)
{
    g_fullWindowDrag.store(on);
}

} // namespace platform
