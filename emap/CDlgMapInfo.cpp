#include "CDlgMapInfo.h"

#include "MapImage.h"
#include "config/IniFile.h"
#include "config/IniLine.h"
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
#include <utility>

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

// Puts a copy that replaces a plan in place (a rename); tests make it fail.
CDlgMapInfo::CommitFunction g_commitReplacement = [](QSaveFile& file) {
    return file.commit();
};

// A chosen image on its way into the maps folder under `name`. A copy of a name that was free is
// there already and taken away again by Undo; a copy that replaces a file waits beside it until
// Commit, so that the plan there stays until the map that takes the new one is written.
struct PlacedImage
{
    QString name;
    std::unique_ptr<QSaveFile> replacement;
    QString created;

    bool Commit() { return !replacement || g_commitReplacement(*replacement); }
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

// What the plans of other maps hold on to in the maps folder: the file each one's image opens, and
// its name in any letter case. The lookup forgives case and takes the exact name first, so a new
// file of that name in other letter case would become that map's plan; an image whose file is
// missing keeps its name for when the file comes.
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
    // Every map, as a plan past the listing's buffer is still some map's.
    for (const QString& section : config::AllSectionNames(IniFile::Map)) {
        if (section == mapName)
            continue;
        const QString image = config::ReadText(IniFile::Map, section, QStringLiteral("IMAGE"));
        if (image.isEmpty())
            continue;
        const QString file = emap::FindMapFile(config::MapsFolder(), image);
        if (!file.isEmpty())
            plans.files.insert(QFileInfo(file).canonicalFilePath());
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

// The section's values of these keys as map.ini holds them, whole (ReadText cuts long ones, the
// section listing long sections); "" for a key it lacks, which reads as a missing one does.
config::IniEntries StoredEntries(const QString& section, const config::IniEntries& keys)
{
    const QStringList stored = config::AllSectionEntries(IniFile::Map, section);
    config::IniEntries entries;
    for (const auto& [key, unused] : keys) {
        QString value;
        for (const QString& text : stored) {
            const config::IniLine line = config::IniLine::Parse(text);
            if (config::IniLine::KeysMatch(line.Name(), key)) {
                value = line.Value();
                break;
            }
        }
        entries.append({key, value});
    }
    return entries;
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
    if (m_addMode && config::AllSectionNames(IniFile::Map).contains(name)) {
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

    // Half of a pair of UTF-16 units (a box cut at its limit may end in one) is no character. A new
    // name also heads the map's section of camera.ini, which must hold it in its code page.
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
        QString refusedBy;
        if (!field.text.isValidUtf16())
            refusedBy = QStringLiteral("map.ini");
        else if (field.inCamera && !config::CanHold(IniFile::Camera, field.text))
            refusedBy = QStringLiteral("camera.ini");
        if (!refusedBy.isEmpty()) {
            platform::ShowMessage(this, FieldEntries::CannotStore(field.label, refusedBy));
            return false;
        }
    }
    // What OK writes, tried on map.ini as it will be written (a numbered image name differs only in
    // its digits): a character the file's 8-bit code page lacks, or a change after which other lines
    // would read differently, is refused before anything is copied or written.
    if (const char* refused = Entries(file).Refused(IniFile::Map, name)) {
        platform::ShowMessage(this, FieldEntries::CannotStore(refused, QStringLiteral("map.ini")));
        return false;
    }
    return true;
}

FieldEntries CDlgMapInfo::Entries(const QString& imageName) const
{
    FieldEntries entries;
    // A new section's header carries the name; an edited map keeps the one it has.
    entries.Add(m_addMode ? "Name" : nullptr, {{QStringLiteral("ENABLED"), QStringLiteral("1")}});
    if (!m_imagePath.isEmpty())
        entries.Add("Image", {{QStringLiteral("IMAGE"), imageName}});
    const QString description = m_descriptionBox->text();
    if (m_stored.IsToBeWritten(QStringLiteral("DESCRIPTION"), description))
        entries.Add("Description", {{QStringLiteral("DESCRIPTION"), description}});
    return entries;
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
    std::optional<PlacedImage> placed;
    if (!m_imagePath.isEmpty()) {
        placed = PlaceInMaps(m_imagePath, name);
        if (!placed) {
            platform::ShowMessage(this, copyFailed);
            return;
        }
    }
    const FieldEntries fields = Entries(placed ? placed->name : QString());
    const config::IniEntries entries = fields.All();
    // What the write replaces, should the plan fail to come into place after it.
    const bool hadSection = config::AllSectionNames(IniFile::Map).contains(name);
    const config::IniEntries previous = hadSection ? StoredEntries(name, entries) : config::IniEntries();
    if (!config::WriteEntries(IniFile::Map, name, entries)) {
        if (placed)
            placed->Undo();
        // The file's text refuses it (as checked, now with the image's own name), or the disk does.
        const char* refused = fields.Refused(IniFile::Map, name);
        platform::ShowMessage(
            this, refused ? FieldEntries::CannotStore(refused, QStringLiteral("map.ini"))
                          : QStringLiteral("Map Info Save Failed. Check the ini folder, please."));
        return;
    }
    // Rarely fails once the copy is written beside it; the plan there stays, and so does the map:
    // map.ini takes back what it held (a new map goes again) before the operator is told.
    if (placed && !placed->Commit()) {
        const bool restored = hadSection ? config::WriteEntries(IniFile::Map, name, previous)
                                         : config::DeleteSection(IniFile::Map, name);
        if (restored) {
            platform::ShowMessage(this, copyFailed);
            return;
        }
        // map.ini keeps the new entries, naming a plan that did not come: the dialog closes so
        // that the list shows the map as stored, to be edited again.
        platform::ShowMessage(
            this,
            QStringLiteral("Image Copy Failed, and map.ini could not be set back: it holds the new map "
                           "info, with the image that was in the maps folder. Check the image file, the "
                           "maps folder and the ini folder, then edit the map again, please."));
        accept();
        return;
    }
    accept();
}

CDlgMapInfo::CommitFunction CDlgMapInfo::SetCommitForTest(CommitFunction commit)
{
    return std::exchange(g_commitReplacement, commit);
}
