#include "CDlgMapInfo.h"

#include "MapImage.h"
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
#include <QSet>
#include <QVBoxLayout>
#include <memory>
#include <optional>

namespace {

using config::IniFile;

// The file part of a chosen path: map.ini names images inside the maps folder only.
QString BareFileName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Most names tried for a file whose name other maps' images already use.
constexpr int kMaxNumberedNames = 999;

// "plan.bmp" becomes "plan-2.bmp".
QString NumberedName(const QString& file, int number)
{
    const QFileInfo info(file);
    const QString suffix = info.suffix();
    return info.completeBaseName() + QLatin1Char('-') + QString::number(number) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// Whether both are files holding the same bytes.
bool SameBytes(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!QFileInfo(b).isFile() || first.size() != second.size())
        return false;
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 64 * 1024;
    for (;;) {
        const QByteArray left = first.read(kChunk);
        const QByteArray right = second.read(kChunk);
        if (left != right || first.error() != QFileDevice::NoError || second.error() != QFileDevice::NoError)
            return false;
        if (left.isEmpty())
            return true;
    }
}

// A chosen image on its way into the maps folder under `name`. A copy of a name that was free is
// there already and taken away again by Undo; a copy that replaces a file waits beside it until
// Commit, so that the plan there stays until the map that takes the new one is written.
struct PlacedImage
{
    QString name;
    std::unique_ptr<QSaveFile> replacement;
    QString created;

    bool Commit() { return !replacement || replacement->commit(); }
    void Undo()
    {
        if (replacement)
            replacement->cancelWriting();
        if (!created.isEmpty())
            QFile::remove(created);
    }
};

// Writes a copy of source into out, which is left to be committed.
bool CopyInto(const QString& source, QSaveFile& out)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0 || (got > 0 && out.write(buffer, got) != got)) {
            out.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
    }
    // A write that fails while the buffer is flushed (a full disk) is not seen by commit().
    if (!out.flush()) {
        out.cancelWriting();
        return false;
    }
    return true;
}

// Puts a copy of source at target: at once when no file is there, else held back for Commit. A
// copy that fails leaves no image half written and no plan replaced.
std::optional<PlacedImage> CopyIntoMaps(const QString& source, const QString& target, const QString& name)
{
    // A read-only image is not replaced behind the owner's back.
    const QFileInfo to(target);
    if (to.exists() && !to.isWritable())
        return std::nullopt;
    PlacedImage placed{name, std::make_unique<QSaveFile>(target), QString()};
    if (!CopyInto(source, *placed.replacement))
        return std::nullopt;
    if (!to.exists()) {
        if (!placed.replacement->commit())
            return std::nullopt;
        placed.replacement.reset();
        placed.created = target;
    }
    return placed;
}

// What the plans of other maps hold on to in the maps folder: the file each one's image opens,
// and, for an image whose file is missing, its name (in any letter case, as the lookup forgives
// it) for when the file comes.
struct OtherPlans
{
    QSet<QString> files;
    QStringList names;

    bool Hold(const QDir& maps, const QString& name) const
    {
        const QString file = QFileInfo(maps.filePath(name)).canonicalFilePath();
        return (!file.isEmpty() && files.contains(file)) || names.contains(name, Qt::CaseInsensitive);
    }
};

OtherPlans PlansOfOtherMaps(const QString& mapName)
{
    OtherPlans plans;
    for (const QString& section : config::ListSections(IniFile::Map)) {
        if (section == mapName)
            continue;
        const QString image = config::ReadText(IniFile::Map, section, QStringLiteral("IMAGE"));
        if (image.isEmpty())
            continue;
        const QString file = emap::FindMapFile(config::MapsFolder(), image);
        if (!file.isEmpty())
            plans.files.insert(QFileInfo(file).canonicalFilePath());
        else
            plans.names << QDir::cleanPath(image);
    }
    return plans;
}

// The name the chosen file goes by in the maps folder, where it is copied unless it is there
// already; nothing when it cannot be put there. Another map's plan is never replaced: when a
// different file of the same name serves another map, the copy takes a free numbered name.
std::optional<PlacedImage> PlaceInMaps(const QString& source, const QString& mapName)
{
    const QFileInfo from(source);
    if (!from.isFile())
        return std::nullopt;
    const QDir maps(config::MapsFolder());
    const OtherPlans others = PlansOfOtherMaps(mapName);
    const QString bare = BareFileName(source);
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        const QString name = number == 1 ? bare : NumberedName(bare, number);
        // map.ini must give the name back whole.
        if (name.size() > config::kMaxTextLength)
            return std::nullopt;
        // The same picture is shared, not copied again; a file chosen from the maps folder itself
        // is found here under its own name.
        const QString target = maps.filePath(name);
        if (SameBytes(source, target))
            return PlacedImage{name, nullptr, QString()};
        if (!others.Hold(maps, name))
            return CopyIntoMaps(source, target, name);
    }
    return std::nullopt;
}

