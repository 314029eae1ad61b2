// Mouse events go through the window, as the operator's do.
#define QTEST_QPA_MOUSE_HANDLING
#include "config/CameraEntry.h"

#include "MapTestSupport.h"
#include "config/CameraMarks.h"
#include "config/IniStore.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "protocol/ChannelFlags.h"
#include "protocol/DvrConnectInfo.h"
#include "protocol/Payloads.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace {

using config::CameraEntry;

TEST(CameraEntry, LinesAreReadByTheirBarSeparatedFields)
{
    struct Case
    {
        const char* line;
        bool read;
        const char* dvr;
        int channel;
        int x;
        int y;
    };
    const Case cases[] = {
        {"Gate|3=500|500|-1|-1", true, "Gate", 3, 500, 500},
        {"Gate=120|340|-1|-1", true, "Gate", 0, 120, 340},         // one-field key: channel 0
        {"Gate|3=10|20|-1", true, "Gate", 3, 10, 20},              // three value fields suffice
        {"||Gate||3|=|10||20|-1|-1|", true, "Gate", 3, 10, 20},    // empty runs do not count
        {"Gate|x3=12abc|-7|-1|-1", true, "Gate", 0, 12, -7},       // numbers lead their fields
        {"Gate| 4=  20| +30|-1|-1", true, "Gate", 4, 20, 30},      // blanks and a sign may come first
        {"Front Door|15=1|2|3|4|5", true, "Front Door", 15, 1, 2}, // further fields are not used
        {"Gate|3=5|6|-1|-1=x", true, "Gate", 3, 5, 6},             // split at the first "="
        {"Gate|3=500|500", false, "", 0, 0, 0},                    // fewer than three value fields
        {"Gate|3=500||500", false, "", 0, 0, 0},
        {"Gate|3=", false, "", 0, 0, 0},
        {"=500|500|-1|-1", false, "", 0, 0, 0}, // empty key
        {"Gate|3", false, "", 0, 0, 0},         // no "=": no key
        {"||=1|2|3", false, "", 0, 0, 0},       // a key of bars only names nothing
        {"", false, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto entry = CameraEntry::Parse(QString::fromUtf8(c.line));
        ASSERT_EQ(entry.has_value(), c.read) << c.line;
        if (!entry)
            continue;
        EXPECT_EQ(entry->dvrName, QString::fromUtf8(c.dvr)) << c.line;
        EXPECT_EQ(entry->channel, c.channel) << c.line;
        EXPECT_EQ(entry->x, c.x) << c.line;
        EXPECT_EQ(entry->y, c.y) << c.line;
    }
}

TEST(CameraEntry, KeysAndValuesAreBuiltInOnePassAndReadBackAsWritten)
{
    const struct
    {
        QString dvr;
        int channel;
        QString key;
    } cases[] = {
        {"Gate", 3, "Gate|3"}, {"Cam%1", 3, "Cam%1|3"}, {"Lobby %2", 3, "Lobby %2|3"}, {"%2%1", 0, "%2%1|0"},
        {"50%", 15, "50%|15"}, {"R&D", 16, "R&D|16"},   {"%L1 %%", 2, "%L1 %%|2"},     {"정문", 7, "정문|7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CameraEntry::Key(c.dvr, c.channel), c.key);
        const auto entry = CameraEntry::Parse(c.key + QLatin1Char('=') + CameraEntry::Value(-5, 1000));
        ASSERT_TRUE(entry.has_value()) << c.key.toStdString();
        EXPECT_EQ(entry->key, c.key);
        EXPECT_EQ(entry->dvrName, c.dvr);
        EXPECT_EQ(entry->channel, c.channel);
        EXPECT_EQ(QPoint(entry->x, entry->y), QPoint(-5, 1000));
    }
    EXPECT_EQ(CameraEntry::Value(500, 20), "500|20|-1|-1");
    // The key as the line holds it, whatever its fields read as.
    EXPECT_EQ(CameraEntry::Parse(" gate|03 =1|2|3")->key, "gate|03");
}

TEST(CameraEntry, LeadingNumbersSaturateInsteadOfOverflowing)
{
    EXPECT_EQ(CameraEntry::LeadingNumber(QStringLiteral("99999999999999999999")),
              std::numeric_limits<int>::max());
    EXPECT_EQ(CameraEntry::LeadingNumber(QStringLiteral("-99999999999999999999")),
              std::numeric_limits<int>::min());
    EXPECT_EQ(CameraEntry::LeadingNumber(QStringLiteral("-2147483648")), std::numeric_limits<int>::min());
    EXPECT_EQ(CameraEntry::LeadingNumber(QStringLiteral("-")), 0);
    EXPECT_EQ(CameraEntry::LeadingNumber(QStringLiteral("+")), 0);
}

} // namespace

// ---- marks of the map shown, as the tree writes them and the map reads them ----

namespace {

using maptest::FakeMapHost;

// The DVR tree beside a map named Hall; the address book and camera.ini are written as bytes.
class MarkKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config::EnsureFolders());
        maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(40, 30));
        m_host.list = &m_list;
    }

    // A DVR the program holds: a record with its channels in the tree, and its channels' flag
    // words and titles for the map.
    void HoldDvr(const QString& name, const std::vector<std::uint32_t>& flags, const QStringList& titles)
    {
        auto record = std::make_unique<_DVR_CONNECT_INFO>(nullptr, "admin", "1234", "127.0.0.1", 1);
        record->SetDvrName(name);
        protocol::ChannelInfoContent content;
        content.names = titles;
        const auto payload = protocol::BuildChannelInfo(content);
        record->ApplyChannelInfo(*protocol::ParseChannelInfo(payload.data(), payload.size()));
        m_list.AddDvrItem(record.get());
        m_list.ShowDvrChannels(record.get());
        m_records.push_back(std::move(record));
        m_host.dvrs[name] = {flags, titles};
    }

    // The map, made once the files are written, with a page of 400 x 300 pixels.
    CMainView& View()
    {
        if (!m_view) {
            m_view = std::make_unique<CMainView>(&m_host);
            m_list.SetChannelDropTarget(m_view.get());
            m_view->resize(400, 300 + m_view->Tabs()->sizeHint().height());
        }
        return *m_view;
    }

    // The operator drags the DVR's channel from the tree and lets it go at (x, y) thousandths.
    void Drop(const QString& dvr, int channel, int x, int y)
    {
        QTreeWidgetItem* item = m_list.FindDvrItemByName(dvr);
        ASSERT_NE(item, nullptr) << dvr.toStdString();
        ASSERT_LT(channel, item->childCount());
        m_list.Tree()->setCurrentItem(item->child(channel));
        View();
        m_host.DropChannelOnMap(QStringLiteral("Hall"), x, y);
    }

    const std::vector<CameraMark>& Marks() { return View().Page()->Marks(); }

    testsupport::ScopedWorkDir m_workDir;
    FakeMapHost m_host;
    CDlgDVRList m_list;
    std::vector<std::unique_ptr<_DVR_CONNECT_INFO>> m_records;
    std::unique_ptr<CMainView> m_view;
};

