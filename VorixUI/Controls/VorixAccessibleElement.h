#pragma once

#include <QAccessible>

class QWidget;

// Makes a composite widget one element for assistive technology: it reports its accessible name
// and no children, so a reader announces "title. description" once instead of each text.
namespace VorixAccessibleElement {

void install(QWidget* widget, QAccessible::Role role);

} // namespace VorixAccessibleElement
