#include "VorixMenuPopup.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace VorixMenuPopup {

namespace {

// Watches the application's input for the kind of the last press, from the moment the
// application starts: the press that opens a menu comes before the code that opens it.
class MenuInputWatch : public QObject
{
public:
    bool keyboard = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            keyboard = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            keyboard = false;
            break;
        default:
            break;
        }
        return false;
    }
};

MenuInputWatch* menuInputWatch()
{
    static MenuInputWatch* watch = [] {
        auto* created = new MenuInputWatch;
        QCoreApplication::instance()->installEventFilter(created);
        return created;
    }();
    return watch;
}

QAction* firstEnabledAction(const QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator())
            return action;
    }
    return nullptr;
}

} // namespace

bool lastInputWasKeyboard() { return menuInputWatch()->keyboard; }

void popup(QMenu* menu, const QPoint& globalPos, const QWidget* anchor)
{
    popup(menu, globalPos, anchor, lastInputWasKeyboard());
}

void popup(QMenu* menu, const QPoint& globalPos, const QWidget* anchor, bool fromKeyboard)
{
    if (!menu)
        return;
    QPoint at = globalPos;
    const QScreen* screen = anchor ? anchor->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(globalPos);
    if (screen) {
        const QRect room = screen->availableGeometry();
        const QSize size = menu->sizeHint();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
        at.setY(
            std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - size.height())));
    }
    menu->popup(at);
    if (!fromKeyboard)
        return;
    // Once the menu is up and the key that opened it has been handled, the first item is
    // chosen as the Down key chooses it. Made active directly (QMenu::setActiveAction), an item
    // with a submenu would open it at once, and arrows would then move in the submenu.
    QPointer<QMenu> shown(menu);
    QMetaObject::invokeMethod(
        menu,
        [shown] {
            if (!shown || !shown->isVisible() || shown->activeAction()
                || !firstEnabledAction(shown))
                return;
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(shown, &down);
        },
        Qt::QueuedConnection);
}

void popupBelow(QMenu* menu, const QWidget* button)
{
    if (!menu || !button)
        return;
    QPoint at = button->mapToGlobal(QPoint(0, button->height()));
    if (const QScreen* screen = button->screen()) {
        const int width = menu->sizeHint().width();
        if (at.x() + width > screen->availableGeometry().right())
            at.setX(button->mapToGlobal(QPoint(button->width(), 0)).x() - width);
    }
    popup(menu, at, button);
}

} // namespace VorixMenuPopup

// Watching starts with the application, before any input arrives.
static void vorixMenuPopupStartInputWatch() { VorixMenuPopup::lastInputWasKeyboard(); }
Q_COREAPP_STARTUP_FUNCTION(vorixMenuPopupStartInputWatch)
