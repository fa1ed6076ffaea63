#include "PlainTextFieldReader.h"

#include "PlainTextField.h"
#include "PlainTextFieldAccessible.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QtWidgets/private/qplaintextedit_p.h>

#include <algorithm>

namespace {

// How many of the ascending `starts` are at or before `position`.
int startsUpTo(const QList<int>& starts, int position)
{
    return int(std::upper_bound(starts.cbegin(), starts.cend(), position) - starts.cbegin());
}

} // namespace

PlainTextFieldReader::PlainTextFieldReader(PlainTextField* field, QTextDocument* document)
    : QObject(field)
    , m_field(field)
{
    PlainTextFieldAccessible::installFactory();
    for (QObject* child : field->children()) {
        if (child->inherits("QWidgetTextControl"))
            m_control = child;
    }
    // Qt's field tells a move of its caret in document positions; it is told here in places.
    if (m_control
        && disconnect(
            m_control, SIGNAL(cursorPositionChanged()), field, SLOT(_q_cursorPositionChanged())))
        connect(m_control, SIGNAL(cursorPositionChanged()), this, SLOT(caretMoved()));
    follow(document);
    QAccessible::installActivationObserver(this);
    if (QAccessible::isActive())
        accessibilityActiveChanged(true);
}

PlainTextFieldReader::~PlainTextFieldReader() { QAccessible::removeActivationObserver(this); }

void PlainTextFieldReader::followMending()
{
    m_followsMending = true;
    if (m_document)
        connect(
            m_document, &QTextDocument::contentsChanged, this, &PlainTextFieldReader::changeEnded);
}

void PlainTextFieldReader::followShownDocument()
{
    QTextDocument* shown = m_field->document();
    if (shown == m_document)
        return;
    follow(shown);
    if (m_followsMending)
        connect(shown, &QTextDocument::contentsChanged, this, &PlainTextFieldReader::changeEnded);
    if (m_copied)
        accessibilityActiveChanged(true);
}

void PlainTextFieldReader::follow(QTextDocument* document)
{
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    m_starts.clear();
    for (QTextBlock block = document->begin().next(); block.isValid(); block = block.next()) {
        if (PlainTextField::continuesParagraph(block))
            m_starts.append(block.position());
    }
    m_length = document->characterCount();
    m_depth = 0;
    m_changing = false;
    m_changeStart = -1;
    silenceControl();
    connect(document, &QTextDocument::contentsChange, this, &PlainTextFieldReader::noteChange);
    connect(document, &QTextDocument::contentsChanged, this, [this] { ++m_depth; });
}

void PlainTextFieldReader::silenceControl()
{
    // Qt's text control would report each change in document positions; it connects again each
    // time a new text is set, and its slot then comes after the reader's.
    if (m_control && m_document)
        disconnect(m_document, &QTextDocument::contentsChange, m_control, nullptr);
}

PlainTextFieldReader* PlainTextFieldReader::of(const PlainTextField* field)
{
    return field->findChild<PlainTextFieldReader*>(QString(), Qt::FindDirectChildrenOnly);
}

int PlainTextFieldReader::characterCount() const { return m_length - 1 - int(m_starts.size()); }

int PlainTextFieldReader::placeOf(int position) const
{
    return position - startsUpTo(m_starts, position);
}

int PlainTextFieldReader::positionOf(int place) const
{
    // The break before the i-th continuing paragraph stands at place `start - 1 - i`; those at or
    // before the place are skipped. `start - i` never falls, so the count is a search.
    qsizetype low = 0;
    qsizetype high = m_starts.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (m_starts.at(middle) - 1 - middle <= place)
            low = middle + 1;
        else
            high = middle;
    }
    return place + int(low);
}

QString PlainTextFieldReader::textBetween(int from, int to) const
{
    if (to <= from)
        return QString();
    const int start = positionOf(from);
    const int end = positionOf(to);
    QString text;
    for (QTextBlock block = m_document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const int blockEnd = block.position() + block.length() - 1;
        const int a = std::max(start, block.position()) - block.position();
        const int b = std::min(end, blockEnd) - block.position();
        if (b > a)
            text.append(QStringView(block.text()).mid(a, b - a));
        if (blockEnd < end && block.next().isValid()
            && !PlainTextField::continuesParagraph(block.next()))
            text.append(QChar::ParagraphSeparator);
    }
    return text;
}

void PlainTextFieldReader::accessibilityActiveChanged(bool active)
{
    m_copied = active;
    m_copy = active ? textBetween(0, characterCount()) : QString();
    m_changeStart = -1;
}

