// Emoji drawn from the emoji glyph cache look exactly as Qt draws them as text: in documents (as
// emoji objects) and in one-line labels, at several sizes and device pixel ratios, in colour.
#include "Core/Markdown/MarkdownParser.h"
#include "VorixUI/Controls/ScriptFontCover.h"
#include "VorixUI/Controls/EmojiGlyphCache.h"
#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/EmojiTextObject.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Markdown/VorixChatStructuredTextStyle.h"
#include "VorixUI/Theme/VorixFont.h"

#include "support/LaidOutLines.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <unicode/uscript.h>

namespace {

// Emoji of every build, with text around them: faces, skin tones, a ZWJ family, flags, keycaps,
// symbols with the emoji variation selector, emoji after CJK text, a row of emoji that wraps into
// lines of emoji alone, an emoji on a line of its own, emoji against letters, punctuation and
// digits (where an object would break lines otherwise than the emoji), emoji in Arabic text after
// a yeh barree (from a taller fallback font than the alef's) in the same run, and emoji in Arabic
// text without one.
const char* const emojiTexts[] = {
    "Launch 🚀 went well 👍🏽, the team 👨‍👩‍👧 thanks you."
    " Flags 🇩🇪🇫🇷🇯🇵, keys 1️⃣2️⃣"
    " and ❤️ ✔️ ☺ 🏳️‍🌈 👩🏽‍🔬.",
    "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"
    "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀 done",
    "中文的句子 😀 日本語 🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉",
    "👋",
    "Checks✅done, ✔️-marked, wait😀… (🎉) 50%😀 and "
    "1️⃣2️⃣3️⃣4️⃣5️⃣6️⃣7️⃣8️⃣9️⃣ "
    "keys",
    "ے👨 ا👨👨👨👨👨👨👨👨👨👨👨👨👨👨👨👨👨👨👨",
    "ا👨👨👨👨👨👨👨👨👨👨👨👨👨👨👨👨👨👨 ا",
};

struct EmojiShown
{
    QImage image;
    qreal height = 0;
    int objects = 0;
};

// The text laid out 260 pixels wide and painted at a device pixel ratio, its emoji left to Qt as
// text or drawn as emoji objects.
EmojiShown showEmojiDocument(
    const QString& text, const QFont& font, qreal ratio, bool objects, bool struck = false)
{
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(QColor(30, 30, 30));
    format.setFontStrikeOut(struck);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    if (objects)
        EmojiTextObject::insertText(cursor, text, format);
    else
        cursor.insertText(text, format);
    cursor.endEditBlock();
    if (objects)
        EmojiTextObject::install(&document);
    document.setTextWidth(260);
    EmojiShown shown;
    shown.height = document.size().height();
    shown.objects = int(document.toPlainText().count(QChar::ObjectReplacementCharacter));
    shown.image
        = QImage((QSizeF(260, shown.height) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    shown.image.setDevicePixelRatio(ratio);
    shown.image.fill(Qt::white);
    QPainter painter(&shown.image);
    document.documentLayout()->draw(&painter, {});
    return shown;
}

// Pixels of strong colour: emoji, not the grey of text or of a missing glyph's box.
int colourPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int high = std::max({ qRed(p), qGreen(p), qBlue(p) });
            const int low = std::min({ qRed(p), qGreen(p), qBlue(p) });
            count += high - low > 80 ? 1 : 0;
        }
    return count;
}

int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

// Pixels that differ by more than a shade of antialiasing: on right-to-left lines Qt may round a
// glyph to the next quarter pixel where it draws the same text from other pieces, which changes a
// few edge pixels by a few levels; text drawn elsewhere or covered changes them by far more.
int visiblyDifferingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            count += std::max({ std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                         std::abs(qBlue(p) - qBlue(q)) })
                    > 24
                ? 1
                : 0;
        }
    return count;
}

} // namespace

// The same emoji at a second size or ratio must not come out of the first one's entry.
TEST(EmojiTextObject, DocumentsDrawTheirEmojiAsQtDrawsThemAsText)
{
    for (const int size : { 13, 15, 22 })
        for (const qreal ratio : { 1.0, 2.0 })
            for (const char* source : emojiTexts) {
                const QString text = QString::fromUtf8(source);
                const QFont font = VorixFont::system(size);
                const EmojiShown asText = showEmojiDocument(text, font, ratio, false);
                const EmojiShown asObjects = showEmojiDocument(text, font, ratio, true);
                const std::string where = QStringLiteral("%1 px at %2x: %3")
                                              .arg(size)
                                              .arg(ratio)
                                              .arg(text)
                                              .toStdString();
                EXPECT_GT(asObjects.objects, 0) << where;
                EXPECT_EQ(asObjects.height, asText.height) << where;
                EXPECT_EQ(differingPixels(asObjects.image, asText.image), 0) << where;
                EXPECT_GT(colourPixels(asObjects.image), 3 * size * ratio * ratio) << where;
            }
}

