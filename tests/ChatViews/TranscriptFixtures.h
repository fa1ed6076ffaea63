/*
 * Supplies ready-made input for the transcript tests: a generated image, a composed attachment, a
 * full list of messages, a row context with a fixed clock, and a search through a view's rows.
 * Messages become entries through ChatTranscriptBuilder, and the entries go to a TranscriptView
 * or, together with a context, to TranscriptRowLayout. The search reads the rows the view holds at
 * that moment, so the entries must be set first. The helpers keep no state between calls, and they
 * are inline because several test sources include this header.
 */
#pragma once

#include "Chat/ChatTestMessages.h"

#include "Core/Chat/ChatTranscriptBuilder.h"
#include "Core/LocalAgent/ChatComposeAttachment.h"
#include "VorixUI/Chat/TranscriptRowLayout.h"
#include "VorixUI/Chat/TranscriptView.h"

#include <QBuffer>
#include <QImage>
#include <QList>
#include <QPainter>

namespace ChatViewsTest {

// A small JPEG of the given size as a data URL.
inline QString jpegDataURL(int width, int height, QColor color = QColor(0x3b, 0x82, 0xf6))
{
    // A new QImage has undefined pixels, so the fill has to come before any drawing. RGB32 carries
    // no alpha, which JPEG could not store anyway.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    // Whitens the top left quarter, so the picture is not one flat colour and its orientation can
    // be seen. The halves round down: a 5 by 3 image gets a 2 by 1 white block, and a side of 1
    // gets none.
    painter.fillRect(0, 0, width / 2, height / 2, Qt::white);
    // Painting has to be finished before the image is encoded below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The encoded bytes land in `bytes` through the buffer. JPEG is lossy, so a decoded pixel may
    // differ slightly from `color`.
    image.save(&buffer, "JPEG", 85);
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Builds an attachment from a kind and an image data URL, such as one from jpegDataURL. Without an
// `id` each call gets a new random UUID, so pass one when a test compares identifiers. The string
// must be a well-formed UUID, since QUuid turns a malformed one into the null UUID.
inline ChatComposeAttachment attachment(
    ChatComposeAttachment::Kind kind, QString dataURL, QString id = {})
{
    ChatComposeAttachment value;
    value.id = id.isEmpty() ? QUuid::createUuid() : QUuid(id);
    value.kind = kind;
    value.imageDataURL = std::move(dataURL);
    return value;
}

// A session whose transcript holds every kind of row.
inline QList<ChatMessageDisplay> everyRowKind()
{
    // Used both as the body of "a1" and as its text segment, so the two agree. The blank line
    // makes it two Markdown paragraphs.
    const QString reply = QStringLiteral(
        "Here is what I found in the logs: the service restarts every night at 02:00 because the "
        "health check times out while the backup runs.\n\nRaising the timeout to 30 s fixes it.");
    // The ids are distinct and the numbers rise from 1 to 15 in list order; keep both when adding
    // a message. "t1" to "a1" share turn T1. "w2" has the type of a memory card but no "wm_item",
    // so its body is what it has to show. The streaming message comes last, in a turn of its own.
    QList<ChatMessageDisplay> messages {
        M("u1", ChatRole::user, 1).body(QStringLiteral("Why does the service restart at night?")),
        M("t1", ChatRole::tool, 2).turn("T1").call("fs.read").call("shell.run"),
        M("t2", ChatRole::tool, 3)
            .turn("T1")
            .body(QStringLiteral("ok"))
            .meta("tool_name", QStringLiteral("fs.read")),
        M("h1", ChatRole::tool, 4).turn("T1").hidden(),
        M("h2", ChatRole::tool, 5).turn("T1").hidden(),
        M("a1", ChatRole::assistant, 6)
            .turn("T1")
            .model("model-a")
            .body(reply)
            .segments({
                ThinkingSegment { QStringLiteral("Looking at the cron table."), std::nullopt,
                    QStringLiteral("generic") },
                TextSegment { reply },
            }),
        M("s1", ChatRole::system, 7).body(QStringLiteral("Session resumed after an update.")),
        M("u2", ChatRole::user, 8).body(QStringLiteral("[image]")),
        M("u3", ChatRole::user, 9)
            .body(QStringLiteral("And this screenshot?"))
            .meta("attachments",
                QStringLiteral("[{\"type\":\"image\",\"blob_sha256\":\"ab12\",\"mime\":\"image/"
                               "png\",\"byte_size\":12800}]")),
        M("r1", ChatRole::assistant, 10)
            .meta("type", QStringLiteral("task_report"))
            .meta("title", QStringLiteral("Rotate the backup logs"))
            .meta("status", QStringLiteral("complete"))
            .meta("summary", QStringLiteral("Rotated 14 files and freed 2.1 GB.")),
        M("c1", ChatRole::assistant, 11)
            .meta("type", QStringLiteral("continuation_card"))
            .meta("continuation",
                QStringLiteral("{\"card\":{\"title\":\"Nightly restart\",\"summary\":\"Vorix "
                               "resumed this item after the session went idle.\"}}")),
        M("b1", ChatRole::system, 12)
            .meta("type", QStringLiteral("continuation_burst_failed"))
            .body(QStringLiteral("Three continuations failed in a row.")),
        M("w1", ChatRole::assistant, 13)
            .meta("type", QStringLiteral("working_memory_card"))
            .meta("wm_item",
                QStringLiteral(
                    "{\"id\":\"wm1\",\"content\":\"Backups run at 02:00 on the NAS.\"}")),
        M("w2", ChatRole::assistant, 14)
            .model("model-a")
            .meta("type", QStringLiteral("working_memory_card"))
            .meta("interrupted", QStringLiteral("true"))
            .meta("reasoning_content", QStringLiteral("Checked the memory."))
            .body(QStringLiteral("A note whose memory item could not be read.")),
        M("a2", ChatRole::assistant, 15).turn("T2").streaming(StreamingPhase::thinking),
    };
    return messages;
}

// The row context of a signed-in user an hour after the test messages, with sub-sessions that
// can be opened and cancelled.
inline TranscriptRowContext signedInRowContext()
{
    TranscriptRowContext value;
    // A constant clock, so times shown relative to now come out the same on every run.
    value.now = [] { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); };
    value.authenticated = true;
    value.canCancelSubSession = true;
    value.canOpenSubSession = true;
    return value;
}

// The index of the view's first row of `kind`, or -1.
inline int firstRowOfKind(const TranscriptView& view, ChatTranscriptItem::Kind kind)
{
    for (int i = 0; i < view.rowCount(); ++i)
        if (view.entry(i).item.kind() == kind)
            return i;
    // Not a valid row, so callers check for it before passing the result to `entry`.
    return -1;
}

} // namespace ChatViewsTest
