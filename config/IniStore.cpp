#include "IniStore.h"

#include "IniDocument.h"
#include "IniLine.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <array>
#include <atomic>
#include <ctime>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace config {

namespace {

// One lock for every file: the files are tiny and a call is a read (and maybe a write) of one of
// them, so serialising the calls of this process costs nothing and keeps writes from losing each
// other's changes.
std::mutex& StoreMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::atomic<NoticeHandler> g_noticeHandler{nullptr};

// What the call of this thread that holds the store's lock has to tell.
thread_local QStringList* t_notices = nullptr;

void Notice(const QString& text)
{
    if (t_notices) {
        t_notices->append(text);
        return;
    }
    if (const NoticeHandler handler = g_noticeHandler.load())
        handler(text);
}

// The store's lock for one call. Its notices are told once the lock is released, so that a
// handler (the trace, or a test) may call the store.
class StoreLock
{
public:
    StoreLock() : m_lock(StoreMutex()) { t_notices = &m_notices; }
    ~StoreLock()
    {
        t_notices = nullptr;
        m_lock.unlock();
        for (const QString& text : std::as_const(m_notices))
            Notice(text);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    std::unique_lock<std::mutex> m_lock;
    QStringList m_notices;
};

// The address book holds DVR passwords in the clear. One that others may read or write (copied in
// by hand, or left so by an earlier version) keeps only its owner's permissions from its first read.
void KeepPrivate(const QString& path)
{
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The "User" flags tell what this process may do (everything, for root), not the file's mode.
    constexpr QFileDevice::Permissions owner =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    if (!(permissions & others))
        return;
    if (QFile::setPermissions(path, permissions & owner)) {
        Notice(QStringLiteral("%1 could be read by others: now by its owner only\r\n").arg(path));
        return;
    }
    // Not ours to change: said once, not on every read.
    static QSet<QString> told;
    if (!told.contains(path)) {
        told.insert(path);
        Notice(QStringLiteral("%1 can be read by others and its permissions could not be changed\r\n")
                   .arg(path));
    }
}

constexpr std::array<IniFile, 4> kSiteFiles = {IniFile::Address, IniFile::Map, IniFile::Camera,
                                               IniFile::Settings};

// A file's identity and state as the file system tells them.
struct FileState
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;

    bool operator==(const FileState&) const = default;
};

qint64 Nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::optional<FileState> StateOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileState{status.st_dev, status.st_ino, status.st_size, Nanoseconds(status.st_mtim),
                     Nanoseconds(status.st_ctim)};
}

// Within this time of a file's last change, another change may leave its state as it was (time
// stamps advance in steps of up to two seconds, depending on the file system). Tests shorten it.
std::atomic<qint64> g_racyNanoseconds{2'000'000'000};

// Times a site file's bytes were read for its evidence, for tests.
std::atomic<int> g_evidenceReads{0};

bool IsRacy(const FileState& state)
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 window = g_racyNanoseconds.load();
    return state.modified > Nanoseconds(now) - window || state.changed > Nanoseconds(now) - window;
}

// The evidence of each file of the site, as last read, with the state it was read in. A file whose
// state is unchanged has the same bytes, unless it changed so recently that its state may not show
// it (racy): its bytes are then read and compared. Used under the store's lock.
struct KnownEvidence
{
    QString path;
    FileState state;
    bool racy = true;
    QByteArray bytes; // while racy
    CodePageEvidence evidence;
};

std::array<std::optional<KnownEvidence>, kSiteFiles.size()>& Known()
{
    static std::array<std::optional<KnownEvidence>, kSiteFiles.size()> known;
    return known;
}

std::optional<KnownEvidence>& KnownFor(IniFile kind)
{
    return Known()[static_cast<std::size_t>(kind)];
}

// Remembers what was read in the state taken before the read, when the file still is in it.
void Remember(IniFile kind, const QString& path, const std::optional<FileState>& before,
              const QByteArray& bytes, const CodePageEvidence& evidence)
{
    std::optional<KnownEvidence>& known = KnownFor(kind);
    if (!before || StateOf(path) != before) {
        known.reset();
        return;
    }
    const bool racy = IsRacy(*before);
    known = KnownEvidence{path, *before, racy, racy ? bytes : QByteArray(), evidence};
}

std::optional<QByteArray> ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// What the file's 8-bit lines say about the site's code page; nothing for a missing or unreadable
// file.
CodePageEvidence EvidenceOf(IniFile kind)
{
    const QString path = IniPath(kind);
    // The address book is read here too, and kept private as on every read.
    if (kind == IniFile::Address)
        KeepPrivate(path);
    const std::optional<FileState> state = StateOf(path);
    std::optional<KnownEvidence>& known = KnownFor(kind);
    if (!state) {
        known.reset();
        return {};
    }
    const bool same = known && known->path == path && known->state == *state;
    if (same && !known->racy)
        return known->evidence;
    const std::optional<QByteArray> bytes = ReadAll(path);
    ++g_evidenceReads;
    if (!bytes) {
        known.reset();
        return {};
    }
    if (same && *bytes == known->bytes) {
        const CodePageEvidence evidence = known->evidence;
        Remember(kind, path, state, *bytes, evidence);
        return evidence;
    }
    const CodePageEvidence evidence = IniDocument::EvidenceOf(*bytes);
    Remember(kind, path, state, *bytes, evidence);
    return evidence;
}

