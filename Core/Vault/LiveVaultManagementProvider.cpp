/*
 * Turns each vault operation into one backend call and its JSON reply into records, for a
 * management provider and a read-only one. Health and settings go through coroutines that both
 * classes share; the audit reads share a path and a parser but accept different keys. Each
 * coroutine works on its own copy of the client, so a provider can be destroyed while a request is
 * under way. Failures thrown by the client are not caught here and reach whoever awaits the task.
 */
#include "LiveVaultManagementProvider.h"

#include "Core/Vault/VaultJsonReading.h"
#include "Core/Vault/VaultManagementError.h"

#include "Support/PathSegment.h"

namespace {

const QString healthPath = QStringLiteral("/api/vault/health");
const QString settingsPath = QStringLiteral("/api/vault/settings");
const QString auditPath = QStringLiteral("/api/vault/audit/me");
const QString credentialsPath = QStringLiteral("/api/vault/credentials");

// Where each provider finds the audit list, first match wins.
const QList<const char*> managementAuditKeys { "items", "events", "audit" };
const QList<const char*> readOnlyAuditKeys { "events", "audit" };

// The first key holding a list of objects decides, even if that list is empty. For {"items": [],
// "events": [e1]} the management keys give no entries, while the read-only keys skip "items" and
// give e1. A reply with none of the keys yields an empty list, not an error.
QList<VaultAuditEntry> auditEntries(const QJsonObject& reply, const QList<const char*>& keys)
{
    for (const char* key : keys) {
        if (const std::optional<QList<QJsonObject>> list = VaultJsonReading::objectList(reply, key))
            return VaultJsonReading::readEach<VaultAuditEntry>(
                *list, &VaultAuditEntry::fromJSONObject);
    }
    return {};
}

// The client is a by-value parameter, so it lives in the coroutine's frame and not in the provider
// that started the read.
QCoro::Task<VaultHealthSummary> readHealth(Vorix::VorixURLSessionAPI api, Vorix::CancelToken cancel)
{
    co_return VaultHealthSummary::fromJSONObject(co_await api.getJSON(healthPath, {}, cancel));
}

QCoro::Task<VaultSettingsSummary> readSettings(
    Vorix::VorixURLSessionAPI api, Vorix::CancelToken cancel)
{
    co_return VaultSettingsSummary::fromJSONObject(co_await api.getJSON(settingsPath, {}, cancel));
}

} // namespace

LiveVaultManagementProvider::LiveVaultManagementProvider(Vorix::VorixURLSessionAPI api)
    : m_api(std::move(api))
{
}

// Not a coroutine itself: it hands m_api over as a copy and returns the task, so nothing touches
// this object once the call has returned.
QCoro::Task<VaultHealthSummary> LiveVaultManagementProvider::fetchHealth(Vorix::CancelToken cancel)
{
    return readHealth(m_api, std::move(cancel));
}

QCoro::Task<VaultSettingsSummary> LiveVaultManagementProvider::fetchSettings(
    Vorix::CancelToken cancel)
{
    return readSettings(m_api, std::move(cancel));
}

QCoro::Task<QList<VaultAuditEntry>> LiveVaultManagementProvider::fetchAudit(
    Vorix::CancelToken cancel)
{
    // Copied before the first suspension; after the co_await, `this` may be gone and m_api must
    // not be read.
    const Vorix::VorixURLSessionAPI api = m_api;
    co_return auditEntries(co_await api.getJSON(auditPath, {}, cancel), managementAuditKeys);
}

QCoro::Task<QList<VaultCredential>> LiveVaultManagementProvider::listCredentials(
    std::optional<QString> service, Vorix::CancelToken cancel)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    Vorix::QueryItems query;
    // Sent as a query item, so "&" and "=" in a name stay inside its value.
    if (service && !service->isEmpty())
        query.append({ QStringLiteral("service"), *service });
    const QList<QJsonObject> objects = co_await api.getJSONArray(credentialsPath, query, cancel);
    co_return VaultJsonReading::readEach<VaultCredential>(
        objects, &VaultCredential::fromJSONObject);
}

