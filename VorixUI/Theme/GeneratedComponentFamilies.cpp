/*
 * Builds the set inside its accessor rather than at namespace scope, so code that runs during
 * static initialisation can already call it, and hands out a const reference, so callers share one
 * set without copying it.
 */
#include "GeneratedComponentFamilies.h"

namespace GeneratedComponentFamilies {

const QSet<QString>& componentFamilyIDs()
{
    static const QSet<QString> ids {
        QStringLiteral("shell.sidebar"),
        QStringLiteral("shell.topBar"),
        QStringLiteral("control.button"),
        QStringLiteral("control.dropdownMenu"),
        QStringLiteral("chat.message"),
        QStringLiteral("chat.composer"),
        QStringLiteral("panel.header"),
        QStringLiteral("panel.card"),
        QStringLiteral("panel.tabs"),
        QStringLiteral("workingMemory.card"),
        QStringLiteral("toolkit.table"),
        QStringLiteral("form.field"),
        QStringLiteral("usage.card"),
        QStringLiteral("settings.surface"),
    };
    return ids;
}

} // namespace GeneratedComponentFamilies
