#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace events {

// One thing that happened, as the event list shows it and the CSV log keeps it.
struct EventRow
{
    enum class Kind
    {
        DvrEvent,      // a channel's event: code, set or cleared, the state it gave the mark
        LoggedIn,      // the DVR's channel list arrived
        Lost,          // its link failed
        Disconnected,  // the operator disconnected it
        ViewerRefused, // an event asked for a viewer and the limit was reached
    };

    Kind kind = Kind::DvrEvent;
    QDateTime time; // local; stamped when posted if not set
    QString dvr;
    int channel = -1; // from 0; -1 for the DVR as a whole
    QString title;
    std::uint32_t code = 0;
    int state = -1; // the mark's state after the event, -1 when none
    QDateTime acknowledged;

    // An alarm set (states 3 to 7) waits for the operator's acknowledgement.
    bool IsAlarm() const;
    bool IsUnacknowledged() const { return IsAlarm() && !acknowledged.isValid(); }
    // "set" or "cleared" for DVR events, empty otherwise.
    QString Change() const;
    // What happened, in a few words: "motion set", "logged in", ...
    QString What() const;
    // The kind's word in the CSV log.
    QString KindName() const;
};

} // namespace events
