#include "CDlgAddressInfo.h"

#include "config/CameraMarks.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "platform/Dialogs.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using config::IniFile;

QLineEdit* MakeBox(QWidget* parent, int id)
{
    auto* box = new QLineEdit(parent);
    res::SetControlId(box, id);
    box->setMinimumWidth(220);
    // No more than the book's readers return whole: a longer password would be cut at login.
    box->setMaxLength(config::kMaxTextLength);
    return box;
}

bool IsSingleLine(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            return false;
    }
    return true;
}

} // namespace

CDlgAddressInfo::CDlgAddressInfo(QWidget* parent) : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_nameBox = MakeBox(this, res::IDC_ADDRESS_INFO_NAME);
    m_descriptionBox = MakeBox(this, res::IDC_ADDRESS_INFO_DESCRIPTION);
    m_ipBox = MakeBox(this, res::IDC_ADDRESS_INFO_IP);
    m_portBox = MakeBox(this, res::IDC_ADDRESS_INFO_PORT);
    m_accountBox = MakeBox(this, res::IDC_ADDRESS_INFO_ACCOUNT);
    m_passwordBox = MakeBox(this, res::IDC_ADDRESS_INFO_PASSWORD);
    m_passwordBox->setEchoMode(QLineEdit::Password);

    auto* dvrGroup = new QGroupBox(QStringLiteral("DVR Info"), this);
    auto* dvrFields = new QFormLayout(dvrGroup);
    dvrFields->addRow(QStringLiteral("DVR Name"), m_nameBox);
    dvrFields->addRow(QStringLiteral("Description"), m_descriptionBox);

    auto* connectionGroup = new QGroupBox(QStringLiteral("Connection Info"), this);
    auto* connectionFields = new QFormLayout(connectionGroup);
    connectionFields->addRow(QStringLiteral("IP Address"), m_ipBox);
    connectionFields->addRow(QStringLiteral("Port"), m_portBox);
    connectionFields->addRow(QStringLiteral("User Name"), m_accountBox);
    connectionFields->addRow(QStringLiteral("Password"), m_passwordBox);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    res::SetControlId(ok, res::IDC_ADDRESS_INFO_OK);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CDlgAddressInfo::OnOk);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    res::SetControlId(cancel, res::IDC_ADDRESS_INFO_CANCEL);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dvrGroup);
    layout->addWidget(connectionGroup);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());
}

