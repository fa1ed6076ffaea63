// The transcript's texts kept to a few lines (a continuation card's summary while collapsed, the
// tools of a group, the reason of a failed continuation burst) show their start, whole, and mark
// the cut, in every script: the lines laid out for the row are the text's first lines, in order,
// as many as the row keeps and no more, the last ending in an ellipsis.
#include "TranscriptFixtures.h"

#include "Core/LocalAgent/ToolDisplayLabels.h"
#include "VorixUI/Chat/TranscriptRowLayout.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace ChatViewsTest;
using Kind = ChatTranscriptItem::Kind;

namespace transcriptClamped {

// Sentences in several scripts, each repeated well past the lines a row keeps.
const std::pair<const char*, QString> transcriptScripts[] = {
    { "latin",
        QStringLiteral("Vorix picked the checklist up again after the session had been idle for "
                       "an hour, and two items were still open.") },
    { "arabic",
        QStringLiteral(
            "استأنف Vorix قائمة المهام بعد أن بقيت الجلسة خاملة لمدة ساعة، وما زال بندان "
            "مفتوحين.") },
    { "han",
        QStringLiteral(
            "会话空闲一小时后，Vorix 重新开始处理清单，仍有两项未完成，其中一项在等待数据库。") },
    { "devanagari",
        QStringLiteral("सत्र के एक घंटे निष्क्रिय रहने के बाद Vorix ने सूची फिर से शुरू की, और दो काम "
                       "अभी बाकी हैं।") },
    { "emoji",
        QStringLiteral("Resumed 🔁 the checklist ✅ after an idle hour ⏰; two items 📋 are still "
                       "open 👩‍👩‍👧 and one waits on the database 🗄️.") },
};

QString longText(const QString& sentence)
{
    QString text;
    while (text.size() < 600)
        text += sentence + u' ';
    return text.trimmed();
}

// What a reader compares: the letters, without the spaces lines break at and the joiner an
// ellipsis may follow.
QString letters(QString text)
{
    text.remove(QChar(0x200D));
    text.remove(QChar(0x2026));
    QString kept;
    for (const QChar c : std::as_const(text))
        if (!c.isSpace())
            kept += c;
    return kept;
}

// One row that keeps a text to a number of lines: the message that makes it, the text, the lines
// kept, and which of the row's laid-out texts are its lines.
struct ClampedRow
{
    const char* name;
    Kind kind;
    std::function<ChatMessageDisplay(const QString&)> message;
    std::function<QString(const ChatTranscriptEntry&, const QString&)> text;
    int lines;
    int pixelSize;
};

} // namespace transcriptClamped

using namespace transcriptClamped;

TEST(TranscriptClampedTexts, EveryTextKeptToAFewLinesShowsItsStartWholeAndMarksTheCut)
{
    const ClampedRow rows[] = {
        { "continuation summary", Kind::continuationCard,
            [](const QString& text) -> ChatMessageDisplay {
                QJsonObject card { { "title", "Finish the release checklist" }, { "summary", text },
                    { "kind_label", "Task" }, { "trigger_label", "Idle resume" } };
                return M("c1", ChatRole::assistant, 1)
                    .meta("type", QStringLiteral("continuation_card"))
                    .meta("continuation",
                        QString::fromUtf8(
                            QJsonDocument(QJsonObject { { "card", card } }).toJson()));
            },
            [](const ChatTranscriptEntry&, const QString& text) { return text; }, 2, 12 },
        { "tools of a group", Kind::toolGroup,
            [](const QString& text) -> ChatMessageDisplay {
                M message = M("t1", ChatRole::tool, 1).turn("T1");
                int n = 0;
                for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
                    message.call((word + QString::number(++n)).toUtf8().constData());
                return message;
            },
            [](const ChatTranscriptEntry& entry, const QString&) {
                return ToolDisplayLabels::labelsForGroup(
                    entry.item.as<ChatTranscriptItem::ToolGroup>()->summary)
                    .join(QStringLiteral(", "));
            },
            2, 11 },
        { "failed burst", Kind::continuationBurstFailedNotice,
            [](const QString& text) -> ChatMessageDisplay {
                return M("b1", ChatRole::system, 1)
                    .meta("type", QStringLiteral("continuation_burst_failed"))
                    .meta("error_type", QStringLiteral("RateLimitError"))
                    .meta("consecutive_failures", QStringLiteral("3"))
                    .body(text);
            },
            [](const ChatTranscriptEntry&, const QString& text) {
                return QStringLiteral("RateLimitError: ") + text;
            },
            3, 12 },
    };
    TranscriptRowContext context;
    context.authenticated = true;
    for (const auto& [script, sentence] : transcriptScripts) {
        const QString text = longText(sentence);
        for (const ClampedRow& row : rows) {
            SCOPED_TRACE(std::string(script) + ", " + row.name);
            std::optional<ChatTranscriptEntry> entry;
            for (const ChatTranscriptEntry& each :
                ChatTranscriptBuilder::entries({ row.message(text) }))
                if (each.item.kind() == row.kind)
                    entry = each;
            ASSERT_TRUE(entry);
            const QString whole = row.text(*entry, text);
            for (const int width : { 420, 700 }) {
                const auto layout = TranscriptRowLayout::make(*entry, width, context);
                QStringList lines;
                for (const TranscriptRowLayout::Element& element : layout->elements())
                    if (element.kind == TranscriptRowLayout::Element::Kind::text
                        && element.font.pixelSize() == row.pixelSize)
                        lines << element.text;
                ASSERT_EQ(lines.size(), row.lines) << lines.join(u'\n').toStdString();
                // Each line whole and in order from the start: together, the text's beginning.
                EXPECT_TRUE(letters(whole).startsWith(letters(lines.join(QString()))))
                    << lines.join(u'\n').toStdString();
                for (const QString& line : std::as_const(lines))
                    EXPECT_FALSE(letters(line).isEmpty()) << lines.join(u'\n').toStdString();
                EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)))
                    << "the cut is not marked: " << lines.last().toStdString();
            }
        }
    }
}
