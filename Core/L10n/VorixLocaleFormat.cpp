#include "Core/L10n/VorixLocaleFormat.h"

#include "Core/L10n/VorixL10n.h"

namespace VorixLocaleFormat {

QLocale locale(std::optional<VorixLocale> language)
{
    const VorixLocale shown = language.value_or(VorixL10n::currentLocale());
    QString name = VorixL10n::toRaw(shown).toString();
    name.replace(u'-', u'_');
    const QLocale own(name);
    const QLocale system = QLocale::system();
    // The C locale is a system without a language set, whose conventions are English ones.
    const QLocale::Language spoken
        = system.language() == QLocale::C ? QLocale::English : system.language();
    return spoken == own.language() ? system : own;
}

} // namespace VorixLocaleFormat
