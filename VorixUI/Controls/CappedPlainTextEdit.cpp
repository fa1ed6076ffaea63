#include "CappedPlainTextEdit.h"

#include <QInputMethodEvent>
#include <QMimeData>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The number of user-perceived characters of `text`, counted no further than `stop`.
qsizetype graphemes(const QString& text, qsizetype stop)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (count < stop && finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// The code units of the first `count` user-perceived characters of `text`.
qsizetype prefixLength(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
    }
    return end;
}

} // namespace

CappedPlainTextEdit::CappedPlainTextEdit(int limit, QWidget* parent)
    : PlainTextField(parent)
    , m_limit(limit)
{
    holdParagraphsWhole();
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        m_lastFrom = from;
        m_lastAdded = added;
    });
}

void CappedPlainTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText()) {
        PlainTextField::insertFromMimeData(source);
        return;
    }
    // The field never holds more than the limit, so what it holds is cheap to count; the
    // pasted text is counted only as far as the room left.
    QTextCursor cursor = textCursor();
    const qsizetype held = graphemes(textOf(this), m_limit + 1);
    const qsizetype replaced = graphemes(cursor.selectedText(), m_limit + 1);
    const qsizetype room = std::max<qsizetype>(0, m_limit - held + replaced);
    const QString text = source->text();
    const qsizetype taken = prefixLength(text, room);
    insertText(text.left(taken));
    if (taken < text.size())
        Q_EMIT refused();
}

void CappedPlainTextEdit::keyPressEvent(QKeyEvent* event)
{
    // Only what this key adds is looked at: a key that adds nothing takes nothing out.
    m_lastAdded = 0;
    PlainTextField::keyPressEvent(event);
    takeOutExcess();
}

void CappedPlainTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // What an input method commits is cut to the room left before it goes in, as a paste is.
    // (Qt reports an input method's edit as a change to the whole paragraph, so the letters it
    // added cannot be told apart afterwards.) The room is what is held once the selection and the
    // text the commit replaces are gone.
    const QString commit = event->commitString();
    if (isReadOnly() || commit.isEmpty()) {
        PlainTextField::inputMethodEvent(event);
        return;
    }
    QString kept = textOf(this);
    const QTextCursor cursor = textCursor();
    kept.remove(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    const qsizetype from = std::clamp<qsizetype>(
        cursor.selectionStart() + event->replacementStart(), 0, kept.size());
    kept.remove(from, std::clamp<qsizetype>(event->replacementLength(), 0, kept.size() - from));
    const qsizetype room = std::max<qsizetype>(0, m_limit - graphemes(kept, m_limit + 1));
    const qsizetype taken = prefixLength(commit, room);
    if (taken == commit.size()) {
        PlainTextField::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent cut(event->preeditString(), event->attributes());
    cut.setCommitString(commit.left(taken), event->replacementStart(), event->replacementLength());
    PlainTextField::inputMethodEvent(&cut);
    event->setAccepted(cut.isAccepted());
    Q_EMIT refused();
}

void CappedPlainTextEdit::takeOutExcess()
{
    // No more code units than the limit: no more characters either.
    if (document()->characterCount() - 1 <= m_limit)
        return;
    const QString text = textOf(this);
    const qsizetype over = graphemes(text, text.size()) - m_limit;
    if (over <= 0 || m_lastAdded <= 0)
        return;
    // The characters just typed, from their end, as many as are over the limit.
    const QString added = text.mid(m_lastFrom, m_lastAdded);
    const qsizetype kept
        = prefixLength(added, std::max<qsizetype>(0, graphemes(added, added.size()) - over));
    QTextCursor cursor(document());
    cursor.setPosition(m_lastFrom + int(kept));
    cursor.setPosition(m_lastFrom + m_lastAdded, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    Q_EMIT refused();
}
