/*
 * Drives the map manager and map info dialogs against real ini files and a maps folder, inside a
 * scratch working directory. Each test seeds map.ini, either through the config helpers or as raw
 * bytes, and then opens a dialog. It works the dialog with simulated clicks and keys, then checks
 * the list, the scripted message boxes, the file bytes and map.ini. A ModalDriver handles each
 * dialog that a click opens modally, by running the callback registered for that dialog's type. A
 * DialogScript records every message box and file request and answers them from a queue. Tests
 * that loop over cases build their own ScopedWorkDir and DialogScript in each pass, so each case
 * starts from fresh files and an empty record.
 */
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "emap/CDlgMapInfo.h"
#include "emap/CDlgMapManager.h"
#include "emap/MapImage.h"
#include "platform/Dialogs.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/TestSupport.h"
#include "tests/emap/MapTestSupport.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <vector>

// Lets googletest print a QString in a failure as quoted text. It is declared outside the
// anonymous namespace because argument-dependent lookup searches the namespace of QString, and a
// function declared inside the anonymous namespace would not be found there.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Prints a list in the form {"Hall", "Yard"}, so that a failed comparison of a column shows every
// entry in its place.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    // Only the first element is written without a leading comma, so an empty list prints as {}.
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

namespace {

using config::IniFile;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

// These are the three keys of a map section. The tests expect them in the order ENABLED, IMAGE,
// DESCRIPTION, both when AddMap writes them and when the dialog stores them.
const QString kEnabled = QStringLiteral("ENABLED");
const QString kImage = QStringLiteral("IMAGE");
const QString kDescription = QStringLiteral("DESCRIPTION");

using testsupport::ModalDriver;

// Looks up a control by its resource id. A missing control is recorded as a non-fatal failure that
// names the id, and null is returned, so each caller either skips its step or asserts on the
// result.
template <typename T> T* Control(const QWidget* dialog, int id)
{
    T* control = res::FindControl<T>(dialog, id);
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

// Sends a real mouse click, so the button must be visible to receive it. A hidden button is
// pressed through click() instead, as in HiddenButtonsTickOrClearEveryMap.
void Click(const QWidget* dialog, int id)
{
    if (auto* button = Control<QPushButton>(dialog, id))
        QTest::mouseClick(button, Qt::LeftButton);
}

QTreeWidget* List(const CDlgMapManager& manager)
{
    return Control<QTreeWidget>(&manager, res::IDC_MAP_LIST);
}

// Matches the name exactly in column 0 and expects exactly one row. With no match, value(0)
// returns null and the failure has already been recorded.
QTreeWidgetItem* Row(const CDlgMapManager& manager, const QString& name)
{
    const auto found = List(manager)->findItems(name, Qt::MatchExactly, 0);
    EXPECT_EQ(found.size(), 1) << name.toStdString();
    return found.value(0);
}

// Clicks a row away from its check box, as an operator selects a map.
void SelectRow(const CDlgMapManager& manager, const QString& name)
{
    QTreeWidget* list = List(manager);
    const QRect rect = list->visualItemRect(Row(manager, name));
    // The column 0 is 120 pixels wide, so an x offset of 200 from the row's left edge lands in the
    // IMAGE column, which spans 120 to 270. That click selects the row without touching its check
    // indicator.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 200, rect.center().y()));
}

// Clicks a row's check box.
void ClickCheckBox(const CDlgMapManager& manager, const QString& name)
{
    QTreeWidget* list = List(manager);
    QTreeWidgetItem* item = Row(manager, name);
    // Builds the style option that the view would use to paint column 0 of this item. The style
    // then reports where it draws the check indicator, so the click hits the box under any style.
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    const QRect row = list->visualItemRect(item);
    // The rectangle covers column 0 across the height of the row, in viewport coordinates, which
    // are the same coordinates the click below uses.
    option.rect = QRect(list->header()->sectionViewportPosition(0), row.top(), list->header()->sectionSize(0),
                        row.height());
    // Without HasCheckIndicator, the style would give no indicator rectangle to aim at.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    option.checkState = item->checkState(0);
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// Returns one column's texts from the top row down, which is the order the manager fills the list
// in.
QStringList Column(const CDlgMapManager& manager, int column)
{
    QStringList texts;
    const QTreeWidget* list = List(manager);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

// Maps each row's check state to a bool: only Qt::Checked counts as ticked.
QList<bool> Ticks(const CDlgMapManager& manager)
{
    QList<bool> ticks;
    const QTreeWidget* list = List(manager);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        ticks << (list->topLevelItem(i)->checkState(0) == Qt::Checked);
    return ticks;
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array. A missing file therefore compares
    // equal to an empty expected value, and several checks of "no older copy" rely on that.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// A file replaced by a copy gets a new inode.
ino_t Inode(const QString& path)
{
    struct stat info
    {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // A changed inode shows that a file was replaced rather than left alone.
    // MapsWhoseImagesShareAFileNameEachKeepTheirOwnPlan uses this to prove that a maps file was
    // not copied onto itself.
    return info.st_ino;
}

// A small bitmap in one colour; different colours give different bytes.
QByteArray WriteBitmap(const QString& path, QColor colour)
{
    // Creates the parent folders first, so a source such as elsewhere/site/plans/Floor 1.bmp can
    // be written in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path, "BMP")) << path.toStdString();
    // Returns the bytes as saved on disk, so later checks compare exact file contents and not the
    // image.
    return ReadBytes(path);
}

class MapDialogTest : public ::testing::Test
{
protected:
    // The constructor body runs after the members are built, so the folders are created inside the
    // scratch directory that m_workDir has just set up.
    MapDialogTest() { EXPECT_TRUE(config::EnsureFolders()); }

    // A null argument skips its key, so a section can be left without ENABLED or DESCRIPTION. Keys
    // are written in ENABLED, IMAGE, DESCRIPTION order, and ReadSection is expected to return them
    // in that order.
    static void AddMap(const QString& name, const QString& enabled, const QString& image = QString(),
                       const QString& description = QString())
    {
        if (!enabled.isNull())
            config::WriteText(IniFile::Map, name, kEnabled, enabled);
        if (!image.isNull())
            config::WriteText(IniFile::Map, name, kImage, image);
        if (!description.isNull())
            config::WriteText(IniFile::Map, name, kDescription, description);
    }

    static QByteArray MapIni() { return ReadBytes(config::IniPath(IniFile::Map)); }
    static QString MapsPath(const QString& file) { return config::MapsFolder() + QLatin1Char('/') + file; }
    // Hidden and system files are listed too, so a leftover temporary file from an interrupted
    // copy would show up. QDir::Files leaves out folders, so a folder named floor.bmp never
    // appears in the list.
    static QStringList MapsFiles()
    {
        return QDir(config::MapsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    testsupport::Watchdog m_watchdog{std::chrono::seconds(60)};
    // Declared before m_script, so the scratch directory exists before the script is built and
    // outlives it on destruction.
    testsupport::ScopedWorkDir m_workDir;
    // Collects messages for tests that do not declare a DialogScript of their own. Loops that
    // declare one read their messages from that local script.
    platform::DialogScript m_script;
};

// --- Map manager ---------------------------------------------------------------------------------

TEST_F(MapDialogTest, ManagerOpensWithItsTitleButtonsAndColumns)
{
    AddMap("Hall", "1", "hall.bmp", "Ground floor hall");
    AddMap("Yard", "0", "yard.bmp", "Back yard and gate");
    AddMap("Garage", "1", "garage.bmp", "Underground parking");
    CDlgMapManager manager;
    manager.show();

    // The manager's caption, button texts and column headers are all checked against these literal
    // strings.
    EXPECT_EQ(manager.windowTitle(), "MAP MANAGER");
    // The two buttons with no text are present but hidden, and they are checked for being
    // invisible below.
    const std::pair<int, const char*> buttons[] = {
        {res::IDC_MAP_ADD, "ADD"},     {res::IDC_MAP_EDIT, "EDIT"},   {res::IDC_MAP_DELETE, "DELETE"},
        {res::IDC_MAP_CLOSE, "CLOSE"}, {res::IDC_MAP_SELECT_ALL, ""}, {res::IDC_MAP_CLEAR_ALL, ""}};
    for (const auto& [id, text] : buttons) {
        const auto* button = Control<QPushButton>(&manager, id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), text) << id;
        const bool hidden = id == res::IDC_MAP_SELECT_ALL || id == res::IDC_MAP_CLEAR_ALL;
        EXPECT_EQ(button->isVisible(), !hidden) << id;
    }

    QTreeWidget* list = List(manager);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->columnCount(), 3);
    const std::pair<const char*, int> columns[] = {{"NAME", 120}, {"IMAGE", 150}, {"DESCRIPTION", 170}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->headerItem()->text(i), columns[i].first);
        EXPECT_EQ(list->header()->sectionSize(i), columns[i].second);
        EXPECT_TRUE(list->headerItem()->textAlignment(i) == 0 ||
                    (list->headerItem()->textAlignment(i) & Qt::AlignLeft));
    }
    EXPECT_TRUE(list->header()->defaultAlignment() & Qt::AlignLeft);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    // Checking only the first row is enough here, because every row is built the same way.
    EXPECT_TRUE(list->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
    // Every column is in view whole.
    EXPECT_GE(list->viewport()->width(), 120 + 150 + 170);

    // The selection is made before the screenshot, so the saved image shows a highlighted row.
    SelectRow(manager, "Yard");
    const QImage shot = testsupport::SaveWidgetPng(&manager, "map-manager.png");
    // The shot is in device pixels, so its size is the widget size multiplied by the screen's
    // device pixel ratio.
    EXPECT_EQ(shot.size(), manager.size() * manager.devicePixelRatio());
    EXPECT_EQ(List(manager)->selectedItems().value(0), Row(manager, "Yard"));
}

TEST_F(MapDialogTest, ManagerListsEveryMapInFileOrderWithEnabledAsItsCheckBox)
{
    struct Case
    {
        const char* name;
        QString enabled; // null: no ENABLED key
        bool ticked;
    };
    // The names are deliberately unsorted, so the list must keep the file's order. The ticks read
    // ENABLED as a number: 1, 2 and -1 tick, while 0, "yes" and a missing key do not.
    const Case cases[] = {
        {"Zeta", "1", true}, {"Alpha", "0", false},  {"Mid", QString(), false},
        {"Two", "2", true},  {"Text", "yes", false}, {"Minus", "-1", true},
    };
    QStringList names;
    QList<bool> ticks;
    for (const Case& c : cases) {
        AddMap(c.name, c.enabled, QStringLiteral("%1.bmp").arg(c.name),
               QStringLiteral("About %1").arg(c.name));
        names << c.name;
        ticks << c.ticked;
    }
    CDlgMapManager manager;
    manager.show();

    EXPECT_EQ(Column(manager, 0), names);
    QStringList images, descriptions;
    for (const QString& name : names) {
        images << name + ".bmp";
        descriptions << "About " + name;
    }
    EXPECT_EQ(Column(manager, 1), images);
    EXPECT_EQ(Column(manager, 2), descriptions);
    EXPECT_EQ(Ticks(manager), ticks);
}

TEST_F(MapDialogTest, AddIsRefusedFromSeventeenMapsDisabledOnesCounted)
{
    struct Case
    {
        int maps;
        bool opens;
    };
    // The 17th map is refused whether or not it is enabled, because half of these maps are written
    // with ENABLED=0 and still count.
    for (const Case c : {Case{16, true}, Case{17, false}}) {
        SCOPED_TRACE(c.maps);
        // Every case gets a fresh directory and a fresh script, so the 16 maps of the first case
        // do not carry into the second.
        testsupport::ScopedWorkDir workDir;
        config::EnsureFolders();
        platform::DialogScript script;
        for (int i = 0; i < c.maps; ++i)
            AddMap(QStringLiteral("Map %1").arg(i), i % 2 ? "0" : "1", "m.bmp", "d");
        CDlgMapManager manager;
        manager.show();
        ModalDriver driver;
        QString title;
        bool adding = false;
        if (c.opens) {
            driver.Expect<CDlgMapInfo>([&](CDlgMapInfo& info) {
                title = info.windowTitle();
                adding = info.IsAddMode();
                Click(&info, res::IDC_MAP_INFO_CANCEL);
            });
        }
        Click(&manager, res::IDC_MAP_ADD);

        // Mishandled counts dialogs that opened with no matching expectation, and Pending counts
        // expectations that never fired. Both must be zero.
        EXPECT_EQ(driver.Mishandled(), 0);
        EXPECT_EQ(driver.Pending(), 0);
        if (c.opens) {
            EXPECT_TRUE(script.Messages().empty());
            EXPECT_EQ(title, "Add Map Info Dialog");
            EXPECT_TRUE(adding);
        } else {
            ASSERT_EQ(script.Messages().size(), 1u);
            EXPECT_EQ(script.Messages()[0].text, "Too Many Maps.");
            EXPECT_EQ(script.Messages()[0].title, platform::kMessageTitle);
            EXPECT_EQ(script.Messages()[0].buttons, MsgButtons::Ok);
        }
        // Neither a cancelled add nor a refused one writes a section.
        EXPECT_EQ(config::ListSections(IniFile::Map).size(), c.maps);
    }
}

TEST_F(MapDialogTest, EditAndDeleteNeedASelectedMap)
{
    struct Case
    {
        int button;
        const char* message;
        bool selectedBeforeRefill; // a row was selected, then the list was filled again
    };
    const Case cases[] = {
        {res::IDC_MAP_EDIT, "Please Select Item to Edit", false},
        {res::IDC_MAP_DELETE, "Please Select Item to Delete.", false},
        {res::IDC_MAP_EDIT, "Please Select Item to Edit", true},
        {res::IDC_MAP_DELETE, "Please Select Item to Delete.", true},
    };
    AddMap("Hall", "1", "hall.bmp", "Hall");
    AddMap("Yard", "1", "yard.bmp", "Yard");
    // This snapshot is taken once, and it must still match after every case, because neither
    // message may write anything.
    const QByteArray before = MapIni();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << " " << c.selectedBeforeRefill);
        platform::DialogScript script;
        CDlgMapManager manager;
        manager.show();
        ModalDriver driver;
        // A No answer to "Really?" makes the manager fill the list again. The case then proves
        // that the earlier selection is gone, so EDIT and DELETE ask for one.
        if (c.selectedBeforeRefill) {
            SelectRow(manager, "Yard");
            script.AnswerMessage(MsgResult::No);
            Click(&manager, res::IDC_MAP_DELETE); // "Really?" No: the list is filled again
            ASSERT_EQ(script.Messages().size(), 1u);
        }
        // Counts the messages already shown, so only the one raised by this button is checked.
        const std::size_t shown = script.Messages().size();
        Click(&manager, c.button);

        ASSERT_EQ(script.Messages().size(), shown + 1);
        EXPECT_EQ(script.Messages().back().text, c.message);
        EXPECT_EQ(script.Messages().back().buttons, MsgButtons::Ok);
        EXPECT_EQ(driver.Mishandled(), 0);
        EXPECT_EQ(MapIni(), before);
    }
}

TEST_F(MapDialogTest, EditOpensTheSelectedMapReEnablesItAndFillsTheListAgain)
{
    AddMap("Hall", "0", "hall.bmp", "Ground floor hall");
    AddMap("Yard", "1", "yard.bmp", "Back yard");
    // Gives the stored image a real file in maps before OK is pressed.
    WriteBitmap(MapsPath("hall.bmp"), Qt::blue);
    CDlgMapManager manager;
    manager.show();
    ClickCheckBox(manager, "Yard"); // not stored: the fill after the edit shows the file again
    // Hall is stored disabled, and Yard has just been unticked on screen without being saved.
    ASSERT_EQ(Ticks(manager), QList<bool>({false, false}));
    SelectRow(manager, "Hall");

    ModalDriver driver;
    QString title;
    QStringList boxes;
    bool nameReadOnly = false;
    // The fields are read while the edit dialog is up, and then OK closes it with nothing changed.
    driver.Expect<CDlgMapInfo>([&](CDlgMapInfo& info) {
        title = info.windowTitle();
        auto* name = Control<QLineEdit>(&info, res::IDC_MAP_INFO_NAME);
        nameReadOnly = name->isReadOnly();
        boxes = {name->text(), Control<QLineEdit>(&info, res::IDC_MAP_INFO_IMAGE)->text(),
                 Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION)->text()};
        Click(&info, res::IDC_MAP_INFO_OK);
    });
    Click(&manager, res::IDC_MAP_EDIT);

    EXPECT_EQ(driver.Mishandled(), 0);
    EXPECT_EQ(driver.Pending(), 0);
    EXPECT_EQ(title, "Edit Map Info Dialog");
    EXPECT_TRUE(nameReadOnly);
    EXPECT_EQ(boxes, QStringList({"Hall", "hall.bmp", "Ground floor hall"}));
    EXPECT_TRUE(m_script.Messages().empty());
    // OK in edit mode writes ENABLED=1 even though the map was stored as 0. The refill then ticks
    // both rows, Yard included, because its unsaved untick is dropped.
    EXPECT_EQ(config::ReadSection(IniFile::Map, "Hall"),
              QStringList({"ENABLED=1", "IMAGE=hall.bmp", "DESCRIPTION=Ground floor hall"}));
    EXPECT_EQ(Ticks(manager), QList<bool>({true, true}));
}

TEST_F(MapDialogTest, DeleteAsksFirstAndFillsTheListAgainEitherWay)
{
    for (const MsgResult answer : {MsgResult::Yes, MsgResult::No}) {
        SCOPED_TRACE(answer == MsgResult::Yes ? "Yes" : "No");
        testsupport::ScopedWorkDir workDir;
        config::EnsureFolders();
        platform::DialogScript script;
        AddMap("Hall", "1", "hall.bmp", "Hall");
        AddMap("Yard", "1", "yard.bmp", "Yard");
        const QByteArray image = WriteBitmap(MapsPath("yard.bmp"), Qt::green);
        // A camera.ini mark in the section of the map about to be deleted. The test expects it to
        // survive either answer.
        config::WriteText(IniFile::Camera, "Yard", "Gate|3", "500|500|-1|-1");
        const QByteArray before = MapIni();

        CDlgMapManager manager;
        manager.show();
        ClickCheckBox(manager, "Hall"); // unsaved; the fill after the question ticks it again
        SelectRow(manager, "Yard");
        // Hall is now unticked on screen only, and Yard is selected for deletion.
        ASSERT_EQ(Ticks(manager), QList<bool>({false, true}));
        script.AnswerMessage(answer);
        Click(&manager, res::IDC_MAP_DELETE);

        ASSERT_EQ(script.Messages().size(), 1u);
        const auto& question = script.Messages()[0];
        EXPECT_EQ(question.text, "Really?");
        EXPECT_EQ(question.title, "Delete Map");
        EXPECT_EQ(question.buttons, MsgButtons::YesNo);
        EXPECT_EQ(question.icon, MsgIcon::Warning);
        if (answer == MsgResult::Yes) {
            EXPECT_EQ(config::ListSections(IniFile::Map), QStringList({"Hall"}));
            EXPECT_EQ(Column(manager, 0), QStringList({"Hall"}));
        } else {
            EXPECT_EQ(MapIni(), before);
            EXPECT_EQ(Column(manager, 0), QStringList({"Hall", "Yard"}));
        }
        // Under either answer the list is built again from map.ini, so Hall's unsaved untick is
        // undone.
        EXPECT_TRUE(Ticks(manager).front());
        // The image and the marks of a deleted map stay.
        EXPECT_EQ(ReadBytes(MapsPath("yard.bmp")), image);
        EXPECT_EQ(config::ReadSection(IniFile::Camera, "Yard"), QStringList({"Gate|3=500|500|-1|-1"}));
    }
}

TEST_F(MapDialogTest, OnlyCloseStoresTheCheckBoxes)
{
    enum class Way
    {
        CloseButton,
        Escape,
        CloseBox
    };
    for (const Way way : {Way::CloseButton, Way::Escape, Way::CloseBox}) {
        SCOPED_TRACE(int(way));
        testsupport::ScopedWorkDir workDir;
        config::EnsureFolders();
        AddMap("Hall", "1", "hall.bmp", "Hall");
        AddMap("Yard", "0", "yard.bmp", "Yard");
        AddMap("Roof", QString(), "roof.bmp", "Roof"); // no ENABLED key
        const QByteArray before = MapIni();

        CDlgMapManager manager;
        ModalDriver driver;
        // Here the manager itself runs modally through exec(), so the driver handles it like any
        // other dialog.
        driver.Expect<CDlgMapManager>([way](CDlgMapManager& shown) {
            ClickCheckBox(shown, "Hall");
            ClickCheckBox(shown, "Yard");
            // Roof has no ENABLED key and shows unticked, so ticking Hall off and Yard on gives
            // false, true, false.
            EXPECT_EQ(Ticks(shown), QList<bool>({false, true, false}));
            switch (way) {
            case Way::CloseButton:
                Click(&shown, res::IDC_MAP_CLOSE);
                break;
            case Way::Escape:
                QTest::keyClick(List(shown), Qt::Key_Escape);
                break;
            case Way::CloseBox:
                shown.close();
                break;
            }
        });
        // Every way of leaving the manager returns 0 from exec().
        EXPECT_EQ(manager.exec(), 0);

        EXPECT_EQ(driver.Pending(), 0);
        EXPECT_EQ(driver.Mishandled(), 0);
        if (way == Way::CloseButton) {
            // Only CLOSE writes: Hall and Yard are swapped, and Roof gains an explicit ENABLED=0
            // although it had no key before.
            EXPECT_EQ(config::ReadText(IniFile::Map, "Hall", kEnabled), "0");
            EXPECT_EQ(config::ReadText(IniFile::Map, "Yard", kEnabled), "1");
            EXPECT_EQ(config::ReadText(IniFile::Map, "Roof", kEnabled), "0");
        } else {
            // Escape and the window's close box leave map.ini byte for byte as it was.
            EXPECT_EQ(MapIni(), before);
        }
    }
}

TEST_F(MapDialogTest, HiddenButtonsTickOrClearEveryMap)
{
    struct Case
    {
        int button;
        const char* written;
    };
    for (const Case c : {Case{res::IDC_MAP_SELECT_ALL, "1"}, Case{res::IDC_MAP_CLEAR_ALL, "0"}}) {
        SCOPED_TRACE(c.button);
        // There is no new directory per case: the second pass writes over the same two sections,
        // so Hall starts again at 1 and Yard at 0 before the other button runs.
        AddMap("Hall", "1");
        AddMap("Yard", "0");
        CDlgMapManager manager;
        manager.show();
        // click() emits the button's signal directly and needs no visible widget.
        Control<QPushButton>(&manager, c.button)->click(); // hidden: no mouse reaches it
        Click(&manager, res::IDC_MAP_CLOSE);
        // After SELECT ALL and CLOSE both maps read "1", and after CLEAR ALL both read "0",
        // whatever they held before.
        EXPECT_EQ(config::ReadText(IniFile::Map, "Hall", kEnabled), c.written);
        EXPECT_EQ(config::ReadText(IniFile::Map, "Yard", kEnabled), c.written);
    }
}

TEST_F(MapDialogTest, AddingThroughTheManagerListsTheNewMap)
{
    AddMap("Hall", "1", "hall.bmp", "Hall");
    // The source lies outside the maps folder, so OK has to copy it in.
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath("plans/Lobby.bmp");
    const QByteArray image = WriteBitmap(source, Qt::darkCyan);
    // Queues the answer to the open-file request that the browse click inside the dialog makes.
    m_script.AnswerOpenFile(source);

    CDlgMapManager manager;
    manager.show();
    ModalDriver driver;
    driver.Expect<CDlgMapInfo>([](CDlgMapInfo& info) {
        QTest::keyClicks(Control<QLineEdit>(&info, res::IDC_MAP_INFO_NAME), "Lobby");
        Click(&info, res::IDC_MAP_INFO_BROWSE);
        QTest::keyClicks(Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION), "Entrance");
        // No OK is clicked. The test expects Return in the description box to accept the dialog
        // and add the map.
        QTest::keyClick(Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION), Qt::Key_Return);
    });
    Click(&manager, res::IDC_MAP_ADD);

    EXPECT_EQ(driver.Mishandled(), 0);
    EXPECT_EQ(Column(manager, 0), QStringList({"Hall", "Lobby"}));
    EXPECT_EQ(Column(manager, 1), QStringList({"hall.bmp", "Lobby.bmp"}));
    EXPECT_EQ(Column(manager, 2), QStringList({"Hall", "Entrance"}));
    // A new map is written with ENABLED=1, so it appears ticked.
    EXPECT_EQ(Ticks(manager), QList<bool>({true, true}));
    // The copy in maps carries the source's bare name and identical bytes.
    EXPECT_EQ(ReadBytes(MapsPath("Lobby.bmp")), image);
}

// --- Map info ------------------------------------------------------------------------------------

TEST_F(MapDialogTest, MapInfoStartsEmptyToAddAndFilledWithAReadOnlyNameToEdit)
{
    AddMap("Hall", "0", "hall.bmp", "Ground floor hall");
    // A section without a name, made by hand: a new map takes nothing from it.
    {
        QFile ini(config::IniPath(IniFile::Map));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[]\nIMAGE=stray.bmp\nDESCRIPTION=Stray\n");
    }
    ASSERT_EQ(config::ReadText(IniFile::Map, QString(), kImage), "stray.bmp");
    struct Case
    {
        bool add;
        const char* title;
        QStringList boxes;
    };
    const Case cases[] = {{true, "Add Map Info Dialog", {"", "", ""}},
                          {false, "Edit Map Info Dialog", {"Hall", "hall.bmp", "Ground floor hall"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CDlgMapInfo info;
        // Mode first, then the name, then show(). Every test that edits follows this order before
        // it reads the boxes.
        info.SetAddMode(c.add);
        if (!c.add)
            info.SetMapName("Hall");
        info.show();
        auto* name = Control<QLineEdit>(&info, res::IDC_MAP_INFO_NAME);
        auto* image = Control<QLineEdit>(&info, res::IDC_MAP_INFO_IMAGE);
        auto* description = Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION);
        EXPECT_EQ(info.windowTitle(), c.title);
        EXPECT_EQ(QStringList({name->text(), image->text(), description->text()}), c.boxes);
        // In add mode the name box is writable, in edit mode it is read-only. The image box is
        // read-only in both, so only browsing sets it.
        EXPECT_EQ(name->isReadOnly(), !c.add);
        EXPECT_TRUE(image->isReadOnly());
        EXPECT_FALSE(description->isReadOnly());
        EXPECT_EQ(Control<QPushButton>(&info, res::IDC_MAP_INFO_BROWSE)->text(), "...");
        EXPECT_EQ(Control<QPushButton>(&info, res::IDC_MAP_INFO_OK)->text(), "OK");
        EXPECT_EQ(Control<QPushButton>(&info, res::IDC_MAP_INFO_CANCEL)->text(), "Cancel");
        if (!c.add)
            testsupport::SaveWidgetPng(&info, "map-info.png");
    }
}

TEST_F(MapDialogTest, BrowseAsksForABitmapAndShowsTheLastChoice)
{
    AddMap("Hall", "1", "hall.bmp", "Hall");
    struct Case
    {
        const char* what;
        bool add;
        QStringList answers; // "" cancels
        QString shown;
    };
    // Answers are consumed in order, one per browse click. A later cancel keeps the earlier choice
    // in add mode, while a cancel in edit mode empties the box that held hall.bmp.
    const Case cases[] = {
        {"a choice", true, {"/site/plans/floor.bmp"}, "/site/plans/floor.bmp"},
        {"cancel with no choice", true, {""}, ""},
        {"cancel keeps the last choice", true, {"/a/one.bmp", ""}, "/a/one.bmp"},
        {"a second choice", true, {"/a/one.bmp", "/b/two.bmp"}, "/b/two.bmp"},
        {"cancel when editing empties the stored name", false, {""}, ""},
        {"a choice when editing", false, {"/a/new.bmp"}, "/a/new.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::DialogScript script;
        for (const QString& answer : c.answers)
            script.AnswerOpenFile(answer);
        CDlgMapInfo info;
        info.SetAddMode(c.add);
        if (!c.add)
            info.SetMapName("Hall");
        info.show();
        for (qsizetype i = 0; i < c.answers.size(); ++i)
            Click(&info, res::IDC_MAP_INFO_BROWSE);

        EXPECT_EQ(Control<QLineEdit>(&info, res::IDC_MAP_INFO_IMAGE)->text(), c.shown);
        // Every click makes exactly one request, and each asks for .bmp files with no starting
        // folder.
        ASSERT_EQ(script.FileRequests().size(), std::size_t(c.answers.size()));
        for (const auto& request : script.FileRequests()) {
            EXPECT_EQ(request.filter, "Bitmap Image (*.bmp)");
            EXPECT_EQ(request.defaultSuffix, "bmp");
            EXPECT_TRUE(request.directory.isEmpty());
        }
    }
}

// What the operator leaves in the dialog before pressing OK.
struct Entry
{
    // Ignored when the name box is read-only, as in edit mode.
    QString name;
    // A full path that is queued for the browse request.
    QString image; // chosen through the browse button; "" chooses nothing
    // Typed at the cursor, so it is added to what the box already holds. In edit mode " floor"
    // after "Old" gives "Old floor".
    QString description;
};

void Fill(CDlgMapInfo& info, platform::DialogScript& script, const Entry& entry)
{
    auto* name = Control<QLineEdit>(&info, res::IDC_MAP_INFO_NAME);
    // Pasted rather than typed: a name may hold characters no key types.
    if (!name->isReadOnly())
        name->setText(entry.name);
    // With no image given, browse is never pressed, so the image box keeps what the dialog loaded.
    if (!entry.image.isEmpty()) {
        script.AnswerOpenFile(entry.image);
        Click(&info, res::IDC_MAP_INFO_BROWSE);
    }
    // Key clicks pass through the box's own input handling, unlike the name, which is set
    // directly.
    QTest::keyClicks(Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION), entry.description);
}

TEST_F(MapDialogTest, OkChecksTheImageThenTheDescriptionThenANewName)
{
    AddMap("Hall", "1", "hall.bmp", "Hall");
    const QString image = m_workDir.FilePath("new.bmp");
    WriteBitmap(image, Qt::red);
    struct Case
    {
        Entry entry;
        const char* message;
    };
    // File names map.ini cannot give back: a line break, and one character beyond what a value reads.
    const QString broken = m_workDir.FilePath("new\nplan.bmp");
    WriteBitmap(broken, Qt::red);
    // The bare name is kMaxTextLength − 3 characters plus ".bmp", which makes kMaxTextLength + 1
    // characters in all.
    const QString tooLong = m_workDir.FilePath(QString(config::kMaxTextLength - 3, 'x') + ".bmp");
    WriteBitmap(tooLong, Qt::red);
    // The cases are ordered to show which check wins. Empty fields report the image first. A good
    // image with an empty description reports the description. Only when both pass is the taken
    // name "Hall" reported.
    const Case cases[] = {
        {{"", "", ""}, "Image Path is Wrong."},
        {{"Lobby", "", "Entrance"}, "Image Path is Wrong."},
        {{"Lobby", broken, "Entrance"}, "Image Path is Wrong."},
        {{"Lobby", tooLong, "Entrance"}, "Image Path is Wrong."},
        {{"Hall", image, ""}, "Description is Wrong."},
        {{"Hall", image, "Again"}, "Name Already EXIST. Choose another name, please."},
    };
    // Every refused OK must leave this snapshot unchanged.
    const QByteArray before = MapIni();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << " " << c.entry.image.toStdString());
        platform::DialogScript script;
        CDlgMapInfo info;
        info.show();
        Fill(info, script, c.entry);
        Click(&info, res::IDC_MAP_INFO_OK);

        ASSERT_EQ(script.Messages().size(), 1u);
        EXPECT_EQ(script.Messages()[0].text, c.message);
        EXPECT_EQ(script.Messages()[0].title, platform::kMessageTitle);
        EXPECT_EQ(script.Messages()[0].buttons, MsgButtons::Ok);
        // A refused OK keeps the dialog open and keeps what was typed.
        EXPECT_TRUE(info.isVisible());
        EXPECT_EQ(Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION)->text(), c.entry.description);
        EXPECT_EQ(MapIni(), before);
        // Nothing is copied into maps before the checks pass.
        EXPECT_TRUE(MapsFiles().isEmpty());
    }
}

