/*
 * Keeps, for each map, its camera marks and the most urgent alarm among them. Read rebuilds the
 * whole list from camera.ini, while Follow only works the alarm out again for the maps holding a
 * mark of the reporting DVR channel. Both go through WorkOutAlarm, which asks MarkState for each
 * mark's state through the host and keeps the winner by AlarmRank's order.
 */
#include "MapMarkStates.h"

#include "IMapHost.h"
#include "config/CameraMarks.h"
#include "protocol/ChannelFlags.h"

#include <algorithm>
#include <array>

namespace {

// Highest channel index that gets a state of its own: channels 0 to 15 pass, and any other channel
// reads as 1.
constexpr int kMaxChannel = 15;

// Alarm states, most urgent first.
constexpr std::array<int, 5> kAlarmOrder = {4, 3, 5, 6, 7};

// The state's place in kAlarmOrder. Any state not listed ranks 5, behind every alarm: 4 ranks 0, 7
// ranks 4, and 1 or kNoAlarm rank 5.
int AlarmRank(int state)
{
    const auto it = std::find(kAlarmOrder.begin(), kAlarmOrder.end(), state);
    return it == kAlarmOrder.end() ? static_cast<int>(kAlarmOrder.size()) : int(it - kAlarmOrder.begin());
}

} // namespace

int MapMarkStates::MarkState(IMapHost* host, const QString& dvrName, int channel, QString* title)
{
    // Cleared first, so every early return leaves no title behind.
    title->clear();
    std::uint32_t flags = 0;
    QString name;
    if (!host || !host->FindDvrChannel(dvrName, channel, &flags, &name))
        return 1;
    // A channel the record cannot hold has no state of its own.
    if (channel < 0 || channel > kMaxChannel)
        return 1;
    *title = name;
    return protocol::ChannelImageNumberOf(flags);
}

// Two non-alarm states tie at rank 5, so neither is more urgent than the other. For example,
// MoreUrgent(1, kNoAlarm) is false.
bool MapMarkStates::MoreUrgent(int a, int b)
{
    return AlarmRank(a) < AlarmRank(b);
}

void MapMarkStates::Read(const QStringList& maps)
{
    m_maps.clear();
    m_maps.reserve(static_cast<std::size_t>(maps.size()));
    for (const QString& name : maps) {
        Map map;
        // A section without a name (made by hand) is no map.
        if (!name.isEmpty())
            map.marks = config::ReadMarks(name);
        // A map without marks keeps kNoAlarm.
        map.alarm = WorkOutAlarm(map);
        m_maps.push_back(std::move(map));
    }
}

bool MapMarkStates::Follow(const QString& dvrName, int channel)
{
    bool changed = false;
    for (Map& map : m_maps) {
        const bool holds =
            std::any_of(map.marks.begin(), map.marks.end(), [&](const config::CameraEntry& mark) {
                // channel < 0 matches a mark on any channel of that DVR.
                return mark.dvrName == dvrName && (channel < 0 || mark.channel == channel);
            });
        if (!holds)
            continue;
        // Worked out for every matching map even once changed is true, so no stored alarm is left
        // stale.
        const int alarm = WorkOutAlarm(map);
        changed = changed || alarm != map.alarm;
        map.alarm = alarm;
    }
    return changed;
}

int MapMarkStates::WorkOutAlarm(const Map& map) const
{
    // Starts at kNoAlarm (rank 5), so the first alarm state replaces it. On a tie in rank, the
    // earlier mark's state stays.
    int alarm = kNoAlarm;
    QString title;
    for (const config::CameraEntry& mark : map.marks) {
        const int state = MarkState(m_host, mark.dvrName, mark.channel, &title);
        if (MoreUrgent(state, alarm))
            alarm = state;
    }
    return alarm;
}