void PlainTextFieldReader::noteChange(int from, int removed, int added)
{
    silenceControl();
    m_changing = true;
    const QTextDocument* document = m_document;
    const int length = document->characterCount();
    // QTextDocument::clear() (a text set anew as empty) tells its change alone: no end of the
    // change follows. A document emptied with nothing put in is whole at once, whichever way.
    const bool emptied = from == 0 && added == 0 && length == 1;
    // Qt counts the closing paragraph separator in some changes (a new text); a change that does
    // not add up is taken as the whole text replaced.
    if (from < 0 || from + removed > m_length || m_length - removed + added != length) {
        from = 0;
        removed = m_length;
        added = length;
    }
    QList<int> starts;
    starts.reserve(m_starts.size());
    const auto kept = std::lower_bound(m_starts.cbegin(), m_starts.cend(), from);
    starts.append(QList<int>(m_starts.cbegin(), kept));
    QTextBlock block = document->findBlock(from);
    if (block.isValid() && block.position() < from)
        block = block.next();
    for (; block.isValid() && block.position() <= from + added; block = block.next()) {
        if (PlainTextField::continuesParagraph(block))
            starts.append(block.position());
    }
    for (auto at = std::upper_bound(kept, m_starts.cend(), from + removed); at != m_starts.cend();
         ++at)
        starts.append(*at + added - removed);

    // The break before the change's start is in the change when it was hidden and is not, or
    // the other way round.
    const bool flipped = from > 0
        && std::binary_search(m_starts.cbegin(), m_starts.cend(), from)
            != std::binary_search(starts.cbegin(), starts.cend(), from);
    const int begin = from - (flipped ? 1 : 0);
    const int place = begin - startsUpTo(m_starts, begin);
    const int oldEnd = std::min(from + removed, m_length - 1);
    const int newEnd = std::min(from + added, length - 1);
    const int wasEnd = oldEnd - startsUpTo(m_starts, oldEnd);
    const int nowEnd = newEnd - startsUpTo(starts, newEnd);
    m_starts = std::move(starts);
    m_length = length;
    if (m_copied) {
        // A text set anew (with nothing to undo) is not told, as Qt's plain text field does not.
        const bool told = document->isUndoRedoEnabled() || m_field->isReadOnly();
        if (m_changeStart < 0) {
            m_changeTold = told;
            m_changeStart = place;
            m_changeOldEnd = wasEnd;
            m_changeNewEnd = nowEnd;
        } else {
            m_changeOldEnd += std::max(0, wasEnd - m_changeNewEnd);
            m_changeNewEnd = std::max(m_changeNewEnd, wasEnd) + nowEnd - wasEnd;
            m_changeStart = std::min(m_changeStart, place);
            m_changeTold = m_changeTold && told;
        }
    }
    if (emptied)
        endChange();
}

void PlainTextFieldReader::changeEnded()
{
    m_depth = std::max(0, m_depth - 1);
    if (m_depth > 0)
        return;
    endChange();
}

void PlainTextFieldReader::endChange()
{
    m_changing = false;
    const int start = std::exchange(m_changeStart, -1);
    if (start >= 0 && m_copied) {
        const QString added = textBetween(start, m_changeNewEnd);
        const QString removed = m_copy.mid(start, m_changeOldEnd - start);
        if (added != removed) {
            m_copy.replace(start, m_changeOldEnd - start, added);
            if (m_changeTold)
                report(start, removed, added);
        }
    }
    if (std::exchange(m_caretMoved, false))
        tellCaret();
}

void PlainTextFieldReader::caretMoved()
{
    // What Qt's field does at a move of the caret: the place a page move keeps is forgotten,
    // and the field says the caret moved.
    static_cast<QPlainTextEditPrivate*>(QObjectPrivate::get(m_field))->pageUpDownLastCursorYIsValid
        = false;
    if (m_changing)
        m_caretMoved = true;
    else
        tellCaret();
    Q_EMIT m_field->cursorPositionChanged();
}

void PlainTextFieldReader::tellCaret()
{
    // A move across a break between pieces only leaves the caret at the place it was.
    const int place = placeOf(m_field->textCursor().position());
    if (std::exchange(m_caretPlace, place) == place)
        return;
    QAccessibleTextCursorEvent event(m_field, place);
    QAccessible::updateAccessibility(&event);
}

void PlainTextFieldReader::report(int from, const QString& removed, const QString& added)
{
    // A span reaching past the change (a piece mended around it) is told as the change alone;
    // never between the halves of a surrogate pair.
    qsizetype head = 0;
    qsizetype tail = 0;
    if (!removed.isEmpty() && !added.isEmpty()) {
        const qsizetype shorter = std::min(removed.size(), added.size());
        while (tail < shorter
            && removed.at(removed.size() - 1 - tail) == added.at(added.size() - 1 - tail))
            ++tail;
        while (tail > 0 && added.at(added.size() - tail).isLowSurrogate())
            --tail;
        while (head < shorter - tail && removed.at(head) == added.at(head))
            ++head;
        while (head > 0 && head < added.size() && added.at(head).isLowSurrogate())
            --head;
    }
    const int at = from + int(head);
    const qsizetype gone = removed.size() - head - tail;
    const QString put = added.mid(head, added.size() - head - tail);
    if (!QAccessible::isActive())
        return;
    // As Qt tells a removal: its length, the letters unknown.
    const QString spaces(gone, QLatin1Char(' '));
    if (gone == 0) {
        QAccessibleTextInsertEvent event(m_field, at, put);
        QAccessible::updateAccessibility(&event);
    } else if (put.isEmpty()) {
        QAccessibleTextRemoveEvent event(m_field, at, spaces);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(m_field, at, spaces, put);
        QAccessible::updateAccessibility(&event);
    }
}
