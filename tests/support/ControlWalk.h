#pragma once

// Walks a view as its user does and presses every control that starts a write twice while the
// write is held at the loopback backend: buttons, the actions of menus (those a view holds and
// those built when a context menu opens), the lists to pick a value from, the one-line fields
// that take Return, and one level into whatever a press shows (a disclosure, a tab, a form). The
// invariant it checks, for every control found: a control that started a write does nothing more
// while that write is on its way and shows that it is busy (it takes no press, neither from the
// keyboard nor as an assistive tool's action, and assistive tools read a button as busy or
// unavailable, beside the role and state it has of its own: a switch stays a check box, checked
// or not, before, during and after); a control pressed from the keyboard keeps the keyboard
// meanwhile, so a second Space, Return or Enter lands on it and goes no further (to no widget
// around it, no sheet's confirmation); a form's Save is busy meanwhile, Return adds nothing, nor
// does its save run again from code, and a refused write makes it live again with the reason
// shown. The controls are found in the views, not listed by the tests.

#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "support/RequestsOnTheirWay.h"
#include "support/TestBackend.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace ControlWalk {

// A bound for a hung run only: a busy machine may take far longer than a quiet one.
inline bool heldEventually(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 60000);
}

inline bool isWrite(const VorixTest::RecordedRequest& request) { return request.method != "GET"; }

// Holds every write's answer at the backend until opened, then answers it with `status`; counts
// the answers still held.
struct WriteGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int status = 200;
    int waiting = 0;

    // `taken`: the answer's body when the write is taken.
    VorixTest::BackendReply pass(const QByteArray& taken = "{}")
    {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.wait_for(lock, std::chrono::minutes(2), [this] { return open; });
        --waiting;
        return status == 200 ? VorixTest::BackendReply::json(taken)
                             : VorixTest::BackendReply::json(R"({"detail":"Refused"})", status);
    }
    void setOpen(bool value, int answer = 200)
    {
        {
            std::lock_guard lock(mutex);
            open = value;
            status = answer;
        }
        changed.notify_all();
    }
    int held()
    {
        std::lock_guard lock(mutex);
        return waiting;
    }
};

// One control of a view, and how a failure names it.
struct Control
{
    QString what;
    QPointer<QObject> object;
    // Where it sits in the view (see placeOf).
    QString place;
    // An action of a menu built when it opens: the texts of the menus down to the action, in
    // the menu `object` (a widget) opens at its row `row` of an item view (or at its middle).
    QStringList menuPath;
    int row = -1;
    // What that row shows: the row is found by it again, wherever it moved.
    QString rowText;
    // The kind of widget that opens that menu.
    const QMetaObject* opener = nullptr;
};

// Where `object` sits in `root`: the names of it and the widgets around it, so a control that a
// view built anew for the same thing is known again.
inline QString placeOf(QObject* object, QWidget* root)
{
    QStringList names;
    for (QObject* at = object; at && at != root; at = at->parent()) {
        if (!at->objectName().isEmpty())
            names.prepend(at->objectName());
    }
    return names.join(QLatin1Char('/'));
}

// The widget that shows `object`: a menu's action is shown by what opens the menu.
inline QWidget* holderOf(QObject* object)
{
    if (auto* action = qobject_cast<QAction*>(object)) {
        auto* menu = qobject_cast<QMenu*>(action->parent());
        return menu ? menu->parentWidget() : nullptr;
    }
    return qobject_cast<QWidget*>(object);
}

inline QSet<QMenu*> menusShown()
{
    QSet<QMenu*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(window); menu && menu->isVisible())
            shown.insert(menu);
    }
    return shown;
}

// Asks `widget` for its context menu as the keyboard's Menu key does, at its row `row` when it
// is an item view; the menu it opens, if any. Only the widget is asked, not those around it.
inline QMenu* openContextMenu(QWidget* widget, int row, const QString& rowText = {})
{
    QPoint at = widget->rect().center();
    QWidget* target = widget;
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        QAbstractItemModel* model = view->model();
        QModelIndex index = model ? model->index(row, 0) : QModelIndex();
        if (model && !rowText.isEmpty()) {
            index = {};
            for (int at = 0; at < model->rowCount() && !index.isValid(); ++at) {
                if (model->index(at, 0).data().toString() == rowText)
                    index = model->index(at, 0);
            }
        }
        if (!index.isValid())
            return nullptr;
        view->scrollTo(index);
        at = view->visualRect(index).center();
        target = view->viewport();
    }
    const QSet<QMenu*> before = menusShown();
    if (widget->contextMenuPolicy() == Qt::CustomContextMenu) {
        Q_EMIT widget->customContextMenuRequested(at);
    } else if (widget->contextMenuPolicy() == Qt::DefaultContextMenu) {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
        if (target != widget)
            QCoreApplication::sendEvent(target, &event);
        else
            static_cast<QObject*>(widget)->event(&event);
    }
    for (QMenu* menu : menusShown()) {
        if (!before.contains(menu))
            return menu;
    }
    return nullptr;
}

