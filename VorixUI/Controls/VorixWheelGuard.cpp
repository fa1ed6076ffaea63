#include "VorixWheelGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QWheelEvent>

namespace {

bool isWheelGuardedControl(const QObject* object)
{
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

class WheelGuardFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Polish && isWheelGuardedControl(watched)) {
            // Combo boxes take focus from the wheel by default, which would let the first notch
            // both focus and change them.
            auto* control = static_cast<QWidget*>(watched);
            if (control->focusPolicy() == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (type != QEvent::Wheel || !isWheelGuardedControl(watched))
            return false;
        auto* control = static_cast<QWidget*>(watched);
        if (control->hasFocus())
            return false;
        // Handed on to what holds the control, as an unwanted wheel would be: the first that
        // takes it (a scroll area) scrolls.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        for (QWidget* holder = control->parentWidget(); holder; holder = holder->parentWidget()) {
            const QPointF position = holder->mapFromGlobal(wheel->globalPosition());
            QWheelEvent passed(position, wheel->globalPosition(), wheel->pixelDelta(),
                wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                wheel->inverted(), wheel->source(), wheel->pointingDevice());
            // Delivered as accepted; a widget that does not want it ignores it.
            passed.setAccepted(true);
            QApplication::sendEvent(holder, &passed);
            if (passed.isAccepted() || holder->isWindow())
                break;
        }
        // Taken here, so the control itself never sees it.
        event->accept();
        return true;
    }
};

} // namespace

namespace VorixWheelGuard {

void install()
{
    static QPointer<WheelGuardFilter> filter;
    if (filter || !qApp)
        return;
    filter = new WheelGuardFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace VorixWheelGuard
