/*
 * Runs a set of simulated DVRs for the benchmark viewer, either inside this process (StartHere) or
 * in a forked child (StartInChild), and keeps each DVR's command port in config order. The parent
 * and child share a Unix socket pair. The child starts every DVR, encodes every channel's loop,
 * then writes one "ready" line listing the ports. The parent waits up to kReadyMs for that line.
 * Stop closes the parent's end, which ends the child's serve loop, and then reaps the child,
 * killing it if it takes too long.
 */
#include "SimulatedDvrs.h"

#include "ThreadUsage.h"
#include "sim/SimDvr.h"

#include <QGuiApplication>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Encoding every channel's loop on a busy machine takes a while.
constexpr int kReadyMs = 300000;
// How long Stop waits for the child to exit by itself, checked every 50 ms, so at most 200 checks.
constexpr int kStopMs = 10000;

// Resumes after partial and interrupted sends. MSG_NOSIGNAL makes a closed peer return an error
// instead of raising SIGPIPE. A zero-byte send also counts as failure.
bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// One line within the time, without its newline; false on a timeout or a closed line.
bool ReadLine(int fd, std::string* line, int timeoutMs)
{
    line->clear();
    // The deadline is fixed once, so EINTR retries and the wait for each byte share a single
    // overall timeout instead of restarting it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        pollfd wait = {fd, POLLIN, 0};
        // Past the deadline, left is negative and is clamped to 0, so poll returns at once and
        // ready is 0.
        const int ready = ::poll(&wait, 1, int(std::max<long long>(0, left)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char c = 0;
        // Reads one byte at a time so nothing after the newline is taken from the socket.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line->push_back(c);
    }
}

// Every channel's loop now, so that nothing is encoded while the client is measured.
void EncodeVideo(sim::SimDvr& dvr)
{
    for (int channel = 0; channel < dvr.Config().channelCount; ++channel)
        dvr.MediaFrame(channel, 0);
}

} // namespace

SimulatedDvrs::~SimulatedDvrs()
{
    Stop();
}

bool SimulatedDvrs::StartInChild(const std::vector<sim::SimDvrConfig>& configs, std::string* error)
{
    int line[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line) != 0) {
        *error = std::string("no socket pair: ") + std::strerror(errno);
        return false;
    }
    // Flushed before the fork so that buffered output is not written twice, once by each copy of
    // the process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid < 0) {
        *error = std::string("can not fork: ") + std::strerror(errno);
        ::close(line[0]);
        ::close(line[1]);
        return false;
    }
    // RunChild always ends in _exit, so the code below runs only in the parent.
    if (m_pid == 0) {
        ::close(line[0]);
        RunChild(parent, line[1], configs);
    }
    ::close(line[1]);
    m_fd = line[0];

    std::string ready;
    // Any first line not starting with "ready" is the child's own error text, such as "cam1 can
    // not listen". A timeout or an empty line gives the generic message instead.
    if (!ReadLine(m_fd, &ready, kReadyMs) || ready.rfind("ready", 0) != 0) {
        *error = ready.empty() ? std::string("the DVR process did not start") : ready;
        Stop();
        return false;
    }
    // Skips the five letters of "ready". strtoul skips the spaces, so "ready 5000 5001" yields
    // 5000 and then 5001. The loop stops when strtoul consumes nothing.
    const char* at = ready.c_str() + 5;
    char* next = nullptr;
    for (unsigned long port = std::strtoul(at, &next, 10); next != at; port = std::strtoul(at, &next, 10)) {
        m_ports.push_back(std::uint16_t(port));
        at = next;
    }
    if (m_ports.size() != configs.size()) {
        *error = "the DVR process answered: " + ready;
        Stop();
        return false;
    }
    return true;
}

bool SimulatedDvrs::StartHere(const std::vector<sim::SimDvrConfig>& configs, std::string* error)
{
    for (const sim::SimDvrConfig& config : configs) {
        auto dvr = std::make_unique<sim::SimDvr>(config);
        // If this fails, the DVRs started before it stay in m_here and m_ports until Stop.
        if (!dvr->Start()) {
            *error = config.name.toStdString() + " can not listen";
            return false;
        }
        m_ports.push_back(dvr->CommandPort());
        m_here.push_back(std::move(dvr));
    }
    for (const auto& dvr : m_here)
        EncodeVideo(*dvr);
    return true;
}

void SimulatedDvrs::Stop()
{
    for (auto& dvr : m_here)
        dvr->Stop();
    m_here.clear();
    m_ports.clear();
    if (m_fd >= 0) {
        // The child ends when its line closes.
        ::close(m_fd);
        m_fd = -1;
    }
    // m_pid is -1 when there is no child, either after StartHere, after a failed fork, or after an
    // earlier Stop.
    if (m_pid <= 0)
        return;
    int status = 0;
    pid_t waited = 0;
    for (int ms = 0; ms < kStopMs && waited == 0; ms += 50) {
        waited = ::waitpid(m_pid, &status, WNOHANG);
        if (waited == 0)
            ::usleep(50000);
    }
    if (waited == 0) {
        std::fprintf(stderr, "bench_viewer: the DVR process did not end and was killed\n");
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

std::uint16_t SimulatedDvrs::CommandPort(std::size_t index) const
{
    // Returns 0 for an index past the last started DVR.
    return index < m_ports.size() ? m_ports[index] : 0;
}

double SimulatedDvrs::ChildCpuSeconds() const
{
    return m_pid > 0 ? ProcessCpuSecondsOf(m_pid) : 0;
}

void SimulatedDvrs::RunChild(pid_t parent, int fd, const std::vector<sim::SimDvrConfig>& configs)
{
    // Goes with the benchmark however that ends; one that ended before this was asked for
    // would not be noticed, hence the look at the parent afterwards.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(2);
    ::prctl(PR_SET_NAME, "bench-dvrs");
    // The offscreen platform lets QGuiApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench-dvrs";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv); // the test pictures are drawn with fonts

    std::vector<std::unique_ptr<sim::SimDvr>> dvrs;
    std::string ready = "ready";
    for (const sim::SimDvrConfig& config : configs) {
        dvrs.push_back(std::make_unique<sim::SimDvr>(config));
        if (!dvrs.back()->Start()) {
            WriteAll(fd, config.name.toStdString() + " can not listen\n");
            ::_exit(2);
        }
        // Ports are appended in config order, which matches the index the parent uses in
        // CommandPort.
        ready += ' ' + std::to_string(dvrs.back()->CommandPort());
    }
    for (const auto& dvr : dvrs)
        EncodeVideo(*dvr);
    // Written only after every DVR listens and every loop is encoded, so the parent's kReadyMs
    // covers the encoding.
    WriteAll(fd, ready + '\n');

    // Serves until the line closes; the DVRs' packet logs (kept for tests) are emptied meanwhile.
    for (;;) {
        pollfd wait = {fd, POLLIN, 0};
        // The one-second timeout makes the log clearing below run at least once a second even when
        // nothing arrives.
        const int result = ::poll(&wait, 1, 1000);
        if (result < 0 && errno != EINTR)
            break;
        if (result > 0) {
            char byte = 0;
            // Any byte read is ignored. Only end of file, when the parent closes its end or exits,
            // or a real read error ends serving.
            const ssize_t n = ::read(fd, &byte, 1);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        }
        for (const auto& dvr : dvrs)
            dvr->Log().Clear();
    }
    for (const auto& dvr : dvrs)
        dvr->Stop();
    ::_exit(0);
}
