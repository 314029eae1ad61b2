// screenshot FILE.png [X Y WIDTH HEIGHT]: grabs the whole screen of $DISPLAY, or the given
// part of it (a window's area, say, from xdotool getwindowgeometry).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: screenshot FILE.png [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    int x = 0, y = 0, width = -1, height = -1;
    if (argc == 6) {
        x = std::atoi(argv[2]);
        y = std::atoi(argv[3]);
        width = std::atoi(argv[4]);
        height = std::atoi(argv[5]);
        if (width <= 0 || height <= 0) {
            std::fprintf(stderr, "screenshot: the part to grab is empty\n");
            return 2;
        }
    }
    if (!screen || !screen->grabWindow(0, x, y, width, height).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "screenshot: could not grab or save\n");
        return 1;
    }
    return 0;
}