QLineEdit* MakeBox(QWidget* parent, int id)
{
    auto* box = new QLineEdit(parent);
    res::SetControlId(box, id);
    box->setMinimumWidth(260);
    // No more than map.ini reads back whole. The image box shows a chosen file's full path,
    // whose bare name is checked on OK.
    if (id != res::IDC_MAP_INFO_IMAGE)
        box->setMaxLength(config::kMaxTextLength);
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
        // Shown whole, however long a hand-made one is.
        m_nameBox->setReadOnly(true);
        m_nameBox->setMaxLength(32767); // the box's own default
    }
    m_nameBox->setText(m_mapName);
    // A new map starts empty: reading section "" would fill in a hand-made "[]" entry.
    if (m_addMode)
        return;
    // Only shown: the image is written only for a file chosen in this run.
    m_imagePathBox->setText(config::ReadText(IniFile::Map, m_mapName, QStringLiteral("IMAGE")));
    m_descriptionBox->setText(m_stored.Read(IniFile::Map, m_mapName, QStringLiteral("DESCRIPTION")));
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

bool CDlgMapInfo::CheckFields()
{
    if (m_imagePathBox->text().isEmpty()) {
        platform::ShowMessage(this, QStringLiteral("Image Path is Wrong."));
        return false;
    }
    if (m_descriptionBox->text().isEmpty()) {
        platform::ShowMessage(this, QStringLiteral("Description is Wrong."));
        return false;
    }
    const QString name = m_nameBox->text();
    if (m_addMode && config::ListSections(IniFile::Map).contains(name)) {
        platform::ShowMessage(this, QStringLiteral("Name Already EXIST. Choose another name, please."));
        return false;
    }
    // An edited map keeps the name it has in the file.
    if (m_addMode) {
        const QString problem = NameProblem(name);
        if (!problem.isEmpty()) {
            platform::ShowMessage(this, problem);
            return false;
        }
    }
    // A chosen file's name becomes a map.ini value, which must come back whole.
    const QString file = BareFileName(m_imagePath);
    if (!m_imagePath.isEmpty() && (file.size() > config::kMaxTextLength || file.contains(QLatin1Char('\n')) ||
                                   file.contains(QLatin1Char('\r')))) {
        platform::ShowMessage(this, QStringLiteral("Image Path is Wrong."));
        return false;
    }

    // A character the file's 8-bit code page lacks would turn the whole file into UTF-8, which the
    // original platform reads wrongly; refuse it before anything is written. The name also heads the
    // map's section of camera.ini. What is in the file already needs no check.
    const struct
    {
        const char* label;
        QString text;
        bool check;
        bool inCamera;
    } fields[] = {
        {"Name", name, m_addMode, true},
        {"Image", file, !m_imagePath.isEmpty(), false},
        {"Description", m_descriptionBox->text(), true, false},
    };
    for (const auto& field : fields) {
        if (!field.check)
            continue;
        // Half of a pair of UTF-16 units (a box cut at its limit may end in one) is no character.
        const bool mapsHold = field.text.isValidUtf16() && config::CanHold(IniFile::Map, field.text);
        if (!mapsHold || (field.inCamera && !config::CanHold(IniFile::Camera, field.text))) {
            platform::ShowMessage(
                this, QStringLiteral("%1 text has characters %2 cannot store. Change it, please.")
                          .arg(QString::fromLatin1(field.label),
                               mapsHold ? QStringLiteral("camera.ini") : QStringLiteral("map.ini")));
            return false;
        }
    }
    return true;
}

void CDlgMapInfo::OnOk()
{
    if (!CheckFields())
        return;
    const QString name = m_nameBox->text();

    const QString copyFailed =
        QStringLiteral("Image Copy Failed. Check the image file and the maps folder, please.");

    // Only a file chosen in this run is copied and written; otherwise the box holds the stored
    // name (possibly cut), and the plan in maps and the map's IMAGE stay as they are. The copy
    // comes first, so a map is never written to name an image that did not arrive; a plan it
    // replaces stays until the map is written.
    config::IniEntries entries = {{QStringLiteral("ENABLED"), QStringLiteral("1")}};
    std::optional<PlacedImage> placed;
    if (!m_imagePath.isEmpty()) {
        placed = PlaceInMaps(m_imagePath, name);
        if (!placed) {
            platform::ShowMessage(this, copyFailed);
            return;
        }
        entries.append({QStringLiteral("IMAGE"), placed->name});
    }
    const QString description = m_descriptionBox->text();
    if (m_stored.IsToBeWritten(QStringLiteral("DESCRIPTION"), description))
        entries.append({QStringLiteral("DESCRIPTION"), description});
    if (!config::WriteEntries(IniFile::Map, name, entries)) {
        if (placed)
            placed->Undo();
        platform::ShowMessage(this, QStringLiteral("Map Info Save Failed. Check the ini folder, please."));
        return;
    }
    // Rarely fails once the copy is written beside it; the map then still shows the plan it had.
    if (placed && !placed->Commit()) {
        platform::ShowMessage(this, copyFailed);
        return;
    }
    accept();
}
