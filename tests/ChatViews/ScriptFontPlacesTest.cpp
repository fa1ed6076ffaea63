// Every place that shows text from a user or the backend gives a script Qt 6.4 passes every
// installed font over for (it shapes these scripts only with a font whose layout tables name the
// script, and the installed one does not) its covering font, so that Qt never searches every
// installed font for it (a second or two of the window for each font the text is first shown
// in), and draws the emoji beside it from the emoji cache, in colour. The places are the ways the
// views draw such text, each through its real consumer: the transcript's rows (the user's
// bubble, whole and in pieces; a reply's paragraphs, headings, list items, quotes and table cells
// with each inline style; code lines short, long and streamed past the long bound; the turn
// header's one-line texts), labels (wrapped, elided, selectable), the right panel's cards, rows,
// chips and badges, tooltips, and the multi-line fields. Each is shown the text alone, followed by
// more text, and beside an emoji, and, where markdown is read, in every inline style.
#include "TranscriptFixtures.h"

#include "Core/Chat/ChatTranscriptBuilder.h"
#include "Core/Chat/UserMessagePieces.h"
#include "Core/RightPanel/AttentionDisplayRules.h"
#include "Core/RightPanel/SkillDisplay.h"
#include "Core/RightPanel/WorkingMemoryItemDisplay.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Chat/TranscriptBody.h"
#include "VorixUI/Chat/TranscriptRowLayout.h"
#include "VorixUI/Controls/ScriptFontCover.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixStatusDot.h"
#include "VorixUI/Controls/VorixToolTip.h"
#include "VorixUI/RightPanel/AttentionOptionChip.h"
#include "VorixUI/RightPanel/FeedbackStatusBadge.h"
#include "VorixUI/RightPanel/SkillRow.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/Theme/VorixFont.h"

#include "support/ColourPixels.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <unicode/uscript.h>

using namespace ChatViewsTest;

