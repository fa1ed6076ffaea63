// Every multi-line field of the views, edited at random with what a user does to a long paste
// (pastes of long lines and paragraphs, typing, Backspace and Delete at and around the places a
// long paragraph is held cut, moves and selections across them, cut, copy, undo): after every
// step the field's text, its cursor and what it copies are those of the same edits on a plain
// string, and no paragraph is held longer than the field can lay out at a key's cost.
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Controls/PlainTextField.h"
#include "VorixUI/Controls/TypedText.h"

#include "support/TextFieldViews.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <random>

namespace {

// The place in the text a position of the field's document stands for: the breaks between the
// pieces of a paragraph are not in the text.
int textPlace(const QPlainTextEdit* field, int position)
{
    int hidden = 0;
    for (QTextBlock block = field->document()->begin();
         block.isValid() && block.position() <= position; block = block.next()) {
        if (PlainTextField::continuesParagraph(block))
            ++hidden;
    }
    return position - hidden;
}

// Positions at and around the breaks between pieces, and anywhere.
int somePosition(const QPlainTextEdit* field, std::mt19937& random)
{
    QList<int> breaks;
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
        if (PlainTextField::continuesParagraph(block))
            breaks.append(block.position());
    }
    const int last = field->document()->characterCount() - 1;
    if (breaks.isEmpty() || random() % 4 == 0)
        return int(random() % (last + 1));
    const int at = breaks.at(int(random() % breaks.size())) + int(random() % 7) - 3;
    return std::clamp(at, 0, last);
}

QString someText(std::mt19937& random)
{
    static const QString words[] = { QStringLiteral("alpha"), QStringLiteral("bravo"),
        QStringLiteral("charlie"), QStringLiteral("delta") };
    const int size = 9'000 + int(random() % 30'000);
    QString text;
    switch (random() % 5) {
    case 0: // one line without a space
        while (text.size() < size)
            text.append(QLatin1Char(char('a' + random() % 26)));
        break;
    case 1: // words in one paragraph
        while (text.size() < size)
            text.append(words[random() % 4]).append(QLatin1Char(' '));
        break;
    case 2: // two long paragraphs
        while (text.size() < size / 2)
            text.append(words[random() % 4]).append(QLatin1Char(' '));
        text.append(QLatin1Char('\n'));
        while (text.size() < size)
            text.append(QLatin1Char(char('a' + random() % 26)));
        break;
    case 3: // short lines
        for (int i = 0; i < 3; ++i)
            text.append(words[random() % 4]).append(QLatin1Char('\n'));
        break;
    default: // a few letters
        text = words[random() % 4];
        break;
    }
    return text;
}

// Where two texts part, shown with what is around it.
std::string difference(const QString& field, const QString& expected)
{
    qsizetype at = 0;
    while (at < field.size() && at < expected.size() && field.at(at) == expected.at(at))
        ++at;
    const auto around = [at](const QString& text) {
        return text.mid(std::max<qsizetype>(0, at - 12), 24).replace(u'\n', u'|').toStdString();
    };
    return "sizes " + std::to_string(field.size()) + " and " + std::to_string(expected.size())
        + ", parting at " + std::to_string(at) + ": field \"" + around(field) + "\", expected \""
        + around(expected) + "\"";
}

// The point of the viewport showing a position of the document, the view scrolled to it as far as
// needed; the selection stays as it was.
QPoint shownAt(QPlainTextEdit* field, int position)
{
    const QTextCursor selection = field->textCursor();
    QTextCursor at(field->document());
    at.setPosition(position);
    field->setTextCursor(at);
    field->ensureCursorVisible();
    const int across = field->horizontalScrollBar()->value();
    const int down = field->verticalScrollBar()->value();
    field->setTextCursor(selection);
    field->horizontalScrollBar()->setValue(across);
    field->verticalScrollBar()->setValue(down);
    return field->cursorRect(at).center();
}

// What the field gives a drag of its selection, as Qt asks for it when the drag starts.
struct SelectionOf : QPlainTextEdit
{
    using QPlainTextEdit::createMimeDataFromSelection;
};

