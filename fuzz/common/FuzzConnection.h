#pragma once

#include "platform/Trace.h"
#include "protocol/DvrConnectInfo.h"
#include "protocol/DvrEventData.h"
#include "protocol/IDvrOwner.h"
#include "protocol/IFrameSink.h"
#include "protocol/MemoryByteSource.h"
#include "protocol/TeskSocket.h"

#include <QString>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// What the fuzzers share: an owner and a viewer that check what reaches them, a record that
// never connects anywhere (port 0), and the receive loop driven from the fuzzer's bytes.
namespace fuzzsupport {

// The check that must hold for every input; a failure stops the fuzzer with the input.
inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

class CheckingOwner : public IDvrOwner
{
public:
    void QueueDvrEvent(const _DVR_EVENT_DATA& data) override
    {
        Require(static_cast<std::uint32_t>(data.code) == 0xFFFF0001u);
    }
    void OnDvrEvent(_DVR_CONNECT_INFO* record, int channel, int state) override
    {
        Require(channel >= 0 && channel < 16 && state >= 0 && state <= 7);
        Require(state == record->ChannelImageNumber(channel));
    }
    void OnDvrLost(_DVR_CONNECT_INFO* record) override { Require(record->Owner() == nullptr); }
};

class CheckingSink : public IFrameSink
{
public:
    void SetDisplayState(int code) override { Require(code >= 0 && code <= 7); }
    void PushFrame(const std::uint8_t* frame, std::uint32_t length) override
    {
        // Touch every byte, so reading past the packet would show.
        std::uint32_t sum = 0;
        for (std::uint32_t i = 0; i < length; ++i)
            sum += frame[i];
        m_checksum += sum;
    }
    std::uint64_t m_checksum = 0;
};

// Trace lines still get made, but go nowhere: written to stderr they cost more than the input.
class DiscardingTrace : public platform::TraceSink
{
public:
    void Write(const QString&) override {}
};

inline void SilenceTrace()
{
    static DiscardingTrace sink;
    static const bool installed = (platform::SetTraceSink(&sink), true);
    (void)installed;
}

// A record whose connections can not open (port 0): nothing leaves the process.
inline _DVR_CONNECT_INFO* MakeRecord(IDvrOwner* owner)
{
    SilenceTrace();
    // Read once: the settings file is not what these targets feed.
    static const protocol::BuiltInLogin live = protocol::ReadLiveLogin();
    static const protocol::BuiltInLogin event = protocol::ReadEventLogin();
    return new _DVR_CONNECT_INFO(owner, QStringLiteral("admin"), QStringLiteral("1234"),
                                 QStringLiteral("127.0.0.1"), 0, live, event);
}

// The stream, then one orderly close, then a reset. The read sees both ends of a connection
// on every input without running through all its attempts after the close, which cost more
// than the packets.
class StreamThenReset : public IByteSource
{
public:
    StreamThenReset(const std::uint8_t* data, std::size_t size, int slice) : m_stream(data, size, slice) {}
    int Receive(std::uint8_t* destination, int count, int& error) override
    {
        const int n = m_stream.Receive(destination, count, error);
        if (n != 0 || !m_closed) {
            m_closed = m_closed || n == 0;
            return n;
        }
        error = ECONNRESET;
        return -1;
    }

private:
    MemoryByteSource m_stream;
    bool m_closed = false;
};

// The first byte chooses how the stream is sliced into reads (0: as whole as asked), the rest
// is the stream; the connection's receive loop runs over it until it ends. False for no bytes.
inline bool Drive(CTeskSocket& connection, const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return false;
    const int slice = data[0] == 0 ? (1 << 30) : data[0];
    StreamThenReset source(data + 1, size - 1, slice);
    connection.SetPacketPause(std::chrono::milliseconds(0));
    connection.RunReceiveLoop(source);
    return true;
}

// What the record must look like whatever arrived.
inline void CheckRecord(const _DVR_CONNECT_INFO& record)
{
    Require(record.ChannelCount() >= 0 && record.ChannelCount() <= 16);
    for (int channel = 0; channel < 16; ++channel) {
        Require(record.GetChannelName(channel).size() <= 64);
        Require(record.ChannelImageNumber(channel) >= 0 && record.ChannelImageNumber(channel) <= 7);
    }
    Require(record.GetChannelName(16).isEmpty());
}

} // namespace fuzzsupport
