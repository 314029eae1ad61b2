#pragma once

#include "config/CameraEntry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

class IMapHost;

// The marks of every map that has a tab and the most urgent alarm among each map's marks, so a
// tab can show an alarm on a map that is not shown. camera.ini is read by Read alone, when the
// marks may have changed; a DVR's report only looks at the records again (through the host).
//
// Threads: UI thread only. Nothing here waits or opens a viewer, so it may run inside a call
// served for another thread.
class MapMarkStates
{
public:
    static constexpr int kNoAlarm = -1;

    // host may be null: no DVR has a record.
    explicit MapMarkStates(IMapHost* host) : m_host(host) {}

    // A mark's state and title as its DVR's record gives them. A DVR without a record that has
    // logged in has no state of its own yet: 1 (disconnected) and no title, never the flag
    // word of a record still connecting.
    static int MarkState(IMapHost* host, const QString& dvrName, int channel, QString* title);

    // Whether state a is a more urgent alarm than b. Alarms are states 3 to 7, ranked as the
    // flag word decides a channel's state (0x10, 0x08, 0x20, 0x40, 0x80: 4, 3, 5, 6, 7): a
    // flag that hides the others there is the one the operator must see first here too.
    // Anything else is no alarm and less urgent than every alarm.
    static bool MoreUrgent(int a, int b);

    // Reads the marks of these maps (names as they are looked up) from camera.ini and works out
    // each map's alarm.
    void Read(const QStringList& maps);
    int MapCount() const { return static_cast<int>(m_maps.size()); }
    const QList<config::CameraEntry>& Marks(int map) const { return m_maps[map].marks; }
    // The map's most urgent alarm state (3 to 7), or kNoAlarm.
    int Alarm(int map) const { return m_maps[map].alarm; }

    // The DVR's record reported (a channel's event, a login, a loss): the alarms of the maps
    // with a mark of that DVR channel (channel < 0: of any of its channels) are worked out
    // again. True when one of them changed.
    bool Follow(const QString& dvrName, int channel);

private:
    struct Map
    {
        QList<config::CameraEntry> marks;
        int alarm = kNoAlarm;
    };
    int WorkOutAlarm(const Map& map) const;

    IMapHost* m_host;
    std::vector<Map> m_maps;
};
