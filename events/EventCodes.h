#pragma once

#include <QString>
#include <cstdint>

namespace events {

// The short name of a DVR event code, as the list, the CSV log and the README give it: the flag
// bit the code sets or clears. Unknown codes get their number in hex.
QString EventCodeName(std::uint32_t code);
// Whether the code sets its bit (otherwise it clears it).
bool EventCodeSets(std::uint32_t code);

} // namespace events
