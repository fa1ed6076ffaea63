#pragma once

// Walks a view whose lists a refresh changes while the keyboard is on one of its controls. The
// invariant it checks, for every control of the view that the change removes, moves or builds anew
// (found by changing a fresh view and seeing which controls went, moved or were replaced, not
// listed by the tests): once the change is shown, the keyboard is on that control, on the control
// built in its place for the same thing, or on a place that acts on no key (VorixKeyboardPlace),
// never on another control nor on nothing, also once the controls it deletes later are gone; and
// when it rests on a place, the keys typed next (letters, Space, Return, Enter) write nothing and
// show nothing, and those that press go no further than the place (to no widget around it, no
// sheet's confirmation). A row that only moved (its item is still shown) keeps the keyboard: a
// place is where it goes when its control went. For a list of rows drawn by an item view (the
// session list), the row the keyboard is on is that row or none, and Return opens no other row.

#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "support/ControlWalk.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace ListChangeWalk {

// How the backend's lists change between two reads.
enum class Change {
    // The first item of every list leaves; the others move up into its place.
    removed,
    // A new item comes first, the others move down.
    moved,
    // Every item stays, with a newer state (another title, status or count).
    replaced,
};

inline std::string nameOf(Change change)
{
    switch (change) {
    case Change::removed:
        return "removed";
    case Change::moved:
        return "moved";
    case Change::replaced:
        return "replaced";
    }
    return {};
}

struct View
{
    // Builds a fresh view with its first data read, shown in an active window; the one built
    // before is gone.
    std::function<QWidget*()> open;
    std::function<void()> close;
    // The backend's lists change so, the view reads them again and shows what it read.
    std::function<void(Change)> change;
    // The writes the backend took in so far, each as its method and target.
    std::function<QStringList()> writes;
};

// The controls of `root` the keyboard can be put on, in reading order.
inline QList<QWidget*> controlsOf(QWidget* root)
{
    QList<QWidget*> found;
    for (QWidget* control : VorixTabOrder::readingOrder(root)) {
        if (control->isVisible() && control->isEnabled())
            found.append(control);
    }
    return found;
}

// What the widgets around `control` show, nearest first: the texts of each, up to `root`.
inline QStringList textsAround(const QWidget* control, const QWidget* root)
{
    QStringList levels;
    for (const QWidget* at = control->parentWidget(); at && at != root; at = at->parentWidget()) {
        QStringList texts;
        for (const QLabel* label : at->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        }
        levels << texts.join(u'\n');
    }
    return levels;
}

// How far around `control` its row of a list is, once a change brought a new row into the list:
// the nearest widget around it next to which a widget of its own kind appeared (not among
// `before`, the widgets there before the change); -1 outside a list that got a row.
inline int rowDepthOf(
    const QWidget* control, const QWidget* root, const QList<QPointer<QWidget>>& before)
{
    int depth = 0;
    for (const QWidget* at = control->parentWidget(); at && at != root;
         at = at->parentWidget(), ++depth) {
        const QWidget* parent = at->parentWidget();
        if (!parent)
            break;
        for (const QObject* sibling : parent->children()) {
            if (sibling == at || !sibling->isWidgetType()
                || sibling->metaObject() != at->metaObject()
                || !static_cast<const QWidget*>(sibling)->isVisible())
                continue;
            const bool appeared = std::none_of(before.cbegin(), before.cend(),
                [&](const QPointer<QWidget>& was) { return was.data() == sibling; });
            if (appeared)
                return depth;
        }
    }
    return -1;
}

// Where `control` sits in `root`, and what the widgets around it show.
struct Seen
{
    QPointer<QWidget> object;
    QString place;
    QPoint at;
    QStringList around;
};

inline Seen seen(QWidget* control, QWidget* root)
{
    return { control, ControlWalk::placeOf(control, root), control->mapTo(root, QPoint(0, 0)),
        textsAround(control, root) };
}