QString CDlgAddressInfo::NameProblem(const QString& name)
{
    if (name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')))
        return QStringLiteral("Name may not contain \"[\" or \"]\". Choose another name, please.");
    if (!IsSingleLine(name))
        return QStringLiteral("Name must be a single line. Choose another name, please.");
    if (name != name.trimmed())
        return QStringLiteral("Name may not begin or end with a blank. Choose another name, please.");
    if (name.contains(QLatin1Char('|')) || name.contains(QLatin1Char('=')))
        return QStringLiteral("Name may not contain \"|\" or \"=\". Choose another name, please.");
    // The mark key would start with ';' and be read as a comment.
    if (name.startsWith(QLatin1Char(';')))
        return QStringLiteral("Name may not begin with \";\". Choose another name, please.");
    return QString();
}

void CDlgAddressInfo::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CDlgAddressInfo::OnInitDialog()
{
    if (m_adding) {
        setWindowTitle(QStringLiteral("Add Address Info Dialog"));
    } else {
        setWindowTitle(QStringLiteral("Edit Address Info Dialog"));
        // A DVR keeps its name: renaming is deleting and adding again. It is shown whole, however
        // long a hand-made one is.
        m_nameBox->setReadOnly(true);
        m_nameBox->setMaxLength(32767); // the box's own default
    }
    m_nameBox->setText(m_dvrName);
    // A new DVR starts empty: reading section "" would fill in a hand-made "[]" entry, password too.
    if (m_adding)
        return;
    for (const StoredField& field : StoredFields())
        field.box->setText(m_stored.Read(IniFile::Address, m_dvrName, QString::fromLatin1(field.key)));
}

std::array<CDlgAddressInfo::StoredField, 5> CDlgAddressInfo::StoredFields() const
{
    // In the order OK writes them, after ENABLED.
    return {{{m_ipBox, "IP", "IP Address"},
             {m_portBox, "PORT", "Port"},
             {m_descriptionBox, "DESCRIPTION", "Description"},
             {m_accountBox, "ACCOUNT", "UserName"},
             {m_passwordBox, "PASSWORD", "Password"}}};
}

bool CDlgAddressInfo::CheckFields()
{
    const struct
    {
        const QLineEdit* box;
        const char* emptyMessage;
        const char* label;
    } fields[] = {
        {m_nameBox, "Name text Error", "Name"},
        {m_descriptionBox, "Description text Error", "Description"},
        {m_ipBox, "IP Address text Error", "IP Address"},
        {m_portBox, "Port text Error", "Port"},
        {m_accountBox, "UserName text Error", "UserName"},
        {m_passwordBox, "Password text Error", "Password"},
    };
    for (const auto& field : fields) {
        if (field.box->text().isEmpty()) {
            platform::ShowMessage(this, QString::fromLatin1(field.emptyMessage));
            return false;
        }
    }

    const QString name = m_nameBox->text();
    if (name == QLatin1String("0")) {
        platform::ShowMessage(this, QStringLiteral("Please choose another name."));
        return false;
    }
    // An entry being edited keeps the name it has in the file, whatever it holds.
    if (m_adding) {
        const QString problem = NameProblem(name);
        if (!problem.isEmpty()) {
            platform::ShowMessage(this, problem);
            return false;
        }
    }
    // The file has no way to hold a line break in a value: the store would skip that one key and
    // write the others, leaving an entry without, say, its password.
    for (const auto& field : fields) {
        if (field.box != m_nameBox && !IsSingleLine(field.box->text())) {
            platform::ShowMessage(
                this, QStringLiteral("%1 text must be a single line.").arg(QString::fromLatin1(field.label)));
            return false;
        }
    }

    // Half of a pair of UTF-16 units (a box cut at its limit may end in one) is no character. The
    // name also starts the DVR's mark keys in camera.ini, which must hold it in its code page.
    for (const auto& field : fields) {
        if (field.box == m_nameBox && !m_adding)
            continue; // the name is in the file already
        const QString text = field.box->text();
        QString refusedBy;
        if (!text.isValidUtf16())
            refusedBy = QStringLiteral("address.ini");
        else if (field.box == m_nameBox && !config::CanHold(IniFile::Camera, text))
            refusedBy = QStringLiteral("camera.ini");
        if (!refusedBy.isEmpty()) {
            platform::ShowMessage(this, FieldEntries::CannotStore(field.label, refusedBy));
            return false;
        }
    }
    // What OK writes, tried on the book as it will be written: a character the file's 8-bit code
    // page lacks, or a change after which other lines would read differently (the last Hangul of
    // a Korean book gone beside Hanja names), is refused before anything is written.
    if (const char* refused = Entries().Refused(IniFile::Address, name)) {
        platform::ShowMessage(this, FieldEntries::CannotStore(refused, QStringLiteral("address.ini")));
        return false;
    }

    if (m_adding) {
        // Exact texts as typed: "80" and "080" are different ports, "Gate" and "gate" different names.
        const QString ip = m_ipBox->text();
        const QString port = m_portBox->text();
        // Every section, as the write finds any: one past the listing's buffer is still taken.
        for (const QString& section : config::AllSectionNames(IniFile::Address)) {
            if (section == name) {
                platform::ShowMessage(this,
                                      QStringLiteral("Name Already EXIST. Choose another name, please."));
                return false;
            }
            if (config::ReadText(IniFile::Address, section, QStringLiteral("IP")) == ip &&
                config::ReadText(IniFile::Address, section, QStringLiteral("PORT")) == port) {
                platform::ShowMessage(this, QStringLiteral("Ip and Port Already EXIST. Check, please."));
                return false;
            }
        }
    }
    return true;
}

FieldEntries CDlgAddressInfo::Entries() const
{
    FieldEntries entries;
    // The new section's header carries the name; an edited entry keeps the one it has.
    entries.Add(m_adding ? "Name" : nullptr, {{QStringLiteral("ENABLED"), QStringLiteral("1")}});
    for (const StoredField& field : StoredFields()) {
        const QString key = QString::fromLatin1(field.key);
        const QString text = field.box->text();
        if (m_stored.IsToBeWritten(key, text))
            entries.Add(field.label, {{key, text}});
    }
    return entries;
}

void CDlgAddressInfo::OnOk()
{
    if (!CheckFields())
        return;
    const config::IniEntries entries = Entries().All();
    // Keys of camera.ini that the new name would make ambiguous stay with their DVR.
    if (m_adding && !config::KeepMarksBeforeAdding(m_nameBox->text())) {
        platform::ShowMessage(this, QStringLiteral("camera.ini could not be written. Nothing was saved."));
        return;
    }
    // One write for the whole entry: an entry enabled without its login is never left behind.
    if (!config::WriteEntries(IniFile::Address, m_nameBox->text(), entries)) {
        platform::ShowMessage(this, QStringLiteral("address.ini could not be written. Nothing was saved."));
        return;
    }
    accept();
}
