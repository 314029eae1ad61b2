#include "platform/Dialogs.h"

#include "platform/UiCall.h"
#include "tests/common/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

TEST(Dialogs, ScriptRecordsMessagesAndAnswersInOrder)
{
    platform::DialogScript script;
    script.AnswerMessage(MsgResult::No);
    EXPECT_EQ(platform::ShowMessage(nullptr, "Delete?", MsgButtons::YesNo, MsgIcon::Warning), MsgResult::No);
    // With no answer left, the box's default button answers.
    EXPECT_EQ(platform::ShowMessage(nullptr, "Again?", MsgButtons::YesNo, MsgIcon::Warning), MsgResult::Yes);
    EXPECT_EQ(platform::ShowMessage(nullptr, "Done"), MsgResult::Ok);
    ASSERT_EQ(script.Messages().size(), 3u);
    EXPECT_EQ(script.Messages()[0].text, "Delete?");
    EXPECT_EQ(script.Messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(script.Messages()[2].buttons, MsgButtons::Ok);
}

TEST(Dialogs, OpenFileIsAnsweredFromTheScriptOrCancelled)
{
    platform::DialogScript script;
    script.AnswerOpenFile("/tmp/plan.bmp");
    EXPECT_EQ(platform::GetOpenFileName(nullptr, "Open", "/tmp", "*.bmp"), "/tmp/plan.bmp");
    EXPECT_TRUE(platform::GetOpenFileName(nullptr, "Open", "/tmp", "*.bmp").isEmpty());
    ASSERT_EQ(script.FileRequests().size(), 2u);
    EXPECT_EQ(script.FileRequests()[0].filter, "*.bmp");
}

// Runs act on the modal dialog of type T once it is up, while the code under test waits in it.
template <typename T> class OnModal
{
public:
    explicit OnModal(std::function<void(T&)> act)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            m_timer.stop();
            act(*dialog);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

TEST(Dialogs, RealBoxCarriesTheCallersTitleOrTheApplicationsName)
{
    struct Case
    {
        QString title;
        QString shown;
    };
    for (const Case& c : {Case{"", platform::kMessageTitle}, Case{"Delete Map", "Delete Map"}}) {
        QString seen;
        OnModal<QMessageBox> answer([&](QMessageBox& box) {
            seen = box.windowTitle();
            box.button(QMessageBox::No)->click();
        });
        EXPECT_EQ(platform::ShowMessage(nullptr, "Really?", MsgButtons::YesNo, MsgIcon::Warning, c.title),
                  MsgResult::No);
        EXPECT_EQ(seen, c.shown);
    }
}

// A box's text is shown as it stands: a DVR or map name holding markup is not rendered as markup.
TEST(Dialogs, ARealBoxShowsItsTextLiterally)
{
    const QString text = QStringLiteral("<b>Gate</b> &amp; <i>Yard</i> could not be saved.");
    bool labelFound = false;
    Qt::TextFormat labelFormat = Qt::AutoText;
    OnModal<QMessageBox> answer([&](QMessageBox& box) {
        if (const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            labelFound = label->text() == text;
            labelFormat = label->textFormat();
        }
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(platform::ShowMessage(nullptr, text), MsgResult::Ok);
    EXPECT_TRUE(labelFound);
    EXPECT_EQ(labelFormat, Qt::PlainText);
}

TEST(Dialogs, RealOpenFileDialogGivesATypedNameTheDefaultSuffix)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("plan.bmp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QString filter;
    OnModal<QFileDialog> answer([&](QFileDialog& dialog) {
        filter = dialog.selectedNameFilter();
        dialog.selectFile("plan");
        static_cast<QDialog&>(dialog).done(QDialog::Accepted); // skips the existence check
    });
    EXPECT_EQ(platform::GetOpenFileName(nullptr, QString(), dir.path(), "Bitmap Image (*.bmp)", "bmp"),
              dir.filePath("plan.bmp"));
    EXPECT_EQ(filter, "Bitmap Image (*.bmp)");
}

} // namespace

namespace {

// A box asked for inside a call served for another thread: that thread must not wait on the
// operator. An Ok box is shown once the call is over; a question is answered No unasked.
TEST(Dialogs, NoBoxIsShownInsideACallServedForAnotherThread)
{
    platform::DialogScript script;
    std::atomic<bool> done{false};
    MsgResult ok = MsgResult::No;
    MsgResult question = MsgResult::Yes;
    std::thread receiver([&] {
        platform::SendToUi([&] {
            ok = platform::ShowMessage(nullptr, "Failed");
            question = platform::ShowMessage(nullptr, "Delete?", MsgButtons::YesNo, MsgIcon::Warning);
        });
        done = true;
    });
    platform::UiWaitUntil([&] { return done.load(); });
    receiver.join();
    EXPECT_EQ(ok, MsgResult::Ok);
    EXPECT_EQ(question, MsgResult::No);
    EXPECT_TRUE(script.Messages().empty()) << "shown while the receiver waited";

    ASSERT_TRUE(testsupport::WaitFor([&] { return !script.Messages().empty(); }));
    ASSERT_EQ(script.Messages().size(), 1u);
    EXPECT_EQ(script.Messages()[0].text, "Failed");
}

// With a nested loop a scripted box serves what is posted and sent meanwhile, as a real one.
TEST(Dialogs, AScriptedBoxCanRunANestedLoop)
{
    platform::DialogScript script;
    script.SetNestedLoop(std::chrono::milliseconds(50));
    bool posted = false;
    platform::PostToUi([&] { posted = true; });
    platform::ShowMessage(nullptr, "Wait");
    EXPECT_TRUE(posted);
}

} // namespace

namespace {

QMessageBox* VisibleBox(const QString& text)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->text() == text)
            return box;
    return nullptr;
}

// A box whose parent goes while it is up (a viewer closed by a DVR event meanwhile) goes
// with it, and the caller gets the box's answer.
TEST(Dialogs, ARealBoxGoesWithItsParent)
{
    testsupport::Watchdog watchdog(std::chrono::seconds(30));
    auto* parent = new QWidget;
    bool shown = false;
    QObject timerContext;
    QTimer::singleShot(50, &timerContext, [parent, &shown] {
        shown = VisibleBox("Parent goes") != nullptr;
        delete parent;
    });
    EXPECT_EQ(platform::ShowMessage(parent, "Parent goes", MsgButtons::YesNo), MsgResult::No);
    EXPECT_TRUE(shown) << "no box was up when its parent went";
}

// A box put off from a served call opens once the call is over, and what was posted after it
// runs while it is still up: nothing waits for the operator.
TEST(Dialogs, ADeferredRealBoxHoldsUpNothingPostedAfterIt)
{
    std::atomic<bool> done{false};
    bool ranWithBoxUp = false;
    bool ran = false;
    std::thread receiver([&] {
        platform::SendToUi([&] {
            platform::ShowMessage(nullptr, "Put off");
            platform::PostToUi([&] {
                ran = true;
                ranWithBoxUp = VisibleBox("Put off") != nullptr;
            });
        });
        done = true;
    });
    platform::UiWaitUntil([&] { return done.load(); });
    receiver.join();
    // Closes the box if it ever holds the loop, so a regression fails instead of hanging.
    QObject timerContext;
    QTimer::singleShot(2000, &timerContext, [] {
        if (QMessageBox* box = VisibleBox("Put off"))
            box->close();
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return ran; }));
    EXPECT_TRUE(ranWithBoxUp);
    QMessageBox* box = VisibleBox("Put off");
    ASSERT_NE(box, nullptr);
    box->close();
    EXPECT_TRUE(testsupport::WaitFor([] { return VisibleBox("Put off") == nullptr; }));
}

} // namespace
