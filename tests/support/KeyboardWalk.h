#pragma once

// A window walked from the keyboard alone. The invariant it checks, for a window (a view shown
// on its own, a sheet, a picker): Tab from the first control meets every control that takes the
// focus by Tab in reading order (VorixTabOrder::readingOrder) and starts over after the last
// one, so nothing keeps the focus (no trap); Shift+Tab walks the same controls back; each control
// paints its focus where the eye finds it (on or around its edge, not only a caret inside); and
// every interactive element assistive technology meets has a name. For a sheet also: Return with
// the focus where the sheet put it never presses a destructive button, and Escape closes the
// sheet without a write. The controls are found in the window, not listed by the tests.

#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/Theme/VorixStyle.h"
#include "VorixUI/Theme/VorixTheme.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTest>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace KeyboardWalk {

// The application's look while it lives, as the application sets it at start: how a control shows
// its focus is its style's to draw.
struct AppLook
{
    QString previous = QApplication::style()->name();
    AppLook()
    {
        QApplication::setStyle(new VorixStyle);
        QApplication::setPalette(VorixTheme::palette());
    }
    ~AppLook() { QApplication::setStyle(QStyleFactory::create(previous)); }
};

inline QString describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    QString path = QString::fromLatin1(widget->metaObject()->className()) + u':'
        + widget->objectName() + u'"' + widget->accessibleName() + u'"';
    for (const QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) {
            path = w->objectName() + u'/' + path;
            break;
        }
    }
    return path;
}

// A control Tab stops on.
inline bool reachable(const QWidget* widget)
{
    return widget->isVisible() && widget->isEnabled()
        && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The controls Tab should meet in `window`, in reading order.
inline QList<QWidget*> expectedOrder(QWidget* window)
{
    QList<QWidget*> order;
    for (QWidget* widget : VorixTabOrder::readingOrder(window)) {
        if (reachable(widget))
            order.append(widget);
    }
    return order;
}

inline bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::List:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// Every shown interactive element under `iface` that has no name.
inline void collectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 60)
        return;
    if (iface->state().invisible)
        return;
    if (isInteractive(iface->role())) {
        QString name = iface->text(QAccessible::Name);
        // Linux names a combo box through its label.
        if (name.isEmpty() && iface->role() == QAccessible::ComboBox) {
            const auto labels = iface->relations(QAccessible::Label);
            if (!labels.isEmpty())
                name = labels.first().first->text(QAccessible::Name);
        }
        if (name.trimmed().isEmpty())
            unnamed.append(describe(qobject_cast<QWidget*>(iface->object()))
                + QStringLiteral(" role ") + QString::number(int(iface->role())));
    }
    // A list's rows are named by their model.
    if (iface->role() == QAccessible::List)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), unnamed, depth + 1);
}

// What `window` shows of `control` and a few pixels around it, where a ring is drawn (a field's
// ring is drawn by the frame around its input).
inline QRect surroundings(QWidget* window, QWidget* control)
{
    const QRect bounds(control->mapTo(window, QPoint(0, 0)), control->size());
    return bounds.adjusted(-8, -8, 8, 8).intersected(window->rect());
}

inline QImage shot(QWidget* window, const QRect& area) { return window->grab(area).toImage(); }

// Whether the control of `size` shows its focus: enough pixels change that it is a mark along its
// edge (a two-pixel ring changes four times its width and height), not a caret alone.
inline bool showsFocus(const QImage& focused, const QImage& unfocused, QSize size)
{
    if (focused.size() != unfocused.size())
        return true;
    qsizetype changed = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x)
            changed += focused.pixel(x, y) != unfocused.pixel(x, y);
    }
    const qreal ratio = focused.devicePixelRatio();
    return changed >= qMax<qsizetype>(24, qsizetype((size.width() + size.height()) * ratio / 2));
}

// Presses Tab (with `modifiers`) `count` times on whatever has the focus; the focus after each.
// `afterPress` runs after each press with the control that had the focus before it.
inline QList<QWidget*> walk(Qt::KeyboardModifiers modifiers, int count,
    const std::function<void(QWidget* before, QWidget* now)>& afterPress = {})
{
    QList<QWidget*> seen;
    for (int i = 0; i < count; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            break;
        QTest::keyClick(focused, Qt::Key_Tab, modifiers);
        seen.append(QApplication::focusWidget());
        if (afterPress)
            afterPress(focused, QApplication::focusWidget());
    }
    return seen;
}

