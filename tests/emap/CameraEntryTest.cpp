#include "emap/CameraEntry.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(CameraEntry, LinesAreReadByTheirBarSeparatedFields)
{
    struct Case
    {
        const char* line;
        bool read;
        const char* dvr;
        int channel;
        int x;
        int y;
    };
    const Case cases[] = {
        {"Gate|3=500|500|-1|-1", true, "Gate", 3, 500, 500},
        {"Gate=120|340|-1|-1", true, "Gate", 0, 120, 340},         // one-field key: channel 0
        {"Gate|3=10|20|-1", true, "Gate", 3, 10, 20},              // three value fields suffice
        {"||Gate||3|=|10||20|-1|-1|", true, "Gate", 3, 10, 20},    // empty runs do not count
        {"Gate|x3=12abc|-7|-1|-1", true, "Gate", 0, 12, -7},       // numbers lead their fields
        {"Gate| 4=  20| +30|-1|-1", true, "Gate", 4, 20, 30},      // blanks and a sign may come first
        {"Front Door|15=1|2|3|4|5", true, "Front Door", 15, 1, 2}, // further fields are not used
        {"Gate|3=5|6|-1|-1=x", true, "Gate", 3, 5, 6},             // split at the first "="
        {"Gate|3=500|500", false, "", 0, 0, 0},                    // fewer than three value fields
        {"Gate|3=500||500", false, "", 0, 0, 0},
        {"Gate|3=", false, "", 0, 0, 0},
        {"=500|500|-1|-1", false, "", 0, 0, 0}, // empty key
        {"Gate|3", false, "", 0, 0, 0},         // no "=": no key
        {"||=1|2|3", false, "", 0, 0, 0},       // a key of bars only names nothing
        {"", false, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto entry = CameraEntry::Parse(QString::fromUtf8(c.line));
        ASSERT_EQ(entry.has_value(), c.read) << c.line;
        if (!entry)
            continue;
        EXPECT_EQ(entry->dvrName, QString::fromUtf8(c.dvr)) << c.line;
        EXPECT_EQ(entry->channel, c.channel) << c.line;
        EXPECT_EQ(entry->x, c.x) << c.line;
        EXPECT_EQ(entry->y, c.y) << c.line;
    }
}

TEST(CameraEntry, LeadingNumbersSaturateInsteadOfOverflowing)
{
    EXPECT_EQ(CameraEntry::LeadingNumber(QStringLiteral("99999999999999999999")),
              std::numeric_limits<int>::max());
    EXPECT_EQ(CameraEntry::LeadingNumber(QStringLiteral("-99999999999999999999")),
              std::numeric_limits<int>::min());
    EXPECT_EQ(CameraEntry::LeadingNumber(QStringLiteral("-2147483648")), std::numeric_limits<int>::min());
    EXPECT_EQ(CameraEntry::LeadingNumber(QStringLiteral("-")), 0);
    EXPECT_EQ(CameraEntry::LeadingNumber(QStringLiteral("+")), 0);
}

} // namespace
