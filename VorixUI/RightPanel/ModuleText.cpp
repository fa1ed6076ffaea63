/*
 * Turns a raw text key into its localized text, or returns it unchanged.
 */
#include "VorixUI/RightPanel/ModuleText.h"

namespace ModuleText {

QString text(const QString& rawKey, std::initializer_list<VorixL10n::Placeholder> values)
{
    const auto key = VorixL10n::keyFromRaw(rawKey);
    return key ? VorixL10n::text(*key, values) : rawKey;
}

} // namespace ModuleText