TEST_F(MapDialogTest, ANewMapNameMustComeBackUnchangedFromTheFileAndTheTabs)
{
    AddMap("Hall", "1", "hall.bmp", "Hall");
    const QString image = m_workDir.FilePath("plan.bmp");
    WriteBitmap(image, Qt::red);
    const QString bracket = "Name may not contain \"[\" or \"]\". Choose another name, please.";
    const QString oneLine = "Name must be a single line. Choose another name, please.";
    const QString blank = "Name may not begin or end with a blank. Choose another name, please.";
    const QString tooLong = "Name is too long: 63 characters at most, please.";
    struct Case
    {
        QString name;
        QString message; // "" when the map is added
    };
    // 64 characters are refused and 63 accepted. Case differences, "|", "=", ";" and non-ASCII
    // letters are allowed. Brackets, line breaks, and a leading or trailing blank or tab are
    // refused.
    const Case cases[] = {
        {"", "Name is Empty. Type a name, please."},
        {"[Hall", bracket},
        {"Hall]", bracket},
        {"Ha]ll 2", bracket},
        {"Floor\n2", oneLine},
        {"Floor\r2", oneLine},
        {" Lobby", blank},
        {"Lobby ", blank},
        {"\tLobby", blank},
        {QString(64, 'x'), tooLong},
        {"hall", ""}, // names differ in case: a new map
        {QString(63, 'x'), ""},
        {"Étage 1 | Nord", ""},
        {"Ha=ll;2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        platform::DialogScript script;
        // Taken in each pass, because every accepted case adds a section.
        const QByteArray before = MapIni();
        CDlgMapInfo info;
        info.show();
        Fill(info, script, {c.name, image, "Somewhere"});
        // Proves that the name reached the box whole before OK is judged.
        ASSERT_EQ(Control<QLineEdit>(&info, res::IDC_MAP_INFO_NAME)->text(), c.name);
        Click(&info, res::IDC_MAP_INFO_OK);

        if (!c.message.isEmpty()) {
            ASSERT_EQ(script.Messages().size(), 1u);
            EXPECT_EQ(script.Messages()[0].text, c.message);
            EXPECT_TRUE(info.isVisible());
            EXPECT_EQ(MapIni(), before);
        } else {
            EXPECT_TRUE(script.Messages().empty());
            EXPECT_FALSE(info.isVisible());
            EXPECT_EQ(info.result(), QDialog::Accepted);
            EXPECT_TRUE(config::ListSections(IniFile::Map).contains(c.name));
            // The chosen work-dir path is stored only as its bare name, plan.bmp.
            EXPECT_EQ(config::ReadSection(IniFile::Map, c.name),
                      QStringList({"ENABLED=1", "IMAGE=plan.bmp", "DESCRIPTION=Somewhere"}));
        }
    }
}

TEST_F(MapDialogTest, LineBreaksPastedIntoTheDescriptionBecomeBlanks)
{
    const QString image = m_workDir.FilePath("plan.bmp");
    WriteBitmap(image, Qt::red);
    struct Case
    {
        QString pasted;
        QString stored;
    };
    const Case cases[] = {
        {"Back\nyard", "Back yard"},
        {"Back\r\nyard\rgate", "Back yard gate"},
        {"Back yard", "Back yard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        CDlgMapInfo info;
        info.show();
        // The description is left empty here and set as a paste on the next line, so its line
        // breaks get into the box.
        Fill(info, m_script, {"Yard", image, ""});
        Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION)->setText(c.pasted);
        Click(&info, res::IDC_MAP_INFO_OK);
        EXPECT_EQ(info.result(), QDialog::Accepted);
        EXPECT_EQ(config::ReadText(IniFile::Map, "Yard", kDescription), c.stored);
        // Removing the section lets the next case add "Yard" again without hitting the taken-name
        // check.
        config::DeleteSection(IniFile::Map, "Yard");
    }
}

TEST_F(MapDialogTest, EditingTakesTheStoredNameAsItIs)
{
    // Written by hand or by an older version: too long for a tab, but it is this map's name.
    const QString name(70, 'L');
    // 70 characters, which is past the 63 a new name may have. The edit still has to be accepted.
    AddMap(name, "0", "long.bmp", "Long");
    CDlgMapInfo info;
    info.SetAddMode(false);
    info.SetMapName(name);
    info.show();
    // " hall" is added to the loaded "Long", so the stored value becomes "Long hall".
    QTest::keyClicks(Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION), " hall");
    Click(&info, res::IDC_MAP_INFO_OK);
    EXPECT_TRUE(m_script.Messages().empty());
    EXPECT_EQ(info.result(), QDialog::Accepted);
    EXPECT_EQ(config::ReadSection(IniFile::Map, name),
              QStringList({"ENABLED=1", "IMAGE=long.bmp", "DESCRIPTION=Long hall"}));
}

