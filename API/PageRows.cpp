/*
 * Reads one page of rows from a JSON body without building the whole document. JsonSkipper first
 * checks the text from end to end. A second walk over the same bytes then notes where the rows
 * start and reads the cursor and has_more members, and a last loop parses the rows one by one. The
 * later walks ignore the skipper's results and look at bytes without testing for the end, which
 * holds only because the first pass accepted the text.
 */
#include "PageRows.h"

#include "Support/VorixError.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Vorix {

namespace {

// How deep arrays and objects may nest, as Qt's own reader allows.
constexpr int pageNestingMax = 1024;

// Checks and skips JSON text without building anything. Every function starts at `at` and, when it
// returns true, leaves `at` just past what it read; on false, `failure` says why.
class JsonSkipper
{
public:
    // Keeps pointers into the text and no copy, so the byte array must outlive the skipper and
    // stay unchanged.
    JsonSkipper(const QByteArray& text)
        : m_begin(text.constData())
        , m_end(text.constData() + text.size())
        , m_at(m_begin)
    {
    }

    const char* at() const { return m_at; }
    // Not checked against the bounds; the caller must stay within the text.
    void moveTo(const char* at) { m_at = at; }
    const char* end() const { return m_end; }
    const QString& failure() const { return m_failure; }

    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    // The depth counts open containers and grows only at a bracket or brace. 1024 nested arrays
    // pass and the next one fails, which also bounds the recursion.
    bool value(int depth = 0)
    {
        skipSpace();
        if (m_at >= m_end)
            return fail("the text ends where a value should be");
        switch (*m_at) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        // Any other byte lands here too; number then finds nothing to convert and reports that a
        // value is expected.
        default:
            return number();
        }
    }

    // Checks the opening quote itself, because object also calls it where a member name must stand
    // and any byte may come.
    bool string()
    {
        if (m_at >= m_end || *m_at != '"')
            return fail("a text is expected");
        ++m_at;
        while (m_at < m_end) {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return true;
            }
            // An escape is consumed as a unit, so the quote in \" does not close the text.
            if (c == '\\') {
                if (!escape())
                    return false;
                continue;
            }
            if (c >= 0x80) {
                if (!utf8())
                    return false;
                continue;
            }
            ++m_at;
        }
        return fail("a text is not closed");
    }

