// An event-stream body arriving in arbitrary chunks: the line splitter must give the same lines as
// a plain one-pass split of the whole body, however the body was cut, and both line readers (the
// message stream's and the session-event stream's) must take every line without failing.
//
// Input: byte 0 says how many of the following bytes (0..15, low 4 bits) form the chunk plan and
// the line cap (high 4 bits: 0 the cap of the client, else 2 to the power of 2 + those bits, 8 to
// 131,072 bytes, so that a line past the cap is met without 16 MiB of input); the rest is the body,
// expanded (VorixFuzz::expanded, up to 1 MiB) so that long lines cost a few bytes. Each plan byte,
// used in turn, gives a chunk length (low 6 bits + 1) and how many lines to take before the next
// chunk arrives (top 2 bits: none, one, two, all). A line past the cap must end the split with
// AnswerTooLargeError as soon as it is known, after exactly the lines before it.

#include "FuzzSupport.h"

#include "API/ChatSessionEventParser.h"
#include "API/ChatStreamParser.h"
#include "API/ServerSentEventLineSplitter.h"

#include "Support/AnswerLimit.h"
#include "Support/AnswerTooLargeError.h"

#include <QList>

#include <algorithm>

namespace {

// Lines end at LF, CR or CR LF; a last line without a terminator counts when it is not empty.
QList<QByteArray> referenceLines(const QByteArray& body)
{
    QList<QByteArray> lines;
    QByteArray current;
    for (qsizetype at = 0; at < body.size(); ++at) {
        const char c = body.at(at);
        if (c == '\n' || c == '\r') {
            lines.append(current);
            current.clear();
            if (c == '\r' && at + 1 < body.size() && body.at(at + 1) == '\n')
                ++at;
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

QString describeLines(const QList<QByteArray>& lines)
{
    QStringList parts;
    for (const QByteArray& line : lines)
        parts.append(QString::fromLatin1(line.toPercentEncoding()));
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

void readLine(const QByteArray& line)
{
    const QString text = QString::fromUtf8(line);
    const QString trimmed = text.trimmed();

    const std::optional<Vorix::ChatStreamEvent> event
        = Vorix::ChatStreamParser::parseLine(QByteArrayView(line));
    VorixFuzz::check(event.has_value() == trimmed.startsWith(QLatin1String("data:")),
        "a message-stream line gives an event exactly when it begins with data:", text);
    if (event) {
        // The type is the payload's "type" text, whatever it holds: a null "type" gives the empty
        // type on purpose (the controller ignores types it does not know), so only the rule is
        // checked, not that the type is non-empty.
        const auto typeMember = event->payload.constFind(QStringLiteral("type"));
        VorixFuzz::check(typeMember != event->payload.constEnd() ? event->type == *typeMember
                                                                 : !event->type.isEmpty(),
            "an event is typed by its type member, else named by the reader", text);
        const bool isDone = QStringView(trimmed).mid(5).trimmed() == QLatin1String("[DONE]");
        VorixFuzz::check(
            !isDone || (event->type == QLatin1String("done") && event->payload.isEmpty()),
            "[DONE] is the end marker", text);
        VorixFuzz::check(*event == *Vorix::ChatStreamParser::parseLine(text),
            "the byte and text forms of a line read alike", text);
    }

    const std::optional<Vorix::ChatSessionEvent> sessionEvent
        = ChatSessionEventParser::parseLine(QByteArrayView(line), VorixFuzz::fixedNow);
    VorixFuzz::check(!sessionEvent || line.startsWith("data:"),
        "a session event comes only from a line that begins with data:", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t planSize = std::min<size_t>(data[0] % 16, size - 1);
    const int capBits = data[0] >> 4;
    const qsizetype cap = capBits == 0
        ? Vorix::AnswerLimit::bytes(Vorix::AnswerLimit::Kind::eventLine)
        : qsizetype(1) << (2 + capBits);
    const uint8_t* plan = data + 1;
    const QByteArray body
        = VorixFuzz::expanded(data + 1 + planSize, size - 1 - planSize, qsizetype(1) << 20);

    Vorix::ServerSentEventLineSplitter splitter(cap);
    QList<QByteArray> lines;
    const auto take = [&](int count) {
        for (int taken = 0; count < 0 || taken < count; ++taken) {
            const std::optional<QByteArrayView> line = splitter.nextLine();
            if (!line)
                break;
            lines.append(line->toByteArray());
        }
    };

    bool tooLong = false;
    try {
        qsizetype at = 0;
        size_t step = 0;
        while (at < body.size()) {
            const uint8_t choice = planSize ? plan[step++ % planSize] : 0xff;
            const qsizetype length = planSize
                ? std::min<qsizetype>((choice & 0x3f) + 1, body.size() - at)
                : body.size();
            splitter.append(body.mid(at, length));
            at += length;
            const int count = choice >> 6;
            take(count == 3 ? -1 : count);
        }
        splitter.finish();
        take(-1);
        VorixFuzz::check(!splitter.nextLine(), "a finished splitter stays empty");
    } catch (const Vorix::AnswerTooLargeError&) {
        tooLong = true;
    }

    const QList<QByteArray> expected = referenceLines(body);
    const QString detail = QStringLiteral("cap %1\ngot ").arg(cap) + describeLines(lines)
        + QStringLiteral("\nexpected ") + describeLines(expected);
    const auto pastCap = [&](const QByteArray& line) { return line.size() > cap; };
    if (tooLong) {
        // The line being read when the split stopped is the first one past the cap.
        VorixFuzz::check(lines.size() < expected.size() && pastCap(expected.at(lines.size()))
                && lines == expected.first(lines.size()),
            "a split stops at the first line past the cap, after the lines before it", detail);
        return 0;
    }
    VorixFuzz::check(std::none_of(expected.cbegin(), expected.cend(), pastCap),
        "a line past the cap stops the split", detail);
    VorixFuzz::check(lines == expected, "chunked lines equal the one-pass split", detail);

    for (const QByteArray& line : lines)
        readLine(line);
    return 0;
}