// A drag within the field dropped at `point`, with the events Qt sends its viewport (the drag
// itself cannot run on the offscreen platform): Ctrl held copies, else the text moves.
void dragWithin(QPlainTextEdit* field, QPoint point, bool copy)
{
    const std::unique_ptr<QMimeData> data((field->*(&SelectionOf::createMimeDataFromSelection))());
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    const Qt::KeyboardModifiers modifiers = copy ? Qt::ControlModifier : Qt::NoModifier;
    const Qt::DropAction action = copy ? Qt::CopyAction : Qt::MoveAction;
    QDragEnterEvent enter(point, actions, data.get(), Qt::LeftButton, modifiers);
    enter.setDropAction(action);
    QCoreApplication::sendEvent(field->viewport(), &enter);
    QDragMoveEvent move(point, actions, data.get(), Qt::LeftButton, modifiers);
    move.setDropAction(action);
    QCoreApplication::sendEvent(field->viewport(), &move);
    QDropEvent drop(QPointF(point), actions, data.get(), Qt::LeftButton, modifiers);
    drop.setDropAction(action);
    QCoreApplication::sendEvent(field->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted()) << "the field takes the drop";
}

// The same edits on a plain string.
struct Model
{
    QString text;
    int position = 0;
    int anchor = 0;

    int start() const { return std::min(position, anchor); }
    int end() const { return std::max(position, anchor); }
    QString selected() const { return text.mid(start(), end() - start()); }
    void insert(QString added)
    {
        text.replace(start(), end() - start(), added);
        position = anchor = start() + int(added.size());
    }
    void removeSelected() { insert(QString()); }
    // The paragraph of the text holding `place`, with the line break ending it.
    std::pair<int, int> paragraphAt(int place) const
    {
        const int from = place == 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), place - 1)) + 1;
        const int to = int(text.indexOf(QLatin1Char('\n'), place));
        return { from, to < 0 ? int(text.size()) : to + 1 };
    }
};

struct Step
{
    const char* name;
    int weight;
    // Does the edit to the field and to the model.
    std::function<void(QPlainTextEdit*, Model&, std::mt19937&)> run;
};

void key(QPlainTextEdit* field, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(field, key, modifiers);
}

// Where Qt's own rules decide (word edges), the model follows a plain field holding the text as
// one paragraph, each line as the field holds it (a line separator stays one), given the same key.
void asOneParagraph(
    QPlainTextEdit* field, Model& model, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QString text;
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
        if (block != field->document()->begin() && !PlainTextField::continuesParagraph(block))
            text.append(QLatin1Char('\n'));
        text.append(block.text());
    }
    QPlainTextEdit plain;
    plain.setPlainText(text);
    QTextCursor cursor = plain.textCursor();
    cursor.setPosition(model.anchor);
    cursor.setPosition(model.position, QTextCursor::KeepAnchor);
    plain.setTextCursor(cursor);
    QTest::keyClick(&plain, key, modifiers);
    model.text = plain.toPlainText();
    model.position = plain.textCursor().position();
    model.anchor = plain.textCursor().anchor();
}

// Cut or Delete from the field's own context menu.
void fromContextMenu(QPlainTextEdit* field, Model& model, const char* name)
{
    const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    auto* action = menu->findChild<QAction*>(QLatin1String(name));
    ASSERT_NE(action, nullptr) << name;
    if (!action->isEnabled())
        return;
    QGuiApplication::clipboard()->clear();
    action->trigger();
    if (std::string_view(name) == "edit-cut" && model.position != model.anchor) {
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_TRUE(copied == model.selected()) << difference(copied, model.selected());
    }
    model.removeSelected();
}

