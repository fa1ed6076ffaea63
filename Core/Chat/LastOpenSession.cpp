/*
 * Keeps a single record, a map of account and session, under one defaults key. Reading accepts it
 * only for this object's account, and remembering a session replaces the whole record, whichever
 * account it held.
 */
#include "LastOpenSession.h"

#include "Support/UserDefaults.h"

#include <QVariantMap>

namespace {

// Records kept before sessions were kept per account name only a backend: they are not read.
const QString accountMember = QStringLiteral("account");
const QString sessionMember = QStringLiteral("session");

} // namespace

LastOpenSession::LastOpenSession(Vorix::UserDefaults& defaults, QString account)
    : m_defaults(defaults)
    , m_account(std::move(account))
{
}

std::optional<QString> LastOpenSession::sessionID() const
{
    const QVariant stored = m_defaults.value(defaultsKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap record = stored.toMap();
    const QVariant account = record.value(accountMember);
    const QVariant session = record.value(sessionMember);
    // The types are tested too, since toString would turn a stored number into text.
    if (account.typeId() != QMetaType::QString || account.toString() != m_account
        || session.typeId() != QMetaType::QString || session.toString().isEmpty())
        return std::nullopt;
    return session.toString();
}

void LastOpenSession::remember(const QString& sessionID)
{
    // A record of another account reads as none here, so it never equals the new ID and is
    // overwritten.
    if (sessionID.isEmpty() || this->sessionID() == sessionID)
        return;
    m_defaults.setValue(
        defaultsKey, QVariantMap { { accountMember, m_account }, { sessionMember, sessionID } });
}
