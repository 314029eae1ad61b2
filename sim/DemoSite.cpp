/*
 * Builds the demo site: three DVR configs, and a working directory the client reads. Two floor
 * plans live in function-local tables of rooms in per-mille, which DrawFloorPlan paints into
 * pictures, and camera marks tie a plan, a DVR index and a channel to a point on it. Write clears
 * the ini files the demo wrote before, then saves the maps, the map and camera sections and
 * back.bmp. Last, it builds address.ini in a staging folder and renames it into place, so its
 * presence marks a finished site. Write works by changing the working directory, and each config
 * path it uses is taken in whichever directory is current.
 */
#include "DemoSite.h"

#include "config/CameraEntry.h"
#include "config/IniFile.h"
#include "config/IniStore.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <cstdio>

namespace sim {
namespace {

// rect holds x, y, width and height in the order QRectF takes them; DrawFloorPlan's at() turns
// them into pixels.
struct Room
{
    QRectF rect; // in per-mille of the plan
    const char* name;
};

// One floor plan: map is its section name in map.ini and camera.ini, image the BMP name under the
// maps folder, description the map.ini text, and title the heading drawn on the picture.
struct Plan
{
    const char* map;
    const char* image;
    const char* description;
    const char* title;
    std::vector<Room> rooms;
};

const std::vector<Plan>& Plans()
{
    // Built once on first call, as a function-local static, so Write and DrawFloorPlan index the
    // same table; a plan's index is its position here, 0 being the ground floor.
    static const std::vector<Plan> plans = {
        {"Ground Floor",
         "ground_floor.bmp",
         "Entrance, lobby, offices and the parking access",
         "GROUND FLOOR",
         {{{40, 80, 300, 380}, "Lobby"},
          {{340, 80, 260, 240}, "Reception"},
          {{600, 80, 360, 240}, "Office A"},
          {{340, 320, 620, 140}, "Corridor"},
          {{40, 460, 300, 280}, "Stairs / Lift"},
          {{340, 460, 300, 280}, "Meeting Room"},
          {{640, 460, 320, 280}, "Parking Access"}}},
        {"First Floor",
         "first_floor.bmp",
         "Warehouse floor with loading dock",
         "FIRST FLOOR",
         {{{40, 80, 560, 460}, "Warehouse"},
          {{600, 80, 360, 220}, "Loading Dock"},
          {{600, 300, 360, 240}, "Packing"},
          {{40, 540, 300, 200}, "Stairs / Lift"},
          {{340, 540, 620, 200}, "Server Room"}}},
    };
    return plans;
}

// Camera marks: map index, DVR index, channel, position in per-mille.
struct Mark
{
    // plan indexes Plans(); dvr indexes the dvrs vector handed to Write, not Dvrs() itself.
    int plan;
    int dvr;
    int channel;
    int x;
    int y;
};

const std::vector<Mark>& Marks()
{
    // Write skips a mark whose DVR index is past the vector it was given. Example: {0, 1, 6, 150,
    // 620} puts the Warehouse DVR's channel 6, named Stairs, on the ground floor plan.
    static const std::vector<Mark> marks = {
        {0, 0, 0, 110, 160}, {0, 0, 1, 470, 150}, {0, 0, 2, 780, 170}, {0, 0, 3, 600, 390},
        {0, 2, 0, 800, 560}, {0, 2, 1, 900, 700}, {0, 1, 6, 150, 620}, {1, 1, 0, 120, 150},
        {1, 1, 1, 500, 150}, {1, 1, 2, 300, 460}, {1, 1, 3, 760, 150}, {1, 1, 4, 880, 420},
        {1, 1, 5, 520, 650},
    };
    return marks;
}

// Uses WriteText's default key matching; the marks loop calls WriteText itself to ask for
// KeyMatch::Exact.
void WriteIni(config::IniFile file, const QString& section, const QString& key, const QString& value)
{
    config::WriteText(file, section, key, value);
}

// Stores the reason only when the caller passed somewhere to put it, and returns false so each
// failure path is a single return statement.
bool Fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

std::vector<SimDvrConfig> DemoSite::Dvrs()
{
    // The arrays below line up by index: DVR i takes entry i of names, accounts, passwords and
    // channels.
    std::vector<SimDvrConfig> dvrs(3);
    const char* names[] = {"Lobby DVR", "Warehouse DVR", "Parking DVR"};
    const char* accounts[] = {"admin", "manager", "guard"};
    const char* passwords[] = {"lobby1234", "store5678", "park9012"};
    const QStringList channels[] = {
        {"Entrance", "Reception", "Office A", "Corridor"},
        {"Aisle 1", "Aisle 2", "Aisle 3", "Dock Door", "Packing", "Server Room", "Stairs", "Roof"},
        {"Gate", "Ramp", "Level -1", "Level -2"},
    };
    for (int i = 0; i < 3; ++i) {
        SimDvrConfig& dvr = dvrs[static_cast<std::size_t>(i)];
        dvr.name = QString::fromLatin1(names[i]);
        dvr.userAccount = accounts[i];
        dvr.userPassword = passwords[i];
        // Each DVR gets its own key, one apart from the next: DVR 0 ends in 00, DVR 2 in 02.
        dvr.linkKey = 0x5EED0100u + static_cast<std::uint32_t>(i);
        dvr.channelNames = channels[i];
        // The count follows the names, giving 4, 8 and 4 channels.
        dvr.channelCount = static_cast<int>(channels[i].size());
        dvr.utf16Names = i == 1; // one DVR reports its names as UTF-16 entries
        dvr.keepaliveMs = 10000;
        // Staggered so the three DVRs do not fire together: 4000, 5500 and 7000 ms.
        dvr.randomEventMs = 4000 + 1500 * i;
        dvr.frameRate = 25;
    }
    // The roof camera has lost its signal; the parking DVR's last camera is disconnected.
    dvrs[1].maskB = 1u << 7;
    // Bit 3 is the fourth channel, Level -2; bit 7 above is the Warehouse DVR's eighth, Roof.
    dvrs[2].maskA = 1u << 3;
    return dvrs;
}

QImage DemoSite::DrawFloorPlan(int index, int width, int height)
{
    // at() throws std::out_of_range for any index other than 0 or 1.
    const Plan& plan = Plans().at(static_cast<std::size_t>(index));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(246, 244, 238));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rooms are given in per-mille of a plan area from (40, 80) to (960, 740); the drawing
    // stretches that area over the picture below the title.
    const auto at = [&](const QRectF& r) {
        // The 660 per-mille of plan height fill 850 of the picture, from 100 (below the title
        // band) to 950. Example at 1024 x 768: Lobby {40, 80, 300, 380} becomes x 40.96, y 76.8,
        // width 307.2 and height about 375.9.
        const double sy = 850.0 / 660.0;
        return QRectF(r.x() * width / 1000.0, (100 + (r.y() - 80) * sy) * height / 1000.0,
                      r.width() * width / 1000.0, r.height() * sy * height / 1000.0);
    };
    // Integer division: 1024 / 220 is 4, so walls are 4 px; any picture under 880 px wide gets the
    // floor of 3.
    const double wall = std::max(3, width / 220);

