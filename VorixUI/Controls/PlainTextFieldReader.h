#pragma once

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class PlainTextField;
class QTextDocument;

// What assistive technology is told of a PlainTextField's text, and the places it is told them at.
//
// Invariant: every place given to or asked by assistive technology is a place in the text as
// typed (the breaks between the pieces of a long paragraph are not in it), and what it hears of a
// change is what the change did to that text: a change is reported once it is whole, the mending
// of pieces after it included, and a change that left the text as it was (a piece cut or joined)
// is not reported. The pieces' starts are followed change by change, so converting a place costs
// a search, never a walk over the document; while assistive technology is on, a copy of the text
// says what a change removed. A move of the caret is told at its place once the change that moved
// it is whole, after the change, as Qt tells it.
//
// The reader follows `document`, the one the field is about to show, from before the field
// shows it, so that it is there whenever the field is asked about. Should the field be given
// another document, the reader follows that one from the next question on.
class PlainTextFieldReader : public QObject, private QAccessible::ActivationObserver
{
    Q_OBJECT
public:
    PlainTextFieldReader(PlainTextField* field, QTextDocument* document);
    ~PlainTextFieldReader() override;

    // Starts hearing the end of each change; called once the field hears changes itself, so that
    // a change ends after the field has mended its pieces.
    void followMending();
    // Follows the document the field shows now, if it is another one than the reader follows.
    void followShownDocument();

    int characterCount() const;
    // The place in the text of a document position, and back (a place at a break between pieces
    // is the start of the later piece).
    int placeOf(int position) const;
    int positionOf(int place) const;
    // The text between two places, a break between paragraphs as a paragraph separator (as Qt's
    // text cursor gives a selection).
    QString textBetween(int from, int to) const;

    static PlainTextFieldReader* of(const PlainTextField* field);

private Q_SLOTS:
    void caretMoved();

private:
    void accessibilityActiveChanged(bool active) override;
    void tellCaret();
    void noteChange(int from, int removed, int added);
    void changeEnded();
    void endChange();
    void report(int from, const QString& removed, const QString& added);
    void follow(QTextDocument* document);
    // Keeps Qt's text control from telling changes of the document followed.
    void silenceControl();

    PlainTextField* m_field;
    QPointer<QTextDocument> m_document;
    bool m_followsMending = false;
    // Document positions of the paragraphs that continue the one before, ascending.
    QList<int> m_starts;
    int m_length = 1;
    // The text as last reported, while assistive technology is on.
    QString m_copy;
    bool m_copied = false;
    int m_depth = 0;
    // The span of text changed since the last report: where it starts, where it ended before
    // and where it ends now (places).
    int m_changeStart = -1;
    int m_changeOldEnd = 0;
    int m_changeNewEnd = 0;
    bool m_changeTold = true;
    // Whether the document is between a change and its end, and whether the caret moved then.
    bool m_changing = false;
    bool m_caretMoved = false;
    int m_caretPlace = -1;
    // Qt's text control of the field, whose own reports of changes are kept from being sent.
    QPointer<QObject> m_control;
};
