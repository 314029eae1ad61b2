/*
 * Turns one row into the words the event list and the CSV log use: whether it is an alarm, whether
 * its code sets or clears, and a short description, which for DVR events joins the code's name and
 * the change.
 */
#include "EventRow.h"

#include "EventCodes.h"

namespace events {

bool EventRow::IsAlarm() const
{
    // Only a DVR event whose code sets and leaves the mark in states 3 to 7 counts; cleared codes
    // and connection rows never wait for acknowledgement.
    return kind == Kind::DvrEvent && EventCodeSets(code) && state >= 3 && state <= 7;
}

QString EventRow::Change() const
{
    if (kind != Kind::DvrEvent)
        return {};
    return EventCodeSets(code) ? QStringLiteral("set") : QStringLiteral("cleared");
}

QString EventRow::KindName() const
{
    switch (kind) {
    case Kind::DvrEvent:
        return QStringLiteral("event");
    case Kind::LoggedIn:
        return QStringLiteral("logged in");
    case Kind::Lost:
        return QStringLiteral("lost");
    case Kind::Disconnected:
        return QStringLiteral("disconnected");
    case Kind::ViewerRefused:
        return QStringLiteral("viewer not opened");
    }
    // Reached only for a kind outside the listed ones, which then gets an empty word.
    return {};
}

QString EventRow::What() const
{
    switch (kind) {
    case Kind::DvrEvent:
        return EventCodeName(code) + QLatin1Char(' ') + Change();
    case Kind::Disconnected:
        return QStringLiteral("disconnected by the operator");
    case Kind::ViewerRefused:
        return QStringLiteral("viewer not opened: 18 open");
    // Logged-in and lost rows read as their log word.
    default:
        return KindName();
    }
}

} // namespace events
