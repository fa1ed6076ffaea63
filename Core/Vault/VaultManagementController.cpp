/*
 * Holds the vault's state and changes it through coroutines that call the provider and publish the
 * outcome through setters, which signal only real changes. Those coroutines copy the provider
 * pointer before they wait and check a QPointer to the controller afterwards, because the
 * controller may be destroyed meanwhile. New requests enter the queue from a poll or a pushed
 * event through admit, which consults the set of resolved ids. Deciding or dismissing a request
 * adds its id to that set, and a decision that fails to be sent takes it out again.
 */
#include "VaultManagementController.h"

#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Vault/VaultManagementError.h"
#include "Core/Vault/VaultManagementProviding.h"
#include "Core/Vault/VaultRefreshRead.h"

#include "Support/AsyncKit.h"
#include "Support/BackendReachability.h"
#include "Support/Logging.h"
#include "Support/SecretRedaction.h"
#include "Support/VorixError.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <exception>

using VaultRefreshRead::take;

namespace {

QString trimmed(const QString& text) { return text.trimmed(); }

// What the user reads of a failed action: plain words, never the service's answer (which may
// echo what it was sent, the password included). The technical text goes to the log; of an action
// that sent a secret, without the service's answer.
UserErrorMessage reportedFailure(
    const char* action, const std::exception_ptr& failure, const QString& secret = QString())
{
    qCWarning(lcCore).noquote() << action << "failed:"
                                << (secret.isEmpty() ? Vorix::plainDescription(failure)
                                                     : SecretRedaction::failureWithoutAnswer(
                                                         failure, secret));
    return UserErrorText::explain(failure);
}

} // namespace

VaultManagementController::VaultManagementController(
    std::shared_ptr<VaultManagementProviding> provider, std::optional<QString> scopeBaseURL,
    std::optional<QString> scopeSlotID, QObject* parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_scopeBaseURL(std::move(scopeBaseURL))
    , m_scopeSlotID(std::move(scopeSlotID))
{
    // Without a provider refresh would return at once, so there is no point in listening for the
    // backend.
    if (!m_provider)
        return;
    // A vault shown before an outage is read again as soon as the backend is back, so its health
    // and any load failure are current again.
    connect(Vorix::BackendReachability::instance(), &Vorix::BackendReachability::answeredAgain,
        this, [this] {
            // With neither a health summary nor an error there is nothing shown yet that an outage
            // could have made stale.
            if (!m_health && !m_lastError)
                return;
            Vorix::startDetached(
                this,
                [self = QPointer<VaultManagementController>(this)]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->refresh();
                },
                QStringLiteral("vault refresh after an outage"));
        });
}

VaultManagementController::~VaultManagementController() = default;

VaultManagementController* VaultManagementController::preview(QObject* parent)
{
    auto* controller = new VaultManagementController(
        nullptr, QStringLiteral("http://127.0.0.1:8787"), QStringLiteral("a"), parent);
    controller->m_health = VaultHealthSummary { QStringLiteral("ok"), 0, std::nullopt, true };
    controller->m_settings = VaultSettingsSummary { QStringLiteral("strict"), true };
    VaultCredential credential;
    credential.id = QStringLiteral("cred-x");
    credential.service = QStringLiteral("github.com");
    credential.username = QStringLiteral("dev@example.com");
    credential.rotationDueAt = QDateTime::currentDateTimeUtc().addDays(60);
    controller->m_credentials = { credential };
    controller->m_auditEntries = { VaultAuditEntry { QStringLiteral("evt1"),
        QStringLiteral("enroll"), QStringLiteral("cred-x"), std::nullopt, std::nullopt } };
    return controller;
}

std::optional<QString> VaultManagementController::scopeBaseURLLabel() const
{
    if (!m_scopeBaseURL)
        return std::nullopt;
    const QString text = trimmed(*m_scopeBaseURL);
    if (text.isEmpty())
        return std::nullopt;
    // Strict mode makes malformed text invalid instead of repairing it, so such a label shows what
    // was configured.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return text;
    // "localhost:8787" ends here: it parses with "localhost" as the scheme and without a host, so
    // the text is shown as it is.
    if (url.host().isEmpty())
        return text;
    if (url.port() >= 0)
        return url.host() + u':' + QString::number(url.port());
    return url.host();
}

std::optional<QString> VaultManagementController::scopeSlotLabel() const
{
    if (!m_scopeSlotID)
        return std::nullopt;
    const QString text = trimmed(*m_scopeSlotID);
    if (text.isEmpty())
        return std::nullopt;
    return text.toUpper();
}

