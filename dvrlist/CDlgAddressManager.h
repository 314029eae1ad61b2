#pragma once

#include <QDialog>

class QTreeWidget;

// "CAMERA MANAGER": lists the DVRs of address.ini with their address, description and an enabled
// check box, and adds, edits and deletes DVRs through CDlgAddressInfo. Only "CLOSE" stores the
// check boxes; the close box leaves the file alone. The list is filled from address.ini when the
// dialog is made and again after every add, edit or delete. Enter and Escape do nothing here, so a
// stray key neither closes the dialog nor presses a button.
//
// Use: construct and exec(); the result carries nothing.
class CDlgAddressManager : public QDialog
{
    Q_OBJECT

public:
    // More DVRs than this and "ADD" is refused.
    static constexpr int kMaxDvrsBeforeAdd = 16;

    explicit CDlgAddressManager(QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    // Row at which the operator last started a selection, -1 when none since the last fill.
    int SelectionMark() const { return m_selectionMark; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillList();
    void RunAddressInfo(const QString& name, bool adding);
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnClose();
    void SetAllChecks(bool ticked);
    void OnSelectionChanged();

    QTreeWidget* m_list;
    int m_selectionMark = -1;
};
