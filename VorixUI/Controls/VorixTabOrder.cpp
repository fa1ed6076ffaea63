#include "VorixTabOrder.h"

#include "VorixFocusRing.h"
#include "VorixMenuPopup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QHash>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>

namespace VorixTabOrder {

namespace {

void appendLayout(const QLayout* layout, QList<QWidget*>& out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            out.append(widget);
        else if (const QLayout* inner = item->layout())
            appendLayout(inner, out);
    }
}

// The child widgets of `widget` in reading order: those in its layout (or splitter) in the
// layout's order, then any others in the order they were made.
QList<QWidget*> orderedChildren(const QWidget* widget)
{
    QList<QWidget*> ordered;
    if (const auto* splitter = qobject_cast<const QSplitter*>(widget)) {
        for (int i = 0; i < splitter->count(); ++i)
            ordered.append(splitter->widget(i));
    } else if (const QLayout* layout = widget->layout()) {
        appendLayout(layout, ordered);
    }
    for (QObject* child : widget->children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        if (childWidget && childWidget->parentWidget() == widget && !ordered.contains(childWidget))
            ordered.append(childWidget);
    }
    return ordered;
}

bool reachableByTab(const QWidget* widget)
{
    // A widget with a focus proxy hands its focus on; Tab skips it.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

void collect(QWidget* widget, QList<QWidget*>& out)
{
    const bool reachable = reachableByTab(widget);
    if (reachable)
        out.append(widget);
    // A control's insides are its own; only a plain scroll container holds further controls.
    if (reachable && !qobject_cast<QScrollArea*>(widget))
        return;
    for (QWidget* child : orderedChildren(widget)) {
        if (!child->isWindow())
            collect(child, out);
    }
}

constexpr const char* scrollStopProperty = "vorixScrollAreaTakesTab";

bool holdsControl(const QWidget* widget)
{
    for (const QObject* child : widget->children()) {
        const auto* childWidget = qobject_cast<const QWidget*>(child);
        if (!childWidget || childWidget->isWindow() || childWidget->isHidden())
            continue;
        if (reachableByTab(childWidget) || holdsControl(childWidget))
            return true;
    }
    return false;
}

// A scroll area is a Tab stop of its own only while nothing inside it can take the focus: the
// controls inside scroll it into view as they take the focus, and a stop before them would be
// one Tab press with nothing to act on (and would take the first focus of a sheet). With nothing
// focusable inside, the area keeps its stop so the keyboard can scroll it.
void settleScrollStops(QWidget* root)
{
    for (QScrollArea* area : root->findChildren<QScrollArea*>()) {
        QVariant takesTab = area->property(scrollStopProperty);
        if (!takesTab.isValid()) {
            takesTab = (area->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
            area->setProperty(scrollStopProperty, takesTab);
        }
        if (!takesTab.toBool())
            continue;
        const bool inside = area->widget() && holdsControl(area->widget());
        const Qt::FocusPolicy wanted = inside ? Qt::NoFocus : Qt::StrongFocus;
        if (area->focusPolicy() == wanted)
            continue;
        const bool hadFocus = area->hasFocus();
        area->setFocusPolicy(wanted);
        // The focus moves to the first control inside rather than leaving the view.
        if (inside && hadFocus) {
            QList<QWidget*> controls;
            collect(area->widget(), controls);
            for (QWidget* control : controls) {
                if (control->isVisible() && control->isEnabled()) {
                    control->setFocus(Qt::OtherFocusReason);
                    break;
                }
            }
        }
    }
}

// Sits on the application while its root lives: a widget added or laid out anew inside the
// root asks for one reordering when the event loop is next idle.
class Keeper : public QObject
{
public:
    explicit Keeper(QWidget* root)
        : QObject(root)
        , m_root(root)
    {
        qApp->installEventFilter(this);
    }
    ~Keeper() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_pending || !m_root)
            return false;
        const QEvent::Type type = event->type();
        if (type != QEvent::ChildAdded && type != QEvent::LayoutRequest)
            return false;
        if (!watched->isWidgetType())
            return false;
        if (type == QEvent::ChildAdded
            && !static_cast<QChildEvent*>(event)->child()->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != m_root && !m_root->isAncestorOf(widget))
            return false;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            if (m_root)
                follow(m_root);
        });
        return false;
    }

private:
    QPointer<QWidget> m_root;
    bool m_pending = false;
};

} // namespace

QList<QWidget*> readingOrder(QWidget* root)
{
    QList<QWidget*> order;
    if (root)
        collect(root, order);
    return order;
}

void follow(QWidget* root)
{
    if (!root)
        return;
    settleScrollStops(root);
    const QList<QWidget*> order = readingOrder(root);
    for (QWidget* widget : order) {
        if (auto* area = qobject_cast<QScrollArea*>(widget))
            VorixFocusRing::bindScrollArea(area);
    }
    if (order.size() < 2)
        return;
    // Where each widget stands in the window's chain now; nothing moves when the controls
    // already follow one another in reading order.
    QHash<const QWidget*, int> position;
    QWidget* start = root->window();
    QWidget* widget = start;
    int index = 0;
    do {
        position.insert(widget, index++);
        widget = widget->nextInFocusChain();
    } while (widget && widget != start);
    bool inOrder = true;
    for (qsizetype i = 1; inOrder && i < order.size(); ++i)
        inOrder = position.value(order[i - 1], -1) < position.value(order[i], -1);
    if (inOrder)
        return;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

namespace {

// A control reached from the keyboard is scrolled into view in every scroll area around it,
// also when Tab enters the area from a control outside it (Qt scrolls only for a move made
// inside the area). All of it where it fits, else its top: Qt's own ensureWidgetVisible shows
// only a text box's cursor line, so a box entered from above stayed mostly out of view.
void revealKeyboardFocusInScrollAreas(QWidget* focused)
{
    if (!focused || !VorixMenuPopup::lastInputWasKeyboard())
        return;
    constexpr int margin = 8;
    for (QWidget* widget = focused->parentWidget(); widget && !widget->isWindow();
         widget = widget->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(widget);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(focused))
            continue;
        const QRect bounds(focused->mapTo(area->widget(), QPoint(0, 0)), focused->size());
        // The far corner first, then the near one, which wins where the control does not fit.
        area->ensureVisible(bounds.right(), bounds.bottom(), margin, margin);
        area->ensureVisible(bounds.left(), bounds.top(), margin, margin);
    }
}

void watchKeyboardFocusForScrollAreas()
{
    static const bool watching = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp,
            [](QWidget*, QWidget* now) { revealKeyboardFocusInScrollAreas(now); });
        return true;
    }();
    Q_UNUSED(watching);
}

} // namespace

void keep(QWidget* root)
{
    if (!root)
        return;
    watchKeyboardFocusForScrollAreas();
    new Keeper(root);
    follow(root);
}

void focusWhenShown(QWidget* control)
{
    if (!control)
        return;
    QPointer<QWidget> target(control);
    QMetaObject::invokeMethod(
        control,
        [target] {
            if (target && target->isVisible())
                target->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

} // namespace VorixTabOrder