// Closes the menus and other popups (a picker) a press left open.
inline void closeMenus()
{
    for (QMenu* menu : menusShown())
        menu->close();
    for (int left = 16; QApplication::activePopupWidget() && left > 0; --left)
        QApplication::activePopupWidget()->close();
}

// The action at `path` in `menu` and its submenus; with `reachable`, only when every action on
// the way to it takes a press.
inline QAction* actionAt(QMenu* menu, const QStringList& path, bool reachable = false)
{
    for (qsizetype depth = 0; menu && depth < path.size(); ++depth) {
        QAction* found = nullptr;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->text() == path[depth])
                found = action;
        }
        if (!found || (reachable && !found->isEnabled()) || depth + 1 == path.size())
            return found && (!reachable || found->isEnabled()) ? found : nullptr;
        menu = found->menu();
    }
    return nullptr;
}

// The actions of `menu` and its submenus a user can choose, by their paths of texts.
inline void actionPaths(QMenu* menu, const QStringList& above, QList<QStringList>& paths)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isEnabled() || !action->isVisible())
            continue;
        const QStringList path = QStringList(above) << action->text();
        if (action->menu())
            actionPaths(action->menu(), path, paths);
        else
            paths.append(path);
    }
}

// The text fields' own edit menus, the spin boxes' and the scroll bars' write nothing (and the
// latter two run a loop of their own).
inline bool hasOwnMenuOnly(QWidget* widget)
{
    return qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget)
        || qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)
        || qobject_cast<QAbstractSlider*>(widget);
}

// The control is shown in `root` and takes a press.
inline bool pressable(const Control& control, QWidget* root)
{
    QObject* object = control.object;
    QWidget* holder = holderOf(object);
    if (!holder || !holder->isVisibleTo(root))
        return false;
    if (!control.menuPath.isEmpty()) {
        QAction* action = actionAt(
            openContextMenu(holder, control.row, control.rowText), control.menuPath, true);
        const bool enabled = action != nullptr;
        closeMenus();
        return enabled && holder->isEnabled();
    }
    if (auto* action = qobject_cast<QAction*>(object))
        return action->isEnabled() && !action->isSeparator();
    if (auto* field = qobject_cast<QLineEdit*>(object))
        return field->isEnabled() && !field->isReadOnly();
    if (auto* picker = qobject_cast<QComboBox*>(object))
        return picker->isEnabled() && picker->count() > 1 && !VorixBusyControl::isBusy(picker);
    return holder->isEnabled() && !VorixBusyControl::isBusy(holder);
}

// Whether assistive tools read `widget` as taking no press: busy or unavailable.
inline bool readAsInert(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface && (iface->state().busy || iface->state().disabled);
}

// How assistive technology reads a button: its role and the states that go with the role.
struct Reading
{
    QAccessible::Role role = QAccessible::NoRole;
    bool checkable = false;
    bool checked = false;
    bool selectable = false;
    bool selected = false;
    bool hasPopup = false;

    bool operator==(const Reading&) const = default;
    std::string describe() const
    {
        return QStringLiteral("role 0x%1%2%3%4%5%6")
            .arg(int(role), 0, 16)
            .arg(checkable ? QStringLiteral(" checkable") : QString())
            .arg(checked ? QStringLiteral(" checked") : QString())
            .arg(selectable ? QStringLiteral(" selectable") : QString())
            .arg(selected ? QStringLiteral(" selected") : QString())
            .arg(hasPopup ? QStringLiteral(" popup") : QString())
            .toStdString();
    }
};

inline Reading readingOf(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return {};
    const QAccessible::State state = iface->state();
    return { iface->role(), bool(state.checkable), bool(state.checked), bool(state.selectable),
        bool(state.selected), bool(state.hasPopup) };
}

// The reading Qt's own interface gives `button`: that of the same button had it never been able
// to be busy, nor been given a busy, expanded or as-written reading (a role given on purpose, a
// tab's or a toggle's, stays). The properties behind those are the controls' own business; they
// are lifted here for one question and put back, and Qt is made to ask again each time.
inline Reading ownReadingOf(QAbstractButton* button)
{
    static const char* const added[]
        = { "vorixAccessibleBusy", "vorixAccessibleExpanded", "vorixAccessibleLiteralText" };
    const auto forget = [button] {
        if (QAccessibleInterface* kept = QAccessible::queryAccessibleInterface(button))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(kept));
    };
    QVariantList held;
    for (const char* name : added) {
        held.append(button->property(name));
        button->setProperty(name, QVariant());
    }
    forget();
    const Reading own = readingOf(button);
    for (qsizetype at = 0; at < held.size(); ++at)
        button->setProperty(added[at], held[at]);
    forget();
    return own;
}