// Optional members are left out rather than sent as null. Empty notes count as absent, but a
// rotation of 0 days is still sent, because only the presence of the value is tested.
QJsonObject LiveVaultManagementProvider::enrollmentBody(const QString& service,
    const QString& username, const QString& password, const std::optional<QString>& notes,
    std::optional<qint64> rotationDays)
{
    QJsonObject body { { QStringLiteral("service"), service },
        { QStringLiteral("username"), username }, { QStringLiteral("password"), password } };
    if (notes && !notes->isEmpty())
        body.insert(QStringLiteral("notes"), *notes);
    if (rotationDays)
        body.insert(QStringLiteral("rotation_days"), *rotationDays);
    return body;
}

// With "allow_trust" and 600 the body carries trust_window_seconds 600; without a window that
// member is missing. The two arguments are not checked against each other, so the caller must pass
// a matching pair.
QJsonObject LiveVaultManagementProvider::decisionBody(
    const QString& authID, const QString& decision, std::optional<qint64> trustWindowSeconds)
{
    QJsonObject body { { QStringLiteral("auth_id"), authID },
        { QStringLiteral("decision"), decision } };
    if (trustWindowSeconds)
        body.insert(QStringLiteral("trust_window_seconds"), *trustWindowSeconds);
    return body;
}

// The texts are taken by value because the coroutine can outlive the caller's own strings.
QCoro::Task<VaultCredential> LiveVaultManagementProvider::enrollCredential(QString service,
    QString username, QString password, std::optional<QString> notes,
    std::optional<qint64> rotationDays)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    QJsonObject body = enrollmentBody(service, username, password, notes, rotationDays);
    const QJsonObject reply = co_await api.postJSON(credentialsPath, std::move(body));
    std::optional<VaultCredential> stored = VaultCredential::fromJSONObject(reply);
    // The backend has already answered the POST at this point, so this failure does not mean that
    // nothing was stored.
    if (!stored) {
        throw VaultManagementError::malformedResponse(
            QStringLiteral("POST /api/vault/credentials returned an unrecognized payload"));
    }
    co_return *stored;
}

QCoro::Task<void> LiveVaultManagementProvider::revokeCredential(QString id)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    const QString path
        = credentialsPath + u'/' + QString::fromLatin1(Vorix::PathSegment::encode(id));
    co_await api.deleteJSON(path);
}

QCoro::Task<void> LiveVaultManagementProvider::authorizeDispense(
    QString authID, QString decision, std::optional<qint64> trustWindowSeconds)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    // The reply is dropped: the task finishing without an exception is the only sign of success.
    co_await api.postJSON(QStringLiteral("/api/vault/dispense/authorize"),
        decisionBody(authID, decision, trustWindowSeconds));
}

QCoro::Task<QList<VaultDispensePrompt>> LiveVaultManagementProvider::fetchPendingDispenses(
    Vorix::CancelToken cancel)
{
    // Polled every few seconds: its answer, a few pending requests, is capped far below an
    // ordinary call's.
    Vorix::VorixURLSessionAPI api = m_api;
    // Set on this call's own copy, which is why it is not const as in the other methods.
    api.setAnswerKind(Vorix::AnswerLimit::Kind::polledObject);
    const QJsonObject reply
        = co_await api.getJSON(QStringLiteral("/api/vault/dispense/pending"), {}, cancel);
    const std::optional<QList<QJsonObject>> items = VaultJsonReading::objectList(reply, "items");
    // A reply without an "items" list reads as nothing pending, so a poll does not fail over it.
    if (!items)
        co_return QList<VaultDispensePrompt> {};
    co_return VaultJsonReading::readEach<VaultDispensePrompt>(
        *items, &VaultDispensePrompt::fromJSONObject);
}

LiveVaultProvider::LiveVaultProvider(Vorix::VorixURLSessionAPI api)
    : m_api(std::move(api))
{
}

QCoro::Task<VaultHealthSummary> LiveVaultProvider::fetchHealth(Vorix::CancelToken cancel)
{
    return readHealth(m_api, std::move(cancel));
}

QCoro::Task<VaultSettingsSummary> LiveVaultProvider::fetchSettings(Vorix::CancelToken cancel)
{
    return readSettings(m_api, std::move(cancel));
}

QCoro::Task<QList<VaultAuditEntry>> LiveVaultProvider::fetchAudit(Vorix::CancelToken cancel)
{
    const Vorix::VorixURLSessionAPI api = m_api;
    co_return auditEntries(co_await api.getJSON(auditPath, {}, cancel), readOnlyAuditKeys);
}
