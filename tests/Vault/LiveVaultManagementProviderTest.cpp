/*
 * Runs the vault provider against a test backend and checks both directions: the requests it sends
 * and what it makes of the replies. A test first routes a reply, then awaits the provider's task,
 * then looks at the result or at the recorded requests. The backend is one shared object, so it is
 * reset before each test, and again inside a test where an earlier record would be read instead of
 * the new one. Failures arrive as error values in the awaited result.
 */
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/VaultManagementError.h"

#include "support/AwaitResult.h"
#include "support/TestBackend.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using VorixTest::awaitResult;
using VorixTest::BackendReply;
using VorixTest::TestBackend;

namespace {

// A void task as a task with a value, for awaitResult.
QCoro::Task<bool> finished(QCoro::Task<void> task)
{
    // An exception from the inner task passes through this co_await, so awaitResult still sees the
    // failure.
    co_await std::move(task);
    co_return true;
}

class LiveVaultManagementProviderTest : public ::testing::Test
{
protected:
    void SetUp() override { backend().reset(); }
    static TestBackend& backend() { return TestBackend::shared(); }
    // Each call makes a temporary provider that lives to the end of the full expression. Keep the
    // call inside awaitResult(...): a task stored first and awaited later would outlive its
    // provider.
    static LiveVaultManagementProvider provider()
    {
        return LiveVaultManagementProvider(Vorix::VorixURLSessionAPI(backend().baseUrl()));
    }
    // Reads the first request recorded for the path, so a test that posts twice must reset in
    // between.
    static QJsonObject sentBody(const QByteArray& path)
    {
        return QJsonDocument::fromJson(backend().requests(path).value(0).body).object();
    }
};

} // namespace

TEST_F(LiveVaultManagementProviderTest, CredentialListQueryIsEncodedAsOneValue)
{
    // A missing and an empty service both send no query at all. In the last case "&" and "=" are
    // escaped, so the value cannot add a parameter of its own.
    const struct
    {
        std::optional<QString> service;
        QByteArray target;
    } cases[] = {
        { std::nullopt, "/api/vault/credentials" },
        { QString(), "/api/vault/credentials" },
        { QStringLiteral("my service"), "/api/vault/credentials?service=my%20service" },
        { QStringLiteral("a&x=y"), "/api/vault/credentials?service=a%26x%3Dy" },
    };
    for (const auto& c : cases) {
        // Without this, value(0) below would still be the first case's request.
        backend().reset();
        // The middle element has a numeric id and no other members. It is skipped without failing
        // the list, so two remain and "b" moves up to index 1.
        backend().route("GET", "/api/vault/credentials",
            BackendReply::json(R"([{"id":"a","service":"s","username":"u"},{"id":1},
                {"id":"b","service":"s2","username":"u2"}])"));
        const auto listed = awaitResult(provider().listCredentials(c.service));
        ASSERT_FALSE(listed.failed()) << VorixTest::describe(listed.error).toStdString();
        ASSERT_EQ(listed.value->size(), 2);
        EXPECT_EQ(listed.value->at(1).id, "b");
        EXPECT_EQ(backend().requests().value(0).target, c.target);
    }
}

