#pragma once

#include "CSectionListDialog.h"

// "CAMERA MANAGER": lists the DVRs of address.ini with their address, description and an enabled
// check box, and adds, edits and deletes DVRs through CDlgAddressInfo. Only "CLOSE" stores the
// check boxes; the close box leaves the file alone. The list is filled from address.ini when the
// dialog is made and again after every add, edit or delete. Enter and Escape do nothing here, so a
// stray key neither closes the dialog nor presses a button.
//
// Use: construct and exec(); the result carries nothing. List() and SelectionMark() come from the
// base.
class CDlgAddressManager : public CSectionListDialog
{
    Q_OBJECT

public:
    // More DVRs than this and "ADD" is refused.
    static constexpr int kMaxDvrsBeforeAdd = 16;

    explicit CDlgAddressManager(QWidget* parent = nullptr);

private:
    void RunInfo(const QString& name, bool adding) override;
};
