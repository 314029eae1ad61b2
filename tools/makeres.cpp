// makeres RESDIR: draws the program's bitmaps into RESDIR. Run by hand when the art changes;
// the results are committed under res/. makeres --icon SIZE FILE.png draws the desktop icon
// that the package installs. Transparent areas are magenta (255, 0, 255), as the
// image lists that load them expect.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

const QColor kMagenta(255, 0, 255);

QImage Strip(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(kMagenta);
    return image;
}

void Save(const QImage& image, const QString& dir, const QString& name)
{
    const QString path = dir + QLatin1Char('/') + name;
    if (!image.save(path, "BMP"))
        std::fprintf(stderr, "makeres: cannot write %s\n", qPrintable(path));
}

// A small window outline: title bar and body.
void Window(QPainter& p, const QRect& r, const QColor& title)
{
    p.setPen(QColor(40, 40, 40));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.fillRect(QRect(r.left() + 1, r.top() + 1, r.width() - 1, 3), title);
}

QImage Toolbar()
{
    QImage image = Strip(80, 20);
    QPainter p(&image);
    // 1: close all viewers - two windows with a red cross.
    Window(p, QRect(2, 3, 11, 9), QColor(0, 70, 160));
    Window(p, QRect(6, 7, 11, 9), QColor(0, 70, 160));
    p.setPen(QPen(QColor(210, 20, 20), 2));
    p.drawLine(9, 11, 15, 17);
    p.drawLine(15, 11, 9, 17);
    // 2: tile - a 2 x 2 grid of windows.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            Window(p, QRect(21 + col * 9, 2 + row * 8, 8, 7), QColor(0, 70, 160));
    // 3: cascade - three overlapping windows on a diagonal.
    for (int i = 0; i < 3; ++i)
        Window(p, QRect(41 + i * 4, 2 + i * 4, 10, 8), QColor(0, 70, 160));
    // 4: full screen - one window with corner arrows.
    Window(p, QRect(63, 4, 14, 12), QColor(0, 70, 160));
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.drawLine(61, 2, 64, 2);
    p.drawLine(61, 2, 61, 5);
    p.drawLine(78, 17, 75, 17);
    p.drawLine(78, 17, 78, 14);
    return image;
}

// The recorder box every DVR picture shares.
void DvrBox(QPainter& p, int x)
{
    QLinearGradient body(x, 5, x, 16);
    body.setColorAt(0, QColor(120, 125, 135));
    body.setColorAt(1, QColor(60, 63, 70));
    p.setPen(QColor(30, 30, 35));
    p.setBrush(body);
    p.drawRoundedRect(QRect(x + 1, 6, 19, 10), 2, 2);
    p.fillRect(QRect(x + 3, 9, 7, 2), QColor(20, 20, 25)); // disc slot
}

