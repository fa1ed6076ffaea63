#include "VorixAccessibleElement.h"

#include "VorixAccessibleEventRelay.h"
#include "VorixAtSpiStateSignal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace VorixAccessibleElement {

Leaf::Leaf(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role)
{
}

int Leaf::childCount() const { return 0; }

QAccessibleInterface* Leaf::child(int) const { return nullptr; }

int Leaf::indexOfChild(const QAccessibleInterface*) const { return -1; }

QString Leaf::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Name)
        return widget()->accessibleName();
    return QAccessibleWidget::text(kind);
}

namespace {

constexpr const char* roleProperty = "vorixAccessibleElementRole";
constexpr const char* buttonRoleProperty = "vorixAccessibleButtonRole";
constexpr const char* expandedProperty = "vorixAccessibleExpanded";
constexpr const char* literalProperty = "vorixAccessibleLiteralText";
constexpr const char* selectedProperty = "vorixAccessibleSelected";
constexpr const char* busyProperty = "vorixAccessibleBusy";

// Swallows the Alt shortcut Qt grabs for an `&` in a button's text.
class MnemonicBlocker : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Shortcut; }
};

void addExpandedState(const QWidget* widget, QAccessible::State& state)
{
    const QVariant expanded = widget->property(expandedProperty);
    if (!expanded.isValid())
        return;
    state.expandable = true;
    state.expanded = expanded.toBool();
    state.collapsed = !expanded.toBool();
}

// The role Qt's own interface gives a button: a menu button, a check box or radio button while
// checkable, else a push button. A button that only reports more (busy, expanded, its text as
// written) keeps it, and the state that goes with it: a settings switch still reads as a check
// box that is checked or not.
QAccessible::Role roleOfItsOwn(const QAbstractButton* button)
{
    if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
        if (!tool->menu())
            return tool->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
        return tool->popupMode() == QToolButton::DelayedPopup ? QAccessible::ButtonDropDown
                                                              : QAccessible::ButtonMenu;
    }
    if (const auto* push = qobject_cast<const QPushButton*>(button); push && push->menu())
        return QAccessible::ButtonMenu;
    if (button->isCheckable())
        return button->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
    return QAccessible::Button;
}

// A button under another role (see installButton), or, made without one, under the role of its
// own, followed as the button changes. Asked while the button is destroyed (no longer a button),
// it reads as a plain widget of its role and does nothing.
class ButtonElement : public QAccessibleWidget
{
public:
    ButtonElement(QAbstractButton* button, QAccessible::Role role)
        : QAccessibleWidget(button, role)
    {
    }
    explicit ButtonElement(QAbstractButton* button)
        : QAccessibleWidget(button, roleOfItsOwn(button))
        , m_ownRole(true)
    {
    }

    QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(object()); }

    QAccessible::Role role() const override
    {
        return m_ownRole && button() ? roleOfItsOwn(button()) : QAccessibleWidget::role();
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && button()) {
            const QString name = widget()->accessibleName();
            // These buttons paint their text as written: an ampersand is a character.
            return name.isEmpty() ? button()->text() : name;
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (!button())
            return state;
        if (role() == QAccessible::PageTab) {
            state.selectable = true;
            state.selected = button()->isCheckable()
                ? button()->isChecked()
                : button()->property(selectedProperty).toBool();
        } else if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = button()->isChecked();
        }
        // A toggle button (a panel's show/hide control) reads as pressed while it is on.
        const bool toggle = widget()->property(buttonRoleProperty).toInt() == QAccessible::Button;
        state.pressed
            = button()->isDown() || (toggle && button()->isCheckable() && button()->isChecked());
        if (const auto* push = qobject_cast<const QPushButton*>(button())) {
            state.defaultButton = push->isDefault();
            state.hasPopup = push->menu() != nullptr;
        }
        if (const auto* tool = qobject_cast<const QToolButton*>(button()))
            state.hasPopup = tool->menu() != nullptr;
        addExpandedState(widget(), state);
        state.busy = widget()->property(busyProperty).toBool();
        return state;
    }

    QString ownAction() const
    {
        switch (role()) {
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
            return toggleAction();
        case QAccessible::ButtonMenu:
            return showMenuAction();
        default:
            return pressAction();
        }
    }
    QStringList actionNames() const override
    {
        if (!button())
            return {};
        return QStringList { ownAction() } + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (!button())
            return;
        if (action == ownAction() || action == pressAction() || action == toggleAction()
            || action == showMenuAction()) {
            if (button()->isEnabled() && !widget()->property(busyProperty).toBool())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    bool m_ownRole = false;
};

// Expandable widgets that keep Qt's own interface get the state from this one.
class ExpandableElement : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        addExpandedState(widget(), state);
        return state;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Asked about a button in its destructor too (losing the focus is announced), when it is no
    // longer a button: only a live one gets the button's interface.
    if (const QVariant role = object->property(buttonRoleProperty); role.isValid()) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return new ButtonElement(button, QAccessible::Role(role.toInt()));
        return nullptr;
    }
    if (object->property(literalProperty).isValid()) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return new ButtonElement(button);
        return nullptr;
    }
    if (const QVariant role = object->property(roleProperty); role.isValid())
        return new Leaf(widget, QAccessible::Role(role.toInt()));
    if (object->property(expandedProperty).isValid() || object->property(busyProperty).isValid()) {
        // An expand button, or one that can be busy, keeps its role and its action beside the
        // state.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return new ButtonElement(button);
        // Any other control that can be busy (a list to pick from) keeps Qt's own interface.
        if (object->property(expandedProperty).isValid())
            return new ExpandableElement(widget, QAccessible::Grouping);
    }
    return nullptr;
}

