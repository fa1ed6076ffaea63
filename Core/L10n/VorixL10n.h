#pragma once

// The localisation lookup: every text the user interface shows comes from here, by key.
//
//   label->setText(VorixL10n::text(VorixL10n::Key::navChat));
//   VorixL10n::text(Key::chatTaskRounds, { { u"count", QString::number(rounds) } });
//
// The current locale is the user's choice under "vorix.ui.locale" when it names one of the seven
// locales exactly, else the system locale matched by language, else en-US. It is read once and
// then kept in memory; LocaleSetting changes it and tells views to re-set their texts. The table is
// constant data, so every function here may be called from any thread.

#include "Core/L10n/VorixL10nKey.h"
#include "Core/L10n/VorixLocale.h"

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <span>

namespace VorixL10n {

// The user-defaults key of the chosen locale.
inline constexpr char localeOverrideDefaultsKey[] = "vorix.ui.locale";

// One named value for a "{name}" placeholder. The views must outlive the call only.
struct Placeholder
{
    QStringView name;
    QStringView value;
};

// The text of `key` in the current locale, or in `locale`, with its placeholders filled.
QString text(Key key);
QString text(Key key, std::initializer_list<Placeholder> values);
QString text(Key key, VorixLocale locale, std::initializer_list<Placeholder> values = {});
QString text(Key key, std::optional<VorixLocale> locale, std::span<const Placeholder> values);

// Replaces each "{name}" of `text` whose name has a value, in one left-to-right pass: a value is
// inserted as it is and never searched again, so a value holding "{x}" stays "{x}". Other braces
// and names without a value stay unchanged. With several values of one name, the first wins.
QString fillPlaceholders(QStringView text, std::span<const Placeholder> values);

// The locale texts are shown in when none is given.
VorixLocale currentLocale();

// With an identifier: matchingLocale of it, ignoring the stored choice. Without: currentLocale().
VorixLocale resolve(std::optional<QStringView> identifier = std::nullopt);

// The current locale from its two inputs: a stored choice counts only when it is exactly one of
// the seven raw values; otherwise the system's locale identifier is matched.
VorixLocale resolveCurrentLocale(QStringView storedChoice, QStringView systemIdentifier);

// The system's user-interface locale identifier, such as "ja_JP" or "pt-BR".
QString systemLocaleIdentifier();

// Keys by their dotted raw value ("chat.placeholder"), exactly and case-sensitively.
QStringView toRaw(Key key);
std::optional<Key> keyFromRaw(QStringView raw);

// Every key in declaration order.
std::span<const Key> allKeys();

} // namespace VorixL10n
