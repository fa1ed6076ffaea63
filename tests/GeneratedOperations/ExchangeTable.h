#pragma once

#include "Await.h"
#include "FakeTransport.h"

#include "API/Generated/Client.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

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

// A call of one operation through its `Client` method, with an optional check of its output.
template <typename Input, typename Output>
Call call(QCoro::Task<Output> (VorixAPI::Client::*method)(Input),
    std::type_identity_t<Input> input = {},
    std::type_identity_t<std::function<void(const Output&)>> check = {})
{
    return [method, input, check](VorixAPI::Client& client) -> QCoro::Task<QString> {
        QCoro::Task<Output> task = (client.*method)(input);
        const Output output = co_await std::move(task);
        if (check)
            check(output);
        co_return QString::fromLatin1(output.caseName());
    };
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