TEST_F(MapDialogTest, OkWritesTheMapInOrderAndCopiesAnImageFromAnotherFolderByItsBareName)
{
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath("site/plans/Floor 1.bmp");
    const QByteArray image = WriteBitmap(source, Qt::darkYellow);
    CDlgMapInfo info;
    info.show();
    Fill(info, m_script, {"Ground", source, "Ground floor"});
    // The box shows the full chosen path, while map.ini is expected to receive only "Floor 1.bmp".
    EXPECT_EQ(Control<QLineEdit>(&info, res::IDC_MAP_INFO_IMAGE)->text(), source);
    Click(&info, res::IDC_MAP_INFO_OK);

    EXPECT_TRUE(m_script.Messages().empty());
    EXPECT_EQ(info.result(), QDialog::Accepted);
    EXPECT_EQ(config::ListSections(IniFile::Map), QStringList({"Ground"}));
    EXPECT_EQ(config::ReadSection(IniFile::Map, "Ground"),
              QStringList({"ENABLED=1", "IMAGE=Floor 1.bmp", "DESCRIPTION=Ground floor"}));
    EXPECT_EQ(MapsFiles(), QStringList({"Floor 1.bmp"}));
    EXPECT_EQ(ReadBytes(MapsPath("Floor 1.bmp")), image);
    // The source keeps its bytes: the image is copied, not moved.
    EXPECT_EQ(ReadBytes(source), image);
}

