#include "PlainTextField.h"

#include "LongLineWrap.h"
#include "PieceDocumentLayout.h"
#include "PlainTextFieldAccessible.h"
#include "PlainTextFieldReader.h"
#include "ScriptFontHighlighter.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <utility>

namespace {

constexpr int continuesProperty = QTextFormat::UserProperty + 0x5e1;

QTextBlockFormat pieceFormat(bool continues)
{
    QTextBlockFormat format;
    if (continues)
        format.setProperty(continuesProperty, true);
    return format;
}

// The text as `toPlainText` gives it: a line separator breaks the line, a no-break space is a
// space.
void asPlainText(QString& text)
{
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
}

// Where a long paragraph is cut into pieces: after a space near each piece's length, else at a
// letter's edge (never inside a surrogate pair or before a combining mark). The last piece is
// never short.
QList<int> cutsOf(const QString& text)
{
    QList<int> cuts;
    const int length = int(text.size());
    int last = 0;
    while (length - last > PlainTextField::piece * 3 / 2) {
        int cut = last + PlainTextField::piece;
        for (int at = cut; at > cut - 512; --at) {
            if (text.at(at - 1).isSpace()) {
                cut = at;
                break;
            }
        }
        while (cut > last + 1
            && (text.at(cut).isLowSurrogate() || text.at(cut).isMark()
                || text.at(cut).category() == QChar::Other_Format))
            --cut;
        cuts.append(cut);
        last = cut;
    }
    return cuts;
}

// Cuts every paragraph from `from` to `to` (positions) that is longer than a paragraph may be held
// into pieces.
void cutLongParagraphs(QTextDocument* document, int from, int to)
{
    const QTextBlock last = document->findBlock(to);
    QList<int> starts;
    for (QTextBlock block = document->findBlock(from); block.isValid(); block = block.next()) {
        if (block.length() - 1 > PlainTextField::longParagraph)
            starts.prepend(block.position());
        if (block == last)
            break;
    }
    if (starts.isEmpty())
        return;
    QTextCursor cursor(document);
    cursor.joinPreviousEditBlock();
    // From the end, so that the positions still to cut keep their place.
    for (const int start : std::as_const(starts)) {
        const QList<int> cuts = cutsOf(document->findBlock(start).text());
        for (qsizetype c = cuts.size() - 1; c >= 0; --c) {
            cursor.setPosition(start + cuts.at(c));
            cursor.insertBlock(pieceFormat(true), cursor.charFormat());
        }
    }
    cursor.endEditBlock();
}

// Qt gives a paragraph emptied from its start by a removal, and joined to the next, the next one's
// format; the joined paragraph starts where the emptied one did (`start`, before the edit at
// `at`), so it takes back whether that one continued a paragraph. A paragraph the edit made is
// left as it is.
void keepContinuation(QTextDocument* document, int at, int start, bool continues)
{
    const QTextBlock block = document->findBlock(at);
    if (!block.isValid() || block.position() != start
        || PlainTextField::continuesParagraph(block) == continues)
        return;
    QTextCursor cursor(document);
    cursor.joinPreviousEditBlock();
    cursor.setPosition(block.position());
    cursor.setBlockFormat(pieceFormat(continues));
    cursor.endEditBlock();
}

// Text just put in from `from` to `to`: the paragraphs it made start a paragraph of the text (the
// first keeps what it was), and the long ones are held in pieces.
void holdInPieces(QTextDocument* document, int from, int to)
{
    const QTextBlock first = document->findBlock(from);
    const QTextBlock last = document->findBlock(to);
    QList<QTextBlock> blocks;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        blocks.append(block);
        if (block == last)
            break;
    }
    QTextCursor cursor(document);
    for (qsizetype i = 1; i < blocks.size(); ++i) {
        if (PlainTextField::continuesParagraph(blocks.at(i))) {
            cursor.setPosition(blocks.at(i).position());
            cursor.setBlockFormat(pieceFormat(false));
        }
    }
    cutLongParagraphs(document, from, to);
}

// The direction of the first letter of `text` that has one, Auto where none has.
Qt::LayoutDirection strongDirection(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t letter = text.at(i).unicode();
        if (QChar::isHighSurrogate(letter) && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate())
            letter = QChar::surrogateToUcs4(char16_t(letter), text.at(++i).unicode());
        switch (QChar::direction(letter)) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return Qt::LayoutDirectionAuto;
}

