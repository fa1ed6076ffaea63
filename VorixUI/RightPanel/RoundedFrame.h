#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QPainter;
class QRectF;

// A rounded rectangle with an optional fill and an optional hairline, behind the right panel's
// cards within cards (task cards, counter tiles, rows, the feedback editor and reply box).
class RoundedFrame : public QWidget
{
    Q_OBJECT
public:
    RoundedFrame(std::optional<QColor> fill, std::optional<QColor> stroke, qreal radius,
        QWidget* parent = nullptr);

    // The same drawing for widgets that paint themselves.
    static void paint(QPainter& painter, const QRectF& bounds, qreal radius,
        const std::optional<QColor>& fill, const std::optional<QColor>& stroke);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_fill;
    std::optional<QColor> m_stroke;
    qreal m_radius;
};
