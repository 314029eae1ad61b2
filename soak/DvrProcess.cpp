/*
 * Runs the simulated DVRs in a forked child and talks to it in newline-ended text lines over a
 * Unix socket pair. Start forks and waits for the child's ready line. Each request then goes
 * through Ask, which sends one command and reads one reply. Stop sends quit and reaps the child.
 * The child serves commands until quit or a closed socket.
 */
#include "DvrProcess.h"

#include "DvrFlapper.h"
#include "sim/SimDvr.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace soak {
namespace {

// Starting up encodes every channel's loop; on a busy machine that takes a while.
constexpr int kStartMs = 300000;
constexpr int kAnswerMs = 60000;

// MSG_NOSIGNAL: the other end gone makes the send fail rather than end this process, without
// changing how the client under test handles SIGPIPE.
bool WriteLine(int fd, const QByteArray& line)
{
    // A partial send resumes from the first unsent byte; only an interrupted send is retried, and
    // any other failure or a zero return fails the line.
    const QByteArray bytes = line + '\n';
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// One line from fd within the time, without its newline; false on a timeout or a closed socket.
bool ReadLine(int fd, QByteArray* line, int timeoutMs)
{
    // One byte is read per call so that nothing past the newline is taken from the socket; the
    // next reply stays there for the next call.
    line->clear();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // A negative timeout waits without limit. Otherwise the time left is recomputed for each
        // byte; at 0, poll only checks without waiting.
        const int left = timeoutMs < 0 ? -1 : std::max<int>(0, timeoutMs - static_cast<int>(clock.elapsed()));
        pollfd wait = {fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line->append(c);
    }
}

// Produces "drops N outages M", the four words ParseCounts expects.
QByteArray CountsLine(const DvrFlapper& flapper)
{
    return QByteArray("drops ") + QByteArray::number(qint64(flapper.Drops())) + " outages " +
           QByteArray::number(qint64(flapper.Outages()));
}

} // namespace

DvrProcess::~DvrProcess()
{
    Stop(nullptr);
}

bool DvrProcess::Start(const SoakSite::Options& options, unsigned seed, QString* error)
{
    // One socket pair carries the commands and the replies both ways.
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        *error = QStringLiteral("no socket pair: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Flushed so that buffered output is not written twice, once by each process after the fork.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid < 0) {
        *error = QStringLiteral("can not fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The child keeps only its end of the pair and never returns from RunChild; the parent keeps
    // the other end.
    if (m_pid == 0) {
        ::close(channel[0]);
        RunChild(parent, channel[1], options, seed);
    }
    ::close(channel[1]);
    m_fd = channel[0];

    QByteArray line;
    // The child announces itself with a line such as "ready 12.5 5000 5001". Any other line, or
    // none within kStartMs, becomes the error.
    if (!ReadLine(m_fd, &line, kStartMs) || !line.startsWith("ready ")) {
        *error = line.isEmpty() ? QStringLiteral("the DVR process did not start") : QString::fromLatin1(line);
        return false;
    }
    // With that line, mid(6) leaves "12.5 5000 5001": 12.5 seconds of encoding, then ports 5000
    // and 5001, one per DVR in configuration order.
    const QList<QByteArray> words = line.mid(6).split(' ');
    m_videoSeconds = words.value(0).toDouble();
    for (qsizetype i = 1; i < words.size(); ++i)
        m_ports.push_back(static_cast<std::uint16_t>(words[i].toUInt()));
    return true;
}

bool DvrProcess::Ask(const char* command, QString* reply)
{
    // Holding the mutex across the write and the read keeps each reply paired with its own command
    // when the poller thread and the UI thread ask at once.
    std::lock_guard lock(m_askMutex);
    if (m_pid <= 0 || !WriteLine(m_fd, command))
        return false;
    QByteArray line;
    if (!ReadLine(m_fd, &line, kAnswerMs))
        return false;
    *reply = QString::fromLatin1(line);
    return true;
}

bool DvrProcess::ParseCounts(const QString& reply, Counts* counts)
{
    const QStringList words = reply.split(QLatin1Char(' '));
    // Only the exact form "drops N outages M" is accepted; a value that is not a number parses as
    // 0.
    if (words.size() != 4 || words[0] != QLatin1String("drops") || words[2] != QLatin1String("outages"))
        return false;
    counts->drops = words[1].toLong();
    counts->outages = words[3].toLong();
    return true;
}

bool DvrProcess::StartFlapping()
{
    QString reply;
    return Ask("flap", &reply) && reply == QLatin1String("ok");
}

bool DvrProcess::StopFlapping(Counts* counts)
{
    QString reply;
    return Ask("calm", &reply) && ParseCounts(reply, counts);
}

bool DvrProcess::Query(Counts* counts)
{
    QString reply;
    return Ask("count", &reply) && ParseCounts(reply, counts);
}

bool DvrProcess::Stop(QString* error)
{
    if (m_pid <= 0)
        return true;
    QString reply;
    // The reply itself is not needed; the child sends "bye" only after its DVRs have stopped, so
    // this also waits for that.
    Ask("quit", &reply);
    ::close(m_fd);
    m_fd = -1;
    int status = 0;
    pid_t waited = -1;
    // Polls up to 300 times at 100 ms, about 30 seconds, then kills the child and reaps it with a
    // blocking wait.
    for (int i = 0; i < 300; ++i) {
        waited = ::waitpid(m_pid, &status, WNOHANG);
        if (waited != 0)
            break;
        ::usleep(100000);
    }
    if (waited == 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
    // Only an exit with status 0 counts as success; a kill, a signal or any other status fills the
    // error when one was given.
    const bool normal = waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!normal && error) {
        *error = waited == 0 ? QStringLiteral("the DVR process did not end and was killed")
                 : WIFSIGNALED(status)
                     ? QStringLiteral("the DVR process died of signal %1").arg(WTERMSIG(status))
                     : QStringLiteral("the DVR process ended with status %1").arg(WEXITSTATUS(status));
    }
    return normal;
}

void DvrProcess::RunChild(pid_t parent, int fd, const SoakSite::Options& options, unsigned seed)
{
    // Goes with the soak, however that ends; a soak that ended before this was asked for
    // would not be noticed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the death signal was requested has already handed the child to
    // another process, so getppid no longer matches and the child exits.
    if (::getppid() != parent)
        ::_exit(2);
    int argc = 1;
    char name[] = "soak-dvrs";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv); // the test pictures are drawn with fonts

    const std::vector<sim::SimDvrConfig> configs = SoakSite::DvrConfigs(options);
    std::vector<std::unique_ptr<sim::SimDvr>> dvrs;
    QByteArray ports;
    for (const sim::SimDvrConfig& config : configs) {
        dvrs.push_back(std::make_unique<sim::SimDvr>(config));
        // A DVR that cannot listen ends the child with status 2; the line sent first becomes the
        // error that Start reports.
        if (!dvrs.back()->Start()) {
            WriteLine(fd, config.name.toLatin1() + " can not listen");
            ::_exit(2);
        }
        ports += ' ' + QByteArray::number(dvrs.back()->CommandPort());
    }
    // Every channel's loop now, so that nothing is encoded while the client is measured.
    QElapsedTimer clock;
    clock.start();
    // The time these first frames take goes into the ready line as seconds with one decimal.
    for (const auto& dvr : dvrs)
        for (int channel = 0; channel < dvr->Config().channelCount; ++channel)
            dvr->MediaFrame(channel, 0);
    WriteLine(fd, "ready " + QByteArray::number(clock.elapsed() / 1000.0, 'f', 1) + ports);

    std::vector<sim::SimDvr*> flapping;
    // Only the DVRs that SoakSite::Flaps selects by index go to the flapper; the others keep their
    // connections.
    for (std::size_t i = 0; i < dvrs.size(); ++i)
        if (SoakSite::Flaps(static_cast<int>(i)))
            flapping.push_back(dvrs[i].get());
    auto flapper = std::make_unique<DvrFlapper>(flapping, seed);
    QByteArray line;
    // A negative timeout blocks until a command arrives; a closed socket ends the loop just as
    // quit does.
    while (ReadLine(fd, &line, -1)) {
        // The DVRs log every packet they receive, for tests to read; a long run keeps none.
        for (const auto& dvr : dvrs)
            dvr->Log().Clear();
        if (line == "flap") {
            flapper->Start();
            WriteLine(fd, "ok");
        } else if (line == "count") {
            WriteLine(fd, CountsLine(*flapper));
        } else if (line == "calm") {
            flapper->Stop();
            WriteLine(fd, CountsLine(*flapper));
        } else if (line == "quit") {
            break;
        } else {
            WriteLine(fd, "unknown command " + line);
        }
    }
    // Destroying the flapper ends its thread before the DVRs it points to are stopped.
    flapper.reset();
    for (const auto& dvr : dvrs)
        dvr->Stop();
    // "bye" answers quit once the DVRs have stopped; _exit then leaves without running the
    // inherited process's exit handlers.
    WriteLine(fd, "bye");
    ::_exit(0);
}

} // namespace soak
