#pragma once

class QImage;

namespace VorixTest {

// Whether any pixel is coloured (an emoji's), not a shade of grey (text's).
bool holdsColour(const QImage& image);

} // namespace VorixTest
