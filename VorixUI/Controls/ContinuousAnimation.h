#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class AnimationClock;

// An animation that repeats for ever with a period, stepped by the shared `AnimationClock`: each
// step reports the phase (0 .. 1) of the cycle, counted from the start. Starting a running
// animation does nothing; it starts again from phase 0 after a stop. The widget it belongs to
// takes no step while it is not seen: hidden, in a window not exposed (minimised, covered),
// scrolled out of view or under an opaque widget (a sheet).
class ContinuousAnimation : public QObject
{
    Q_OBJECT
public:
    ContinuousAnimation(int periodMs, QObject* parent);
    ~ContinuousAnimation() override;

    void setPeriod(int periodMs);
    void start();
    void stop();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    // At the start (phase 0) and at every step of the clock while running.
    void stepped(double phase);

private:
    void step();
    bool isSeen() const;

    int m_periodMs;
    bool m_running = false;
    QElapsedTimer m_sinceStart;
    // The clock joined, while running.
    QPointer<AnimationClock> m_clock;
};
