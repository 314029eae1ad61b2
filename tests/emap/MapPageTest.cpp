// Mouse events go through the window, as the operator's do, so grabs and tracking count.
#define QTEST_QPA_MOUSE_HANDLING
#include "MapTestSupport.h"
#include "config/IniFile.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapViewer.h"
#include "emap/MapGeometry.h"
#include "tests/common/TestSupport.h"

#include <QTest>
#include <climits>
#include <gtest/gtest.h>

namespace {

using maptest::FakeMapHost;

// Colour the page paints wherever no bitmap covers it. The tests compare page corners and
// letterbox bands against it.
const QColor kBackground(200, 200, 200);

// Each test gets a 400 × 300 viewer page on the map named Hall, shown and exposed, talking to a
// fake host whose DVR list is the fixture's own. By declaration order, the scoped work directory
// is built before the list and the page and destroyed after them.
class MapPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config::EnsureFolders());
        // Moved marks are written through the DVR list page, as the main frame writes them.
        m_host.list = &m_list;
        m_page.SetHost(&m_host);
        m_page.SetMapName(QStringLiteral("Hall"));
        m_page.resize(400, 300);
        m_page.show();
        // Waits until the window is exposed, since the mouse events go through the window and the
        // grabs read what it painted.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_page));
    }

    // Converts per-mille page coordinates to pixels at the page's current size. On the 400 × 300
    // page, (250, 250) gives (100, 75) and (500, 500) gives the centre, (200, 150).
    QPoint Pixels(int x, int y) const { return emap::PerMilleToPixels({x, y}, m_page.size()); }
    // Converted to RGB32 so that pixel() returns opaque colours that compare equal to qRgb values
    // and to kBackground.
    QImage Shot() { return m_page.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    testsupport::ScopedWorkDir m_workDir;
    CDlgDVRList m_list;
    FakeMapHost m_host;
    CDlgMapViewer m_page;
};

TEST_F(MapPageTest, WithoutABitmapOnlyTheBackgroundAndTheMarksShow)
{
    m_page.AddMark(QStringLiteral("Gate"), 0, QStringLiteral("Front"), 2, 500, 500);
    const QImage shot = Shot();
    EXPECT_EQ(QColor(shot.pixel(5, 5)), kBackground);
    EXPECT_EQ(QColor(shot.pixel(395, 295)), kBackground);
    // Unhovered, the icon's top-left corner sits 22 pixels left of and 20 pixels above the mark's
    // point.
    EXPECT_TRUE(maptest::ShowsIcon(shot, Pixels(500, 500) - QPoint(22, 20), maptest::MarkIcon(2)));
}

TEST_F(MapPageTest, TheMapIsStretchedOverThePageOrFittedWithItsProportions)
{
    QImage map(100, 100, QImage::Format_RGB32);
    map.fill(QColor(10, 120, 30));
    map.setPixel(99, 99, qRgb(250, 0, 0)); // nearest neighbour keeps it a hard-edged block
    m_page.SetMapBitmap(map);

    // Stretched to 400 × 300, each bitmap pixel covers a 4 × 3 block. The red corner pixel fills x
    // 396–399 and y 297–299, so (395, 296) is already green.
    QImage shot = Shot();
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(10, 120, 30));
    EXPECT_EQ(QColor(shot.pixel(399, 299)), QColor(250, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(397, 297)), QColor(250, 0, 0)); // 4 x 3 pixels of the corner pixel
    EXPECT_EQ(QColor(shot.pixel(395, 296)), QColor(10, 120, 30));

    // Kept proportions: a smaller bitmap at its own size in the middle, never enlarged.
    m_host.keepAspect = true;
    shot = Shot();
    // With kept proportions, a 100 × 100 bitmap is not enlarged and is centred at ((400 − 100) /
    // 2, (300 − 100) / 2) = (150, 100). The page reads the host's keepAspect flag at this repaint,
    // with no call to the page itself.
    EXPECT_EQ(m_page.MapRect(), QRect(150, 100, 100, 100));
    EXPECT_EQ(QColor(shot.pixel(149, 150)), kBackground);
    EXPECT_EQ(QColor(shot.pixel(150, 150)), QColor(10, 120, 30));
    EXPECT_EQ(QColor(shot.pixel(249, 199)), QColor(250, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(250, 150)), kBackground);

    // A larger one is shrunk until it fits, letterboxed; the marks keep their page places.
    m_page.SetMapBitmap(maptest::PlanImage(1600, 600));
    m_page.AddMark(QStringLiteral("Gate"), 0, QStringLiteral("Front"), 3, 500, 500);
    m_page.AddMark(QStringLiteral("Gate"), 1, QStringLiteral("Yard"), 4, 200, 150);
    shot = testsupport::SaveWidgetPng(&m_page, QStringLiteral("map-page-aspect.png"))
               .convertToFormat(QImage::Format_RGB32);
    // The 1600 × 600 bitmap shrinks by min(400 / 1600, 300 / 600) = 0.25 to 400 × 150 and is
    // centred vertically at (300 − 150) / 2 = 75. Rows 74 and 226 lie in the bands above and below
    // it.
    EXPECT_EQ(m_page.MapRect(), QRect(0, 75, 400, 150));
    EXPECT_EQ(QColor(shot.pixel(200, 74)), kBackground);
    EXPECT_EQ(QColor(shot.pixel(200, 226)), kBackground);
    EXPECT_NE(QColor(shot.pixel(200, 76)), kBackground);
    // Marks are placed by page per-mille, not by the map rectangle. (200, 150) lands at (80, 45),
    // in the top band and outside the letterboxed map.
    EXPECT_TRUE(maptest::ShowsIcon(shot, Pixels(200, 150) - QPoint(22, 20), maptest::MarkIcon(4)));
}