// Every button of `root` that can be busy reads to assistive technology as it would had it never
// been able to be busy: a switch as a check box with its checked state, a tab as a selected tab,
// a menu button as one. Whether it is busy now is a state beside those.
inline void expectOwnReadings(QWidget* root, const std::string& where)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->property("vorixBusy").isValid())
            continue;
        const Reading read = readingOf(button);
        const Reading own = ownReadingOf(button);
        EXPECT_EQ(read, own) << where << ": " << placeOf(button, root).toStdString() << " reads "
                             << read.describe() << ", its own reading is " << own.describe();
        EXPECT_EQ(readingOf(button), read) << where << ": read again after the question";
    }
}

// The controls a user can press in `root`, in a fixed order: buttons, the actions of its menus
// (those it holds and those built when a context menu opens) and the one-line fields that take
// Return.
inline QList<Control> controlsOf(QWidget* root)
{
    QList<Control> found;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (pressable({ {}, button, {} }, root))
            found.append({ QStringLiteral("button %1 \"%2\"")
                               .arg(placeOf(button, root),
                                   button->accessibleName().isEmpty() ? button->text()
                                                                      : button->accessibleName()),
                button, placeOf(button, root) });
    }
    const QList<QMenu*> held = root->findChildren<QMenu*>();
    for (QMenu* menu : held) {
        for (QAction* action : menu->actions()) {
            if (action->isEnabled() && !action->isSeparator())
                found.append({ QStringLiteral("menu action %1 \"%2\"")
                                   .arg(placeOf(action, root), action->text()),
                    action, placeOf(action, root) });
        }
    }
    // Menus built when they open, each asked of the widget that builds it; a menu the view
    // holds is walked above.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root) || hasOwnMenuOnly(widget)
            || widget->contextMenuPolicy() == Qt::NoContextMenu
            || widget->contextMenuPolicy() == Qt::PreventContextMenu)
            continue;
        auto* view = qobject_cast<QAbstractItemView*>(widget);
        const int rows = view && view->model() ? view->model()->rowCount() : 1;
        for (int row = 0; row < rows; ++row) {
            QMenu* menu = openContextMenu(widget, view ? row : -1);
            QList<QStringList> paths;
            if (menu && !held.contains(menu))
                actionPaths(menu, {}, paths);
            closeMenus();
            for (const QStringList& path : paths)
                found.append({ QStringLiteral("context menu action %1 row %2 \"%3\"")
                                   .arg(placeOf(widget, root))
                                   .arg(row)
                                   .arg(path.join(QLatin1String(" > "))),
                    widget, placeOf(widget, root), path, view ? row : -1,
                    view ? view->model()->index(row, 0).data().toString() : QString(),
                    widget->metaObject() });
        }
    }
    for (QComboBox* picker : root->findChildren<QComboBox*>()) {
        if (pressable({ {}, picker, {} }, root))
            found.append({ QStringLiteral("picker %1 \"%2\"")
                               .arg(placeOf(picker, root), picker->accessibleName()),
                picker, placeOf(picker, root) });
    }
    for (QLineEdit* field : root->findChildren<QLineEdit*>()) {
        // A list's own field is the list's.
        if (qobject_cast<QComboBox*>(field->parentWidget()))
            continue;
        if (pressable({ {}, field, {} }, root))
            found.append({ QStringLiteral("field %1 \"%2\"")
                               .arg(placeOf(field, root), field->placeholderText()),
                field, placeOf(field, root) });
    }
    return found;
}

// Whether the item view `widget` shows a row that shows `text`.
inline bool showsRow(QWidget* widget, const QString& text)
{
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    QAbstractItemModel* model = view ? view->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row) {
        if (model->index(row, 0).data().toString() == text)
            return true;
    }
    return false;
}

// The control `control` was, as `root` shows it now: the same object, or one built anew in its
// place for the same thing; none when the view shows it no more.
inline std::optional<Control> nowShown(const Control& control, QWidget* root)
{
    if (!control.rowText.isEmpty())
        return control.object && holderOf(control.object)->isVisibleTo(root)
                && showsRow(holderOf(control.object), control.rowText)
            ? std::optional<Control>(control)
            : std::nullopt;
    if (control.object && holderOf(control.object) && holderOf(control.object)->isVisibleTo(root))
        return control;
    if (control.place.isEmpty())
        return std::nullopt;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const bool sameKind = control.menuPath.isEmpty()
            ? bool(qobject_cast<QAbstractButton*>(widget))
            : widget->metaObject() == control.opener;
        if (sameKind && widget->isVisibleTo(root) && placeOf(widget, root) == control.place) {
            Control again = control;
            again.object = widget;
            return again;
        }
    }
    return std::nullopt;
}

