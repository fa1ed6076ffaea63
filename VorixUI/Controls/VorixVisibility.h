#pragma once

class QWidget;

// Showing and hiding parts of views that may not be on screen yet.
namespace VorixVisibility {

// As QWidget::setVisible. A widget shown while its parent is hidden is laid out when it comes on
// screen; Qt would lay it out at once as well, at whatever size it has then, measuring every text
// it holds for a width it may never have.
void setVisible(QWidget* widget, bool visible);

} // namespace VorixVisibility