TEST_F(MapPageTest, EveryStateDrawsItsIconAndAHoveredMarkMovesTwoPixels)
{
    // Eight marks in a row at per-mille x 100, 220, … 940, each with its state equal to its
    // channel, so each icon's position tells which state it shows.
    for (int state = 0; state < 8; ++state)
        m_page.AddMark(QStringLiteral("Gate"), state, QStringLiteral("Cam"), state, 100 + 120 * state, 500);
    QImage shot = Shot();
    for (int state = 0; state < 8; ++state)
        EXPECT_TRUE(maptest::ShowsIcon(shot, Pixels(100 + 120 * state, 500) - QPoint(22, 20),
                                       maptest::MarkIcon(state)))
            << state;

    const QPoint mark = Pixels(340, 500);
    QTest::mouseMove(&m_page, mark + QPoint(5, 5));
    shot = Shot();
    // Hovering inside state 2's mark at x 340 draws its icon 2 pixels right and down, at offset
    // (20, 18) instead of (22, 20). The neighbouring state 3 mark keeps its place.
    EXPECT_TRUE(maptest::ShowsIcon(shot, mark - QPoint(20, 18), maptest::MarkIcon(2)));
    EXPECT_TRUE(maptest::ShowsIcon(shot, Pixels(460, 500) - QPoint(22, 20), maptest::MarkIcon(3)));
    // Hover is off while the left button is down.
    QTest::mousePress(&m_page, Qt::LeftButton, {}, mark + QPoint(5, 5));
    EXPECT_TRUE(maptest::ShowsIcon(Shot(), mark - QPoint(22, 20), maptest::MarkIcon(2)));
    QTest::mouseRelease(&m_page, Qt::LeftButton, {}, mark + QPoint(5, 5));
}

TEST_F(MapPageTest, CaptionsAreWhiteWithABlackOutlineAboveTheIcon)
{
    struct Case
    {
        CameraMark mark;
        QString caption;
    };
    // The caption is the DVR name, CR LF, the channel plus one, a colon and the title. INT_MAX
    // prints as 2147483648 without wrapping, −1 prints as 0, and %1 or %2 in names stay literal.
    const Case cases[] = {
        {{0, 0, QStringLiteral("Gate"), 3, QStringLiteral("Front"), 2}, QStringLiteral("Gate\r\n4:Front")},
        {{0, 0, QStringLiteral("Gate"), INT_MAX, QString(), 1}, QStringLiteral("Gate\r\n2147483648:")},
        {{0, 0, QStringLiteral("Gate"), -1, QString(), 1}, QStringLiteral("Gate\r\n0:")},
        {{0, 0, QStringLiteral("A%2"), 0, QStringLiteral("%1"), 2}, QStringLiteral("A%2\r\n1:%1")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDlgMapViewer::MarkCaption(c.mark), c.caption) << c.caption.toStdString();

    m_page.AddMark(QStringLiteral("Gate"), 3, QStringLiteral("Front"), 2, 500, 500);
    const QImage shot = Shot();
    const QPoint p = Pixels(500, 500);
    int white = 0;
    int black = 0;
    int outside = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            const QRgb c = shot.pixel(x, y);
            // The caption box is 176 pixels wide, centred on the mark, and 30 pixels high, ending
            // at p.y − 20 where the unhovered icon's top begins. Any pure white pixel outside it
            // fails the test.
            const bool inBox = x >= p.x() - 88 && x < p.x() + 88 && y >= p.y() - 50 && y < p.y() - 20;
            if (c == qRgb(255, 255, 255))
                inBox ? ++white : ++outside;
            if (c == qRgb(0, 0, 0) && inBox)
                ++black;
        }
    }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, white); // the outline surrounds every white stroke
    EXPECT_EQ(outside, 0);
    // Two lines: white text in the upper and in the lower half of the box.
    auto whiteIn = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = p.x() - 88; x < p.x() + 88; ++x)
                if (shot.pixel(x, y) == qRgb(255, 255, 255))
                    return true;
        return false;
    };
    EXPECT_TRUE(whiteIn(p.y() - 50, p.y() - 35));
    EXPECT_TRUE(whiteIn(p.y() - 35, p.y() - 20));
}