// A reply lays out the same whatever the process laid out before it: the emoji measured for an
// earlier reply (in text of the same script, in the same font) must not lend it their lines'
// heights. Each reply is compared, line by line, with itself laid out on a cold cache.
TEST(EmojiTextObject, AReplyLaysOutAsOnAColdCacheWhateverCameBefore)
{
    struct Case
    {
        const char* earlier;
        const char* reply;
    };
    const Case cases[] = {
        // An emoji after an alef, wrapped onto a line of its own, once the same emoji was
        // measured after a yeh barree, and the other way round.
        { "w(ht\u2028ے👨", "*j\u3000ے👨*w(ht\u2028ا👨" },
        { "*j\u3000ے👨*w(ht\u2028ا👨", "w(ht\u2028ے👨" },
        { "ے👨 x", "ا👨 ا👨👨👨 ا👨" },
        { "ا👨 x", "ے👨 ے👨👨👨 ے👨" },
        // The yeh barree after the emoji in the same run.
        { "ا👨 ے", "ا👨 ا👨👨👨" },
        { "中文 😀", "日本語 😀 テキスト 😀😀😀" },
    };
    const auto style = VorixChatStructuredTextStyle::init();
    const auto lines = [&](const QString& markdown) {
        ChatMarkdownDocument document(VorixMarkdown::parse(markdown), style);
        document.setWidth(97);
        return VorixTest::laidOutLines(document).join(QLatin1Char('\n')).toStdString();
    };
    for (const Case& test : cases) {
        const QString reply = QString::fromUtf8(test.reply);
        EmojiGlyphCache::clear();
        const std::string cold = lines(reply);
        EmojiGlyphCache::clear();
        lines(QString::fromUtf8(test.earlier));
        EXPECT_EQ(lines(reply), cold) << "after " << test.earlier;
    }
}

// Struck-through text keeps its line across the emoji in it, where Qt draws it.
TEST(EmojiTextObject, StrikeOutLinesRunAcrossEmoji)
{
    for (const int size : { 13, 22 }) {
        const QFont font = VorixFont::system(size);
        const QString text = QString::fromUtf8("gone 😀😀😀 now");
        const EmojiShown asText = showEmojiDocument(text, font, 1, false, true);
        const EmojiShown asObjects = showEmojiDocument(text, font, 1, true, true);
        EXPECT_EQ(differingPixels(asObjects.image, asText.image), 0) << size;
    }
}

// Copying and reading aloud give the emoji themselves, not object characters.
TEST(EmojiTextObject, TheDocumentTextHasTheEmoji)
{
    const QString text
        = QString::fromUtf8("Hi 👋🏽 team 👨‍👩‍👧, flags 🇩🇪🇫🇷"
                            " and 😀😀😀 ✔️\nnext line 🚀");
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat format;
    format.setFont(VorixFont::system(15));
    EmojiTextObject::insertText(cursor, text, format);
    EmojiTextObject::install(&document);
    document.setTextWidth(400);
    const int end = document.characterCount() - 1;
    EXPECT_GT(document.toPlainText().count(QChar::ObjectReplacementCharacter), 5);
    EXPECT_EQ(EmojiTextObject::plainText(&document, 0, end), text);
    EXPECT_EQ(EmojiTextObject::plainText(&document, end, 0), text);
    // A selection of one emoji object, found where the text has it.
    const int wave = int(document.toPlainText().indexOf(QChar::ObjectReplacementCharacter));
    EXPECT_EQ(EmojiTextObject::plainText(&document, wave, wave + 1), QString::fromUtf8("👋🏽"));
    EXPECT_EQ(EmojiTextObject::plainText(&document, wave + 1, wave + 7), QStringLiteral(" team "));
}