namespace {

// The families Qt tried for the script and passed over: Qt says so of each font it tries.
struct TriedFonts
{
    QStringList families;
};
TriedFonts* triedFonts = nullptr;
QtMessageHandler handlerBefore = nullptr;

void noteTriedFont(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static const QRegularExpression tried(
        QStringLiteral(R"re(OpenType support missing for "([^"]*)", script (\d+))re"));
    if (const auto match = tried.match(message); match.hasMatch()) {
        if (triedFonts)
            triedFonts->families.append(match.captured(1) + u'/' + match.captured(2));
        return;
    }
    handlerBefore(type, context, message);
}

using VorixTest::holdsColour;

QImage paintRow(const ChatTranscriptEntry& entry)
{
    TranscriptRowContext context;
    context.now = [] { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); };
    const auto layout = TranscriptRowLayout::make(entry, 760, context);
    QImage image(760, std::max(1, int(layout->height())), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    layout->paint(painter, {});
    return image;
}

QImage paintReply(const QString& markdown)
{
    return paintRow(ChatTranscriptEntry::fromItem(
        ChatTranscriptItem::AssistantTextSegment { QStringLiteral("reply"), 0, markdown }));
}

QImage grabbed(QWidget& widget, int width = 420)
{
    widget.resize(width, std::max(widget.heightForWidth(width), widget.sizeHint().height()));
    widget.show();
    QCoreApplication::processEvents();
    return widget.grab().toImage();
}

// A label in a size of its own: Qt searches once per font, so a label whose cover went would not
// search in a font another label searched in before.
QImage showLabel(
    const QString& text, int size, const std::function<void(VorixLabel&)>& set)
{
    VorixLabel label(text, VorixFont::system(size), VorixTheme::ColorRole::text);
    set(label);
    return grabbed(label, 300);
}

struct Place
{
    const char* name;
    // Reads markdown: shown in every inline style too.
    bool markdown = false;
    // Draws emoji from the emoji cache, in colour, beside such letters.
    bool colourEmoji = true;
    std::function<QImage(const QString& text)> show;
};

// The texts each place is shown: the letters alone, followed by more text, beside an emoji; and
// where markdown is read, each inline style with and without text after it.
QStringList textsFor(const Place& place, const QString& word)
{
    QStringList texts { word, QStringLiteral("A: %1 %1 and x").arg(word),
        QStringLiteral("%1 \U0001F44D\U0001F3FD and x").arg(word) };
    if (place.markdown)
        for (const char* styled : { "**%1**", "Name: **%1** and x", "x *%1* y", "*%1*",
                 "[%1](https://e.com) and x", "`%1` and x", "~~%1~~, x", "***%1***." })
            texts.append(QString::fromLatin1(styled).arg(word));
    return texts;
}

QList<Place> places()
{
    return {
        { "user bubble", false, true,
            [](const QString& text) {
                return paintRow(ChatTranscriptEntry::fromItem(ChatTranscriptItem::UserMessage {
                    M("u", ChatRole::user, 1).body(text).message }));
            } },
        { "piece of a long user bubble", false, true,
            [](const QString& text) {
                const QString body
                    = (text + QLatin1Char(' '))
                          .repeated(int(3 * UserMessagePieces::pieceLength / (text.size() + 1)));
                const auto entries
                    = ChatTranscriptBuilder::entries({ M("u", ChatRole::user, 1).body(body) });
                EXPECT_GE(entries.size(), 2);
                return paintRow(entries.last());
            } },
        { "reply paragraph", true, true, [](const QString& text) { return paintReply(text); } },
        { "reply heading", true, true,
            [](const QString& text) { return paintReply(QStringLiteral("## ") + text); } },
        { "reply list item", true, true,
            [](const QString& text) {
                return paintReply(QStringLiteral("- one\n- ") + text + QStringLiteral("\n"));
            } },
        { "reply quote", true, true,
            [](const QString& text) { return paintReply(QStringLiteral("> ") + text); } },
        { "reply table cell", true, true,
            [](const QString& text) {
                return paintReply(QStringLiteral("| a | b |\n|---|:-:|\n| %1 | %1 |\n").arg(text));
            } },
        // Code's monospaced font finds emoji in a plain font, as Qt does whatever the script.
        { "code line", false, false,
            [](const QString& text) {
                return paintReply(QStringLiteral("```\n%1 = 12;\n```\n").arg(text));
            } },
        { "code line past the long bound", false, false,
            [](const QString& text) {
                return paintReply(QStringLiteral("```\n%1 = \"%2\";\n```\n")
                                      .arg(text, QStringLiteral("x").repeated(2100)));
            } },
        { "code line streamed past the long bound", false, false,
            [](const QString& text) {
                TranscriptBody::Style style { VorixFont::system(15), Qt::white, 0, false };
                const QString key = QStringLiteral("streamed-code-") + text;
                auto body = TranscriptBody::markdown(
                    QStringLiteral("```\n%1 = \"").arg(text), key, style);
                body->setWidth(600);
                body = TranscriptBody::markdown(
                    QStringLiteral("```\n%1 = \"%2").arg(text, QStringLiteral("x").repeated(2100)),
                    key, style);
                body->setWidth(600);
                QImage image(600, int(body->height()) + 1, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::black);
                QPainter painter(&image);
                body->draw(painter, image.rect());
                return image;
            } },
        { "turn header", false, true,
            [](const QString& text) {
                return paintRow(
                    ChatTranscriptEntry::fromItem(ChatTranscriptItem::AssistantTurnHeader {
                        QStringLiteral("turn"), text, QDateTime::currentDateTimeUtc(), {} }));
            } },
        { "wrapped label", false, true,
            [](const QString& text) {
                return showLabel(text, 14, [](VorixLabel& label) { label.setWordWrap(true); });
            } },
        { "elided label", false, true,
            [](const QString& text) {
                return showLabel(
                    text, 17, [](VorixLabel& label) { label.setElideMode(Qt::ElideRight); });
            } },
        { "middle-elided label", false, true,
            [](const QString& text) {
                return showLabel(text.repeated(6), 18,
                    [](VorixLabel& label) { label.setElideMode(Qt::ElideMiddle); });
            } },
        { "selectable label", false, false,
            [](const QString& text) {
                return showLabel(text, 19, [](VorixLabel& label) {
                    label.setWordWrap(true);
                    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
                });
            } },
        { "working-memory card", false, true,
            [](const QString& text) {
                WorkingMemoryItemDisplay item;
                item.id = QStringLiteral("wm");
                item.content = text + QStringLiteral("\n\nDetails: ") + text;
                item.kind = QStringLiteral("task");
                item.lifecycleStatus = text;
                WorkingMemoryCard card(item, {});
                card.setExpanded(true);
                return grabbed(card, 320);
            } },
        { "skill row", false, true,
            [](const QString& text) {
                SkillDisplay skill;
                skill.name = text;
                skill.description = text;
                SkillRow row(skill, true, {});
                return grabbed(row);
            } },
        { "attention option", false, true,
            [](const QString& text) {
                AttentionOptionChip chip(text, AttentionOptionStyle {});
                return grabbed(chip, chip.sizeHint().width());
            } },
        { "feedback status", false, true,
            [](const QString& text) {
                FeedbackStatusBadge badge(text);
                return grabbed(badge, badge.sizeHint().width());
            } },
        { "status dot", false, true,
            [](const QString& text) {
                VorixStatusDot dot(VorixStatusDot::Tone::success, text);
                return grabbed(dot, dot.sizeHint().width());
            } },
        { "tooltip", false, true,
            [](const QString& text) {
                QWidget owner;
                owner.resize(100, 40);
                owner.show();
                VorixAccessibleText::setPlainToolTip(&owner, text);
                QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), owner.mapToGlobal(QPoint(5, 5)));
                QApplication::sendEvent(&owner, &help);
                QWidget* tip = VorixToolTip::shownTip();
                EXPECT_NE(tip, nullptr) << "the tip shows";
                QImage image = tip ? tip->grab().toImage() : QImage();
                VorixToolTip::hide();
                return image;
            } },
        // An editable field gives its text the covering fonts but leaves it to Qt to draw: an
        // emoji Qt shapes as such a letter's script stays Qt's box.
        { "composer", false, false,
            [](const QString& text) {
                ComposerTextInput input;
                input.resize(400, 80);
                input.show();
                input.setFocus();
                input.insertText(text);
                QCoreApplication::processEvents();
                return input.grab().toImage();
            } },
    };
}

} // namespace

// For every script Qt passes every font over for that an installed font covers, every place, and
// every shape of text: Qt tries no font but the covering one, and the emoji beside the letters is
// drawn in colour where the place draws emoji.
TEST(ScriptFontPlaces, EveryPlaceGivesAScriptQtPassesOverItsCoveringFont)
{
    int scripts = 0;
    for (int code = 0; code < USCRIPT_CODE_LIMIT; ++code) {
        const QString letter = ScriptFontCover::sampleLetter(code);
        if (letter.isEmpty())
            continue;
        const QChar::Script script = QChar::script(letter.toUcs4().value(0));
        const QString family = ScriptFontCover::familyFor(script);
        if (family.isEmpty())
            continue; // Qt finds a font for it itself, or none covers it
        ++scripts;
        const std::string scriptName = uscript_getName(UScriptCode(code));
        const QString word = letter.repeated(3) + QLatin1Char(' ') + letter.repeated(2);
        for (const Place& place : places()) {
            for (const QString& text : textsFor(place, word)) {
                SCOPED_TRACE(scriptName + ", " + place.name + ": " + text.toStdString());
                TriedFonts tried;
                triedFonts = &tried;
                handlerBefore = qInstallMessageHandler(noteTriedFont);
                const QImage shown = place.show(text);
                qInstallMessageHandler(handlerBefore);
                triedFonts = nullptr;
                for (const QString& each : std::as_const(tried.families)) {
                    const QStringList parts = each.split(u'/');
                    if (parts.value(1).toInt() != int(script))
                        continue; // another script's own fallback
                    EXPECT_TRUE(parts.value(0).isEmpty() || parts.value(0) == family)
                        << "Qt tried " << parts.value(0).toStdString();
                }
                EXPECT_FALSE(shown.isNull());
                if (place.colourEmoji && text.contains(QStringLiteral("\U0001F44D"))) {
                    EXPECT_TRUE(holdsColour(shown)) << "the emoji drawn in colour";
                }
            }
        }
    }
    // The fonts the project installs hold such a script (Thaana's has no layout tables).
    EXPECT_GT(scripts, 0);
}

// A working-memory card's title in letters of several right-to-left scripts and an emoji stands
// inside the card's padding, its first glyph whole, as the chat draws it.
TEST(ScriptFontPlaces, AWorkingMemoryTitleOfMixedScriptsStandsInsideItsPadding)
{
    WorkingMemoryItemDisplay item;
    item.id = QStringLiteral("wm-title");
    item.content = QStringLiteral(
        "שלום עולם مرحبا بالعالم ދިވެހި ބަސް \U0001F44D\U0001F3FD and the nightly backup");
    WorkingMemoryCard card(item, {});
    card.resize(300, card.heightForWidth(300) > 0 ? card.heightForWidth(300) : 200);
    card.show();
    QCoreApplication::processEvents();
    VorixLabel* title = card.titleLabel();
    ASSERT_NE(title, nullptr);
    const QImage image = title->grab().toImage();
    const QColor ground = image.pixelColor(image.width() - 1, image.height() - 1);
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != ground) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "the title is drawn";
    // It reads right to left from the label's right edge; ink at its left edge is a line run
    // past it, its first glyph cut.
    EXPECT_GT(left, 0);
    EXPECT_TRUE(card.rect().contains(title->geometry()));
    EXPECT_TRUE(holdsColour(image)) << "the emoji drawn in colour";
    VorixTest::saveScreenshot(&card, QStringLiteral("working-memory-title-mixed-scripts"));
}
