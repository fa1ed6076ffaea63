// Text of a script Qt 6.4 passes every installed font over for (it shapes these scripts only with
// a font whose layout tables name the script, and the installed one does not) is shaped without a
// search through every installed font, which costs seconds for each font it is shaped in.
#include "Core/Markdown/MarkdownParser.h"
#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/ScriptFontCover.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Markdown/VorixChatStructuredTextStyle.h"
#include "VorixUI/Theme/VorixFont.h"

#include "support/ColourPixels.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <utility>

#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>

namespace {

// The families Qt tried for a script and passed over: it says so for each font it tries.
QStringList passedOver;
QtMessageHandler previousHandler = nullptr;

void recordPassedOver(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static const QRegularExpression tried(
        QStringLiteral(R"re(OpenType support missing for "([^"]*)")re"));
    if (const auto match = tried.match(message); match.hasMatch()) {
        passedOver.append(match.captured(1));
        return;
    }
    previousHandler(type, context, message);
}

// What shows text of a script: a reply (a heading, a paragraph, bold text and a table, with
// spaces, digits and punctuation between), a code block, and a one-line label (drawn, measured and
// elided). Each path shapes at a size of its own, which no other test shapes these scripts in: Qt
// searches once per font, and a search made before would not be seen.
struct ScriptTextPath
{
    const char* name;
    int size;
    // Lays out and draws `word` (letters of the script) at `size` pixels.
    void (*show)(const QString& word, int size);
};

using VorixTest::holdsColour;

QImage showReply(const QString& markdown, int size)
{
    auto style = VorixChatStructuredTextStyle::init();
    style.bodySize = size;
    ChatMarkdownDocument document(VorixMarkdown::parse(markdown), style);
    document.setWidth(400);
    EXPECT_GT(document.height(), 0) << "laid out";
    QImage image(400, int(std::ceil(document.height())), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.draw(&painter, image.rect());
    return image;
}

// A reply holding emoji: drawn in colour (where its font draws them so: code's monospaced font
// finds them in a plain font whatever the script), copied as written.
void showReplyWithEmoji(const QString& markdown, const QString& copied, int size, bool colour)
{
    EXPECT_EQ(holdsColour(showReply(markdown, size)), colour);
    auto style = VorixChatStructuredTextStyle::init();
    style.bodySize = size;
    EXPECT_EQ(
        ChatMarkdownDocument(VorixMarkdown::parse(markdown), style).plainText().trimmed(), copied);
}

// A one-line label drawn in a box and `atPoint` drawn at a point, each on an image of its own,
// then the label measured and elided.
std::pair<QImage, QImage> showLabel(const QString& label, const QString& atPoint, int size)
{
    const QFont font = VorixFont::system(size);
    std::pair<QImage, QImage> images { QImage(400, 60, QImage::Format_ARGB32_Premultiplied),
        QImage(400, 60, QImage::Format_ARGB32_Premultiplied) };
    for (QImage* image : { &images.first, &images.second }) {
        image->fill(Qt::white);
        QPainter painter(image);
        painter.setFont(font);
        if (image == &images.first)
            EmojiLineText::draw(
                painter, QRectF(0, 0, 400, 60), Qt::AlignLeft | Qt::AlignVCenter, label);
        else
            EmojiLineText::draw(painter, QPointF(0, 40), atPoint);
    }
    EXPECT_GT(EmojiLineText::horizontalAdvance(font, label), 0);
    EXPECT_FALSE(EmojiLineText::elidedRight(font, label, 120).isEmpty());
    return images;
}

const ScriptTextPath scriptTextPaths[] = {
    { "reply", 19,
        [](const QString& word, int size) {
            showReply(QStringLiteral("# %1\n\n%1 12, **%1** %1.\n\n"
                                     "| %1 | x |\n|---|---|\n| %1 %1 | 3 |\n")
                          .arg(word),
                size);
        } },
    { "code block", 23,
        [](const QString& word, int size) {
            showReply(QStringLiteral("```\n%1 = 12;\n%1\n```\n").arg(word), size);
        } },
    { "one-line label", 25,
        [](const QString& word, int size) {
            showLabel(word + QStringLiteral(" 12: ") + word, word, size);
        } },
    // An emoji right before and right after a letter: Qt shapes it as the letter's script.
    { "reply with emoji", 21,
        [](const QString& word, int size) {
            const QString text
                = QStringLiteral("\U0001F600%1\U0001F600%1 \U0001F44D%1, %1\u2764\uFE0F").arg(word);
            showReplyWithEmoji(text, text, size, true);
            showReplyWithEmoji(QStringLiteral("**%1**").arg(text), text, size + 1, true);
        } },
    { "code block with emoji", 27,
        [](const QString& word, int size) {
            const QString code = QStringLiteral("\U0001F600%1\U0001F600%1 = 12;").arg(word);
            showReplyWithEmoji(QStringLiteral("```\n%1\n```\n").arg(code), code, size, false);
        } },
    { "one-line label with emoji", 29,
        [](const QString& word, int size) {
            const QString label = QStringLiteral("\U0001F600%1\U0001F600%1 \U0001F44D%1").arg(word);
            const auto [boxed, atPoint] = showLabel(label, label, size);
            EXPECT_TRUE(holdsColour(boxed));
            EXPECT_TRUE(holdsColour(atPoint));
        } },
};

} // namespace

// For every such script (ICU's scripts, by a sample letter of each), shown on every path: Qt
// tries no font but the one that covers the script.
TEST(ChatMarkdownScriptFonts, TextOfAScriptQtPassesEveryFontOverForSearchesNoFont)
{
    for (const ScriptTextPath& path : scriptTextPaths) {
        SCOPED_TRACE(path.name);
        int checked = 0;
        for (int code = 0; code < USCRIPT_CODE_LIMIT; ++code) {
            const QString letter = ScriptFontCover::sampleLetter(code);
            if (letter.isEmpty())
                continue;
            const QChar::Script script = QChar::script(letter.toUcs4().value(0));
            const QString family = ScriptFontCover::familyFor(script);
            if (family.isEmpty())
                continue; // Qt finds a font for it itself, or none covers it
            ++checked;
            const std::string name = uscript_getName(UScriptCode(code));
            passedOver.clear();
            previousHandler = qInstallMessageHandler(recordPassedOver);
            path.show(letter.repeated(3), path.size);
            qInstallMessageHandler(previousHandler);
            for (const QString& tried : std::as_const(passedOver))
                EXPECT_TRUE(tried == family || tried.isEmpty())
                    << name << ": Qt tried " << tried.toStdString();
        }
        // The fonts the project installs hold such a script (Thaana's has no layout tables).
        EXPECT_GT(checked, 0);
    }
}
