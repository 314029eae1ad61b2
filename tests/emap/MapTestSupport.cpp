/*
 * Helpers for the map tests: they write map and camera-mark entries into the ini files, draw a
 * plain grid plan, read a map's mark lines back from the camera ini, cut mark icons from the
 * resource strip and look for them in grabbed pictures. FakeMapHost answers channel lookups from
 * its own dvrs table and passes drops and moves on to its list only when one is set. ShowEvent
 * queues one channel change and waits until the view reports that channel shown.
 */
#include "MapTestSupport.h"

#include "config/IniFile.h"
#include "config/IniStore.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "res/ResourcePaths.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>

namespace maptest {

bool FakeMapHost::FindDvrChannel(const QString& dvrName, int channel, std::uint32_t* flags,
                                 QString* title) const
{
    // An unknown DVR returns false and leaves both outputs untouched; a known DVR always returns
    // true.
    const auto it = dvrs.find(dvrName);
    if (it == dvrs.end())
        return false;
    const Dvr& dvr = it->second;
    // A channel out of range still counts as found, with flags 0 and an empty title; channel 5 of
    // a DVR holding four flags gives 0.
    const bool inside = channel >= 0 && channel < static_cast<int>(dvr.flags.size());
    *flags = inside ? dvr.flags[static_cast<std::size_t>(channel)] : 0;
    *title = channel >= 0 && channel < dvr.titles.size() ? dvr.titles[channel] : QString();
    return true;
}

void FakeMapHost::DropChannelOnMap(const QString& mapName, int x, int y)
{
    // Without a list the drop is ignored.
    if (list)
        list->DropChannelOnMap(mapName, x, y);
}

void FakeMapHost::MoveCameraMark(int x, int y, int channel, const QString& dvrName, const QString& mapName)
{
    if (list)
        list->MoveCameraMark(x, y, channel, dvrName, mapName);
}

void WriteMap(const QString& name, const QString& imageFile, const QImage& image, bool enabled)
{
    config::EnsureFolders();
    // A null image writes no bitmap, but the three ini entries are still written.
    if (!image.isNull())
        image.save(QDir(config::MapsFolder()).filePath(imageFile), "BMP");
    config::WriteText(config::IniFile::Map, name, QStringLiteral("ENABLED"),
                      enabled ? QStringLiteral("1") : QStringLiteral("0"));
    config::WriteText(config::IniFile::Map, name, QStringLiteral("IMAGE"), imageFile);
    config::WriteText(config::IniFile::Map, name, QStringLiteral("DESCRIPTION"), name);
}

QImage PlanImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(240, 236, 220));
    QPainter painter(&image);
    painter.setPen(QColor(170, 170, 180));
    for (int x = 0; x < width; x += 40)
        painter.drawLine(x, 0, x, height);
    for (int y = 0; y < height; y += 40)
        painter.drawLine(0, y, width, y);
    painter.setPen(QPen(QColor(40, 40, 60), 4));
    painter.drawRect(QRect(2, 2, width - 4, height - 4));
    return image;
}

void WriteMark(const QString& map, const QString& dvr, int channel, int x, int y)
{
    // Key "dvr|channel", value "x|y|-1|-1": WriteMark("Hall", "Gate", 2, 300, 400) puts
    // Gate|2=300|400|-1|-1 under [Hall].
    config::WriteText(config::IniFile::Camera, map, dvr + QLatin1Char('|') + QString::number(channel),
                      QString::number(x) + QLatin1Char('|') + QString::number(y) + QStringLiteral("|-1|-1"),
                      config::KeyMatch::Exact);
}

QStringList MarkLines(const QString& map)
{
    QFile file(config::IniPath(config::IniFile::Camera));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // A leading byte order mark is dropped; otherwise a wanted section on the file's first line
    // would not match.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines;
    bool inSection = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Reading stops at the next header after the wanted section, so only its first
            // occurrence is returned; blank and ';' lines are skipped.
            if (inSection)
                break;
            inSection = line == QLatin1Char('[') + map + QLatin1Char(']');
        } else if (inSection && !line.isEmpty() && !line.startsWith(QLatin1Char(';'))) {
            lines << line;
        }
    }
    return lines;
}

QString ReadMark(const QString& map, const QString& dvr, int channel)
{
    const QString key = dvr + QLatin1Char('|') + QString::number(channel);
    for (const QString& line : MarkLines(map)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Only the trimmed text before the first '=' is compared, and the first match wins; an
        // empty string means no such key.
        if (equals >= 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return QString();
}

void PutIni(config::IniFile file, const QByteArray& bytes)
{
    config::EnsureFolders();
    QFile out(config::IniPath(file));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(bytes);
}

QImage MarkIcon(int state)
{
    const QImage strip(QString::fromLatin1(res::kMarkIcons));
    // Each state's icon is a 44x40 cell at x = state * 44, so state 3 starts at x 132.
    return strip.copy(state * 44, 0, 44, 40).convertToFormat(QImage::Format_RGB32);
}

bool ShowsIcon(const QImage& picture, QPoint topLeft, const QImage& icon)
{
    const QImage shown = picture.convertToFormat(QImage::Format_RGB32);
    int compared = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb want = icon.pixel(x, y);
            // Magenta is the strip's background and is skipped; any other pixel that lies outside
            // the picture or differs fails at once.
            if (qRed(want) == 255 && qGreen(want) == 0 && qBlue(want) == 255)
                continue;
            const QPoint at = topLeft + QPoint(x, y);
            if (!shown.rect().contains(at) || shown.pixel(at) != want)
                return false;
            ++compared;
        }
    }
    // An icon of nothing but magenta compares no pixel and gives false.
    return compared > 0;
}

bool ShowEvent(CMainView& view, const QString& dvr, int channel)
{
    // The listener is told inside the frame's showing, and the viewers are asked before the
    // showing returns to the event loop, so the wait ends after both.
    bool shown = false;
    view.SetChannelShownListener(
        [&](const QString& name, int changed, int) { shown = shown || (name == dvr && changed == channel); });
    view.QueueChannelChange(dvr, channel);
    const bool done = testsupport::WaitFor([&] { return shown; });
    // The listener captures this function's locals by reference, so it is removed before they go.
    view.SetChannelShownListener(nullptr);
    return done;
}

const CameraMark* FindMark(const CDlgMapViewer& page, const QString& dvr, int channel)
{
    // The first match is returned as a pointer into the list that Marks() returns; null when no
    // mark has that DVR and channel.
    for (const CameraMark& mark : page.Marks())
        if (mark.dvrName == dvr && mark.channel == channel)
            return &mark;
    return nullptr;
}

} // namespace maptest
