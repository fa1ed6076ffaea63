// The vault area of the demo backend: a few stored credentials, an audit trail that grows with
// what the user does, health and settings, and the agent's requests to use (or create) a
// credential that the demo's data holds, so the approve and deny flow can be tried. The data holds
// one request, raised when the signed-in client first asks for pending requests; nothing else
// raises one, so an answered request does not come back. Secrets sent at enrolment are dropped at
// once: the demo keeps only metadata.

#include "DemoArea.h"

#include "support/TestBackend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>
#include <mutex>

using namespace VorixTest;

namespace {

// How long a request may wait for a decision.
constexpr qint64 requestLifetimeSeconds = 300;

// Converts to UTC and keeps milliseconds. tick() parses expires_at back with the same
// Qt::ISODateWithMs, so the two formats must change together.
QString stamp(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

// Takes a QJsonValue so that arrays can be sent as well as objects. A value that is neither would
// go out as an empty object, because toObject() falls back to one.
BackendReply json(const QJsonValue& value, int status = 200)
{
    const QJsonDocument document
        = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return BackendReply::json(document.toJson(QJsonDocument::Compact), status);
}

// Shared by the vault handlers through a shared_ptr. record() and tick() change the fields without
// locking, so a handler must hold the mutex before calling either.
struct VaultState
{
    std::mutex mutex;
    QJsonArray credentials;
    // Newest entry first, since record() prepends; the health reply relies on this to find the
    // last event.
    QJsonArray audit;
    // Holds at most one request, because tick() adds one just when the array is empty.
    QJsonArray pending;
    QSet<QString> decided;
    // One counter serves events, credentials and requests, so numbers in one series have gaps. The
    // two events recorded in install take 1 and 2; if the request is raised next, it becomes
    // auth-3.
    qint64 nextID = 1;
    // The requests of the demo's data not raised yet, in order.
    QList<QJsonObject> scripted;

    void record(const QString& action, const QString& resource)
    {
        audit.prepend(QJsonObject { { "event_id", QStringLiteral("evt-%1").arg(nextID++) },
            { "action", action }, { "credential_id", resource }, { "actor", "demo-user" },
            { "created_at", stamp(QDateTime::currentDateTimeUtc()) } });
    }

    // Drops the expired requests and raises the next one of the data while none is waiting.
    void tick()
    {
        // Read once, so the expiry test and the stamps of a new request refer to the same instant.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonArray kept;
        for (const QJsonValue& value : pending) {
            const QDateTime expires = QDateTime::fromString(
                value.toObject().value("expires_at").toString(), Qt::ISODateWithMs);
            // The comparison is strict: a request whose expires_at equals now is already dropped.
            if (expires > now)
                kept.append(value);
        }
        pending = kept;
        // The first test also guards takeFirst() below, which must not be called on an empty list.
        // The second keeps a waiting request from being joined by another.
        if (scripted.isEmpty() || !pending.isEmpty())
            return;
        // Taking the request out of the list is what makes it appear once, whether it is later
        // answered or expires.
        QJsonObject request = scripted.takeFirst();
        request.insert("auth_id", QStringLiteral("auth-%1").arg(nextID++));
        request.insert("issued_at", stamp(now));
        // The lifetime runs from the moment the request is raised, not from program start: one
        // raised at 12:00:00 lapses at 12:05:00.
        request.insert("expires_at", stamp(now.addSecs(requestLifetimeSeconds)));
        pending.append(request);
    }
};

// Both day counts are relative to now: 90 and 40 give a credential created 90 days ago and due for
// rotation in 40 days. There is no parameter for a password, so none can end up in the stored
// object.
QJsonObject credential(const QString& id, const QString& service, const QString& username,
    const QString& notes, qint64 createdDaysAgo, qint64 rotationInDays)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonObject object { { "id", id }, { "service", service }, { "username", username },
        { "status", "active" }, { "created_at", stamp(now.addDays(-createdDaysAgo)) },
        { "rotation_due_at", stamp(now.addDays(rotationInDays)) } };
    // Without notes the key is left out altogether rather than sent as an empty string.
    if (!notes.isEmpty())
        object.insert("notes", notes);
    return object;
}

void install(TestBackend& backend)
{
    auto state = std::make_shared<VaultState>();
    // The state is filled before the first route is added, so no handler can see it yet and the
    // lock is not needed.
    state->credentials = QJsonArray {
        credential("cred-gh", "github.com", "dev@example.com", "Personal access token", 90, 40),
        credential("cred-aws", "console.aws.amazon.com", "ops-bot", QString(), 30, 3),
        credential("cred-npm", "registry.npmjs.org", "dev", "Publish only", 10, 120),
    };
    // Recorded oldest first, so that the read ends up at the head of the trail.
    state->record("enroll", "cred-gh");
    state->record("credential.read", "cred-gh");
    // The one request of the data: the agent wants to push with the stored GitHub credential.
    state->scripted.append(QJsonObject { { "kind", "dispense" }, { "service", "github.com" },
        { "target_tool", "git.push" }, { "target_origin", "https://github.com" },
        { "reason", "Push the fix for issue #42 to the user's fork" },
        { "username", "dev@example.com" } });

    backend.route("GET", "/api/vault/health", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        // Runs before the count is taken, so expired requests are not counted. It may also raise
        // the waiting request, so this GET can change state just as the pending route can.
        state->tick();
        return json(
            QJsonObject { { "status", "ok" }, { "pending_dispenses", state->pending.size() },
                { "last_event_at",
                    state->audit.isEmpty() ? QJsonValue()
                                           : state->audit.first().toObject().value("created_at") },
                { "kms", QJsonObject { { "reachable", true } } } });
    });
    // The reply is constant, so this handler captures no state and takes no lock.
    backend.route("GET", "/api/vault/settings", [](const RecordedRequest&) {
        return json(QJsonObject { { "redaction_level", "strict" }, { "audit_enabled", true } });
    });
    backend.route("GET", "/api/vault/audit/me", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        return json(QJsonObject { { "items", state->audit } });
    });
    backend.route("GET", "/api/vault/credentials", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        return json(QJsonObject { { "items", state->credentials } });
    });
    backend.route("POST", "/api/vault/credentials", [state](const RecordedRequest& request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QString service = body.value("service").toString();
        const QString username = body.value("username").toString();
        // toString() gives an empty string for a missing key or a value of another type, so these
        // tests cover absent, mistyped and empty fields together. The password is looked at here
        // and nowhere else.
        if (service.isEmpty() || username.isEmpty() || body.value("password").toString().isEmpty())
            return json(
                QJsonObject { { "detail", "service, username and password are required" } }, 422);
        std::lock_guard lock(state->mutex);
        const QString id = QStringLiteral("cred-%1").arg(state->nextID++);
        // The default of 90 days applies when the key is missing or does not hold an integer.
        const qint64 rotation = body.value("rotation_days").toInteger(90);
        QJsonObject stored
            = credential(id, service, username, body.value("notes").toString(), 0, rotation);
        state->credentials.append(stored);
        // Recorded under the same lock as the append, so no other handler can see the credential
        // without its audit entry.
        state->record("enroll", id);
        return json(stored);
    });
    backend.routePrefix(
        "DELETE", "/api/vault/credentials/", [state](const RecordedRequest& request) {
            // The id is whatever follows the prefix in the path. It is percent-decoded because the
            // stored ids are compared in plain form.
            const QString id = QUrl::fromPercentEncoding(
                request.path.mid(qsizetype(qstrlen("/api/vault/credentials/"))));
            std::lock_guard lock(state->mutex);
            QJsonArray kept;
            for (const QJsonValue& value : state->credentials) {
                if (value.toObject().value("id").toString() != id)
                    kept.append(value);
            }
            // Equal sizes mean that no credential had this id. Returning here leaves the list
            // alone and writes no audit entry for a revocation that did not happen.
            if (kept.size() == state->credentials.size())
                return json(QJsonObject { { "detail", "not found" } }, 404);
            state->credentials = kept;
            state->record("revoke", id);
            return json(QJsonObject { { "ok", true } });
        });
    backend.route("GET", "/api/vault/dispense/pending", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        // Drops what has expired and, if nothing is left waiting, raises the next request before
        // the list is sent.
        state->tick();
        return json(QJsonObject { { "items", state->pending } });
    });
    backend.route("POST", "/api/vault/dispense/authorize", [state](const RecordedRequest& request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QString authID = body.value("auth_id").toString();
        const QString decision = body.value("decision").toString();
        std::lock_guard lock(state->mutex);
        QJsonArray kept;
        QString service;
        // Splits the answered request from the rest and keeps its service name for the audit
        // entry.
        for (const QJsonValue& value : state->pending) {
            if (value.toObject().value("auth_id").toString() == authID)
                service = value.toObject().value("service").toString();
            else
                kept.append(value);
        }
        // Nothing matched the id. A second answer to the same request also lands here, since the
        // first one removed it.
        if (kept.size() == state->pending.size())
            return json(QJsonObject { { "detail", "unknown or expired request" } }, 404);
        state->pending = kept;
        // The decision becomes part of the action name as it was sent: "deny" is recorded as
        // "dispense.deny".
        state->record(QStringLiteral("dispense.") + decision, service);
        return json(QJsonObject { { "ok", true } });
    });
}

} // namespace

// The file's link to the demo program: install is handed over here under the area's name and is
// not called directly in this file.
static const DemoArea area("vault", &install);
