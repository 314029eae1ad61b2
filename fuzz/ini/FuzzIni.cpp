// Arbitrary bytes as an INI file: decoding, line model, every read, a write and the bytes
// written back, read again.

#include "config/IniDocument.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    config::IniDocument document = config::IniDocument::FromBytes(bytes);
    const QStringList sections = document.SectionNames();
    for (const QString& section : sections) {
        for (const QString& entry : document.SectionEntries(section)) {
            const QString key = entry.section(u'=', 0, 0);
            if (!document.Value(section, key))
                std::abort(); // a listed entry can be read
        }
    }
    const QString first = sections.isEmpty() ? QStringLiteral("DVR") : sections.front();
    document.SetValue(first, QStringLiteral("PORT"), QStringLiteral("5000"));
    if (document.Value(first, QStringLiteral("port")) != QStringLiteral("5000"))
        std::abort(); // a written value reads back, the key without regard to case
    const config::IniDocument again = config::IniDocument::FromBytes(document.ToBytes());
    again.SectionNames();
    document.RemoveSection(first);
    return 0;
}
