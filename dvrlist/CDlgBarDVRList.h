#pragma once

#include "docking/CDockingControlCF.h"

class CDlgDVRList;
class QMainWindow;

// The "DVR List" docking bar: holds the DVR list page and keeps it filling the bar.
class CDlgBarDVRList : public CDockingControlCF
{
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 200;
    static constexpr int kDefaultHeight = 100;
    // Width while docked at the left or right, height while docked at the top or bottom.
    static constexpr int kMaxDockedThickness = 500;
    static constexpr int kMinDockedThickness = 200;

    explicit CDlgBarDVRList(QWidget* parent = nullptr);

    // Creates the bar on the frame with its page; false when it could not be made.
    bool Create(QMainWindow* frame);

    CDlgDVRList* Page() const { return m_page; }

private:
    CDlgDVRList* m_page;
};