// Qt lays each paragraph of its document out in the direction of its own first letter that has
// one, but the pieces of a paragraph of the text are one paragraph to read: every piece is laid
// out in the direction of the whole (its first letter that has one; where none has, Qt's default,
// the same for every piece). Invariant: a piece that continues a paragraph carries that direction
// in its format, and so does the paragraph's first piece where its own letters have none; a
// paragraph held whole carries none, as Qt holds it. Only the paragraphs from `from` to `to`
// (positions) changed; beyond `to`, the pieces are walked only while their direction is wrong,
// so typing costs the same however many pieces follow (the formats of those before it are read,
// never laid out again, and only a piece whose direction changes is set). Formats set here join
// the last step to undo; they change no text, so assistive technology hears nothing of them.
void alignPieces(QTextDocument* document, int from, int to)
{
    const QTextBlock last = document->findBlock(to);
    QTextCursor cursor(document);
    bool open = false;
    const auto give = [&](const QTextBlock& block, Qt::LayoutDirection direction) {
        QTextBlockFormat format = block.blockFormat();
        if (format.layoutDirection() == direction)
            return false;
        if (!open)
            cursor.joinPreviousEditBlock();
        open = true;
        format.setLayoutDirection(direction);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
        return true;
    };
    QTextBlock block = document->findBlock(from);
    while (block.isValid()) {
        QTextBlock head = block;
        while (PlainTextField::continuesParagraph(head))
            head = head.previous();
        QTextBlock next = head.next();
        if (!PlainTextField::continuesParagraph(next)) {
            give(head, Qt::LayoutDirectionAuto);
        } else {
            const Qt::LayoutDirection own = strongDirection(head.text());
            Qt::LayoutDirection direction = own;
            for (QTextBlock piece = next;
                 direction == Qt::LayoutDirectionAuto && PlainTextField::continuesParagraph(piece);
                 piece = piece.next())
                direction = strongDirection(piece.text());
            give(head, own == Qt::LayoutDirectionAuto ? direction : Qt::LayoutDirectionAuto);
            bool beyond = head == last;
            for (; PlainTextField::continuesParagraph(next); next = next.next()) {
                if (!give(next, direction) && beyond)
                    break;
                beyond = beyond || next == last;
            }
            // (A piece past the change already right: so are those after it.)
            if (beyond)
                break;
        }
        if (!next.isValid() || next.position() > last.position())
            break;
        block = next;
    }
    if (open)
        cursor.endEditBlock();
}

// Positions `a` < `b` stand for the same place in the text: only breaks between pieces lie
// between them.
bool onlyPieceBreaksBetween(const QTextDocument* document, int a, int b)
{
    if (a > b)
        std::swap(a, b);
    if (b - a > 16)
        return false;
    for (int at = a; at < b; ++at) {
        const QTextBlock block = document->findBlock(at);
        if (at != block.position() + block.length() - 1
            || !PlainTextField::continuesParagraph(block.next()))
            return false;
    }
    return true;
}

// Where word deletion from `position` ends: Qt's word edge in the paragraph of the text the
// position is in, all its pieces read as one, so a word cut between pieces is one word; at the
// paragraph's edge, the line break beyond it.
int wordEdge(const QTextDocument* document, int position, bool forward)
{
    QTextBlock first = document->findBlock(position);
    while (PlainTextField::continuesParagraph(first))
        first = first.previous();
    QString text;
    QList<int> offsets;
    QList<int> positions;
    int offset = 0;
    for (QTextBlock block = first;
         block.isValid() && (block == first || PlainTextField::continuesParagraph(block));
         block = block.next()) {
        if (position >= block.position() && position < block.position() + block.length())
            offset = int(text.size()) + position - block.position();
        offsets.append(int(text.size()));
        positions.append(block.position());
        text.append(block.text());
    }
    if (!forward && offset == 0)
        return std::max(0, position - 1);
    if (forward && offset == text.size())
        return std::min(position + 1, document->characterCount() - 1);
    QTextLayout layout(text);
    const int edge = forward ? layout.nextCursorPosition(offset, QTextLayout::SkipWords)
                             : layout.previousCursorPosition(offset, QTextLayout::SkipWords);
    qsizetype piece = offsets.size() - 1;
    while (piece > 0 && offsets.at(piece) > edge)
        --piece;
    return positions.at(piece) + edge - offsets.at(piece);
}

} // namespace

