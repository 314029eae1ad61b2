/*
 * Reads the live and event logins from the settings ini file, each account or password falling
 * back on its factory value when the text read is empty.
 */
#include "BuiltInLogins.h"

#include "config/IniStore.h"

namespace protocol {
namespace {

QString ReadOr(const QString& section, const QString& key, const char* factory)
{
    const QString value = config::ReadText(config::IniFile::Settings, section, key);
    // Only emptiness is tested: text of spaces is kept as the value, not replaced.
    return value.isEmpty() ? QString::fromLatin1(factory) : value;
}

} // namespace

BuiltInLogin ReadLiveLogin()
{
    return {ReadOr(QStringLiteral("LIVE LOGIN"), QStringLiteral("ACCOUNT"), kFactoryLiveAccount),
            ReadOr(QStringLiteral("LIVE LOGIN"), QStringLiteral("PASSWORD"), kFactoryLivePassword)};
}

BuiltInLogin ReadEventLogin()
{
    return {ReadOr(QStringLiteral("EVENT LOGIN"), QStringLiteral("ACCOUNT"), kFactoryEventAccount),
            ReadOr(QStringLiteral("EVENT LOGIN"), QStringLiteral("PASSWORD"), kFactoryEventPassword)};
}

} // namespace protocol
