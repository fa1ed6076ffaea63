#pragma once

#include <QLineEdit>

class QAction;
class QMenu;
class QTimer;
class VorixLabel;

// A one-line field that takes the whole text typed, pasted, dropped or set into it, up to a
// bound. Qt's own field cuts its text at 32,767 characters without a word (QLineEdit::maxLength):
// what was cut would be lost for good, sent short. Every one-line field of the application that
// takes text is one of these; where a text has a tighter limit, the form checks it and says so.
//
// Qt lays the whole line out again at every change, so a change costs more the longer the line
// (seconds for a paste of a megabyte): a field meant for long text is a PlainTextField, which
// holds it in pieces. A one-line field therefore holds at most `lengthLimit` characters, far more
// than a name, an address or a key holds. A change that would take it past them (a key, a paste
// by key, menu or middle button, a drop, an input method's text, a text set by the program) is
// refused whole before the field lays anything out: the field keeps the text it had, and says
// why, at the field and to assistive technology.
class VorixLineField : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr qsizetype lengthLimit = 50'000;

    explicit VorixLineField(QWidget* parent = nullptr);
    explicit VorixLineField(const QString& text, QWidget* parent = nullptr);

    // QLineEdit::setText, refused (and said) past the bound. A caller holding a QLineEdit
    // reaches the same refusal through the field's validator.
    void setText(const QString& text);

    // What the field said when it last refused a change, for tests; empty before.
    QString refusalNotice() const { return m_refusalNotice; }
    // How long the note under the field stays.
    static constexpr int noticeMilliseconds = 8000;

    // The Paste of the field's context menu `menu` (createStandardContextMenu), or null.
    static QAction* pasteActionOf(const QMenu* menu);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class Bound;
    friend class Bound;

    // Whether `inserted` characters, put in place of what `replacing` selects, keep the field
    // within its bound; where not, the field says so.
    bool admits(qsizetype inserted, bool replacing = true);
    void sayRefused();

    // The text as last accepted: a refused text set through QLineEdit leaves it there.
    QString m_accepted;
    QString m_refusalNotice;
    // The note under the field, once it said something there.
    VorixLabel* m_notice = nullptr;
    QString m_noticeFor;
    QTimer* m_noticeTimer = nullptr;
};