PlainTextField::PlainTextField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // (Assistive technology may ask about the field as its document is given: it is answered as
    // this field, never as Qt's plain one.)
    PlainTextFieldAccessible::installFactory();
    // Each piece of a paragraph is laid out in the direction of the whole paragraph.
    auto* pieces = new QTextDocument(this);
    pieces->setDocumentLayout(new PieceDocumentLayout(pieces));
    // The reader is there before the document is shown: giving it moves the caret, which assistive
    // technology hears and asks about at once. It also hears each change of the document first,
    // before Qt's text control, whose own reports of changes it keeps from being sent.
    auto* reader = new PlainTextFieldReader(this, pieces);
    setDocument(pieces);
    new ScriptFontHighlighter(pieces);
    LongLineWrap::install(this);
    // Hears each change before the pieces are mended and again after, so that what assistive
    // technology is told of a change is what the whole of it made.
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        ++m_edits;
        noteChange(from, added);
    });
    connect(document(), &QTextDocument::contentsChanged, this, &PlainTextField::mendChange);
    reader->followMending();
}

void PlainTextField::noteChange(int from, int added)
{
    if (m_mending)
        return;
    if (m_changeFrom < 0 || from < m_changeFrom) {
        m_changeContinued = std::binary_search(m_pieceStarts.cbegin(), m_pieceStarts.cend(), from);
        m_changeTo = m_changeFrom < 0 ? from + added : std::max(m_changeTo, from + added);
        m_changeFrom = from;
    } else {
        m_changeTo = std::max(m_changeTo, from + added);
    }
}

void PlainTextField::mendChange()
{
    // Every change to the document, whichever path of Qt's made it (word deletion, the context
    // menu, a drag, an input method), keeps the invariant: it is mended in the same step to undo.
    // Text before the change's start is untouched and so is the break before it, so the paragraph
    // starting there keeps whether it continued one (Qt gives a paragraph joined from its start
    // the format of the later one); pieces it emptied are joined and those it made too long cut.
    // A state undo or redo gives back is one the field had and is left as it is. Qt reports the
    // removal and the drop of a move by drag as one span: only the span's start is known to be a
    // place where a removal started.
    if (m_mending)
        return;
    QTextDocument* document = this->document();
    const int from = m_changeFrom;
    const int to = std::min(m_changeTo, document->characterCount() - 1);
    m_changeFrom = -1;
    // Where nothing is held in pieces, a change that joined paragraphs (a removal across a line
    // break) can make one too long: it is cut as well. (A paragraph the program set whole is left
    // whole as letters are typed into it.)
    const bool joined = document->blockCount() < m_blocks;
    const bool mend
        = from >= 0 && document->isUndoRedoEnabled() && document->availableRedoSteps() == 0;
    if (mend && (!m_pieceStarts.isEmpty() || (joined && !m_whole))) {
        m_mending = true;
        if (!m_pieceStarts.isEmpty()) {
            keepContinuation(document, from, from, m_changeContinued);
            dropEmptyPieces(from, std::max(from, to));
        }
        if (!m_whole)
            cutLongParagraphs(document, from, std::max(from, to));
        m_mending = false;
    }
    const bool hadPieces = !m_pieceStarts.isEmpty();
    m_pieceStarts.clear();
    const QList<QTextFormat> formats = document->allFormats();
    const bool any = std::any_of(formats.cbegin(), formats.cend(),
        [](const QTextFormat& format) { return format.boolProperty(continuesProperty); });
    if (any) {
        for (QTextBlock block = document->begin().next(); block.isValid(); block = block.next()) {
            if (continuesParagraph(block))
                m_pieceStarts.append(block.position());
        }
    }
    // The pieces the change touched, made or joined read in their paragraph's direction (the
    // span grew by the breaks the mending put in).
    if (mend && (hadPieces || any)) {
        m_mending = true;
        const int grown = std::max(0, document->blockCount() - m_blocks);
        alignPieces(
            document, from, std::max(from, std::min(to + grown, document->characterCount() - 1)));
        m_mending = false;
    }
    m_blocks = document->blockCount();
}

