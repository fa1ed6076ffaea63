/*
 * Changes the current locale and signals it. A choice is written to the user defaults and cached
 * directly, while following the system drops the stored choice and reads everything again; both
 * ways signal only a real change.
 */
#include "Core/L10n/LocaleSetting.h"

#include "Core/L10n/L10nData.h"
#include "Core/L10n/VorixL10n.h"
#include "Support/UserDefaults.h"

namespace {

QString defaultsKey() { return QString::fromLatin1(VorixL10n::localeOverrideDefaultsKey); }

} // namespace

LocaleSetting::LocaleSetting(QObject* parent)
    : QObject(parent)
{
}

LocaleSetting& LocaleSetting::instance()
{
    static LocaleSetting setting;
    return setting;
}

VorixLocale LocaleSetting::locale() const { return VorixL10n::currentLocale(); }

void LocaleSetting::setLocale(VorixLocale locale)
{
    Vorix::UserDefaults::standard().setValue(defaultsKey(), VorixL10n::toRaw(locale).toString());
    adopt(locale);
}

void LocaleSetting::followSystem()
{
    // Must come before the reload, which would otherwise read the old choice back.
    Vorix::UserDefaults::standard().remove(defaultsKey());
    reload();
}

void LocaleSetting::reload()
{
    const VorixLocale previous = VorixL10n::currentLocale();
    const VorixLocale now = VorixL10n::Detail::reloadCurrentLocale();
    if (now != previous)
        emit localeChanged(now);
}

void LocaleSetting::adopt(VorixLocale locale)
{
    // Taken before the cache is overwritten, or the comparison below would never see a change.
    const VorixLocale previous = VorixL10n::currentLocale();
    VorixL10n::Detail::storeCurrentLocale(locale);
    if (locale != previous)
        emit localeChanged(locale);
}