TEST_F(LiveVaultManagementProviderTest, AuditAndPendingListsComeFromTheirMembers)
{
    // An "items" array wins even when empty; one of another type gives way to "events". An
    // "events" list holding a non-object gives way to "audit", where an entry without an id is
    // dropped.
    const struct
    {
        const char* body;
        QStringList ids;
    } audits[] = {
        { R"({"items":[],"events":[{"id":"e1"}]})", {} },
        { R"({"items":"x","events":[{"id":"e1"},{"id":"e2"}]})", { "e1", "e2" } },
        { R"({"events":["x"],"audit":[{"id":"a1"},{"event":"no id"}]})", { "a1" } },
        { R"({})", {} },
    };
    for (const auto& c : audits) {
        // There is no reset between cases, so routing the path again has to replace the earlier
        // reply.
        backend().route("GET", "/api/vault/audit/me", BackendReply::json(c.body));
        const auto entries = awaitResult(provider().fetchAudit());
        QStringList ids;
        for (const VaultAuditEntry& entry : *entries.value)
            ids.append(entry.id);
        EXPECT_EQ(ids, c.ids) << c.body;
    }
    // Only "items" is read here: a bare array or "prompts" gives an empty list. An empty auth_id
    // drops its entry, so the first case keeps two of three.
    const struct
    {
        const char* body;
        qsizetype count;
    } pending[] = {
        { R"({"items":[{"auth_id":"p1"},{"auth_id":""},{"auth_id":"p2","kind":"mint"}]})", 2 },
        { R"([{"auth_id":"p1"}])", 0 },
        { R"({"prompts":[{"auth_id":"p1"}]})", 0 },
    };
    for (const auto& c : pending) {
        backend().route("GET", "/api/vault/dispense/pending", BackendReply::json(c.body));
        EXPECT_EQ(awaitResult(provider().fetchPendingDispenses()).value->size(), c.count) << c.body;
    }
    backend().route("GET", "/api/vault/health", BackendReply::json("[1]"));
    // A health reply of the wrong shape reads as a default summary, not as an error.
    EXPECT_EQ(*awaitResult(provider().fetchHealth()).value, VaultHealthSummary {});
}

TEST_F(LiveVaultManagementProviderTest, EnrolmentSendsOnlyGivenMembersAndChecksTheReply)
{
    backend().route("POST", "/api/vault/credentials",
        BackendReply::json(R"({"id":"c1","service":"s","username":"u"})"));
    const auto stored = awaitResult(provider().enrollCredential(
        QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("pw"), QString(), std::nullopt));
    EXPECT_EQ(stored.value->id, "c1");
    // Whole objects are compared, so a null or empty "notes" or "rotation_days" sent along would
    // fail the test.
    EXPECT_EQ(sentBody("/api/vault/credentials"),
        QJsonDocument::fromJson(R"({"service":"s","username":"u","password":"pw"})").object());

    backend().reset();
    // The request succeeds but the reply has no id, and that alone makes it malformed.
    backend().route("POST", "/api/vault/credentials", BackendReply::json(R"({"service":"s"})"));
    const auto malformed = awaitResult(provider().enrollCredential(
        QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("pw"), QStringLiteral("n"), 30));
    const auto error = malformed.errorAs<VaultManagementError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "POST /api/vault/credentials returned an unrecognized payload");
    EXPECT_EQ(Vorix::plainDescription(malformed.error),
        R"(malformedResponse("POST /api/vault/credentials returned an unrecognized payload"))");
    EXPECT_EQ(sentBody("/api/vault/credentials").value("rotation_days").toInteger(), 30);
    EXPECT_EQ(sentBody("/api/vault/credentials").value("notes").toString(), "n");
}

TEST_F(LiveVaultManagementProviderTest, DecisionAndRevocationRequests)
{
    backend().route("POST", "/api/vault/dispense/authorize", BackendReply::json("{}"));
    // The absent third argument must leave no member in the body, as the comparison below shows.
    ASSERT_FALSE(awaitResult(finished(provider().authorizeDispense(
                                 QStringLiteral("p1"), QStringLiteral("deny"), std::nullopt)))
                     .failed());
    EXPECT_EQ(sentBody("/api/vault/dispense/authorize"),
        QJsonDocument::fromJson(R"({"auth_id":"p1","decision":"deny"})").object());

    // An id from data is one path segment: a slash cannot reach another endpoint.
    backend().routePrefix("DELETE", "/api/vault/credentials/",
        [](const VorixTest::RecordedRequest&) { return BackendReply::json("{}"); });
    ASSERT_FALSE(
        awaitResult(finished(provider().revokeCredential(QStringLiteral("a/b")))).failed());
    EXPECT_EQ(backend().requests().last().target, "/api/vault/credentials/a%2Fb");
    // Escaping cannot help here, as dots stay as they are and ".." would name the parent path; the
    // call has to fail.
    EXPECT_TRUE(awaitResult(finished(provider().revokeCredential(QStringLiteral("..")))).failed());

    backend().route("GET", "/api/vault/settings", BackendReply::json("{}", 500));
    // The description keeps both the status and the body of the reply.
    EXPECT_EQ(Vorix::plainDescription(awaitResult(provider().fetchSettings()).error),
        R"(unexpectedAuthResponse("HTTP 500 {}"))");
}
