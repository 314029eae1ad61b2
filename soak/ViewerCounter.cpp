#include "ViewerCounter.h"

#include "video/CDlgLiveViewer.h"

#include <QCoreApplication>
#include <QEvent>

namespace soak {

ViewerCounter::ViewerCounter()
{
    QCoreApplication::instance()->installEventFilter(this);
}

ViewerCounter::~ViewerCounter()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    for (QObject* viewer : m_shown)
        disconnect(viewer, nullptr, this, nullptr);
}

bool ViewerCounter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && !m_shown.contains(watched) &&
        qobject_cast<CDlgLiveViewer*>(watched)) {
        m_shown.insert(watched);
        ++m_opened;
        // Raised, hidden and shown again is still the same viewer; it is closed once it goes.
        connect(watched, &QObject::destroyed, this, [this, watched] {
            if (m_shown.remove(watched))
                ++m_closed;
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace soak
