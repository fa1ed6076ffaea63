#include "VorixWheelGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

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
        if (static_cast<QWidget*>(watched)->hasFocus())
            return false;
        // Left unhandled: the application hands the wheel on to the parent, which scrolls.
        event->ignore();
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
