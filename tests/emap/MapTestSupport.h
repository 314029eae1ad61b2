#pragma once

#include "config/IniFile.h"
#include "dvrlist/IChannelDropTarget.h"
#include "emap/IMapHost.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class CDlgDVRList;
class CDlgMapViewer;
class CMainView;
struct CameraMark;

namespace maptest {

// The window around the map as the tests play it: records calls, holds DVR channel states by
// exact name and writes marks through the DVR list page as the main frame does.
class FakeMapHost : public IMapHost
{
public:
    struct Request
    {
        QString dvrName;
        int channel;
        QPoint point;
        bool byEvent;
    };
    struct Dvr
    {
        std::vector<std::uint32_t> flags;
        QStringList titles;
    };

    void OpenViewerAtMark(const QString& dvrName, int channel, QPoint pagePoint, bool byEvent) override
    {
        opened.push_back({dvrName, channel, pagePoint, byEvent});
    }
    void CloseViewerOfMark(const QString& dvrName, int channel) override
    {
        closed.push_back({dvrName, channel, QPoint(), false});
    }
    void CloseAllViewers() override
    {
        ++closeAllCount;
        if (whileClosingAll)
            whileClosingAll();
    }
    bool FindDvrChannel(const QString& dvrName, int channel, std::uint32_t* flags,
                        QString* title) const override;
    bool KeepMapAspect() const override { return keepAspect; }
    bool PopupOnEvent() const override { return popup; }
    void DropChannelOnMap(const QString& mapName, int x, int y) override;
    void MoveCameraMark(int x, int y, int channel, const QString& dvrName, const QString& mapName) override;

    std::vector<Request> opened;
    std::vector<Request> closed;
    int closeAllCount = 0;
    // Runs inside CloseAllViewers, as calls served while viewers close do.
    std::function<void()> whileClosingAll;
    std::map<QString, Dvr> dvrs;
    bool keepAspect = false;
    bool popup = false;
    CDlgDVRList* list = nullptr;
};

// A map the DVR list page is not asked about: it counts how often it is told to read its marks.
struct CountingDropTarget : IChannelDropTarget
{
    void BeginChannelDrop() override {}
    void ReloadMarks() override { ++reloads; }
    int reloads = 0;
};

// Writes a map of the working directory: its map.ini section and its bitmap in maps/.
void WriteMap(const QString& name, const QString& imageFile, const QImage& image, bool enabled = true);
// A recognisable plan: a light ground with a dark frame and a grid.
QImage PlanImage(int width, int height);

// camera.ini as a test sees it, apart from the program's own key building and lookups: a mark is
// written under the key "DVR|channel" matched exactly, and read from the file's bytes.
void WriteMark(const QString& map, const QString& dvr, int channel, int x, int y);
// The value of the first entry whose key is exactly "DVR|channel" in the map's section of the
// UTF-8 camera.ini, or a null string.
QString ReadMark(const QString& map, const QString& dvr, int channel);
// The entry lines of the map's section in the UTF-8 camera.ini as they stand, without blanks
// around them; empty when the file or section is missing.
QStringList MarkLines(const QString& map);
// Replaces an INI file with these bytes.
void PutIni(config::IniFile file, const QByteArray& bytes);

// A DVR event's change of the channel, queued as its receive thread queues it, and the wait until
// the view has shown it: mark, tabs and the viewer asked for. Sets the view's shown listener.
bool ShowEvent(CMainView& view, const QString& dvr, int channel);

// The page's mark of that DVR channel, or null.
const CameraMark* FindMark(const CDlgMapViewer& page, const QString& dvr, int channel);

// The icon of a state as the resource strip holds it.
QImage MarkIcon(int state);
// True when the picture shows the icon with its top-left corner at the point (magenta pixels
// of the icon are not compared).
bool ShowsIcon(const QImage& picture, QPoint topLeft, const QImage& icon);

} // namespace maptest