TEST_F(MarkKeyTest, NamesHoldingPercentOrAmpersandKeepTheirTextThroughADropAndTheReadBack)
{
    const QString names[] = {"Cam%1", "Lobby %2", "50%", "R&D", "%2%1", "Gate %L1 &&"};
    for (const QString& name : names) {
        QFile::remove(config::IniPath(config::IniFile::Camera));
        maptest::PutIni(config::IniFile::Address, "[" + name.toUtf8() + "]\nENABLED=1\n");
        m_view.reset();
        HoldDvr(name, {0, 0, protocol::kFlagEvent20}, {"Front", "Yard", "Back %1 &"});
        Drop(name, 2, 250, 750);
        EXPECT_EQ(maptest::MarkLines("Hall"), QStringList({name + "|2=250|750|-1|-1"})) << name.toStdString();
        ASSERT_EQ(Marks().size(), 1u) << name.toStdString();
        EXPECT_EQ(Marks()[0].dvrName, name);
        EXPECT_EQ(Marks()[0].channel, 2);
        EXPECT_EQ(Marks()[0].state, 5) << name.toStdString();
        EXPECT_EQ(CDlgMapViewer::MarkCaption(Marks()[0]), name + "\r\n3:Back %1 &");
    }
}

// Two DVRs whose names differ only in letter case are two DVRs to the address book, and so to
// camera.ini: each keeps its own marks.
TEST_F(MarkKeyTest, CaseTwinsKeepTheirOwnMarks)
{
    maptest::PutIni(config::IniFile::Address, "[Gate]\nENABLED=1\n[GATE]\nENABLED=1\n");
    maptest::PutIni(config::IniFile::Camera, "[Hall]\nGate|3=100|100|-1|-1\ngate|1=700|700|-1|-1\n");
    HoldDvr("Gate", {0, 0, 0, protocol::kFlagEvent08}, {"G0", "G1", "G2", "G3"});
    HoldDvr("GATE", {0, 0, 0, protocol::kFlagEvent10}, {"H0", "H1", "H2", "H3"});

    Drop("GATE", 3, 500, 500);
    EXPECT_EQ(maptest::MarkLines("Hall"),
              QStringList({"Gate|3=100|100|-1|-1", "gate|1=700|700|-1|-1", "GATE|3=500|500|-1|-1"}));
    // A key that matches both without regard to case belongs to neither.
    ASSERT_EQ(Marks().size(), 3u);
    const struct
    {
        const char* dvr;
        int channel;
        QPoint at;
        const char* title;
        int state;
    } want[] = {
        {"Gate", 3, {100, 100}, "G3", 3}, {"gate", 1, {700, 700}, "", 1}, {"GATE", 3, {500, 500}, "H3", 4}};
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(Marks()[i].dvrName, QString::fromLatin1(want[i].dvr)) << i;
        EXPECT_EQ(Marks()[i].channel, want[i].channel) << i;
        EXPECT_EQ(QPoint(Marks()[i].x, Marks()[i].y), want[i].at) << i;
        EXPECT_EQ(Marks()[i].title, QString::fromLatin1(want[i].title)) << i;
        EXPECT_EQ(Marks()[i].state, want[i].state) << i;
    }

    // An event of one twin recolours its own mark and opens its own viewer.
    m_host.popup = true;
    m_host.dvrs["GATE"].flags[3] = protocol::kFlagEvent40;
    ASSERT_TRUE(maptest::ShowEvent(View(), "GATE", 3));
    EXPECT_EQ(Marks()[0].state, 3);
    EXPECT_EQ(Marks()[2].state, 6);
    ASSERT_EQ(m_host.opened.size(), 1u);
    EXPECT_EQ(m_host.opened[0].dvrName, "GATE");

    // Moving one twin's mark leaves the other's line alone.
    m_host.MoveCameraMark(200, 300, Marks()[0].channel, Marks()[0].dvrName, QStringLiteral("Hall"));
    EXPECT_EQ(maptest::MarkLines("Hall"),
              QStringList({"Gate|3=200|300|-1|-1", "gate|1=700|700|-1|-1", "GATE|3=500|500|-1|-1"}));
}

