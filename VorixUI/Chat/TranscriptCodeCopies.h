#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// The copied state of the code blocks' copy controls in the transcript. A press shows "Copied"
// on its block and ends it 1.4 s later; a second press on a showing block starts a second end,
// and the first still ends the state on time. Each block has its own clock, so one block's
// feedback never cuts another's short. Owned by the transcript view; GUI thread only.
class TranscriptCodeCopies : public QObject
{
    Q_OBJECT
public:
    static constexpr int feedbackMilliseconds = 1400;

    explicit TranscriptCodeCopies(QObject* parent = nullptr);

    // Milliseconds on a steady clock; tests give their own and call expire().
    void setClock(std::function<qint64()> clock);

    void press(const QString& rowID, int body, int block);
    bool shows(const QString& rowID, int body, int block) const;
    // The blocks of one body that show "Copied".
    QList<int> blocks(const QString& rowID, int body) const;
    // Ends every feedback whose time has come; the timer calls it.
    void expire();
    void clear();

Q_SIGNALS:
    void changed(const QString& rowID);

private:
    struct Feedback
    {
        bool shown = false;
        QList<qint64> ends;
    };
    static QString key(const QString& rowID, int body, int block);
    void schedule();

    std::function<qint64()> m_clock;
    QHash<QString, Feedback> m_feedback;
    QTimer* m_timer;
};