// Reported when the image cannot be brought into maps or put in place.
const QString kCopyFailed =
    QStringLiteral("Image Copy Failed. Check the image file and the maps folder, please.");
// Reported when map.ini cannot take the map.
const QString kSaveFailed = QStringLiteral("Map Info Save Failed. Check the ini folder, please.");

// OK is all or nothing: the image is copied in before the map is written, and a copy that would
// replace a plan is put in place only once map.ini holds the map. When either fails the operator is
// told, the dialog stays open with what was typed, and map.ini and maps are as they were. Once the
// cause is gone the same OK goes through.
TEST_F(MapDialogTest, TheChosenImageIsCopiedBeforeTheMapIsWrittenAndAFailureKeepsTheDialogOpen)
{
    enum class Source
    {
        Elsewhere,
        MapsItself, // chosen from the maps folder: it stays where it is
        Vanished    // removed after it was chosen
    };
    enum class Obstacle
    {
        None,
        NoMapsFolder,
        FolderInTheWay,   // maps/floor.bmp is a folder
        MapIniUnwritable, // a folder stands where map.ini would be
        MapIniFull        // map.ini cannot grow, as on a full disk
    };
    struct Case
    {
        const char* what;
        bool editing; // "Floor" is in map.ini already, its image maps/floor.bmp
        bool oldCopy; // maps/floor.bmp holds an older image
        Source source;
        Obstacle obstacle;
        QString message; // "" when the map is written
    };
    const Case cases[] = {
        {"new file", false, false, Source::Elsewhere, Obstacle::None, ""},
        {"replaces the older copy no other map uses", false, true, Source::Elsewhere, Obstacle::None, ""},
        {"replaces the map's own image", true, true, Source::Elsewhere, Obstacle::None, ""},
        {"from the maps folder", false, true, Source::MapsItself, Obstacle::None, ""},
        {"source gone: the older copy stays", false, true, Source::Vanished, Obstacle::None, kCopyFailed},
        {"source gone, no older copy", false, false, Source::Vanished, Obstacle::None, kCopyFailed},
        {"source gone while editing: the map keeps its plan", true, true, Source::Vanished, Obstacle::None,
         kCopyFailed},
        {"no maps folder", false, false, Source::Elsewhere, Obstacle::NoMapsFolder, kCopyFailed},
        {"a folder of that name in maps", false, false, Source::Elsewhere, Obstacle::FolderInTheWay,
         kCopyFailed},
        {"map.ini cannot be written", false, false, Source::Elsewhere, Obstacle::MapIniUnwritable,
         kSaveFailed},
        {"map.ini cannot be written: the older copy stays", false, true, Source::Elsewhere,
         Obstacle::MapIniUnwritable, kSaveFailed},
        {"map.ini full while editing: the map keeps its plan", true, true, Source::Elsewhere,
         Obstacle::MapIniFull, kSaveFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedWorkDir workDir;
        config::EnsureFolders();
        platform::DialogScript script;
        QTemporaryDir elsewhere;
        if (c.editing)
            AddMap("Floor", "1", "floor.bmp", "Old");
        // Empty when there is no older copy. This matches ReadBytes of a missing file, so the
        // checks on maps/floor.bmp hold in both layouts.
        const QByteArray old = c.oldCopy ? WriteBitmap(MapsPath("floor.bmp"), Qt::gray) : QByteArray();
        QString source = elsewhere.filePath("floor.bmp");
        QByteArray chosen = WriteBitmap(source, Qt::magenta);
        // Choosing the maps file itself means the expected plan is the older gray copy already
        // there.
        if (c.source == Source::MapsItself) {
            source = MapsPath("floor.bmp");
            chosen = old;
        }
        // The path is kept so that a folder can be made in its place and removed again later.
        const QString mapIni = config::IniPath(IniFile::Map);
        switch (c.obstacle) {
        case Obstacle::None:
            break;
        case Obstacle::NoMapsFolder:
            ASSERT_TRUE(QDir(config::MapsFolder()).removeRecursively());
            break;
        case Obstacle::FolderInTheWay:
            ASSERT_TRUE(QDir().mkpath(MapsPath("floor.bmp")));
            break;
        case Obstacle::MapIniUnwritable:
            ASSERT_TRUE(QDir().mkpath(mapIni));
            break;
        case Obstacle::MapIniFull:
            // Larger than the bitmap, so the limit lets the copy through and stops map.ini.
            AddMap("Annex", "1", "annex.bmp", QString(2000, 'a'));
            break;
        }
        const QByteArray before = MapIni();

        CDlgMapInfo info;
        info.SetAddMode(!c.editing);
        if (c.editing)
            info.SetMapName("Floor");
        info.show();
        // In edit mode " floor" is added to "Old", and in add mode the whole description is typed.
        Fill(info, script, {"Floor", source, c.editing ? " floor" : "First floor"});
        const QString description = c.editing ? "Old floor" : "First floor";
        if (c.source == Source::Vanished) {
            // Removed after browsing, so the box still names a file that no longer exists when OK
            // runs.
            ASSERT_TRUE(QFile::remove(source));
        }
        if (c.obstacle == Obstacle::MapIniFull) {
            ASSERT_GT(before.size(), chosen.size());
            testsupport::FileSizeLimit full(before.size());
            ASSERT_TRUE(full.IsSet());
            Click(&info, res::IDC_MAP_INFO_OK);
        } else {
            Click(&info, res::IDC_MAP_INFO_OK);
        }

        if (c.message.isEmpty()) {
            EXPECT_TRUE(script.Messages().empty());
            EXPECT_EQ(info.result(), QDialog::Accepted);
            EXPECT_EQ(config::ReadSection(IniFile::Map, "Floor"),
                      QStringList({"ENABLED=1", "IMAGE=floor.bmp", "DESCRIPTION=" + description}));
            // On success maps/floor.bmp holds the chosen bytes. When the source was the maps file
            // itself, these are the old bytes.
            EXPECT_EQ(ReadBytes(MapsPath("floor.bmp")), chosen);
            // Nothing half-copied is left beside it.
            EXPECT_EQ(MapsFiles(), QStringList({"floor.bmp"}));
            // Accepted cases stop here, because the retry below is only for the failures.
            continue;
        }

        ASSERT_EQ(script.Messages().size(), 1u);
        EXPECT_EQ(script.Messages()[0].text, c.message);
        EXPECT_EQ(script.Messages()[0].title, platform::kMessageTitle);
        EXPECT_EQ(script.Messages()[0].buttons, MsgButtons::Ok);
        EXPECT_TRUE(info.isVisible());
        EXPECT_NE(info.result(), QDialog::Accepted);
        // A failure must leave map.ini byte for byte as it was before OK.
        EXPECT_EQ(MapIni(), before);
        // The boxes keep the chosen path and the description, so the same OK can be pressed again.
        EXPECT_EQ(Control<QLineEdit>(&info, res::IDC_MAP_INFO_IMAGE)->text(), source);
        EXPECT_EQ(Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION)->text(), description);
        // Nothing of the new image stays in maps: the plan there, if any, is the one it was.
        if (c.obstacle != Obstacle::NoMapsFolder) {
            // With no maps folder there is nothing to compare, because the folder is gone
            // entirely.
            EXPECT_EQ(ReadBytes(MapsPath("floor.bmp")), old);
            EXPECT_EQ(MapsFiles(), old.isEmpty() ? QStringList() : QStringList({"floor.bmp"}));
        }

        // The cause put right, OK again.
        switch (c.obstacle) {
        // Obstacle::None fails only in the vanished-source cases, so restoring the magenta source
        // is what lets the retry through.
        case Obstacle::None:
            WriteBitmap(source, Qt::magenta);
            break;
        case Obstacle::NoMapsFolder:
            ASSERT_TRUE(config::EnsureFolders());
            break;
        case Obstacle::FolderInTheWay:
            ASSERT_TRUE(QDir().rmdir(MapsPath("floor.bmp")));
            break;
        case Obstacle::MapIniUnwritable:
            ASSERT_TRUE(QDir().rmdir(mapIni));
            break;
        case Obstacle::MapIniFull:
            break; // the limit went with its scope
        }
        // The same dialog is pressed again without being refilled, and it must now succeed.
        Click(&info, res::IDC_MAP_INFO_OK);
        // The retry adds no message, so the count stays at the one failure message.
        EXPECT_EQ(script.Messages().size(), 1u);
        EXPECT_EQ(info.result(), QDialog::Accepted);
        EXPECT_EQ(config::ReadSection(IniFile::Map, "Floor"),
                  QStringList({"ENABLED=1", "IMAGE=floor.bmp", "DESCRIPTION=" + description}));
        EXPECT_EQ(ReadBytes(MapsPath("floor.bmp")), chosen);
        EXPECT_EQ(MapsFiles(), QStringList({"floor.bmp"}));
    }
}