private:
    // Returns false so that a caller can report and leave in one statement. The position counts
    // from the start of the text, a byte order mark included.
    bool fail(const char* why)
    {
        m_failure = QStringLiteral("%1 at byte %2").arg(QLatin1String(why)).arg(m_at - m_begin);
        return false;
    }

    bool object(int depth)
    {
        if (depth > pageNestingMax)
            return fail("nested too deeply");
        ++m_at;
        skipSpace();
        // The empty object is handled apart, because the loop below demands a name. For the same
        // reason {"a":1,} fails: after the comma a text is expected.
        if (m_at < m_end && *m_at == '}') {
            ++m_at;
            return true;
        }
        while (true) {
            skipSpace();
            if (!string())
                return false;
            skipSpace();
            if (m_at >= m_end || *m_at != ':')
                return fail("a colon is expected");
            ++m_at;
            if (!value(depth))
                return false;
            skipSpace();
            if (m_at >= m_end)
                return fail("an object is not closed");
            if (*m_at == '}') {
                ++m_at;
                return true;
            }
            if (*m_at != ',')
                return fail("a comma is expected");
            ++m_at;
        }
    }

    bool array(int depth)
    {
        if (depth > pageNestingMax)
            return fail("nested too deeply");
        ++m_at;
        skipSpace();
        // As with objects, only an array with nothing in it may close here; in [1,] the loop asks
        // for a value after the comma and fails.
        if (m_at < m_end && *m_at == ']') {
            ++m_at;
            return true;
        }
        while (true) {
            if (!value(depth))
                return false;
            skipSpace();
            if (m_at >= m_end)
                return fail("an array is not closed");
            if (*m_at == ']') {
                ++m_at;
                return true;
            }
            if (*m_at != ',')
                return fail("a comma is expected");
            ++m_at;
        }
    }

    // Does not look at what follows the word. In [truex] the word passes, and array then stops at
    // the x because a comma is expected.
    bool word(const char* word)
    {
        for (const char* c = word; *c; ++c, ++m_at) {
            if (m_at >= m_end || *m_at != *c)
                return fail("an unknown word");
        }
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // As Qt reads a number: any of its parts may be missing, as long as what is there reads as
    // one ("-.5", "1.").
    bool number()
    {
        const char* start = m_at;
        const auto digits = [this] {
            while (m_at < m_end && isDigit(*m_at))
                ++m_at;
        };
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        // A leading zero stands alone: 012 is read as 0, and the caller fails on the 1 that
        // follows.
        if (m_at < m_end && *m_at == '0')
            ++m_at;
        else
            digits();
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            digits();
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            digits();
        }
        bool ok = false;
        // The scan above only finds where the number ends; this conversion decides whether it is
        // one, so a lone "-" or an empty stretch is refused.
        QByteArray::fromRawData(start, m_at - start).toDouble(&ok);
        return ok || fail("a value is expected");
    }

    static bool isHex(char c)
    {
        return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // As Qt reads an escape: "\u" and four hexadecimal digits, or a backslash and any one byte.
    bool escape()
    {
        ++m_at;
        if (m_at >= m_end)
            return fail("a text is not closed");
        if (*m_at != 'u') {
            ++m_at;
            return true;
        }
        ++m_at;
        for (int i = 0; i < 4; ++i, ++m_at) {
            if (m_at >= m_end || !isHex(*m_at))
                return fail("an escape of four hexadecimal digits is cut short");
        }
        return true;
    }

    // One UTF-8 sequence of two to four bytes, neither overlong nor a surrogate nor past U+10FFFF.
    bool utf8()
    {
        const auto lead = static_cast<unsigned char>(*m_at);
        int more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        // 0xc0 and 0xc1 are left out, as they could only begin overlong forms of ASCII.
        if (lead >= 0xc2 && lead <= 0xdf) {
            more = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            more = 2;
            // After 0xe0 a second byte below 0xa0 would be overlong, and after 0xed one above 0x9f
            // would be a surrogate. For e2 82 ac neither limit applies, and both following bytes
            // pass.
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            more = 3;
            // After 0xf0 a second byte below 0x90 would be overlong; after 0xf4 one above 0x8f
            // would pass U+10FFFF.
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        } else {
            return fail("a byte that is not UTF-8");
        }
        ++m_at;
        for (int i = 0; i < more; ++i, ++m_at) {
            if (m_at >= m_end)
                return fail("a byte that is not UTF-8");
            const auto next = static_cast<unsigned char>(*m_at);
            // The narrowed range holds for the second byte alone; later ones may be anything from
            // 0x80 to 0xbf.
            if (next < (i == 0 ? low : 0x80) || next > (i == 0 ? high : 0xbf))
                return fail("a byte that is not UTF-8");
        }
        return true;
    }

    const char* m_begin;
    const char* m_end;
    const char* m_at;
    QString m_failure;
};

// A view of the bytes, not a copy: it must not be kept longer than the body it points into.
QByteArray pageText(const char* begin, const char* end)
{
    return QByteArray::fromRawData(begin, end - begin);
}

// One value of the text, as Qt reads it.
QJsonValue pageValue(const char* begin, const char* end)
{
    // Qt's reader wants an array or object at the top, so the value is wrapped: 5 becomes [5], and
    // its first element is the result.
    const QByteArray wrapped = '[' + pageText(begin, end) + ']';
    return QJsonDocument::fromJson(wrapped).array().at(0);
}

// The first byte is enough to tell the kind, since the text has been checked. The caller has ruled
// out an object before.
QString pageRowKind(char first)
{
    switch (first) {
    case '[':
        return QStringLiteral("array");
    case '"':
        return QStringLiteral("string");
    case 't':
    case 'f':
        return QStringLiteral("boolean");
    case 'n':
        return QStringLiteral("null");
    default:
        return QStringLiteral("number");
    }
}

} // namespace

