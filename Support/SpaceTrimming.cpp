/*
 * Trims by narrowing the view from both ends, so nothing is copied and the result is valid only as
 * long as the caller's text.
 */
#include "SpaceTrimming.h"

namespace Vorix {

namespace {
bool isTrimmable(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }
} // namespace

QStringView trimmedSpaces(QStringView text)
{
    while (!text.isEmpty() && isTrimmable(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isTrimmable(text.back()))
        text.chop(1);
    return text;
}

} // namespace Vorix