inline QList<VorixSheet*> openSheets()
{
    QList<VorixSheet*> sheets;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* sheet = qobject_cast<VorixSheet*>(window); sheet && sheet->isVisible())
            sheets.append(sheet);
    }
    return sheets;
}

// Writes into the multi-line fields of `root`: a text already there is changed. A view's
// multi-line field is sent by a button beside it (Return starts a new line). An empty field that
// shows an example of what it takes (a placeholder of several lines, a document) gets that
// example, so what it holds is something its view can send.
inline void fillTexts(QWidget* root)
{
    for (QPlainTextEdit* field : root->findChildren<QPlainTextEdit*>()) {
        if (!field->isVisibleTo(root) || !field->isEnabled() || field->isReadOnly())
            continue;
        const QString example = field->placeholderText();
        if (field->toPlainText().isEmpty() && example.contains(QLatin1Char('\n')))
            field->setPlainText(example);
        else
            field->setPlainText(field->toPlainText() + QStringLiteral(" Water the plants"));
    }
    for (QTextEdit* field : root->findChildren<QTextEdit*>()) {
        if (field->isVisibleTo(root) && field->isEnabled() && !field->isReadOnly())
            field->setPlainText(field->toPlainText() + QStringLiteral(" Water the plants"));
    }
}

// Fills what a form needs to be saved: empty fields get a text, a text already there is changed.
inline void fill(QWidget* form)
{
    for (QLineEdit* field : form->findChildren<QLineEdit*>()) {
        if (field->isVisibleTo(form) && field->isEnabled() && !field->isReadOnly()
            && field->text().isEmpty())
            QTest::keyClicks(field, QStringLiteral("Water_the_plants"));
    }
    fillTexts(form);
}

// What tells a control apart in one view, so a press is known to have shown it.
inline QString keyOf(const Control& control)
{
    return QString::number(quintptr(control.object.data())) + u'/' + QString::number(control.row)
        + u'/' + control.menuPath.join(u'/');
}

struct Press
{
    // Presses the control (or the Return key in it) once. A window the press showed (a picker)
    // stays open with `keepWindows`; the menus that led there close either way.
    static void once(const Control& control, bool keepWindows = false)
    {
        QObject* object = control.object;
        if (!control.menuPath.isEmpty()) {
            auto* widget = qobject_cast<QWidget*>(object);
            QAction* action = widget
                ? actionAt(
                    openContextMenu(widget, control.row, control.rowText), control.menuPath, true)
                : nullptr;
            if (keepWindows) {
                // As a menu does when an action is chosen: the menus close, then it triggers,
                // with the window the menu was over active again (as a window manager makes it;
                // without, the application goes inactive and that closes a window the action
                // shows).
                // A menu that goes when closed goes once the action ran.
                const QPointer<QAction> chosen = action;
                QList<QPointer<QMenu>> closed;
                for (QMenu* menu : menusShown()) {
                    if (menu->testAttribute(Qt::WA_DeleteOnClose)) {
                        menu->setAttribute(Qt::WA_DeleteOnClose, false);
                        closed.append(menu);
                    }
                    menu->close();
                }
                QCoreApplication::processEvents();
                if (widget && widget->isVisible()) {
                    widget->window()->activateWindow();
                    (void)QTest::qWaitForWindowActive(widget->window());
                }
                if (chosen)
                    chosen->trigger();
                for (const QPointer<QMenu>& menu : closed) {
                    if (menu)
                        menu->deleteLater();
                }
            } else {
                if (action)
                    action->trigger();
                closeMenus();
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            button->click();
        } else if (auto* action = qobject_cast<QAction*>(object)) {
            action->trigger();
        } else if (auto* field = qobject_cast<QLineEdit*>(object)) {
            if (field->text().isEmpty())
                QTest::keyClicks(field, QStringLiteral("Water the plants"));
            QTest::keyClick(field, Qt::Key_Return);
        } else if (auto* picker = qobject_cast<QComboBox*>(object)) {
            QTest::keyClick(picker, anotherValue(picker));
        }
    }

    // The key that picks another value of `picker` than the one it shows.
    static Qt::Key anotherValue(const QComboBox* picker)
    {
        return picker->currentIndex() + 1 < picker->count() ? Qt::Key_Down : Qt::Key_Up;
    }
};

// Presses a button as the keyboard does, when it takes the keyboard: the button is given the focus
// in its window, and `key` goes to the window's focused control, whatever that is by then. Other
// controls are pressed once as Press::once does. Whether the keyboard pressed it.
inline bool pressByKeyboard(const Control& control, Qt::Key key)
{
    if (auto* picker = qobject_cast<QComboBox*>(control.object.data());
        picker && picker->isVisible()) {
        picker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(picker->window()->focusWidget(), Press::anotherValue(picker));
        QCoreApplication::processEvents();
        return true;
    }
    auto* button = qobject_cast<QAbstractButton*>(control.object.data());
    if (!control.menuPath.isEmpty() || !button || !(button->focusPolicy() & Qt::TabFocus)
        || !button->isVisible()) {
        Press::once(control);
        return false;
    }
    button->setFocus(Qt::TabFocusReason);
    QWidget* window = button->window();
    QTest::keyClick(window->focusWidget(), key);
    QCoreApplication::processEvents();
    return true;
}

// Presses `button` with the pointer, at its middle.
inline void clickWithPointer(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The actions an assistive tool may ask of `widget` that act on it (not the one that only gives
// it the focus), as Qt's accessibility interfaces offer them to AT-SPI's DoAction.
inline QStringList assistiveActions(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface || !iface->actionInterface())
        return {};
    QStringList actions = iface->actionInterface()->actionNames();
    actions.removeAll(QAccessibleActionInterface::setFocusAction());
    return actions;
}

// The windows shown beside `home` now, menus and lists' popups included.
inline QList<QWidget*> windowsShownBeside(const QWidget* home)
{
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window != home)
            shown.append(window);
    }
    return shown;
}

