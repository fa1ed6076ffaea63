// Text of a script Qt 6.4 passes every installed font over for (it shapes these scripts only with
// a font whose layout tables name the script, and the installed one does not) is shaped without a
// search through every installed font, which costs seconds for each font it is shaped in.
#include "Core/Markdown/MarkdownParser.h"
#include "VorixUI/Controls/ScriptFontCover.h"
#include "VorixUI/Markdown/ChatMarkdownDocument.h"
#include "VorixUI/Markdown/VorixChatStructuredTextStyle.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unicode/uscript.h>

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

} // namespace

// For every such script (ICU's scripts, by a sample letter of each), a reply with its letters in a
// heading, a paragraph, bold text and a table, with spaces, digits and punctuation between: laid
// out and drawn, Qt tries no font but the one that covers the script.
TEST(ChatMarkdownScriptFonts, TextOfAScriptQtPassesEveryFontOverForSearchesNoFont)
{
    auto style = VorixChatStructuredTextStyle::init();
    // A size no other test shapes these scripts in: Qt searches once per font, and a search
    // made before would not be seen here.
    style.bodySize = 19;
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
        const QString word = letter.repeated(3);
        const QString markdown = QStringLiteral("# %1\n\n%1 12, **%1** %1.\n\n"
                                                "| %1 | x |\n|---|---|\n| %1 %1 | 3 |\n")
                                     .arg(word);
        passedOver.clear();
        previousHandler = qInstallMessageHandler(recordPassedOver);
        ChatMarkdownDocument document(VorixMarkdown::parse(markdown), style);
        document.setWidth(400);
        EXPECT_GT(document.height(), 0) << "laid out";
        QImage image(400, int(std::ceil(document.height())), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        document.draw(&painter, image.rect());
        painter.end();
        qInstallMessageHandler(previousHandler);
        for (const QString& tried : std::as_const(passedOver))
            EXPECT_TRUE(tried == family || tried.isEmpty())
                << name << ": Qt tried " << tried.toStdString();
    }
    // The fonts the project installs hold such a script (Thaana's has no layout tables).
    EXPECT_GT(checked, 0);
}
