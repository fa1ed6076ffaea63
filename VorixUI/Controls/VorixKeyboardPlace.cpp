#include "VorixKeyboardPlace.h"

#include "VorixBusyControl.h"
#include "VorixFocusRing.h"
#include "VorixTabOrder.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace VorixKeyboardPlace {

namespace {

constexpr const char* placeProperty = "vorixKeyboardPlace";

bool canHold(const QWidget* widget) { return widget->isVisible() && widget->isEnabled(); }

// Gives `to` the keyboard as a keyboard user's move, so it draws its focus ring.
void focusFromKeyboard(QWidget* to, Qt::FocusReason reason)
{
    to->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    to->setFocus(reason);
}

// Tab from a place goes into the controls inside it (the first of them; Shift+Tab to the control
// before them), in reading order. Whether it went somewhere.
bool tabFrom(QWidget* place, bool forward)
{
    QList<QWidget*> order;
    for (QWidget* control : VorixTabOrder::readingOrder(place->window())) {
        if (canHold(control))
            order.append(control);
    }
    qsizetype first = -1;
    for (qsizetype i = 0; i < order.size() && first < 0; ++i) {
        if (place->isAncestorOf(order[i]))
            first = i;
    }
    if (first < 0)
        return false;
    if (forward) {
        focusFromKeyboard(order[first], Qt::TabFocusReason);
    } else {
        focusFromKeyboard(order[(first + order.size() - 1) % order.size()], Qt::BacktabFocusReason);
    }
    return true;
}

// The widgets around `widget`, nearest first, up to its window.
QList<QPointer<QWidget>> around(const QWidget* widget)
{
    QList<QPointer<QWidget>> chain;
    for (QWidget* at = widget->parentWidget(); at; at = at->parentWidget()) {
        chain.append(at);
        if (at->isWindow())
            break;
    }
    return chain;
}

QWidget* firstPlace(const QList<QPointer<QWidget>>& chain)
{
    for (const QPointer<QWidget>& at : chain) {
        if (at && isPlace(at) && canHold(at))
            return at;
    }
    for (const QPointer<QWidget>& at : chain) {
        if (at && canHold(at))
            return at;
    }
    return nullptr;
}

// Sits on the application: a control that holds the keyboard and is hidden or deleted leaves it
// on its place first, so Qt hands it to no other control.
class Keeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Hide:
            // A window hidden or minimised hands its keyboard to another window as the platform
            // does; only what leaves a window that stays counts.
            if (!event->spontaneous() && !widget->isWindow() && widget->window()->isVisible())
                leave(widget);
            return false;
        case QEvent::DeferredDelete:
            if (!widget->isWindow())
                leave(widget);
            return false;
        case QEvent::FocusOut:
            keepAfterDeletion(widget, static_cast<QFocusEvent*>(event));
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // A widget inside a window that no key reaches by itself holds the keyboard only as
            // a place (given it when a control left, by a view or by Qt): a key that would press
            // something passes from it to no sheet's confirmation. A window (a menu) answers its
            // keys itself.
            if (!widget->hasFocus() || widget->isWindow()
                || !(isPlace(widget) || widget->focusPolicy() == Qt::NoFocus))
                return false;
            const auto* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Tab
                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                return tabFrom(widget, !(key->modifiers() & Qt::ShiftModifier));
            if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Backtab)
                return tabFrom(widget, false);
            return VorixBusyControl::pressesControl(key);
        }
        default:
            return false;
        }
    }

private:
    // A control deleted while it holds the keyboard drops it (Qt gives it to nobody) before this
    // filter can see it go; the keyboard goes to its place once the deletion has run, unless
    // something else took it meanwhile. Keys typed before then go to the window, which a place
    // would not pass on to a sheet's confirmation: views hide what they remove first.
    void keepAfterDeletion(QWidget* widget, const QFocusEvent* event)
    {
        if (event->reason() != Qt::OtherFocusReason || QApplication::focusWidget()
            || widget->isWindow())
            return;
        const QList<QPointer<QWidget>> chain = around(widget);
        if (chain.isEmpty())
            return;
        const QPointer<QWidget> window = chain.last();
        // A control that only gave up the keyboard (clearFocus) is still there then: the
        // keyboard was put nowhere on purpose.
        const QPointer<QWidget> lost = widget;
        QTimer::singleShot(0, this, [chain, window, lost] {
            if (lost || QApplication::focusWidget() || !window || !window->isActiveWindow())
                return;
            if (QWidget* place = firstPlace(chain))
                place->setFocus(Qt::OtherFocusReason);
        });
    }
};

void watch()
{
    static QPointer<Keeper> keeper;
    if (!keeper && QCoreApplication::instance()) {
        keeper = new Keeper(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(keeper);
    }
}

} // namespace

void mark(QWidget* place, const QString& name)
{
    watch();
    place->setProperty(placeProperty, true);
    if (!name.isEmpty())
        place->setAccessibleName(name);
    VorixFocusRing::bindPlace(place);
}

bool isPlace(const QWidget* widget) { return widget && widget->property(placeProperty).toBool(); }

QWidget* placeFor(const QWidget* leaving)
{
    if (!leaving)
        return nullptr;
    QWidget* place = firstPlace(around(leaving));
    return place ? place : leaving->window();
}

bool holdsKeyboard(const QWidget* widget)
{
    const QWidget* focused = QApplication::focusWidget();
    return widget && focused && (focused == widget || widget->isAncestorOf(focused));
}

bool leave(QWidget* leaving)
{
    if (!holdsKeyboard(leaving) || leaving->isWindow())
        return false;
    QWidget* place = placeFor(leaving);
    if (!place || place == leaving)
        return false;
    place->setFocus(Qt::OtherFocusReason);
    return true;
}

void handOver(QWidget* from, QWidget* to)
{
    if (!holdsKeyboard(from) || !to || from == to)
        return;
    if (canHold(to)) {
        to->setFocus(Qt::OtherFocusReason);
        return;
    }
    leave(from);
    const QPointer<QWidget> place = QApplication::focusWidget();
    const QPointer<QWidget> target = to;
    QMetaObject::invokeMethod(
        to,
        [place, target] {
            // Only while the keyboard still rests where it was left: the user may have moved it.
            if (target && canHold(target) && QApplication::focusWidget() == place)
                target->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

} // namespace VorixKeyboardPlace

static void vorixKeyboardPlaceStartWatch() { VorixKeyboardPlace::watch(); }
Q_COREAPP_STARTUP_FUNCTION(vorixKeyboardPlaceStartWatch)
