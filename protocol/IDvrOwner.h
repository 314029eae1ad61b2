#pragma once

#include <cstdint>

class _DVR_CONNECT_INFO;
struct _DVR_EVENT_DATA;

// The owner of DVR records (the main frame), as the connections see it.
class IDvrOwner
{
public:
    virtual ~IDvrOwner() = default;
    // The DVR's channel list has arrived. Command connection's receive thread.
    virtual void QueueDvrEvent(const _DVR_EVENT_DATA& data) = 0;
    // A channel's flag word changed; state is its ChannelImageNumber. Event connection's
    // receive thread.
    virtual void OnDvrEvent(_DVR_CONNECT_INFO* record, int channel, int state) = 0;
    // The same, with the event code that changed it: an owner that lists events overrides
    // this; by default it is the change alone.
    virtual void OnDvrEventCode(_DVR_CONNECT_INFO* record, int channel, std::uint32_t code, int state)
    {
        OnDvrEvent(record, channel, state);
    }
    // The command or event connection failed or closed. Called exactly once per record, by
    // the receive thread that claimed the record's owner (which is null from then on). Must
    // not block: the owner tears the record down later on its own thread (DestroyConnections,
    // then delete), which waits for the receive threads.
    virtual void OnDvrLost(_DVR_CONNECT_INFO* record) = 0;
};
