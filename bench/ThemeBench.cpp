// The theme's hot paths: every paint asks for role colours, and views draw their symbols on
// every paint from the symbol cache. And the painting Qt shares among the threads of its global
// pool (large fills, smooth scaling), with the pool at two threads (as the application keeps it)
// and at Qt's default (one per processor), so the two can be compared in one run.
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

static void colorLookup(benchmark::State& state)
{
    int role = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VorixTheme::color(VorixTheme::ColorRole(role)));
        role = (role + 1) % VorixTheme::colorRoleCount;
    }
}
BENCHMARK(colorLookup);

static void cachedSymbolPixmap(benchmark::State& state)
{
    const QColor tint = VorixTheme::color(VorixTheme::ColorRole::textMuted);
    for (auto _ : state)
        benchmark::DoNotOptimize(VorixSymbols::pixmap(QStringLiteral("chevron.down"), 17, tint));
}
BENCHMARK(cachedSymbolPixmap);

namespace {

enum class Work { scrollHandle, cardOutline, windowShade, screenshotThumbnail };

void paint(Work work, QImage& canvas, const QImage& screenshot)
{
    if (work == Work::screenshotThumbnail) {
        benchmark::DoNotOptimize(
            screenshot.scaled(600, 340, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return;
    }
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    switch (work) {
    case Work::scrollHandle:
        shape.addRoundedRect(QRectF(2, 2, 6, 600), 3, 3);
        painter.fillPath(shape, QColor(100, 100, 100, 200));
        break;
    case Work::cardOutline:
        shape.addRoundedRect(QRectF(10.5, 10.5, 475, 200), 8, 8);
        painter.fillPath(shape, QColor(200, 150, 0, 100));
        painter.setPen(QPen(QColor(200, 150, 0, 100), 1));
        painter.drawPath(shape);
        break;
    case Work::windowShade:
        painter.fillRect(canvas.rect(), QColor(0, 0, 0, 120));
        break;
    case Work::screenshotThumbnail:
        break;
    }
}

// range(0): the work; range(1): the pool's threads, 0 for Qt's default.
void poolWork(benchmark::State& state)
{
    const Work work = Work(state.range(0));
    const int threads = state.range(1) > 0 ? int(state.range(1)) : QThread::idealThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    QImage canvas(1280, 800, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QImage screenshot(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    screenshot.fill(Qt::darkCyan);
    // The pool's threads are started by the first run, as in a window's first frames.
    paint(work, canvas, screenshot);
    for (auto _ : state)
        paint(work, canvas, screenshot);
    state.counters["threads"] = threads;
}

} // namespace

BENCHMARK(poolWork)
    ->ArgNames({ "work", "threads" })
    ->ArgsProduct({ { 0, 1, 2, 3 }, { 2, 0 } })
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