// Only a file chosen in this run is copied. The working directory always holds back.bmp, the
// viewers' caption background: a map whose plan is also called back.bmp keeps its plan when only
// its description is edited.
TEST_F(MapDialogTest, EditingWithoutChoosingAnImageCopiesNothing)
{
    struct Case
    {
        const char* what;
        const char* image;
        // A file of the stored name in the working directory must not be taken for the map's plan.
        bool fileInWorkDir; // a file of the stored name in the working directory
    };
    const Case cases[] = {
        {"nothing of that name beside", "hall.bmp", false},
        {"a file of that name beside", "hall.bmp", true},
        {"the caption background beside", "back.bmp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedWorkDir workDir;
        config::EnsureFolders();
        platform::DialogScript script;
        AddMap("Hall", "0", c.image, "Hall");
        // The plan already in maps is blue, and the decoy in the working directory is yellow.
        const QByteArray inMaps = WriteBitmap(MapsPath(c.image), Qt::blue);
        if (c.fileInWorkDir)
            WriteBitmap(workDir.FilePath(c.image), Qt::yellow);

        CDlgMapInfo info;
        info.SetAddMode(false);
        info.SetMapName("Hall");
        info.show();
        QTest::keyClicks(Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION), " and stairs");
        Click(&info, res::IDC_MAP_INFO_OK);

        EXPECT_TRUE(script.Messages().empty());
        EXPECT_EQ(info.result(), QDialog::Accepted);
        EXPECT_EQ(
            config::ReadSection(IniFile::Map, "Hall"),
            QStringList({"ENABLED=1", QStringLiteral("IMAGE=") + c.image, "DESCRIPTION=Hall and stairs"}));
        // The maps file keeps its blue bytes, so nothing was copied from the working directory.
        EXPECT_EQ(ReadBytes(MapsPath(c.image)), inMaps);
        EXPECT_EQ(MapsFiles(), QStringList({c.image}));
    }
}

