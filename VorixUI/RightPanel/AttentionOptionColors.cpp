/*
 * Maps an option's tone and prominence to three colours, read from the theme at each call, so a
 * chip that asks again while painting gets the current ones.
 */
#include "VorixUI/RightPanel/AttentionOptionColors.h"

#include "VorixUI/Theme/VorixTheme.h"

AttentionOptionColors AttentionOptionColors::forTone(AttentionOptionTone tone, bool prominent)
{
    using VorixTheme::color;
    using VorixTheme::ColorRole;
    const QColor surface = color(ColorRole::surface);
    const QColor onAccent = color(ColorRole::onAccent);
    const QColor subtle = color(ColorRole::borderSubtle);
    switch (tone) {
    case AttentionOptionTone::neutral:
        return { surface, prominent ? onAccent : color(ColorRole::text), subtle };
    case AttentionOptionTone::muted:
        return { surface, prominent ? onAccent : color(ColorRole::textMuted), subtle };
    case AttentionOptionTone::positive:
        if (prominent)
            return { color(ColorRole::success), onAccent, color(ColorRole::success) };
        // The outline is the label's colour at 0.6 opacity, so the label stands out more than its
        // border.
        return { surface, color(ColorRole::success), color(ColorRole::success, 0.6) };
    case AttentionOptionTone::negative:
        if (prominent)
            return { color(ColorRole::danger), onAccent, color(ColorRole::danger) };
        return { surface, color(ColorRole::danger), color(ColorRole::danger, 0.6) };
    case AttentionOptionTone::accent:
        if (prominent)
            return { color(ColorRole::accent), onAccent, color(ColorRole::accent) };
        // A plain accent option looks like a plain neutral one; only the prominent form shows the
        // accent colour.
        return { surface, color(ColorRole::text), subtle };
    }
    // Each case above returns, so this is reached only by a tone value the switch does not list.
    return { surface, color(ColorRole::text), subtle };
}
