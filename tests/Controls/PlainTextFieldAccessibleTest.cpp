// A paragraph held in pieces reads to assistive technology exactly as a plain text field holding
// the same text whole reads through Qt's own interface: its text and length, the text at, before
// and after every place around every break between pieces by each kind of boundary, the caret
// and the selection after moves, and the changes of text it is told of after typing, Backspace
// and Delete at a break, a line break, a paste and an undo (nothing for the mending of pieces).
#include "VorixUI/Controls/PlainTextField.h"

#include "support/AccessibleEventLog.h"
#include "support/TextFieldViews.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

using VorixTest::AccessibleEventLog;

QString repeated(const QString& unit, int size)
{
    QString text;
    while (text.size() < size)
        text.append(unit);
    return text;
}

using VorixTest::letters;

struct Shape
{
    const char* name;
    QString text;
};

// Texts of each shape a long paste takes; all but the short lines are held in pieces.
const QList<Shape>& shapes()
{
    static const QList<Shape> list = {
        { "one long line", letters(20'000) },
        { "words in one paragraph",
            repeated(QStringLiteral("Alpha bravo, charlie. Delta echo? Foxtrot! "), 20'000) },
        { "short lines", repeated(QStringLiteral("a line of a log\n"), 12'000) },
        { "paragraphs and lines",
            repeated(QStringLiteral("One two. Three four "), 10'000) + QStringLiteral("\nshort\n\n")
                + letters(12'000) + QLatin1Char('\n')
                + repeated(QStringLiteral("five six seven "), 9'000) },
        { "scripts and emoji",
            letters(4'000)
                + repeated(QStringLiteral("😀👩‍👩‍👧ދިވެހި漢字é"), 1'500)
                + repeated(QStringLiteral("ދިވެހި 漢字 😀 e\u0301 "), 12'000) },
    };
    return list;
}

// The same text in a field that holds it in pieces and in a plain field that holds it whole,
// neither wrapping its lines, so that a line of one is a line of the other.
struct Fields
{
    PlainTextField pieced;
    QPlainTextEdit plain;

    explicit Fields(const QString& text)
    {
        for (QPlainTextEdit* field : { static_cast<QPlainTextEdit*>(&pieced), &plain }) {
            field->setLineWrapMode(QPlainTextEdit::NoWrap);
            field->resize(600, 300);
        }
        pieced.setText(text);
        plain.setPlainText(text);
    }
    static QAccessibleTextInterface* reader(QPlainTextEdit* field)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
        return iface ? iface->textInterface() : nullptr;
    }
    QAccessibleTextInterface* piecedReader() { return reader(&pieced); }
    QAccessibleTextInterface* plainReader() { return reader(&plain); }
    // The places of the breaks between pieces.
    QList<int> breaks() const
    {
        QList<int> out;
        for (QTextBlock block = pieced.document()->begin(); block.isValid(); block = block.next()) {
            if (PlainTextField::continuesParagraph(block))
                out.append(PlainTextField::placeOf(&pieced, block.position()));
        }
        return out;
    }
};

// Places at and around every break between pieces, and the text's ends.
QList<int> placesToRead(const Fields& fields, int count)
{
    QList<int> places = { 0, 1, count / 2, count - 1, count };
    for (const int at : fields.breaks()) {
        for (int d = -3; d <= 3; ++d)
            places.append(std::clamp(at + d, 0, count));
    }
    return places;
}

struct Read
{
    QString text;
    int start = 0;
    int end = 0;
    bool operator==(const Read&) const = default;
};

std::string show(const Read& read)
{
    return "[" + std::to_string(read.start) + "," + std::to_string(read.end) + ") \""
        + read.text.left(40).toStdString() + "\"";
}

enum class Side { at, before, after };

Read readAround(
    QAccessibleTextInterface* reader, Side side, int place, QAccessible::TextBoundaryType type)
{
    Read read;
    switch (side) {
    case Side::at:
        read.text = reader->textAtOffset(place, type, &read.start, &read.end);
        break;
    case Side::before:
        read.text = reader->textBeforeOffset(place, type, &read.start, &read.end);
        break;
    case Side::after:
        read.text = reader->textAfterOffset(place, type, &read.start, &read.end);
        break;
    }
    return read;
}

void expectSameReading(Fields& fields, const std::string& when)
{
    QAccessibleTextInterface* pieced = fields.piecedReader();
    QAccessibleTextInterface* plain = fields.plainReader();
    ASSERT_NE(pieced, nullptr);
    ASSERT_NE(plain, nullptr);
    const int count = plain->characterCount();
    ASSERT_EQ(pieced->characterCount(), count) << when;
    ASSERT_TRUE(pieced->text(0, count) == plain->text(0, count)) << when;
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&fields.pieced)->text(QAccessible::Value)
        == fields.plain.toPlainText())
        << when;
    EXPECT_EQ(pieced->cursorPosition(), plain->cursorPosition()) << when;
    int piecedStart = 0, piecedEnd = 0, plainStart = 0, plainEnd = 0;
    pieced->selection(0, &piecedStart, &piecedEnd);
    plain->selection(0, &plainStart, &plainEnd);
    EXPECT_EQ(std::pair(piecedStart, piecedEnd), std::pair(plainStart, plainEnd)) << when;
    EXPECT_EQ(pieced->selectionCount(), plain->selectionCount()) << when;
}

TEST(PlainTextFieldAccessible, ReadsAsAPlainFieldHoldingTheTextWhole)
{
    const QList<QAccessible::TextBoundaryType> types
        = { QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
              QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary };
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        Fields fields(shape.text);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&fields.pieced);
        QAccessibleInterface* plainIface = QAccessible::queryAccessibleInterface(&fields.plain);
        EXPECT_EQ(iface->role(), plainIface->role());
        EXPECT_EQ(iface->state(), plainIface->state());
        EXPECT_NE(iface->editableTextInterface(), nullptr);
        expectSameReading(fields, "set");
        const int count = fields.plainReader()->characterCount();
        for (const int place : placesToRead(fields, count)) {
            for (const auto type : types) {
                for (const Side side : { Side::at, Side::before, Side::after }) {
                    const Read got = readAround(fields.piecedReader(), side, place, type);
                    const Read want = readAround(fields.plainReader(), side, place, type);
                    EXPECT_TRUE(got == want)
                        << "place " << place << " boundary " << type << " side " << int(side)
                        << ": " << show(got) << " instead of " << show(want);
                }
            }
        }
    }
}

// Every multi-line field of the views that holds a long paragraph in pieces reads it as one.
TEST(PlainTextFieldAccessible, EveryFieldOfTheViewsReadsItsTextAsTyped)
{
    const QString text = shapes().at(3).text;
    for (const VorixTest::TextFieldView& view : VorixTest::textFieldViews()) {
        const std::unique_ptr<QWidget> root = view.make();
        for (QAbstractScrollArea* area : VorixTest::editableTextFields(root.get())) {
            auto* field = qobject_cast<PlainTextField*>(area);
            if (!field)
                continue;
            SCOPED_TRACE(std::string(view.name) + "/" + field->objectName().toStdString());
            field->setText(text);
            const QString typed = PlainTextField::textOf(field);
            QAccessibleTextInterface* reader = Fields::reader(field);
            ASSERT_NE(reader, nullptr);
            ASSERT_EQ(reader->characterCount(), typed.size());
            EXPECT_TRUE(reader->text(0, int(typed.size())) == typed);
            EXPECT_TRUE(
                QAccessible::queryAccessibleInterface(field)->text(QAccessible::Value) == typed);
        }
    }
}

// The caret and the selection are told (read, and the caret's moves heard) at the places of the
// text the field's own cursor is at, after the keyboard moves it from at and around every break
// between pieces; set by assistive technology, they are where a plain field puts them.
TEST(PlainTextFieldAccessible, CaretAndSelectionAreAtPlacesInTheText)
{
    const QList<QKeyCombination> keys = { Qt::Key_Right, Qt::Key_Left,
        Qt::ControlModifier | Qt::Key_Right, Qt::ControlModifier | Qt::Key_Left,
        Qt::ShiftModifier | Qt::Key_Right, Qt::ShiftModifier | Qt::Key_Left,
        Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Right, Qt::Key_End,
        Qt::ShiftModifier | Qt::Key_Home, Qt::ShiftModifier | Qt::Key_Down };
    AccessibleEventLog log;
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        Fields fields(shape.text);
        QAccessibleTextInterface* reader = fields.piecedReader();
        const int count = fields.plainReader()->characterCount();
        for (const int place : placesToRead(fields, count)) {
            for (QAccessibleTextInterface* each : { reader, fields.plainReader() })
                each->setCursorPosition(place);
            expectSameReading(fields, "caret set at " + std::to_string(place));
            for (QAccessibleTextInterface* each : { reader, fields.plainReader() })
                each->setSelection(0, std::max(0, place - 2), std::min(count, place + 3));
            expectSameReading(fields, "selection set at " + std::to_string(place));
            for (const QKeyCombination key : keys) {
                reader->setCursorPosition(place);
                log.take();
                QTest::keyClick(&fields.pieced, key.key(), key.keyboardModifiers());
                const QList<AccessibleEventLog::Event> moves = AccessibleEventLog::ofTypes(
                    AccessibleEventLog::within(log.take(), &fields.pieced),
                    { QAccessible::TextCaretMoved });
                const QTextCursor cursor = fields.pieced.textCursor();
                const int caret = PlainTextField::placeOf(&fields.pieced, cursor.position());
                const int anchor = PlainTextField::placeOf(&fields.pieced, cursor.anchor());
                int start = 0;
                int end = 0;
                reader->selection(0, &start, &end);
                const std::string when
                    = QKeySequence(key).toString().toStdString() + " from " + std::to_string(place);
                EXPECT_EQ(reader->cursorPosition(), caret) << when;
                if (!moves.isEmpty()) {
                    EXPECT_EQ(moves.last().cursor, caret) << when;
                }
                EXPECT_EQ(std::pair(start, end),
                    anchor == caret ? std::pair(0, 0)
                                    : std::pair(std::min(anchor, caret), std::max(anchor, caret)))
                    << when;
            }
        }
    }
}

struct Change
{
    QAccessible::Event type;
    int position;
    QString inserted;
    int removed;
    bool operator==(const Change&) const = default;
};

std::string show(const QList<Change>& changes)
{
    std::string out;
    for (const Change& change : changes) {
        out += "\n  " + std::to_string(int(change.type)) + " at " + std::to_string(change.position)
            + " -" + std::to_string(change.removed) + " +\""
            + change.inserted.left(30).toStdString() + "\"";
    }
    return out;
}

QList<Change> changesTo(const QList<AccessibleEventLog::Event>& events, const QWidget* field)
{
    QList<Change> out;
    for (const auto& event : AccessibleEventLog::ofTypes(AccessibleEventLog::within(events, field),
             { QAccessible::TextInserted, QAccessible::TextRemoved, QAccessible::TextUpdated,
                 QAccessible::TextCaretMoved })) {
        const bool caret = event.type == QAccessible::TextCaretMoved;
        const Change change { event.type, caret ? event.cursor : event.position, event.inserted,
            event.removed };
        // Qt's field tells its caret twice at an undo; the field in pieces tells it once.
        if (caret && !out.isEmpty() && out.last() == change)
            continue;
        out.append(change);
    }
    return out;
}

struct Edit
{
    const char* name;
    // Where in the text it starts, from a break between pieces.
    int fromBreak;
    std::function<void(QPlainTextEdit*)> run;
};

void keys(QPlainTextEdit* field, const QList<QKeyCombination>& list)
{
    for (const QKeyCombination key : list)
        QTest::keyClick(field, key.key(), key.keyboardModifiers());
}

// Every edit is made on both fields, from the same place; each is told as the same changes, and
// after it the fields read alike (the reading is built again from the text, as after a new text).
TEST(PlainTextFieldAccessible, ChangesAreToldAtPlacesInTheText)
{
    const QString pasted = QStringLiteral("pasted\nlines\n") + letters(6'000);
    const QList<Edit> edits = {
        { "letters typed at a break", 0,
            [](QPlainTextEdit* field) { QTest::keyClicks(field, QStringLiteral("xyz")); } },
        { "Backspace at a break", 0,
            [](QPlainTextEdit* field) {
                keys(field, { Qt::Key_Backspace, Qt::Key_Backspace });
            } },
        { "Delete before a break", -1,
            [](QPlainTextEdit* field) {
                keys(field, { Qt::Key_Delete, Qt::Key_Delete });
            } },
        { "a line break at a break", 0,
            [](QPlainTextEdit* field) { keys(field, { Qt::Key_Return }); } },
        // The paste makes the piece too long: it is cut, and the cut is not heard.
        { "a paste at a break and its undo", 0,
            [](QPlainTextEdit* field) {
                keys(field, { Qt::ControlModifier | Qt::Key_V, Qt::ControlModifier | Qt::Key_Z });
            } },
        { "a paste over a selection across a break", -2,
            [](QPlainTextEdit* field) {
                QAccessibleTextInterface* reader = Fields::reader(field);
                const int caret = reader->cursorPosition();
                reader->setSelection(0, caret, caret + 4);
                keys(field, { Qt::ControlModifier | Qt::Key_V });
            } },
    };
    QGuiApplication::clipboard()->setText(pasted);
    AccessibleEventLog log;
    for (const Shape& shape : shapes()) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(shape.name) + ", " + edit.name);
            Fields fields(shape.text);
            const QList<int> breaks = fields.breaks();
            const int place = (breaks.isEmpty() ? 5'000 : breaks.first()) + edit.fromBreak;
            for (QAccessibleTextInterface* reader : { fields.piecedReader(), fields.plainReader() })
                reader->setCursorPosition(place);
            log.take();
            edit.run(&fields.pieced);
            const QList<Change> got = changesTo(log.take(), &fields.pieced);
            edit.run(&fields.plain);
            const QList<Change> want = changesTo(log.take(), &fields.plain);
            EXPECT_FALSE(want.isEmpty());
            EXPECT_TRUE(got == want) << show(got) << "\ninstead of" << show(want);
            expectSameReading(fields, edit.name);
        }
    }
}

// A paste is told once, as the text it put in, whatever change came before it in the field: also
// as the first change of a field the view made empty and never gave a text (Qt's own report of
// it, in document positions that count the breaks between pieces, is never sent as well).
TEST(PlainTextFieldAccessible, APasteIsToldOnceAsTheTextItPutIn)
{
    const QString pasted = shapes().at(1).text;
    QGuiApplication::clipboard()->setText(pasted);
    AccessibleEventLog log;
    for (const VorixTest::TextFieldView& view : VorixTest::textFieldViews()) {
        for (int index = 0; index < VorixTest::editableTextFieldCount(view); ++index) {
            for (const bool typedFirst : { false, true }) {
                SCOPED_TRACE(std::string(view.name) + " field " + std::to_string(index)
                    + (typedFirst ? " after a letter" : " as the first change"));
                const VorixTest::ShownTextField shown = VorixTest::showTextField(view, index);
                QPlainTextEdit* field = shown.field;
                ASSERT_NE(field, nullptr);
                QAccessibleTextInterface* reader = Fields::reader(field);
                ASSERT_NE(reader, nullptr);
                if (typedFirst)
                    QTest::keyClicks(field, QStringLiteral("a"));
                const int caret = reader->cursorPosition();
                const QString before = PlainTextField::textOf(field);
                log.take();
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                const QString after = PlainTextField::textOf(field);
                const QString put = after.mid(caret, after.size() - before.size());
                ASSERT_FALSE(put.isEmpty());
                const QList<Change> changes = changesTo(log.take(), field);
                QList<Change> told;
                for (const Change& change : changes) {
                    if (change.type != QAccessible::TextCaretMoved)
                        told.append(change);
                }
                EXPECT_TRUE(told == QList<Change>({ { QAccessible::TextInserted, caret, put, 0 } }))
                    << show(told);
                EXPECT_TRUE(reader->text(0, reader->characterCount()) == after);
            }
        }
    }
}

} // namespace
