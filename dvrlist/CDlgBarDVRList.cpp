#include "CDlgBarDVRList.h"

#include "CDlgDVRList.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"

CDlgBarDVRList::CDlgBarDVRList(QWidget* parent) : QDockWidget(QStringLiteral("DVR List"), parent)
{
    res::SetControlId(this, res::IDC_DVR_LIST_BAR);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    m_page = new CDlgDVRList(this);
    setWidget(m_page);
}
