#include "config/CameraMarks.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "dvrlist/CDlgAddressInfo.h"
#include "dvrlist/CDlgAddressManager.h"
#include "platform/Dialogs.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toPercentEncoding(" =[]|\"").toStdString() << '"';
}

namespace {

using config::IniFile;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using testsupport::ClickControl;

// The six fields of the address info dialog, in the order OK checks them.
struct Fields
{
    QString name;
    QString description;
    QString ip;
    QString port;
    QString account;
    QString password;
};

const Fields kGate{"Gate", "Front gate", "10.0.0.1", "80", "admin", "1234"};

QLineEdit* Box(const QWidget* dialog, int id)
{
    auto* box = res::FindControl<QLineEdit>(dialog, id);
    EXPECT_NE(box, nullptr) << "field " << id;
    return box;
}

void Type(const QWidget* dialog, const Fields& fields)
{
    Box(dialog, res::IDC_ADDRESS_INFO_NAME)->setText(fields.name);
    Box(dialog, res::IDC_ADDRESS_INFO_DESCRIPTION)->setText(fields.description);
    Box(dialog, res::IDC_ADDRESS_INFO_IP)->setText(fields.ip);
    Box(dialog, res::IDC_ADDRESS_INFO_PORT)->setText(fields.port);
    Box(dialog, res::IDC_ADDRESS_INFO_ACCOUNT)->setText(fields.account);
    Box(dialog, res::IDC_ADDRESS_INFO_PASSWORD)->setText(fields.password);
}

Fields Shown(const QWidget* dialog)
{
    return {Box(dialog, res::IDC_ADDRESS_INFO_NAME)->text(),
            Box(dialog, res::IDC_ADDRESS_INFO_DESCRIPTION)->text(),
            Box(dialog, res::IDC_ADDRESS_INFO_IP)->text(),
            Box(dialog, res::IDC_ADDRESS_INFO_PORT)->text(),
            Box(dialog, res::IDC_ADDRESS_INFO_ACCOUNT)->text(),
            Box(dialog, res::IDC_ADDRESS_INFO_PASSWORD)->text()};
}

void PrintTo(const Fields& f, std::ostream* os)
{
    *os << '{'
        << QStringList({f.name, f.description, f.ip, f.port, f.account, f.password}).join(", ").toStdString()
        << '}';
}

bool operator==(const Fields& a, const Fields& b)
{
    return a.name == b.name && a.description == b.description && a.ip == b.ip && a.port == b.port &&
           a.account == b.account && a.password == b.password;
}

// The section as the address dialog writes it.
QByteArray SectionBytes(const Fields& f)
{
    return QStringLiteral("[%1]\nENABLED=1\nIP=%2\nPORT=%3\nDESCRIPTION=%4\nACCOUNT=%5\nPASSWORD=%6\n")
        .arg(f.name, f.ip, f.port, f.description, f.account, f.password)
        .toUtf8();
}

// One row of the manager's list: name, address, description, ticked.
struct Row
{
    QString name;
    QString ip;
    QString description;
    bool ticked;
    bool operator==(const Row& other) const
    {
        return name == other.name && ip == other.ip && description == other.description &&
               ticked == other.ticked;
    }
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << '{' << row.name.toStdString() << ", " << row.ip.toStdString() << ", "
        << row.description.toStdString() << ", " << (row.ticked ? "ticked" : "unticked") << '}';
}

class AddressDialogTest : public ::testing::Test
{
protected:
    AddressDialogTest() { QDir(m_workDir.Path()).mkdir(QStringLiteral("ini")); }

    static void Put(const QByteArray& bytes)
    {
        QFile out(config::IniPath(IniFile::Address));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }

    static QByteArray Get()
    {
        QFile in(config::IniPath(IniFile::Address));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(no file)");
    }

    static QByteArray Fixture(const QString& name)
    {
        QFile in(testsupport::DataPath(QStringLiteral("config/") + name));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << name.toStdString();
        return in.readAll();
    }

    static QList<Row> Rows(const CDlgAddressManager& manager)
    {
        QList<Row> rows;
        const QTreeWidget* list = manager.List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            rows.append({item->text(0), item->text(1), item->text(2), item->checkState(0) == Qt::Checked});
        }
        return rows;
    }

    // The operator clicks a row: it is selected and becomes the selection mark.
    static void ClickRow(CDlgAddressManager& manager, int row)
    {
        QTreeWidget* list = manager.List();
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 10, rect.center().y()));
    }

    static void SetTicked(CDlgAddressManager& manager, int row, bool ticked)
    {
        manager.List()->topLevelItem(row)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }

    // An info dialog shown on its own, as the manager would open it.
    static std::unique_ptr<CDlgAddressInfo> ShowInfo(const QString& name = QString(), bool adding = true)
    {
        auto dialog = std::make_unique<CDlgAddressInfo>();
        dialog->SetDvrName(name);
        dialog->SetAdding(adding);
        dialog->show();
        return dialog;
    }

    // Messages the dialogs showed so far, by text.
    QStringList MessageTexts() const
    {
        QStringList texts;
        for (const auto& message : m_dialogs.Messages())
            texts << message.text;
        return texts;
    }

    void TearDown() override
    {
        EXPECT_EQ(m_modal.Pending(), 0) << "an expected dialog never opened";
        EXPECT_EQ(m_modal.Mishandled(), 0);
    }

    // A dialog that stays open where it should close hangs its exec(): fail fast instead.
    testsupport::Watchdog m_watchdog{std::chrono::seconds(60)};
    testsupport::ScopedWorkDir m_workDir;
    platform::DialogScript m_dialogs;
    testsupport::ModalDriver m_modal;
};

// ---- the address info dialog ----

TEST_F(AddressDialogTest, AddingWritesTheSixKeysInOrderAndCancelWritesNothing)
{
    auto cancelled = ShowInfo();
    Type(cancelled.get(), kGate);
    ClickControl(cancelled.get(), res::IDC_ADDRESS_INFO_CANCEL);
    EXPECT_FALSE(cancelled->isVisible());
    EXPECT_EQ(cancelled->result(), QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(config::IniPath(IniFile::Address)));

    auto dialog = ShowInfo();
    EXPECT_EQ(dialog->windowTitle(), "Add Address Info Dialog");
    EXPECT_FALSE(Box(dialog.get(), res::IDC_ADDRESS_INFO_NAME)->isReadOnly());
    EXPECT_EQ(Shown(dialog.get()), Fields{});
    EXPECT_EQ(Box(dialog.get(), res::IDC_ADDRESS_INFO_PASSWORD)->echoMode(), QLineEdit::Password);
    QStringList groups;
    for (const QGroupBox* group : dialog->findChildren<QGroupBox*>())
        groups << group->title();
    EXPECT_EQ(groups, QStringList({"DVR Info", "Connection Info"}));
    QStringList labels;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_EQ(labels,
              QStringList({"DVR Name", "Description", "IP Address", "Port", "User Name", "Password"}));

    Type(dialog.get(), kGate);
    testsupport::SaveWidgetPng(dialog.get(), QStringLiteral("address-info-add.png"));
    ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
    EXPECT_TRUE(m_dialogs.Messages().empty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Get(), SectionBytes(kGate));
}

