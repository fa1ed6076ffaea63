#pragma once

#include "Core/L10n/VorixLocale.h"

#include <QLocale>

#include <optional>

// Dates, times and sizes are written in the language the texts are shown in, as the texts are:
// a Chinese interface names months and bytes in Chinese even on an English system. Where the
// system's own locale speaks that language its conventions hold (an English interface on a
// British system writes British dates); otherwise the language's own region (zh-CN, pt-BR...)
// decides. Every view and controller that writes a date, a time or a size asks for its locale here
// instead of QLocale() or QLocale::system().
namespace VorixLocaleFormat {

// The Qt locale for `language`, by default the current interface language.
QLocale locale(std::optional<VorixLocale> language = std::nullopt);

} // namespace VorixLocaleFormat
