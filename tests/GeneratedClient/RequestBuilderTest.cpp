/*
 * Checks how a generated client turns an operation descriptor and typed arguments into the exact
 * text of a request, and how content types are parsed, compared and chosen. The request tests
 * follow one path: build a RequestBuilder from one of two shared descriptors, add values, then
 * compare the finished path, headers or body byte for byte. Nothing is sent, so a failure here
 * points at formatting alone. The last two tests need no builder and work on plain values.
 */
#include "API/Generated/ContentTypeChoice.h"
#include "API/Generated/RequestBuilder.h"
#include "Support/VorixError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Vorix;
using namespace Vorix::OpenAPI;

namespace {

// Each pair of braces in the path is a hole that one addPathParameter call fills.
const OperationDescriptor pathOperation { "op", "GET", "/api/agent/sessions/{}/messages", {} };
const OperationDescriptor twoHoles { "op", "POST", "/api/x/{}/y/{}", {} };

} // namespace

TEST(RequestBuilder, EncodesPathValuesAsOneSegment)
{
    const struct
    {
        // All values go into the same single hole. A slash has to leave as %2F, or "a/b" would add
        // a path segment and reach another route. Non-ASCII text is escaped per UTF-8 byte, so one
        // é becomes the two escapes %C3%A9, while letters, digits and - _ . ~ pass unchanged.
        QString value;
        QByteArray path;
    } cases[] = {
        { QStringLiteral("abc-DEF_09.~"), "/api/agent/sessions/abc-DEF_09.~/messages" },
        { QStringLiteral("a b"), "/api/agent/sessions/a%20b/messages" },
        { QStringLiteral("a/b"), "/api/agent/sessions/a%2Fb/messages" },
        { QStringLiteral("é"), "/api/agent/sessions/%C3%A9/messages" },
        { QStringLiteral("1+1?#%"), "/api/agent/sessions/1%2B1%3F%23%25/messages" },
    };
    for (const auto& c : cases) {
        // A fresh builder per case is needed because the hole can be filled once; a second value
        // would be surplus and dropped.
        RequestBuilder builder(pathOperation, {});
        builder.addPathParameter(c.value);
        EXPECT_EQ(builder.request().path, c.path) << c.value.toStdString();
    }
}

TEST(RequestBuilder, RefusesDotSegmentsBeforeAnythingIsSent)
{
    // Escaping can't help here: dots are unreserved, and URL normalisation would fold "." or ".."
    // into a different path. An empty value would leave two slashes in a row. The exception comes
    // from adding the value, before a request is read.
    for (const QString& value : { QStringLiteral("."), QStringLiteral(".."), QString() }) {
        RequestBuilder builder(pathOperation, {});
        EXPECT_THROW(builder.addPathParameter(value), VorixError);
    }
}

TEST(RequestBuilder, FillsHolesInOrderAndDropsSurplusValues)
{
    RequestBuilder builder(twoHoles, {});
    builder.addPathParameter(QStringLiteral("a"));
    builder.addPathParameter(QStringLiteral("b"));
    // Both holes are taken by now, so "c" neither throws nor changes the path.
    builder.addPathParameter(QStringLiteral("c"));
    EXPECT_EQ(builder.request().path, "/api/x/a/y/b");
    EXPECT_EQ(builder.request().method, "POST");
}

TEST(RequestBuilder, QueryItemsInFormStyle)
{
    RequestBuilder absent(pathOperation, {});
    absent.addPathParameter(QStringLiteral("s"));
    // An absent value leaves out the name as well, and with no other item the path gets no
    // question mark.
    absent.addQueryInteger("limit", std::nullopt);
    EXPECT_EQ(absent.request().path, "/api/agent/sessions/s/messages");

    RequestBuilder builder(pathOperation, {});
    builder.addPathParameter(QStringLiteral("s"));
    builder.addQueryInteger("limit", 20);
    // A space becomes %20 and a literal plus %2B, since form decoding would read a bare plus as a
    // space.
    builder.addQueryString("query", QStringLiteral("a+b c&d=é"));
    // False is a value and is sent; only nullopt suppresses an item.
    builder.addQueryBoolean("force", false);
    builder.addQueryDouble("min", 1.0);
    // A list repeats its name once per element, in list order.
    builder.addQueryStrings("kind", QStringList { QStringLiteral("x"), QStringLiteral("y/z") });
    builder.addQueryString("missing", std::nullopt);
    EXPECT_EQ(builder.request().path,
        "/api/agent/sessions/s/messages?limit=20&query=a%2Bb%20c%26d%3D%C3%A9&force=false"
        "&min=1.0&kind=x&kind=y%2Fz");
}

TEST(RequestBuilder, DoublesReadBack)
{
    // Fixed notation keeps a decimal point, so 1.0 doesn't turn into "1". The cases sit on both
    // sides of each switch to an exponent: 1e15 is written out and 1e16 is not, 0.0001 is written
    // out and 1e-5 is not. The exponent has a sign and at least two digits.
    const struct
    {
        double value;
        QByteArray text;
    } cases[] = { { 1.0, "1.0" }, { 0.1, "0.1" }, { -2.5, "-2.5" }, { 1e16, "1e+16" },
        { 1e15, "1000000000000000.0" }, { 0.0001, "0.0001" }, { 1e-5, "1e-05" }, { 0.0, "0.0" } };
    for (const auto& c : cases)
        EXPECT_EQ(formatDouble(c.value), c.text) << c.value;
}

