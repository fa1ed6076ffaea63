#pragma once

#include <QObject>

class QTimer;

// The one clock every continuous animation of the window steps on (spinners, breathing dots and
// placeholders): 12.5 steps a second, all in the same turn of the event loop, so the window
// repaints once per step whatever number of animations it shows. Each frame costs the toolkit
// about as much as a small spinner's drawing; at the animation framework's 60 frames a second,
// each animation on its own timer, the idle window spent several percent of a core on them. The
// clock runs only while some animation is running.
class AnimationClock : public QObject
{
    Q_OBJECT
public:
    static constexpr int stepMs = 80;

    static AnimationClock* shared();

    // An animation starts or stops stepping on the clock.
    void join();
    void leave();
    bool isTicking() const;

Q_SIGNALS:
    void stepped();

private:
    explicit AnimationClock(QObject* parent);

    QTimer* m_timer;
    int m_running = 0;
};