// Qt makes a widget's interface at the first announcement about it (a constructor's setText may
// be one) and keeps it; an interface made before the widget took its role is dropped, so the next
// question gets the right one.
template <typename Wanted> void replaceKeptInterface(QWidget* widget)
{
    QAccessibleInterface* kept = QAccessible::queryAccessibleInterface(widget);
    if (kept && !dynamic_cast<Wanted*>(kept))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(kept));
}

void ensureFactory() { VorixAccessibleEventRelay::installFactoryOnce(factory); }

} // namespace

void install(QWidget* widget, QAccessible::Role role)
{
    ensureFactory();
    widget->setProperty(roleProperty, int(role));
}

void installButton(QAbstractButton* button, QAccessible::Role role)
{
    ensureFactory();
    button->setProperty(buttonRoleProperty, int(role));
    replaceKeptInterface<ButtonElement>(button);
    if (role == QAccessible::Button) {
        QObject::connect(button, &QAbstractButton::toggled, button, [button] {
            QAccessible::State changed;
            changed.pressed = true;
            QAccessibleStateChangeEvent event(button, changed);
            QAccessible::updateAccessibility(&event);
        });
        return;
    }
    if (role != QAccessible::PageTab)
        return;
    // Qt announces a button's checked state; a tab's is its selection.
    QObject::connect(button, &QAbstractButton::toggled, button, [button] {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
        VorixAtSpiStateSignal::relay(&event);
    });
}

void setSelected(QAbstractButton* tab, bool selected)
{
    const QVariant before = tab->property(selectedProperty);
    tab->setProperty(selectedProperty, selected);
    tab->update();
    // The first setting is the tab's state as it is made: nothing changed for a reader.
    if (!before.isValid() || before.toBool() == selected)
        return;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(tab, changed);
    QAccessible::updateAccessibility(&event);
    VorixAtSpiStateSignal::relay(&event);
}

bool isSelected(const QAbstractButton* tab) { return tab->property(selectedProperty).toBool(); }

void keepLiteralText(QAbstractButton* button)
{
    ensureFactory();
    button->setProperty(literalProperty, true);
    static MnemonicBlocker* blocker = new MnemonicBlocker(qApp);
    button->installEventFilter(blocker);
    replaceKeptInterface<ButtonElement>(button);
}

void setExpanded(QWidget* widget, bool expanded)
{
    ensureFactory();
    const QVariant before = widget->property(expandedProperty);
    widget->setProperty(expandedProperty, expanded);
    if (!before.isValid() && !widget->property(buttonRoleProperty).isValid()) {
        if (qobject_cast<QAbstractButton*>(widget))
            replaceKeptInterface<ButtonElement>(widget);
        else
            replaceKeptInterface<ExpandableElement>(widget);
    }
    if (before.isValid() && before.toBool() == expanded)
        return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
    VorixAtSpiStateSignal::relay(&event);
}

void setBusy(QWidget* widget, bool busy, bool announce)
{
    ensureFactory();
    const bool first = !widget->property(busyProperty).isValid();
    widget->setProperty(busyProperty, busy);
    if (first && qobject_cast<QAbstractButton*>(widget)
        && !widget->property(buttonRoleProperty).isValid()
        && !widget->property(literalProperty).isValid()
        && !widget->property(expandedProperty).isValid())
        replaceKeptInterface<ButtonElement>(widget);
    if (!announce)
        return;
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
    VorixAtSpiStateSignal::relay(&event);
}

} // namespace VorixAccessibleElement
