#pragma once

#include "dvrlist/IDvrListHost.h"

#include <QSet>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class IDvrFleetListener;
class IDvrOwner;
class QWidget;
class _DVR_CONNECT_INFO;

// The DVR records: one per DVR being connected or connected, made from the address book's
// enabled sections, tried again by the reconnection tick, torn down when lost, retired or
// removed. The DVR tree's menu and its removal of disabled DVRs ask it directly (IDvrListHost);
// it tells the window what happens to each record through IDvrFleetListener.
//
// Threads: everything runs on the UI thread except OnDvrLost (a receive thread), which only
// notes the record under a lock and posts its teardown. The records report to recordOwner,
// whose OnDvrLost hands them back here.
//
// Re-entrancy: closing a record's viewers, replacing a live connection and disposing a record
// wait for other threads and serve their calls meanwhile, and the boxes of ConnectDvr run a
// nested event loop; either may add, retire or dispose records. So a walk works on a snapshot
// and looks at an entry only while IsHeld (same record, same serial) says it is still here, and
// nothing holds a record across a wait without checking it again. A record leaves the list
// before the listener hears it went, so nothing run meanwhile retires it again; whoever dropped
// it disposes it. Its disposal takes it off the lost list once its receive threads have ended
// (a report they make until then goes with it); a teardown passes over entries whose record is
// not in the list.
class DvrFleet : public IDvrListHost
{
public:
    // window: the parent of the fleet's boxes (none in tests).
    DvrFleet(IDvrOwner& recordOwner, IDvrFleetListener& listener, QWidget* window);
    // Disposes the records left (DisposeAll).
    ~DvrFleet() override;
    DvrFleet(const DvrFleet&) = delete;
    DvrFleet& operator=(const DvrFleet&) = delete;

    const std::vector<_DVR_CONNECT_INFO*>& Dvrs() const { return m_dvrs; }
    // Records reported lost and not yet torn down.
    std::size_t LostDvrCount() const;

    // Makes a record for every enabled section with none, unless its DVR is held down; a
    // record whose section now names another address or port is retired first. A held DVR no
    // longer enabled is let go: its item has left the tree, and enabled again it connects.
    void ConnectEnabledDvrs();
    // One attempt for the next disconnected DVR after the one tried last, so a DVR that keeps
    // failing, or one disabled meanwhile, holds back none of the others.
    void ReconnectNextDvr();
    // The reconnection tick: live connections of open viewers that died are made again, then
    // one disconnected DVR is tried.
    void OnDvrCheck();

    // A record whose teardown has begun (no owner) is not found.
    _DVR_CONNECT_INFO* FindDvrByAddress(const QString& address, int port) const;
    _DVR_CONNECT_INFO* FindDvrByName(const QString& name) const;
    // The record of the address book section named dvrName, found by its address and port.
    _DVR_CONNECT_INFO* FindDvrOfSection(const QString& dvrName) const;
    QString GetChannelName(const QString& dvrName, int channel) const;
    // Lists the record (once) and announces it.
    void AddDvr(_DVR_CONNECT_INFO* record);

    // IDvrListHost. OnDvrClosed: the record counts as gone and its viewers close. DropDvr: it
    // leaves the list, shown removed or disconnected. DisposeDvr: its threads end, it is freed.
    void OnDvrClosed(_DVR_CONNECT_INFO* record) override;
    void DropDvr(_DVR_CONNECT_INFO* record, bool removeItem) override;
    void DisposeDvr(_DVR_CONNECT_INFO* record) override;
    // "Connect" tries an enabled DVR now and lets the tick try it again; "Disconnect" retires
    // it and the tick leaves it alone until Connect (not stored).
    void ConnectDvr(const QString& name) override;
    void DisconnectDvr(const QString& name) override;
    bool IsDvrHeld(const QString& name) const override { return m_heldDvrs.contains(name); }

    // The channel list of the DVR at this address arrived (UI thread).
    void OnChannelListArrived(const QString& address, int port);
    // The record's connection failed (a receive thread, which must not wait).
    void OnDvrLost(_DVR_CONNECT_INFO* record);
    // Disposes every record, from the back, without telling the listener (the window's
    // shutdown).
    void DisposeAll();
    // The window is going: loss reports are no longer torn down (DisposeAll frees them).
    void StopTeardowns() { *m_alive = false; }

    // A record as it was when a walk began: a walk that waits looks at each entry only while
    // the same record is still held.
    struct DvrRef
    {
        _DVR_CONNECT_INFO* record;
        std::uint64_t serial;
    };
    std::vector<DvrRef> SnapshotDvrs() const;
    bool IsHeld(const DvrRef& ref) const;

private:
    void MakeDvrRecord(const QString& section);
    // Closes the record's viewers and connections and shows its DVR disconnected.
    void RetireDvr(_DVR_CONNECT_INFO* record);
    void TearDownLostDvrs();
    bool IsRegistered(const _DVR_CONNECT_INFO* record) const;

    IDvrOwner& m_recordOwner;
    IDvrFleetListener& m_listener;
    QWidget* const m_window;
    std::vector<_DVR_CONNECT_INFO*> m_dvrs;
    // Records whose connection failed, waiting for their teardown on the UI thread. Disposing a
    // record takes it off once its threads have ended, so no entry outlives its record.
    mutable std::mutex m_lostMutex;
    std::vector<_DVR_CONNECT_INFO*> m_lostDvrs;
    // The DVR the reconnection tried last: the next tick goes on after it.
    QString m_lastReconnectName;
    // DVRs the operator disconnected: the reconnection tick skips them.
    QSet<QString> m_heldDvrs;
    // Posted teardowns check this before touching the fleet.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
