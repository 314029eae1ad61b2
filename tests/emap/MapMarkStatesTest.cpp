// Each map's most urgent alarm among its marks, the states taken from the DVRs' flag words.
#include "emap/MapMarkStates.h"

#include "MapTestSupport.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

using maptest::FakeMapHost;

struct AlarmCase
{
    const char* what;
    std::vector<std::uint32_t> flags; // of channels 0, 1, ... of the one DVR, each with a mark
    int alarm;

    friend void PrintTo(const AlarmCase& c, std::ostream* os) { *os << c.what; }
};

class MapMarkStatesTest : public ::testing::TestWithParam<AlarmCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(config::EnsureFolders()); }

    testsupport::ScopedWorkDir m_workDir;
};

TEST_P(MapMarkStatesTest, AMapsAlarmIsTheMostUrgentOfItsMarks)
{
    const AlarmCase& c = GetParam();
    FakeMapHost host;
    host.dvrs[QStringLiteral("Gate")].flags = c.flags;
    for (std::size_t channel = 0; channel < c.flags.size(); ++channel)
        maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), static_cast<int>(channel), 100,
                           100);
    MapMarkStates states(&host);
    states.Read({QStringLiteral("Hall")});
    ASSERT_EQ(states.MapCount(), 1);
    EXPECT_EQ(states.Alarm(0), c.alarm) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MapMarkStatesTest,
    ::testing::Values(AlarmCase{"no marks", {}, MapMarkStates::kNoAlarm},
                      AlarmCase{"normal, disconnected, mask B", {0x00, 0x02, 0x01}, MapMarkStates::kNoAlarm},
                      AlarmCase{"an alarm hidden by mask A", {0x02 | 0x10}, MapMarkStates::kNoAlarm},
                      AlarmCase{"one 0x08", {0x00, 0x08}, 3}, AlarmCase{"0x10 before 0x08", {0x08, 0x10}, 4},
                      AlarmCase{"0x08 before 0x20", {0x20, 0x08}, 3},
                      AlarmCase{"0x20 before 0x40 and 0x80", {0x80, 0x40, 0x20}, 5},
                      AlarmCase{"0x40 before 0x80", {0x80, 0x40}, 6},
                      AlarmCase{"0x80 alone", {0x00, 0x80}, 7},
                      AlarmCase{"one channel's word decides its state", {0x18 | 0x80}, 4}));

// A DVR's report works out again the maps with a mark of that channel, and says when one changed.
TEST(MapMarkStates, FollowWorksOutTheMapsOfTheChannel)
{
    testsupport::ScopedWorkDir workDir;
    ASSERT_TRUE(config::EnsureFolders());
    FakeMapHost host;
    host.dvrs[QStringLiteral("Gate")].flags = {0x00, 0x00};
    maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 0, 100, 100);
    maptest::WriteMark(QStringLiteral("Yard"), QStringLiteral("Gate"), 1, 100, 100);
    MapMarkStates states(&host);
    states.Read({QStringLiteral("Hall"), QStringLiteral("Yard")});

    host.dvrs[QStringLiteral("Gate")].flags = {0x08, 0x20};
    EXPECT_TRUE(states.Follow(QStringLiteral("Gate"), 1));
    EXPECT_EQ(states.Alarm(0), MapMarkStates::kNoAlarm); // not a mark of channel 2
    EXPECT_EQ(states.Alarm(1), 5);
    EXPECT_FALSE(states.Follow(QStringLiteral("Gate"), 1));
    EXPECT_FALSE(states.Follow(QStringLiteral("Lobby"), -1));
    EXPECT_TRUE(states.Follow(QStringLiteral("Gate"), -1));
    EXPECT_EQ(states.Alarm(0), 3);

    // The DVR has no record any more: no state of its own, no alarm.
    host.dvrs.clear();
    EXPECT_TRUE(states.Follow(QStringLiteral("Gate"), -1));
    EXPECT_EQ(states.Alarm(0), MapMarkStates::kNoAlarm);
    EXPECT_EQ(states.Alarm(1), MapMarkStates::kNoAlarm);
}

} // namespace
