/*
 * Translates between two ways of counting: the places assistive technology speaks in, which leave
 * out the breaks between pieces, and the positions of the field's QTextDocument, which count them.
 * Methods look up the field and its PlainTextFieldReader at the call, convert with the reader, and
 * then work on the field's cursor or document. Questions by letter, word, sentence, line or
 * paragraph meet in `boundaries`, which picks Qt's own helper, `lineAround` or `withinParagraph`,
 * and the letters are then taken by `text(start, end)`. Edits of a range meet in `replaceText`.
 * The object holds no text or caret of its own, so nothing here has to be kept in step with the
 * field.
 */
#include "PlainTextFieldAccessible.h"

#include "PlainTextField.h"
#include "PlainTextFieldReader.h"
#include "VorixAccessibleEventRelay.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Qt asks with each class name in turn, from the object's own upwards, so a subclass of
// PlainTextField is matched at its base's name. Null for another name lets Qt go on looking. The
// static_cast holds because the name comes from the object's own class chain.
QAccessibleInterface* plainTextFieldFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("PlainTextField") && object && object->isWidgetType())
        return new PlainTextFieldAccessible(static_cast<PlainTextField*>(object));
    return nullptr;
}

// How many pieces, about 32 k letters, a word, a sentence or a line is looked for in on either
// side of a place: a longer one (a megabyte pasted without a space) is read in parts of that
// size, so that what a screen reader asks at each key stays cheap.
constexpr int farthest = 8;

// Takes and returns document positions, not places. The const_cast is there because QTextCursor
// wants a mutable document; the cursor is only moved, so the document is not changed.
std::pair<int, int> boundaryAt(
    const QTextDocument* document, int position, QAccessible::TextBoundaryType type)
{
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    cursor.setPosition(position);
    const QPair<int, int> found = QAccessible::qAccessibleTextBoundaryHelper(cursor, type);
    return { found.first, found.second };
}

} // namespace

PlainTextFieldAccessible::PlainTextFieldAccessible(PlainTextField* field)
    : QAccessibleWidget(field, QAccessible::EditableText)
{
}

void PlainTextFieldAccessible::installFactory()
{
    VorixAccessibleEventRelay::installFactoryOnce(plainTextFieldFactory);
}

PlainTextField* PlainTextFieldAccessible::field() const
{
    // A widget being destroyed is a plain widget again once the field's destructor has run.
    return qobject_cast<PlainTextField*>(object());
}

// A field can be given another document at any time, so the reader is brought up to date before
// its places are used. A reader that is not null also means `field()` is not null, which is why
// callers that have checked the reader use `field()` unchecked.
PlainTextFieldReader* PlainTextFieldAccessible::reader() const
{
    PlainTextField* shown = field();
    PlainTextFieldReader* found = shown ? PlainTextFieldReader::of(shown) : nullptr;
    if (found)
        found->followShownDocument();
    return found;
}

// With no field left the state is read-only, in line with edits being ignored then.
QAccessible::State PlainTextFieldAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.selectableText = true;
    state.multiLine = true;
    const PlainTextField* shown = field();
    if (!shown || shown->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    return state;
}

QString PlainTextFieldAccessible::text(QAccessible::Text t) const
{
    // Goes through the field alone, so the value can be read even while there is no reader.
    if (t == QAccessible::Value) {
        const PlainTextField* shown = field();
        return shown ? PlainTextField::textOf(shown) : QString();
    }
    return QAccessibleWidget::text(t);
}

void PlainTextFieldAccessible::setText(QAccessible::Text t, const QString& text)
{
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    // Drops the undo history, unlike `replaceText`, whose change is one step to undo. A read-only
    // field ignores the call.
    if (PlainTextField* shown = field(); shown && !shown->isReadOnly())
        shown->setText(text);
}

// The casts to each interface must come before the conversion to void*: with several base classes
// the interface parts lie at different addresses, and a plain `this` would be read as the wrong
// one.
void* PlainTextFieldAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

// The end of the text counts as a place: with 5 letters, 5 is accepted and 6 gives `otherwise`.
// Callers pass -1 as `otherwise` to test a place, since no valid place is negative. Without a
// reader only 0 is valid.
int PlainTextFieldAccessible::placeOr(int place, int otherwise) const
{
    return place >= 0 && place <= characterCount() ? place : otherwise;
}

void PlainTextFieldAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    const PlainTextFieldReader* places = reader();
    if (!places)
        return;
    const QTextCursor cursor = field()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    const int start = places->placeOf(cursor.selectionStart());
    const int end = places->placeOf(cursor.selectionEnd());
    // A selection of nothing but breaks between pieces selects no text.
    if (start == end)
        return;
    *startOffset = start;
    *endOffset = end;
}

