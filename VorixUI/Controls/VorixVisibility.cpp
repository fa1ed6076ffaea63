#include "VorixVisibility.h"

#include <QLayout>
#include <QWidget>

namespace VorixVisibility {

void setVisible(QWidget* widget, bool visible)
{
    QLayout* layout = widget->layout();
    const QWidget* parent = widget->parentWidget();
    if (!visible || !layout || !layout->isEnabled() || !parent || parent->isVisible()) {
        widget->setVisible(visible);
        return;
    }
    // Qt skips a disabled layout; it lays the widget out when the widget is shown on screen.
    layout->setEnabled(false);
    widget->setVisible(true);
    layout->setEnabled(true);
}

} // namespace VorixVisibility