// Images are stored by their file name alone. A different file of a name another map uses goes
// under a free name instead of replacing that map's plan; the same picture is shared; a file chosen
// from the maps folder stays as it is.
TEST_F(MapDialogTest, MapsWhoseImagesShareAFileNameEachKeepTheirOwnPlan)
{
    QTemporaryDir elsewhere;
    struct Step
    {
        const char* what;
        const char* map;
        bool editing;
        QString source; // relative to elsewhere, or "maps/..." for the maps folder
        QColor colour;  // written to an elsewhere source first
        const char* stored;
    };
    // Traced: red a/plan.bmp is stored as plan.bmp. Blue b/plan.bmp differs, so it becomes
    // plan-2.bmp, and green becomes plan-3.bmp. A second red file equals plan.bmp and shares it.
    // Editing Upper with cyan replaces plan-2.bmp in place. The files chosen from maps keep their
    // names.
    const Step steps[] = {
        {"first of its name", "Ground", false, "a/plan.bmp", Qt::red, "plan.bmp"},
        {"another plan of that name", "Upper", false, "b/plan.bmp", Qt::blue, "plan-2.bmp"},
        {"and a third", "Roof", false, "c/plan.bmp", Qt::green, "plan-3.bmp"},
        {"the same picture again is shared", "Annex", false, "d/plan.bmp", Qt::red, "plan.bmp"},
        {"a new plan replaces the map's own file", "Upper", true, "e/plan.bmp", Qt::cyan, "plan-2.bmp"},
        {"a file of the maps folder that another map uses",
         "Cellar",
         false,
         "maps/plan-3.bmp",
         {},
         "plan-3.bmp"},
        {"a file of the maps folder no map uses", "Garage", false, "maps/garage.bmp", {}, "garage.bmp"},
    };
    // garage.bmp is in maps before any step, as a file that no map uses yet.
    const QByteArray garage = WriteBitmap(MapsPath("garage.bmp"), Qt::darkGreen);
    // Holds every map added so far with the bytes it must still show after each later step.
    std::map<QString, QByteArray> plans; // what each map must show
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        QString source;
        QByteArray bytes;
        if (step.source.startsWith("maps/")) {
            source = MapsPath(step.source.mid(5));
            bytes = ReadBytes(source);
            ASSERT_FALSE(bytes.isEmpty());
        } else {
            source = elsewhere.filePath(step.source);
            bytes = WriteBitmap(source, step.colour);
        }
        const QStringList filesBefore = MapsFiles();
        const ino_t sourceBefore = Inode(source);

        CDlgMapInfo info;
        info.SetAddMode(!step.editing);
        if (step.editing)
            info.SetMapName(step.map);
        info.show();
        // In edit mode nothing is typed, so the description stays as stored.
        Fill(info, m_script, {step.map, source, step.editing ? "" : "Plan"});
        Click(&info, res::IDC_MAP_INFO_OK);
        ASSERT_EQ(info.result(), QDialog::Accepted);
        // googletest evaluates the streamed text only when the assertion fails. Messages()[0] is
        // therefore read only when the list is not empty.
        ASSERT_TRUE(m_script.Messages().empty()) << m_script.Messages()[0].text.toStdString();

        EXPECT_EQ(config::ReadText(IniFile::Map, step.map, kImage), step.stored);
        plans[step.map] = bytes;
        // Every earlier map must still open its own bytes, so a later copy never overwrote another
        // map's plan.
        for (const auto& [map, plan] : plans)
            EXPECT_EQ(ReadBytes(MapsPath(config::ReadText(IniFile::Map, map, kImage))), plan)
                << map.toStdString();
        if (step.source.startsWith("maps/")) {
            // Not copied onto itself.
            EXPECT_EQ(MapsFiles(), filesBefore);
            EXPECT_EQ(Inode(source), sourceBefore);
        }
    }
    // '-' sorts before '.', so plan-2.bmp and plan-3.bmp come before plan.bmp.
    EXPECT_EQ(MapsFiles(), QStringList({"garage.bmp", "plan-2.bmp", "plan-3.bmp", "plan.bmp"}));
    EXPECT_EQ(ReadBytes(MapsPath("garage.bmp")), garage);
}

// Maps past the sections a listing's buffer holds are maps all the same: a new map may not take
// one's name (the write would find its section and overwrite it), nor replace its plan.
TEST_F(MapDialogTest, MapsPastTheListingsBufferAreSeen)
{
    QByteArray ini;
    // Each filler name has 8 or 9 characters plus 240 x's. Forty of them put close to 10,000
    // characters of section names ahead of Cellar.
    for (int i = 0; i < 40; ++i)
        ini += "[Filler " + QByteArray::number(i) + QByteArray(240, 'x') + "]\nENABLED=0\n";
    ini += "[Cellar]\nENABLED=1\nIMAGE=plan.bmp\nDESCRIPTION=Cellar\n";
    {
        QFile file(config::IniPath(IniFile::Map));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(ini), ini.size());
    }
    // The short listing misses Cellar, but AllSectionNames finds it. The dialog is expected to
    // check against the full set of names.
    ASSERT_FALSE(config::ListSections(IniFile::Map).contains("Cellar"));
    ASSERT_TRUE(config::AllSectionNames(IniFile::Map).contains("Cellar"));
    const QByteArray cellarPlan = WriteBitmap(MapsPath("plan.bmp"), Qt::red);
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath("plan.bmp");
    const QByteArray garagePlan = WriteBitmap(source, Qt::blue);

    CDlgMapInfo taken;
    taken.show();
    Fill(taken, m_script, {"Cellar", source, "Another cellar"});
    Click(&taken, res::IDC_MAP_INFO_OK);
    ASSERT_EQ(m_script.Messages().size(), 1u);
    EXPECT_EQ(m_script.Messages()[0].text, "Name Already EXIST. Choose another name, please.");
    EXPECT_TRUE(taken.isVisible());
    // The refused add leaves map.ini unchanged to the byte.
    EXPECT_EQ(MapIni(), ini);

    // This different plan.bmp must not land on Cellar's file, so it is stored under the next free
    // name.
    CDlgMapInfo garage;
    garage.show();
    Fill(garage, m_script, {"Garage", source, "Garage"});
    Click(&garage, res::IDC_MAP_INFO_OK);
    EXPECT_EQ(garage.result(), QDialog::Accepted);
    // Still only the earlier taken-name message: this add raises none.
    EXPECT_EQ(m_script.Messages().size(), 1u);
    EXPECT_EQ(config::ReadText(IniFile::Map, "Garage", kImage), "plan-2.bmp");
    EXPECT_EQ(ReadBytes(MapsPath("plan.bmp")), cellarPlan);
    EXPECT_EQ(ReadBytes(MapsPath("plan-2.bmp")), garagePlan);
}

// Another map's plan is the file its IMAGE opens, however the value spells it: in other letter
// case (the lookup forgives case), through "." or through a folder and back. A different plan of
// that file name goes under a free name and the other map keeps its own. Its IMAGE name is taken
// too, in any letter case: a new file of that name would be what the lookup opens for it, and a
// value whose file is missing keeps its name for when the file comes.
TEST_F(MapDialogTest, AnotherMapsPlanIsTheFileItsImageOpens)
{
    struct Case
    {
        const char* what;
        const char* image;  // map A's IMAGE
        const char* file;   // A's plan in maps; nullptr: none
        const char* chosen; // the file B brings
        const char* stored;
    };
    const Case cases[] = {
        {"other letter case", "PLAN.BMP", "plan.bmp", "plan.bmp", "plan-2.bmp"},
        {"through a dot", "./plan.bmp", "plan.bmp", "plan.bmp", "plan-2.bmp"},
        {"through a folder and back", "sub/../plan.bmp", "plan.bmp", "plan.bmp", "plan-2.bmp"},
        {"in a folder of maps", "sub/plan.bmp", "sub/plan.bmp", "plan.bmp", "plan.bmp"},
        {"no file, other letter case", "Plan.BMP", nullptr, "plan.bmp", "plan-2.bmp"},
        {"no file, through a dot", "./plan.bmp", nullptr, "plan.bmp", "plan-2.bmp"},
        // A new file of A's IMAGE in the letter case it is written in would be the file A opens.
        {"B brings A's name, the file in other case", "LOBBY.BMP", "lobby.bmp", "LOBBY.BMP", "LOBBY-2.BMP"},
        // Sorted before A's file, it would be found first in the lookup that forgives case.
        {"B brings a third spelling", "Lobby.bmp", "lobby.bmp", "LOBBY.BMP", "LOBBY-2.BMP"},
    };
    QTemporaryDir elsewhere;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedWorkDir workDir;
        config::EnsureFolders();
        ASSERT_TRUE(QDir().mkpath(MapsPath("sub")));
        platform::DialogScript script;
        AddMap("A", "1", c.image, "A");
        const QByteArray plan = c.file ? WriteBitmap(MapsPath(c.file), Qt::blue) : QByteArray();
        const QString source = elsewhere.filePath(QStringLiteral("x/") + c.chosen);
        const QByteArray chosen = WriteBitmap(source, Qt::red);

        CDlgMapInfo info;
        info.show();
        Fill(info, script, {"B", source, "B"});
        Click(&info, res::IDC_MAP_INFO_OK);
        ASSERT_EQ(info.result(), QDialog::Accepted);

        EXPECT_EQ(config::ReadText(IniFile::Map, "B", kImage), QString::fromLatin1(c.stored));
        EXPECT_EQ(ReadBytes(MapsPath(c.stored)), chosen);
        if (c.file) {
            EXPECT_EQ(ReadBytes(emap::FindMapFile(config::MapsFolder(), c.image)), plan);
        }
    }
}

