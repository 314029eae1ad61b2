/*
 * Reads one key=value line into a CameraEntry by splitting the key and the value at bars and
 * taking each field's leading number, and builds the key and value text for writing a mark back.
 * KeyNaming swaps only the DVR run inside the key as it was read. LeadingNumber is the lenient,
 * saturating reader that Parse uses for the channel and both coordinates.
 */
#include "CameraEntry.h"

#include <QStringList>
#include <limits>

namespace config {

std::optional<CameraEntry> CameraEntry::Parse(const QString& line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // An index of -1 means there is no '=', and 0 means the key is empty; both are rejected.
    if (equals <= 0)
        return std::nullopt; // no key: the writer never makes such a line
    const QString key = line.left(equals);
    const QStringList keyFields = key.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    const QStringList value = line.mid(equals + 1).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (keyFields.isEmpty() || value.size() < 3)
        return std::nullopt;
    CameraEntry entry;
    entry.key = key.trimmed();
    entry.dvrName = keyFields[0];
    // A key without a channel field gives channel 0.
    entry.channel = keyFields.size() > 1 ? LeadingNumber(keyFields[1]) : 0;
    entry.x = LeadingNumber(value[0]);
    entry.y = LeadingNumber(value[1]);
    return entry;
}

QString CameraEntry::KeyNaming(const QString& dvr) const
{
    // The DVR part is the first run between bars, as Parse takes it.
    qsizetype start = 0;
    // For key "||Gate|3" and dvr "GATE": start is 2 and end is 6, giving "||GATE|3". Leading bars
    // and everything after the DVR run are kept.
    while (start < key.size() && key[start] == QLatin1Char('|'))
        ++start;
    qsizetype end = key.indexOf(QLatin1Char('|'), start);
    if (end < 0)
        end = key.size();
    return key.left(start) + dvr + key.mid(end);
}

QString CameraEntry::Key(const QString& dvrName, int channel)
{
    return dvrName + QLatin1Char('|') + QString::number(channel);
}

QString CameraEntry::Value(int x, int y)
{
    return QString::number(x) + QLatin1Char('|') + QString::number(y) + QStringLiteral("|-1|-1");
}

int CameraEntry::LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Stops once the value passes int max + 1, so the long long cannot overflow. The +1 keeps
        // "-2147483648" exact: 2147483648 negated is int min.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            break;
    }
    if (negative)
        value = -value;
    // Out-of-range values saturate. "9999999999" stops after its tenth digit and returns int max.
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace config
