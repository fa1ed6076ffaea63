// Every multi-line field of the views, given a paragraph too long to hold whole whose pieces start
// with letters of the other direction (set, pasted, then edited at its head so that it turns
// round and back): after every step, every piece is painted in the direction Qt paints the same
// paragraph held whole.
#include "VorixUI/Controls/PlainTextField.h"

#include "support/AccessibleEventLog.h"
#include "support/TextFieldViews.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The direction a block is painted in: where its first line puts the place before its first
// letter (at the right edge for a line laid out right to left, whatever run it starts with).
Qt::LayoutDirection paintedDirection(const QPlainTextEdit* field, const QTextBlock& block)
{
    field->document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return Qt::LayoutDirectionAuto;
    const QTextLine line = layout->lineAt(0);
    return line.cursorToX(0) > line.width() / 2 ? Qt::RightToLeft : Qt::LeftToRight;
}

// Arabic and Latin words in turn, each of the other direction often enough that pieces cut near
// spaces start with either; the paragraph starts with `first`.
QString mixedParagraph(const QString& first, int length)
{
    const QStringList words = { QStringLiteral("كتاب"), QStringLiteral("book"),
        QStringLiteral("مدرسة"), QStringLiteral("school 42"), QStringLiteral("قلم") };
    QString text = first;
    for (int i = 0; text.size() < length; ++i)
        text += QLatin1Char(' ') + words.at(i % words.size());
    return text;
}

struct Painted
{
    int pieces = 0;
    int otherStart = 0; // pieces whose own first letter has the other direction
};

// Every block of `field` is painted in the direction of the paragraph of the text it belongs to,
// as a plain field holding that paragraph whole paints it.
Painted expectPaintedAsWhole(QPlainTextEdit* field)
{
    const QStringList paragraphs = PlainTextField::textOf(field).split(QLatin1Char('\n'));
    QPlainTextEdit whole;
    whole.resize(field->size());
    whole.show();
    Painted painted;
    int paragraph = -1;
    Qt::LayoutDirection expected = Qt::LayoutDirectionAuto;
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
        if (!PlainTextField::continuesParagraph(block)) {
            ++paragraph;
            whole.setPlainText(paragraphs.value(paragraph));
            expected = paintedDirection(&whole, whole.document()->begin());
        } else {
            ++painted.pieces;
            const QString text = block.text();
            const qsizetype letter = std::find_if(text.cbegin(), text.cend(), [](QChar c) {
                return c.isLetter();
            }) - text.cbegin();
            if (letter < text.size()
                && (text.at(letter).direction() == QChar::DirL) != (expected == Qt::LeftToRight))
                ++painted.otherStart;
        }
        EXPECT_EQ(paintedDirection(field, block), expected)
            << "paragraph " << paragraph << ", block at " << block.position() << " starting \""
            << block.text().left(12).toStdString() << "\"";
    }
    return painted;
}

void type(QPlainTextEdit* field, const QString& text)
{
    for (const QChar letter : text)
        QTest::keyClick(field, letter.toLatin1());
}

} // namespace

TEST(PlainTextFieldDirection, EveryPieceOfAParagraphIsPaintedInTheWholeParagraphsDirection)
{
    int piecedFields = 0;
    for (const VorixTest::TextFieldView& view : VorixTest::textFieldViews()) {
        const int count = VorixTest::editableTextFieldCount(view);
        for (int index = 0; index < count; ++index) {
            const VorixTest::ShownTextField shown = VorixTest::showTextField(view, index);
            QPlainTextEdit* field = shown.field;
            ASSERT_NE(field, nullptr) << view.name << " field " << index;
            SCOPED_TRACE(testing::Message() << view.name << " field " << index << " ("
                                            << field->objectName().toStdString() << ")");
            const QString rtl = mixedParagraph(QStringLiteral("مرحبا"),
                                    3 * PlainTextField::piece + PlainTextField::longParagraph)
                + QStringLiteral("\nshort line\n")
                + mixedParagraph(QStringLiteral("hello"), 3 * PlainTextField::piece);
            Painted painted;
            {
                SCOPED_TRACE("set");
                PlainTextField::setTextOf(field, rtl);
                painted = expectPaintedAsWhole(field);
            }
            {
                SCOPED_TRACE("pasted");
                field->setPlainText(QString());
                QGuiApplication::clipboard()->setText(rtl);
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                expectPaintedAsWhole(field);
            }
            // Latin typed at the head turns the paragraph left to right; removed, back again.
            const auto step = [&](const char* name, const std::function<void()>& edit) {
                SCOPED_TRACE(name);
                edit();
                expectPaintedAsWhole(field);
            };
            step("at the head", [&] { QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier); });
            // A screen reader hears the letters typed and removed, nothing of the pieces turning.
            const auto textEvents = [&](VorixTest::AccessibleEventLog& log) {
                return VorixTest::AccessibleEventLog::ofTypes(
                    VorixTest::AccessibleEventLog::within(log.take(), field),
                    { QAccessible::TextInserted, QAccessible::TextRemoved,
                        QAccessible::TextUpdated });
            };
            {
                // (A field at its limit takes no letter: what it says then is its own matter.)
                VorixTest::AccessibleEventLog log;
                const auto told = [&](const std::function<void()>& edit, QAccessible::Event type) {
                    log.take();
                    const QString before = PlainTextField::textOf(field);
                    edit();
                    const auto events = textEvents(log);
                    const bool changed = PlainTextField::textOf(field) != before;
                    if (!changed)
                        return;
                    ASSERT_EQ(events.size(), 1);
                    EXPECT_EQ(events.at(0).type, type);
                    EXPECT_EQ(
                        events.at(0).inserted.size(), type == QAccessible::TextInserted ? 1 : 0);
                    EXPECT_EQ(events.at(0).removed, type == QAccessible::TextRemoved ? 1 : 0);
                };
                step("a Latin letter typed", [&] {
                    told([&] { type(field, QStringLiteral("Z")); }, QAccessible::TextInserted);
                });
                step("a Latin word typed", [&] { type(field, QStringLiteral("ed ")); });
                for (int i = 0; i < 4; ++i) {
                    step("Backspace", [&] {
                        told([&] { QTest::keyClick(field, Qt::Key_Backspace); },
                            QAccessible::TextRemoved);
                    });
                }
            }
            step("undo", [&] { QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier); });
            step("redo", [&] {
                QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            });
            step("the head word selected and deleted", [&] {
                QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
                QTest::keyClick(field, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
                QTest::keyClick(field, Qt::Key_Delete);
            });
            step("a line break typed inside the paragraph", [&] {
                QTextCursor cursor = field->textCursor();
                cursor.setPosition(PlainTextField::piece * 2);
                field->setTextCursor(cursor);
                QTest::keyClick(field, Qt::Key_Return);
            });
            step("joined again", [&] { QTest::keyClick(field, Qt::Key_Backspace); });
            if (painted.pieces > 0) {
                ++piecedFields;
                EXPECT_GT(painted.otherStart, 0)
                    << "no piece starts with a letter of the other direction";
            }
        }
    }
    EXPECT_GT(piecedFields, 0) << "no multi-line field holds a long paragraph in pieces";
}