void VaultManagementController::setClock(Clock clock) { m_clock = std::move(clock); }

void VaultManagementController::setSleeper(Sleeper sleeper) { m_sleeper = std::move(sleeper); }

QDateTime VaultManagementController::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QCoro::Task<void> VaultManagementController::refresh()
{
    // The local copy keeps the provider alive until the calls below have ended, even if the
    // controller and its own reference go away first.
    const std::shared_ptr<VaultManagementProviding> provider = m_provider;
    if (!provider)
        co_return;
    QPointer<VaultManagementController> self(this);
    setLoading(true);

    // One token serves the four reads, so a failure of one can cancel the others. A QCoro task
    // starts running when it is created, which puts the four requests on their way before the
    // first wait.
    const Vorix::CancelToken cancel;
    QCoro::Task<VaultHealthSummary> healthTask = provider->fetchHealth(cancel);
    QCoro::Task<VaultSettingsSummary> settingsTask = provider->fetchSettings(cancel);
    QCoro::Task<QList<VaultAuditEntry>> auditTask = provider->fetchAudit(cancel);
    QCoro::Task<QList<VaultCredential>> credentialsTask
        = provider->listCredentials(std::nullopt, cancel);

    std::exception_ptr failure;
    std::optional<VaultHealthSummary> health = co_await take(healthTask, failure, cancel);
    // A result is published as soon as it is there. When the controller is gone the remaining
    // tasks are still awaited, but their results are dropped.
    if (self && health)
        setHealth(*health);
    std::optional<VaultSettingsSummary> settings = co_await take(settingsTask, failure, cancel);
    if (self && settings)
        setSettings(*settings);
    std::optional<QList<VaultAuditEntry>> audit = co_await take(auditTask, failure, cancel);
    if (self && audit)
        setAuditEntries(*audit);
    std::optional<QList<VaultCredential>> credentials
        = co_await take(credentialsTask, failure, cancel);
    if (!self)
        co_return;
    if (credentials)
        setCredentials(*credentials);

    // Parts read before a failure have already been published, so after one the views may mix new
    // and old content; the flag tells them so.
    setOutOfDate(bool(failure));
    if (failure) {
        // What the user reads: plain words for a lost connection or a refusal, never the
        // transport's own text.
        setLastError(UserErrorText::explain(failure));
    } else if (health->kmsReachable) {
        // Also clears an error left by an earlier action. Reading health here relies on a failure
        // being recorded whenever it could not be read.
        setLastError(std::nullopt);
    } else {
        // Nothing failed to load, so the content is current, yet the user is told that the vault
        // cannot work fully.
        setLastError(UserErrorMessage::keyed(VorixL10n::Key::vaultDegraded));
    }
    setLoading(false);
}

QCoro::Task<bool> VaultManagementController::enroll(QString service, QString username,
    QString password, std::optional<QString> notes, std::optional<qint64> rotationDays)
{
    const std::shared_ptr<VaultManagementProviding> provider = m_provider;
    if (!provider)
        co_return false;
    QPointer<VaultManagementController> self(this);
    std::optional<VaultCredential> stored;
    std::exception_ptr failure;
    try {
        stored
            = co_await provider->enrollCredential(service, username, password, notes, rotationDays);
    } catch (...) {
        // The exception is only kept here; reporting it uses members, which must wait until the
        // controller is known to exist.
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        setLastError(reportedFailure("vault enrolment", failure, password));
        co_return false;
    }
    // The list is copied after the wait, so changes made by a refresh in the meantime are kept.
    QList<VaultCredential> next = m_credentials;
    next.append(*stored);
    // An undated credential counts as created now, so it goes after everything created before;
    // "now" is taken once, which keeps the order consistent for the sort.
    const QDateTime moment = now();
    // With credentials created in January and March and an undated one, the order becomes January,
    // March, undated. Several undated ones compare equal and keep their order, because the sort is
    // stable.
    std::stable_sort(
        next.begin(), next.end(), [&](const VaultCredential& a, const VaultCredential& b) {
            return a.createdAt.value_or(moment) < b.createdAt.value_or(moment);
        });
    setCredentials(std::move(next));
    setLastError(std::nullopt);
    co_return true;
}

