#include "UserDefaultsSaving.h"

#include <QMetaObject>

namespace Vorix {

void UserDefaultsSaving::setFailed(bool failed)
{
    // Writes may end on any thread; the state and its signal belong to the object's thread.
    QMetaObject::invokeMethod(this, [this, failed] {
        if (failed == m_failed)
            return;
        m_failed = failed;
        Q_EMIT failedChanged();
    });
}

} // namespace Vorix
