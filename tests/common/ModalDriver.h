#pragma once

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>

namespace testsupport {

// Works the modal dialogs that the code under test runs with exec(): each expected dialog gets its
// action from inside its own event loop once it is up, in the order the expectations were given.
// An action may open another modal dialog (press "ADD"); the next expectation then gets that one.
// A modal dialog of another type, or with nothing left to expect, or one its action leaves open, is
// rejected and counted, so it fails the test instead of hanging it. UI thread only.
class ModalDriver : public QObject
{
public:
    ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Expects a dialog of type T next and runs action on it.
    template <typename T> void Expect(std::function<void(T&)> action)
    {
        m_expected.push_back([action = std::move(action)](QDialog& dialog) {
            T* typed = qobject_cast<T*>(&dialog);
            if (!typed)
                return false;
            action(*typed);
            return true;
        });
    }

    // Expectations still waiting for their dialog.
    int Pending() const { return int(m_expected.size()); }
    // Modal dialogs that were not expected, or that their action left open.
    int Mishandled() const { return m_mishandled; }

private:
    void Poll();

    QTimer m_timer;
    std::deque<std::function<bool(QDialog&)>> m_expected;
    QList<QPointer<QDialog>> m_seen;
    int m_mishandled = 0;
};

// Clicks the button with that control id inside the dialog; fails the test when there is none.
void ClickControl(const QWidget* dialog, int id);

} // namespace testsupport