TEST_F(MapPageTest, AMovedMarkFollowsTheCursorAndItsReleasePointIsSaved)
{
    m_page.AddMark(QStringLiteral("Gate"), 3, QStringLiteral("Front"), 2, 250, 250);
    const QPoint mark = Pixels(250, 250);
    // A press a few pixels inside the mark selects it by its index in Marks(). Moving then drags
    // it and stores the cursor's per-mille place, so (200, 150) gives (500, 500), while the file
    // keeps nothing until the release.
    QTest::mousePress(&m_page, Qt::LeftButton, {}, mark + QPoint(3, 2));
    EXPECT_EQ(m_page.SelectedMark(), 0);
    QTest::mouseMove(&m_page, QPoint(200, 150));
    EXPECT_EQ(m_page.Marks()[0].x, 500);
    EXPECT_EQ(m_page.Marks()[0].y, 500);
    EXPECT_TRUE(maptest::ShowsIcon(Shot(), QPoint(200 - 22, 150 - 20), maptest::MarkIcon(2)));
    EXPECT_EQ(maptest::ReadMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 3), QString());
    QTest::mouseMove(&m_page, QPoint(250, 200));
    // The saved values come from the release point and are truncated: 241 of 400 gives 602 (from
    // 602.5), and 181 of 300 gives 603.
    QTest::mouseRelease(&m_page, Qt::LeftButton, {}, QPoint(241, 181));
    // The release point itself, not where the last move put the mark.
    EXPECT_EQ(maptest::ReadMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 3),
              QStringLiteral("602|603|-1|-1"));
    // After the release, the selection is cleared and the page no longer counts the button as
    // down.
    EXPECT_EQ(m_page.SelectedMark(), -1);
    EXPECT_FALSE(m_page.ButtonDown());
}

TEST_F(MapPageTest, AReleaseOnTheLeftOrTopEdgeSavesNothing)
{
    m_page.AddMark(QStringLiteral("Gate"), 3, QStringLiteral("Front"), 2, 250, 250);
    for (const QPoint edge : {QPoint(0, 150), QPoint(200, 0)}) {
        QTest::mousePress(&m_page, Qt::LeftButton, {}, Pixels(250, 250));
        // The two moves end the drag on the edge itself, so the last drawn place is the edge's
        // per-mille value checked below.
        QTest::mouseMove(&m_page, edge + QPoint(1, 1));
        QTest::mouseMove(&m_page, edge);
        QTest::mouseRelease(&m_page, Qt::LeftButton, {}, edge);
        EXPECT_EQ(maptest::ReadMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 3), QString());
        EXPECT_EQ(m_page.SelectedMark(), -1);
        // It stays where it was last drawn until the marks are read again.
        EXPECT_EQ(QPoint(m_page.Marks()[0].x, m_page.Marks()[0].y),
                  emap::PixelsToPerMille(edge, m_page.size()));
        // Restores the mark at (250, 250) so the second edge starts from the same state.
        m_page.ClearMarks();
        m_page.AddMark(QStringLiteral("Gate"), 3, QStringLiteral("Front"), 2, 250, 250);
    }
}

// The marks are read again while a mark is held (a tab change, a drop, an event served): the
// release may not move whichever mark now has the held one's place in the list.
TEST_F(MapPageTest, AMarkHeldWhileTheMarksAreReadAgainMovesNoOtherMark)
{
    m_page.AddMark(QStringLiteral("Gate"), 3, QStringLiteral("Front"), 2, 250, 250);
    QTest::mousePress(&m_page, Qt::LeftButton, {}, Pixels(250, 250));
    ASSERT_EQ(m_page.SelectedMark(), 0);
    // Replacing the marks leaves index 0 pointing at a different mark, Yard, while the press still
    // holds the selection.
    m_page.ClearMarks();
    m_page.AddMark(QStringLiteral("Yard"), 1, QStringLiteral("Back"), 2, 750, 750);
    QTest::mouseMove(&m_page, QPoint(200, 150));
    QTest::mouseRelease(&m_page, Qt::LeftButton, {}, QPoint(200, 150));
    // Neither the Yard mark's file entry nor its place changes. It stays at (750, 750) even though
    // the release lands at the page centre.
    EXPECT_EQ(maptest::ReadMark(QStringLiteral("Hall"), QStringLiteral("Yard"), 1), QString());
    EXPECT_EQ(QPoint(m_page.Marks()[0].x, m_page.Marks()[0].y), QPoint(750, 750));
}

