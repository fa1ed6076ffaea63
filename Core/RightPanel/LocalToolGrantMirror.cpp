/*
 * Binds both mirror callbacks to the allow-list files, each lambda holding its own copy of the
 * accessor.
 */
#include "LocalToolGrantMirror.h"

#include "Core/LocalAgent/LocalToolAllowlistMirror.h"

LocalToolGrantMirror LocalToolGrantMirror::forThisMachine()
{
    const LocalToolAllowlistMirror files;
    return { [files] { return files.readDeviceID(); },
        [files](const QMap<QString, bool>& toolStates) { files.applyToolStates(toolStates); } };
}
