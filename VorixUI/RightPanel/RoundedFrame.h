#pragma once

#include <QColor>
#include <QPointer>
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

    // Makes the frame the one of `input`, a field inside it drawn without a frame of its own: the
    // frame draws the keyboard-focus ring while the input has the focus from the keyboard, as
    // every field's frame does.
    void showFocusOf(QWidget* input);

    // The same drawing for widgets that paint themselves.
    static void paint(QPainter& painter, const QRectF& bounds, qreal radius,
        const std::optional<QColor>& fill, const std::optional<QColor>& stroke);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QColor> m_fill;
    std::optional<QColor> m_stroke;
    qreal m_radius;
    QPointer<QWidget> m_input;
};
