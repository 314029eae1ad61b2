#include "DvrFleet.h"

#include "IDvrFleetListener.h"
#include "config/IniStore.h"
#include "platform/Dialogs.h"
#include "platform/UiCall.h"
#include "protocol/DvrConnectInfo.h"

#include <algorithm>

DvrFleet::DvrFleet(IDvrOwner& recordOwner, IDvrFleetListener& listener, QWidget* window)
    : m_recordOwner(recordOwner), m_listener(listener), m_window(window)
{}

DvrFleet::~DvrFleet()
{
    StopTeardowns();
    DisposeAll();
}

void DvrFleet::DisposeAll()
{
    while (!m_dvrs.empty()) {
        _DVR_CONNECT_INFO* record = m_dvrs.back();
        m_dvrs.pop_back();
        DisposeDvr(record);
    }
}

std::size_t DvrFleet::LostDvrCount() const
{
    std::lock_guard lock(m_lostMutex);
    return m_lostDvrs.size();
}

void DvrFleet::MakeDvrRecord(const QString& section)
{
    using config::IniFile;
    auto* record = new _DVR_CONNECT_INFO(
        &m_recordOwner, config::ReadText(IniFile::Address, section, QStringLiteral("ACCOUNT")),
        config::ReadText(IniFile::Address, section, QStringLiteral("PASSWORD")),
        config::ReadText(IniFile::Address, section, QStringLiteral("IP")),
        config::ReadInt(IniFile::Address, section, QStringLiteral("PORT"), 0));
    record->SetDvrName(section);
    // A record whose connection cannot start stays registered and idle.
    record->StartCommandConnection();
    AddDvr(record);
}

void DvrFleet::ConnectEnabledDvrs()
{
    using config::IniFile;
    // Nothing would show it held, nor offer "Connect" for it.
    for (const QString& held : QSet<QString>(m_heldDvrs))
        if (config::ReadInt(IniFile::Address, held, QStringLiteral("ENABLED"), 0) == 0)
            m_heldDvrs.remove(held);
    for (const QString& section : config::ListSections(IniFile::Address)) {
        const QString address = config::ReadText(IniFile::Address, section, QStringLiteral("IP"));
        const int port = config::ReadInt(IniFile::Address, section, QStringLiteral("PORT"), 0);
        // A DVR whose address or port was edited: its record still talks to the old one and
        // would go on, unseen, beside the new one.
        if (_DVR_CONNECT_INFO* stale = FindDvrByName(section);
            stale && (stale->AddressText() != address || stale->Port() != port))
            RetireDvr(stale);
        if (FindDvrByAddress(address, port))
            continue;
        if (config::ReadInt(IniFile::Address, section, QStringLiteral("ENABLED"), 0) == 0)
            continue;
        // Disconnected from the tree's menu: it stays down until Connect is chosen.
        if (m_heldDvrs.contains(section))
            continue;
        MakeDvrRecord(section);
    }
}

void DvrFleet::ReconnectNextDvr()
{
    const QString name = m_listener.NextDisconnectedDvr(m_lastReconnectName, [this](const QString& dvr) {
        return !m_heldDvrs.contains(dvr) &&
               config::ReadInt(config::IniFile::Address, dvr, QStringLiteral("ENABLED"), 0) != 0;
    });
    if (name.isEmpty())
        return;
    m_lastReconnectName = name;
    MakeDvrRecord(name);
}

void DvrFleet::OnDvrCheck()
{
    // Viewers of a DVR whose live connection failed would freeze on their last picture.
    // Replacing one waits and serves calls, which may change the records: walk a copy.
    for (const DvrRef& ref : SnapshotDvrs())
        if (IsHeld(ref) && ref.record->Owner() && ref.record->HasDeadLiveConnection())
            ref.record->ReplaceDeadLiveConnection();
    ReconnectNextDvr();
}

bool DvrFleet::IsRegistered(const _DVR_CONNECT_INFO* record) const
{
    return std::find(m_dvrs.begin(), m_dvrs.end(), record) != m_dvrs.end();
}

std::vector<DvrFleet::DvrRef> DvrFleet::SnapshotDvrs() const
{
    std::vector<DvrRef> refs;
    refs.reserve(m_dvrs.size());
    for (_DVR_CONNECT_INFO* record : m_dvrs)
        refs.push_back({record, record->Serial()});
    return refs;
}

bool DvrFleet::IsHeld(const DvrRef& ref) const
{
    // Registered records are alive, so the serial may be read; it tells a record from a
    // new one that got the same address after the first was freed.
    return IsRegistered(ref.record) && ref.record->Serial() == ref.serial;
}

_DVR_CONNECT_INFO* DvrFleet::FindDvrByAddress(const QString& address, int port) const
{
    for (_DVR_CONNECT_INFO* record : m_dvrs)
        if (record->Owner() && record->AddressText() == address && record->Port() == port)
            return record;
    return nullptr;
}

_DVR_CONNECT_INFO* DvrFleet::FindDvrByName(const QString& name) const
{
    for (_DVR_CONNECT_INFO* record : m_dvrs)
        if (record->Owner() && record->DvrName() == name)
            return record;
    return nullptr;
}

