#include "Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace platform {
namespace {
DialogScript* g_script = nullptr;
}

DialogScript::DialogScript() : m_previous(g_script)
{
    g_script = this;
}

DialogScript::~DialogScript()
{
    g_script = m_previous;
}

MsgResult ShowMessage(QWidget* parent, const QString& text, MsgButtons buttons, MsgIcon icon)
{
    if (g_script) {
        g_script->m_messages.push_back({text, buttons, icon});
        if (!g_script->m_messageAnswers.empty()) {
            const MsgResult answer = g_script->m_messageAnswers.front();
            g_script->m_messageAnswers.pop_front();
            return answer;
        }
        return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    }

    QMessageBox box(parent);
    box.setWindowTitle(QString::fromLatin1(kMessageTitle));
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
                        const QString& filter)
{
    if (g_script) {
        g_script->m_fileRequests.push_back({caption, directory, filter});
        if (g_script->m_fileAnswers.empty())
            return {};
        QString answer = g_script->m_fileAnswers.front();
        g_script->m_fileAnswers.pop_front();
        return answer;
    }
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

} // namespace platform
