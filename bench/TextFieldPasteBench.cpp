// A large paste into every multi-line field that takes pasted text, with accessibility on as a
// screen reader user has it: what the paste costs the GUI thread, the worst of five keys typed
// at its end, and the GUI thread's time over an idle second after them. Each field takes three
// shapes of text (one line without a space or a break, words in one paragraph, a log of short
// lines) at 100 kB and at 1 MB in the same run, with the ratio of the large to the small.
//
// The fields are found, not named: every editable QTextEdit or QPlainTextEdit of each view that
// holds one, shown as the application shows it.
#include "VorixUI/Theme/VorixFont.h"

#include "support/AccessibleEventLog.h"
#include "support/TextFieldViews.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <memory>

namespace {

using Host = VorixTest::TextFieldView;

const QList<Host>& hosts() { return VorixTest::textFieldViews(); }

QList<QAbstractScrollArea*> fieldsOf(QWidget* root) { return VorixTest::editableTextFields(root); }

enum class Shape { line, words, log };

QString textOf(Shape shape, qsizetype size)
{
    QString text;
    text.reserve(size + 100);
    static const QString words[] = { QStringLiteral("alpha"), QStringLiteral("bravo"),
        QStringLiteral("charlie"), QStringLiteral("delta"), QStringLiteral("echo"),
        QStringLiteral("foxtrot"), QStringLiteral("golf") };
    int i = 0;
    switch (shape) {
    case Shape::line:
        while (text.size() < size)
            text.append(QLatin1Char(char('a' + i++ % 26)));
        break;
    case Shape::words:
        while (text.size() < size)
            text.append(words[i++ % 7]).append(QLatin1Char(' '));
        break;
    case Shape::log:
        while (text.size() < size) {
            QString line = QStringLiteral("2026-12-16T14:56:%1Z INFO worker %2 handled request %3 ")
                               .arg(i % 60, 2, 10, QLatin1Char('0'))
                               .arg(i % 8)
                               .arg(i);
            while (line.size() < 79)
                line.append(QLatin1Char('.'));
            text.append(line).append(QLatin1Char('\n'));
            ++i;
        }
        break;
    }
    text.truncate(size);
    return text;
}

// Everything the event just given left to do: posted events, zero timers, layout and painting.
void settle(QWidget* window)
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    window->repaint();
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Cost
{
    double pasteMs = 0;
    double worstKeyMs = 0;
    double idleMs = 0;
};

Cost measure(const Host& host, int fieldIndex, Shape shape, qsizetype size)
{
    VorixTest::AccessibleEventLog accessibility;
    const std::unique_ptr<QWidget> view = host.make();
    view->resize(480, 640);
    view->show();
    settle(view.get());
    QAbstractScrollArea* field = fieldsOf(view.get()).value(fieldIndex);
    if (!field)
        return {};
    // A field in a part the view shows on request (a note behind a toggle) is shown for it.
    for (QWidget* w = field; w && w != view.get(); w = w->parentWidget())
        w->show();
    field->setFocus();
    settle(view.get());
    QGuiApplication::clipboard()->setText(textOf(shape, size));
    accessibility.take();

    Cost cost;
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    settle(view.get());
    cost.pasteMs = double(timer.nsecsElapsed()) / 1e6;

    for (const QChar key : QStringLiteral("abcde")) {
        timer.restart();
        QTest::keyClick(field, key.toLatin1());
        settle(view.get());
        cost.worstKeyMs = std::max(cost.worstKeyMs, double(timer.nsecsElapsed()) / 1e6);
    }
    accessibility.take();

    const double before = threadCpuMs();
    QEventLoop idle;
    QTimer::singleShot(1000, &idle, &QEventLoop::quit);
    idle.exec();
    cost.idleMs = threadCpuMs() - before;
    accessibility.take();
    return cost;
}

void run(benchmark::State& state, const Host& host, int fieldIndex, Shape shape)
{
    Cost small;
    Cost large;
    for (auto _ : state) {
        small = measure(host, fieldIndex, shape, 100'000);
        large = measure(host, fieldIndex, shape, 1'000'000);
    }
    const auto ratio = [](double a, double b) { return a > 0 ? b / a : 0; };
    state.counters["paste_100k_ms"] = small.pasteMs;
    state.counters["paste_1m_ms"] = large.pasteMs;
    state.counters["paste_ratio"] = ratio(small.pasteMs, large.pasteMs);
    state.counters["key_100k_ms"] = small.worstKeyMs;
    state.counters["key_1m_ms"] = large.worstKeyMs;
    state.counters["key_ratio"] = ratio(small.worstKeyMs, large.worstKeyMs);
    state.counters["idle_100k_ms"] = small.idleMs;
    state.counters["idle_1m_ms"] = large.idleMs;
}

// One benchmark per field and shape; the fields are counted on the views the application builds.
void registerAll()
{
    static const std::pair<Shape, const char*> shapes[]
        = { { Shape::line, "line" }, { Shape::words, "words" }, { Shape::log, "log" } };
    for (const Host& host : hosts()) {
        const std::unique_ptr<QWidget> view = host.make();
        const qsizetype count = fieldsOf(view.get()).size();
        for (int i = 0; i < count; ++i) {
            for (const auto& [shape, shapeName] : shapes) {
                const std::string name = std::string(host.name) + '/'
                    + (fieldsOf(view.get()).at(i)->objectName().isEmpty()
                            ? std::to_string(i)
                            : fieldsOf(view.get()).at(i)->objectName().toStdString())
                    + '/' + shapeName;
                benchmark::RegisterBenchmark(name.c_str(),
                    [&host, i, shape = shape](
                        benchmark::State& state) { run(state, host, i, shape); })
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As a screen reader user has it, where the platform has an accessibility bridge.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    VorixFont::installSubstitutions();
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