// Asks `selection` rather than the cursor, so that a selection holding only breaks between pieces
// counts as none here too.
int PlainTextFieldAccessible::selectionCount() const
{
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    return end > start ? 1 : 0;
}

// The field has a single selection, so adding one replaces it.
void PlainTextFieldAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void PlainTextFieldAccessible::removeSelection(int selectionIndex)
{
    PlainTextField* shown = field();
    if (selectionIndex != 0 || !shown)
        return;
    // Clearing drops the anchor and leaves the caret where it is; no text is removed.
    QTextCursor cursor = shown->textCursor();
    cursor.clearSelection();
    shown->setTextCursor(cursor);
}

void PlainTextFieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    const PlainTextFieldReader* places = reader();
    if (selectionIndex != 0 || !places)
        return;
    // The caret ends at `endOffset`, even when that comes before the start. An invalid start keeps
    // the old anchor, so the selection then runs from there; an invalid end leaves just a caret at
    // the start.
    QTextCursor cursor = field()->textCursor();
    if (placeOr(startOffset, -1) >= 0)
        cursor.setPosition(places->positionOf(startOffset));
    if (placeOr(endOffset, -1) >= 0)
        cursor.setPosition(places->positionOf(endOffset), QTextCursor::KeepAnchor);
    field()->setTextCursor(cursor);
}

int PlainTextFieldAccessible::cursorPosition() const
{
    const PlainTextFieldReader* places = reader();
    return places ? places->placeOf(field()->textCursor().position()) : 0;
}

void PlainTextFieldAccessible::setCursorPosition(int position)
{
    const PlainTextFieldReader* places = reader();
    if (!places || placeOr(position, -1) < 0)
        return;
    QTextCursor cursor = field()->textCursor();
    cursor.setPosition(places->positionOf(position));
    field()->setTextCursor(cursor);
}

