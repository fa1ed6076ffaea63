#pragma once

// The constant text table generated from resources/l10n, and the one lookup step over it. Only
// the localisation code and its tests include this.

#include "Core/L10n/VorixL10nKey.h"
#include "Core/L10n/VorixLocale.h"

#include <QStringView>

#include <array>

namespace VorixL10n::Detail {

// One column per locale in VorixLocale order, each keyCount entries; a null entry has no text.
using TextColumns = std::array<const QStringView*, 7>;

extern const TextColumns builtInColumns;
extern const QStringView dottedKeys[keyCount];
extern const QStringView caseNames[keyCount];
// Key indexes sorted by dotted key, for the binary search of keyFromRaw.
extern const quint16 keysInDottedOrder[keyCount];

// The text of `key` in `locale`; without one, its English text; without that, its dotted key.
QStringView lookup(const TextColumns& columns, Key key, VorixLocale locale);

// The cached current locale; LocaleSetting is its only writer.
void storeCurrentLocale(VorixLocale locale);
// Reads the stored choice and the system locale again and caches the result.
VorixLocale reloadCurrentLocale();

} // namespace VorixL10n::Detail
