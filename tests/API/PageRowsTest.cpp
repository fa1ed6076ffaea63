// A list page read row by row without building the whole document must read exactly as Qt's own
// JSON reader reads the whole: the same pages refused, the same rows kept.
#include "API/PageRows.h"

#include "Support/VorixError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using Vorix::PageRows;

namespace {

// What Qt's reader makes of `body` as a page: the rows (the first `maxRows`), the two members, or
// nothing when it is no page.
std::optional<PageRows> readWhole(const QByteArray& body, qsizetype maxRows)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An empty body is a parse error here, while a top-level array parses and is turned away by
    // isObject().
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject page = document.object();
    const QJsonValue rows = page.value(QStringLiteral("sessions"));
    // A missing member reads as undefined, so an absent list and one of the wrong type end in the
    // same refusal.
    if (!rows.isArray())
        return std::nullopt;
    PageRows whole;
    for (const QJsonValue& row : rows.toArray()) {
        // Checked before the row limit, so a row that is no object refuses the page even when it
        // lies past the rows kept.
        if (!row.isObject())
            return std::nullopt;
        // A negative maxRows keeps all rows; 0 keeps none, though the loop still checks each of
        // them.
        if (maxRows < 0 || whole.rows.size() < maxRows)
            whole.rows.append(row.toObject());
    }
    if (page.contains(QStringLiteral("cursor")))
        whole.cursor = page.value(QStringLiteral("cursor"));
    if (page.contains(QStringLiteral("has_more")))
        whole.hasMore = page.value(QStringLiteral("has_more"));
    return whole;
}

// Turns a thrown VorixError into the empty result readWhole gives, so the two can be compared.
// `why` is written only on a refusal; an exception of another type passes through and fails the
// test.
std::optional<PageRows> readByRows(const QByteArray& body, qsizetype maxRows, QString* why)
{
    try {
        return PageRows::read(
            body, QStringLiteral("sessions"), QStringLiteral("sessions"), maxRows);
    } catch (const Vorix::VorixError& error) {
        *why = error.description();
        return std::nullopt;
    }
}

void expectSameReading(const QByteArray& body, qsizetype maxRows)
{
    const std::optional<PageRows> whole = readWhole(body, maxRows);
    QString why;
    const std::optional<PageRows> byRows = readByRows(body, maxRows, &why);
    // The edited bodies can hold control bytes and broken UTF-8, so the message percent-encodes
    // all but the punctuation that shows the JSON's shape.
    ASSERT_EQ(whole.has_value(), byRows.has_value())
        << why.toStdString() << "\n"
        << body.toPercentEncoding(" {}[]\":,\\").toStdString();
    // Past the assertion both readers agree, so an empty `whole` means both refused and there are
    // no fields to compare.
    if (!whole)
        return;
    EXPECT_EQ(whole->rows, byRows->rows) << body.toStdString();
    EXPECT_EQ(whole->cursor, byRows->cursor) << body.toStdString();
    EXPECT_EQ(whole->hasMore, byRows->hasMore) << body.toStdString();
}

const QByteArray kPages[] = {
    R"({"sessions":[{"id":"a","title":"Trip \u00e9 \ud83d\ude00 \"x\"\\/\n","n":-0.5e+3,
        "tags":[{"k":[1,2,{"z":null}]}],"ok":true},{"id":"b"},{}],"cursor":"c\u0041",
        "has_more":true})",
    "{ \"cursor\" : null , \"sessions\" : [ ] , \"has_more\" : false }",
    "{\"sessions\":[{\"id\":\"\xc3\xa9\xe4\xb8\x96\xf0\x9f\x98\x80\"}],\"sessions\":[{\"id\":\"2\"}"
    "]}",
    R"({"se\u0073sions":[{"id":"escaped name"}],"padding":{"deep":[[[[[]]]]]},"x":1E2})",
    "\t\r\n{\"sessions\":[{\"id\":\"a\"},{\"id\":\"b\"},{\"id\":\"c\"}]}\n ",
};

} // namespace

TEST(PageRows, ReadsAsTheWholeDocumentReads)
{
    for (const QByteArray& page : kPages) {
        for (const qsizetype maxRows : { -1, 0, 1, 2 })
            expectSameReading(page, maxRows);
    }
}

TEST(PageRows, RefusesWhatTheWholeDocumentRefuses)
{
    // Every cut of every page, and pages with bytes changed, put in or taken out at random: not
    // one is read otherwise than Qt reads it.
    const QByteArray alphabet = "{}[]\":,\\ tfnrue0123456789-+.eEu\x80\xc3\xa9\xff\x01\n";
    // The fixed seed makes the same edits on each run, so a failure can be repeated.
    QRandomGenerator random(75);
    for (const QByteArray& page : kPages) {
        // Agreement is what counts, not refusal: the last page without its final space or newline
        // is still whole and must be accepted by both.
        for (qsizetype cut = 0; cut < page.size(); ++cut)
            expectSameReading(page.left(cut), -1);
        for (int round = 0; round < 20000; ++round) {
            QByteArray changed = page;
            const int edits = 1 + int(random.bounded(3));
            for (int edit = 0; edit < edits; ++edit) {
                // An earlier edit may have changed the length, so the position is drawn from the
                // current size. Three removals at most cannot empty any of these pages.
                const qsizetype at = random.bounded(int(changed.size()));
                const char c = alphabet.at(random.bounded(int(alphabet.size())));
                switch (random.bounded(3)) {
                case 0:
                    changed[at] = c;
                    break;
                case 1:
                    changed.insert(at, c);
                    break;
                default:
                    changed.remove(at, 1);
                    break;
                }
            }
            // With a limit of 2, a page of three rows also tests damage in a row that is checked
            // but not kept.
            expectSameReading(changed, 2);
        }
    }
}

TEST(PageRows, SaysWhyAPageIsRefused)
{
    // Bytes and rows are counted from zero: the unclosed array's text is 23 bytes long, so byte 23
    // is its end, and "x" in the last case is row 1, the second.
    const struct
    {
        QByteArray body;
        const char* error;
    } cases[] = {
        { "", "The sessions page is not JSON: the text is no object or array" },
        { R"({"sessions":[{"id":"a"})",
            "The sessions page is not JSON: an array is not closed at byte 23" },
        { R"({"sessions":[{"id":"a\u00x"}]})",
            "The sessions page is not JSON: an escape of four hexadecimal digits is cut short at "
            "byte 25" },
        { R"({"sessions":[]} x)", "The sessions page is not JSON: text follows the value" },
        { "[]", "The sessions page is not a JSON object" },
        { R"({"items":[]})", "The sessions page has no list of sessions" },
        { R"({"sessions":[{},"x"]})",
            "The sessions page has a row that is not an object (row 1: string)" },
    };
    for (const auto& c : cases) {
        try {
            PageRows::read(c.body, QStringLiteral("sessions"), QStringLiteral("sessions"), -1);
            // Reached only when read() does not throw; the loop then goes on to the remaining
            // cases.
            ADD_FAILURE() << c.body.toStdString();
        } catch (const Vorix::VorixError& error) {
            EXPECT_EQ(error.description(), QLatin1String(c.error)) << c.body.toStdString();
        }
    }
    // Deeper than Qt's reader goes is no page either.
    QByteArray deep
        = R"({"sessions":[{"x":)" + QByteArray(2000, '[') + QByteArray(2000, ']') + "}]}";
    // The brackets balance, so depth alone can refuse this page: 2000 arrays within the row, the
    // list and the page object.
    expectSameReading(deep, -1);
}