// The copy that replaces a plan is put in place (a rename) only once map.ini holds the map. When
// that fails, map.ini takes back what it held before the operator is told: an edited map its old
// entries (a description longer than a box holds, after more entries than a section listing
// holds, whole), a new one is gone again. The plan in maps is the one it was, the dialog stays
// open, and once the rename works the same OK goes through.
TEST_F(MapDialogTest, APlanThatCannotBePutInPlaceLeavesTheMapAsItWas)
{
    struct CommitFails
    {
        CommitFails()
        {
            // The hook cancels the pending save and reports failure, so the replacing copy is
            // never renamed into place.
            previous = CDlgMapInfo::SetCommitForTest([](QSaveFile& file) {
                file.cancelWriting();
                return false;
            });
        }
        // Puts back the previous hook, so later OKs in this test and in other tests use the normal
        // commit.
        ~CommitFails() { CDlgMapInfo::SetCommitForTest(previous); }
        CDlgMapInfo::CommitFunction previous;
    };
    const QString longDescription(300, 'd');
    QStringList notes;
    for (int i = 0; i < 40; ++i)
        notes << QStringLiteral("NOTE%1=").arg(i) + QString(1000, 'n');
    for (const bool editing : {true, false}) {
        SCOPED_TRACE(editing ? "editing" : "adding");
        testsupport::ScopedWorkDir workDir;
        config::EnsureFolders();
        platform::DialogScript script;
        QTemporaryDir elsewhere;
        AddMap("Hall", "1", "hall.bmp", "Hall");
        if (editing) {
            // No DESCRIPTION is written here, because the long one is appended after the notes.
            AddMap("Floor", "0", "floor.bmp", QString());
            QFile ini(config::IniPath(IniFile::Map));
            ASSERT_TRUE(ini.open(QIODevice::Append));
            ini.write(
                (notes.join(QStringLiteral("\n")) + "\nDESCRIPTION=" + longDescription + "\n").toLatin1());
            ini.close();
            ASSERT_FALSE(
                config::ReadSection(IniFile::Map, "Floor").contains("DESCRIPTION=" + longDescription));
        }
        // maps/floor.bmp is there: the map's own plan, or an older copy no map uses.
        const QByteArray old = WriteBitmap(MapsPath("floor.bmp"), Qt::gray);
        const QString source = elsewhere.filePath("floor.bmp");
        const QByteArray chosen = WriteBitmap(source, Qt::magenta);
        const QByteArray before = MapIni();

        CDlgMapInfo info;
        info.SetAddMode(!editing);
        // An empty name in add mode, so the dialog looks up no stored map.
        info.SetMapName(editing ? "Floor" : "");
        info.show();
        Fill(info, script, {"Floor", source, editing ? "" : "First floor"});
        if (editing)
            Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION)->setText("Upper floor");
        {
            // The hook is active only for the first OK.
            CommitFails fails;
            Click(&info, res::IDC_MAP_INFO_OK);
        }
        ASSERT_EQ(script.Messages().size(), 1u);
        EXPECT_EQ(script.Messages()[0].text, kCopyFailed);
        EXPECT_TRUE(info.isVisible());
        EXPECT_NE(info.result(), QDialog::Accepted);
        // The rollback must restore every byte, including the notes and the long description that
        // ReadSection cannot see.
        EXPECT_EQ(MapIni(), before);
        EXPECT_EQ(ReadBytes(MapsPath("floor.bmp")), old);
        EXPECT_EQ(MapsFiles(), QStringList({"floor.bmp"}));

        // The second OK runs with the normal commit and goes through.
        Click(&info, res::IDC_MAP_INFO_OK);
        EXPECT_EQ(info.result(), QDialog::Accepted);
        EXPECT_EQ(script.Messages().size(), 1u);
        // In edit mode the notes keep their place between IMAGE and DESCRIPTION, and only the
        // values change. An added map has no notes.
        EXPECT_EQ(config::AllSectionEntries(IniFile::Map, "Floor"),
                  QStringList({"ENABLED=1", "IMAGE=floor.bmp"}) + (editing ? notes : QStringList()) +
                      QStringList{editing ? QStringLiteral("DESCRIPTION=Upper floor")
                                          : QStringLiteral("DESCRIPTION=First floor")});
        EXPECT_EQ(ReadBytes(MapsPath("floor.bmp")), chosen);
    }
}

// When map.ini cannot take back what it held either (the disk filled up meanwhile), it holds the
// new entries beside the old plan: the operator is told that it changed, and the dialog closes so
// that the list shows the map as it is stored.
TEST_F(MapDialogTest, AMapIniThatCannotBeSetBackIsToldAsChanged)
{
    // Static, so the hook lambda, which captures nothing, can reach it.
    static std::optional<testsupport::FileSizeLimit> full;
    struct CommitFailsAndTheDiskFills
    {
        CommitFailsAndTheDiskFills()
        {
            previous = CDlgMapInfo::SetCommitForTest([](QSaveFile& file) {
                file.cancelWriting();
                // Sets a one-byte size limit inside the failed commit, so writing map.ini back to
                // its old contents fails as well.
                full.emplace(1);
                return false;
            });
        }
        ~CommitFailsAndTheDiskFills()
        {
            CDlgMapInfo::SetCommitForTest(previous);
            // Lifting the limit here lets the checks below read and write files normally.
            full.reset();
        }
        CDlgMapInfo::CommitFunction previous;
    };
    for (const bool editing : {true, false}) {
        SCOPED_TRACE(editing ? "editing" : "adding");
        testsupport::ScopedWorkDir workDir;
        config::EnsureFolders();
        platform::DialogScript script;
        QTemporaryDir elsewhere;
        AddMap("Hall", "1", "hall.bmp", "Hall");
        if (editing)
            AddMap("Floor", "0", "floor.bmp", "Floor");
        const QByteArray old = WriteBitmap(MapsPath("floor.bmp"), Qt::gray);
        const QString source = elsewhere.filePath("floor.bmp");
        WriteBitmap(source, Qt::magenta);

        CDlgMapInfo info;
        info.SetAddMode(!editing);
        info.SetMapName(editing ? "Floor" : "");
        info.show();
        Fill(info, script, {"Floor", source, editing ? "" : "First floor"});
        if (editing)
            Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION)->setText("Upper floor");
        {
            CommitFailsAndTheDiskFills fails;
            Click(&info, res::IDC_MAP_INFO_OK);
            // Proves the hook ran, and so that the disk-full limit was applied.
            ASSERT_TRUE(full && full->IsSet());
        }
        ASSERT_EQ(script.Messages().size(), 1u);
        EXPECT_EQ(script.Messages()[0].text,
                  "Image Copy Failed, and map.ini could not be set back: it holds the new map info, with the "
                  "image that was in the maps folder. Check the image file, the maps folder and the ini "
                  "folder, then edit the map again, please.");
        // This time the dialog accepts and closes, so the manager can show what map.ini now holds.
        EXPECT_EQ(info.result(), QDialog::Accepted);
        EXPECT_EQ(config::ReadSection(IniFile::Map, "Floor"),
                  QStringList({"ENABLED=1", "IMAGE=floor.bmp",
                               editing ? QStringLiteral("DESCRIPTION=Upper floor")
                                       : QStringLiteral("DESCRIPTION=First floor")}));
        // The maps folder still holds the old gray plan beside the new entries.
        EXPECT_EQ(ReadBytes(MapsPath("floor.bmp")), old);
        EXPECT_EQ(MapsFiles(), QStringList({"floor.bmp"}));
    }
}

// The boxes take no more than map.ini reads back whole. A value stored longer (by hand, or cut at a
// pair of UTF-16 units) is not cut by an edit that leaves it alone: the image is written only for a
// file chosen in this run, the description only when the operator changed it.
TEST_F(MapDialogTest, AnEditCutsNoLongerStoredValue)
{
    CDlgMapInfo adding;
    adding.show();
    for (const int id : {res::IDC_MAP_INFO_NAME, res::IDC_MAP_INFO_DESCRIPTION}) {
        QLineEdit* box = Control<QLineEdit>(&adding, id);
        // Setting more text than allowed shows that each box keeps exactly kMaxTextLength
        // characters.
        box->setText(QString(config::kMaxTextLength + 40, 'n'));
        EXPECT_EQ(box->text().size(), config::kMaxTextLength) << id;
    }

    // A 300-character image name that no box could hold, written straight into the file.
    const QByteArray image = QByteArray(300, 'i') + ".bmp";
    // The second description puts a multi-byte character near the limit, followed by 50 more
    // characters.
    const QByteArray descriptions[] = {QByteArray(300, 'd'),
                                       QByteArray(253, 'd') + "\xF0\x9F\x94\x91" + QByteArray(50, 'x')};
    for (const QByteArray& description : descriptions) {
        SCOPED_TRACE(description.size());
        // Builds the whole map.ini text, so the expected file can be compared byte for byte.
        const auto book = [&](const QByteArray& enabled, const QByteArray& text) {
            return "[Floor]\nENABLED=" + enabled + "\nIMAGE=" + image + "\nDESCRIPTION=" + text + "\n";
        };
        {
            QFile ini(config::IniPath(IniFile::Map));
            // Each pass rewrites map.ini from scratch.
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ini.write(book("0", description));
        }
        {
            CDlgMapInfo info;
            info.SetAddMode(false);
            info.SetMapName("Floor");
            info.show();
            // OK with nothing changed. Only ENABLED turns from 0 to 1, and the long image and
            // description stay whole.
            Click(&info, res::IDC_MAP_INFO_OK);
            EXPECT_EQ(info.result(), QDialog::Accepted);
        }
        EXPECT_EQ(MapIni(), book("1", description));

        // Changed, the description is written as the box holds it; the image still is not.
        CDlgMapInfo info;
        info.SetAddMode(false);
        info.SetMapName("Floor");
        info.show();
        // Now the description really changes, so it is written, while the image name still stays
        // as it was.
        Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION)->setText("Floor");
        Click(&info, res::IDC_MAP_INFO_OK);
        EXPECT_EQ(info.result(), QDialog::Accepted);
        EXPECT_EQ(MapIni(), book("1", "Floor"));
    }
    EXPECT_TRUE(m_script.Messages().empty());
}

