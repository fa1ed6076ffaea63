/*
 * Plays the operation tables and supplies their small helpers for answers, JSON texts and accept
 * lists. For each row the loop queues one answer on a new fake transport, awaits the row's call
 * and compares the outcome text. Only then does it read what the transport recorded, since nothing
 * is recorded before the call has run.
 */
#include "ExchangeTable.h"

#include "API/Generated/ClientError.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace GeneratedOperationsTest {

const QByteArray validation = R"({"detail": [{"loc": ["path", "id"], "msg": "m", "type": "t"}]})";

FakeTransport::Answer json(int status, const QByteArray& body, const QByteArray& type)
{
    return FakeTransport::json(status, body, type);
}

FakeTransport::Answer bodiless(int status, const QByteArray& type)
{
    FakeTransport::Answer answer = FakeTransport::json(status, {}, type);
    // The builder was handed an empty body; the reset turns that into no body.
    answer.body.reset();
    return answer;
}

QList<Vorix::OpenAPI::AcceptEntry> acceptSpelledOut(
    const QList<Vorix::OpenAPI::AcceptEntry>& entries)
{
    QList<Vorix::OpenAPI::AcceptEntry> spelledOut;
    for (const Vorix::OpenAPI::AcceptEntry& entry : entries)
        spelledOut.append(
            { Vorix::OpenAPI::AcceptableContentType::other(entry.contentType.rawValue()),
                entry.quality });
    return spelledOut;
}

QJsonObject object(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

QByteArray readAll(const std::shared_ptr<Vorix::OpenAPI::HttpBody>& body)
{
    return body ? GeneratedClientTest::await(body->collect()) : QByteArray();
}

void run(const std::vector<Exchange>& table)
{
    for (const Exchange& row : table) {
        SCOPED_TRACE(row.what);
        auto transport = std::make_shared<FakeTransport>();
        // Rows state their targets without the /base of this URL.
        VorixAPI::Client client(QUrl(QStringLiteral("https://backend.test/base")),
            Vorix::OpenAPI::Configuration(), transport, {});
        transport->setAnswers({ row.answer });

        QString outcome;
        // Only a ClientError counts as "throws"; another exception leaves the loop, and later rows
        // do not run.
        try {
            outcome = GeneratedClientTest::await(row.call(client));
        } catch (const Vorix::OpenAPI::ClientError&) {
            outcome = QStringLiteral("throws");
        }
        EXPECT_EQ(outcome.toStdString(), row.outcome.toStdString());

        if (row.method.isEmpty()) {
            EXPECT_TRUE(transport->sent().isEmpty());
            continue;
        }
        // A failed ASSERT returns from the whole function, which keeps first() off an empty list.
        ASSERT_EQ(transport->sent().size(), 1);
        const FakeTransport::Sent& sent = transport->sent().first();
        EXPECT_EQ(sent.request.method.toStdString(), row.method.toStdString());
        EXPECT_EQ(sent.request.path.toStdString(), row.target.toStdString());
        EXPECT_EQ(sent.request.headerFields.value("Accept"), row.accept);
        if (!row.body) {
            EXPECT_FALSE(sent.body.has_value());
            EXPECT_FALSE(sent.request.headerFields.contains("Content-Type"));
            continue;
        }
        ASSERT_TRUE(sent.body.has_value());
        EXPECT_EQ(sent.request.headerFields.value("Content-Type"),
            QByteArray("application/json; charset=utf-8"));
        const QJsonDocument document = QJsonDocument::fromJson(*sent.body);
        // A document's root is an array or an object, so it is lifted into a QJsonValue before it
        // can be compared with the row's.
        const QJsonValue value
            = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        EXPECT_EQ(value, *row.body);
    }
}

} // namespace GeneratedOperationsTest
