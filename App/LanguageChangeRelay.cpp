#include "App/LanguageChangeRelay.h"

#include "Core/L10n/LocaleSetting.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

LanguageChangeRelay::LanguageChangeRelay(QObject* parent)
    : QObject(parent)
{
    connect(&LocaleSetting::instance(), &LocaleSetting::localeChanged, this,
        [] { relabelAllWindows(); });
}

void LanguageChangeRelay::relabelAllWindows()
{
    // A view may close a window while it relabels itself; never touch one that went away.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows << window;
    for (const QPointer<QWidget>& window : windows) {
        if (!window)
            continue;
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &event);
    }
}