// CLOSE stores every check box in one write of map.ini. When that fails a box says so, the
// manager stays open and map.ini is as it was; a second CLOSE with room again stores them.
TEST_F(MapDialogTest, CloseStoresEveryCheckBoxOrSaysItCouldNot)
{
    AddMap("Hall", "1", "hall.bmp", "Hall");
    AddMap("Yard", "0", "yard.bmp", "Yard");
    const QByteArray before = MapIni();
    CDlgMapManager manager;
    manager.show();
    ClickCheckBox(manager, "Hall");
    ClickCheckBox(manager, "Yard");
    {
        // The swapped values keep map.ini's size unchanged, so the write needs before.size()
        // bytes. A limit one byte short makes it fail.
        testsupport::FileSizeLimit full(before.size() - 1);
        ASSERT_TRUE(full.IsSet());
        Click(&manager, res::IDC_MAP_CLOSE);
    }
    // The failed CLOSE writes nothing at all, so neither box's change is stored.
    EXPECT_EQ(MapIni(), before);
    ASSERT_EQ(m_script.Messages().size(), 1u);
    EXPECT_EQ(m_script.Messages()[0].text, "map.ini could not be written. Nothing was saved.");
    EXPECT_EQ(m_script.Messages()[0].buttons, MsgButtons::Ok);
    EXPECT_TRUE(manager.isVisible());
    // The on-screen ticks survive the failure, so the second CLOSE stores them.
    EXPECT_EQ(Ticks(manager), QList<bool>({false, true}));

    // The limit's scope has ended, so this write has room.
    Click(&manager, res::IDC_MAP_CLOSE);
    EXPECT_FALSE(manager.isVisible());
    EXPECT_EQ(config::ReadText(IniFile::Map, "Hall", kEnabled), "0");
    EXPECT_EQ(config::ReadText(IniFile::Map, "Yard", kEnabled), "1");
    EXPECT_EQ(m_script.Messages().size(), 1u);
}

// A character the 8-bit map.ini cannot hold would turn the file into UTF-8, which the original
// platform reads wrongly, and a change after which other lines would read differently is refused
// by the file: OK tries what it writes first and names the field. A map's name also heads its
// section of camera.ini.
TEST_F(MapDialogTest, TextTheFilesCodePageCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    // "로비" with its description "정문", and a mark of DVR "정문", in code page 949.
    const QByteArray koreanMaps(
        "[\xb7\xce\xba\xf1]\r\nENABLED=1\r\nIMAGE=lobby.bmp\r\nDESCRIPTION=\xc1\xa4\xb9\xae\r\n");
    // A camera.ini section named like the Korean map. Its mark's name governs whether camera.ini
    // can hold a new map name.
    const QByteArray koreanMarks("[\xb7\xce\xba\xf1]\r\n\xc1\xa4\xb9\xae|0=500|500|-1|-1\r\n");
    // "本館" described "정문", beside "※ ①": its description is the file's last Hangul.
    const QByteArray hanjaMaps(
        "[\xdc\xe2\xce\xbd]\r\nENABLED=1\r\nIMAGE=main.bmp\r\nDESCRIPTION=\xc1\xa4\xb9\xae\r\n"
        "[Yard]\r\nENABLED=1\r\nIMAGE=yard.bmp\r\nDESCRIPTION=\xa1\xd8 \xa8\xe7\r\n");
    const QString lobby = QStringLiteral("로비");
    const QString cafe = QStringLiteral("Caf\u00e9");
    // Each message names the field and the file that cannot store it.
    const QString refusedName =
        QStringLiteral("Name text has characters map.ini cannot store. Change it, please.");
    const QString refusedDescription =
        QStringLiteral("Description text has characters map.ini cannot store. Change it, please.");
    const QString refusedImage =
        QStringLiteral("Image text has characters map.ini cannot store. Change it, please.");
    const QString refusedMarks =
        QStringLiteral("Name text has characters camera.ini cannot store. Change it, please.");
    struct Case
    {
        const char* what;
        QByteArray maps;  // map.ini; empty: none
        QByteArray marks; // camera.ini; empty: none
        QString editing;  // "" adds
        Entry entry;      // the image is a file name in elsewhere
        QString message;  // "" when written
    };
    // Latin-1 "Café" is refused in a file holding Korean text. A description is refused only when
    // map.ini is the file that would lose it. A name is also checked against camera.ini's text.
    const Case cases[] = {
        {"name", koreanMaps, {}, {}, {cafe, "plan.bmp", "Hall"}, refusedName},
        {"description", koreanMaps, {}, {}, {"Hall", "plan.bmp", cafe}, refusedDescription},
        {"image file name", koreanMaps, {}, {}, {"Hall", cafe + ".bmp", "Hall"}, refusedImage},
        {"edited description", koreanMaps, {}, lobby, {{}, {}, cafe}, refusedDescription},
        // Plain text, but the other lines would read in another code page without the Hangul.
        {"edited description, the file's last Hangul",
         hanjaMaps,
         {},
         "本館",
         {{}, {}, "Main hall"},
         refusedDescription},
        {"edited description, Hangul kept", hanjaMaps, {}, "本館", {{}, {}, "정문 옆"}, {}},
        {"name, Korean marks", {}, koreanMarks, {}, {cafe, "plan.bmp", "Hall"}, refusedMarks},
        {"description, Korean marks", {}, koreanMarks, {}, {"Hall", "plan.bmp", cafe}, {}},
        {"Korean text, Korean files", koreanMaps, koreanMarks, {}, {"후문", "plan.bmp", "정문 옆"}, {}},
        // The box keeps 254 units: half of the pair is no character.
        {"half a pair at the box's limit",
         {},
         {},
         {},
         {"Hall", "plan.bmp", QString(config::kMaxTextLength - 1, 'd') + QStringLiteral("\U0001F511")},
         refusedDescription},
    };
    QTemporaryDir elsewhere;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedWorkDir workDir;
        config::EnsureFolders();
        platform::DialogScript script;
        // An empty array writes no file, so that ini file simply does not exist for the case.
        for (const auto& [file, bytes] :
             {std::pair{IniFile::Map, c.maps}, std::pair{IniFile::Camera, c.marks}}) {
            if (bytes.isEmpty())
                continue;
            QFile ini(config::IniPath(file));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(bytes);
        }
        const QByteArray mapsBefore = MapIni();
        const QByteArray marksBefore = ReadBytes(config::IniPath(IniFile::Camera));
        Entry entry = c.entry;
        // Cases give only a bare file name, which is placed in elsewhere and written as a real
        // bitmap.
        if (!entry.image.isEmpty()) {
            entry.image = elsewhere.filePath(entry.image);
            WriteBitmap(entry.image, Qt::red);
        }

        CDlgMapInfo info;
        info.SetAddMode(c.editing.isEmpty());
        // An empty name when adding, and the existing section's name when editing.
        info.SetMapName(c.editing);
        info.show();
        // Pasted: the key clicks of a test type Latin-1 only.
        if (c.editing.isEmpty())
            Control<QLineEdit>(&info, res::IDC_MAP_INFO_NAME)->setText(entry.name);
        // Browsing queues the image path, as Fill does, but here with names that key clicks cannot
        // type.
        if (!entry.image.isEmpty()) {
            script.AnswerOpenFile(entry.image);
            Click(&info, res::IDC_MAP_INFO_BROWSE);
        }
        // Replaces the description rather than adding to it, so an edited map's old text is gone.
        Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION)->setText(entry.description);
        Click(&info, res::IDC_MAP_INFO_OK);

        // Edited maps are looked up by their stored name, because the name box is read-only.
        const QString name = c.editing.isEmpty() ? entry.name : c.editing;
        if (!c.message.isEmpty()) {
            ASSERT_EQ(script.Messages().size(), 1u);
            EXPECT_EQ(script.Messages()[0].text, c.message);
            EXPECT_TRUE(info.isVisible());
            EXPECT_EQ(MapIni(), mapsBefore);
            // A refused OK copies no image into maps.
            EXPECT_TRUE(MapsFiles().isEmpty());
        } else {
            EXPECT_TRUE(script.Messages().empty());
            EXPECT_EQ(info.result(), QDialog::Accepted);
            EXPECT_EQ(config::ReadText(IniFile::Map, name, kDescription), entry.description);
            // Written in the file's own code page: the lines that were there are there as they were.
            if (!c.maps.isEmpty() && c.editing.isEmpty()) {
                // The file's earlier bytes stay untouched at its start.
                EXPECT_TRUE(MapIni().startsWith(c.maps));
                // The new section header must appear as these code-page bytes, with CRLF line ends
                // like the rest of the file.
                EXPECT_TRUE(MapIni().contains("[\xc8\xc4\xb9\xae]\r\nENABLED=1\r\n"));
            }
        }
        // The dialog never writes camera.ini.
        EXPECT_EQ(ReadBytes(config::IniPath(IniFile::Camera)), marksBefore);
    }
}

TEST_F(MapDialogTest, CancelWritesAndCopiesNothing)
{
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath("yard.bmp");
    WriteBitmap(source, Qt::green);
    AddMap("Hall", "0", "hall.bmp", "Hall");
    const QByteArray before = MapIni();
    // Both Escape and Cancel are tried after a full fill, browse included.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        CDlgMapInfo info;
        info.show();
        Fill(info, m_script, {"Yard", source, "Back yard"});
        // Escape is sent to the description box, where the keyboard focus sits after typing.
        if (escape)
            QTest::keyClick(Control<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION), Qt::Key_Escape);
        else
            Click(&info, res::IDC_MAP_INFO_CANCEL);
        // Both ways reject the dialog.
        EXPECT_FALSE(info.isVisible());
        EXPECT_EQ(info.result(), QDialog::Rejected);
        EXPECT_EQ(MapIni(), before);
        // The chosen source was never copied, so the maps folder stays empty.
        EXPECT_TRUE(MapsFiles().isEmpty());
    }
}

} // namespace
