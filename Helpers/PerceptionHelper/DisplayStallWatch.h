#pragma once

#include <QtGlobal>

#include <memory>
#include <thread>

namespace Perception {

// Answers for the helper when the X server stops answering it. A client that holds a grab of the
// server (a compositing manager stopped inside one, a hung screen locker) leaves every request of
// every other client waiting for ever, wherever the helper is: connecting, starting Qt, reading
// the windows or grabbing the screen. A thread of its own keeps asking the server for a round
// trip over a connection of its own; once one was left unanswered for `stallMs` (a capture's time
// limit) before the run answered, the watch writes the reply that the capture was withheld and
// why, and ends the process; once the run has answered, it just ends the process. One reply line
// leaves the process either way: the run claims it before writing.
//
// Why is said only as far as it was seen. A server that did not answer in time may be held by
// another client or only slow (a very busy machine, the helper's own threads not run for
// seconds): the reply says it may be either. A second connection of the watch is exempt from
// grabs of the server (the XTEST extension's grab control) and asks too: while the server
// answers it round trip after round trip asked after the first connection's question, and leaves
// that question waiting, another client holds the server; the reply says so when the server still
// did so a moment before it was written.
class DisplayStallWatch
{
public:
    // Watches the display DISPLAY names; nothing without one. Returns once the watch's own
    // connections are made: no other connection of the process may be made at the same time.
    explicit DisplayStallWatch(qint64 stallMs);
    ~DisplayStallWatch();
    DisplayStallWatch(const DisplayStallWatch&) = delete;
    DisplayStallWatch& operator=(const DisplayStallWatch&) = delete;

    // Claims the process's one reply for the run. When the watch has answered already, this
    // does not return: the process is ending.
    static void claimReply();
    // The run's reply is out: a server that stops answering from now on (while Qt lets go of
    // its connection, say) ends the process without another.
    static void replyWritten();
    // The process answers once also when it ends before the run has: killed by a fault (Qt's
    // abort when its platform cannot start, a crash inside a library) or ended by a library's
    // own exit() (Qt and Xlib end the process so when the X server goes away under them). The
    // answer says that the server went away when the watch's connection shows it gone, else
    // that the helper ended early; the exit status is 0 either way. Called once the watch is
    // made, before anything that may end the process so.
    static void answerHoweverTheProcessEnds();
    // Whether the X server went away since the watch connected to it.
    static bool serverWentAway();

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_judge;
};

} // namespace Perception
