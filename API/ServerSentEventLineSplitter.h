#pragma once

#include "Support/AnswerLimit.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace Vorix {

// Splits an event-stream body into lines as its bytes arrive. Lines end at LF, CR or CR LF; a
// chunk may end anywhere, inside a UTF-8 character or between CR and LF, so lines are cut from
// bytes and decoded only when whole. Every byte is scanned once: O(bytes) overall. A line longer
// than the cap (an event line's, unless told otherwise) ends the stream with AnswerTooLargeError
// as soon as it is known, complete or not, so an endless line costs bounded memory.
class ServerSentEventLineSplitter
{
public:
    explicit ServerSentEventLineSplitter(
        qsizetype maxLineLength = AnswerLimit::bytes(AnswerLimit::Kind::eventLine))
        : m_maxLineLength(maxLineLength)
    {
    }

    // Adds the next bytes of the body. Invalidates views returned earlier.
    void append(const QByteArray& bytes);
    // Marks the end of the body: what is left becomes the last line.
    void finish();

    // The next complete line without its terminator, or nothing until more bytes arrive. The
    // view stays valid until the next `append`. Throws Vorix::AnswerTooLargeError for a line
    // past the cap.
    std::optional<QByteArrayView> nextLine();

private:
    qsizetype m_maxLineLength;
    QByteArray m_buffer;
    // Start of the first line not yet returned, and where the search for its end resumes.
    qsizetype m_lineStart = 0;
    qsizetype m_scanFrom = 0;
    // The last line ended with CR: an LF that follows belongs to it.
    bool m_skipLineFeed = false;
    bool m_finished = false;
};

} // namespace Vorix
