#pragma once

#include <QString>
#include <optional>

namespace config {

// One line of a map's section in camera.ini: "DVR|channel=x|y|-1|-1". The one place that reads
// and builds such a line.
struct CameraEntry
{
    // The key as the line holds it: a mark is written back under this very key.
    QString key;
    QString dvrName;
    int channel = 0;
    int x = 0;
    int y = 0;

    // Reads "key=value". Fields are the runs between bars (empty runs do not count); numbers are
    // the decimal numbers their fields start with, 0 when there is none. A line without a key
    // or with fewer than three value fields gives nothing.
    static std::optional<CameraEntry> Parse(const QString& line);

    // This line's key with its DVR part spelt as given, the rest of it as it stands.
    QString KeyNaming(const QString& dvr) const;

    // The key and value of a mark. Built in one pass: a name is text, never a format, so a "%1"
    // in it stays as it is.
    static QString Key(const QString& dvrName, int channel);
    static QString Value(int x, int y);

    // The decimal number a text starts with (after blanks, with a sign), 0 when there is none;
    // saturated at the ends of int.
    static int LeadingNumber(const QString& text);
};

} // namespace config
