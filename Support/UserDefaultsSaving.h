#pragma once

#include <QObject>

namespace Vorix {

// Whether the settings file holds what was set last: it is false from the moment a write of the
// file fails until one succeeds. Tells every change, on the thread the object lives on.
class UserDefaultsSaving : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool failed() const { return m_failed; }
    void setFailed(bool failed);

Q_SIGNALS:
    void failedChanged();

private:
    bool m_failed = false;
};

} // namespace Vorix
