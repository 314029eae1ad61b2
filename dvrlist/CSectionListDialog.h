#pragma once

#include "config/IniFile.h"

#include <QDialog>
#include <span>

class QTreeWidget;

// A list of the sections of one INI file, each with its own columns and an ENABLED check box, and
// "ADD", "EDIT", "DELETE" and "CLOSE". Only "CLOSE" stores the check boxes, of the sections still in
// the file, all in one write (or, when that fails, none: it says so and the dialog stays open); the
// close box leaves the file alone. A section the file cannot lose is said so and stays listed. The
// list is filled again after every add, edit or delete. A
// derived manager names the file, its texts and ids in a Setup, and runs its own info dialog in RunInfo.
class CSectionListDialog : public QDialog
{
    Q_OBJECT

public:
    struct Column
    {
        const char* heading;
        int width;
        // Key shown in this column; nullptr for the section name, which is the first column.
        const char* key;
    };

    enum class Selection
    {
        // Several rows; the mark is the row a selection starts at.
        Extended,
        // One row; the mark is the selected row.
        Single
    };

    struct Setup
    {
        config::IniFile file;
        const char* title;
        // Id of the dialog itself; 0 for none.
        int dialogId;
        int listId;
        int addId;
        int editId;
        int deleteId;
        int closeId;
        int selectAllId;
        int clearAllId;
        const char* selectAllText;
        const char* clearAllText;
        std::span<const Column> columns;
        Selection selection;
        // More rows than this and "ADD" is refused with tooMany.
        int maxBeforeAdd;
        const char* tooMany;
        const char* deleteCaption;
        // Told when "CLOSE" cannot store the check boxes.
        const char* saveFailed;
        // Told when "DELETE" cannot remove the section.
        const char* deleteFailed;
        // Enter and Escape do nothing, so a stray key neither closes the dialog nor presses a button.
        bool keysInert;
        // Filled when first shown rather than when made.
        bool fillOnFirstShow;
    };

    QTreeWidget* List() const { return m_list; }
    // Row the operator last marked, -1 when none since the last fill.
    int SelectionMark() const { return m_selectionMark; }

protected:
    CSectionListDialog(const Setup& setup, QWidget* parent);

    // Runs the info dialog for a new section (name empty, adding) or for the named one; the list is
    // filled again afterwards whatever the answer.
    virtual void RunInfo(const QString& name, bool adding) = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FillList();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnClose();
    void SetAllChecks(bool ticked);
    void OnSelectionChanged();

    const Setup m_setup;
    QTreeWidget* m_list;
    int m_selectionMark = -1;
    bool m_filled = false;
};
