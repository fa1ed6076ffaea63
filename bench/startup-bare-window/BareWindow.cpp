// The bare Qt Widgets window StartupBench compares the application with: a program that links
// only Qt Widgets and shows an empty 1280 x 800 window. It prints, on the monotonic clock, when
// its first frame was painted ("stage 0 <microseconds>") and the main thread's processor time up
// to then ("cpu <microseconds>"), and ends.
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
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_seen)
            return;
        m_seen = true;
        // After the event that painted: the frame is then on its way to the screen.
        QTimer::singleShot(0, this, [] {
            QTextStream(stdout) << "stage 0 " << microseconds(CLOCK_MONOTONIC) << "\ncpu "
                                << microseconds(CLOCK_THREAD_CPUTIME_ID) << '\n'
                                << Qt::flush;
            QApplication::exit(0);
        });
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    FirstFrame window;
    window.resize(1280, 800);
    window.show();
    QTimer::singleShot(20000, [] { QApplication::exit(1); });
    return QApplication::exec();
}
