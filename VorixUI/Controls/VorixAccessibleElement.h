#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

class QWidget;

// Makes a composite widget one element for assistive technology: it reports its accessible name
// and no children, so a reader announces "title. description" once instead of each text.
namespace VorixAccessibleElement {

void install(QWidget* widget, QAccessible::Role role);

// The interface behind such an element, for composites that report more (a state, an action).
class Leaf : public QAccessibleWidget
{
public:
    Leaf(QWidget* widget, QAccessible::Role role);
    int childCount() const override;
    QAccessibleInterface* child(int) const override;
    int indexOfChild(const QAccessibleInterface*) const override;
    QString text(QAccessible::Text kind) const override;
};

} // namespace VorixAccessibleElement
