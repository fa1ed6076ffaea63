#pragma once

#include <QtGlobal>

class QPainter;
class QRect;

// The frame every text-entry control draws behind its editor: a muted rounded fill with a hairline
// border, so form fields and search fields read as one family.
namespace VorixFieldFrame {

// With `focused`, the keyboard-focus ring on top (its input has the focus).
void paint(QPainter& painter, const QRect& bounds, bool focused = false);

// The frame's corner radius.
inline constexpr qreal cornerRadius = 8;

} // namespace VorixFieldFrame
