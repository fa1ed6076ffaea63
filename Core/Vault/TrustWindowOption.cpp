/*
 * Maps each trust choice to what the picker shows and what the backend is sent. The window and the
 * decision belong together: 10 minutes gives 600 with "allow_trust", while allowing once gives no
 * window with "allow_once".
 */
#include "TrustWindowOption.h"

namespace TrustWindowOptions {

QList<TrustWindowOption> all()
{
    return { TrustWindowOption::allowOnce, TrustWindowOption::trust10Minutes,
        TrustWindowOption::trust1Hour, TrustWindowOption::trust24Hours };
}

std::optional<qint64> seconds(TrustWindowOption option)
{
    switch (option) {
    case TrustWindowOption::allowOnce:
        return std::nullopt;
    case TrustWindowOption::trust10Minutes:
        return 600;
    case TrustWindowOption::trust1Hour:
        return 3600;
    case TrustWindowOption::trust24Hours:
        return 86400;
    }
    return std::nullopt;
}

// Everything except allowOnce counts as trust, so a new option gets "allow_trust" without a change
// here but still needs its own entry in all(), seconds() and labelKey().
QString decision(TrustWindowOption option)
{
    return option == TrustWindowOption::allowOnce ? QStringLiteral("allow_once")
                                                  : QStringLiteral("allow_trust");
}

VorixL10n::Key labelKey(TrustWindowOption option)
{
    switch (option) {
    case TrustWindowOption::allowOnce:
        return VorixL10n::Key::vaultTrustOnce;
    case TrustWindowOption::trust10Minutes:
        return VorixL10n::Key::vaultTrust10M;
    case TrustWindowOption::trust1Hour:
        return VorixL10n::Key::vaultTrust1H;
    case TrustWindowOption::trust24Hours:
        return VorixL10n::Key::vaultTrust24H;
    }
    return VorixL10n::Key::vaultTrustOnce;
}

} // namespace TrustWindowOptions
