/*
 * Turns a plain Return or Enter on a focused button into a click, through one event filter on the
 * application object. The filter sees events before their receivers do, so it first discards
 * whatever is not such a key press and then asks presses() about the button.
 */
#include "VorixReturnKey.h"

#include "VorixBusyControl.h"
#include "VorixPrimaryButton.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>

namespace VorixReturnKey {

namespace {

// Sits on the application: a Return that reaches a focused button it may press presses it.
class ReturnKeyWatch : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat is left out so that a held key clicks once; the keypad modifier is allowed
        // because the keypad's Enter carries it.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat()
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !presses(button))
            return false;
        button->click();
        // Consuming the event keeps it from travelling up to VorixSheet::keyPressEvent, which
        // would click the focused button again.
        return true;
    }
};

} // namespace

bool presses(const QAbstractButton* button)
{
    if (!button || button->isCheckable() || !button->isVisible() || !button->isEnabled()
        || VorixBusyControl::isBusy(button))
        return false;
    if (const auto* filled = qobject_cast<const VorixPrimaryButton*>(button))
        return !filled->isDestructive() && !filled->isDisabledLook() && !filled->isLoading();
    return true;
}

} // namespace VorixReturnKey

static void vorixReturnKeyStartWatch()
{
    QCoreApplication::instance()->installEventFilter(new VorixReturnKey::ReturnKeyWatch);
}
Q_COREAPP_STARTUP_FUNCTION(vorixReturnKeyStartWatch)
