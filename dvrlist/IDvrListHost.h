#pragma once

#include <QString>

class _DVR_CONNECT_INFO;

// What the DVR list page asks of the main frame when it drops a DVR.
class IDvrListHost
{
public:
    virtual ~IDvrListHost() = default;
    // Closes every live viewer of the DVR.
    virtual void OnDvrClosed(_DVR_CONNECT_INFO* record) = 0;
    // Takes the record out of the frame's list; the tree deletes the DVR's item when
    // removeItem is set, else shows the DVR disconnected.
    virtual void DropDvr(_DVR_CONNECT_INFO* record, bool removeItem) = 0;
    // Closes the record's connections and deletes it; the record is out of the list already.
    virtual void DisposeDvr(_DVR_CONNECT_INFO* record) = 0;
    // The tree's "Connect" and "Disconnect" for the DVR of that name (found again by name: its
    // item may have changed since the menu opened). A host without them leaves both alone.
    virtual void ConnectDvr(const QString& name) {}
    virtual void DisconnectDvr(const QString& name) {}
    // Whether the DVR of that name is held down by "Disconnect" (the tree shows it apart from
    // one whose link failed).
    virtual bool IsDvrHeld(const QString& name) const { return false; }
};
