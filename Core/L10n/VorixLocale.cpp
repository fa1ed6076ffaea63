/*
 * Maps the interface locales to and from their raw names and language codes through one constant
 * table indexed by the enum's numeric value. Exact lookup serves a stored choice directly and is
 * also the first attempt of the looser matching used for system identifiers.
 */
#include "Core/L10n/VorixLocale.h"

#include <QList>
#include <QString>

namespace VorixL10n {

namespace {

struct LocaleInfo
{
    QStringView raw;
    QStringView language;
};

// Rows must follow the declaration order of VorixLocale: the enum value is used as the row index,
// and a found index is cast back to the enum.
constexpr LocaleInfo kInfo[localeCount] = {
    { u"en-US", u"en" },
    { u"zh-CN", u"zh" },
    { u"es-ES", u"es" },
    { u"hi-IN", u"hi" },
    { u"pt-BR", u"pt" },
    { u"ja-JP", u"ja" },
    { u"ko-KR", u"ko" },
};

} // namespace

const std::array<VorixLocale, localeCount>& allLocales()
{
    static const std::array<VorixLocale, localeCount> locales = {
        VorixLocale::enUS,
        VorixLocale::zhCN,
        VorixLocale::esES,
        VorixLocale::hiIN,
        VorixLocale::ptBR,
        VorixLocale::jaJP,
        VorixLocale::koKR,
    };
    return locales;
}

QStringView toRaw(VorixLocale locale) { return kInfo[static_cast<int>(locale)].raw; }

std::optional<VorixLocale> localeFromRaw(QStringView raw)
{
    for (int i = 0; i < localeCount; ++i) {
        if (kInfo[i].raw == raw)
            return static_cast<VorixLocale>(i);
    }
    return std::nullopt;
}

QStringView languageCode(VorixLocale locale) { return kInfo[static_cast<int>(locale)].language; }

VorixLocale matchingLocale(QStringView identifier)
{
    QString normalised = identifier.toString();
    normalised.replace(u'_', u'-');
    if (const auto exact = localeFromRaw(normalised))
        return *exact;

    // The language code is the first non-empty piece; with no piece at all, the whole text.
    QStringView language = normalised;
    const auto pieces = QStringView(normalised).split(u'-', Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        language = pieces.first();
    // "pt_PT" has become "pt-PT", which is no raw name, so its first piece "pt" selects ptBR here.
    for (int i = 0; i < localeCount; ++i) {
        if (kInfo[i].language == language)
            return static_cast<VorixLocale>(i);
    }
    return VorixLocale::enUS;
}

} // namespace VorixL10n
