#pragma once

#include <QFont>

// The interface fonts. Sizes are logical pixels (the design's points), never point sizes. The
// interface face is Inter where it is installed, else the desktop's sans-serif; characters Inter
// lacks (Chinese, Japanese, Korean, Devanagari, emoji) come from the Noto families through the
// font substitutions installed by installSubstitutions().
namespace VorixFont {

// The interface font at a pixel size and weight.
QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);

// A monospaced font at a pixel size and weight.
QFont monospaced(int pixelSize, QFont::Weight weight = QFont::Normal);

// The family used for interface text ("Inter" when installed).
QString interfaceFamily();

// Registers Noto fallbacks for the interface family. Called once at start.
void installSubstitutions();

} // namespace VorixFont
