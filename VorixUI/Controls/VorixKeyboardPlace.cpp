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

// A menu (or another popup) that a leaving control opened goes with it, closed first: the
// keyboard the popup held comes back to the window, and from the control to its place, not to
// nothing as it would once the popup is deleted with the control.
void closePopupsOf(const QWidget* leaving)
{
    for (int left = 16; left > 0; --left) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        bool opened = false;
        for (const QObject* at = popup->parent(); at && !opened; at = at->parent())
            opened = at == leaving;
        if (!opened)
            return;
        popup->close();
    }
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
            if (!event->spontaneous() && !widget->isWindow() && widget->window()->isVisible()) {
                closePopupsOf(widget);
                leave(widget);
            }
            return false;
        case QEvent::DeferredDelete:
            if (!widget->isWindow()) {
                closePopupsOf(widget);
                leave(widget);
            }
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

bool keepsKeyboard(const QWidget* widget)
{
    if (holdsKeyboard(widget))
        return true;
    // The control its window gives the keyboard to when it is active again counts too: behind a
    // sheet, the window would hand a control hidden meanwhile over to its first control.
    const QWidget* focused = widget && !widget->isWindow() ? widget->window()->focusWidget() : nullptr;
    return focused && (focused == widget || widget->isAncestorOf(focused));
}

bool leave(QWidget* leaving)
{
    if (!leaving || leaving->isWindow() || !keepsKeyboard(leaving))
        return false;
    QWidget* place = placeFor(leaving);
    if (!place || place == leaving)
        return false;
    place->setFocus(Qt::OtherFocusReason);
    return true;
}

namespace {
// The spots alive, so a control built anew is followed by the spots waiting for the old one.
QList<Spot*>& spots()
{
    // Never destroyed: a spot may outlive the statics at exit.
    static auto* all = new QList<Spot*>;
    return *all;
}

// The names of `widget` and the widgets around it up to its window: where it stands.
QString pathOf(const QWidget* widget)
{
    QStringList names;
    for (const QWidget* at = widget; at && !at->isWindow(); at = at->parentWidget()) {
        if (!at->objectName().isEmpty())
            names.prepend(at->objectName());
    }
    return names.join(u'/');
}

QString kindOf(const QWidget* widget)
{
    return QString::fromLatin1(widget->metaObject()->className());
}

// The controls of `window` standing at `path`, of kind `kind`, in reading order; with `shown`,
// only those that can take the keyboard now.
QList<QWidget*> standingAt(QWidget* window, const QString& path, const QString& kind, bool shown)
{
    QList<QWidget*> found;
    for (QWidget* control : VorixTabOrder::readingOrder(window)) {
        if ((!shown || canHold(control)) && kindOf(control) == kind && pathOf(control) == path)
            found.append(control);
    }
    return found;
}
} // namespace

Spot::Spot(QWidget* control) { set(control); }

Spot::~Spot() { spots().removeOne(this); }

void Spot::set(QWidget* control)
{
    if (!spots().contains(this))
        spots().append(this);
    m_control = control;
    m_around.clear();
    m_window.clear();
    m_path.clear();
    m_kind.clear();
    m_ordinal = -1;
    if (!control)
        return;
    m_around = around(control);
    m_window = control->window();
    m_path = pathOf(control);
    m_kind = kindOf(control);
    if (!m_path.isEmpty() && m_window)
        m_ordinal = int(standingAt(m_window, m_path, m_kind, false).indexOf(control));
}

QWidget* Spot::successor() const
{
    if (!m_window || m_path.isEmpty() || m_ordinal < 0)
        return nullptr;
    const QList<QWidget*> found = standingAt(m_window, m_path, m_kind, true);
    if (found.size() == 1)
        return found.first();
    return m_ordinal < found.size() ? found.at(m_ordinal) : nullptr;
}

QWidget* Spot::target() const
{
    if (m_control && canHold(m_control) && m_control->window()->isVisible())
        return m_control;
    if (QWidget* next = successor(); next && next != m_control)
        return next;
    return firstPlace(m_around);
}

void handOver(QWidget* from, QWidget* to)
{
    if (from && to && from != to) {
        for (Spot* spot : std::as_const(spots())) {
            if (spot->m_control == from)
                spot->set(to);
        }
    }
    if (!keepsKeyboard(from) || !to || from == to)
        return;
    // In a window that is not active, the control it gives the keyboard to once active again.
    if (canHold(to)) {
        to->setFocus(Qt::OtherFocusReason);
        return;
    }
    leave(from);
    const QPointer<QWidget> place = to->window()->focusWidget();
    const QPointer<QWidget> target = to;
    QMetaObject::invokeMethod(
        to,
        [place, target] {
            // Only while the keyboard still rests where it was left: the user may have moved it.
            if (target && canHold(target) && target->window()->focusWidget() == place)
                target->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

} // namespace VorixKeyboardPlace

static void vorixKeyboardPlaceStartWatch() { VorixKeyboardPlace::watch(); }
Q_COREAPP_STARTUP_FUNCTION(vorixKeyboardPlaceStartWatch)
