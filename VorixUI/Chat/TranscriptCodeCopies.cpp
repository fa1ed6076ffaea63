/*
 * Holds, per pressed code block, a shown flag and the times at which presses end, all served by
 * one single-shot timer. press() adds an end and shows the block, schedule() arms the timer for
 * the earliest end, and expire() drops the ends that have passed, hides their blocks and arms the
 * timer again. Both emit changed() last, once the map and the timer are up to date.
 */
#include "TranscriptCodeCopies.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <climits>
#include <memory>

TranscriptCodeCopies::TranscriptCodeCopies(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TranscriptCodeCopies::expire);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_clock = [started] { return started->elapsed(); };
}

void TranscriptCodeCopies::setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

QString TranscriptCodeCopies::key(const QString& rowID, int body, int block)
{
    // Row "r", body 1, block 5 gives "r", a line break, then "1:5". The colon keeps the prefix of
    // body 1 from matching body 12 in blocks(), and expire() cuts the row ID at the first line
    // break, so an ID must not contain one.
    return rowID + QLatin1Char('\n') + QString::number(body) + QLatin1Char(':')
        + QString::number(block);
}

void TranscriptCodeCopies::press(const QString& rowID, int body, int block)
{
    Feedback& feedback = m_feedback[key(rowID, body, block)];
    feedback.shown = true;
    feedback.ends.append(m_clock() + feedbackMilliseconds);
    schedule();
    Q_EMIT changed(rowID);
}

bool TranscriptCodeCopies::shows(const QString& rowID, int body, int block) const
{
    return m_feedback.value(key(rowID, body, block)).shown;
}

QList<int> TranscriptCodeCopies::blocks(const QString& rowID, int body) const
{
    QList<int> shown;
    if (m_feedback.isEmpty())
        return shown;
    const QString prefix = rowID + QLatin1Char('\n') + QString::number(body) + QLatin1Char(':');
    for (auto it = m_feedback.cbegin(); it != m_feedback.cend(); ++it)
        if (it->shown && it.key().startsWith(prefix))
            shown.append(it.key().mid(prefix.size()).toInt());
    return shown;
}

void TranscriptCodeCopies::expire()
{
    const qint64 now = m_clock();
    QList<QString> changedRows;
    for (auto it = m_feedback.begin(); it != m_feedback.end();) {
        const qsizetype before = it->ends.size();
        it->ends.removeIf([now](qint64 end) { return end <= now; });
        // Presses at 0 and 1000 end at 1400 and 2400: the pass at 1400 hides the block, the one at
        // 2400 finds it hidden and drops the entry without a signal.
        if (it->ends.size() != before && it->shown) {
            it->shown = false;
            changedRows.append(it.key().section(QLatin1Char('\n'), 0, 0));
        }
        it = it->ends.isEmpty() && !it->shown ? m_feedback.erase(it) : std::next(it);
    }
    schedule();
    // Emitted after the loop, as a slot that calls press() or clear() would change the hash under
    // the iterator.
    for (const QString& row : changedRows)
        Q_EMIT changed(row);
}

void TranscriptCodeCopies::clear()
{
    m_feedback.clear();
    m_timer->stop();
}

void TranscriptCodeCopies::schedule()
{
    qint64 next = LLONG_MAX;
    for (const Feedback& feedback : std::as_const(m_feedback))
        for (qint64 end : feedback.ends)
            next = std::min(next, end);
    if (next == LLONG_MAX) {
        m_timer->stop();
        return;
    }
    m_timer->start(int(std::clamp<qint64>(next - m_clock(), 0, INT_MAX)));
}
