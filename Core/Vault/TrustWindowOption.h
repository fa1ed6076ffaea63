#pragma once

#include "Core/L10n/VorixL10nKey.h"

#include <QList>
#include <QString>

#include <optional>

// How long an approval holds: this time only, or trusted for 10 minutes, an hour or a day.
enum class TrustWindowOption { allowOnce, trust10Minutes, trust1Hour, trust24Hours };

namespace TrustWindowOptions {

// Every option, in the order the picker shows them.
QList<TrustWindowOption> all();
// The trust window in seconds; none for allowOnce.
std::optional<qint64> seconds(TrustWindowOption option);
// The decision sent when the user approves with this option: "allow_once" or "allow_trust".
QString decision(TrustWindowOption option);
VorixL10n::Key labelKey(TrustWindowOption option);

} // namespace TrustWindowOptions