QCoro::Task<bool> VaultManagementController::revoke(QString id)
{
    const std::shared_ptr<VaultManagementProviding> provider = m_provider;
    if (!provider)
        co_return false;
    if (m_revoking.contains(id))
        co_return true;
    // Marked before the request goes out, so a second call made during the wait finds the id and
    // returns early.
    m_revoking.insert(id);
    Q_EMIT revokingChanged();
    QPointer<VaultManagementController> self(this);
    std::exception_ptr failure;
    try {
        co_await provider->revokeCredential(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    // The mark goes on failure as well as on success; otherwise a failed revocation could not be
    // tried again.
    m_revoking.remove(id);
    Q_EMIT revokingChanged();
    if (failure) {
        setLastError(reportedFailure("vault revoke", failure));
        co_return false;
    }
    // Taken after the wait, like in enroll, so only this credential is removed from whatever the
    // list holds by then.
    QList<VaultCredential> next = m_credentials;
    next.removeIf([&](const VaultCredential& credential) { return credential.id == id; });
    setCredentials(std::move(next));
    setLastError(std::nullopt);
    co_return true;
}

QCoro::Task<bool> VaultManagementController::authorizeDispense(
    QString authID, QString decision, std::optional<qint64> trustWindowSeconds)
{
    const std::shared_ptr<VaultManagementProviding> provider = m_provider;
    if (!provider)
        co_return false;
    QPointer<VaultManagementController> self(this);
    // The request leaves the queue before the outcome is known, so a copy is needed to put it back
    // after a failure. An id that is not waiting is still posted, but then there is nothing to
    // restore.
    std::optional<VaultDispensePrompt> remembered;
    for (const VaultDispensePrompt& prompt : m_pendingDispenses) {
        if (prompt.id == authID) {
            remembered = prompt;
            break;
        }
    }
    // Resolved before the request goes out, so a poll answering meanwhile cannot bring it back.
    m_resolvedAuthIDs.insert(authID);
    QList<VaultDispensePrompt> without = m_pendingDispenses;
    // removeIf returns how many entries it removed; with 0 the queue is left alone.
    if (without.removeIf([&](const VaultDispensePrompt& prompt) { return prompt.id == authID; }))
        setPendingDispenses(std::move(without));

    std::exception_ptr failure;
    try {
        co_await provider->authorizeDispense(authID, decision, trustWindowSeconds);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (!failure) {
        // An earlier attempt may have failed. The id stays in the resolved set, which keeps later
        // polls from queueing it again.
        m_failedAuthIDs.remove(authID);
        setLastError(std::nullopt);
        co_return true;
    }
    // Without this, admit would go on refusing the id. The failed mark lets canDismiss offer a way
    // out even if the request has not expired.
    m_resolvedAuthIDs.remove(authID);
    m_failedAuthIDs.insert(authID);
    if (remembered) {
        // Checked against the current queue, since the request must not be listed twice if its id
        // is already back.
        const bool stillPending
            = std::any_of(m_pendingDispenses.cbegin(), m_pendingDispenses.cend(),
                [&](const VaultDispensePrompt& prompt) { return prompt.id == authID; });
        if (!stillPending) {
            QList<VaultDispensePrompt> next = m_pendingDispenses;
            next.append(*remembered);
            setPendingDispenses(std::move(next));
        }
    }
    setLastError(reportedFailure("vault dispense decision", failure));
    co_return false;
}

// Works on the caller's list instead of the member, so a poll can add several requests to one copy
// and publish them with a single signal. Only ids are compared: a request that is already waiting
// keeps its old content even if the new one differs.
bool VaultManagementController::admit(
    QList<VaultDispensePrompt>& queue, const VaultDispensePrompt& prompt) const
{
    if (m_resolvedAuthIDs.contains(prompt.id) || prompt.isExpired(now()))
        return false;
    const bool pending = std::any_of(queue.cbegin(), queue.cend(),
        [&](const VaultDispensePrompt& waiting) { return waiting.id == prompt.id; });
    if (pending)
        return false;
    queue.append(prompt);
    return true;
}

void VaultManagementController::enqueuePrompt(const VaultDispensePrompt& prompt)
{
    QList<VaultDispensePrompt> next = m_pendingDispenses;
    if (admit(next, prompt))
        setPendingDispenses(std::move(next));
}

bool VaultManagementController::canDismiss(const VaultDispensePrompt& prompt) const
{
    return prompt.isExpired(now()) || m_failedAuthIDs.contains(prompt.id);
}

void VaultManagementController::dismissPrompt(const QString& authID)
{
    // Recorded even if the id is not in the queue, so a later poll or event cannot add it. The
    // failed mark has served its purpose once the request is gone.
    m_resolvedAuthIDs.insert(authID);
    m_failedAuthIDs.remove(authID);
    QList<VaultDispensePrompt> next = m_pendingDispenses;
    if (next.removeIf([&](const VaultDispensePrompt& prompt) { return prompt.id == authID; }))
        setPendingDispenses(std::move(next));
}

QCoro::Task<void> VaultManagementController::pollOnce(Vorix::CancelToken cancel)
{
    const std::shared_ptr<VaultManagementProviding> provider = m_provider;
    if (!provider)
        co_return;
    QPointer<VaultManagementController> self(this);
    QList<VaultDispensePrompt> fetched;
    bool ok = true;
    try {
        fetched = co_await provider->fetchPendingDispenses(cancel);
    } catch (...) {
        // A poll failure is invisible: the next poll simply tries again.
        ok = false;
    }
    // An answer that arrives after cancellation is dropped, so a poll that has been replaced no
    // longer touches the queue.
    if (!self || cancel.isCancelled())
        co_return;
    QList<VaultDispensePrompt> next = m_pendingDispenses;
    const QDateTime moment = now();
    // Expired requests are removed even when the fetch failed, so a backend that is out of reach
    // does not leave them waiting.
    bool changed = next.removeIf([&](const VaultDispensePrompt& prompt) {
        return prompt.isExpired(moment);
    }) > 0;
    if (ok) {
        // admit stands left of the "or" so that it runs for each request. The other way round, the
        // first one added would make changed true and the rest would be skipped.
        for (const VaultDispensePrompt& prompt : fetched)
            changed = admit(next, prompt) || changed;
    }
    if (changed)
        setPendingDispenses(std::move(next));
}

QCoro::Task<void> VaultManagementController::runPendingDispensePoller(
    std::chrono::milliseconds interval, Vorix::CancelToken cancel)
{
    if (!m_provider)
        co_return;
    QPointer<VaultManagementController> self(this);
    // An interval of 100 ms becomes 250 ms; one of 2000 ms stays as it is.
    const std::chrono::milliseconds delay = std::max(interval, minimumPollInterval);
    // Copied once, so the wait does not depend on the controller staying alive. A sleeper set
    // later takes effect only for a poller started after that.
    const Sleeper sleeper = m_sleeper ? m_sleeper : Sleeper(&Vorix::sleepFor);
    while (self && !cancel.isCancelled()) {
        co_await self->pollOnce(cancel);
        // Either may have changed during the poll; leaving here avoids starting another wait.
        if (!self || cancel.isCancelled())
            co_return;
        try {
            // Cancelling the token ends the wait with an exception, so a cancelled poller stops
            // without sitting out its interval. Any other exception from the sleeper ends the loop
            // too.
            co_await sleeper(delay, cancel);
        } catch (...) {
            co_return;
        }
    }
}

// Like the setters below, does nothing for an equal value, so a refresh that brings the same
// content causes no signal. The member is assigned before the signal goes out, because slots
// connected directly read it during the emit.
void VaultManagementController::setCredentials(QList<VaultCredential> credentials)
{
    if (credentials == m_credentials)
        return;
    m_credentials = std::move(credentials);
    Q_EMIT credentialsChanged();
}

void VaultManagementController::setAuditEntries(QList<VaultAuditEntry> entries)
{
    if (entries == m_auditEntries)
        return;
    m_auditEntries = std::move(entries);
    Q_EMIT auditEntriesChanged();
}

void VaultManagementController::setHealth(VaultHealthSummary health)
{
    // An empty optional equals no summary, so the first one is published even if it holds nothing
    // but defaults.
    if (m_health == health)
        return;
    m_health = std::move(health);
    Q_EMIT healthChanged();
}

void VaultManagementController::setSettings(VaultSettingsSummary settings)
{
    if (m_settings == settings)
        return;
    m_settings = std::move(settings);
    Q_EMIT settingsChanged();
}

void VaultManagementController::setPendingDispenses(QList<VaultDispensePrompt> prompts)
{
    // The comparison covers order and every field, so a request that moves to the end of the queue
    // counts as a change.
    if (prompts == m_pendingDispenses)
        return;
    m_pendingDispenses = std::move(prompts);
    Q_EMIT pendingDispensesChanged();
}

void VaultManagementController::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void VaultManagementController::setOutOfDate(bool outOfDate)
{
    if (outOfDate == m_isOutOfDate)
        return;
    m_isOutOfDate = outOfDate;
    Q_EMIT isOutOfDateChanged();
}

void VaultManagementController::setLastError(std::optional<UserErrorMessage> error)
{
    // The same failure twice in a row signals once, and clearing an error that is not set signals
    // nothing.
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}