TEST_F(MapPageTest, AClickWithoutMovingSavesTheClickPoint)
{
    m_page.AddMark(QStringLiteral("Gate"), 3, QStringLiteral("Front"), 2, 250, 250);
    // Pixels(250, 250) is (100, 75), so the click is at (115, 65). With truncation, 115 of 400
    // gives 287 and 65 of 300 gives 216.
    const QPoint click = Pixels(250, 250) + QPoint(15, -10); // inside the button circle
    QTest::mouseClick(&m_page, Qt::LeftButton, {}, click);
    EXPECT_EQ(maptest::ReadMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 3),
              QStringLiteral("287|216|-1|-1"));
    // A click beside every mark saves nothing.
    QTest::mouseClick(&m_page, Qt::LeftButton, {}, QPoint(350, 250));
    EXPECT_EQ(maptest::ReadMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 3),
              QStringLiteral("287|216|-1|-1"));
}

TEST_F(MapPageTest, OverlappingMarksTheLaterMovesAndBothOpenViewersAtTheirOwnPlaces)
{
    m_page.AddMark(QStringLiteral("Gate"), 1, QStringLiteral("Front"), 2, 250, 250);
    m_page.AddMark(QStringLiteral("Yard"), 2, QStringLiteral("Back"), 3, 270, 270);
    m_page.AddMark(QStringLiteral("Far"), 0, QStringLiteral("Away"), 3, 900, 900);
    // The two marks sit at (100, 75) and (108, 81). The midpoint (104, 78) lies on both icons,
    // while the mark at (900, 900) is far away.
    const QPoint between = (Pixels(250, 250) + Pixels(270, 270)) / 2;
    QTest::mouseClick(&m_page, Qt::RightButton, {}, between);
    // A right click opens a viewer for every mark under the cursor, in list order. Each viewer
    // opens at its own mark's pixel point rather than the click, and is marked as not raised by an
    // event.
    ASSERT_EQ(m_host.opened.size(), 2u);
    EXPECT_EQ(m_host.opened[0].dvrName, QStringLiteral("Gate"));
    EXPECT_EQ(m_host.opened[0].channel, 1);
    EXPECT_EQ(m_host.opened[0].point, Pixels(250, 250));
    EXPECT_EQ(m_host.opened[1].dvrName, QStringLiteral("Yard"));
    EXPECT_EQ(m_host.opened[1].point, Pixels(270, 270));
    EXPECT_FALSE(m_host.opened[0].byEvent);
    EXPECT_FALSE(m_host.opened[1].byEvent);

    QTest::mousePress(&m_page, Qt::LeftButton, {}, between);
    // A left press on the overlap selects the later mark in the list, index 1.
    EXPECT_EQ(m_page.SelectedMark(), 1);
    QTest::mouseRelease(&m_page, Qt::LeftButton, {}, between);

    // Without the window around it a right click does nothing.
    m_page.SetHost(nullptr);
    QTest::mouseClick(&m_page, Qt::RightButton, {}, between);
    EXPECT_EQ(m_host.opened.size(), 2u);
}

TEST_F(MapPageTest, ScreenshotOfEveryStateWithOneMarkHovered)
{
    // The screenshot page is 960 × 420 with a plan bitmap of the same size, so the map fills the
    // page whether it is stretched or fitted.
    m_page.resize(960, 420);
    m_page.SetMapBitmap(maptest::PlanImage(960, 420));
    const char* titles[] = {"Signal Loss", "No Link", "Normal",  "Motion",
                            "Sensor",      "Alarm 3", "Alarm 4", "Alarm 5"};
    for (int state = 0; state < 8; ++state)
        m_page.AddMark(QStringLiteral("Lobby DVR"), state, QString::fromLatin1(titles[state]), state,
                       80 + 120 * state, state % 2 ? 700 : 400);
    // State 3's mark at per-mille (440, 700) is hovered, so its icon is drawn at the shifted
    // offset (20, 18).
    const QPoint hovered = Pixels(80 + 120 * 3, 700);
    QTest::mouseMove(&m_page, hovered + QPoint(4, 3));
    const QImage shot = testsupport::SaveWidgetPng(&m_page, QStringLiteral("map-page.png"));
    EXPECT_TRUE(maptest::ShowsIcon(shot.convertToFormat(QImage::Format_RGB32), hovered - QPoint(20, 18),
                                   maptest::MarkIcon(3)));
}

} // namespace
