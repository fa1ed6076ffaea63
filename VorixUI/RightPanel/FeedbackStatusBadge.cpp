/*
 * Sizes and paints a one-line capsule from the status string fixed at construction. The style is
 * looked up again for each measurement and each paint, so no colour or glyph is kept in the badge.
 * sizeHint and paintEvent use the same spacing, 8 px at each end and 4 px between glyph and text,
 * so the two must change together.
 */
#include "FeedbackStatusBadge.h"

#include "DashboardRules.h"
#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Theme/VorixFont.h"

#include <cmath>
#include <QPainter>
#include <QPainterPath>

FeedbackStatusBadge::FeedbackStatusBadge(const QString& status, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
{
    setFont(VorixFont::system(11, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(status);
}

QString FeedbackStatusBadge::text() const
{
    return DashboardRules::feedbackStatusStyle(m_status).glyph + QLatin1Char(' ') + m_status;
}

QSize FeedbackStatusBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    const auto style = DashboardRules::feedbackStatusStyle(m_status);
    // Only the first line is measured, as in paintEvent; text() and the accessible name keep the
    // whole status.
    const QString line = m_status.section(QLatin1Char('\n'), 0, 0);
    return { metrics.horizontalAdvance(style.glyph) + 4
            + int(std::ceil(EmojiLineText::horizontalAdvance(font(), line))) + 16,
        metrics.height() + 4 };
}

void FeedbackStatusBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto style = DashboardRules::feedbackStatusStyle(m_status);
    const QRectF bounds(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, style.background);
    painter.setPen(style.foreground);
    const QFontMetrics metrics(font());
    const int glyphWidth = metrics.horizontalAdvance(style.glyph);
    painter.drawText(QRectF(8, 0, glyphWidth + 1, height()), Qt::AlignVCenter, style.glyph);
    const qreal x = 8 + glyphWidth + 4;
    // At width 72 with a 12 px glyph, x is 24 and 40 px are left for text, exactly what sizeHint
    // reserved.
    const QString line = EmojiLineText::elidedRight(
        font(), m_status.section(QLatin1Char('\n'), 0, 0), int(width() - x - 8));
    EmojiLineText::draw(painter, QRectF(x, 0, width() - x - 8, height()), Qt::AlignVCenter, line);
}
