/*
 * The constructor only stores the DVRs and seeds the generator. Start runs Run on a thread, which
 * waits a random 1 to 6 seconds, then picks a DVR and a fault. Pause is the only wait, so Stop,
 * which the destructor also runs, ends the schedule promptly.
 */
#include "DvrFlapper.h"

namespace soak {

DvrFlapper::DvrFlapper(std::vector<sim::SimDvr*> dvrs, unsigned seed)
    : m_dvrs(std::move(dvrs)), m_random(seed)
{}

DvrFlapper::~DvrFlapper()
{
    Stop();
}

void DvrFlapper::Start()
{
    m_thread = std::thread(&DvrFlapper::Run, this);
}

void DvrFlapper::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool DvrFlapper::Pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    // The predicate makes this return false as soon as m_stop is set, whether that happened before
    // the wait or during it.
    return !m_wake.wait_for(lock, duration, [this] { return m_stop; });
}

void DvrFlapper::Drop(sim::SimDvr& dvr, sim::ConnectionKind kind)
{
    // A drop is counted only when the DVR reports that it closed at least one connection.
    if (dvr.DropConnections(kind) > 0)
        ++m_drops;
}

void DvrFlapper::Run()
{
    if (m_dvrs.empty())
        return;
    const auto between = [this](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    };
    while (Pause(std::chrono::milliseconds(between(1000, 6000)))) {
        sim::SimDvr& dvr = *m_dvrs[static_cast<std::size_t>(between(0, static_cast<int>(m_dvrs.size()) - 1))];
        // Of 0..9, 0 to 2 drop live, 3 and 4 event, 5 and 6 command, 7 every kind, and 8 and 9
        // cause an outage: 30, 20, 20, 10 and 20 percent.
        const int what = between(0, 9);
        if (what < 3) {
            Drop(dvr, sim::ConnectionKind::Live);
        } else if (what < 5) {
            Drop(dvr, sim::ConnectionKind::Event);
        } else if (what < 7) {
            Drop(dvr, sim::ConnectionKind::Command);
        } else if (what < 8) {
            Drop(dvr, sim::ConnectionKind::Any);
        } else {
            // The DVR is switched off for a while: its ports refuse until it is back.
            ++m_outages;
            // Refusing comes first, so the client cannot reconnect between the drop and the end of
            // the outage.
            dvr.SetAcceptMode(sim::AcceptMode::Refuse);
            Drop(dvr, sim::ConnectionKind::Any);
            const bool running = Pause(std::chrono::milliseconds(between(3000, 12000)));
            // This is restored before returning even when the flapper was stopped mid-outage, so
            // no DVR is left refusing.
            dvr.SetAcceptMode(sim::AcceptMode::Normal);
            if (!running)
                return;
        }
    }
}

} // namespace soak