// The evidence of the site's files other than this one.
CodePageEvidence OtherFilesEvidence(IniFile kind)
{
    CodePageEvidence evidence;
    for (const IniFile other : kSiteFiles) {
        if (other != kind)
            evidence += EvidenceOf(other);
    }
    return evidence;
}

// A missing file is an empty document. Nothing when the file is there but cannot be read: writing
// then would replace lines that were never seen. The file is read in the site's code page.
std::optional<IniDocument> Load(IniFile kind, const QString& path)
{
    const CodePageEvidence others = OtherFilesEvidence(kind);
    if (!QFile::exists(path)) {
        KnownFor(kind).reset();
        return IniDocument::FromBytes(QByteArray(), others);
    }
    if (kind == IniFile::Address)
        KeepPrivate(path);
    const std::optional<FileState> state = StateOf(path);
    const std::optional<QByteArray> bytes = ReadAll(path);
    if (!bytes)
        return std::nullopt;
    IniDocument document = IniDocument::FromBytes(*bytes, others);
    Remember(kind, path, state, *bytes, document.Evidence());
    return document;
}

IniDocument LoadForReading(IniFile kind)
{
    return Load(kind, IniPath(kind)).value_or(IniDocument());
}

bool Save(IniFile kind, const QString& path, const IniDocument& document)
{
    // Nothing when the write would change how other lines read, or would turn 8-bit text into
    // UTF-8: the file stays as it was.
    const std::optional<QByteArray> bytes = document.ToBytes();
    if (!bytes)
        return false;
    // The file holds what was asked already (a value written again as it was): nothing to write,
    // which a read-only file or a full disk cannot refuse.
    if (*bytes == document.SourceBytes() && QFileInfo::exists(path))
        return true;
    // Replacing the file by a rename would get past a read-only file; leave it alone instead.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isWritable())
        return false;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The address book holds DVR passwords in the clear; only its owner may read it. Set before
    // anything is written into the new file.
    if (kind == IniFile::Address && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    // commit() does not see a write that fails while it flushes the buffer (a full disk), and
    // would put the cut file in place of the whole one.
    if (file.write(*bytes) != bytes->size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A key or value that would add lines or hide in a comment is not written.
bool IsWritable(const QString& key, const QString& value)
{
    return IniLine::IsWritableKey(key) && IniLine::IsWritableValue(value);
}

bool AreWritable(const IniEntries& entries)
{
    for (const auto& [key, value] : entries) {
        if (!IsWritable(key.trimmed(), value))
            return false;
    }
    return true;
}

// Whether entries can go into the section: one that is listed takes them whatever its name (a
// hand-made "[Ga]te]" too); a new one needs a header that reads back as its name, which a ']'
// would end early. A nameless one is never listed, so never written.
bool CanHeadSection(const IniDocument& document, const QString& section)
{
    return !section.isEmpty() && (document.HasSection(section) || IniLine::IsWritableSectionName(section));
}

// The original platform gathered the strings into one buffer, each followed by a terminator, with
// one more terminator at the end. The first string that did not fit whole was copied as far as it
// went, ended with the two terminators, and nothing after it was listed; a caller then took that
// cut string (a shortened DVR name, a camera entry missing its last digits) for a real one. Here a
// string is listed only when it fits whole with its terminator, and listing stops at the first one
// that does not, so the same strings are dropped but no partial one is returned.
QStringList FitToBuffer(const QStringList& strings, int bufferLength)
{
    QStringList fitted;
    qsizetype room = bufferLength - 1; // the final terminator
    for (const QString& text : strings) {
        const qsizetype needed = text.size() + 1;
        if (needed > room)
            break;
        room -= needed;
        fitted.append(text);
    }
    return fitted;
}

QString CutText(const QString& text)
{
    if (text.size() <= kMaxTextLength)
        return text;
    qsizetype length = kMaxTextLength;
    // Never leave half of a surrogate pair at the end.
    if (text[length - 1].isHighSurrogate())
        --length;
    return text.left(length);
}

std::optional<int> LeadingInt(const QString& text)
{
    qsizetype i = 0;
    // The platform's conversion skips blanks and control characters before the number.
    while (i < text.size() && text[i].unicode() <= u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    const qsizetype firstDigit = i;
    qint64 magnitude = 0;
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        if (magnitude > limit)
            return std::nullopt;
        ++i;
    }
    if (i == firstDigit)
        return std::nullopt;
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

} // namespace

NoticeHandler SetNoticeHandler(NoticeHandler handler)
{
    return g_noticeHandler.exchange(handler);
}

QString ReadText(IniFile file, const QString& section, const QString& key, bool* cut)
{
    const StoreLock lock;
    const auto value = LoadForReading(file).Value(section.trimmed(), key.trimmed());
    QString text = value ? CutText(*value) : QString();
    if (cut)
        *cut = value && text.size() < value->size();
    return text;
}

int ReadInt(IniFile file, const QString& section, const QString& key, int defaultValue)
{
    const StoreLock lock;
    const auto value = LoadForReading(file).Value(section.trimmed(), key.trimmed());
    if (!value)
        return defaultValue;
    return LeadingInt(*value).value_or(defaultValue);
}

bool WriteText(IniFile file, const QString& section, const QString& key, const QString& value, KeyMatch match)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    if (!IsWritable(keyName, value))
        return false;

    const StoreLock lock;
    const QString path = IniPath(file);
    std::optional<IniDocument> document = Load(file, path);
    if (!document || !CanHeadSection(*document, sectionName))
        return false;
    document->SetValue(sectionName, keyName, value, match);
    return Save(file, path, *document);
}

bool WriteEntries(IniFile file, const QString& section, const IniEntries& entries)
{
    const QString sectionName = section.trimmed();
    if (!AreWritable(entries))
        return false;

    const StoreLock lock;
    const QString path = IniPath(file);
    std::optional<IniDocument> document = Load(file, path);
    if (!document || (!entries.isEmpty() && !CanHeadSection(*document, sectionName)))
        return false;
    for (const auto& [key, value] : entries)
        document->SetValue(sectionName, key.trimmed(), value);
    return Save(file, path, *document);
}

bool UpdateEntries(IniFile file, const QList<IniUpdate>& updates, KeyMatch match)
{
    // No header is written, so a section of a name only a hand edit makes is written into too.
    for (const IniUpdate& update : updates) {
        if (!IniLine::IsWritableKey(update.key.trimmed()) ||
            !IniLine::IsWritableValue(update.value.value_or(QString())) ||
            (!update.newKey.isEmpty() && !IniLine::IsWritableKey(update.newKey.trimmed())))
            return false;
    }

    const StoreLock lock;
    const QString path = IniPath(file);
    std::optional<IniDocument> document = Load(file, path);
    if (!document)
        return false;
    return !document->Update(updates, match) || Save(file, path, *document);
}

bool CanHold(IniFile file, const QString& text)
{
    const StoreLock lock;
    return LoadForReading(file).CanHold(text);
}

bool CanWrite(IniFile file, const QString& section, const IniEntries& entries)
{
    const QString sectionName = section.trimmed();
    if (!AreWritable(entries))
        return false;
    const StoreLock lock;
    std::optional<IniDocument> document = Load(file, IniPath(file));
    if (!document || (!entries.isEmpty() && !CanHeadSection(*document, sectionName)))
        return false;
    for (const auto& [key, value] : entries)
        document->SetValue(sectionName, key.trimmed(), value);
    return document->ToBytes().has_value();
}

bool DeleteSection(IniFile file, const QString& section)
{
    const StoreLock lock;
    const QString path = IniPath(file);
    std::optional<IniDocument> document = Load(file, path);
    if (!document)
        return false;
    if (!document->RemoveSection(section.trimmed()))
        return true;
    return Save(file, path, *document);
}

QStringList ListSections(IniFile file)
{
    const StoreLock lock;
    return FitToBuffer(LoadForReading(file).SectionNames(), kSectionNamesBuffer);
}

QStringList AllSectionNames(IniFile file)
{
    const StoreLock lock;
    return LoadForReading(file).SectionNames();
}

QStringList ReadSection(IniFile file, const QString& section)
{
    const StoreLock lock;
    return FitToBuffer(LoadForReading(file).SectionEntries(section.trimmed()), kSectionBuffer);
}

QStringList AllSectionEntries(IniFile file, const QString& section)
{
    const StoreLock lock;
    return LoadForReading(file).SectionEntries(section.trimmed());
}

namespace detail {

bool StoreLockIsFree()
{
    // Tried from a thread of its own: a thread that tries a lock it holds is undefined behaviour.
    bool free = false;
    std::thread([&free] {
        if (StoreMutex().try_lock()) {
            free = true;
            StoreMutex().unlock();
        }
    }).join();
    return free;
}

qint64 SetRacyWindow(qint64 nanoseconds)
{
    return g_racyNanoseconds.exchange(nanoseconds);
}

int EvidenceReads()
{
    return g_evidenceReads.load();
}

} // namespace detail

} // namespace config
