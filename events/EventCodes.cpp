/*
 * Maps DVR event codes to the flag-bit name they touch and to whether they set or clear that bit,
 * using one linear lookup shared by both functions.
 */
#include "EventCodes.h"

#include <array>

namespace events {

namespace {

struct CodeName
{
    std::uint32_t code;
    const char* name;
    bool sets;
};

// Named after the bit they touch, so a set and its clearing code read as a pair.
constexpr std::array<CodeName, 11> kCodes{{
    {0x07030001, "missing", true},
    {0x07030002, "motion", true},
    {0x07030009, "motion", false},
    {0x07030003, "alarm 10", true},
    {0x0703000B, "alarm 10", false},
    {0x07030004, "alarm 20", true},
    {0x0703000C, "alarm 20", false},
    {0x07030008, "alarm 40", true},
    {0x0703000D, "alarm 40", false},
    {0x0703000A, "alarm 80", true},
    {0x0703000E, "alarm 80", false},
}};

// Scans all 11 entries. Returns null for a code that is not listed.
const CodeName* Find(std::uint32_t code)
{
    for (const CodeName& entry : kCodes)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

} // namespace

QString EventCodeName(std::uint32_t code)
{
    if (const CodeName* entry = Find(code))
        return QString::fromLatin1(entry->name);
    // An unknown code is padded to 8 lowercase hex digits: 0x1F gives "0x0000001f".
    return QStringLiteral("0x%1").arg(code, 8, 16, QLatin1Char('0'));
}

bool EventCodeSets(std::uint32_t code)
{
    const CodeName* entry = Find(code);
    // An unknown code counts as setting its bit.
    return !entry || entry->sets;
}

} // namespace events
