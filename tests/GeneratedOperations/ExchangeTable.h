#pragma once

#include "Await.h"
#include "FakeTransport.h"

#include "API/Generated/Client.h"
#include "API/Generated/DecodingError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

// One row of an operation table: a call of one generated operation, the answer the fake transport
// gives it, and what must have gone out and come back.
namespace GeneratedOperationsTest {

// Runs the call and yields the name of the output case it returned.
using Call = std::function<QCoro::Task<QString>(VorixAPI::Client&)>;

struct Exchange
{
    const char* what;
    Call call;
    FakeTransport::Answer answer;
    QByteArray method; // empty: nothing may be sent
    QByteArray target; // the path with its query
    std::optional<QJsonValue> body; // the JSON sent; nullopt: no body and no Content-Type
    QString outcome; // the output case, or "throws" for a client error
    QByteArray accept = "application/json"; // the Accept field sent
};

// The accept list of `entries` with every content type given as its raw text: equal to it.
QList<Vorix::OpenAPI::AcceptEntry> acceptSpelledOut(
    const QList<Vorix::OpenAPI::AcceptEntry>& entries);

// Hashes agree with ==: a value equal to `reference` hashes alike, one that differs hashes
// otherwise (a hash that leaves out a member or its case collides here).
template <typename Value> void expectHashAgrees(const Value& value, const Value& reference)
{
    EXPECT_EQ(value == reference, qHash(value) == qHash(reference));
}

// A call of one operation through its `Client` method, with an optional check of its output.
// Every call also checks the hashes of its input and output against the default values.
template <typename Input, typename Output>
Call call(QCoro::Task<Output> (VorixAPI::Client::*method)(Input),
    std::type_identity_t<Input> input = {},
    std::type_identity_t<std::function<void(const Output&)>> check = {})
{
    return [method, input, check](VorixAPI::Client& client) -> QCoro::Task<QString> {
        Input spelledOut = input;
        spelledOut.headers.accept = acceptSpelledOut(input.headers.accept);
        EXPECT_TRUE(spelledOut == input);
        EXPECT_EQ(qHash(spelledOut), qHash(input));
        expectHashAgrees(input, Input {});
        QCoro::Task<Output> task = (client.*method)(input);
        const Output output = co_await std::move(task);
        expectHashAgrees(output, Output {});
        if (check)
            check(output);
        co_return QString::fromLatin1(output.caseName());
    };
}

// An enumeration local to one operation: made from its raw value exactly, listing `raws` in
// declaration order, coded as its raw value and hashed by it. Any other text is no case.
template <typename E>
void expectClosedSet(
    std::optional<E> (*fromRaw)(QStringView), QList<E> (*allCases)(), const QStringList& raws)
{
    namespace Schemas = VorixAPI::Components::Schemas;
    QStringList listed;
    QSet<size_t> hashes;
    for (const E value : allCases()) {
        const QString raw = toRaw(value);
        SCOPED_TRACE(raw.toStdString());
        listed.append(raw);
        hashes.insert(qHash(value));
        EXPECT_EQ(fromRaw(raw), value);
        EXPECT_EQ(Schemas::encode(value), QJsonValue(raw));
        EXPECT_EQ(Schemas::decode<E>(QJsonValue(raw)), value);
        EXPECT_EQ(qHash(Schemas::decode<E>(QJsonValue(raw))), qHash(value));
        for (const QString& other : { raw.toUpper(), raw + u' ', raw.left(raw.size() - 1) }) {
            EXPECT_FALSE(fromRaw(other).has_value()) << other.toStdString();
            EXPECT_THROW(Schemas::decode<E>(QJsonValue(other)), VorixAPI::DecodingError);
        }
    }
    EXPECT_EQ(listed, raws);
    EXPECT_EQ(hashes.size(), raws.size());
}

// Runs every row against a fresh client and transport.
void run(const std::vector<Exchange>& table);

FakeTransport::Answer json(
    int status, const QByteArray& body, const QByteArray& type = "application/json");

// A documented answer that has no body at all (not even an empty one).
FakeTransport::Answer bodiless(int status, const QByteArray& type);

// A 422 body that decodes as an HTTPValidationError.
extern const QByteArray validation;

QJsonObject object(const QByteArray& text);

// The whole body of a raw-text answer, read the way a caller would.
QByteArray readAll(const std::shared_ptr<Vorix::OpenAPI::HttpBody>& body);

} // namespace GeneratedOperationsTest
