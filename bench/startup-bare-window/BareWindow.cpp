// The bare Qt Widgets window StartupBench compares the application with: a program that links
// only Qt Widgets and shows an empty 1280 x 800 window. It prints, on the monotonic clock, when
// its first frame was flushed ("stage 0 <microseconds>") and the main thread's processor time up
// to then ("cpu <microseconds>") and its resident memory then ("rss frame <megabytes>"), and ends.
#include "../support/FrameFlushApplication.h"
#include "../support/ResidentMemory.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <time.h>

namespace {

qint64 microseconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

class FirstFrame : public QWidget
{
public:
    // After each event: the frame has been flushed once the event that painted is handled.
    void eventHandled()
    {
        if (m_reported
            || !static_cast<FrameFlushApplication*>(QCoreApplication::instance())->painted())
            return;
        m_reported = true;
        QTextStream(stdout) << "stage 0 " << microseconds(CLOCK_MONOTONIC) << "\ncpu "
                            << microseconds(CLOCK_THREAD_CPUTIME_ID) << "\nrss frame "
                            << residentMegabytes() << '\n'
                            << Qt::flush;
        QApplication::exit(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        static_cast<FrameFlushApplication*>(QCoreApplication::instance())->notePaint();
    }

private:
    bool m_reported = false;
};

} // namespace

int main(int argc, char** argv)
{
    FrameFlushApplication application(argc, argv);
    FirstFrame window;
    application.eventHandled = [&window] { window.eventHandled(); };
    window.resize(1280, 800);
    window.show();
    QTimer::singleShot(20000, [] { QApplication::exit(1); });
    return QApplication::exec();
}
