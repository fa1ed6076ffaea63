#pragma once

class QPainter;
class QRect;

// The frame every text-entry control draws behind its editor: a muted rounded fill with a hairline
// border, so form fields and search fields read as one family.
namespace VorixFieldFrame {

void paint(QPainter& painter, const QRect& bounds);

} // namespace VorixFieldFrame