PlainTextField::PlainTextField(const QString& text, QWidget* parent)
    : PlainTextField(parent)
{
    setText(text);
}

bool PlainTextField::continuesParagraph(const QTextBlock& block)
{
    return block.isValid() && block.previous().isValid()
        && block.blockFormat().boolProperty(continuesProperty);
}

void PlainTextField::dropEmptyPieces(int from, int to)
{
    // Qt merges an empty paragraph into the next one by dropping the empty one, format and all, so
    // an empty piece could hand the wrong side of a break its format at the next edit. Pieces an
    // edit emptied (around the span it touched) are joined to a neighbour in the same step to
    // undo.
    QTextDocument* document = this->document();
    QList<int> empty;
    const QTextBlock last = document->findBlock(to).next();
    for (QTextBlock block = document->findBlock(from).previous().isValid()
             ? document->findBlock(from).previous()
             : document->findBlock(from);
         block.isValid(); block = block.next()) {
        if (block.length() == 1 && (continuesParagraph(block) || continuesParagraph(block.next())))
            empty.prepend(block.position());
        if (block == last)
            break;
    }
    if (empty.isEmpty())
        return;
    QTextCursor edit(document);
    edit.joinPreviousEditBlock();
    for (const int at : std::as_const(empty)) {
        const QTextBlock block = document->findBlock(at);
        const bool before = continuesParagraph(block);
        if (block.length() != 1 || (!before && !continuesParagraph(block.next())))
            continue;
        // The joined paragraph starts where the first of the two started.
        const bool continues = before && continuesParagraph(block.previous());
        edit.setPosition(before ? at - 1 : at);
        edit.setPosition(edit.position() + 1, QTextCursor::KeepAnchor);
        edit.removeSelectedText();
        if (continuesParagraph(edit.block()) != continues)
            edit.setBlockFormat(pieceFormat(continues));
    }
    edit.endEditBlock();
}

QString PlainTextField::textOf(const QPlainTextEdit* field)
{
    // One copy of the document's text, then the breaks between pieces taken out in one pass.
    // Read at every key: the paragraphs' formats are looked up by index, not built one by one.
    const QTextDocument* document = field->document();
    const QList<QTextFormat> formats = document->allFormats();
    QList<bool> continuing(formats.size());
    bool any = false;
    for (qsizetype i = 0; i < formats.size(); ++i)
        any |= continuing[i] = formats.at(i).boolProperty(continuesProperty);
    QList<int> breaks;
    if (any) {
        for (QTextBlock block = document->begin().next(); block.isValid(); block = block.next()) {
            if (continuing.value(block.blockFormatIndex()))
                breaks.append(block.position() - 1);
        }
    }
    QString text = document->toPlainText();
    if (breaks.isEmpty())
        return text;
    QChar* data = text.data();
    qsizetype to = breaks.first();
    for (qsizetype i = 0; i < breaks.size(); ++i) {
        const qsizetype from = breaks.at(i) + 1;
        const qsizetype end = i + 1 < breaks.size() ? breaks.at(i + 1) : text.size();
        std::copy(data + from, data + end, data + to);
        to += end - from;
    }
    text.truncate(to);
    return text;
}

int PlainTextField::placeOf(const QPlainTextEdit* field, int position)
{
    int hidden = 0;
    for (QTextBlock block = field->document()->begin();
         block.isValid() && block.position() <= position; block = block.next()) {
        if (continuesParagraph(block))
            ++hidden;
    }
    return position - hidden;
}

int PlainTextField::positionOf(const QPlainTextEdit* field, int place)
{
    int hidden = 0;
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
        if (!continuesParagraph(block))
            continue;
        if (place < block.position() - 1 - hidden)
            break;
        ++hidden;
    }
    return place + hidden;
}

void PlainTextField::setTextOf(QPlainTextEdit* field, const QString& text)
{
    if (auto* pieces = qobject_cast<PlainTextField*>(field))
        pieces->setText(text);
    else
        field->setPlainText(text);
}

void PlainTextField::setText(const QString& text)
{
    if (text.size() <= longParagraph || m_whole) {
        setPlainText(text);
        return;
    }
    // As setPlainText: the text is not a step to undo, and the cursor is at its start.
    setPlainText(QString());
    QTextDocument* document = this->document();
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.insertText(text);
    holdInPieces(document, 0, cursor.position());
    alignPieces(document, 0, cursor.position());
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
}

