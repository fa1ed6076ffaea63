#pragma once

#include <QStringView>

#include <array>
#include <optional>

// The seven user-interface locales. The declaration order is the column order of the text table
// and the order in which the language chooser lists them.
enum class VorixLocale : quint8 { enUS, zhCN, esES, hiIN, ptBR, jaJP, koKR };

namespace VorixL10n {

inline constexpr int localeCount = 7;

// The seven locales in declaration order.
const std::array<VorixLocale, localeCount>& allLocales();

// "en-US", "zh-CN", ...
QStringView toRaw(VorixLocale locale);

// The locale whose raw value is exactly `raw` (case-sensitive, no "_" for "-"), else nothing.
std::optional<VorixLocale> localeFromRaw(QStringView raw);

// The two-letter language code: "en", "zh", ...
QStringView languageCode(VorixLocale locale);

// Matches a locale identifier such as the system's ("zh_CN", "pt-PT", "es-419") to one of the
// seven: an exact raw value after "_" becomes "-", else the language code (the first "-" piece),
// else en-US. No case folding anywhere, so "EN-us" is English only by the last resort.
VorixLocale matchingLocale(QStringView identifier);

} // namespace VorixL10n
