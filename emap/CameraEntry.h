#pragma once

#include <QString>
#include <optional>

// One line of a map's section in camera.ini: "DVR|channel=x|y|-1|-1".
struct CameraEntry
{
    QString dvrName;
    int channel = 0;
    int x = 0;
    int y = 0;

    // Reads "key=value". Fields are the runs between bars (empty runs do not count); numbers are
    // the decimal numbers their fields start with, 0 when there is none. A line without a key
    // or with fewer than three value fields gives nothing.
    static std::optional<CameraEntry> Parse(const QString& line);

    // The decimal number a text starts with (after blanks, with a sign), 0 when there is none;
    // saturated at the ends of int.
    static int LeadingNumber(const QString& text);
};
