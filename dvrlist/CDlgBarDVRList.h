#pragma once

#include <QDockWidget>

class CDlgDVRList;

// The "DVR List" docking bar: holds the DVR list page and keeps it filling the bar.
class CDlgBarDVRList : public QDockWidget
{
    Q_OBJECT
public:
    explicit CDlgBarDVRList(QWidget* parent = nullptr);

    CDlgDVRList* Page() const { return m_page; }

private:
    CDlgDVRList* m_page;
};
