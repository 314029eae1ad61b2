#include "Dialogs.h"

#include "Trace.h"
#include "UiCall.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace platform {
namespace {
DialogScript* g_script = nullptr;
std::uint64_t g_nextScriptSerial = 1;

std::uint64_t ScriptSerial(const DialogScript* script)
{
    return script ? script->Serial() : 0;
}

QMessageBox* MakeBox(QWidget* parent, const QString& text, MsgButtons buttons, MsgIcon icon,
                     const QString& title)
{
    // On the heap: a parent deleted while the box is up takes the box with it.
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setText(text);
    box->setTextFormat(Qt::PlainText); // a DVR or map name is shown as typed, never as markup
    switch (icon) {
    case MsgIcon::None:
        box->setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Exclamation:
    case MsgIcon::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Question:
        box->setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    }
    box->setStandardButtons(buttons == MsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                         : QMessageBox::Ok);
    return box;
}

// Runs an event loop for the duration, as a modal box does while the operator reads it.
void RunNestedLoop(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

DialogScript::DialogScript() : m_previous(g_script), m_serial(g_nextScriptSerial++)
{
    g_script = this;
}

DialogScript::~DialogScript()
{
    g_script = m_previous;
}

MsgResult ShowMessage(QWidget* parent, const QString& text, MsgButtons buttons, MsgIcon icon,
                      const QString& title)
{
    const QString shownTitle = title.isEmpty() ? QString::fromLatin1(kMessageTitle) : title;
    if (InServedCall()) {
        if (buttons == MsgButtons::YesNo) {
            Trace(QStringLiteral("Question not asked inside a sent call: %1\r\n").arg(text));
            return MsgResult::No;
        }
        // Shown once the call is over, without a nested loop of its own: the posted calls
        // queued behind it run on, and nothing waits for the operator's answer. A box deferred
        // under a test's script belongs to that script only.
        PostToUi([parent = QPointer<QWidget>(parent), hadParent = parent != nullptr, text, icon, shownTitle,
                  script = ScriptSerial(g_script)] {
            if ((hadParent && !parent) || ScriptSerial(g_script) != script)
                return;
            if (g_script) {
                ShowMessage(parent.data(), text, MsgButtons::Ok, icon, shownTitle);
                return;
            }
            QMessageBox* box = MakeBox(parent.data(), text, MsgButtons::Ok, icon, shownTitle);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        });
        return MsgResult::Ok;
    }
    if (g_script) {
        DialogScript* script = g_script;
        script->m_messages.push_back({text, buttons, icon, shownTitle});
        if (script->m_whileShown)
            script->m_whileShown();
        RunNestedLoop(script->m_nestedLoop);
        // The script may have been replaced during the loop; answer from the one that asked.
        if (!script->m_messageAnswers.empty()) {
            const MsgResult answer = script->m_messageAnswers.front();
            script->m_messageAnswers.pop_front();
            return answer;
        }
        return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    }

    QPointer<QMessageBox> box = MakeBox(parent, text, buttons, icon, shownTitle);
    const int answer = box->exec();
    delete box.data(); // null when its parent went during the loop and took it along
    if (buttons == MsgButtons::YesNo)
        return answer == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
    return MsgResult::Ok;
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter, const QString& defaultSuffix)
{
    if (g_script) {
        DialogScript* script = g_script;
        script->m_fileRequests.push_back({caption, directory, filter, defaultSuffix});
        if (script->m_whileShown)
            script->m_whileShown();
        RunNestedLoop(script->m_nestedLoop);
        if (script->m_fileAnswers.empty())
            return {};
        QString answer = script->m_fileAnswers.front();
        script->m_fileAnswers.pop_front();
        return answer;
    }
    if (defaultSuffix.isEmpty())
        return QFileDialog::getOpenFileName(parent, caption, directory, filter);
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace platform
