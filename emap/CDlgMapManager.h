#pragma once

#include "dvrlist/CSectionListDialog.h"

// Lists the maps of map.ini with their image, description and an enabled check box, and adds,
// edits and deletes maps through CDlgMapInfo. Only "CLOSE" stores the check boxes; the list is
// filled from map.ini when the dialog is first shown and again after every add, edit or delete.
// One map is selected at a time.
//
// Use: construct and exec(); the result carries nothing.
class CDlgMapManager : public CSectionListDialog
{
    Q_OBJECT

public:
    // More maps than this and "ADD" is refused.
    static constexpr int kMaxMapsBeforeAdd = 16;

    explicit CDlgMapManager(QWidget* parent = nullptr);

private:
    void RunInfo(const QString& name, bool adding) override;
};
