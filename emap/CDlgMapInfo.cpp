#include "CDlgMapInfo.h"

#include "config/IniFile.h"
#include "config/IniStore.h"
#include "platform/Dialogs.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

using config::IniFile;

// The file part of a chosen path: map.ini names images inside the maps folder only.
QString BareFileName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Puts a copy of source at target, replacing a file there in one step, so that a failed copy
// never leaves the map that used the old file with half an image or none. True when target holds
// the source's bytes afterwards, also when the two are already one file.
bool CopyIntoMaps(const QString& source, const QString& target)
{
    const QFileInfo from(source);
    const QFileInfo to(target);
    if (!from.isFile())
        return false;
    // Chosen from the maps folder itself: the file is where it belongs. Copying it onto itself
    // would only risk it.
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return true;
    // A read-only image is not replaced behind the owner's back.
    if (to.exists() && !to.isWritable())
        return false;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0) {
            out.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        if (out.write(buffer, got) != got) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

QLineEdit* MakeBox(QWidget* parent, int id)
{
    auto* box = new QLineEdit(parent);
    res::SetControlId(box, id);
    box->setMinimumWidth(260);
    return box;
}

} // namespace

CDlgMapInfo::CDlgMapInfo(QWidget* parent) : QDialog(parent)
{
    res::SetControlId(this, res::IDD_MAP_INFO);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_nameBox = MakeBox(this, res::IDC_MAP_INFO_NAME);
    m_imagePathBox = MakeBox(this, res::IDC_MAP_INFO_IMAGE);
    m_imagePathBox->setReadOnly(true);
    m_descriptionBox = MakeBox(this, res::IDC_MAP_INFO_DESCRIPTION);
    // map.ini holds one line per value: a pasted line break would cost the whole description.
    connect(m_descriptionBox, &QLineEdit::textChanged, this, [box = m_descriptionBox](const QString& text) {
        if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
            return;
        QString folded = text;
        folded.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        folded.replace(QLatin1Char('\r'), QLatin1Char(' '));
        folded.replace(QLatin1Char('\n'), QLatin1Char(' '));
        box->setText(folded);
    });

    auto* browse = new QPushButton(QStringLiteral("..."), this);
    res::SetControlId(browse, res::IDC_MAP_INFO_BROWSE);
    browse->setAutoDefault(false);
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    connect(browse, &QPushButton::clicked, this, &CDlgMapInfo::OnBrowse);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    res::SetControlId(ok, res::IDC_MAP_INFO_OK);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CDlgMapInfo::OnOk);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    res::SetControlId(cancel, res::IDC_MAP_INFO_CANCEL);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(m_imagePathBox);
    imageRow->addWidget(browse);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Map Name"), m_nameBox);
    fields->addRow(QStringLiteral("Image"), imageRow);
    fields->addRow(QStringLiteral("Description"), m_descriptionBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());
}

QString CDlgMapInfo::NameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("Name is Empty. Type a name, please.");
    if (name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')))
        return QStringLiteral("Name may not contain \"[\" or \"]\". Choose another name, please.");
    for (const QChar c : name) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            return QStringLiteral("Name must be a single line. Choose another name, please.");
    }
    if (name != name.trimmed())
        return QStringLiteral("Name may not begin or end with a blank. Choose another name, please.");
    if (name.size() > kMaxMapNameLength)
        return QStringLiteral("Name is too long: %1 characters at most, please.").arg(kMaxMapNameLength);
    return QString();
}

void CDlgMapInfo::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CDlgMapInfo::OnInitDialog()
{
    if (m_addMode) {
        setWindowTitle(QStringLiteral("Add Map Info Dialog"));
    } else {
        setWindowTitle(QStringLiteral("Edit Map Info Dialog"));
        m_nameBox->setReadOnly(true);
    }
    m_nameBox->setText(m_mapName);
    m_imagePathBox->setText(config::ReadText(IniFile::Map, m_mapName, QStringLiteral("IMAGE")));
    m_descriptionBox->setText(config::ReadText(IniFile::Map, m_mapName, QStringLiteral("DESCRIPTION")));
}

void CDlgMapInfo::OnBrowse()
{
    const QString chosen = platform::GetOpenFileName(
        this, QString(), QString(), QStringLiteral("Bitmap Image (*.bmp)"), QStringLiteral("bmp"));
    if (!chosen.isEmpty())
        m_imagePath = chosen;
    // Cancelling keeps the last file chosen here, or empties the box when there is none yet.
    m_imagePathBox->setText(m_imagePath);
}

void CDlgMapInfo::OnOk()
{
    if (m_imagePathBox->text().isEmpty()) {
        platform::ShowMessage(this, QStringLiteral("Image Path is Wrong."));
        return;
    }
    if (m_descriptionBox->text().isEmpty()) {
        platform::ShowMessage(this, QStringLiteral("Description is Wrong."));
        return;
    }
    const QString name = m_nameBox->text();
    if (m_addMode && config::ListSections(IniFile::Map).contains(name)) {
        platform::ShowMessage(this, QStringLiteral("Name Already EXIST. Choose another name, please."));
        return;
    }
    // An edited map keeps the name it has in the file.
    if (m_addMode) {
        const QString problem = NameProblem(name);
        if (!problem.isEmpty()) {
            platform::ShowMessage(this, problem);
            return;
        }
    }

    config::WriteText(IniFile::Map, name, QStringLiteral("ENABLED"), QStringLiteral("1"));
    const QString source = m_imagePathBox->text();
    const QString file = BareFileName(source);
    config::WriteText(IniFile::Map, name, QStringLiteral("IMAGE"), file);
    const bool copied = CopyIntoMaps(source, config::MapsFolder() + QLatin1Char('/') + file);
    config::WriteText(IniFile::Map, name, QStringLiteral("DESCRIPTION"), m_descriptionBox->text());

    // Only a file the operator chose here is worth a word: an edit that chose none copies from the
    // stored bare name, which normally is not there, and the image already in maps stays in use.
    if (!copied && !m_imagePath.isEmpty()) {
        platform::ShowMessage(this, QStringLiteral("The image could not be copied into the maps folder: %1")
                                        .arg(QDir::toNativeSeparators(source)));
    }
    accept();
}
