#pragma once

#include "PacketHeader.h"
#include "TeskSocket.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class _DVR_CONNECT_INFO;

// A DVR's live connection to its live port, shared by all viewers of the DVR. It logs in with
// the built-in live account and the link key, has the command connection set the stream up,
// then asks for frames one at a time, serving the watched channels in turn, and hands each
// frame to its channel's viewer through the record.
class CLiveManager final : public CTeskSocket
{
public:
    explicit CLiveManager(_DVR_CONNECT_INFO* record);
    ~CLiveManager() override;

    // Bit i set while channel i (0 to 15) has a viewer attached.
    void SetChannelBit(int channel);
    void ClearChannelBit(int channel);
    void SetChannelMask(std::uint32_t mask) { m_channelMask = mask & 0xFFFFu; }
    std::uint32_t ChannelMask() const { return m_channelMask.load(); }
    int LastChannel() const { return m_lastChannel.load(); }

    // Sends one REQ_LIVE_FRAME for the next watched channel after the last one.
    void RequestNextFrame();

    // Failed (OnError) or never opened; such a connection delivers nothing more.
    bool IsDead() const { return m_dead.load(); }
    void MarkOpenFailed() { m_dead = true; }

    // Its live setup has been asked for (after its own login); once per connection.
    bool HasAskedSetup() const { return m_setupAsked.load(); }
    // True for the first caller only: that one sends the first frame request, so the
    // connection never has two flows of requests.
    bool ClaimFirstRequest() { return !m_firstRequested.exchange(true); }

    _DVR_CONNECT_INFO* Record() const { return m_record; }
    // Unique for the life of the process: a new connection at a freed one's address is not
    // taken for it.
    std::uint64_t Serial() const { return m_serial; }

protected:
    void OnReceive(const std::uint8_t* packet, int length) override;
    void OnError(int error) override;
    void OnClosed() override;

private:
    void Dispatch(const protocol::PacketHeader& header, const std::uint8_t* payload, std::size_t length);
    void ResponseAuthUserData();
    void ResponseAuthUserResult(const std::uint8_t* payload, std::size_t length);
    void ResponseLiveFlowControl(const std::uint8_t* payload, std::size_t length);

    std::atomic<std::uint32_t> m_channelMask{0};
    std::atomic<int> m_lastChannel{0};
    _DVR_CONNECT_INFO* m_record;
    std::atomic<bool> m_loginSent{false};
    std::atomic<bool> m_setupAsked{false}; // a connection asks for its live setup once
    std::atomic<bool> m_firstRequested{false};
    std::atomic<bool> m_dead{false};
    const std::uint64_t m_serial;
    // The first request comes from the command connection's thread, the rest from this one.
    std::mutex m_requestMutex;
};