_DVR_CONNECT_INFO* DvrFleet::FindDvrOfSection(const QString& dvrName) const
{
    using config::IniFile;
    return FindDvrByAddress(config::ReadText(IniFile::Address, dvrName, QStringLiteral("IP")),
                            config::ReadInt(IniFile::Address, dvrName, QStringLiteral("PORT"), 0));
}

QString DvrFleet::GetChannelName(const QString& dvrName, int channel) const
{
    const _DVR_CONNECT_INFO* record = FindDvrByName(dvrName);
    return record ? record->GetChannelName(channel) : QString();
}

void DvrFleet::AddDvr(_DVR_CONNECT_INFO* record)
{
    if (IsRegistered(record))
        return;
    m_dvrs.push_back(record);
    m_listener.OnDvrAdded(record);
}

void DvrFleet::OnDvrClosed(_DVR_CONNECT_INFO* record)
{
    if (!record)
        return;
    // From now on the record counts as gone, so a viewer asked for by a call served while
    // this waits is not attached to a DVR that is going away.
    record->DetachOwner();
    m_listener.OnDvrClosing(record);
}

void DvrFleet::DropDvr(_DVR_CONNECT_INFO* record, bool removeItem)
{
    // Out of the list before the listener hears of it: a teardown that runs meanwhile must
    // not retire and free the record its caller goes on to dispose.
    auto it = std::find(m_dvrs.begin(), m_dvrs.end(), record);
    if (it != m_dvrs.end())
        m_dvrs.erase(it);
    if (removeItem)
        m_listener.OnDvrRemoved(record);
    else
        m_listener.OnDvrDisconnected(record);
}

void DvrFleet::DisposeDvr(_DVR_CONNECT_INFO* record)
{
    // Waits for the record's receive threads, serving their calls into the UI meanwhile.
    // Only once they have ended can none of them report the record lost again, so only then
    // does it leave the lost list, right before it is freed.
    record->DestroyConnections();
    {
        std::lock_guard lock(m_lostMutex);
        m_lostDvrs.erase(std::remove(m_lostDvrs.begin(), m_lostDvrs.end(), record), m_lostDvrs.end());
    }
    delete record;
}

void DvrFleet::ConnectDvr(const QString& name)
{
    m_heldDvrs.remove(name);
    if (FindDvrByName(name) || FindDvrOfSection(name))
        return;
    if (!config::ListSections(config::IniFile::Address).contains(name)) {
        platform::ShowMessage(
            m_window, QStringLiteral("%1 is no longer in the address book and is not connected.").arg(name),
            platform::MsgButtons::Ok, platform::MsgIcon::Exclamation);
        return;
    }
    if (config::ReadInt(config::IniFile::Address, name, QStringLiteral("ENABLED"), 0) == 0) {
        platform::ShowMessage(
            m_window, QStringLiteral("%1 is disabled in the address book and is not connected.").arg(name),
            platform::MsgButtons::Ok, platform::MsgIcon::Exclamation);
        return;
    }
    MakeDvrRecord(name);
}

void DvrFleet::DisconnectDvr(const QString& name)
{
    m_heldDvrs.insert(name);
    while (_DVR_CONNECT_INFO* record = FindDvrByName(name))
        RetireDvr(record);
}

void DvrFleet::RetireDvr(_DVR_CONNECT_INFO* record)
{
    // Closing the viewers serves calls into the UI while it waits, and a lost link's teardown
    // may take the record meanwhile: it is used afterwards only if it is still held.
    const DvrRef ref{record, record->Serial()};
    OnDvrClosed(record);
    if (!IsHeld(ref))
        return;
    DropDvr(record, false);
    DisposeDvr(record);
}

void DvrFleet::OnChannelListArrived(const QString& address, int port)
{
    // A record that has not logged in yet gets a notice meant for an earlier record of the
    // same DVR; its own follows once its channel list is in.
    _DVR_CONNECT_INFO* record = FindDvrByAddress(address, port);
    if (record && record->IsLoggedIn())
        m_listener.OnDvrLoggedIn(record);
}

void DvrFleet::OnDvrLost(_DVR_CONNECT_INFO* record)
{
    // On the receive thread, which must not wait: the teardown waits for that very thread.
    {
        std::lock_guard lock(m_lostMutex);
        m_lostDvrs.push_back(record);
    }
    platform::PostToUi([this, alive = m_alive] {
        if (*alive)
            TearDownLostDvrs();
    });
}

void DvrFleet::TearDownLostDvrs()
{
    for (;;) {
        _DVR_CONNECT_INFO* record = nullptr;
        {
            std::lock_guard lock(m_lostMutex);
            if (m_lostDvrs.empty())
                return;
            record = m_lostDvrs.front();
        }
        if (!IsRegistered(record)) {
            // Records are registered right after they start, before any posted call runs. One
            // not held here is not ours, or was dropped and is being disposed by whoever
            // dropped it, which takes off what its threads add until they end.
            std::lock_guard lock(m_lostMutex);
            m_lostDvrs.erase(m_lostDvrs.begin());
            continue;
        }
        RetireDvr(record);
    }
}