TEST_F(AddressDialogTest, OkChecksEveryFieldForTextInOrder)
{
    const char* messages[] = {"Name text Error", "Description text Error", "IP Address text Error",
                              "Port text Error", "UserName text Error",    "Password text Error"};
    // Case i leaves fields i and after empty: the first empty one is named.
    for (int i = 0; i < 6; ++i) {
        Fields fields = kGate;
        QString* texts[] = {&fields.name, &fields.description, &fields.ip,
                            &fields.port, &fields.account,     &fields.password};
        for (int j = i; j < 6; ++j)
            texts[j]->clear();
        platform::DialogScript script;
        auto dialog = ShowInfo();
        Type(dialog.get(), fields);
        ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
        ASSERT_EQ(script.Messages().size(), 1u) << i;
        EXPECT_EQ(script.Messages()[0].text, messages[i]);
        EXPECT_EQ(script.Messages()[0].buttons, MsgButtons::Ok);
        EXPECT_TRUE(dialog->isVisible()) << messages[i];
        EXPECT_EQ(Get(), "(no file)") << messages[i];
    }
}

TEST_F(AddressDialogTest, ANameTheFilesCannotHoldIsRefused)
{
    const QString brackets = "Name may not contain \"[\" or \"]\". Choose another name, please.";
    const QString lines = "Name must be a single line. Choose another name, please.";
    const QString blanks = "Name may not begin or end with a blank. Choose another name, please.";
    const QString markKey = "Name may not contain \"|\" or \"=\". Choose another name, please.";
    const QString comment = "Name may not begin with \";\". Choose another name, please.";
    const struct
    {
        QString name;
        QString message; // empty: accepted
    } cases[] = {
        {"0", "Please choose another name."},
        {"[Gate", brackets},
        {"Ga]te", brackets},
        {"Ga\nte", lines},
        {"Gate\r", lines},
        {" Gate", blanks},
        {"Gate\t", blanks},
        {"Gate|2", markKey},
        {"Gate=2", markKey},
        {";Gate", comment},
        {"00", {}},
        {"Ga;te", {}},
        {"정문 2", {}},
    };
    for (const auto& c : cases) {
        Put("[Yard]\nENABLED=0\n");
        platform::DialogScript script;
        auto dialog = ShowInfo();
        Type(dialog.get(), {c.name, "d", "10.0.0.9", "80", "admin", "1234"});
        ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(script.Messages().empty()) << c.name.toStdString();
            EXPECT_EQ(config::ListSections(IniFile::Address), QStringList({"Yard", c.name}));
        } else {
            ASSERT_EQ(script.Messages().size(), 1u) << c.name.toStdString();
            EXPECT_EQ(script.Messages()[0].text, c.message);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(Get(), "[Yard]\nENABLED=0\n") << c.name.toStdString();
        }
    }
}

TEST_F(AddressDialogTest, AddingStartsEmptyWhateverTheBookHoldsUnderAnEmptyName)
{
    const QByteArray book =
        "[]\nENABLED=1\nIP=10.0.0.7\nPORT=80\nDESCRIPTION=hand-made\nACCOUNT=root\nPASSWORD=secret\n";
    Put(book);
    auto dialog = ShowInfo();
    EXPECT_EQ(Shown(dialog.get()), Fields{});
    EXPECT_EQ(Get(), book);
}

// A book of the original platform in its Korean code page: a character the code page lacks would
// turn the whole file into UTF-8 on the first write, so OK refuses it and writes nothing.
TEST_F(AddressDialogTest, AFieldTheFilesCodePageCannotHoldIsRefusedBeforeAnyWrite)
{
    const QByteArray korean = Fixture(QStringLiteral("address_cp949.ini"));
    const QByteArray koreanMarks = Fixture(QStringLiteral("camera_cp949.ini"));
    const QByteArray utf8 = SectionBytes({"Caf\u00e9", "d", "10.0.0.2", "80", "a", "p"});
    const QString cafe = "Caf\u00e9";
    const struct
    {
        const char* what;
        QByteArray book;
        QByteArray marks; // camera.ini; empty: none
        QString editing;  // empty: adding
        int field;
        QString text;
        QString message; // empty: written
    } cases[] = {
        {"name",
         korean,
         {},
         {},
         res::IDC_ADDRESS_INFO_NAME,
         cafe,
         "Name text has characters address.ini cannot store. Change it, please."},
        {"description",
         korean,
         {},
         {},
         res::IDC_ADDRESS_INFO_DESCRIPTION,
         cafe,
         "Description text has characters address.ini cannot store. Change it, please."},
        {"address",
         korean,
         {},
         {},
         res::IDC_ADDRESS_INFO_IP,
         "10.0.0.1\u00e9",
         "IP Address text has characters address.ini cannot store. Change it, please."},
        {"port",
         korean,
         {},
         {},
         res::IDC_ADDRESS_INFO_PORT,
         "8\u00e9",
         "Port text has characters address.ini cannot store. Change it, please."},
        {"user name",
         korean,
         {},
         {},
         res::IDC_ADDRESS_INFO_ACCOUNT,
         cafe,
         "UserName text has characters address.ini cannot store. Change it, please."},
        {"password",
         korean,
         {},
         {},
         res::IDC_ADDRESS_INFO_PASSWORD,
         "\U0001F511",
         "Password text has characters address.ini cannot store. Change it, please."},
        {"edited description",
         korean,
         {},
         "\uc815\ubb38",
         res::IDC_ADDRESS_INFO_DESCRIPTION,
         cafe,
         "Description text has characters address.ini cannot store. Change it, please."},
        // The name starts the DVR's mark keys in camera.ini.
        {"name, Korean marks",
         QByteArray(),
         koreanMarks,
         {},
         res::IDC_ADDRESS_INFO_NAME,
         cafe,
         "Name text has characters camera.ini cannot store. Change it, please."},
        {"description, Korean marks",
         QByteArray(),
         koreanMarks,
         {},
         res::IDC_ADDRESS_INFO_DESCRIPTION,
         cafe,
         {}},
        // An edited DVR keeps the name it has.
        {"edited name, Korean marks", utf8, koreanMarks, cafe, res::IDC_ADDRESS_INFO_DESCRIPTION, "e", {}},
        {"Korean text, Korean book", korean, koreanMarks, {}, res::IDC_ADDRESS_INFO_NAME, "\ud6c4\ubb38", {}},
    };
    for (const auto& c : cases) {
        if (c.book.isEmpty())
            QFile::remove(config::IniPath(IniFile::Address));
        else
            Put(c.book);
        QFile::remove(config::IniPath(IniFile::Camera));
        if (!c.marks.isEmpty()) {
            QFile camera(config::IniPath(IniFile::Camera));
            ASSERT_TRUE(camera.open(QIODevice::WriteOnly));
            camera.write(c.marks);
        }
        platform::DialogScript script;
        auto dialog = ShowInfo(c.editing, c.editing.isEmpty());
        if (c.editing.isEmpty())
            Type(dialog.get(), {"New", "d", "10.0.0.9", "80", "a", "p"});
        Box(dialog.get(), c.field)->setText(c.text);
        const Fields typed = Shown(dialog.get());
        ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(script.Messages().empty()) << c.what;
            EXPECT_EQ(dialog->result(), QDialog::Accepted) << c.what;
            EXPECT_EQ(config::ReadText(IniFile::Address, typed.name, "DESCRIPTION"), typed.description)
                << c.what;
            if (c.book == korean) { // still in the code page: the new section's header is 949
                EXPECT_TRUE(Get().contains("[\xc8\xc4\xb9\xae]\r\nENABLED=1\r\n")) << c.what;
            }
        } else {
            ASSERT_EQ(script.Messages().size(), 1u) << c.what;
            EXPECT_EQ(script.Messages()[0].text, c.message) << c.what;
            EXPECT_TRUE(dialog->isVisible()) << c.what;
            EXPECT_EQ(Get(), c.book.isEmpty() ? QByteArray("(no file)") : c.book) << c.what;
        }
    }
}

