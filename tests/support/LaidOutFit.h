#pragma once

// What a layout placed fits where it was placed. In a shown view, every visible widget a layout
// manages is at least as wide and as high as the least its layout would give it: its minimum
// size when one is set, else its minimumSizeHint (its sizeHint where its size policy does not
// let it shrink), and the height its width needs where its height depends on its width. A size
// policy of Ignored in a direction lets the widget take any size that way, by its own choice.
// And every visible child lies inside its parent's contents rect, so nothing is drawn past a
// card's margin or cut off by its parent. Exempt from that: what a scroll area's viewport holds
// (it scrolls, and may be larger than the viewport) and a scroll area's own parts (its scroll
// bars and viewport sit in its frame, by its own layout).

#include <QString>
#include <QStringList>

class QWidget;

namespace VorixTest {

// Every widget in `root` (the root included) that breaks the rule above, each as one line naming
// it (class, object name, the nearest named ancestor), its text, what it got and what it needs.
// `context` (a language, a state) starts each line.
QStringList laidOutMisfits(QWidget* root, const QString& context = {});

// Whether a layout in `root` waits to lay out again (it was told its content changed): what it
// placed is not yet where it goes.
bool layoutsPending(QWidget* root);

} // namespace VorixTest