// A negative maxRows means no limit. Zero keeps no rows but still checks them.
PageRows PageRows::read(
    const QByteArray& body, const QString& key, const QString& what, qsizetype maxRows)
{
    // The whole text first: a page is JSON from end to end, or it is not read at all.
    JsonSkipper check(body);
    // The mark is not JSON space, so the skipper would refuse it as a value.
    if (body.startsWith("\xef\xbb\xbf"))
        check.moveTo(body.constData() + 3);
    check.skipSpace();
    const char* top = check.at();
    const bool structured = top < check.end() && (*top == '{' || *top == '[');
    // The order matters: a bare scalar is turned away before value runs, and trailing space is
    // skipped before the end is compared.
    if (!structured || !check.value() || (check.skipSpace(), check.at() != check.end())) {
        // A failure text is set only when value returned false. For "{} x" it is empty, so what
        // remains is the text after the value.
        const QString why = !structured ? QStringLiteral("the text is no object or array")
            : check.failure().isEmpty() ? QStringLiteral("text follows the value")
                                        : check.failure();
        throw VorixError(QStringLiteral("The %1 page is not JSON: ").arg(what) + why);
    }
    if (*top != '{')
        throw VorixError(QStringLiteral("The %1 page is not a JSON object").arg(what));

    // The members: the rows' array and the two small ones are read, the rest only skipped. When a
    // name comes twice the last one counts, as in Qt's own reading.
    PageRows page;
    JsonSkipper walk(body);
    walk.moveTo(top + 1);
    const char* rows = nullptr;
    const auto named = [](const char* begin, const char* end) {
        const QByteArray text = pageText(begin, end);
        if (!text.contains('\\'))
            return QString::fromUtf8(text.constData() + 1, text.size() - 2);
        return pageValue(begin, end).toString();
    };
    walk.skipSpace();
    while (*walk.at() != '}') {
        walk.skipSpace();
        const char* nameBegin = walk.at();
        walk.string();
        const QString name = named(nameBegin, walk.at());
        walk.skipSpace();
        // Steps over the colon, which the first pass has found here.
        walk.moveTo(walk.at() + 1);
        walk.skipSpace();
        const char* valueBegin = walk.at();
        walk.value();
        // Only the start is noted, since a later member of the same name may replace it. Parsing
        // now could build rows that are then thrown away.
        if (name == key)
            rows = valueBegin;
        else if (name == QLatin1String("cursor"))
            page.cursor = pageValue(valueBegin, walk.at());
        else if (name == QLatin1String("has_more"))
            page.hasMore = pageValue(valueBegin, walk.at());
        walk.skipSpace();
        if (*walk.at() == ',')
            walk.moveTo(walk.at() + 1);
        walk.skipSpace();
    }
    // Covers a missing member and one of another kind, null included.
    if (!rows || *rows != '[')
        throw VorixError(QStringLiteral("The %1 page has no list of %1").arg(what));

    // Goes back to the rows, as the walk has meanwhile reached the end of the page object.
    walk.moveTo(rows + 1);
    walk.skipSpace();
    for (qsizetype index = 0; *walk.at() != ']'; ++index) {
        walk.skipSpace();
        const char* rowBegin = walk.at();
        // One wrong row fails the whole page, and the message counts rows from 0.
        if (*rowBegin != '{') {
            throw VorixError(
                QStringLiteral("The %1 page has a row that is not an object (row %2: %3)")
                    .arg(what, QString::number(index), pageRowKind(*rowBegin)));
        }
        walk.value();
        // Rows past the limit are not parsed, but the loop still visits them, so a wrong row there
        // fails the page as well.
        if (maxRows < 0 || page.rows.size() < maxRows)
            page.rows.append(QJsonDocument::fromJson(pageText(rowBegin, walk.at())).object());
        walk.skipSpace();
        if (*walk.at() == ',')
            walk.moveTo(walk.at() + 1);
        walk.skipSpace();
    }
    return page;
}

} // namespace Vorix
