/*
 * Builds and splits lines of the CSV log. Line quotes only the fields that need it, ParseLine
 * undoes that quoting, and Fields builds both event rows and acknowledgement rows in Header's
 * column order.
 */
#include "EventCsv.h"

#include "EventCodes.h"

namespace events::csv {

QStringList Header()
{
    return {QStringLiteral("time"),    QStringLiteral("kind"),  QStringLiteral("dvr"),
            QStringLiteral("channel"), QStringLiteral("title"), QStringLiteral("event"),
            QStringLiteral("change"),  QStringLiteral("state"), QStringLiteral("acknowledges")};
}

QString Line(const QStringList& fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        const QString& field = fields[i];
        // Only fields holding a comma, a quote or a line break are quoted. For example, a"b
        // becomes "a""b", while plain text passes unchanged.
        if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
            field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n'))) {
            QString quoted = field;
            quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
            line += QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            line += field;
        }
    }
    return line + QLatin1String("\r\n");
}

bool ParseLine(const QString& input, QStringList* fields)
{
    QString line = input;
    // Only one trailing line end is dropped.
    if (line.endsWith(QLatin1String("\r\n")))
        line.chop(2);
    else if (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    fields->clear();
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c != QLatin1Char('"'))
                field += c;
            else if (i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                field += line[++i];
            else
                quoted = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields->append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field is always appended, so an empty line gives one empty field and "a," gives two
    // fields.
    fields->append(field);
    return !quoted;
}

QString Time(const QDateTime& time)
{
    // An invalid time writes an empty field.
    if (!time.isValid())
        return {};
    // The offset is written even where it is zero, so a line says which clock it was read from.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

namespace {

QStringList Fields(const EventRow& row, const QString& time, const QString& kind, const QString& last)
{
    // Channel is numbered from 1, and the event name appears only for DvrEvent rows. A negative
    // channel or state gives an empty field.
    return {time,         kind,
            row.dvr,      row.channel >= 0 ? QString::number(row.channel + 1) : QString(),
            row.title,    row.kind == EventRow::Kind::DvrEvent ? EventCodeName(row.code) : QString(),
            row.Change(), row.state >= 0 ? QString::number(row.state) : QString(),
            last};
}

} // namespace

QStringList RowFields(const EventRow& row)
{
    return Fields(row, Time(row.time), row.KindName(), {});
}

QStringList AcknowledgementFields(const EventRow& row)
{
    // The time column holds the acknowledgement's time, and the last column holds the acknowledged
    // row's own time.
    return Fields(row, Time(row.acknowledged), QStringLiteral("acknowledged"), Time(row.time));
}

QString DayFileName(const QDate& day)
{
    // Only the file name: the writer joins it to its folder.
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(".csv");
}

} // namespace events::csv