// What OK stores is read back whole: the boxes take no more than the book's readers return
// (a longer password would be cut at login, a longer description at the next edit).
TEST_F(AddressDialogTest, TheFieldsTakeNoMoreThanTheBookReadsBackWhole)
{
    const int ids[] = {res::IDC_ADDRESS_INFO_NAME,    res::IDC_ADDRESS_INFO_DESCRIPTION,
                       res::IDC_ADDRESS_INFO_IP,      res::IDC_ADDRESS_INFO_PORT,
                       res::IDC_ADDRESS_INFO_ACCOUNT, res::IDC_ADDRESS_INFO_PASSWORD};
    auto dialog = ShowInfo();
    Type(dialog.get(), kGate);
    for (const int id : ids) {
        QLineEdit* box = Box(dialog.get(), id);
        box->setText(
            QString(config::kMaxTextLength + 46, QLatin1Char(id == res::IDC_ADDRESS_INFO_NAME ? 'N' : '7')));
        EXPECT_EQ(box->text().size(), config::kMaxTextLength) << id;
        // Typed on, a full box takes nothing more.
        QTest::keyClicks(box, "xyz");
        EXPECT_EQ(box->text().size(), config::kMaxTextLength) << id;
    }
    const Fields typed = Shown(dialog.get());
    ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
    EXPECT_TRUE(m_dialogs.Messages().empty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const QStringList sections = config::ListSections(IniFile::Address);
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0], typed.name);
    const Fields stored{sections[0],
                        config::ReadText(IniFile::Address, typed.name, "DESCRIPTION"),
                        config::ReadText(IniFile::Address, typed.name, "IP"),
                        config::ReadText(IniFile::Address, typed.name, "PORT"),
                        config::ReadText(IniFile::Address, typed.name, "ACCOUNT"),
                        config::ReadText(IniFile::Address, typed.name, "PASSWORD")};
    EXPECT_EQ(stored, typed);

    // Cut at the limit, a pair of UTF-16 units is never split into a character the file cannot hold.
    platform::DialogScript script;
    auto split = ShowInfo();
    Type(split.get(), kGate);
    QLineEdit* password = Box(split.get(), res::IDC_ADDRESS_INFO_PASSWORD);
    password->setText(QString(config::kMaxTextLength - 1, QLatin1Char('p')) + QStringLiteral("\U0001F511"));
    ClickControl(split.get(), res::IDC_ADDRESS_INFO_OK);
    if (password->text().size() == config::kMaxTextLength) { // the box kept half of the pair
        ASSERT_EQ(script.Messages().size(), 1u);
        EXPECT_EQ(script.Messages()[0].text,
                  "Password text has characters address.ini cannot store. Change it, please.");
        EXPECT_TRUE(split->isVisible());
    } else {
        EXPECT_TRUE(script.Messages().empty());
        EXPECT_EQ(config::ReadText(IniFile::Address, "Gate", "PASSWORD"), password->text());
    }
}

// An entry whose value is longer than the book reads back (written by hand, or before the
// boxes had their limit) shows what the program reads; unless the operator changes that field,
// OK leaves the stored value as it is instead of cutting it. That holds too where the cut would
// split a pair of UTF-16 units, so that the value reads back shorter than the limit.
TEST_F(AddressDialogTest, AStoredValueLongerThanTheBookReadsBackIsKeptUnlessChanged)
{
    const struct
    {
        QByteArray description;
        QString shown;
    } cases[] = {
        {QByteArray(300, 'd'), QString(config::kMaxTextLength, 'd')},
        {QByteArray(253, 'd') + "\xF0\x9F\x94\x91" + QByteArray(50, 'x'), QString(253, 'd')},
    };
    const QByteArray password(260, 'p');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.size());
        const QByteArray& description = c.description;
        const QByteArray book = "[Gate]\nENABLED=0\nIP=10.0.0.1\nPORT=80\nDESCRIPTION=" + description +
                                "\nACCOUNT=admin\nPASSWORD=" + password + "\n";
        Put(book);
        auto dialog = ShowInfo("Gate", /*adding*/ false);
        EXPECT_EQ(Box(dialog.get(), res::IDC_ADDRESS_INFO_DESCRIPTION)->text(), c.shown);
        EXPECT_EQ(Box(dialog.get(), res::IDC_ADDRESS_INFO_PASSWORD)->text(),
                  QString(password.left(config::kMaxTextLength)));
        Box(dialog.get(), res::IDC_ADDRESS_INFO_PORT)->setText("81");
        ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
        EXPECT_TRUE(m_dialogs.Messages().empty());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(Get(), "[Gate]\nENABLED=1\nIP=10.0.0.1\nPORT=81\nDESCRIPTION=" + description +
                             "\nACCOUNT=admin\nPASSWORD=" + password + "\n");

        // Changed, the field is written as the box holds it.
        auto changed = ShowInfo("Gate", /*adding*/ false);
        Box(changed.get(), res::IDC_ADDRESS_INFO_PASSWORD)->setText("secret");
        ClickControl(changed.get(), res::IDC_ADDRESS_INFO_OK);
        EXPECT_EQ(Get(), "[Gate]\nENABLED=1\nIP=10.0.0.1\nPORT=81\nDESCRIPTION=" + description +
                             "\nACCOUNT=admin\nPASSWORD=secret\n");
    }
}

// OK writes the six entries in one replacement of the file. When that cannot be done (here the
// file may grow by only a few bytes, as on a full disk) nothing is written, a box says so and
// the dialog stays open: no enabled DVR is left without its login and taken for saved.
TEST_F(AddressDialogTest, OkWritesTheEntryWholeOrSaysItCouldNot)
{
    const QByteArray book = "[Yard]\nENABLED=1\nIP=10.0.0.2\nPORT=80\n";
    Put(book);
    auto dialog = ShowInfo();
    Type(dialog.get(), kGate);
    {
        // Room for the header and the first entries of the new section only.
        testsupport::FileSizeLimit limit(book.size() + 40);
        ASSERT_TRUE(limit.IsSet());
        ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
    }
    EXPECT_EQ(Get(), book);
    EXPECT_EQ(MessageTexts(), QStringList({"address.ini could not be written. Nothing was saved."}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);

    // With room again, the same OK writes the whole entry.
    ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Get(), book + SectionBytes(kGate));
}

