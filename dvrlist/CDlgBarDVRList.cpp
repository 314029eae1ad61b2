#include "CDlgBarDVRList.h"

#include "CDlgDVRList.h"
#include "res/ResourceIds.h"

#include <QMainWindow>

CDlgBarDVRList::CDlgBarDVRList(QWidget* parent) : CDockingControlCF(parent)
{
    // The page exists with the bar, so the frame can reach it at any time.
    m_page = new CDlgDVRList(this);
    m_page->hide();
}

bool CDlgBarDVRList::Create(QMainWindow* frame)
{
    if (!CreateBar(QStringLiteral("DVR List"), frame, QSize(kDefaultWidth, kDefaultHeight), true,
                   res::IDC_DVR_LIST_BAR, 0))
        return false;
    OnSettingChange();
    SetBarStyle((BarStyle() | docking::kSizeChildToClient) & ~docking::kEdgeBits);
    SetClientWindow(m_page);
    SetDockedSizeLimits(kMaxDockedThickness, kMinDockedThickness, kMaxDockedThickness, kMinDockedThickness);
    return true;
}
