#include "VorixFocusRing.h"

#include "VorixUI/Theme/VorixTheme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace VorixFocusRing {

namespace {

constexpr qreal ringWidth = 2;

// Sits on both the frame and its input: the frame's presses and the focus given to the frame
// move the focus to the input, the input's focus changes repaint the frame.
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
        } else if (watched == m_frame && event->type() == QEvent::FocusIn) {
            m_input->setFocus(static_cast<QFocusEvent*>(event)->reason());
        }
        return false;
    }

private:
    QPointer<QWidget> m_frame;
    // Held as a widget: its events still come while it is being destroyed, when it is no longer
    // a line edit.
    QPointer<QWidget> m_input;
};

// Lies over a scroll area, passing every press through, and shows only while the area has the
// keyboard focus.
class ScrollAreaRing : public QWidget
{
public:
    explicit ScrollAreaRing(QAbstractScrollArea* area)
        : QWidget(area)
        , m_area(area)
    {
        setObjectName(QStringLiteral("scrollAreaFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_area)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            const bool fromKeyboard = reason == Qt::TabFocusReason
                || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
            setVisible(fromKeyboard || showsFor(m_area));
            break;
        }
        case QEvent::FocusOut:
            hide();
            break;
        default:
            break;
        }
        if (isVisible()) {
            setGeometry(m_area->rect());
            raise();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        VorixFocusRing::paint(painter, QRectF(rect()), 8);
    }

private:
    QAbstractScrollArea* m_area;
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

void bindScrollArea(QAbstractScrollArea* area)
{
    if (!area
        || area->findChild<QWidget*>(
            QStringLiteral("scrollAreaFocusRing"), Qt::FindDirectChildrenOnly))
        return;
    new ScrollAreaRing(area);
}

} // namespace VorixFocusRing