QImage DvrPictures()
{
    QImage image = Strip(66, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // 0: logged in - a lit power lamp.
    DvrBox(p, 0);
    p.fillRect(QRect(16, 9, 2, 2), QColor(60, 220, 60));
    // 1: logging in - three green dots under the box.
    DvrBox(p, 22);
    for (int i = 0; i < 3; ++i)
        p.fillRect(QRect(22 + 6 + i * 4, 17, 2, 2), QColor(40, 200, 40));
    // 2: disconnected - a red cross over the box.
    DvrBox(p, 44);
    p.setPen(QPen(QColor(220, 20, 20), 2));
    p.drawLine(44 + 5, 3, 44 + 16, 18);
    p.drawLine(44 + 16, 3, 44 + 5, 18);
    return image;
}

// A DVR the operator disconnected: the box with a blue pause badge, so it reads as stopped on
// purpose rather than failed (the red cross). A picture of its own after the channel pictures.
QImage DvrHeldPicture()
{
    QImage image = Strip(22, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    DvrBox(p, 0);
    p.setPen(QColor(255, 255, 255));
    p.setBrush(QColor(30, 90, 210));
    p.drawEllipse(QRect(10, 8, 11, 11));
    p.fillRect(QRect(13, 11, 2, 6), QColor(255, 255, 255));
    p.fillRect(QRect(17, 11, 2, 6), QColor(255, 255, 255));
    return image;
}

// A camera body with its lens on the left.
void Camera(QPainter& p, int x, const QColor& body)
{
    p.setPen(body.darker(160));
    p.setBrush(body);
    p.drawRoundedRect(QRect(x + 6, 6, 13, 8), 2, 2);
    p.setBrush(QColor(30, 30, 30));
    p.drawRect(QRect(x + 2, 7, 4, 6));
    p.fillRect(QRect(x + 11, 14, 2, 3), QColor(70, 70, 70)); // mount
    p.fillRect(QRect(x + 8, 17, 8, 1), QColor(70, 70, 70));
}

QImage ChannelPictures()
{
    QImage image = Strip(176, 20);
    QPainter p(&image);
    const QColor bodies[8] = {QColor(60, 180, 60),  QColor(150, 150, 150), QColor(40, 190, 40),
                              QColor(220, 30, 30),  QColor(40, 80, 230),   QColor(240, 220, 30),
                              QColor(250, 140, 20), QColor(80, 80, 80)};
    for (int i = 0; i < 8; ++i)
        Camera(p, i * 22, bodies[i]);
    // State 0 (signal loss): a red cross over the camera.
    p.setPen(QPen(QColor(220, 20, 20), 2));
    p.drawLine(3, 3, 18, 17);
    p.drawLine(18, 3, 3, 17);
    return image;
}

// The map mark: a capsule-shaped camera body with a dark lens block on its left, on a short
// mount, or with a link symbol under it. Drawn four times larger and reduced, so curves are
// smooth; a pixel is kept where the shape covers at least half of it, in the shape's colour,
// and is magenta elsewhere, so no pink fringe shows on the map.
QImage MarkIcon(const QColor& body, bool cross, bool link)
{
    constexpr int kScale = 4;
    QImage big(44 * kScale, 40 * kScale, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    {
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(kScale, kScale);
        const QColor ink = body.darker(260);
        if (link) {
            // Two chain links under the body: the camera's connection.
            p.setPen(QPen(QColor(45, 45, 50), 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(15.5, 30.5, 9, 6), 3, 3);
            p.drawRoundedRect(QRectF(21.5, 30.5, 9, 6), 3, 3);
        } else {
            // The wall mount.
            p.setPen(QPen(QColor(40, 40, 45), 1));
            p.setBrush(QColor(120, 120, 128));
            p.drawRect(QRectF(25, 27, 4, 5));
            p.drawRoundedRect(QRectF(19.5, 31.5, 15, 4), 1.5, 1.5);
        }
        // The body, lit from above.
        QLinearGradient shade(0, 9, 0, 28);
        shade.setColorAt(0, body.lighter(150));
        shade.setColorAt(0.45, body);
        shade.setColorAt(1, body.darker(150));
        p.setPen(QPen(ink, 1.2));
        p.setBrush(shade);
        p.drawRoundedRect(QRectF(12.5, 9.5, 29, 18), 9, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawRoundedRect(QRectF(17, 11.5, 19, 3.5), 1.75, 1.75);
        // The lens block and its glass.
        p.setPen(QPen(QColor(10, 10, 12), 1));
        p.setBrush(QColor(38, 38, 44));
        p.drawRoundedRect(QRectF(3.5, 11.5, 11, 14), 2, 2);
        QRadialGradient glass(QPointF(8, 17.5), 4.5);
        glass.setColorAt(0, QColor(150, 200, 255));
        glass.setColorAt(1, QColor(20, 60, 130));
        p.setPen(QPen(QColor(90, 90, 100), 0.8));
        p.setBrush(glass);
        p.drawEllipse(QPointF(9, 18.5), 3.6, 3.6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(QPointF(7.8, 17.3), 1, 1);
        if (cross) {
            // Signal loss: a red cross at the top left, edged in white to stand out on any map.
            for (const auto& [colour, width] :
                 {std::pair{QColor(255, 255, 255), 4.6}, {QColor(215, 20, 20), 2.6}}) {
                p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(2.5, 1.5), QPointF(11.5, 10.5));
                p.drawLine(QPointF(11.5, 1.5), QPointF(2.5, 10.5));
            }
        }
    }
    const QImage small = big.scaled(44, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    QImage icon(44, 40, QImage::Format_RGB888);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 44; ++x) {
            const QRgb c = small.pixel(x, y);
            icon.setPixelColor(x, y, qAlpha(c) >= 128 ? QColor(qRed(c), qGreen(c), qBlue(c)) : kMagenta);
        }
    }
    return icon;
}

QImage MarkIcons()
{
    QImage image = Strip(352, 40);
    QPainter p(&image);
    const QColor green(40, 180, 60);
    const struct
    {
        QColor body;
        bool cross;
        bool link;
    } icons[8] = {
        {green, true, true},                  // 0: signal loss
        {QColor(160, 160, 165), false, true}, // 1: video disconnected, or no record
        {green, false, false},                // 2: normal
        {QColor(225, 35, 35), false, false},  // 3: red
        {QColor(45, 95, 235), false, false},  // 4: blue
        {QColor(245, 215, 30), false, false}, // 5: yellow
        {QColor(250, 140, 25), false, false}, // 6: orange
        {QColor(85, 85, 90), false, false},   // 7: dark grey
    };
    for (int i = 0; i < 8; ++i)
        p.drawImage(i * 44, 0, MarkIcon(icons[i].body, icons[i].cross, icons[i].link));
    return image;
}

// Background for the live viewer's captions: a dark pattern at the caption size.
QImage Background()
{
    QImage image(352, 240, QImage::Format_RGB888);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 240);
    g.setColorAt(0, QColor(20, 24, 32));
    g.setColorAt(1, QColor(6, 8, 12));
    p.fillRect(image.rect(), g);
    p.setPen(QColor(40, 46, 58));
    for (int x = 0; x < 352; x += 16)
        p.drawLine(x, 0, x, 239);
    for (int y = 0; y < 240; y += 16)
        p.drawLine(0, y, 351, y);
    return image;
}

// Window icon of the live viewer and the application: a camera on a rounded tile, drawn on a
// 32-pixel grid and scaled to `size`.
QImage AppIcon(const QColor& tile, int size = 32)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setBrush(QColor(235, 238, 242));
    p.drawRoundedRect(QRectF(10, 11, 17, 11), 3, 3);
    p.setBrush(QColor(30, 30, 36));
    p.drawRect(QRectF(4, 12, 6, 9));
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(QRectF(21, 13, 3, 3));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The desktop's icon of the program, at one of the sizes the package installs; made at
    // build time.
    if (argc == 4 && std::strcmp(argv[1], "--icon") == 0) {
        const int size = std::atoi(argv[2]);
        if (size < 16 || size > 512 || !AppIcon(QColor(0, 90, 170), size).save(argv[3], "PNG")) {
            std::fprintf(stderr, "makeres: cannot write a %s-pixel icon to %s\n", argv[2], argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeres RESDIR\n       makeres --icon SIZE FILE.png\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    Save(Toolbar(), dir, "toolbar.bmp");
    Save(DvrPictures(), dir, "dvr_states.bmp");
    Save(DvrHeldPicture(), dir, "dvr_held.bmp");
    Save(ChannelPictures(), dir, "channel_states.bmp");
    Save(MarkIcons(), dir, "mark_icons.bmp");
    Save(Background(), dir, "back.bmp");
    AppIcon(QColor(0, 90, 170)).save(dir + "/teskemap.png", "PNG");
    AppIcon(QColor(20, 130, 60)).save(dir + "/liveviewer.png", "PNG");
    return 0;
}
