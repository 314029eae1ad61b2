#pragma once

#include <QString>

namespace protocol {

// The DVRs' built-in accounts for the live and event connections. Site settings may replace
// them (ini/settings.ini, sections "LIVE LOGIN" and "EVENT LOGIN", keys "ACCOUNT" and
// "PASSWORD"); each value that is missing or empty there keeps the factory value.
struct BuiltInLogin
{
    QString account;
    QString password;
};

inline constexpr char kFactoryLiveAccount[] = "qvod_k_5830";
inline constexpr char kFactoryLivePassword[] = "qvod_k";
inline constexpr char kFactoryEventAccount[] = "rmxtn_6271";
inline constexpr char kFactoryEventPassword[] = "rmxtn";

// Read anew on every call.
BuiltInLogin ReadLiveLogin();
BuiltInLogin ReadEventLogin();

} // namespace protocol
