// Keys typed at the end of a long line in a one-line field, with accessibility on as a screen
// reader user has it: the mean cost of a key (the key, the field's update, layout and painting)
// with 1,000 characters in the field and with 40,000 and 1,000,000, in the same run, with the
// ratios of the large to the small; and the cost of pasting each of those texts into the empty
// field. Qt's line edit lays its whole line out again at every change, so both grow with the
// length: the figures say how far (README: what Vorix does not do).
#include "VorixUI/Controls/VorixLineField.h"

#include "support/AccessibleEventLog.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Words with spaces, as a long pasted sentence has them.
QString lineOf(qsizetype size)
{
    static const QString words[] = { QStringLiteral("alpha"), QStringLiteral("bravo"),
        QStringLiteral("charlie"), QStringLiteral("delta"), QStringLiteral("echo") };
    QString text;
    text.reserve(size + 16);
    for (int i = 0; text.size() < size; ++i)
        text.append(words[i % 5]).append(QLatin1Char(' '));
    text.truncate(size);
    return text;
}

void settleField(QWidget* field)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    field->repaint();
}

// The mean time of a key typed at the end of a line of `size` characters, in milliseconds.
double keyCostMs(qsizetype size)
{
    VorixTest::AccessibleEventLog accessibility;
    auto field = std::make_unique<VorixLineField>();
    field->resize(360, 32);
    field->show();
    field->setText(lineOf(size));
    field->end(false);
    field->setFocus();
    settleField(field.get());
    accessibility.take();
    constexpr int keys = 20;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < keys; ++i) {
        QTest::keyClick(field.get(), char('a' + i % 26));
        settleField(field.get());
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / keys;
    accessibility.take();
    return ms;
}

// The time of pasting a line of `size` characters into the empty field, until it is shown, in
// milliseconds.
double pasteCostMs(qsizetype size)
{
    VorixTest::AccessibleEventLog accessibility;
    auto field = std::make_unique<VorixLineField>();
    field->resize(360, 32);
    field->show();
    field->setFocus();
    settleField(field.get());
    QApplication::clipboard()->setText(lineOf(size));
    accessibility.take();
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
    settleField(field.get());
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    accessibility.take();
    if (field->text().size() != size)
        qFatal("the paste was not taken whole");
    return ms;
}

// `cost` at the three lengths in one run, as `<name>_<length>_ms`, with the ratios of the larger
// lengths to the smallest.
void reportLengths(benchmark::State& state, const char* name, double (*cost)(qsizetype))
{
    double small = 0;
    double medium = 0;
    double large = 0;
    for (auto _ : state) {
        small = cost(1'000);
        medium = cost(40'000);
        large = cost(1'000'000);
    }
    const std::string prefix(name);
    state.counters[prefix + "_1k_ms"] = small;
    state.counters[prefix + "_40k_ms"] = medium;
    state.counters[prefix + "_1m_ms"] = large;
    state.counters["ratio_40k"] = small > 0 ? medium / small : 0;
    state.counters["ratio_1m"] = small > 0 ? large / small : 0;
}

void BM_KeyAtTheEndOfALongLine(benchmark::State& state) { reportLengths(state, "key", keyCostMs); }

void BM_PasteIntoAnEmptyField(benchmark::State& state)
{
    reportLengths(state, "paste", pasteCostMs);
}
BENCHMARK(BM_KeyAtTheEndOfALongLine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteIntoAnEmptyField)->Iterations(1)->Unit(benchmark::kMillisecond);

// As a screen reader user has it, where the platform has an accessibility bridge: set before the
// shared main makes the application.
const bool accessibilityAlwaysOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

} // namespace
