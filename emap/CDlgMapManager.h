#pragma once

#include <QDialog>

class QTreeWidget;

// Lists the maps of map.ini with their image, description and an enabled check box, and adds,
// edits and deletes maps through CDlgMapInfo. Only "CLOSE" stores the check boxes; the list is
// filled from map.ini when the dialog is first shown and again after every add, edit or delete.
//
// Use: construct and exec(); the result carries nothing.
class CDlgMapManager : public QDialog
{
    Q_OBJECT

public:
    // More maps than this and "ADD" is refused.
    static constexpr int kMaxMapsBeforeAdd = 16;

    explicit CDlgMapManager(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillList();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnClose();
    void SetAllChecks(bool ticked);
    void OnSelectionChanged();

    QTreeWidget* m_list;
    // Row the operator last selected; none after every fill, as the rows are new.
    int m_selectionMark = -1;
    bool m_initialised = false;
};
