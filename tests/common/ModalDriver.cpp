#include "ModalDriver.h"

#include "res/ControlId.h"

#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

namespace testsupport {

ModalDriver::ModalDriver()
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::Poll);
    m_timer.start();
}

void ModalDriver::Poll()
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
        return;
    for (const QPointer<QDialog>& seen : m_seen) {
        if (seen == dialog)
            return;
    }
    m_seen.append(dialog);
    std::function<bool(QDialog&)> action;
    if (!m_expected.empty()) {
        action = std::move(m_expected.front());
        m_expected.pop_front();
    }
    // Run from a call of its own, so that this poll returns and can see a dialog the action opens.
    QTimer::singleShot(0, dialog, [this, dialog, action] {
        if (!action || !action(*dialog)) {
            ++m_mishandled;
            ADD_FAILURE() << "unexpected modal dialog \"" << dialog->windowTitle().toStdString() << '"';
            dialog->reject();
        } else if (dialog->isVisible()) {
            // Left open, it would hold the test until the watchdog ends it.
            ++m_mishandled;
            ADD_FAILURE() << "modal dialog \"" << dialog->windowTitle().toStdString() << "\" left open";
            dialog->reject();
        }
    });
}

void ClickControl(const QWidget* dialog, int id)
{
    auto* button = res::FindControl<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    button->click();
}

} // namespace testsupport
