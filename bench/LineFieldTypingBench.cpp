// Keys typed at the end of a long line in a one-line field, with accessibility on as a screen
// reader user has it: the mean cost of a key (the key, the field's update, layout and painting)
// with 1,000 characters in the field and with as many as it holds (VorixLineField::lengthLimit),
// in the same run, with the ratio of the large to the small; the cost of pasting 1,000
// characters, as many as the field holds, and a megabyte (refused whole, before the field lays it
// out) into the empty field; and the worst cost of a megabyte pasted into each one-line field of
// every view that holds one, beside the worst cost of 1,000 characters. Qt's line edit lays its
// whole line out again at every change, so the keys grow with the length up to the bound; past
// it nothing grows.
#include "VorixUI/Controls/VorixLineField.h"

#include "support/AccessibleEventLog.h"
#include "support/LineFieldViews.h"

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
    constexpr int keys = 20;
    // Room left for the keys: at the bound a key is refused, which costs nothing.
    field->setText(lineOf(std::min<qsizetype>(size, VorixLineField::lengthLimit - keys)));
    field->end(false);
    field->setFocus();
    settleField(field.get());
    accessibility.take();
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
    if (field->text().size() != (size <= VorixLineField::lengthLimit ? size : 0))
        qFatal("the paste was not taken whole, or not refused whole");
    return ms;
}

// The worst time, in milliseconds, of pasting a line of `size` characters into one of the
// one-line fields of the views, each shown as the application shows it.
double viewsPasteCostMs(qsizetype size)
{
    VorixTest::AccessibleEventLog accessibility;
    const QString text = lineOf(size);
    double worst = 0;
    for (const VorixTest::TextFieldView& view : VorixTest::lineFieldViews()) {
        const std::unique_ptr<QWidget> root = view.make();
        root->show();
        for (VorixLineField* field : VorixTest::editableLineFields(root.get())) {
            if (!field->isVisibleTo(root.get()))
                continue;
            field->setFocus();
            settleField(root.get());
            QApplication::clipboard()->setText(text);
            accessibility.take();
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            settleField(root.get());
            worst = std::max(worst, double(timer.nsecsElapsed()) / 1e6);
            accessibility.take();
            field->setText(QString());
        }
    }
    return worst;
}

// `cost` at each of `lengths` in one run, as `<name>_<length>_ms`, with the ratios of the larger
// lengths to the smallest.
void reportLengths(benchmark::State& state, const char* name, double (*cost)(qsizetype),
    const QList<std::pair<const char*, qsizetype>>& lengths)
{
    QList<double> costs(lengths.size());
    for (auto _ : state)
        for (qsizetype i = 0; i < lengths.size(); ++i)
            costs[i] = cost(lengths[i].second);
    const std::string prefix(name);
    for (qsizetype i = 0; i < lengths.size(); ++i) {
        state.counters[prefix + "_" + lengths[i].first + "_ms"] = costs[i];
        if (i > 0)
            state.counters[std::string("ratio_") + lengths[i].first]
                = costs[0] > 0 ? costs[i] / costs[0] : 0;
    }
}

void BM_KeyAtTheEndOfALongLine(benchmark::State& state)
{
    reportLengths(
        state, "key", keyCostMs, { { "1k", 1'000 }, { "bound", VorixLineField::lengthLimit } });
}

void BM_PasteIntoAnEmptyField(benchmark::State& state)
{
    reportLengths(state, "paste", pasteCostMs,
        { { "1k", 1'000 }, { "bound", VorixLineField::lengthLimit }, { "1m", 1'000'000 } });
}

void BM_PasteIntoEveryLineFieldOfTheViews(benchmark::State& state)
{
    reportLengths(state, "worst_paste", viewsPasteCostMs, { { "1k", 1'000 }, { "1m", 1'000'000 } });
}
BENCHMARK(BM_KeyAtTheEndOfALongLine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteIntoAnEmptyField)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteIntoEveryLineFieldOfTheViews)->Iterations(1)->Unit(benchmark::kMillisecond);

// As a screen reader user has it, where the platform has an accessibility bridge: set before the
// shared main makes the application.
const bool accessibilityAlwaysOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

} // namespace