// The widgets a key press reaches, in the order Qt hands it on: first the widget with the
// keyboard, then, while none takes it, the widgets around it up to its window (where a sheet's
// confirmation waits). Recorded from its making to its end.
class KeyTrail : public QObject
{
public:
    KeyTrail() { QCoreApplication::instance()->installEventFilter(this); }
    ~KeyTrail() override { QCoreApplication::instance()->removeEventFilter(this); }
    KeyTrail(const KeyTrail&) = delete;
    KeyTrail& operator=(const KeyTrail&) = delete;

    // What reached a widget other than `at`: each as the key and where the widget sits.
    QStringList passedBeyond(const QWidget* at, QWidget* root) const
    {
        QStringList beyond;
        for (const auto& [widget, key] : m_reached) {
            if (widget != at)
                beyond << QKeySequence(key).toString() + QStringLiteral(" reached ")
                        + (widget ? placeOf(widget, root) + u' '
                                    + QString::fromLatin1(widget->metaObject()->className())
                                  : QStringLiteral("a widget since deleted"));
        }
        return beyond;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType())
            m_reached.append(
                { static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event)->key() });
        return false;
    }

private:
    QList<std::pair<QPointer<QWidget>, int>> m_reached;
};

// One view to walk, built afresh for every path of presses.
struct View
{
    // Builds a fresh view with its data read and shows it; the one built before is gone.
    std::function<QWidget*()> open;
    // Ends the view built last, and what fed it.
    std::function<void()> close;
    // Brings the view up to date with what a press changed.
    std::function<void()> shown;
    // Reads again what the presses so far changed (the walk then waits until every write they
    // started is in the backend's log, see writesTakenIn).
    std::function<void()> settle;
    // Nothing the view waits for is loading.
    std::function<bool()> idle;
    // The writes the backend took in so far, each as its method and target.
    std::function<QStringList()> writes;
};

// Whether the backend's log holds every write the presses so far started: each is held at the
// gate or has its answer. A read that the view's settle sent after them and saw arrive does not
// say so: a held write keeps its own connection, and the backend reads each connection on a
// thread of its own, in no order.
inline bool writesTakenIn(WriteGate& gate)
{
    return heldEventually([&] { return VorixTest::writesOnTheirWay() == gate.held(); });
}

// What the walks reached: the forms that waited for the backend, the controls that wrote, and
// the views walked (by their controls: a view that shows the same ones is not walked again).
struct Reach
{
    QStringList savedFrom;
    QStringList wroteFrom;
    QSet<QStringList> walked;
};

