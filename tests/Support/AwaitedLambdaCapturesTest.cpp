// GCC 12 (the compiler of the platform the application is built on) destroys the captures of a
// lambda twice when the lambda is written inside a statement of a coroutine that awaits
// (`co_await work([owner] { ... })`): once for the lambda it made and once for a copy of its
// bytes it never constructed. A capture that owns something (a shared pointer, a string, a list)
// is then released one time more than it was taken, and what it owned is freed while others
// still hold it. Written in a statement of its own before the await, or capturing by reference
// only, a lambda is destroyed once.
//
// This holds every source of the project to that: no lambda that captures by value (other than
// `this`) in a statement that holds a co_await.
#include "support/ProjectSources.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// `text` with comments and the insides of string and character literals blanked, its length
// and its lines kept.
QString codeOnly(QString text)
{
    const auto blank = [&text](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to && i < text.size(); ++i)
            if (text[i] != u'\n')
                text[i] = u' ';
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QStringView rest = QStringView(text).sliced(i);
        if (rest.startsWith(u"//")) {
            const qsizetype end = text.indexOf(u'\n', i);
            blank(i, end < 0 ? text.size() : end);
            i = end < 0 ? text.size() : end;
        } else if (rest.startsWith(u"/*")) {
            const qsizetype end = text.indexOf(u"*/", i + 2);
            const qsizetype after = end < 0 ? text.size() : end + 2;
            blank(i, after);
            i = after;
        } else if (rest.startsWith(u"R\"") && (i == 0 || !text[i - 1].isLetterOrNumber())) {
            // A raw string: R"delimiter( ... )delimiter".
            const qsizetype open = text.indexOf(u'(', i);
            const QString close = u')' + text.mid(i + 2, open - i - 2) + u'"';
            const qsizetype end = open < 0 ? -1 : text.indexOf(close, open);
            const qsizetype after = end < 0 ? text.size() : end + close.size();
            blank(i + 2, after - 1);
            i = after;
        } else if (text[i] == u'"' || text[i] == u'\'') {
            // A quote inside a number is a digit separator (30'000).
            qsizetype start = i;
            while (start > 0 && (text[start - 1].isLetterOrNumber() || text[start - 1] == u'_'))
                --start;
            if (text[i] == u'\'' && start < i && text[start].isDigit()) {
                ++i;
                continue;
            }
            const QChar quote = text[i];
            qsizetype end = i + 1;
            while (end < text.size() && text[end] != quote && text[end] != u'\n')
                end += text[end] == u'\\' ? 2 : 1;
            blank(i + 1, end);
            i = end + 1;
        } else {
            ++i;
        }
    }
    return text;
}

// The statement around `at`: back to the `;`, `{` or `}` that ends the one before it at the same
// depth, and on to the `;` or closing bracket that ends it. A condition's parentheses are crossed
// going back, so an `if` or `while` whose body awaits counts as one statement with its body.
std::pair<qsizetype, qsizetype> statementAround(const QString& code, qsizetype at)
{
    qsizetype start = at;
    for (int depth = 0; start > 0; --start) {
        const QChar c = code[start - 1];
        if (c == u')' || c == u']' || c == u'}') {
            if (c == u'}' && depth == 0)
                break;
            ++depth;
        } else if (c == u'(' || c == u'[' || c == u'{') {
            if (c == u'{' && depth == 0)
                break;
            depth = std::max(0, depth - 1);
        } else if (c == u';' && depth == 0) {
            break;
        }
    }
    qsizetype end = at;
    for (int depth = 0; end < code.size(); ++end) {
        const QChar c = code[end];
        if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (depth == 0)
                break;
            --depth;
        } else if (c == u';' && depth == 0) {
            break;
        }
    }
    return { start, end };
}

// The captures of `introducer` that copy what they name: anything but `this` and references.
QStringList copiedCaptures(const QString& introducer)
{
    QStringList copied;
    for (QString capture : introducer.split(u',', Qt::SkipEmptyParts)) {
        capture = capture.simplified();
        if (!capture.isEmpty() && capture != u"this" && !capture.startsWith(u'&'))
            copied.append(capture);
    }
    return copied;
}