const QList<Step>& steps()
{
    static const QList<Step> list = {
        { "paste", 4,
            [](QPlainTextEdit* field, Model& model, std::mt19937& random) {
                const QString text = someText(random);
                QGuiApplication::clipboard()->setText(text);
                key(field, Qt::Key_V, Qt::ControlModifier);
                model.insert(text);
            } },
        { "type", 4,
            [](QPlainTextEdit* field, Model& model, std::mt19937& random) {
                const char letter = char('a' + random() % 26);
                QTest::keyClick(field, letter);
                model.insert(QString(QLatin1Char(letter)));
            } },
        { "line break", 1,
            [](QPlainTextEdit* field, Model& model, std::mt19937&) {
                // The composer sends at Return and breaks the line at Shift-Return.
                key(field, Qt::Key_Return,
                    qobject_cast<ComposerTextInput*>(field) ? Qt::ShiftModifier : Qt::NoModifier);
                model.insert(QStringLiteral("\n"));
            } },
        { "Backspace", 4,
            [](QPlainTextEdit* field, Model& model, std::mt19937&) {
                key(field, Qt::Key_Backspace);
                if (model.position == model.anchor && model.position > 0)
                    model.anchor = model.position - 1;
                model.removeSelected();
            } },
        { "Delete", 4,
            [](QPlainTextEdit* field, Model& model, std::mt19937&) {
                key(field, Qt::Key_Delete);
                if (model.position == model.anchor && model.position < model.text.size())
                    model.anchor = model.position + 1;
                model.removeSelected();
            } },
        { "Left", 3,
            [](QPlainTextEdit* field, Model& model, std::mt19937& random) {
                const bool select = random() % 2;
                key(field, Qt::Key_Left, select ? Qt::ShiftModifier : Qt::NoModifier);
                if (!select && model.position != model.anchor)
                    model.position = model.start();
                else
                    model.position = std::max(0, model.position - 1);
                if (!select)
                    model.anchor = model.position;
            } },
        { "Right", 3,
            [](QPlainTextEdit* field, Model& model, std::mt19937& random) {
                const bool select = random() % 2;
                key(field, Qt::Key_Right, select ? Qt::ShiftModifier : Qt::NoModifier);
                if (!select && model.position != model.anchor)
                    model.position = model.end();
                else
                    model.position = std::min(int(model.text.size()), model.position + 1);
                if (!select)
                    model.anchor = model.position;
            } },
        { "place the cursor", 4,
            [](QPlainTextEdit* field, Model& model, std::mt19937& random) {
                QTextCursor cursor = field->textCursor();
                cursor.setPosition(somePosition(field, random));
                field->setTextCursor(cursor);
                model.position = model.anchor = textPlace(field, cursor.position());
            } },
        { "select across breaks", 3,
            [](QPlainTextEdit* field, Model& model, std::mt19937& random) {
                QTextCursor cursor = field->textCursor();
                cursor.setPosition(somePosition(field, random));
                cursor.setPosition(somePosition(field, random), QTextCursor::KeepAnchor);
                field->setTextCursor(cursor);
                model.anchor = textPlace(field, cursor.anchor());
                model.position = textPlace(field, cursor.position());
            } },
        { "select from a paragraph's start", 3,
            [](QPlainTextEdit* field, Model& model, std::mt19937& random) {
                // A removal from a piece's or a paragraph's very start joins its paragraph to the
                // one where it ends.
                QList<int> starts;
                for (QTextBlock block = field->document()->begin().next(); block.isValid();
                     block = block.next())
                    starts.append(block.position());
                if (starts.isEmpty())
                    return;
                QTextCursor cursor = field->textCursor();
                cursor.setPosition(starts.at(int(random() % starts.size())));
                cursor.setPosition(somePosition(field, random), QTextCursor::KeepAnchor);
                field->setTextCursor(cursor);
                model.anchor = textPlace(field, cursor.anchor());
                model.position = textPlace(field, cursor.position());
            } },
        { "copy", 2,
            [](QPlainTextEdit* field, Model& model, std::mt19937&) {
                QGuiApplication::clipboard()->clear();
                key(field, Qt::Key_C, Qt::ControlModifier);
                if (model.position != model.anchor) {
                    const QString copied = QGuiApplication::clipboard()->text();
                    EXPECT_TRUE(copied == model.selected()) << difference(copied, model.selected());
                }
            } },
        { "cut", 2,
            [](QPlainTextEdit* field, Model& model, std::mt19937&) {
                QGuiApplication::clipboard()->clear();
                key(field, Qt::Key_X, Qt::ControlModifier);
                if (model.position != model.anchor) {
                    const QString copied = QGuiApplication::clipboard()->text();
                    EXPECT_TRUE(copied == model.selected()) << difference(copied, model.selected());
                }
                model.removeSelected();
            } },
        { "delete a word back", 2,
            [](QPlainTextEdit* field, Model& model, std::mt19937&) {
                asOneParagraph(field, model, Qt::Key_Backspace, Qt::ControlModifier);
                key(field, Qt::Key_Backspace, Qt::ControlModifier);
            } },
        { "delete a word forward", 2,
            [](QPlainTextEdit* field, Model& model, std::mt19937&) {
                asOneParagraph(field, model, Qt::Key_Delete, Qt::ControlModifier);
                key(field, Qt::Key_Delete, Qt::ControlModifier);
            } },
        { "context menu Delete", 2,
            [](QPlainTextEdit* field, Model& model, std::mt19937&) {
                fromContextMenu(field, model, "edit-delete");
            } },
        { "context menu Cut", 2,
            [](QPlainTextEdit* field, Model& model, std::mt19937&) {
                fromContextMenu(field, model, "edit-cut");
            } },
        { "input method commits a line break", 1,
            [](QPlainTextEdit* field, Model& model, std::mt19937& random) {
                const QString text = random() % 2 ? QStringLiteral("ab\ncd") : QStringLiteral("\n");
                QInputMethodEvent event;
                event.setCommitString(text);
                QCoreApplication::sendEvent(field, &event);
                model.insert(text);
            } },
        { "drag the selection", 4,
            [](QPlainTextEdit* field, Model& model, std::mt19937& random) {
                // A selection from or to a place at, just before or just after a break between
                // pieces or paragraphs, reaching anywhere, dropped before, inside or after it.
                QList<int> starts;
                for (QTextBlock block = field->document()->begin().next(); block.isValid();
                     block = block.next()) {
                    if (PlainTextField::continuesParagraph(block) || random() % 4 == 0)
                        starts.append(block.position());
                }
                const int last = field->document()->characterCount() - 1;
                const int edge = starts.isEmpty()
                    ? somePosition(field, random)
                    : std::clamp(
                        starts.at(int(random() % starts.size())) + int(random() % 3) - 1, 0, last);
                const int other
                    = random() % 2 ? int(random() % (last + 1)) : somePosition(field, random);
                const bool fromEdge = random() % 2;
                QTextCursor cursor = field->textCursor();
                cursor.setPosition(fromEdge ? edge : other);
                cursor.setPosition(fromEdge ? other : edge, QTextCursor::KeepAnchor);
                field->setTextCursor(cursor);
                model.anchor = textPlace(field, cursor.anchor());
                model.position = textPlace(field, cursor.position());
                // (Only a selection of some text can be dragged.)
                if (model.anchor == model.position)
                    return;
                const int bounds[] = { 0, cursor.selectionStart(), cursor.selectionEnd(), last };
                const int part = int(random() % 3);
                const int low = bounds[part];
                const int high = bounds[part + 1];
                const int drop = random() % 2 ? low + int(random() % unsigned(high - low + 1))
                                              : std::clamp(somePosition(field, random), low, high);
                const bool copy = random() % 3 == 0;
                const QPoint point = shownAt(field, drop);
                int at = textPlace(field, field->cursorForPosition(point).position());
                dragWithin(field, point, copy);
                const QString dragged = model.selected();
                if (!copy) {
                    const int start = model.start();
                    const int end = model.end();
                    model.text.remove(start, end - start);
                    at = at <= start ? at : at >= end ? at - (end - start) : start;
                }
                model.anchor = model.position = at;
                model.insert(dragged);
            } },
        { "triple-click", 2,
            [](QPlainTextEdit* field, Model& model, std::mt19937& random) {
                // Selects the paragraph clicked; dragging on extends it by paragraphs.
                QWidget* viewport = field->viewport();
                const QPoint point = shownAt(field, somePosition(field, random));
                const auto [from, to] = model.paragraphAt(
                    textPlace(field, field->cursorForPosition(point).position()));
                QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
                QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
                QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
                QTest::mousePress(viewport, Qt::LeftButton, {}, point);
                model.anchor = from;
                model.position = to;
                QPoint release = point;
                if (random() % 2) {
                    release = QPoint(
                        int(random() % viewport->width()), int(random() % viewport->height()));
                    const int over = textPlace(field, field->cursorForPosition(release).position());
                    QTest::mouseMove(viewport, release);
                    if (over < from) {
                        model.anchor = to;
                        model.position = model.paragraphAt(over).first;
                    } else if (over > to) {
                        model.position = model.paragraphAt(over).second;
                    }
                }
                QTest::mouseRelease(viewport, Qt::LeftButton, {}, release);
            } },
        { "kept over a rebuild", 1,
            [](QPlainTextEdit* field, Model&, std::mt19937&) {
                // As when the panel is built anew: what is typed is taken, the field emptied,
                // and the text and cursor put back.
                const TypedText typed = TypedText::take(field->window());
                field->setPlainText(QString());
                typed.restoreInto(field->window());
            } },
        { "copy all", 1,
            [](QPlainTextEdit* field, Model& model, std::mt19937&) {
                QGuiApplication::clipboard()->clear();
                key(field, Qt::Key_A, Qt::ControlModifier);
                model.anchor = 0;
                model.position = int(model.text.size());
                key(field, Qt::Key_C, Qt::ControlModifier);
                const QString copied = QGuiApplication::clipboard()->text();
                EXPECT_TRUE(copied == model.text) << difference(copied, model.text);
            } },
    };
    return list;
}

} // namespace

