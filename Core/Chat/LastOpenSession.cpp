#include "LastOpenSession.h"

#include "Support/UserDefaults.h"

#include <QVariantMap>

namespace {

const QString backendMember = QStringLiteral("backend");
const QString sessionMember = QStringLiteral("session");

} // namespace

LastOpenSession::LastOpenSession(Vorix::UserDefaults& defaults, QString backend)
    : m_defaults(defaults)
    , m_backend(std::move(backend))
{
}

std::optional<QString> LastOpenSession::sessionID() const
{
    const QVariant stored = m_defaults.value(defaultsKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap record = stored.toMap();
    const QVariant backend = record.value(backendMember);
    const QVariant session = record.value(sessionMember);
    if (backend.typeId() != QMetaType::QString || backend.toString() != m_backend
        || session.typeId() != QMetaType::QString || session.toString().isEmpty())
        return std::nullopt;
    return session.toString();
}

void LastOpenSession::remember(const QString& sessionID)
{
    if (sessionID.isEmpty() || this->sessionID() == sessionID)
        return;
    m_defaults.setValue(
        defaultsKey, QVariantMap { { backendMember, m_backend }, { sessionMember, sessionID } });
}