TEST(RequestBuilder, AcceptHeaderRendering)
{
    RequestBuilder builder(pathOperation, {});
    builder.setAccept(defaultAccept({ AcceptableContentType::json() }));
    // The lower-case name finds the same field as "Accept" below, so lookup ignores case.
    EXPECT_EQ(builder.request().headerFields.value("accept"), "application/json");
    // Weights count thousandths: 500 is rendered as q=0.500, and 1000, the full weight, gets no
    // suffix. Entries keep the list's order and aren't sorted by weight.
    builder.setAccept({ { AcceptableContentType::json(), 500 },
        { AcceptableContentType::other(QStringLiteral("text/plain")), 1000 } });
    // The second setAccept replaced the first value instead of adding another field.
    EXPECT_EQ(builder.request().headerFields.count("Accept"), 1);
    EXPECT_EQ(
        builder.request().headerFields.value("Accept"), "application/json; q=0.500, text/plain");
    builder.setAccept(
        { { AcceptableContentType::json(), 500 }, { AcceptableContentType::json(), 1000 } });
    EXPECT_EQ(builder.request().headerFields.value("Accept"),
        "application/json; q=0.500, application/json");
}

TEST(RequestBuilder, JsonBodyIsSortedAndTyped)
{
    RequestBuilder builder(twoHoles, {});
    QJsonObject body { { QStringLiteral("zeta"), 1 },
        { QStringLiteral("url"), QStringLiteral("a/b") }, { QStringLiteral("alpha"), true } };
    builder.setJsonBody(body);
    const QByteArray bytes = *builder.body();
    EXPECT_EQ(
        builder.request().headerFields.value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(
        builder.request().headerFields.value("Content-Length"), QByteArray::number(bytes.size()));
    EXPECT_LT(bytes.indexOf("alpha"), bytes.indexOf("url"));
    EXPECT_LT(bytes.indexOf("url"), bytes.indexOf("zeta"));
    // The writer escapes the slash inside strings; parsing undoes that, so the round trip below
    // still gives an equal object.
    EXPECT_TRUE(bytes.contains("a\\/b"));
    EXPECT_EQ(QJsonDocument::fromJson(bytes).object(), body);

    RequestBuilder bodiless(twoHoles, {});
    EXPECT_FALSE(bodiless.body().has_value());
    EXPECT_FALSE(bodiless.request().headerFields.contains("Content-Type"));
}

TEST(AcceptableContentType, ParsesAndComparesByRawValue)
{
    const QList<AcceptableContentType> all { AcceptableContentType::json() };
    const auto mixed = AcceptableContentType::fromRaw(QStringLiteral("Application/JSON"), all);
    EXPECT_EQ(mixed.kind(), AcceptableContentType::Case::json);
    const auto html = AcceptableContentType::fromRaw(QStringLiteral("text/html"), all);
    EXPECT_EQ(html.kind(), AcceptableContentType::Case::other);
    EXPECT_EQ(html.rawValue(), QStringLiteral("text/html"));
    // Equality looks at the raw text, not at which case holds it, and respects letter case. Only
    // fromRaw ignores case when it matches against the given list.
    EXPECT_EQ(AcceptableContentType::other(QStringLiteral("application/json")),
        AcceptableContentType::json());
    EXPECT_NE(AcceptableContentType::other(QStringLiteral("APPLICATION/JSON")),
        AcceptableContentType::json());
    EXPECT_EQ(AcceptableContentType::fromRaw(
                  QStringLiteral("TEXT/HTML"), { AcceptableContentType::html() })
                  .kind(),
        AcceptableContentType::Case::html);
}

TEST(ContentTypeChoice, ScoresAgainstTheDocumentedTypes)
{
    const QStringList json { QStringLiteral("application/json") };
    const struct
    {
        std::optional<QByteArray> received;
        QStringList options;
        std::optional<int> chosen;
    } cases[] = {
        { std::nullopt, json, 0 },
        { "*/*", json, 0 },
        { "application/*", json, 0 },
        { "not a type", json, 0 },
        { "application/json", json, 0 },
        { "Application/JSON; charset=utf-8", json, 0 },
        { "text/plain", json, std::nullopt },
        { "text/event-stream", json, std::nullopt },
        { "text/html", { QStringLiteral("application/json"), QStringLiteral("text/*") }, 1 },
        { "text/html", { QStringLiteral("*/*"), QStringLiteral("text/html") }, 1 },
        { "text/html; charset=utf-8",
            { QStringLiteral("text/html; charset=latin1"), QStringLiteral("text/html") }, 1 },
        { "application/json", { QStringLiteral("application/json; charset=utf-8") }, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseContentType(c.received, c.options), c.chosen)
            << c.received.value_or("<none>").toStdString();
}
