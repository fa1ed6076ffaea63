#include "VorixFocusRing.h"

#include "VorixUI/Theme/VorixTheme.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace VorixFocusRing {

namespace {

constexpr qreal ringWidth = 2;

// Sits on both the frame and its input: the frame's presses move the focus to the input, the
// input's focus changes repaint the frame.
class FieldBinding : public QObject
{
public:
    FieldBinding(QWidget* frame, QLineEdit* input)
        : QObject(frame)
        , m_frame(frame)
        , m_input(input)
    {
        frame->installEventFilter(this);
        input->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_frame || !m_input)
            return false;
        if (watched == m_input
            && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            m_frame->update();
        } else if (watched == m_frame && event->type() == QEvent::MouseButtonPress
            && m_input->isEnabled() && m_input->isVisible()) {
            // Presses on the input itself never reach the frame: it takes them.
            m_input->setFocus(Qt::MouseFocusReason);
        }
        return false;
    }

private:
    QPointer<QWidget> m_frame;
    QPointer<QLineEdit> m_input;
};

} // namespace

bool showsFor(const QWidget* control)
{
    return control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paint(QPainter& painter, const QRectF& bounds, qreal radius, bool onAccentFill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setClipping(false);
    // The pen's centre line runs half its width inside the edge, on a radius smaller by as much.
    const qreal inset = ringWidth / 2;
    const qreal edgeRadius = qMin(radius, qMin(bounds.width(), bounds.height()) / 2);
    const qreal ringRadius = qMax<qreal>(0, edgeRadius - inset);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(VorixTheme::color(VorixTheme::ColorRole::accent), ringWidth));
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), ringRadius, ringRadius);
    if (onAccentFill) {
        const qreal gap = ringWidth + 0.75;
        const qreal gapRadius = qMax<qreal>(0, edgeRadius - gap);
        painter.setPen(QPen(VorixTheme::color(VorixTheme::ColorRole::bg), 1.5));
        painter.drawRoundedRect(bounds.adjusted(gap, gap, -gap, -gap), gapRadius, gapRadius);
    }
    painter.restore();
}

void bindField(QWidget* frame, QLineEdit* input) { new FieldBinding(frame, input); }

} // namespace VorixFocusRing