void PlainTextField::insertText(const QString& text)
{
    QTextCursor cursor = textCursor();
    insertAt(cursor, text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void PlainTextField::insertAt(QTextCursor& cursor, const QString& text)
{
    cursor.beginEditBlock();
    const int from = cursor.selectionStart();
    const QTextBlock first = document()->findBlock(from);
    const int start = first.position();
    const bool continues = continuesParagraph(first);
    cursor.insertText(text);
    keepContinuation(document(), from, start, continues);
    if (!m_whole)
        holdInPieces(document(), from, cursor.position());
    cursor.endEditBlock();
    dropEmptyPieces(from, cursor.position());
}

void PlainTextField::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers
        = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // A line break typed inside a piece starts a paragraph of the text (Qt would give the new
    // paragraph the piece's format). Shift-Return breaks the line inside the paragraph, as Qt does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && modifiers == Qt::NoModifier && !event->modifiers().testFlag(Qt::ShiftModifier)) {
        insertText(QStringLiteral("\n"));
        return;
    }
    QTextCursor cursor = textCursor();
    const QTextDocument* document = this->document();
    // A selection of nothing but breaks between pieces selects no text: an edit acts as at a
    // cursor.
    if (cursor.hasSelection()
        && onlyPieceBreaksBetween(document, cursor.anchor(), cursor.position())) {
        cursor.clearSelection();
        setTextCursor(cursor);
    }
    // Backspace at the start of a piece deletes the letter before the break, Delete at the end of
    // a piece the letter after it.
    if (!cursor.hasSelection()) {
        const bool back = event->key() == Qt::Key_Backspace;
        const bool forward = event->key() == Qt::Key_Delete
            || event->matches(QKeySequence::DeleteEndOfWord)
            || event->matches(QKeySequence::DeleteEndOfLine);
        const int start = cursor.position();
        if (back) {
            while (cursor.positionInBlock() == 0 && continuesParagraph(cursor.block()))
                cursor.setPosition(cursor.position() - 1);
        } else if (forward) {
            while (cursor.atBlockEnd() && continuesParagraph(cursor.block().next()))
                cursor.setPosition(cursor.position() + 1);
        }
        if (cursor.position() != start)
            setTextCursor(cursor);
    }
    // Word deletion removes up to Qt's word edge in the paragraph of the text, as a selection.
    const bool wordBack = event->matches(QKeySequence::DeleteStartOfWord);
    const bool wordForward = event->matches(QKeySequence::DeleteEndOfWord);
    if ((wordBack || wordForward) && !textCursor().hasSelection()) {
        QTextCursor word = textCursor();
        word.setPosition(wordEdge(document, word.position(), wordForward), QTextCursor::KeepAnchor);
        setTextCursor(word);
    }
    const int before = textCursor().position();
    // Where an edit by this key would start: the selection, else the letter before the cursor for
    // Backspace, else the cursor.
    const int editStart = textCursor().hasSelection() ? textCursor().selectionStart()
        : event->key() == Qt::Key_Backspace           ? std::max(0, before - 1)
                                                      : before;
    const QTextBlock editBlock = document->findBlock(editStart);
    const int editBlockStart = editBlock.position();
    const bool continues = continuesParagraph(editBlock);
    const bool hadSelection = textCursor().hasSelection();
    const auto mend = [&](int position) {
        const int from = std::min({ editStart, before, position });
        const int to = std::max(before, position);
        keepContinuation(this->document(), editStart, editBlockStart, continues);
        dropEmptyPieces(from, to);
        if (!m_whole)
            cutLongParagraphs(this->document(), from, to);
    };
    // Backspace, Delete and cut remove here, so that the removal and the mending of the pieces
    // after it are one step to undo (Qt makes a removal outside an edit block a step of its own,
    // which no later edit joins).
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    const bool back = wordBack
        || (event->key() == Qt::Key_Backspace
            && (held == Qt::NoModifier || held == Qt::ShiftModifier));
    const bool forward = wordForward || (event->key() == Qt::Key_Delete && held == Qt::NoModifier);
    const bool cut = event->matches(QKeySequence::Cut) && hadSelection;
    if (back || forward || cut) {
        if (cut)
            copy();
        QTextCursor edit = textCursor();
        edit.beginEditBlock();
        if (edit.hasSelection())
            edit.removeSelectedText();
        else if (back)
            edit.deletePreviousChar();
        else
            edit.deleteChar();
        mend(edit.position());
        edit.endEditBlock();
        setTextCursor(edit);
        ensureCursorVisible();
        return;
    }
    const int edits = m_edits;
    QPlainTextEdit::keyPressEvent(event);
    // An edit at the keyboard changes the text around the cursor only; undo and redo give back a
    // state the field had.
    if (m_edits != edits && !event->matches(QKeySequence::Undo)
        && !event->matches(QKeySequence::Redo)) {
        // A letter typed at a cursor grows its piece by one and joins nothing.
        const bool letter
            = !hadSelection && !event->text().isEmpty() && event->text().at(0).isPrint();
        if (!letter)
            mend(textCursor().position());
    }
    // A move that only crossed a break between pieces moves on, as it would in one paragraph.
    for (int again = 0; again < 4 && m_edits == edits; ++again) {
        const int after = textCursor().position();
        if (after == before || !onlyPieceBreaksBetween(document, before, after))
            break;
        QPlainTextEdit::keyPressEvent(event);
    }
}

