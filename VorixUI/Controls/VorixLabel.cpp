#include "VorixLabel.h"

#include <QPainter>

VorixLabel::VorixLabel(
    const QString& text, const QFont& font, VorixTheme::ColorRole role, QWidget* parent)
    : QLabel(parent)
    , m_role(role)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    setColor(VorixTheme::color(role));
}

void VorixLabel::setRole(VorixTheme::ColorRole role)
{
    m_role = role;
    setColor(VorixTheme::color(role));
}

void VorixLabel::setColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void VorixLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    if (mode != Qt::ElideNone)
        setWordWrap(false);
    updateGeometry();
    update();
}

QSize VorixLabel::minimumSizeHint() const
{
    if (m_elideMode == Qt::ElideNone)
        return QLabel::minimumSizeHint();
    // An eliding label may shrink to its ellipsis.
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(QStringLiteral("…")), metrics.height() };
}

void VorixLabel::paintEvent(QPaintEvent* event)
{
    if (m_elideMode == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), m_elideMode, area.width());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}
