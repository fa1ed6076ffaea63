/*
 * Fills its background through the palette and holds at most one content widget in a layout
 * without margins.
 */
#include "VorixSurface.h"

#include <QVBoxLayout>

VorixSurface::VorixSurface(VorixTheme::ColorRole role, QWidget* parent)
    : QWidget(parent)
    , m_role(role)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, VorixTheme::color(role));
    p.setColor(QPalette::WindowText, VorixTheme::color(VorixTheme::ColorRole::text));
    p.setColor(QPalette::Text, VorixTheme::color(VorixTheme::ColorRole::text));
    setPalette(p);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void VorixSurface::setContent(QWidget* content)
{
    // The old content goes first, so `content` must be a different widget; null leaves the surface
    // empty.
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
}