// Walks `view` (named `name` in failures) with every write held at `gate`.
inline void walk(const View& view, WriteGate& gate, const std::string& name, Reach& reach)
{
    {
        // Each control is reached by a path of presses from a fresh view: a control that shows
        // more (a disclosure, a tab) has what it showed walked too, one level down. The view's
        // multi-line fields hold a text, so what sends them is live.
        QList<QList<qsizetype>> paths;
        {
            QWidget* root = view.open();
            fillTexts(root);
            expectOwnReadings(root, name + ": as shown");
            QStringList shown;
            for (const Control& control : controlsOf(root))
                shown << control.what;
            view.close();
            if (reach.walked.contains(shown))
                return;
            reach.walked.insert(shown);
            for (qsizetype index = 0; index < shown.size(); ++index)
                paths.append(QList<qsizetype> { index });
        }
        for (qsizetype next = 0; next < paths.size(); ++next) {
            const QList<qsizetype> path = paths[next];
            gate.setOpen(false);
            QWidget* root = view.open();
            fillTexts(root);
            QList<Control> controls = controlsOf(root);
            std::string where = name + ":";
            for (qsizetype step = 0; step + 1 < path.size(); ++step) {
                where += " " + controls.value(path[step]).what.toStdString() + " then";
                Press::once(controls.value(path[step]));
                view.shown();
                controls = controlsOf(root);
            }
            if (path.last() >= controls.size()) {
                view.close();
                continue;
            }
            const Control control = controls[path.last()];
            where += " " + control.what.toStdString();
            QSet<QString> shownBefore;
            for (const Control& shown : controls)
                shownBefore.insert(keyOf(shown));
            const qsizetype before = view.writes().size();
            const QList<VorixSheet*> sheetsBefore = openSheets();

            const int startedBefore = VorixTest::writesOnTheirWay();
            const bool byKeyboard = pressByKeyboard(control, Qt::Key_Space);
            QPointer<VorixSheet> sheet;
            for (VorixSheet* candidate : openSheets()) {
                if (!sheetsBefore.contains(candidate))
                    sheet = candidate;
            }
            QPointer<QAbstractButton> save;
            QList<Control> shownAfter;
            if (sheet) {
                // A form: filled in, then Save pressed twice, Return twice, and Save once more
                // from code.
                fill(sheet);
                save = sheet->saveButton();
                if (!save) {
                    for (auto* button : sheet->findChildren<VorixPrimaryButton*>())
                        if (button->isDestructive())
                            save = button;
                }
                if (save) {
                    clickWithPointer(save);
                    if (save)
                        clickWithPointer(save);
                    if (sheet)
                        QTest::keyClick(sheet, Qt::Key_Return);
                    if (sheet)
                        QTest::keyClick(sheet, Qt::Key_Return);
                    // And from code, which no busy look stops: the sheet's own save, run again
                    // while its write is held.
                    if (save && sheet && sheet->isSaving())
                        save->click();
                }
            } else {
                view.shown();
                shownAfter = controlsOf(root);
                // Pressed again at once, as the first press was, and with Return; keys for a
                // menu or picker the press opened would choose in it instead.
                if (control.object && byKeyboard && !QApplication::activePopupWidget()
                    && menusShown().isEmpty()) {
                    QList<Qt::Key> keys { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter };
                    if (auto* picker = qobject_cast<QComboBox*>(control.object.data()))
                        keys.prepend(Press::anotherValue(picker));
                    // A busy control holding the keyboard takes these keys and passes none of
                    // them on (to a sheet's confirmation, a list's row): no write starts, no
                    // window shows or closes, it is not pressed and keeps the keyboard.
                    QWidget* holder = root->window()->focusWidget();
                    const bool busy = holder && VorixBusyControl::isBusy(holder)
                        && VorixTest::writesOnTheirWay() > startedBefore;
                    const int onTheirWay = VorixTest::writesOnTheirWay();
                    const QList<QWidget*> windowsBefore = windowsShownBeside(root->window());
                    std::optional<QSignalSpy> pressed;
                    if (auto* button = qobject_cast<QAbstractButton*>(holder))
                        pressed.emplace(button, &QAbstractButton::pressed);
                    const KeyTrail trail;
                    for (const Qt::Key key : keys)
                        QTest::keyClick(root->window()->focusWidget(), key);
                    QCoreApplication::processEvents();
                    if (busy) {
                        const QStringList beyond = trail.passedBeyond(holder, root);
                        EXPECT_TRUE(beyond.isEmpty())
                            << where << ": keys on the busy control went on: "
                            << beyond.join(QLatin1String(", ")).toStdString();
                        EXPECT_TRUE(!pressed || pressed->isEmpty())
                            << where << ": pressed by a key while busy";
                        EXPECT_EQ(VorixTest::writesOnTheirWay(), onTheirWay)
                            << where << ": a key on the busy control started a write";
                        EXPECT_EQ(windowsShownBeside(root->window()), windowsBefore)
                            << where << ": a key on the busy control showed something";
                        EXPECT_TRUE(root->window()->isVisible())
                            << where << ": a key on the busy control closed its window";
                        EXPECT_EQ(root->window()->focusWidget(), holder)
                            << where << ": the busy control lost the keyboard to a key";
                    }
                } else if (control.object) {
                    Press::once(control);
                }
            }
            // The control that started a write (a form's Save while the form waits, else the
            // control pressed, also once the question it asked has closed), asked as an
            // assistive tool asks (AT-SPI's DoAction): it answers none of its actions meanwhile,
            // and shows nothing.
            bool askedAsAssistiveTool = false;
            {
                view.shown();
                const std::optional<Control> now = nowShown(control, root);
                QWidget* pressedAgain = sheet && sheet->isVisible() ? save.data()
                    : now && now->menuPath.isEmpty() ? qobject_cast<QWidget*>(now->object.data())
                                                     : nullptr;
                if (pressedAgain && VorixTest::writesOnTheirWay() > startedBefore) {
                    const QList<QWidget*> windowsBefore = windowsShownBeside(root->window());
                    auto* button = qobject_cast<QAbstractButton*>(pressedAgain);
                    std::optional<QSignalSpy> clicks;
                    if (button)
                        clicks.emplace(button, &QAbstractButton::clicked);
                    const QStringList actions = assistiveActions(pressedAgain);
                    for (const QString& action : actions) {
                        if (QAccessibleInterface* iface
                            = QAccessible::queryAccessibleInterface(pressedAgain);
                            iface && iface->actionInterface())
                            iface->actionInterface()->doAction(action);
                    }
                    QCoreApplication::processEvents();
                    askedAsAssistiveTool = true;
                    EXPECT_TRUE(!clicks || clicks->isEmpty())
                        << where << ": pressed by " << actions.join(u' ').toStdString()
                        << " while held";
                    EXPECT_EQ(windowsShownBeside(root->window()), windowsBefore)
                        << where << ": an assistive press showed something while held";
                    closeMenus();
                }
            }
            view.settle();
            ASSERT_TRUE(writesTakenIn(gate)) << where << ": writes still on their way";
            const qsizetype sent = view.writes().size() - before;
            EXPECT_LE(sent, 1) << where;
            // What a press that wrote nothing showed is walked next.
            if (sent == 0 && path.size() < 2) {
                for (qsizetype index = 0; index < shownAfter.size(); ++index) {
                    if (!shownBefore.contains(keyOf(shownAfter[index])))
                        paths.append(QList<qsizetype>(path) << index);
                }
            }
            // A form that waits for the backend says so: its Save takes no press meanwhile.
            const bool formWaits = sent == 1 && sheet && save && sheet->isVisible();
            // The control that started a write shows that it is busy while the write is held:
            // it takes no press (and says so to assistive tools, which read the same state). A
            // question that closes once answered (a confirmation) leaves the control that asked
            // it busy.
            const bool controlWaits = sent == 1 && !formWaits;
            if (controlWaits) {
                reach.wroteFrom << control.what;
                const std::optional<Control> now = nowShown(control, root);
                EXPECT_FALSE(now && pressable(*now, root)) << where << ": busy while held";
                // A button itself (a menu's action is read by its menu).
                QWidget* shownNow = now && now->menuPath.isEmpty()
                    ? qobject_cast<QAbstractButton*>(now->object.data())
                    : nullptr;
                if (shownNow) {
                    EXPECT_TRUE(readAsInert(shownNow)) << where << ": read as busy while held";
                    // Busy beside its own role and state, not instead of them.
                    if (auto* button = qobject_cast<QAbstractButton*>(shownNow))
                        EXPECT_EQ(readingOf(button), ownReadingOf(button))
                            << where << ": read under another role while held";
                    EXPECT_TRUE(askedAsAssistiveTool)
                        << where << ": not asked as an assistive tool asks while held";
                }
                // The keyboard is where the user put it: on the control, or on the one a view
                // that built its row anew put in its place. The control never hides itself
                // meanwhile (its row may go: a deleted item).
                if (auto* pressed = qobject_cast<QAbstractButton*>(control.object.data())) {
                    EXPECT_FALSE(pressed->isHidden()) << where << ": stays in view while held";
                }
                if (byKeyboard && shownNow && shownNow->isVisible()) {
                    EXPECT_EQ(shownNow->window()->focusWidget(), shownNow)
                        << where << ": keeps the keyboard while held, not "
                        << placeOf(shownNow->window()->focusWidget(), root).toStdString();
                }
            }
            if (formWaits) {
                EXPECT_FALSE(save->isEnabled() && !VorixBusyControl::isBusy(save))
                    << where << ": save shows busy while held";
                EXPECT_TRUE(readAsInert(save)) << where << ": save read as busy while held";
                reach.savedFrom << QString::fromLatin1(sheet->metaObject()->className());
            }

            // The write ends (a form's is refused); what it sent stays one request. A second
            // write to the same resource would wait for the first one's answer and go out as it
            // arrives, before what follows that answer (the error shown, the reads again).
            gate.setOpen(true, formWaits ? 400 : 200);
            ASSERT_TRUE(heldEventually([&] { return gate.held() == 0; })) << where;
            if (formWaits) {
                // Refused: the form stays with what was typed, says why, and can be saved again
                // (once what it does not keep, a password, is typed again).
                ASSERT_TRUE(heldEventually([&] { return sheet && sheet->error().has_value(); }))
                    << where;
                fill(sheet);
                EXPECT_TRUE(save && save->isEnabled() && !VorixBusyControl::isBusy(save))
                    << where << ": save live again";
            } else if (controlWaits) {
                // Ended: the control takes a press again (when the view still shows it, with a
                // text again where the write took it), with no other refresh needed.
                EXPECT_TRUE(heldEventually([&] {
                    view.shown();
                    fillTexts(root);
                    const std::optional<Control> now = nowShown(control, root);
                    return view.idle() && (!now || pressable(*now, root));
                })) << where
                    << ": live again";
            }
            view.settle();
            ASSERT_TRUE(writesTakenIn(gate)) << where << ": writes still on their way";
            // One action may send several writes one after another (archive, then delete), never
            // two to the same resource: a second press's write goes where the first one went.
            const QStringList wrote = view.writes().mid(before);
            EXPECT_EQ(QSet<QString>(wrote.cbegin(), wrote.cend()).size(), wrote.size())
                << where << ": " << wrote.join(QLatin1String(", ")).toStdString();

            for (VorixSheet* open : openSheets())
                open->close();
            closeMenus();
            view.close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// The windows shown now beside `home`: sheets, pickers and other windows, not menus (which arrows
// walk, not Tab).
inline QList<QWidget*> windowsShown(const QWidget* home)
{
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window != home && !qobject_cast<QMenu*>(window))
            shown.append(window);
    }
    return shown;
}

// What tells one kind of window apart from another: its type and its title.
inline QString kindOf(QWidget* window)
{
    const auto* sheet = qobject_cast<VorixSheet*>(window);
    return QString::fromLatin1(window->metaObject()->className()) + u'/'
        + (sheet ? sheet->title() : window->windowTitle());
}

// Every window a press in `view` shows (a sheet, a confirmation, a picker), found as walk() finds
// the controls: each control of a fresh view pressed once, and what a press that showed no window
// showed (a disclosure, a tab) pressed in turn, one level down. `met` is called while the window
// shows, the view's other windows closed, with the presses that led there; then the windows and
// the view close. A window of the same type and title is met once; the kinds met are returned.
inline QStringList eachWindowShown(const View& view, const std::string& name,
    const std::function<void(QWidget* window, const std::string& where)>& met)
{
    QStringList kinds;
    QList<QList<qsizetype>> paths;
    {
        QWidget* root = view.open();
        fillTexts(root);
        const qsizetype count = controlsOf(root).size();
        view.close();
        for (qsizetype index = 0; index < count; ++index)
            paths.append(QList<qsizetype> { index });
    }
    for (qsizetype next = 0; next < paths.size(); ++next) {
        const QList<qsizetype> path = paths[next];
        // A press may end the view itself (a back button): nothing more is read of it then.
        const QPointer<QWidget> root = view.open();
        fillTexts(root);
        QList<Control> controls = controlsOf(root);
        std::string where = name + ":";
        for (qsizetype step = 0; root && step + 1 < path.size(); ++step) {
            where += " " + controls.value(path[step]).what.toStdString() + " then";
            Press::once(controls.value(path[step]));
            view.shown();
            controls = root ? controlsOf(root) : QList<Control>();
        }
        if (root && path.last() < controls.size()) {
            const Control control = controls[path.last()];
            where += " " + control.what.toStdString();
            QSet<QString> shownBefore;
            for (const Control& shown : controls)
                shownBefore.insert(keyOf(shown));
            // The window the view is in, while it is there.
            const QPointer<QWidget> home = root->window();
            const QList<QWidget*> before = windowsShown(home);
            Press::once(control, true);
            QCoreApplication::processEvents();
            QWidget* shown = nullptr;
            for (QWidget* candidate : windowsShown(home)) {
                if (!before.contains(candidate))
                    shown = candidate;
            }
            if (shown && !kinds.contains(kindOf(shown))) {
                kinds << kindOf(shown);
                met(shown, where);
            } else if (!shown && path.size() < 2) {
                view.shown();
                const QList<Control> shownAfter = root ? controlsOf(root) : QList<Control>();
                for (qsizetype index = 0; index < shownAfter.size(); ++index) {
                    if (!shownBefore.contains(keyOf(shownAfter[index])))
                        paths.append(QList<qsizetype>(path) << index);
                }
            }
        }
        for (VorixSheet* open : openSheets())
            open->close();
        closeMenus();
        view.settle();
        view.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return kinds;
}

} // namespace ControlWalk