// Every lambda that copies a capture in a statement that awaits, as "path:line: captures".
QStringList copyingLambdasInAwaits(const QString& path, const QString& text)
{
    static const QRegularExpression await(QStringLiteral(R"(\bco_await\b)"));
    // Brackets before a lambda's parameters, body, `mutable` or return type; a lambda's
    // introducer unless they follow a name, a call or another bracket (below).
    static const QRegularExpression brackets(
        QStringLiteral(R"(\[([^\[\]]*)\]\s*(?=\(|\{|mutable\b|->))"));
    static const QRegularExpression wordBefore(QStringLiteral(R"((\w+)\s*$)"));
    static const QStringList wordsBeforeALambda
        = { QStringLiteral("return"), QStringLiteral("co_return"), QStringLiteral("co_await"),
              QStringLiteral("co_yield"), QStringLiteral("throw") };
    const QString code = codeOnly(text);
    QStringList found;
    QSet<qsizetype> statements;
    for (const QRegularExpressionMatch& awaiting : await.globalMatch(code)) {
        const auto [start, end] = statementAround(code, awaiting.capturedStart());
        if (statements.contains(start))
            continue;
        statements.insert(start);
        const QString statement = code.sliced(start, end - start);
        for (const QRegularExpressionMatch& introducer : brackets.globalMatch(statement)) {
            const QString before = statement.left(introducer.capturedStart()).trimmed();
            if (!before.isEmpty()) {
                const QChar last = before.back();
                // A subscript, `operator[]`, an attribute.
                if (last == u')' || last == u']' || last == u'[')
                    continue;
                if ((last.isLetterOrNumber() || last == u'_')
                    && !wordsBeforeALambda.contains(wordBefore.match(before).captured(1)))
                    continue;
            }
            const QStringList copied = copiedCaptures(introducer.captured(1));
            if (copied.isEmpty())
                continue;
            const qsizetype line = code.left(start + introducer.capturedStart(1)).count(u'\n') + 1;
            found.append(QStringLiteral("%1:%2: [%3]").arg(path).arg(line).arg(copied.join(u", ")));
        }
    }
    return found;
}

TEST(AwaitedLambdaCaptures, NoLambdaCopiesACaptureInAStatementThatAwaits)
{
    // The check itself, on the shapes it must catch and those it must leave.
    const struct
    {
        const char* code;
        int found;
    } shapes[] = {
        { "co_await awaitInBackground([owner] { use(owner); });", 1 },
        { "const int n = co_await count([list = std::move(list)]() mutable { return 1; });", 1 },
        { "if (co_await ready([=] { return x; })) {}", 1 },
        { "co_return co_await run([name]() -> int { return 1; }, token);", 1 },
        { "const int n = co_await [owner]() -> QCoro::Task<int> { co_return 1; }();", 1 },
        { "co_await all({ [a] {}, [b] {} });", 2 },
        { "auto work = [owner] { use(owner); };\nco_await awaitInBackground(work);", 0 },
        { "co_await awaitInBackground([this, &owner] { use(owner); });", 0 },
        { "co_await load(items[index]);", 0 },
        { "// co_await awaitInBackground([owner] {});\n", 0 },
        { "co_await say(\"[owner] { }\");", 0 },
        { "const int big = 30'000; co_await wait([&big] {});", 0 },
        { "connect(a, b, [guard] { run(); });\nco_await next();", 0 },
    };
    for (const auto& shape : shapes)
        EXPECT_EQ(
            copyingLambdasInAwaits(QStringLiteral("shape"), QString::fromUtf8(shape.code)).size(),
            shape.found)
            << shape.code;

    const QList<VorixTest::ProjectSource> sources
        = VorixTest::projectSources({ QStringLiteral("API"), QStringLiteral("App"),
            QStringLiteral("Core"), QStringLiteral("Helpers"), QStringLiteral("Shell"),
            QStringLiteral("Support"), QStringLiteral("VorixUI"), QStringLiteral("tests"),
            QStringLiteral("bench"), QStringLiteral("fuzz"), QStringLiteral("tools") });
    QStringList found;
    for (const VorixTest::ProjectSource& source : sources)
        found += copyingLambdasInAwaits(source.path, source.text);
    EXPECT_GT(sources.size(), 100);
    EXPECT_TRUE(found.isEmpty()) << "Name these lambdas in a statement of their own before the "
                                    "await, or capture by reference:\n"
                                 << found.join(u'\n').toStdString();
}

} // namespace
