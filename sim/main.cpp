// dvrsim: simulated DVRs on loopback for trying the client without real recorders.

#include "sim/DemoSite.h"
#include "sim/SimDvr.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <sys/prctl.h>
#include <vector>

namespace {

const char kUsage[] =
    "Usage:\n"
    "  dvrsim demo DIR    Write a demo site into DIR and serve its three DVRs until stopped\n"
    "  dvrsim serve [options]\n"
    "                     Serve one DVR until stopped\n"
    "  dvrsim --help      Show this text\n"
    "\n"
    "demo starts three DVRs on 127.0.0.1, each on free command and live ports chosen by the\n"
    "system, then writes DIR/ini/address.ini (the three DVRs, enabled, with the command ports\n"
    "they got), DIR/ini/map.ini with two floor plans in DIR/maps/, camera marks in\n"
    "DIR/ini/camera.ini and DIR/back.bmp, and serves the DVRs with random channel events.\n"
    "Run the client with DIR as its working directory.\n"
    "\n"
    "serve options:\n"
    "  --address A        address to listen on (127.0.0.1)\n"
    "  --port N           command port (0: any free port, printed at start)\n"
    "  --live-port N      live port (0: any free port)\n"
    "  --account TEXT     user account the DVR accepts (admin)\n"
    "  --password TEXT    its password (1234)\n"
    "  --channels N       channel count, 1 to 16 (4)\n"
    "  --size WxH         picture size, 160x120 to 1920x1080 (352x240)\n"
    "  --fps N            frames per second per channel (25)\n"
    "  --events MS        a random channel event every MS milliseconds (0: none)\n"
    "  --keepalive MS     a keepalive every MS milliseconds (0: none)\n"
    "  --utf16-names      report channel names as UTF-16 entries\n"
    "\n"
    "Both commands run until SIGINT or SIGTERM and then close every connection.\n";

// Blocks SIGINT and SIGTERM in every thread started afterwards; the main thread waits for them.
sigset_t BlockStopSignals()
{
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    // New threads inherit this mask, so it must be set before any thread exists. A SIGINT or
    // SIGTERM then stays pending until the main thread's sigwait takes it, instead of reaching
    // some other thread and ending the process with the default action.
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
    return stopSet;
}

// Starts the DVRs in order and stops at the first one that cannot listen. The DVRs already started
// are destroyed with the vector when it returns.
int Serve(std::vector<sim::SimDvrConfig> configs, const sigset_t& stopSignals)
{
    std::vector<std::unique_ptr<sim::SimDvr>> dvrs;
    for (sim::SimDvrConfig& config : configs) {
        auto dvr = std::make_unique<sim::SimDvr>(config);
        if (!dvr->Start()) {
            // Prints the requested ports, which may be 0 for "any free port", not the ones a
            // successful DVR would report.
            std::fprintf(stderr, "dvrsim: %s can not listen on %s:%u/%u\n", qPrintable(config.name),
                         config.bindAddress.constData(), config.commandPort, config.livePort);
            return 1;
        }
        std::printf("dvrsim: %s on %s command port %u, live port %u\n", qPrintable(config.name),
                    config.bindAddress.constData(), dvr->CommandPort(), dvr->LivePort());
        dvrs.push_back(std::move(dvr));
    }
    // Flushed before blocking, so that a script reading stdout through a pipe sees the printed
    // ports right away.
    std::fflush(stdout);
    int signal = 0;
    // Blocks until one of the blocked stop signals is pending. Which signal it was does not
    // matter.
    sigwait(&stopSignals, &signal);
    std::printf("dvrsim: stopping\n");
    // Destroys every DVR before the process exits, closing their connections.
    dvrs.clear();
    return 0;
}

// Accepts exactly two numeric parts joined by 'x', with inclusive bounds. For example, "160x120"
// passes, while "100x100" and "352x240x1" fail because the latter has three parts. The outputs may
// already be written when the check fails.
bool ParseSize(const QString& text, int& width, int& height)
{
    const QStringList parts = text.split(u'x');
    bool okWidth = false;
    bool okHeight = false;
    if (parts.size() == 2) {
        width = parts[0].toInt(&okWidth);
        height = parts[1].toInt(&okHeight);
    }
    return okWidth && okHeight && width >= 160 && height >= 120 && width <= 1920 && height <= 1080;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come first, before QGuiApplication or any DVR starts a thread.
    const sigset_t stopSignals = BlockStopSignals();
    // Goes with whoever started it (a test that died, a script that was killed), so that no
    // orphan keeps the demo ports.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Floor plans are drawn with text; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created only after QT_QPA_PLATFORM is set, because the platform plugin is picked when the
    // application is constructed.
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("demo or serve"));
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("demo site folder"));
    const QCommandLineOption address(QStringLiteral("address"), QString(), QStringLiteral("A"),
                                     QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"),
                                  QStringLiteral("0"));
    const QCommandLineOption livePort(QStringLiteral("live-port"), QString(), QStringLiteral("N"),
                                      QStringLiteral("0"));
    const QCommandLineOption account(QStringLiteral("account"), QString(), QStringLiteral("TEXT"),
                                     QStringLiteral("admin"));
    const QCommandLineOption password(QStringLiteral("password"), QString(), QStringLiteral("TEXT"),
                                      QStringLiteral("1234"));
    const QCommandLineOption channels(QStringLiteral("channels"), QString(), QStringLiteral("N"),
                                      QStringLiteral("4"));
    const QCommandLineOption size(QStringLiteral("size"), QString(), QStringLiteral("WxH"),
                                  QStringLiteral("352x240"));
    const QCommandLineOption fps(QStringLiteral("fps"), QString(), QStringLiteral("N"), QStringLiteral("25"));
    const QCommandLineOption events(QStringLiteral("events"), QString(), QStringLiteral("MS"),
                                    QStringLiteral("0"));
    const QCommandLineOption keepalive(QStringLiteral("keepalive"), QString(), QStringLiteral("MS"),
                                       QStringLiteral("0"));
    const QCommandLineOption utf16(QStringLiteral("utf16-names"));
    parser.addOptions(
        {address, port, livePort, account, password, channels, size, fps, events, keepalive, utf16});

    const QStringList arguments = app.arguments();
    // Looked for before parsing so that kUsage is printed rather than the parser's generated help.
    // The flag counts anywhere on the command line.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // An unknown option or an option missing its value ends with exit code 2 and the usage text.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "dvrsim: %s\n\n%s", qPrintable(parser.errorText()), kUsage);
        return 2;
    }
    const QStringList positional = parser.positionalArguments();
    // demo needs exactly the command and DIR. Any other count falls through to the usage text.
    if (positional.size() == 2 && positional[0] == QStringLiteral("demo")) {
        std::vector<sim::SimDvrConfig> dvrs = sim::DemoSite::Dvrs();
        // Listen first: once address.ini appears, the DVRs it names answer, on the ports they got.
        std::vector<std::unique_ptr<sim::SimDvr>> running;
        for (sim::SimDvrConfig& config : dvrs) {
            auto dvr = std::make_unique<sim::SimDvr>(config);
            if (!dvr->Start()) {
                std::fprintf(stderr, "dvrsim: %s can not listen on 127.0.0.1\n", qPrintable(config.name));
                return 1;
            }
            // The system-chosen ports replace the configured ones, so that Write records the ports
            // the DVRs really listen on.
            config.commandPort = dvr->CommandPort();
            config.livePort = dvr->LivePort();
            std::printf("dvrsim: %s on 127.0.0.1 command port %u, live port %u\n", qPrintable(config.name),
                        dvr->CommandPort(), dvr->LivePort());
            running.push_back(std::move(dvr));
        }
        QString error;
        // A relative DIR is resolved against the current working directory.
        if (!sim::DemoSite::Write(QDir(positional[1]).absolutePath(), dvrs, &error)) {
            std::fprintf(stderr, "dvrsim: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("dvrsim: demo site written to %s; serving until stopped\n",
                    qPrintable(QDir::currentPath()));
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::printf("dvrsim: stopping\n");
        // Returning destroys the running DVRs, which closes their connections.
        return 0;
    }
    if (positional.size() == 1 && positional[0] == QStringLiteral("serve")) {
        sim::SimDvrConfig config;
        config.bindAddress = parser.value(address).toLatin1();
        // Text that is not a number converts to 0, which means any free port.
        config.commandPort = static_cast<std::uint16_t>(parser.value(port).toUInt());
        config.livePort = static_cast<std::uint16_t>(parser.value(livePort).toUInt());
        config.userAccount = parser.value(account).toLocal8Bit();
        config.userPassword = parser.value(password).toLocal8Bit();
        // Invalid text gives 0 and is raised to 1. A value such as 20 is lowered to 16.
        config.channelCount = std::clamp(parser.value(channels).toInt(), 1, 16);
        if (!ParseSize(parser.value(size), config.width, config.height)) {
            std::fprintf(stderr, "dvrsim: --size must be WxH within 160x120 and 1920x1080\n");
            return 2;
        }
        // The frame rate is kept within 1 to 60, so 0 or non-numeric text becomes 1.
        config.frameRate = std::clamp(parser.value(fps).toInt(), 1, 60);
        // Negative or non-numeric values become 0, meaning no events. The keepalive interval below
        // is treated the same way.
        config.randomEventMs = std::max(0, parser.value(events).toInt());
        config.keepaliveMs = std::max(0, parser.value(keepalive).toInt());
        config.utf16Names = parser.isSet(utf16);
        return Serve({config}, stopSignals);
    }
    // Any other command, or a wrong argument count, prints the usage text to stderr and exits with
    // 2.
    std::fputs(kUsage, stderr);
    return 2;
}
