// What one reply costs per character as it grows: preparing its text for the parser, parsing it,
// and building and laying out its document at the transcript's width. Each shape (a unit repeated
// as one line, as words, as lines, list items, numbered items, table rows, code lines and quoted
// lines) is measured at a small and a 16 times larger size in one run; `*_ratio` is the cost of a
// character at the large size over its cost at the small one. Work that grows linearly with the
// text keeps it near 1; work that grows with its square, near 16. Both sizes stay within one
// block's bounds (MarkdownSource.h), past which the text is read differently.
#include "Core/Markdown/MarkdownParser.h"
#include "Core/Markdown/MarkdownSource.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Markdown/VorixChatStructuredTextStyle.h"


#include <benchmark/benchmark.h>

#include <array>
#include <functional>

#include <time.h>

namespace {

constexpr qreal width = 800;
constexpr qsizetype smallSize = 700;
constexpr qsizetype largeSize = 16 * smallSize;

// The thread's own processor time in microseconds: on a loaded machine the wall clock also counts
// other processes' time.
double threadMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

struct Shape
{
    const char* name;
    QString unit;
    QString head;
    QString (*line)(const QString& unit);
};

const std::array<Shape, 8>& shapes()
{
    static const std::array<Shape, 8> all { {
        { "one line", QStringLiteral("an item with *some* words and $x$"), {},
            [](const QString& unit) { return unit; } },
        { "words", QStringLiteral("a quoted line with **bold** words"), {},
            [](const QString& unit) { return unit + QLatin1Char(' '); } },
        { "lines", QStringLiteral("$\\frac{x_{1}+x_{2}}{y_{1}+y_{2}}$."), {},
            [](const QString& unit) { return unit + QLatin1Char('\n'); } },
        { "list", QStringLiteral("an item with *some* words and $x$"), {},
            [](const QString& unit) { return QStringLiteral("- ") + unit + QLatin1Char('\n'); } },
        { "numbered", QStringLiteral("a step of the plan"), {},
            [](const QString& unit) { return QStringLiteral("1. ") + unit + QLatin1Char('\n'); } },
        { "table", QStringLiteral("a cell with `code` and words"),
            QStringLiteral("| a | b |\n|---|---|\n"),
            [](const QString& unit) {
                return QStringLiteral("| ") + unit + QStringLiteral(" | ") + unit
                    + QStringLiteral(" |\n");
            } },
        { "code", QStringLiteral("int value = compute(x); // a line of code"),
            QStringLiteral("```\n"), [](const QString& unit) { return unit + QLatin1Char('\n'); } },
        { "quote", QStringLiteral("a quoted line with **bold** words"), {},
            [](const QString& unit) { return QStringLiteral("> ") + unit + QLatin1Char('\n'); } },
    } };
    return all;
}

QString shaped(const Shape& shape, qsizetype size)
{
    QString text = shape.head;
    while (text.size() < size)
        text += shape.line(shape.unit);
    return text.left(size);
}

// Microseconds of the thread per 1,000 characters of `text` that `work` takes, over repeats that
// add up to at least 20 ms.
double perThousand(const QString& text, const std::function<void()>& work)
{
    int repeats = 0;
    const double start = threadMicroseconds();
    double spent = 0;
    do {
        work();
        ++repeats;
        spent = threadMicroseconds() - start;
    } while (spent < 20000);
    return spent / repeats / double(text.size()) * 1000;
}

struct Costs
{
    double prepare = 0;
    double parse = 0;
    double build = 0;
};

Costs costs(const QString& text)
{
    const VorixChatStructuredTextStyle style = VorixChatStructuredTextStyle::init();
    const auto parsed = VorixMarkdown::parse(text);
    Costs out;
    out.prepare = perThousand(
        text, [&] { benchmark::DoNotOptimize(VorixMarkdown::prepare(text).parsed.size()); });
    out.parse = perThousand(text, [&] { benchmark::DoNotOptimize(VorixMarkdown::parse(text)); });
    out.build = perThousand(text, [&] {
        ChatMarkdownDocument document(parsed, style);
        document.setWidth(width);
        benchmark::DoNotOptimize(document.height());
    });
    return out;
}

void BM_ReplyGrowth(benchmark::State& state)
{
    const Shape& shape = shapes()[std::size_t(state.range(0))];
    const QString small = shaped(shape, smallSize);
    const QString large = shaped(shape, largeSize);
    // Once first, so that neither size pays for the fonts loaded on first use.
    costs(small);
    for (auto _ : state) {
        const Costs a = costs(small);
        const Costs b = costs(large);
        state.counters["prepare_us_per_kchar"] = a.prepare;
        state.counters["prepare_ratio"] = b.prepare / a.prepare;
        state.counters["parse_us_per_kchar"] = a.parse;
        state.counters["parse_ratio"] = b.parse / a.parse;
        state.counters["build_us_per_kchar"] = a.build;
        state.counters["build_ratio"] = b.build / a.build;
    }
    state.SetLabel(QStringLiteral("%1, %2 and %3 characters")
                       .arg(QLatin1StringView(shape.name))
                       .arg(smallSize)
                       .arg(largeSize)
                       .toStdString());
}
BENCHMARK(BM_ReplyGrowth)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