void PlainTextField::inputMethodEvent(QInputMethodEvent* event)
{
    // A line break committed by an input method starts a paragraph of the text, as a typed one
    // does (Qt would give the new paragraph the piece's format); what is still composed follows.
    if (isReadOnly() || m_whole || event->replacementLength() != 0
        || !event->commitString().contains(QLatin1Char('\n'))) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    insertText(event->commitString());
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    QPlainTextEdit::inputMethodEvent(&rest);
    event->accept();
}

QMimeData* PlainTextField::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
        if (block.position() > to)
            break;
        if (block.position() > from && !continuesParagraph(block))
            text.append(QLatin1Char('\n'));
        const int start = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        if (end > start)
            text.append(block.text().mid(start, end - start));
    }
    asPlainText(text);
    auto* data = new QMimeData;
    data->setText(text);
    m_selectionData = data;
    return data;
}

void PlainTextField::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText())
        insertText(source->text());
}

void PlainTextField::removeSelected(QTextCursor& edit)
{
    // As Backspace on a selection: the paragraph the removal started in keeps whether it
    // continued one, and the pieces around the removal are mended, in the edit block open.
    const int from = edit.selectionStart();
    const QTextBlock block = document()->findBlock(from);
    const int start = block.position();
    const bool continues = continuesParagraph(block);
    edit.removeSelectedText();
    keepContinuation(document(), from, start, continues);
    dropEmptyPieces(from, from);
    if (!m_whole)
        cutLongParagraphs(document(), from, from);
}

void PlainTextField::dropEvent(QDropEvent* event)
{
    // A drop goes in here, outside the edit block Qt's drop opens: the field's insertion moves
    // the cursor, which Qt shows with a layout it updates only once that block ends. Qt also moves
    // the selection dragged within the field as one change to the document, the removal and the
    // drop in one span, and mending a span cannot tell where the removal was: such a move is made
    // here as two edits, each mended, in one step to undo. A drop is this field's own when it
    // comes from its viewport, as Qt decides, or carries the text this field made of its
    // selection. Anything else dropped goes in through insertFromMimeData, as a paste.
    const QMimeData* data = event->mimeData();
    if (isReadOnly() || !data || !canInsertFromMimeData(data)) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    // The drag ends here: its drop marker and its scrolling at the edges go, as at any drop.
    QDragLeaveEvent leave;
    QPlainTextEdit::dragLeaveEvent(&leave);
    // The drop place follows the removal (a place inside the selection falls to its start).
    const QTextCursor drop = cursorForPosition(event->position().toPoint());
    QTextCursor edit = textCursor();
    const bool own = event->source() == viewport() || data == m_selectionData;
    if (own && event->dropAction() == Qt::MoveAction && edit.hasSelection() && data->hasText()) {
        const QString text = data->text();
        // (The cursor is moved once the edit block ends: Qt lays the document out again only
        // then, and shows the cursor with that layout.)
        QTextCursor at = drop;
        edit.beginEditBlock();
        removeSelected(edit);
        insertAt(at, text);
        edit.endEditBlock();
        setTextCursor(at);
        ensureCursorVisible();
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    setTextCursor(drop);
    insertFromMimeData(data);
    event->acceptProposedAction();
}

void PlainTextField::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    m_doubleClicked = event->button() == Qt::LeftButton;
    m_doubleClickAt = event->position();
}

