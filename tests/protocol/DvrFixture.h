#pragma once

#include "ProtocolFakes.h"
#include "platform/Trace.h"
#include "protocol/DvrConnectInfo.h"
#include "sim/SimDvr.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace prototest {

// A simulated DVR on an ephemeral loopback port and a record of the client that connects to
// it, owned by a fake main frame. Tests change the DVR's settings before Connect.
class DvrFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dvr = std::make_unique<sim::SimDvr>();
        ASSERT_TRUE(m_dvr->Start());
    }

    void TearDown() override
    {
        DestroyRecord();
        m_dvr->Stop();
    }

    void DestroyRecord()
    {
        if (!m_record)
            return;
        m_record->DestroyConnections();
        delete m_record;
        m_record = nullptr;
    }

    void Connect(const QString& account = QStringLiteral("admin"),
                 const QString& password = QStringLiteral("1234"))
    {
        m_record = new _DVR_CONNECT_INFO(&m_owner, account, password, QStringLiteral("127.0.0.1"),
                                         m_dvr->CommandPort());
        m_record->SetDvrName(QStringLiteral("Test DVR"));
        ASSERT_TRUE(m_record->StartCommandConnection());
    }

    // Connects and waits until the channel list has arrived, the live port is known and the
    // event connection is logged in.
    void ConnectFully()
    {
        Connect();
        ASSERT_TRUE(m_owner.WaitQueued(1));
        // Logged in is set right after the channel list's queue record.
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return m_record->IsLoggedIn() && m_record->LivePort() != 0; }));
        ASSERT_TRUE(m_dvr->WaitForSessions(sim::ConnectionKind::Event, 1));
    }

    // Sends a keepalive on the command connection and waits for its answer: everything the
    // DVR sent on that connection before has been handled by then.
    void SyncCommand()
    {
        const int before = m_dvr->Log().Count(sim::ConnectionKind::Command, 0x84010000);
        ASSERT_EQ(m_dvr->SendPacket(sim::ConnectionKind::Command, 0x84810000, 0x84810000), 1);
        ASSERT_TRUE(m_dvr->Log().WaitForCount(sim::ConnectionKind::Command, 0x84010000, before + 1));
    }

    testsupport::ScopedWorkDir m_dir; // an empty site: no settings file unless a test writes one
    platform::TraceCapture m_trace;
    FakeOwner m_owner;
    std::unique_ptr<sim::SimDvr> m_dvr;
    _DVR_CONNECT_INFO* m_record = nullptr;
};

} // namespace prototest