TEST(PlainTextField, EveryMultiLineFieldEditedAtRandomKeepsTheTextOfTheSameEditsOnAString)
{
    // A triple click is three clicks close together, however slowly a busy machine sends them.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int doubleClickInterval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(600'000);
    const auto restore
        = qScopeGuard([&] { hints->setMouseDoubleClickInterval(doubleClickInterval); });
    int fieldsSeen = 0;
    for (const VorixTest::TextFieldView& view : VorixTest::textFieldViews()) {
        const int count = VorixTest::editableTextFieldCount(view);
        for (int index = 0; index < count; ++index) {
            const VorixTest::ShownTextField shown = VorixTest::showTextField(view, index);
            QPlainTextEdit* field = shown.field;
            ASSERT_NE(field, nullptr) << view.name << " field " << index;
            ++fieldsSeen;
            const unsigned seed = 7919u * unsigned(fieldsSeen);
            SCOPED_TRACE(testing::Message()
                << view.name << " field " << index << " (" << field->objectName().toStdString()
                << "), seed " << seed);
            std::mt19937 random(seed);

            Model model;
            model.text = PlainTextField::textOf(field);
            model.position = textPlace(field, field->textCursor().position());
            model.anchor = textPlace(field, field->textCursor().anchor());
            QList<QString> history { model.text };

            int totalWeight = 0;
            for (const Step& step : steps())
                totalWeight += step.weight;
            for (int i = 0; i < 150; ++i) {
                std::string done;
                if (random() % 12 == 0) {
                    // Undo goes back to a text the field had, one or more edits ago (or keeps
                    // the text, where the edit undone left it as it was).
                    done = "undo";
                    key(field, Qt::Key_Z, Qt::ControlModifier);
                    const QString text = PlainTextField::textOf(field);
                    const qsizetype at = history.lastIndexOf(text);
                    ASSERT_GE(at, 0) << "undo gave a text the field never had";
                    history.resize(at + 1);
                    model.text = text;
                    model.position = textPlace(field, field->textCursor().position());
                    model.anchor = textPlace(field, field->textCursor().anchor());
                } else {
                    int pick = int(random() % unsigned(totalWeight));
                    for (const Step& step : steps()) {
                        if ((pick -= step.weight) < 0) {
                            done = step.name;
                            step.run(field, model, random);
                            break;
                        }
                    }
                    if (history.constLast() != model.text)
                        history.append(model.text);
                }
                SCOPED_TRACE(testing::Message()
                    << "step " << i << ": " << done << ", text of " << model.text.size()
                    << ", cursor " << model.anchor << "-" << model.position);
                const QString text = PlainTextField::textOf(field);
                ASSERT_TRUE(text == model.text) << difference(text, model.text);
                ASSERT_EQ(textPlace(field, field->textCursor().position()), model.position);
                ASSERT_EQ(textPlace(field, field->textCursor().anchor()), model.anchor);
                int longest = 0;
                for (QTextBlock block = field->document()->begin(); block.isValid();
                     block = block.next())
                    longest = std::max(longest, block.length() - 1);
                // Letters typed at a cursor grow their piece without cutting it.
                ASSERT_LE(longest, PlainTextField::longParagraph + 60)
                    << "a paragraph is held longer than a key can lay out cheaply";
                // Every piece reads in its whole paragraph's direction, as a document built
                // afresh from the text gives that paragraph.
                QTextDocument fresh;
                fresh.setPlainText(text);
                QTextBlock paragraph = fresh.begin();
                for (QTextBlock block = field->document()->begin(); block.isValid();
                     block = block.next()) {
                    if (block != field->document()->begin()
                        && !PlainTextField::continuesParagraph(block))
                        paragraph = paragraph.next();
                    ASSERT_EQ(block.textDirection(), paragraph.textDirection())
                        << "block at " << block.position();
                }
            }
        }
    }
    EXPECT_GT(fieldsSeen, 0) << "no multi-line field found in the views";
}