void PlainTextField::mousePressEvent(QMouseEvent* event)
{
    // Qt selects the paragraph of its document at a press soon after a double click and near
    // it; here that is one piece of a paragraph of the text. Such a press selects the whole
    // paragraph instead, and dragging on extends the selection by whole paragraphs.
    const bool third = std::exchange(m_doubleClicked, false) && event->button() == Qt::LeftButton
        && (event->position() - m_doubleClickAt).toPoint().manhattanLength()
            < QApplication::startDragDistance();
    m_paragraphStart = m_paragraphEnd = -1;
    if (!third) {
        QPlainTextEdit::mousePressEvent(event);
        return;
    }
    const int at = cursorForPosition(event->position().toPoint()).position();
    const QPoint view(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QPlainTextEdit::mousePressEvent(event);
    const QTextCursor cursor = textCursor();
    const QTextBlock block = document()->findBlock(cursor.selectionStart());
    const int blockEnd
        = std::min(block.position() + block.length(), document()->characterCount() - 1);
    if (!cursor.hasSelection() || cursor.selectionStart() != block.position()
        || cursor.selectionEnd() != blockEnd)
        return;
    QTextBlock first = block;
    while (continuesParagraph(first))
        first = first.previous();
    QTextBlock last = block;
    while (continuesParagraph(last.next()))
        last = last.next();
    m_paragraphStart = first.position();
    m_paragraphEnd = std::min(last.position() + last.length(), document()->characterCount() - 1);
    selectParagraphsTo(at, view);
}

void PlainTextField::mouseMoveEvent(QMouseEvent* event)
{
    if (m_paragraphStart < 0 || !event->buttons().testFlag(Qt::LeftButton)) {
        QPlainTextEdit::mouseMoveEvent(event);
        return;
    }
    const int at = cursorForPosition(event->position().toPoint()).position();
    const QPoint view(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QPlainTextEdit::mouseMoveEvent(event);
    selectParagraphsTo(at, view);
}

void PlainTextField::mouseReleaseEvent(QMouseEvent* event)
{
    // (Qt's scrolling at the edges extends the selection by pieces: the release puts it right,
    // before the selection is offered to other programs.)
    if (m_paragraphStart >= 0 && event->button() == Qt::LeftButton) {
        selectParagraphsTo(cursorForPosition(event->position().toPoint()).position(),
            QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    }
    m_paragraphStart = m_paragraphEnd = -1;
    QPlainTextEdit::mouseReleaseEvent(event);
}

void PlainTextField::selectParagraphsTo(int at, const QPoint& view)
{
    // As Qt extends a triple click's selection by its paragraphs: the paragraph clicked, and every
    // paragraph from it to the one at `at`, under the pointer. The view stays where the user is
    // looking (`view`, the scroll bars' values), so the pointer stays over the same text: Qt
    // scrolls to the end of the piece it selected.
    QTextCursor cursor(document());
    if (at >= m_paragraphStart && at <= m_paragraphEnd) {
        cursor.setPosition(m_paragraphStart);
        cursor.setPosition(m_paragraphEnd, QTextCursor::KeepAnchor);
    } else {
        QTextBlock block = document()->findBlock(at);
        if (at < m_paragraphStart) {
            while (continuesParagraph(block))
                block = block.previous();
            cursor.setPosition(m_paragraphEnd);
            cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
        } else {
            while (continuesParagraph(block.next()))
                block = block.next();
            cursor.setPosition(m_paragraphStart);
            cursor.setPosition(
                std::min(block.position() + block.length(), document()->characterCount() - 1),
                QTextCursor::KeepAnchor);
        }
    }
    const QTextCursor current = textCursor();
    if (cursor.anchor() != current.anchor() || cursor.position() != current.position())
        setTextCursor(cursor);
    horizontalScrollBar()->setValue(view.x());
    verticalScrollBar()->setValue(view.y());
}
