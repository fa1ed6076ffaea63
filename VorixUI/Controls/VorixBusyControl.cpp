#include "VorixBusyControl.h"

#include "VorixAccessibleElement.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace VorixBusyControl {

namespace {

constexpr const char* busyProperty = "vorixBusy";

// Keys that choose another value of a control that holds one (a list to pick from): on a button
// they move the focus, and stay live.
bool choosesValue(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// Sits on each control that was ever busy and drops what would press it while it is.
class BusyInputFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->property(busyProperty).toBool())
            return false;
        const bool holdsValue = !qobject_cast<QAbstractButton*>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Shortcut:
            return true;
        case QEvent::Wheel:
            return holdsValue;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            return pressesControl(key) || (holdsValue && choosesValue(key));
        }
        default:
            return false;
        }
    }
};

} // namespace

void setBusy(QWidget* control, bool busy)
{
    const QVariant before = control->property(busyProperty);
    if (before.isValid() && before.toBool() == busy)
        return;
    if (!before.isValid()) {
        // One filter for the application, made again if an application is made anew.
        static QPointer<BusyInputFilter> filter;
        if (!filter)
            filter = new BusyInputFilter(QCoreApplication::instance());
        control->installEventFilter(filter);
    }
    control->setProperty(busyProperty, busy);
    control->update();
    VorixAccessibleElement::setBusy(control, busy, before.isValid());
}

bool isBusy(const QWidget* control) { return control->property(busyProperty).toBool(); }

bool looksInert(const QWidget* control) { return !control->isEnabled() || isBusy(control); }

bool pressesControl(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return true;
    default:
        return false;
    }
}

} // namespace VorixBusyControl