QString PlainTextFieldAccessible::text(int startOffset, int endOffset) const
{
    const PlainTextFieldReader* places = reader();
    if (!places)
        return QString();
    // As a copy of the field's cursor set to the start, then to the end keeping its anchor.
    const QTextCursor cursor = field()->textCursor();
    // With 10 letters and a bare caret at 4, `text(2, 99)` sets both ends to 2 and gives nothing,
    // while `text(99, 6)` runs from the caret and gives letters 4 and 5. Ends in reverse order are
    // sorted below.
    int anchor = places->placeOf(cursor.anchor());
    int position = places->placeOf(cursor.position());
    if (placeOr(startOffset, -1) >= 0)
        anchor = position = startOffset;
    position = placeOr(endOffset, position);
    return places->textBetween(std::min(anchor, position), std::max(anchor, position))
        .replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

int PlainTextFieldAccessible::characterCount() const
{
    const PlainTextFieldReader* places = reader();
    return places ? places->characterCount() : 0;
}

std::pair<int, int> PlainTextFieldAccessible::boundaries(
    int place, QAccessible::TextBoundaryType type) const
{
    const PlainTextFieldReader* places = reader();
    if (!places)
        return { 0, 0 };
    if (type == QAccessible::NoBoundary)
        return { 0, characterCount() };
    const QTextDocument* document = field()->document();
    const int position = places->positionOf(place);
    // Lines are settled before the paragraph is looked at, because they depend on the field's own
    // layout; `withinParagraph` works in a scratch document that knows nothing of the field's
    // width.
    if (type == QAccessible::LineBoundary)
        return lineAround(position);
    const QTextBlock block = document->findBlock(position);
    // The first test catches a later piece, the second the first piece of a split paragraph, which
    // itself continues nothing.
    if (!PlainTextField::continuesParagraph(block)
        && !PlainTextField::continuesParagraph(block.next())) {
        // A paragraph held whole reads as Qt reads it.
        const auto [start, end] = boundaryAt(document, position, type);
        return { places->placeOf(start), places->placeOf(end) };
    }
    return withinParagraph(position, type);
}

// Say a first piece has 4096 letters, so its break is at position 4096 and the next piece starts
// at 4097. A line from 4060 to 4096 is joined to one from 4097 to 4140, and the result is places
// 4060 to 4139, the hidden break not counted. More than one crossing on a side happens only where
// a single line fills a whole piece, and `farthest` bounds that.
std::pair<int, int> PlainTextFieldAccessible::lineAround(int position) const
{
    // The lines the field shows; one that ends where a piece ends goes on into the next piece.
    const QTextDocument* document = field()->document();
    auto [start, end] = boundaryAt(document, position, QAccessible::LineBoundary);
    for (int crossed = 0; crossed < farthest; ++crossed) {
        const QTextBlock block = document->findBlock(start);
        if (start != block.position() || !PlainTextField::continuesParagraph(block))
            break;
        start = boundaryAt(document, start - 1, QAccessible::LineBoundary).first;
    }
    for (int crossed = 0; crossed < farthest; ++crossed) {
        const QTextBlock block = document->findBlock(end);
        if (end != block.position() + block.length() - 1
            || !PlainTextField::continuesParagraph(block.next()))
            break;
        end = boundaryAt(document, end + 1, QAccessible::LineBoundary).second;
    }
    return { reader()->placeOf(start), reader()->placeOf(end) };
}

std::pair<int, int> PlainTextFieldAccessible::withinParagraph(
    int position, QAccessible::TextBoundaryType type) const
{
    const QTextDocument* document = field()->document();
    const QTextBlock block = document->findBlock(position);
    // Walks back to the piece that continues nothing, then collects forward to the last one; `at`
    // becomes the index of the piece holding `position`.
    QTextBlock first = block;
    while (PlainTextField::continuesParagraph(first))
        first = first.previous();
    QList<QTextBlock> pieces;
    qsizetype at = 0;
    for (QTextBlock piece = first;
         piece.isValid() && (piece == first || PlainTextField::continuesParagraph(piece));
         piece = piece.next()) {
        if (piece == block)
            at = pieces.size();
        pieces.append(piece);
    }
    const qsizetype last = pieces.size() - 1;
    // Needs positions only, so a paragraph of any length is answered without reading its letters.
    // The `- 1` leaves out the separator that a block's length includes.
    if (type == QAccessible::ParagraphBoundary) {
        const QTextBlock end = pieces.at(last);
        return { reader()->placeOf(first.position()),
            reader()->placeOf(end.position() + end.length() - 1) };
    }
    // Reckoned on the pieces around the place read as one paragraph; more of them while what is
    // found comes near a cut (a word, a sentence or a letter may go on beyond it).
    constexpr int nearCut = 32;
    // Begins with the piece itself and one neighbour on each side, where the paragraph has them.
    qsizetype low = std::max<qsizetype>(0, at - 1);
    qsizetype high = std::min(last, at + 1);
    for (;;) {
        QString text;
        int offset = 0;
        for (qsizetype i = low; i <= high; ++i) {
            // The place asked about, counted in the joined text: 10 letters into its piece, after
            // one piece of 4096, gives 4106.
            if (i == at)
                offset = int(text.size()) + position - block.position();
            text.append(pieces.at(i).text());
        }
        // The joined text has no break between pieces, so Qt's helper sees one paragraph and finds
        // words and sentences that run across them.
        QTextDocument scratch;
        scratch.setPlainText(text);
        auto [start, end] = boundaryAt(&scratch, offset, type);
        // A run without spaces deep inside a long paragraph is read as 3 pieces, then 9, then 27,
        // where `wide` accepts what was found. The loop ends in any case: each further pass adds
        // pieces, and a side that has reached the paragraph's end no longer asks for more.
        const bool wide = high - low + 1 >= 2 * farthest;
        const bool early = !wide && low > 0 && start <= nearCut;
        const bool late = !wide && high < last && end >= text.size() - nearCut;
        if (!early && !late) {
            // One conversion is enough: offsets in the joined text count letters just as places
            // do, so adding them to the first piece's place gives places.
            const int base = reader()->placeOf(pieces.at(low).position());
            // At the paragraph's end the next letter is the line break after it.
            if (type == QAccessible::CharBoundary && start == end && end == text.size()
                && high == last && base + end < characterCount())
                ++end;
            return { base + start, base + end };
        }
        // Taken before either side moves, so both grow by the same amount.
        const qsizetype width = high - low + 1;
        if (early)
            low = std::max<qsizetype>(0, low - width);
        if (late)
            high = std::min(last, high + width);
    }
}

QString PlainTextFieldAccessible::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    // An offset outside the text, negative ones included, asks about the caret's place.
    const int at = placeOr(offset, cursorPosition());
    const auto [start, end] = boundaries(at, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString PlainTextFieldAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    const int at = placeOr(offset, cursorPosition());
    // One place before the unit's start lies in the unit before it. In "ab", a line break and
    // "cd", paragraph 3 to 5 at offset 4 leads to place 2 and so to "ab". At the start of the text
    // there is no such place, and the first unit is returned again.
    const int before = placeOr(boundaries(at, boundaryType).first - 1, at);
    const auto [start, end] = boundaries(before, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString PlainTextFieldAccessible::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    const int at = placeOr(offset, cursorPosition());
    // A unit's end is exclusive, so it is itself the place to ask next: the letter at 3 spans 3 to
    // 4, and the one after it is found at 4.
    const int after = placeOr(boundaries(at, boundaryType).second, at);
    const auto [start, end] = boundaries(after, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QRect PlainTextFieldAccessible::characterRect(int offset) const
{
    const QString letter = text(offset, offset + 1);
    // The offset is checked as well as the letter, because `text` answers an invalid offset from
    // the user's caret and could return a letter from there. At the end of the text, or with no
    // reader, the letter is empty, so `field()` is not used when null.
    if (placeOr(offset, -1) < 0 || letter.isEmpty())
        return QRect();
    QTextCursor cursor(field()->document());
    cursor.setPosition(reader()->positionOf(offset));
    const QRect caret = field()->cursorRect(cursor);
    const QFontMetrics metrics(field()->font());
    // The caret's rectangle gives the left edge, top and height, and the letter's advance the
    // width. It is in viewport coordinates, while accessibility wants the screen's.
    QRect rect(caret.left(), caret.top(), metrics.horizontalAdvance(letter), caret.height());
    rect.moveTo(field()->viewport()->mapToGlobal(rect.topLeft()));
    return rect;
}

int PlainTextFieldAccessible::offsetAtPoint(const QPoint& point) const
{
    const PlainTextFieldReader* places = reader();
    if (!places)
        return -1;
    const QPoint local = field()->viewport()->mapFromGlobal(point);
    // Outside the visible area there is no offset; inside it, a point beyond the letters still
    // gets the place `cursorForPosition` settles on.
    if (!field()->viewport()->rect().contains(local))
        return -1;
    return places->placeOf(field()->cursorForPosition(local).position());
}

void PlainTextFieldAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // As Qt's plain text field: the caret is the user's, and it is not moved to scroll.
    Q_UNUSED(startIndex);
    Q_UNUSED(endIndex);
}

QString PlainTextFieldAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // A plain text field has one look throughout: the attributes hold for the paragraph.
    if (offset == -2)
        offset = cursorPosition();
    const int count = characterCount();
    // The end of the text stands for its last letter. In an empty field this turns 0 into -1, so
    // the check below reports no range; that also covers a missing reader.
    if (offset == -1 || offset == count)
        offset = count - 1;
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return QString();
    }
    // The range takes in the line break after the paragraph, so ranges meet without a gap: in
    // "ab", a break and "cd" they are 0 to 3 and 3 to 5, the last held to the count.
    const auto [start, end] = boundaries(offset, QAccessible::ParagraphBoundary);
    *startOffset = start;
    *endOffset = std::min(end + 1, count);
    // QFontInfo tells the font really in use, which may differ from the one asked for.
    const QFontInfo font(field()->font());
    return QStringLiteral("font-family:\"%1\";font-size:%2pt;font-weight:normal;"
                          "font-style:normal;text-line-through-type:none;text-position:baseline;")
        .arg(font.family())
        .arg(font.pointSize());
}

void PlainTextFieldAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void PlainTextFieldAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void PlainTextFieldAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    // Through the field, so that what is put in is held as the field holds what is typed; the
    // user's caret stays where it was in the text.
    const PlainTextFieldReader* places = reader();
    // A read-only field or an offset outside the text leaves everything as it was; the range is
    // not trimmed to fit.
    if (!places || field()->isReadOnly() || placeOr(startOffset, -1) < 0
        || placeOr(endOffset, -1) < 0)
        return;
    // A QTextCursor is moved along by its document as text changes, so this copy is still right
    // after the edit: in a short paragraph, a caret at 10 stands at 13 once letters 2 to 4 have
    // been replaced by five.
    const QTextCursor caret = field()->textCursor();
    QTextCursor range(field()->document());
    // Both ends are converted before the edit, while the reader's record of the breaks still
    // matches the document.
    range.setPosition(places->positionOf(startOffset));
    range.setPosition(places->positionOf(endOffset), QTextCursor::KeepAnchor);
    // `insertText` replaces the selection of the field's own cursor, so the range has to become
    // that cursor for the length of the edit.
    field()->setTextCursor(range);
    field()->insertText(text);
    field()->setTextCursor(caret);
}
