#pragma once

#include "FieldEntries.h"
#include "StoredValues.h"

#include <QDialog>
#include <QString>
#include <array>

class QLineEdit;

// Adds a DVR to address.ini or edits one: its name, description, address, port, user name and
// password. OK checks the fields and writes the section in one write (or, when that fails, says
// so, writes nothing and stays open); Cancel writes nothing. A field holds no more than the book
// reads back whole, and a longer stored value is written back only when its field was changed.
// A DVR is added only once the camera marks of the book's DVRs are sure to stay theirs.
//
// Use: construct; to edit, SetDvrName() and SetAdding(false); then exec(). The fields are filled
// from address.ini when the dialog is first shown.
class CDlgAddressInfo : public QDialog
{
    Q_OBJECT

public:
    explicit CDlgAddressInfo(QWidget* parent = nullptr);

    void SetDvrName(const QString& name) { m_dvrName = name; }
    void SetAdding(bool adding) { m_adding = adding; }

    const QString& DvrName() const { return m_dvrName; }
    bool IsAdding() const { return m_adding; }

    // Why a new DVR may not take this name ("" when it may). The name is an address.ini section
    // and, with "|" and the channel, the key of the DVR's camera marks: it has to come back from
    // both files as it was typed.
    static QString NameProblem(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A field stored under a key of the DVR's section, and its name in messages.
    struct StoredField
    {
        QLineEdit* box;
        const char* key;
        const char* label;
    };

    void OnInitDialog();
    void OnOk();
    bool CheckFields();
    std::array<StoredField, 5> StoredFields() const;
    // What OK writes into the DVR's section, field by field: not a stored value cut on reading
    // and left as it was.
    FieldEntries Entries() const;

    QString m_dvrName;
    QLineEdit* m_nameBox;
    QLineEdit* m_descriptionBox;
    QLineEdit* m_ipBox;
    QLineEdit* m_portBox;
    QLineEdit* m_accountBox;
    QLineEdit* m_passwordBox;
    bool m_adding = true;
    bool m_initialised = false;
    // What the boxes were filled with, and which of it the book holds longer.
    StoredValues m_stored;
};