// A key written where names matched without regard to case (by hand, or by the program on its
// original platform) still belongs to the one DVR of the address book it matches so; written
// again, its line takes the DVR's exact name in its place.
TEST_F(MarkKeyTest, AKeyInOtherLetterCaseBelongsToTheOneDvrItMatches)
{
    maptest::PutIni(config::IniFile::Address, "[GATE]\nENABLED=1\n[Yard]\nENABLED=1\n");
    maptest::PutIni(config::IniFile::Camera, "[Hall]\nGate|3=100|100|-1|-1\nYARD|0=900|900|-1|-1\n");
    HoldDvr("GATE", {0, 0, 0, protocol::kFlagEvent08}, {"H0", "H1", "H2", "Door"});
    HoldDvr("Yard", {0}, {"Back"});
    View().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&View()));
    CDlgMapViewer* page = View().Page();
    ASSERT_EQ(page->size(), QSize(400, 300));

    ASSERT_EQ(Marks().size(), 2u);
    EXPECT_EQ(Marks()[0].dvrName, "GATE");
    EXPECT_EQ(Marks()[0].title, "Door");
    EXPECT_EQ(Marks()[0].state, 3);
    EXPECT_EQ(Marks()[1].dvrName, "Yard");
    EXPECT_EQ(Marks()[1].state, 2);

    // Its DVR's events reach it: recoloured, its viewer opened and closed.
    m_host.popup = true;
    m_host.dvrs["GATE"].flags[3] = protocol::kFlagEvent10;
    ASSERT_TRUE(maptest::ShowEvent(View(), "GATE", 3));
    EXPECT_EQ(Marks()[0].state, 4);
    m_host.dvrs["GATE"].flags[3] = 0;
    ASSERT_TRUE(maptest::ShowEvent(View(), "GATE", 3));
    ASSERT_EQ(m_host.opened.size(), 1u);
    EXPECT_EQ(m_host.opened[0].dvrName, "GATE");
    ASSERT_EQ(m_host.closed.size(), 1u);
    EXPECT_EQ(m_host.closed[0].dvrName, "GATE");
    // The right button opens the viewer of that DVR.
    QTest::mouseClick(page, Qt::RightButton, {}, QPoint(40, 30));
    ASSERT_EQ(m_host.opened.size(), 2u);
    EXPECT_EQ(m_host.opened[1].dvrName, "GATE");
    EXPECT_EQ(m_host.opened[1].channel, 3);

    // Moved, the same line takes the new place and its DVR's exact name.
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(40, 30));
    QTest::mouseMove(page, QPoint(120, 90));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(120, 90));
    EXPECT_EQ(maptest::MarkLines("Hall"), QStringList({"GATE|3=300|300|-1|-1", "YARD|0=900|900|-1|-1"}));
    // Dropped again from the tree, that line is updated rather than a second one added.
    Drop("GATE", 3, 600, 400);
    Drop("Yard", 0, 50, 50);
    EXPECT_EQ(maptest::MarkLines("Hall"), QStringList({"GATE|3=600|400|-1|-1", "Yard|0=50|50|-1|-1"}));
    ASSERT_EQ(Marks().size(), 2u);
    EXPECT_EQ(QPoint(Marks()[0].x, Marks()[0].y), QPoint(600, 400));
}

} // namespace