// A Korean book whose other entries hold Hanja and symbols only: once its last Hangul is replaced,
// those lines would read in another code page, so the book refuses a plain edit that does it. OK
// tries what it writes on the book first and names the field whose change tips it (in the order OK
// writes them) with the code-page message, writing nothing; a full disk is still the disk's.
TEST_F(AddressDialogTest, AnEditTheBooksTextRefusesNamesTheFieldBeforeAnyWrite)
{
    const auto book = [](const QByteArray& account) {
        return "[Gate]\r\nENABLED=1\r\nIP=10.0.0.1\r\nPORT=80\r\nDESCRIPTION=\xc1\xa4\xb9\xae\r\nACCOUNT=" +
               account +
               "\r\nPASSWORD=1234\r\n"
               "[\xdc\xe2\xce\xbd]\r\nENABLED=1\r\nIP=10.0.0.2\r\nPORT=80\r\nDESCRIPTION=\xa1\xd8 "
               "\xa8\xe7\r\n"
               "ACCOUNT=admin\r\nPASSWORD=1234\r\n";
    };
    const QByteArray hangulAccount = "\xb0\xfc\xb8\xae\xc0\xda"; // 관리자
    const QString refusedDescription =
        "Description text has characters address.ini cannot store. Change it, please.";
    const QString diskFull = "address.ini could not be written. Nothing was saved.";
    const struct
    {
        const char* what;
        QByteArray book;
        QString description;
        QString account;
        bool full;       // the book may not grow, as on a full disk
        QString message; // empty: written
    } cases[] = {
        {"the last Hangul replaced", book("admin"), "Front gate", "admin", false, refusedDescription},
        {"Hangul left in the account", book(hangulAccount), "Front gate", "관리자", false, {}},
        {"the last Hangul in two fields", book(hangulAccount), "Front gate", "admin", false,
         "UserName text has characters address.ini cannot store. Change it, please."},
        {"Hangul kept, the disk full", book(hangulAccount), "정문 앞", "관리자", true, diskFull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(c.book);
        platform::DialogScript script;
        auto dialog = ShowInfo("Gate", /*adding*/ false);
        Box(dialog.get(), res::IDC_ADDRESS_INFO_DESCRIPTION)->setText(c.description);
        Box(dialog.get(), res::IDC_ADDRESS_INFO_ACCOUNT)->setText(c.account);
        if (c.full) {
            testsupport::FileSizeLimit limit(c.book.size());
            ASSERT_TRUE(limit.IsSet());
            ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
        } else {
            ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
        }
        if (c.message.isEmpty()) {
            EXPECT_TRUE(script.Messages().empty());
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            QByteArray written = c.book;
            written.replace("DESCRIPTION=\xc1\xa4\xb9\xae", "DESCRIPTION=Front gate");
            EXPECT_EQ(Get(), written);
        } else {
            ASSERT_EQ(script.Messages().size(), 1u);
            EXPECT_EQ(script.Messages()[0].text, c.message);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(Get(), c.book);
        }
    }
}

TEST_F(AddressDialogTest, AValueWithALineBreakIsRefusedRatherThanLeftOut)
{
    const struct
    {
        int field;
        const char* message;
    } cases[] = {
        {res::IDC_ADDRESS_INFO_DESCRIPTION, "Description text must be a single line."},
        {res::IDC_ADDRESS_INFO_IP, "IP Address text must be a single line."},
        {res::IDC_ADDRESS_INFO_PORT, "Port text must be a single line."},
        {res::IDC_ADDRESS_INFO_ACCOUNT, "UserName text must be a single line."},
        {res::IDC_ADDRESS_INFO_PASSWORD, "Password text must be a single line."},
    };
    for (const auto& c : cases) {
        platform::DialogScript script;
        auto dialog = ShowInfo();
        Type(dialog.get(), kGate);
        Box(dialog.get(), c.field)->setText("pasted\nlines"); // a paste keeps its line breaks
        ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
        ASSERT_EQ(script.Messages().size(), 1u) << c.message;
        EXPECT_EQ(script.Messages()[0].text, c.message);
        EXPECT_EQ(Get(), "(no file)") << c.message;
    }
}

// Every section is checked, as the write finds any: here the book's DVRs lie past the sections a
// listing's buffer holds.
TEST_F(AddressDialogTest, AddingRefusesATakenNameOrAddressAsTyped)
{
    QByteArray filler;
    for (int i = 0; i < 40; ++i)
        filler += "[Filler " + QByteArray::number(i) + QByteArray(240, 'x') + "]\nENABLED=0\n";
    const QByteArray book =
        filler + SectionBytes(kGate) + SectionBytes({"Yard", "d", "10.0.0.2", "8016", "admin", "1"});
    Put(book);
    ASSERT_FALSE(config::ListSections(IniFile::Address).contains("Gate"));
    ASSERT_TRUE(config::AllSectionNames(IniFile::Address).contains("Gate"));
    const QString nameTaken = "Name Already EXIST. Choose another name, please.";
    const QString addressTaken = "Ip and Port Already EXIST. Check, please.";
    const struct
    {
        const char* what;
        Fields fields;
        QString message; // empty: added
    } cases[] = {
        {"same name", {"Gate", "d", "10.0.0.9", "80", "a", "p"}, nameTaken},
        {"same name, later section", {"Yard", "d", "10.0.0.9", "80", "a", "p"}, nameTaken},
        {"same address and port", {"New", "d", "10.0.0.1", "80", "a", "p"}, addressTaken},
        // Gate comes first in the file: its address is found before Yard's name.
        {"address of the first, name of the second", {"Yard", "d", "10.0.0.1", "80", "a", "p"}, addressTaken},
        {"name in other letter case", {"gate", "d", "10.0.0.9", "80", "a", "p"}, {}},
        {"port 080 is not 80", {"New", "d", "10.0.0.1", "080", "a", "p"}, {}},
        {"same port, other address", {"New", "d", "10.0.0.3", "80", "a", "p"}, {}},
        {"address with a blank", {"New", "d", "10.0.0.1 ", "80", "a", "p"}, {}},
    };
    for (const auto& c : cases) {
        Put(book);
        platform::DialogScript script;
        auto dialog = ShowInfo();
        Type(dialog.get(), c.fields);
        ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(script.Messages().empty()) << c.what;
            EXPECT_EQ(config::ReadText(IniFile::Address, c.fields.name, "IP"), c.fields.ip) << c.what;
            EXPECT_EQ(config::ReadText(IniFile::Address, c.fields.name, "PORT"), c.fields.port) << c.what;
        } else {
            ASSERT_EQ(script.Messages().size(), 1u) << c.what;
            EXPECT_EQ(script.Messages()[0].text, c.message) << c.what;
            EXPECT_EQ(Get(), book) << c.what;
        }
    }
}