// Every kind of emoji next to a letter of every script Unicode has (ICU's list of scripts, a
// sample letter of each), with text after it, in a document and on one line, with the fonts
// installed: it draws as Qt draws the same text, from the cache or, where no installed font
// measures it, as text. An emoji's width is its own whatever the direction of the letters around
// it, so the text after it stands where Qt puts it. (After a letter of a script no installed font
// supports, shaping once gave the emoji a font that is no face, which was asked for its family.)
TEST(EmojiTextObject, EveryEmojiKindNextToALetterOfEveryScriptDrawsAsQtDrawsIt)
{
    const char* const kinds[] = {
        "😀", // a face
        "🇮🇱", // a flag: two regional indicators
        "👨‍👩‍👧", // a ZWJ family
        "#️⃣", // a keycap
        "🏴󠁧󠁢󠁳󠁣󠁴󠁿", // a tag flag
        "👍🏽", // a skin tone
        "❤️", // a symbol with the emoji variation selector
    };
    // The emoji right after the letter, and the emoji right before it; a letter first in both,
    // so that it decides the line's direction.
    const auto placements = { +[](const QString& letter, const QString& emoji) {
                                 return letter + emoji + QStringLiteral(" ") + letter;
                             },
        +[](const QString& letter, const QString& emoji) {
            return letter + QStringLiteral(" ") + emoji + letter + QStringLiteral(" ") + letter;
        } };
    const QFont font = VorixFont::system(15);
    int scripts = 0;
    for (int code = 0; code < USCRIPT_CODE_LIMIT; ++code) {
        const QString letter = ScriptFontCover::sampleLetter(code);
        if (letter.isEmpty())
            continue;
        ++scripts;
        for (const char* kind : kinds)
            for (const auto& place : placements) {
                const QString text = place(letter, QString::fromUtf8(kind));
                const std::string where
                    = std::string(uscript_getName(UScriptCode(code))) + ": " + text.toStdString();
                const EmojiShown asObjects = showEmojiDocument(text, font, 1, true);
                if (!ScriptFontCover::familyFor(QChar::script(letter.toUcs4().value(0)))
                         .isEmpty()) {
                    // A script Qt passes every font over for: Qt would draw the emoji beside its
                    // letter as a box, after searching every installed font. It is drawn as Qt
                    // draws it beside a Latin letter instead (in colour where Qt's is), without
                    // the search.
                    const bool colour
                        = colourPixels(showEmojiDocument(
                              place(QStringLiteral("a"), QString::fromUtf8(kind)), font, 1, false)
                                           .image)
                        > 0;
                    QImage line(QSize(200, 30), QImage::Format_ARGB32_Premultiplied);
                    line.fill(Qt::white);
                    QPainter painter(&line);
                    painter.setFont(font);
                    EmojiLineText::draw(
                        painter, QRectF(0, 0, 200, 30), Qt::AlignLeft | Qt::AlignVCenter, text);
                    EXPECT_EQ(colourPixels(asObjects.image) > 0, colour) << where;
                    EXPECT_EQ(colourPixels(line) > 0, colour) << where;
                    continue;
                }
                const EmojiShown asText = showEmojiDocument(text, font, 1, false);
                EXPECT_EQ(asObjects.height, asText.height) << where;
                EXPECT_EQ(visiblyDifferingPixels(asObjects.image, asText.image), 0) << where;
                QImage lines[2];
                for (int i = 0; i < 2; ++i) {
                    lines[i] = QImage(QSize(200, 30), QImage::Format_ARGB32_Premultiplied);
                    lines[i].fill(Qt::white);
                    QPainter painter(&lines[i]);
                    painter.setFont(font);
                    painter.setPen(QColor(30, 30, 30));
                    if (i == 0)
                        painter.drawText(
                            QRectF(0, 0, 200, 30), Qt::AlignLeft | Qt::AlignVCenter, text);
                    else
                        EmojiLineText::draw(
                            painter, QRectF(0, 0, 200, 30), Qt::AlignLeft | Qt::AlignVCenter, text);
                }
                EXPECT_EQ(visiblyDifferingPixels(lines[0], lines[1]), 0) << where;
            }
    }
    EXPECT_GT(scripts, 150);
}

// Picker cells and titles drawn on one line come out as QPainter::drawText draws them.
TEST(EmojiLineText, LabelsDrawAndElideAsQtDoes)
{
    // Thaana too: Qt shapes it only with a font whose layout tables name it, and the installed
    // one has none; a label draws it with that font directly, as Qt does after trying the rest.
    const char* const labels[] = { "🚀", "👨‍👩‍👧", "🇯🇵", "Release 🚀 plan", "plain title",
        "ދިވެހި", "ދިވެހި 12: ރާއްޖެ", "plan ދިވެހި (2)" };
    for (const int size : { 13, 22 })
        for (const qreal ratio : { 1.0, 2.0 })
            for (const char* label : labels) {
                const QString text = QString::fromUtf8(label);
                const QFont font = VorixFont::system(size);
                QImage images[2];
                for (int i = 0; i < 2; ++i) {
                    images[i] = QImage(QSize(160, 44) * ratio, QImage::Format_ARGB32_Premultiplied);
                    images[i].setDevicePixelRatio(ratio);
                    images[i].fill(Qt::white);
                    QPainter painter(&images[i]);
                    painter.setFont(font);
                    painter.setPen(QColor(30, 30, 30));
                    const QRectF box(10, 0, 140, 44);
                    if (i == 0)
                        painter.drawText(box, Qt::AlignCenter, text);
                    else
                        EmojiLineText::draw(painter, box, Qt::AlignCenter, text);
                }
                EXPECT_EQ(differingPixels(images[0], images[1]), 0)
                    << size << " px at " << ratio << "x: " << label;
                EXPECT_NEAR(EmojiLineText::horizontalAdvance(font, text),
                    QFontMetricsF(font).horizontalAdvance(text), 0.01)
                    << label;
            }
    const QFont font = VorixFont::system(13);
    const QString title = QString::fromUtf8("Trip 🇯🇵 to Kyoto 🏯 and Osaka 🍜 in May");
    const QString thaana = QString::fromUtf8("ދިވެހިރާއްޖެ 2026 ގެ ދަތުރު plan");
    for (const int width : { 400, 160, 120, 90, 60, 20 })
        for (const QString& text : { title, thaana })
            EXPECT_EQ(EmojiLineText::elidedRight(font, text, width),
                QFontMetrics(font).elidedText(text, Qt::ElideRight, width))
                << width;
}