// The rows an item view shows, by their text.
inline QStringList rowsOf(const QAbstractItemView* view)
{
    QStringList rows;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

// Types as the keyboard does: each key goes to the window that has the keyboard now.
inline void type(const QList<Qt::Key>& keys)
{
    for (const Qt::Key key : keys) {
        QWidget* window = QApplication::activeWindow();
        if (!window)
            return;
        QTest::keyClick(window->windowHandle(), key);
        QCoreApplication::processEvents();
    }
}

// Whether the keyboard rests where nothing takes a key: a place, or a widget no Tab reaches.
inline bool restsOnAPlace(const QWidget* focused)
{
    return focused
        && (VorixKeyboardPlace::isPlace(focused) || !(focused->focusPolicy() & Qt::TabFocus));
}

// What the walk met: the controls a change took away or rebuilt under the keyboard.
struct Reach
{
    QStringList changedUnderTheKeyboard;
};

inline void walk(const View& view, Change change, const std::string& name, Reach& reach)
{
    // Which controls the change takes away, moves or builds anew, and which item views it
    // changes, seen on a fresh view.
    QList<qsizetype> affected;
    QList<qsizetype> itemViews;
    {
        QWidget* root = view.open();
        QList<Seen> before;
        for (QWidget* control : controlsOf(root))
            before.append(seen(control, root));
        QList<QStringList> rowsBefore;
        for (const Seen& control : std::as_const(before)) {
            const auto* items = qobject_cast<const QAbstractItemView*>(control.object.data());
            rowsBefore.append(items ? rowsOf(items) : QStringList());
        }
        view.change(change);
        // A control the change deletes later counts as gone, as it is once the event loop turns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (qsizetype i = 0; i < before.size(); ++i) {
            const Seen& control = before[i];
            if (auto* items = qobject_cast<QAbstractItemView*>(control.object.data())) {
                if (rowsOf(items) != rowsBefore[i] && !rowsBefore[i].isEmpty())
                    itemViews.append(i);
                continue;
            }
            if (!control.object || !control.object->isVisibleTo(root)
                || control.object->mapTo(root, QPoint(0, 0)) != control.at)
                affected.append(i);
        }
        view.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    for (const qsizetype index : std::as_const(affected)) {
        QWidget* root = view.open();
        const QList<QWidget*> controls = controlsOf(root);
        if (index >= controls.size()) {
            view.close();
            continue;
        }
        const Seen control = seen(controls[index], root);
        const std::string where = name + " " + nameOf(change) + ": " + control.place.toStdString()
            + " \"" + control.object->accessibleName().toStdString() + "\"";
        control.object->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control.object.data()) << where;
        const QStringList writesBefore = view.writes();
        const QList<QWidget*> windowsBefore = ControlWalk::windowsShownBeside(root->window());
        QList<QPointer<QWidget>> widgetsBefore;
        for (QWidget* widget : root->findChildren<QWidget*>())
            widgetsBefore.append(widget);

        // The change as the event loop shows it, with the deletions it left for later run: a
        // control deleted later while it holds the keyboard leaves it at once, never on nothing
        // until something else notices.
        view.change(change);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget* focused = QApplication::focusWidget();
        // The same control, still showing its item (a row is named for the item it shows).
        const bool same = focused && focused == control.object && focused->isVisible()
            && ControlWalk::placeOf(focused, root) == control.place;
        const bool rebuilt = focused && !same && focused->isVisible()
            && (focused->focusPolicy() & Qt::TabFocus)
            && ControlWalk::placeOf(focused, root) == control.place;
        const bool resting = restsOnAPlace(focused);
        // A row that moved is the same item's: it shows what it showed.
        if ((same || rebuilt) && change == Change::moved) {
            const int depth = rowDepthOf(focused, root, widgetsBefore);
            if (depth >= 0) {
                EXPECT_EQ(textsAround(focused, root).value(depth), control.around.value(depth))
                    << where << ": the keyboard is on another item's control";
            }
        }
        // When the rows only moved, every item stays: the keyboard stays with its control.
        EXPECT_TRUE(same || rebuilt || (resting && change != Change::moved))
            << where << ": the keyboard went to "
            << (focused ? ControlWalk::placeOf(focused, root).toStdString() + " "
                           + focused->metaObject()->className()
                        : std::string("nothing"));
        reach.changedUnderTheKeyboard << QString::fromStdString(where);
        if (resting && !same && !rebuilt) {
            type({ Qt::Key_X });
            {
                // A key that would press a control stops at the place.
                const ControlWalk::KeyTrail trail;
                type({ Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter });
                const QStringList beyond = trail.passedBeyond(focused, root);
                EXPECT_TRUE(beyond.isEmpty()) << where << ": keys on the place went on: "
                                              << beyond.join(QLatin1String(", ")).toStdString();
            }
            EXPECT_EQ(view.writes(), writesBefore) << where << ": keys on the place wrote";
            EXPECT_EQ(ControlWalk::windowsShownBeside(root->window()), windowsBefore)
                << where << ": keys on the place showed something";
            EXPECT_TRUE(root->isVisible()) << where << ": keys on the place closed the view";
            EXPECT_EQ(QApplication::focusWidget(), focused)
                << where << ": keys on the place moved the keyboard";
        }
        ControlWalk::closeMenus();
        for (VorixSheet* sheet : ControlWalk::openSheets()) {
            if (sheet != root)
                sheet->close();
        }
        view.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    for (const qsizetype index : std::as_const(itemViews)) {
        QWidget* root = view.open();
        const QList<QWidget*> controls = controlsOf(root);
        auto* items
            = index < controls.size() ? qobject_cast<QAbstractItemView*>(controls[index]) : nullptr;
        if (!items) {
            view.close();
            continue;
        }
        const QStringList rows = rowsOf(items);
        view.close();
        for (int row = 0; row < rows.size(); ++row) {
            root = view.open();
            items = qobject_cast<QAbstractItemView*>(controlsOf(root).value(index));
            ASSERT_TRUE(items);
            const std::string where = name + " " + nameOf(change) + ": row \""
                + rows[row].toStdString() + "\" of "
                + ControlWalk::placeOf(items, root).toStdString();
            items->setFocus(Qt::TabFocusReason);
            items->selectionModel()->setCurrentIndex(
                items->model()->index(row, 0), QItemSelectionModel::NoUpdate);
            view.change(change);
            const QModelIndex current = items->currentIndex();
            const bool stays = rowsOf(items).contains(rows[row]);
            EXPECT_TRUE(!current.isValid() || current.data().toString() == rows[row]
                || (change == Change::replaced && !stays))
                << where << ": the keyboard went to row \""
                << current.data().toString().toStdString() << "\"";
            reach.changedUnderTheKeyboard << QString::fromStdString(where);
            // Return opens the row the keyboard is on, if any: never another.
            QStringList selectedBefore;
            for (const QModelIndex& selected : items->selectionModel()->selectedRows())
                selectedBefore << selected.data().toString();
            if (!current.isValid()) {
                type({ Qt::Key_Return });
                QStringList selectedAfter;
                for (const QModelIndex& selected : items->selectionModel()->selectedRows())
                    selectedAfter << selected.data().toString();
                EXPECT_EQ(selectedAfter, selectedBefore) << where << ": Return opened a row";
            }
            ControlWalk::closeMenus();
            view.close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

} // namespace ListChangeWalk