TEST_F(AddressDialogTest, EditingShowsTheEntrySkipsTheDuplicateChecksAndEnablesIt)
{
    Put("[Gate]\nENABLED=1\nIP=10.0.0.1\nPORT=80\nDESCRIPTION=Front gate\nACCOUNT=admin\nPASSWORD=1234\n"
        "[Cam=1]\nENABLED=0\nIP=10.0.0.2\nPORT=8016\nDESCRIPTION=Yard\nACCOUNT=guest\nPASSWORD=\" x \"\n");
    auto dialog = ShowInfo("Cam=1", /*adding*/ false);
    EXPECT_EQ(dialog->windowTitle(), "Edit Address Info Dialog");
    EXPECT_TRUE(Box(dialog.get(), res::IDC_ADDRESS_INFO_NAME)->isReadOnly());
    EXPECT_EQ(Shown(dialog.get()), (Fields{"Cam=1", "Yard", "10.0.0.2", "8016", "guest", " x "}));
    testsupport::SaveWidgetPng(dialog.get(), QStringLiteral("address-info-edit.png"));

    // Gate's address and port, and a name an added DVR could not take: an edit checks neither.
    Box(dialog.get(), res::IDC_ADDRESS_INFO_IP)->setText("10.0.0.1");
    Box(dialog.get(), res::IDC_ADDRESS_INFO_PORT)->setText("80");
    ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
    EXPECT_TRUE(m_dialogs.Messages().empty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(
        Get(),
        "[Gate]\nENABLED=1\nIP=10.0.0.1\nPORT=80\nDESCRIPTION=Front gate\nACCOUNT=admin\nPASSWORD=1234\n"
        "[Cam=1]\nENABLED=1\nIP=10.0.0.1\nPORT=80\nDESCRIPTION=Yard\nACCOUNT=guest\nPASSWORD=\" x \"\n");

    // The "0" rule holds for an edit too.
    Put("[0]\nENABLED=0\nIP=1\nPORT=1\nDESCRIPTION=d\nACCOUNT=a\nPASSWORD=p\n");
    auto zero = ShowInfo("0", /*adding*/ false);
    ClickControl(zero.get(), res::IDC_ADDRESS_INFO_OK);
    EXPECT_EQ(MessageTexts(), QStringList({"Please choose another name."}));
    EXPECT_EQ(config::ReadInt(IniFile::Address, "0", "ENABLED", 1), 0);
}

// A name the dialog would not give a new DVR, made by hand ("Ga]te"), is still the DVR's: an
// edit writes into its section.
TEST_F(AddressDialogTest, EditingADvrOfAHandMadeNameWritesItsSection)
{
    Put("[Ga]te]\nENABLED=0\nIP=10.0.0.1\nPORT=80\nDESCRIPTION=d\nACCOUNT=a\nPASSWORD=p\n");
    auto dialog = ShowInfo("Ga]te", /*adding*/ false);
    Box(dialog.get(), res::IDC_ADDRESS_INFO_IP)->setText("10.0.0.9");
    ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
    EXPECT_TRUE(m_dialogs.Messages().empty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Get(), "[Ga]te]\nENABLED=1\nIP=10.0.0.9\nPORT=80\nDESCRIPTION=d\nACCOUNT=a\nPASSWORD=p\n");
}

// ---- the address manager ----

TEST_F(AddressDialogTest, TheManagerListsTheBookInFileOrder)
{
    // A book from the original platform, in its Korean code page.
    Put(Fixture(QStringLiteral("address_cp949.ini")));
    CDlgAddressManager manager;
    manager.show();
    EXPECT_EQ(manager.windowTitle(), "CAMERA MANAGER");
    EXPECT_EQ(Rows(manager), (QList<Row>{{"정문", "127.0.0.1", "정문 앞 똠방각하", true},
                                         {"주차장", "127.0.0.2", "지하 주차장", true},
                                         {"Lobby", "127.0.0.3", "로비", false}}));
    const QTreeWidget* list = manager.List();
    EXPECT_EQ(list, res::FindControl<QTreeWidget>(&manager, res::IDC_ADDRESS_LIST));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    const struct
    {
        const char* heading;
        int width;
    } columns[] = {{"NAME", 120}, {"IP ADDRESS", 150}, {"DESCRIPTION", 170}};
    ASSERT_EQ(list->columnCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->headerItem()->text(i), columns[i].heading);
        EXPECT_EQ(list->header()->sectionSize(i), columns[i].width);
    }
    const struct
    {
        int id;
        const char* caption;
        bool shown;
    } buttons[] = {
        {res::IDC_ADDRESS_ADD, "ADD", true},
        {res::IDC_ADDRESS_EDIT, "EDIT", true},
        {res::IDC_ADDRESS_DELETE, "DELETE", true},
        {res::IDC_ADDRESS_CLOSE, "CLOSE", true},
        {res::IDC_ADDRESS_SELECT_ALL, "SELECT ALL", false},
        {res::IDC_ADDRESS_CLEAR_ALL, "CLEAR ALL", false},
    };
    for (const auto& b : buttons) {
        const auto* button = res::FindControl<QPushButton>(&manager, b.id);
        ASSERT_NE(button, nullptr) << b.caption;
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->isVisible(), b.shown) << b.caption;
    }
    testsupport::SaveWidgetPng(&manager, QStringLiteral("address-manager.png"));

    // The hidden pair ticks and clears every row without writing.
    ClickControl(&manager, res::IDC_ADDRESS_SELECT_ALL);
    EXPECT_EQ(Rows(manager)[2].ticked, true);
    ClickControl(&manager, res::IDC_ADDRESS_CLEAR_ALL);
    for (const Row& row : Rows(manager))
        EXPECT_FALSE(row.ticked) << row.name.toStdString();
    EXPECT_EQ(Get(), Fixture(QStringLiteral("address_cp949.ini")));
}

TEST_F(AddressDialogTest, AddOpensTheInfoDialogUpTo16RowsAndRefusesFrom17)
{
    for (const int rows : {16, 17}) {
        QByteArray book;
        for (int i = 0; i < rows; ++i)
            book += QStringLiteral("[DVR %1]\nENABLED=1\n").arg(i).toUtf8();
        Put(book);
        platform::DialogScript script;
        CDlgAddressManager manager;
        manager.show();
        bool opened = false;
        if (rows == 16) {
            m_modal.Expect<CDlgAddressInfo>([&](CDlgAddressInfo& info) {
                opened = info.IsAdding() && info.windowTitle() == "Add Address Info Dialog";
                Type(&info, kGate);
                ClickControl(&info, res::IDC_ADDRESS_INFO_OK);
            });
        }
        ClickControl(&manager, res::IDC_ADDRESS_ADD);
        if (rows == 16) {
            EXPECT_TRUE(opened);
            EXPECT_TRUE(script.Messages().empty());
            EXPECT_EQ(manager.List()->topLevelItemCount(), 17); // refilled with the new row
            EXPECT_EQ(Get(), book + SectionBytes(kGate));
        } else {
            EXPECT_EQ(MessageTexts(), QStringList()); // the fixture's script saw nothing
            ASSERT_EQ(script.Messages().size(), 1u);
            EXPECT_EQ(script.Messages()[0].text, "Too Many DVRs.");
            EXPECT_EQ(Get(), book);
        }
    }
}

