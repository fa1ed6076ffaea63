#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Emoji measured in slices. Measuring an emoji never seen before costs a few tenths of a
// millisecond (Qt decodes its bitmap to shape it, every time): a reply of a thousand distinct ones
// would hold the GUI thread for most of a second. Inside a `Budget` scope, a layout (or a paint of
// code lines, which measure their emoji when drawn) measures only the first few new emoji itself
// and queues the others; they stand in the text as placeholders of an emoji's size meanwhile
// (see EmojiTextObject, EmojiLineText). The queue is measured on the GUI thread in
// slices of about ten milliseconds, each taking what is left of its turn of the event loop (see
// Vorix::EventLoopTurn), the event loop running between them: not on a worker, since what Qt
// shapes with in a thread (its font faces) is that thread's own and may not be drawn from
// another. Once the queue is empty, `measured` comes, in a turn of its own, and whoever laid out
// placeholders lays out again: what it then shows is what it would have shown had every emoji
// been measured at once, since an emoji's measure depends on the emoji, the font and the script
// alone.
//
// Outside a budget scope (a one-line label, a test, a fuzzer) emoji are measured where they are
// met, as before.
class EmojiMeasuring final : public QObject
{
    Q_OBJECT

public:
    // How many new emoji the scopes opened in one turn of the event loop measure themselves in
    // all: a few milliseconds, however many rows a turn lays out.
    static constexpr int emojiPerTurn = 4;

    // The measuring queue of the process, made on first use, on the GUI thread.
    static EmojiMeasuring& shared();

    // While alive, the innermost on a thread is what that thread may still measure itself: what
    // is left of this turn's `emojiPerTurn`.
    class Budget
    {
    public:
        Budget();
        ~Budget();
        Budget(const Budget&) = delete;
        Budget& operator=(const Budget&) = delete;

        // The budget open on this thread, if any.
        static Budget* current();
        // Takes one emoji's measuring from the budget; false (and one more deferred) when it is
        // spent.
        bool spend();
        // How many emoji were queued in this scope.
        int deferred() const { return m_deferred; }

    private:
        int m_deferred = 0;
        Budget* m_outer;
    };

    // Runs `measure` in a slice, after what was queued before. From any thread.
    void later(std::function<void()> measure);
    // Runs the event loop until the queue is measured (tests, benchmarks); false on timeout.
    bool waitUntilIdle(int milliseconds);
    // How many times `measured` came: what was laid out with placeholders before it changed is
    // out of date.
    static quint64 generation();
    // How many emoji the budget open on this thread has queued (0 without one): what a layout
    // queued is the difference.
    static int deferredSoFar();

Q_SIGNALS:
    // Everything queued is measured.
    void measured();

private:
    void measureSlice();
    EmojiMeasuring();
    ~EmojiMeasuring() override;
    struct Private;
    std::unique_ptr<Private> d;
};
