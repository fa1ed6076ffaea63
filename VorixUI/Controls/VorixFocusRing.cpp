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

// Lies over a widget, passing every press through, and shows while the widget has the keyboard
// focus: for a scroll area only when the focus came from the keyboard, for a place the keyboard was
// put on (VorixKeyboardPlace) always, as nothing but the keyboard ever puts it there.
class FocusOverlayRing : public QWidget
{
public:
    FocusOverlayRing(QWidget* target, bool always, const QString& name)
        : QWidget(target)
        , m_target(target)
        , m_always(always)
    {
        setObjectName(name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_target)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            const bool fromKeyboard = reason == Qt::TabFocusReason
                || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
            setVisible(m_always || fromKeyboard || showsFor(m_target));
            break;
        }
        case QEvent::FocusOut:
            hide();
            break;
        default:
            break;
        }
        if (isVisible()) {
            setGeometry(m_target->rect());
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
    QWidget* m_target;
    bool m_always;
};

void bindOverlay(QWidget* target, bool always, const QString& name)
{
    if (!target || target->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        return;
    new FocusOverlayRing(target, always, name);
}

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
    bindOverlay(area, false, QStringLiteral("scrollAreaFocusRing"));
}

void bindPlace(QWidget* place) { bindOverlay(place, true, QStringLiteral("placeFocusRing")); }

} // namespace VorixFocusRing