TEST_F(AddressDialogTest, EditAndDeleteNeedARowTheOperatorSelected)
{
    Put(SectionBytes(kGate));
    CDlgAddressManager manager;
    manager.show();
    manager.List()->setFocus();
    EXPECT_EQ(manager.SelectionMark(), -1);
    ClickControl(&manager, res::IDC_ADDRESS_EDIT);
    ClickControl(&manager, res::IDC_ADDRESS_DELETE);

    // A click sets the mark; the refill after an add that was cancelled clears it again.
    ClickRow(manager, 0);
    EXPECT_EQ(manager.SelectionMark(), 0);
    m_modal.Expect<CDlgAddressInfo>([](CDlgAddressInfo& info) { info.reject(); });
    ClickControl(&manager, res::IDC_ADDRESS_ADD);
    EXPECT_EQ(manager.SelectionMark(), -1);
    ClickControl(&manager, res::IDC_ADDRESS_EDIT);

    EXPECT_EQ(MessageTexts(), QStringList({"Please Select Item to Edit", "Please Select Item to Delete.",
                                           "Please Select Item to Edit"}));
    for (const auto& message : m_dialogs.Messages())
        EXPECT_EQ(message.buttons, MsgButtons::Ok);
    EXPECT_EQ(Get(), SectionBytes(kGate));
}

