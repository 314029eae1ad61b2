#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

// Adds a DVR to address.ini or edits one: its name, description, address, port, user name and
// password. OK checks the fields and writes the section; Cancel writes nothing.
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
    void OnInitDialog();
    void OnOk();
    bool CheckFields();

    QString m_dvrName;
    QLineEdit* m_nameBox;
    QLineEdit* m_descriptionBox;
    QLineEdit* m_ipBox;
    QLineEdit* m_portBox;
    QLineEdit* m_accountBox;
    QLineEdit* m_passwordBox;
    bool m_adding = true;
    bool m_initialised = false;
};
