#pragma once

#include <QString>
#include <functional>

class _DVR_CONNECT_INFO;

// What the DVR fleet tells the window about its records, and the one thing it asks. All on the
// UI thread. A record is added, may log in (again after each new channel list), is closing, and
// leaves as disconnected or removed; the record is alive in every call and freed after the last.
// At shutdown (DisposeAll) the records left are freed without a call.
//
// No call may run an event loop: a box's nested loop would run posted teardowns in the middle
// of the fleet's operation. A box goes through platform::ShowMessage from a call posted with
// platform::PostToUi. Only the calls that say so may wait (serving sent calls meanwhile).
class IDvrFleetListener
{
public:
    virtual ~IDvrFleetListener() = default;

    // The record joined the fleet: its DVR is connecting and logging in.
    virtual void OnDvrAdded(_DVR_CONNECT_INFO* record) = 0;
    // Its channel list arrived: logged in, its channel names and states known. Runs inside a
    // call the UI thread serves for the window's worker, which waits meanwhile: no wait here.
    virtual void OnDvrLoggedIn(_DVR_CONNECT_INFO* record) = 0;
    // The record counts as gone from now on: what it feeds (viewers) must go now. May wait; the
    // fleet checks the record is still held afterwards.
    virtual void OnDvrClosing(_DVR_CONNECT_INFO* record) = 0;
    // The record has left the fleet's list; its disposal follows the call. Disconnected: lost,
    // retired or the operator's Disconnect; the reconnection tick may bring the DVR back.
    // Removed: gone from the address book's enabled DVRs. Both may wait.
    virtual void OnDvrDisconnected(_DVR_CONNECT_INFO* record) = 0;
    virtual void OnDvrRemoved(_DVR_CONNECT_INFO* record) = 0;

    // The reconnection's order: the next DVR shown disconnected after the one named `after`
    // (from the first when there is none), wrapping around, that `eligible` accepts; "" if none.
    virtual QString NextDisconnectedDvr(const QString& after,
                                        const std::function<bool(const QString&)>& eligible) = 0;
};