TEST_F(AddressDialogTest, EditRunsTheInfoDialogForTheMarkedRowAndRefillsWhateverTheAnswer)
{
    const Fields yard{"Yard", "Back yard", "10.0.0.2", "8016", "guest", "9"};
    Put(SectionBytes(kGate) + SectionBytes(yard));
    CDlgAddressManager manager;
    manager.show();

    ClickRow(manager, 1);
    m_modal.Expect<CDlgAddressInfo>([&](CDlgAddressInfo& info) {
        EXPECT_FALSE(info.IsAdding());
        EXPECT_EQ(Shown(&info), yard);
        Box(&info, res::IDC_ADDRESS_INFO_DESCRIPTION)->setText("Yard and gate");
        ClickControl(&info, res::IDC_ADDRESS_INFO_OK);
    });
    ClickControl(&manager, res::IDC_ADDRESS_EDIT);
    EXPECT_EQ(Rows(manager)[1], (Row{"Yard", "10.0.0.2", "Yard and gate", true}));

    // Cancelled: the list still shows the file as it is now.
    ClickRow(manager, 0);
    m_modal.Expect<CDlgAddressInfo>([](CDlgAddressInfo& info) {
        EXPECT_EQ(info.DvrName(), "Gate");
        config::WriteText(IniFile::Address, "Gate", "ENABLED", "0"); // changed behind the dialog
        info.reject();
    });
    ClickControl(&manager, res::IDC_ADDRESS_EDIT);
    EXPECT_EQ(Rows(manager)[0], (Row{"Gate", "10.0.0.1", "Front gate", false}));
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

TEST_F(AddressDialogTest, DeleteAsksFirstAndOnlyYesDeletes)
{
    const QByteArray book = SectionBytes(kGate) + SectionBytes({"Yard", "d", "10.0.0.2", "8016", "a", "p"});
    const QByteArray marks = "[Hall]\nYard|0=1|2|-1|-1\n";
    for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        Put(book);
        QFile camera(config::IniPath(IniFile::Camera));
        ASSERT_TRUE(camera.open(QIODevice::WriteOnly | QIODevice::Truncate));
        camera.write(marks);
        camera.close();
        platform::DialogScript script;
        script.AnswerMessage(answer);
        CDlgAddressManager manager;
        manager.show();
        ClickRow(manager, 1);
        ClickControl(&manager, res::IDC_ADDRESS_DELETE);

        ASSERT_EQ(script.Messages().size(), 1u);
        EXPECT_EQ(script.Messages()[0].text, "Really?");
        EXPECT_EQ(script.Messages()[0].title, "Delete Address");
        EXPECT_EQ(script.Messages()[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(script.Messages()[0].icon, MsgIcon::Warning);
        EXPECT_EQ(manager.SelectionMark(), -1); // refilled, on Yes and on No
        if (answer == MsgResult::No) {
            EXPECT_EQ(Get(), book);
            EXPECT_EQ(Rows(manager).size(), 2);
        } else {
            EXPECT_EQ(Get(), SectionBytes(kGate));
            EXPECT_EQ(Rows(manager), (QList<Row>{{"Gate", "10.0.0.1", "Front gate", true}}));
        }
        ASSERT_TRUE(camera.open(QIODevice::ReadOnly));
        EXPECT_EQ(camera.readAll(), marks); // the deleted DVR's marks stay
        camera.close();
    }
}

// A section the book cannot lose is said so and its row stays: here it holds the last Hangul of a
// Korean book whose other entries would then read in another code page, or the disk is full.
TEST_F(AddressDialogTest, ADeleteTheBookRefusesIsToldAndTheRowStays)
{
    const QByteArray book =
        "[Gate]\r\nENABLED=1\r\nIP=10.0.0.1\r\nDESCRIPTION=\xc1\xa4\xb9\xae\r\n"
        "[\xdc\xe2\xce\xbd]\r\nENABLED=1\r\nIP=10.0.0.2\r\nDESCRIPTION=\xa1\xd8 \xa8\xe7\r\n"
        "[Yard]\r\nENABLED=1\r\nIP=10.0.0.3\r\n";
    const QString failed = "address.ini could not be written, or its other entries would read differently "
                           "without this one. Nothing was deleted.";
    const struct
    {
        const char* what;
        int row;
        bool full;
    } cases[] = {{"the book's last Hangul", 0, false}, {"a full disk", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(book);
        platform::DialogScript script;
        CDlgAddressManager manager;
        manager.show();
        const QList<Row> rows = Rows(manager);
        ASSERT_EQ(rows.size(), 3);
        ClickRow(manager, c.row);
        if (c.full) {
            testsupport::FileSizeLimit limit(10);
            ASSERT_TRUE(limit.IsSet());
            ClickControl(&manager, res::IDC_ADDRESS_DELETE);
        } else {
            ClickControl(&manager, res::IDC_ADDRESS_DELETE);
        }
        ASSERT_EQ(script.Messages().size(), 2u);
        EXPECT_EQ(script.Messages()[0].text, "Really?");
        EXPECT_EQ(script.Messages()[1].text, failed);
        EXPECT_EQ(script.Messages()[1].buttons, MsgButtons::Ok);
        EXPECT_EQ(Get(), book);
        EXPECT_EQ(Rows(manager), rows);
        EXPECT_TRUE(manager.isVisible());
    }
}

TEST_F(AddressDialogTest, CloseWritesEveryCheckBoxAndTheCloseBoxWritesNothing)
{
    const QByteArray book = "[On]\nENABLED=1\n[Off]\nENABLED=0\n[Unset]\nIP=10.0.0.3\n";
    {
        Put(book);
        CDlgAddressManager manager;
        manager.show();
        EXPECT_EQ(Rows(manager)[2].ticked, false); // no ENABLED counts as disabled
        SetTicked(manager, 0, false);
        SetTicked(manager, 1, true);
        manager.close(); // the window's close box
        EXPECT_FALSE(manager.isVisible());
        EXPECT_EQ(Get(), book);
    }
    {
        Put(book);
        CDlgAddressManager manager;
        manager.show();
        SetTicked(manager, 0, false);
        SetTicked(manager, 1, true);
        ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
        EXPECT_FALSE(manager.isVisible());
        EXPECT_EQ(Get(), "[On]\nENABLED=0\n[Off]\nENABLED=1\n[Unset]\nIP=10.0.0.3\nENABLED=0\n");
    }
}

// A section removed behind the open manager (another window, a hand edit) is not brought back
// by "CLOSE" as a section holding only ENABLED. One whose name only a hand edit makes is stored.
TEST_F(AddressDialogTest, CloseWritesOnlySectionsThatAreStillThere)
{
    Put("[On]\nENABLED=1\n[Gone]\nENABLED=0\nIP=10.0.0.2\n[Off]\nENABLED=0\n[Odd]one]\nENABLED=1\n");
    CDlgAddressManager manager;
    manager.show();
    ASSERT_EQ(Rows(manager).size(), 4);
    EXPECT_EQ(Rows(manager)[3].name, "Odd]one");
    config::DeleteSection(IniFile::Address, "Gone");
    for (int row = 0; row < 4; ++row)
        SetTicked(manager, row, row == 2);
    ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
    EXPECT_FALSE(manager.isVisible());
    EXPECT_EQ(Get(), "[On]\nENABLED=0\n[Off]\nENABLED=1\n[Odd]one]\nENABLED=0\n");
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

// CLOSE stores every row in one write. When that fails (here the book may not grow, as on a full
// disk, while the first row alone would shrink it) a box says so, nothing is written and the
// manager stays open; with room again the same CLOSE stores every row.
TEST_F(AddressDialogTest, CloseStoresEveryRowOrSaysItCouldNot)
{
    const QByteArray book = "[On]\nENABLED=yes\n[Off]\nENABLED=0\n[Unset]\nIP=10.0.0.3\n";
    Put(book);
    CDlgAddressManager manager;
    manager.show();
    SetTicked(manager, 0, true);
    SetTicked(manager, 1, true);
    {
        testsupport::FileSizeLimit limit(book.size());
        ASSERT_TRUE(limit.IsSet());
        ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
    }
    EXPECT_EQ(Get(), book);
    ASSERT_EQ(MessageTexts(), QStringList({"address.ini could not be written. Nothing was saved."}));
    EXPECT_EQ(m_dialogs.Messages()[0].buttons, MsgButtons::Ok);
    EXPECT_TRUE(manager.isVisible());

    ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
    EXPECT_FALSE(manager.isVisible());
    EXPECT_EQ(Get(), "[On]\nENABLED=1\n[Off]\nENABLED=1\n[Unset]\nIP=10.0.0.3\nENABLED=0\n");
    EXPECT_EQ(m_dialogs.Messages().size(), 1u);
}

// CLOSE with no box changed has nothing to write: a full disk (or a read-only book) does not keep
// the manager open, and the book is left as it was.
TEST_F(AddressDialogTest, CloseWithNothingChangedNeedsNoRoom)
{
    const QByteArray book = "[On]\nENABLED=1\n[Off]\nENABLED=0\n";
    Put(book);
    CDlgAddressManager manager;
    manager.show();
    {
        testsupport::FileSizeLimit limit(1);
        ASSERT_TRUE(limit.IsSet());
        ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
    }
    EXPECT_FALSE(manager.isVisible());
    EXPECT_TRUE(m_dialogs.Messages().empty());
    EXPECT_EQ(Get(), book);
}

// A mark key of camera.ini that names a DVR of the book only without regard to case ("gate|1" with
// only GATE in the book) belongs to that DVR. A DVR added under a name that would make such keys
// match two DVRs alike, neither exactly ("Gate" for "gate|1"), leaves them with their DVR: before
// the new section is written they take their DVR's exact name, in every map's section and in one
// write. Keys spelt exactly as the new name are the new DVR's, as the book compares names exactly.
// When camera.ini cannot be written a box says so and nothing is added.
TEST_F(AddressDialogTest, AddingACaseTwinLeavesTheMarksWithTheirDvr)
{
    const QByteArray book = "[GATE]\nENABLED=1\nIP=10.0.0.1\nPORT=80\n[Yard]\nENABLED=1\n";
    const QByteArray marks =
        "; marks\n[Hall]\nGate|3=100|100|-1|-1\r\ngate|1=200|200|-1|-1\nGATE|2=1|1|-1|-1\n"
        "yard|0=5|5|-1|-1\nLobby|4=7|7|-1|-1\n[Roof]\nGate|5=9|9|-1|-1\n";
    const struct
    {
        const char* what;
        QString name;
        QByteArray after; // camera.ini once the DVR is added
    } cases[] = {
        {"the exact name of some keys", "Gate",
         "; marks\n[Hall]\nGate|3=100|100|-1|-1\r\nGATE|1=200|200|-1|-1\nGATE|2=1|1|-1|-1\n"
         "yard|0=5|5|-1|-1\nLobby|4=7|7|-1|-1\n[Roof]\nGate|5=9|9|-1|-1\n"},
        {"the exact name of another key", "gate",
         "; marks\n[Hall]\nGATE|3=100|100|-1|-1\r\ngate|1=200|200|-1|-1\nGATE|2=1|1|-1|-1\n"
         "yard|0=5|5|-1|-1\nLobby|4=7|7|-1|-1\n[Roof]\nGATE|5=9|9|-1|-1\n"},
        {"a third spelling", "gATE",
         "; marks\n[Hall]\nGATE|3=100|100|-1|-1\r\nGATE|1=200|200|-1|-1\nGATE|2=1|1|-1|-1\n"
         "yard|0=5|5|-1|-1\nLobby|4=7|7|-1|-1\n[Roof]\nGATE|5=9|9|-1|-1\n"},
        {"a name no key of the book's DVRs matches", "Lobby", marks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(book);
        QFile camera(config::IniPath(IniFile::Camera));
        ASSERT_TRUE(camera.open(QIODevice::WriteOnly | QIODevice::Truncate));
        camera.write(marks);
        camera.close();
        const Fields added{c.name, "d", "10.0.0.9", "80", "a", "p"};
        platform::DialogScript script;
        auto dialog = ShowInfo();
        Type(dialog.get(), added);
        if (c.after != marks) {
            // camera.ini may not grow, nor be rewritten at its size: the book could.
            ASSERT_GT(marks.size(), book.size() + SectionBytes(added).size());
            testsupport::FileSizeLimit limit(marks.size() - 1);
            ASSERT_TRUE(limit.IsSet());
            ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
            ASSERT_EQ(script.Messages().size(), 1u);
            EXPECT_EQ(script.Messages()[0].text, "camera.ini could not be written. Nothing was saved.");
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(Get(), book);
            ASSERT_TRUE(camera.open(QIODevice::ReadOnly));
            EXPECT_EQ(camera.readAll(), marks);
            camera.close();
        }
        ClickControl(dialog.get(), res::IDC_ADDRESS_INFO_OK);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(script.Messages().size(), c.after != marks ? 1u : 0u);
        EXPECT_EQ(Get(), book + SectionBytes(added));
        ASSERT_TRUE(camera.open(QIODevice::ReadOnly));
        EXPECT_EQ(camera.readAll(), c.after);
        camera.close();
    }
}

// DVRs Gate and GATE have marks of their own. While Gate is out of the book its keys match GATE
// without regard to case, but GATE's own line shows and takes GATE's moves; once Gate is added
// again it has its marks back, and GATE keeps its own.
TEST_F(AddressDialogTest, ADvrDeletedAndAddedAgainBesideItsCaseTwinGetsItsMarksBack)
{
    const Fields gate{"Gate", "d", "10.0.0.1", "80", "a", "p"};
    const Fields twin{"GATE", "d", "10.0.0.2", "80", "a", "p"};
    Put(SectionBytes(gate) + SectionBytes(twin));
    const QByteArray marks = "[Hall]\nGate|3=100|100|-1|-1\nGATE|3=700|700|-1|-1\nGate|1=300|300|-1|-1\n";
    {
        QFile camera(config::IniPath(IniFile::Camera));
        ASSERT_TRUE(camera.open(QIODevice::WriteOnly));
        camera.write(marks);
    }
    const auto shown = [] {
        QStringList texts;
        for (const config::CameraEntry& mark : config::ReadMarks("Hall"))
            texts << mark.dvrName + '|' + QString::number(mark.channel) + " at " + QString::number(mark.x) +
                         ',' + QString::number(mark.y);
        return texts;
    };
    ASSERT_EQ(shown(), QStringList({"Gate|3 at 100,100", "GATE|3 at 700,700", "Gate|1 at 300,300"}));

    CDlgAddressManager manager;
    manager.show();
    ClickRow(manager, 0);
    ClickControl(&manager, res::IDC_ADDRESS_DELETE); // the script answers Yes
    ASSERT_EQ(Rows(manager).size(), 1);
    // Gate's channel 1 has no line of GATE: the key, matching GATE now, shows as its mark.
    EXPECT_EQ(shown(), QStringList({"GATE|3 at 700,700", "GATE|1 at 300,300"}));
    // GATE's mark moved on the map: its own line takes it.
    EXPECT_TRUE(config::WriteMark("Hall", "GATE", 3, 650, 650));

    m_modal.Expect<CDlgAddressInfo>([&](CDlgAddressInfo& info) {
        Type(&info, gate);
        ClickControl(&info, res::IDC_ADDRESS_INFO_OK);
    });
    ClickControl(&manager, res::IDC_ADDRESS_ADD);
    EXPECT_EQ(Rows(manager).size(), 2);
    EXPECT_EQ(shown(), QStringList({"Gate|3 at 100,100", "GATE|3 at 650,650", "Gate|1 at 300,300"}));
    QFile camera(config::IniPath(IniFile::Camera));
    ASSERT_TRUE(camera.open(QIODevice::ReadOnly));
    EXPECT_EQ(camera.readAll(),
              QByteArray("[Hall]\nGate|3=100|100|-1|-1\nGATE|3=650|650|-1|-1\nGate|1=300|300|-1|-1\n"));
    EXPECT_EQ(MessageTexts(), QStringList({"Really?"}));
}

// Enter and Escape are taken before the dialog sees them: neither closes it nor presses a
// button, whichever has the focus and even when a button is the dialog's default (which Enter
// would press).
TEST_F(AddressDialogTest, EnterAndEscapeDoNothingInTheManager)
{
    Put(SectionBytes(kGate));
    CDlgAddressManager manager;
    manager.show();
    ClickRow(manager, 0);
    SetTicked(manager, 0, false);
    auto* close = res::FindControl<QPushButton>(&manager, res::IDC_ADDRESS_CLOSE);
    ASSERT_NE(close, nullptr);
    close->setDefault(true);
    int clicks = 0;
    for (QPushButton* button : manager.findChildren<QPushButton*>())
        QObject::connect(button, &QPushButton::clicked, &manager, [&] { ++clicks; });
    const int focused[] = {0,
                           res::IDC_ADDRESS_LIST,
                           res::IDC_ADDRESS_ADD,
                           res::IDC_ADDRESS_EDIT,
                           res::IDC_ADDRESS_DELETE,
                           res::IDC_ADDRESS_CLOSE};
    for (const int id : focused) {
        QWidget* target = id ? res::FindControl<QWidget>(&manager, id) : &manager;
        ASSERT_NE(target, nullptr) << id;
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            target->setFocus();
            QTest::keyClick(target, key);
            EXPECT_TRUE(manager.isVisible()) << id << " key " << key;
            EXPECT_EQ(clicks, 0) << id << " key " << key;
        }
    }
    EXPECT_TRUE(m_dialogs.Messages().empty());
    EXPECT_EQ(Get(), SectionBytes(kGate));
    EXPECT_EQ(Rows(manager)[0].ticked, false);
}

TEST_F(AddressDialogTest, TheBookStaysReadableByItsOwnerOnlyThroughEveryWrite)
{
    const QByteArray book = SectionBytes(kGate);
    const struct
    {
        const char* what;
        std::function<void(CDlgAddressManager&)> act;
    } cases[] = {
        {"add",
         [&](CDlgAddressManager& manager) {
             m_modal.Expect<CDlgAddressInfo>([](CDlgAddressInfo& info) {
                 Type(&info, {"Yard", "d", "10.0.0.2", "80", "a", "p"});
                 ClickControl(&info, res::IDC_ADDRESS_INFO_OK);
             });
             ClickControl(&manager, res::IDC_ADDRESS_ADD);
         }},
        {"edit",
         [&](CDlgAddressManager& manager) {
             ClickRow(manager, 0);
             m_modal.Expect<CDlgAddressInfo>([](CDlgAddressInfo& info) {
                 Box(&info, res::IDC_ADDRESS_INFO_PORT)->setText("81");
                 ClickControl(&info, res::IDC_ADDRESS_INFO_OK);
             });
             ClickControl(&manager, res::IDC_ADDRESS_EDIT);
         }},
        {"delete",
         [&](CDlgAddressManager& manager) {
             ClickRow(manager, 0);
             ClickControl(&manager, res::IDC_ADDRESS_DELETE); // the script answers Yes
         }},
        {"close",
         [&](CDlgAddressManager& manager) {
             SetTicked(manager, 0, false);
             ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
         }},
    };
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteGroup;
    for (const auto& c : cases) {
        Put(book);
        ASSERT_TRUE(QFile::setPermissions(config::IniPath(IniFile::Address), everyone));
        CDlgAddressManager manager;
        manager.show();
        c.act(manager);
        EXPECT_NE(Get(), book) << c.what; // written
        const auto permissions = QFile::permissions(config::IniPath(IniFile::Address)) &
                                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        EXPECT_EQ(permissions, ownerOnly) << c.what;
    }
}

} // namespace
