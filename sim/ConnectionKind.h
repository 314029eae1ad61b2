#pragma once

#include <QString>

namespace sim {

// Which of a DVR's three connections a client connection is, told apart by its login
// account. Unknown until the login arrives (or when no account matches).
enum class ConnectionKind
{
    Unknown,
    Command,
    Event,
    Live,
    Any
};

QString ConnectionKindName(ConnectionKind kind);

} // namespace sim
