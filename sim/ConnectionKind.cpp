/*
 * Turns a ConnectionKind into its lowercase name; Unknown, and any value the switch does not list,
 * falls through to the final "unknown".
 */
#include "ConnectionKind.h"

namespace sim {

QString ConnectionKindName(ConnectionKind kind)
{
    switch (kind) {
    case ConnectionKind::Command:
        return QStringLiteral("command");
    case ConnectionKind::Event:
        return QStringLiteral("event");
    case ConnectionKind::Live:
        return QStringLiteral("live");
    case ConnectionKind::Any:
        return QStringLiteral("any");
    case ConnectionKind::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace sim
