#pragma once

#include <QObject>
#include <QSet>

namespace soak {

// Counts live viewers as the operator sees them: one opened when a viewer window is first
// shown, one closed when that viewer object is destroyed. Watches every object of the
// application; UI thread.
class ViewerCounter : public QObject
{
public:
    ViewerCounter();
    ~ViewerCounter() override;

    long Opened() const { return m_opened; }
    long Closed() const { return m_closed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<QObject*> m_shown;
    long m_opened = 0;
    long m_closed = 0;
};

} // namespace soak
