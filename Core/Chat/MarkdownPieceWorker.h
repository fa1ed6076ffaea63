#pragma once

#include "Core/Chat/MarkdownPieces.h"

#include <QObject>

#include <memory>

// Cuts long replies into pieces (MarkdownPieces::pieces) on a thread of its own, so that no reply,
// whatever its length or shape, holds the GUI thread while it is parsed. The transcript asks for
// a reply's pieces each time it builds its rows: it gets them once they are made, and until
// then the pieces made for the reply's last text it knows (a reply that streams on, or a stored
// copy that differs from what was streamed by a few characters or its line ends, its pieces
// carried over to it), or, for a reply never cut, its text cut at lines and shown as written;
// `cut` tells when they come. A reply once shown parsed is never shown as written again. The
// replies asked for last are cut first, and a reply asked for again before its turn is cut only as
// it stands then.
class MarkdownPieceWorker : public QObject
{
    Q_OBJECT

public:
    // The worker of the process, made on first use; signals reach the thread that made it.
    static MarkdownPieceWorker& shared();

    // A worker of its own (for tests and benchmarks); signals reach the thread that made it.
    MarkdownPieceWorker();
    // Stops the cut under way where it stands, and returns once the thread ended: quitting never
    // waits for a reply of megabytes to be read.
    ~MarkdownPieceWorker() override;

    // The pieces of `text`, the text of the reply known by `key` (its message and segment).
    // `made`, when given, tells whether they are the ones made for this text. A text not
    // worth cutting (MarkdownPieces::cutIntoPieces: short, and of few lines) is one piece
    // without a parse: it is parsed where it is shown.
    QList<MarkdownPieces::Piece> pieces(
        const QString& key, const QString& text, bool* made = nullptr);

    // Waits until every text asked for is cut, at most `milliseconds`; whether it came to that.
    // The `cut` signals come when the event loop runs. For tests and benchmarks.
    bool waitUntilIdle(int milliseconds);

    // Lets go of the pieces of every text cut so far, so that what comes next starts from
    // nothing kept; a cut under way still keeps its own. For tests and benchmarks.
    void forget();

    // The characters of text the cuts of every worker have read so far. For tests and
    // benchmarks: it tells how far a cut came.
    static qsizetype charactersRead();

    // The key of a reply's text: its message and the segment of it.
    static QString key(const QString& messageID, qint64 segmentIndex);
    // The message a key names.
    static QString messageOf(const QString& key);

Q_SIGNALS:
    // The pieces of the text of `key` asked for last are made.
    void cut(const QString& key);

private:
    void run();
    // Puts the text in the queue, as the one asked for last (under the lock).
    void ask(const QString& key, const QString& text);
    // What the text of `key` shows until its pieces are made, when it is neither a text made nor
    // one made plus more (under the lock).
    QList<MarkdownPieces::Piece> standIn(const QString& key, const QString& text);

    struct Private;
    std::unique_ptr<Private> d;
};