// Checks the invariant on `window`, shown and active, with the focus where it put it; a
// screenshot with the focus on its first control is saved as `shotName`. The focus is left on a
// control of the window.
inline void checkWindow(QWidget* window, const std::string& where, const QString& shotName)
{
    const QList<QWidget*> expected = expectedOrder(window);
    ASSERT_FALSE(expected.isEmpty()) << where << ": nothing takes the focus";
    const qsizetype count = expected.size();
    // The focus is where the keyboard put it (a control already focused keeps the reason it had).
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    expected.first()->setFocus(Qt::TabFocusReason);
    expected.first()->update();
    ASSERT_EQ(QApplication::focusWidget(), expected.first())
        << where << ": the first control " << describe(expected.first()).toStdString()
        << " does not take the focus";
    QCoreApplication::processEvents();
    VorixTest::saveScreenshot(window, shotName);

    // Forward, once round and one step more: what each control looks like focused, and once the
    // focus moved on, not focused.
    QHash<QWidget*, QImage> focusedShot;
    QHash<QWidget*, QRect> area;
    QStringList unmarked;
    const auto capture = [&](QWidget* control) {
        area.insert(control, surroundings(window, control));
        focusedShot.insert(control, shot(window, area.value(control)));
    };
    capture(expected.first());
    const QList<QWidget*> forward
        = walk(Qt::NoModifier, int(count + 1), [&](QWidget* before, QWidget* now) {
              QCoreApplication::processEvents();
              if (before && focusedShot.contains(before) && before != now
                  && before->window() == window
                  && !showsFocus(
                      focusedShot.value(before), shot(window, area.value(before)), before->size()))
                  unmarked << describe(before);
              if (now && now->window() == window && !focusedShot.contains(now))
                  capture(now);
          });
    for (qsizetype i = 0; i < forward.size(); ++i) {
        QWidget* wanted = expected.at((i + 1) % count);
        if (forward.at(i) != wanted) {
            ADD_FAILURE() << where << ": Tab step " << i + 1 << " focus on "
                          << describe(forward.at(i)).toStdString() << ", expected "
                          << describe(wanted).toStdString();
            return;
        }
    }
    unmarked.removeDuplicates();
    EXPECT_TRUE(unmarked.isEmpty()) << where << ": no focus shown on\n  "
                                    << unmarked.join(QStringLiteral("\n  ")).toStdString();

    // Back the same way, from the second control round past the first.
    const QList<QWidget*> backward = walk(Qt::ShiftModifier, int(count + 1));
    for (qsizetype i = 0; i < backward.size(); ++i) {
        QWidget* wanted = expected.at(((1 - 1 - i) % count + count) % count);
        if (backward.at(i) != wanted) {
            ADD_FAILURE() << where << ": Shift+Tab step " << i + 1 << " focus on "
                          << describe(backward.at(i)).toStdString() << ", expected "
                          << describe(wanted).toStdString();
            return;
        }
    }

    QStringList unnamed;
    collectUnnamed(QAccessible::queryAccessibleInterface(window), unnamed);
    EXPECT_TRUE(unnamed.isEmpty())
        << where << ": no name for\n  " << unnamed.join(QStringLiteral("\n  ")).toStdString();
}

// Checks the sheet's keys: with the focus on `initial` (where the sheet put it), Return presses
// no destructive button, and Escape closes the sheet; `writes` counts the writes the backend
// took, none of which these keys may add. `settle` takes in whatever the keys sent.
inline void checkSheetKeys(VorixSheet* sheet, QWidget* initial, const std::string& where,
    const std::function<qsizetype()>& writes, const std::function<void()>& settle)
{
    QPointer<VorixSheet> open = sheet;
    const qsizetype before = writes();
    int destroyed = 0;
    bool destructive = false;
    for (auto* button : sheet->findChildren<VorixPrimaryButton*>()) {
        if (button->isDestructive() && button->isVisible()) {
            destructive = true;
            QObject::connect(
                button, &QAbstractButton::clicked, sheet, [&destroyed] { ++destroyed; });
        }
    }
    if (destructive && initial) {
        initial->setFocus(Qt::TabFocusReason);
        QTest::keyClick(initial, Qt::Key_Return);
        EXPECT_EQ(destroyed, 0) << where << ": Return on " << describe(initial).toStdString()
                                << " pressed the destructive button";
        settle();
        EXPECT_EQ(writes(), before) << where << ": Return wrote";
    }
    if (open && open->isVisible()) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(
            focused && focused->window() == open ? focused : open.data(), Qt::Key_Escape);
        EXPECT_TRUE(!open || !open->isVisible()) << where << ": Escape leaves the sheet open";
        settle();
        EXPECT_EQ(writes(), before) << where << ": Escape wrote";
    }
}

// Checks `window`, just shown by the presses `where` names, once it is active: the walk, and a
// sheet's keys (another window, a picker, closes at Escape). `writes` and `settle` as for
// checkSheetKeys.
inline void checkShown(QWidget* window, const std::string& where,
    const std::function<qsizetype()>& writes, const std::function<void()>& settle)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << where;
    QCoreApplication::processEvents();
    QWidget* initial = QApplication::focusWidget();
    ASSERT_TRUE(initial && initial->window() == window)
        << where << ": the focus is not in the window but on " << describe(initial).toStdString();
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
    const auto* sheet = qobject_cast<VorixSheet*>(window);
    const QString kind = QString::fromLatin1(window->metaObject()->className()) + u'-'
        + (sheet ? sheet->title() : window->windowTitle());
    checkWindow(window, where,
        QStringLiteral("keyboard-window-") + QString(kind).replace(unsafe, QStringLiteral("-")));
    if (auto* open = qobject_cast<VorixSheet*>(window)) {
        checkSheetKeys(open, initial, where, writes, settle);
    } else {
        QPointer<QWidget> shown = window;
        const qsizetype before = writes();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(!shown || !shown->isVisible()) << where << ": Escape leaves it open";
        settle();
        EXPECT_EQ(writes(), before) << where << ": Escape wrote";
    }
}

} // namespace KeyboardWalk
