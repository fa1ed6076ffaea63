/*
 * Cuts a byte stream into lines in place. A caller appends a chunk, then asks for lines until none
 * comes; after finish, an unterminated tail is handed out as the last line. All calls share one
 * buffer and two offsets into it, with the line start never past the scan position.
 */
#include "ServerSentEventLineSplitter.h"

#include "Support/AnswerTooLargeError.h"
#include "Support/VorixError.h"

#include <cstring>

namespace Vorix {

void ServerSentEventLineSplitter::append(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_lineStart >= m_buffer.size()) {
        // Nothing pending: take the chunk as it is (shared, not copied).
        m_buffer = bytes;
        m_lineStart = 0;
        m_scanFrom = 0;
    } else {
        // Only the unfinished line moves; it was scanned already.
        if (m_lineStart > 0) {
            m_buffer.remove(0, m_lineStart);
            // Both offsets count from the buffer's front, so they shift together: line start 10
            // and scan 14 become 0 and 4.
            m_scanFrom -= m_lineStart;
            m_lineStart = 0;
        }
        m_buffer.append(bytes);
    }
}

void ServerSentEventLineSplitter::finish() { m_finished = true; }

std::optional<QByteArrayView> ServerSentEventLineSplitter::nextLine()
{
    const char* data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    if (m_skipLineFeed && m_lineStart < size) {
        if (data[m_lineStart] == '\n') {
            ++m_lineStart;
            if (m_scanFrom < m_lineStart)
                m_scanFrom = m_lineStart;
        }
        // Cleared after one byte has been looked at, so in CR LF LF the second LF still ends an
        // empty line.
        m_skipLineFeed = false;
    }
    for (qsizetype at = m_scanFrom; at < size; ++at) {
        const char c = data[at];
        if (c != '\n' && c != '\r')
            continue;
        if (at - m_lineStart > m_maxLineLength)
            throw AnswerTooLargeError();
        const QByteArrayView line(data + m_lineStart, at - m_lineStart);
        m_lineStart = at + 1;
        m_scanFrom = m_lineStart;
        if (c == '\r') {
            if (m_lineStart < size) {
                if (data[m_lineStart] == '\n') {
                    ++m_lineStart;
                    ++m_scanFrom;
                }
            } else {
                // The LF, if any, comes with the next chunk.
                m_skipLineFeed = true;
            }
        }
        return line;
    }
    // No terminator up to here, so the next call resumes at the first new byte.
    m_scanFrom = size;
    if (size - m_lineStart > m_maxLineLength)
        throw AnswerTooLargeError();
    if (m_finished && m_lineStart < size) {
        const QByteArrayView line(data + m_lineStart, size - m_lineStart);
        m_lineStart = size;
        return line;
    }
    return std::nullopt;
}

} // namespace Vorix
