// The event connection against a simulated DVR: each event code's effect on the channel's
// flag word and state number, and the events that are dropped.

#include "DvrFixture.h"
#include "protocol/CommandCodes.h"

using sim::ConnectionKind;

namespace {

class EventConnection : public prototest::DvrFixture
{
protected:
    // Sends one event and waits until the owner has heard of it; returns the state reported.
    int Send(std::uint32_t code, std::uint32_t channel)
    {
        const std::size_t before = m_owner.Events().size();
        EXPECT_EQ(m_dvr->SendEvent(code, channel), 1);
        EXPECT_TRUE(m_owner.WaitEvents(before + 1));
        const auto events = m_owner.Events();
        EXPECT_EQ(events.size(), before + 1);
        EXPECT_EQ(events.back().channel, static_cast<int>(channel));
        return events.back().state;
    }

    // Sends events the connection must drop, then a marker event: only the marker arrives.
    void ExpectDropped(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& dropped, int markerChannel)
    {
        const std::size_t before = m_owner.Events().size();
        std::array<std::uint32_t, 16> flags{};
        for (int i = 0; i < 16; ++i)
            flags[static_cast<std::size_t>(i)] = m_record->ChannelFlags(i);
        for (const auto& [code, channel] : dropped)
            EXPECT_EQ(m_dvr->SendEvent(code, channel), 1);
        Send(0x07030001, static_cast<std::uint32_t>(markerChannel));
        EXPECT_EQ(m_owner.Events().size(), before + 1);
        for (int i = 0; i < 16; ++i)
            if (i != markerChannel) {
                EXPECT_EQ(m_record->ChannelFlags(i), flags[static_cast<std::size_t>(i)]) << "channel " << i;
            }
    }
};

} // namespace

TEST_F(EventConnection, EachSetAndClearPair)
{
    ConnectFully();
    struct Step
    {
        std::uint32_t code;
        std::uint32_t flags; // channel 3 after the event
        int state;
    };
    // Channel 3 is in neither mask: its flags hold 0x04 from the channel list.
    const Step steps[] = {
        {0x07030002, 0x0C, 3}, {0x07030009, 0x04, 2}, // 0x08
        {0x07030003, 0x14, 4}, {0x0703000B, 0x04, 2}, // 0x10
        {0x07030004, 0x24, 5}, {0x0703000C, 0x04, 2}, // 0x20
        {0x07030008, 0x44, 6}, {0x0703000D, 0x04, 2}, // 0x40
        {0x0703000A, 0x84, 7}, {0x0703000E, 0x04, 2}, // 0x80
        {0x07030001, 0x04, 2},                        // 0x04 only, state unchanged
        {0x07030002, 0x0C, 3}, {0x07030003, 0x1C, 4}, // 0x08 and 0x10: 4 wins
        {0x0703000B, 0x0C, 3},                        // clearing 0x10 shows 0x08 again
        {0x07030002, 0x0C, 3},                        // a repeated set is reported again
    };
    for (const Step& step : steps) {
        EXPECT_EQ(Send(step.code, 3), step.state) << std::hex << step.code;
        EXPECT_EQ(m_record->ChannelFlags(3), step.flags) << std::hex << step.code;
    }
    EXPECT_EQ(m_record->ChannelImageNumber(3), 3);
}

TEST_F(EventConnection, ChannelsFromTheMasksKeepTheirStateNumber)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) {
        c.maskA = 1u << 5;
        c.maskB = 1u << 6;
    });
    ConnectFully();
    EXPECT_EQ(Send(0x07030003, 5), 1);
    EXPECT_EQ(m_record->ChannelFlags(5), 0x02u | 0x04u | 0x10u);
    EXPECT_EQ(Send(0x0703000A, 6), 0);
    EXPECT_EQ(m_record->ChannelFlags(6), 0x01u | 0x04u | 0x80u);
    EXPECT_EQ(Send(0x0703000E, 6), 0);
    EXPECT_EQ(m_record->ChannelFlags(6), 0x01u | 0x04u);
}

TEST_F(EventConnection, IgnoredCodesChannelSixteenAndWrongLengthsAreDropped)
{
    ConnectFully();
    ExpectDropped({{0x07030005, 1},
                   {0x07030006, 1},
                   {0x07030007, 1},
                   {0x07030000, 1},
                   {0x0703000F, 1},
                   {0x12345678, 1},
                   {0x07030002, 16},
                   {0x07030002, 0xFFFFFFFF}},
                  2);
    // An event payload of 23 or 25 bytes is not an event; nor is an event on the command connection.
    const auto short23 = std::vector<std::uint8_t>(23, 0);
    std::vector<std::uint8_t> long25(25, 0);
    long25[3] = 0x02;
    EXPECT_EQ(
        m_dvr->SendPacket(ConnectionKind::Event, protocol::NTF_DVR_EVENT, protocol::NTF_DVR_EVENT, short23),
        1);
    EXPECT_EQ(
        m_dvr->SendPacket(ConnectionKind::Event, protocol::NTF_DVR_EVENT, protocol::NTF_DVR_EVENT, long25),
        1);
    auto onCommand = std::vector<std::uint8_t>{0x07, 0x03, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 4};
    onCommand.resize(24, 0);
    EXPECT_EQ(m_dvr->SendPacket(ConnectionKind::Command, protocol::NTF_DVR_EVENT, protocol::NTF_DVR_EVENT,
                                onCommand),
              1);
    SyncCommand();
    ExpectDropped({}, 2);
    EXPECT_EQ(m_record->ChannelFlags(4), 0x04u);
}