    // A light grid, as on a surveyor's plan.
    painter.setPen(QPen(QColor(225, 222, 214), 1));
    for (int x = 0; x < width; x += 32)
        painter.drawLine(x, 0, x, height);
    for (int y = 0; y < height; y += 32)
        painter.drawLine(0, y, width, y);

    QFont label(QStringLiteral("DejaVu Sans"));
    // At 768 px high this gives a 19 px label and a 32 px title; small pictures keep at least 10
    // and 12 px.
    label.setPixelSize(std::max(10, height / 40));
    QFont title = label;
    title.setBold(true);
    title.setPixelSize(std::max(12, height / 24));

    const QColor ink(60, 60, 70);
    const QColor furniture(200, 196, 186);
    // Each room is filled plain first, hiding the grid inside it, then gets furniture chosen by
    // its name, then its wall on top.
    for (const Room& room : plan.rooms) {
        const QRectF r = at(room.rect);
        painter.fillRect(r, QColor(255, 255, 252));
        const QString name = QString::fromLatin1(room.name);
        painter.setPen(QPen(furniture.darker(130), 1));
        painter.setBrush(furniture);
        // Furniture scales with the room's shorter side: one unit is an eighth of it.
        const double unit = std::min(r.width(), r.height()) / 8;
        if (name.startsWith(QStringLiteral("Office")) || name == QStringLiteral("Reception")) {
            for (int i = 0; i < 3; ++i)
                painter.drawRect(
                    QRectF(r.left() + unit * (1 + 2.2 * i), r.top() + unit * 3, unit * 1.6, unit));
        } else if (name == QStringLiteral("Meeting Room")) {
            painter.drawRoundedRect(
                QRectF(r.center().x() - unit * 2, r.center().y() - unit, unit * 4, unit * 2), 6, 6);
        } else if (name == QStringLiteral("Parking Access")) {
            for (int i = 0; i < 3; ++i)
                painter.drawRoundedRect(
                    QRectF(r.left() + unit * (0.8 + 2.4 * i), r.top() + unit * 3.5, unit * 1.6, unit * 3.2),
                    5, 5);
        } else if (name == QStringLiteral("Warehouse") || name == QStringLiteral("Packing")) {
            for (int i = 0; i < 4; ++i)
                painter.drawRect(QRectF(r.left() + unit * 1.2, r.top() + unit * (2 + 1.4 * i),
                                        r.width() - unit * 2.4, unit * 0.6));
        } else if (name == QStringLiteral("Server Room")) {
            for (int i = 0; i < 6; ++i)
                painter.drawRect(
                    QRectF(r.left() + unit * (2 + 1.4 * i), r.top() + unit * 3, unit, unit * 2.5));
        } else if (name.startsWith(QStringLiteral("Stairs"))) {
            // The stairs are eight lines, so nothing needs filling.
            painter.setBrush(Qt::NoBrush);
            for (int i = 0; i < 8; ++i)
                painter.drawLine(QPointF(r.left() + unit * 2, r.top() + unit * (2 + 0.6 * i)),
                                 QPointF(r.left() + unit * 5, r.top() + unit * (2 + 0.6 * i)));
        }
        // The brush is cleared so drawRect outlines the room without painting over its furniture.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ink, wall));
        painter.drawRect(r);
    }
    // Doors after the walls, so their gaps stay open: one in each room's lower wall.
    for (const Room& room : plan.rooms) {
        // Rooms reaching the plan's bottom edge at 740 get no door; on the ground floor that
        // leaves Lobby, Reception, Office A and Corridor.
        if (room.rect.bottom() >= 740)
            continue; // the outer wall stays closed
        const QRectF r = at(room.rect);
        // A door is 22 percent of the room's shorter side, its hinge 15 percent along the lower
        // wall.
        const double door = std::min(r.width(), r.height()) * 0.22;
        const QPointF hinge(r.left() + r.width() * 0.15, r.bottom());
        // A stroke in the room colour, 2 px wider than the wall, cuts the gap; FlatCap stops it
        // spilling past the door width.
        painter.setPen(QPen(QColor(255, 255, 252), wall + 2, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(hinge, hinge + QPointF(door, 0));
        painter.setPen(QPen(QColor(140, 140, 150), 1, Qt::DashLine));
        // Angles are in sixteenths of a degree: a quarter circle around the hinge, from the gap's
        // far end up to the tip of the open leaf.
        painter.drawArc(QRectF(hinge.x() - door, hinge.y() - door, 2 * door, 2 * door), 0, 90 * 16);
        painter.setPen(QPen(ink, 2));
        // The leaf is drawn standing open, straight up from the hinge.
        painter.drawLine(hinge, hinge - QPointF(0, door));
    }
    painter.setFont(label);
    painter.setPen(QColor(70, 70, 90));
    // Labels come after walls and doors so nothing covers them; the text box is inset 8 px at the
    // left and 6 px on the other sides.
    for (const Room& room : plan.rooms)
        painter.drawText(at(room.rect).adjusted(8, 6, -6, -6), Qt::AlignTop | Qt::AlignLeft,
                         QString::fromLatin1(room.name));

    // Outer wall and the title block.
    painter.setPen(QPen(QColor(30, 30, 40), wall * 2));
    // Drawn over the rooms at twice the wall width, around the whole 920 x 660 plan area.
    painter.drawRect(at({40, 80, 920, 660}));
    painter.setFont(title);
    painter.setPen(QColor(30, 30, 40));
    // The title is centred in the top 9 percent of the picture; the scale line sits right-aligned
    // in the bottom 4.5 percent.
    painter.drawText(QRectF(0, 0, width, height * 0.09), Qt::AlignCenter, QString::fromLatin1(plan.title));
    painter.setFont(label);
    painter.drawText(QRectF(0, height * 0.955, width - 12, height * 0.045), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Scale 1:200   N \u2191"));
    return image;
}

bool DemoSite::Write(const QString& dir, const std::vector<SimDvrConfig>& dvrs, QString* error)
{
    // From here on Write works inside dir, and every ini and map path below is taken relative to
    // it.
    if (!QDir().mkpath(dir) || !QDir::setCurrent(dir))
        return Fail(error, QStringLiteral("can not use the folder %1").arg(dir));
    if (!config::EnsureFolders())
        return Fail(error, QStringLiteral("can not make the ini and maps folders in %1").arg(dir));

    // What the demo wrote before goes, so the site matches the DVRs that serve it. The old
    // address book goes first: while it is absent the site is being written, once it is back
    // the site is complete.
    for (config::IniFile file : {config::IniFile::Address, config::IniFile::Map, config::IniFile::Camera})
        if (QFile::exists(config::IniPath(file)) && !QFile::remove(config::IniPath(file)))
            return Fail(error, QStringLiteral("can not remove %1").arg(config::IniPath(file)));

    // Plan i is drawn at the default 1024 x 768 and saved as its own image.
    for (std::size_t i = 0; i < Plans().size(); ++i) {
        const Plan& plan = Plans()[i];
        const QString image = QDir(config::MapsFolder()).filePath(QString::fromLatin1(plan.image));
        if (!DrawFloorPlan(static_cast<int>(i)).save(image, "BMP"))
            return Fail(error, QStringLiteral("can not write %1").arg(image));
        const QString map = QString::fromLatin1(plan.map);
        WriteIni(config::IniFile::Map, map, QStringLiteral("ENABLED"), QStringLiteral("1"));
        WriteIni(config::IniFile::Map, map, QStringLiteral("IMAGE"), QString::fromLatin1(plan.image));
        WriteIni(config::IniFile::Map, map, QStringLiteral("DESCRIPTION"),
                 QString::fromLatin1(plan.description));
    }
    for (const Mark& mark : Marks()) {
        if (mark.dvr >= static_cast<int>(dvrs.size()))
            continue;
        config::WriteText(
            config::IniFile::Camera, QString::fromLatin1(Plans()[static_cast<std::size_t>(mark.plan)].map),
            config::CameraEntry::Key(dvrs[static_cast<std::size_t>(mark.dvr)].name, mark.channel),
            config::CameraEntry::Value(mark.x, mark.y), config::KeyMatch::Exact);
    }

    // QFile::copy fails when the destination exists, so the old file goes first; a failed remove
    // surfaces as a failed copy.
    QFile::remove(QStringLiteral("back.bmp"));
    if (!QFile::copy(QStringLiteral(":/res/back.bmp"), QStringLiteral("back.bmp")))
        return Fail(error, QStringLiteral("can not write back.bmp"));
    // A copy from a Qt resource comes out read-only; owner write is given back so the next run can
    // remove it.
    QFile::setPermissions(QStringLiteral("back.bmp"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    // The address book is made in a side folder of this writer's own (another demo may be
    // writing the same site) and moved into place in one step.
    const QString site = QDir::currentPath();
    // Inside the site the staging folder shares its filesystem, which rename() needs to move a
    // file in one step; XXXXXX gives each writer its own folder.
    QTemporaryDir staging(QDir(site).filePath(QStringLiteral(".demo-staging-XXXXXX")));
    // EnsureFolders makes the ini folder inside staging so address.ini can be written there. On
    // failure the site is made current again before returning.
    if (!staging.isValid() || !QDir::setCurrent(staging.path()) || !config::EnsureFolders()) {
        QDir::setCurrent(site);
        return Fail(error, QStringLiteral("can not make a staging folder in %1").arg(site));
    }
    // One section per DVR, named after it; PORT is whatever commandPort holds now, so a Write
    // after Start records the port each DVR got.
    for (const SimDvrConfig& dvr : dvrs) {
        WriteIni(config::IniFile::Address, dvr.name, QStringLiteral("ENABLED"), QStringLiteral("1"));
        WriteIni(config::IniFile::Address, dvr.name, QStringLiteral("IP"),
                 QString::fromLatin1(dvr.bindAddress));
        WriteIni(config::IniFile::Address, dvr.name, QStringLiteral("PORT"),
                 QString::number(dvr.commandPort));
        WriteIni(config::IniFile::Address, dvr.name, QStringLiteral("DESCRIPTION"),
                 QStringLiteral("Simulated %1, %2 channels")
                     .arg(dvr.name, QString::number(dvr.channelNames.size())));
        WriteIni(config::IniFile::Address, dvr.name, QStringLiteral("ACCOUNT"),
                 QString::fromLatin1(dvr.userAccount));
        WriteIni(config::IniFile::Address, dvr.name, QStringLiteral("PASSWORD"),
                 QString::fromLatin1(dvr.userPassword));
    }
    // IniPath is read once with the staging folder current and once back at the site, giving the
    // two ends of the move.
    const QString staged = config::IniPath(config::IniFile::Address);
    QDir::setCurrent(site);
    const QString target = config::IniPath(config::IniFile::Address);
    // rename() replaces the old book in one step: a reader sees the old one or the new one.
    const bool moved =
        std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) == 0;
    // The staging folder is removed whether or not the move worked, so a failed Write leaves no
    // staged book behind.
    staging.remove();
    if (!moved)
        return Fail(error, QStringLiteral("can not write %1").arg(target));
    return true;
}

} // namespace sim
