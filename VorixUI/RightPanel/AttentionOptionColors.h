#pragma once

#include "Core/RightPanel/AttentionDisplayRules.h"

#include <QColor>

// The colours of an attention option chip: fill, text and symbol, and its one-pixel border.
struct AttentionOptionColors
{
    QColor fill;
    QColor foreground;
    QColor border;

    static AttentionOptionColors forTone(AttentionOptionTone tone, bool prominent);
    static AttentionOptionColors forStyle(const AttentionOptionStyle& style)
    {
        return forTone(style.tone, style.isProminent);
    }

    bool operator==(const AttentionOptionColors&) const = default;
};
