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

DialogScript::DialogScript() : m_previous(g_script)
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
        // A box deferred under a test's script belongs to that script only.
        PostToUi([parent = QPointer<QWidget>(parent), hadParent = parent != nullptr, text, icon, shownTitle,
                  script = g_script] {
            if ((hadParent && !parent) || g_script != script)
                return;
            ShowMessage(parent.data(), text, MsgButtons::Ok, icon, shownTitle);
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

    QMessageBox box(parent);
    box.setWindowTitle(shownTitle);
    box.setText(text);
    switch (icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Exclamation:
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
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
