#pragma once

#include "PlainTextField.h"

// A multi-line plain text field that holds at most `limit` user-perceived characters (a letter
// with its combining marks, or an emoji sequence, counts once). A paste, a drop or what an input
// method commits is cut to the room left before it goes in, so a megabyte pasted costs what the
// room costs, not the megabyte; text typed past the limit is taken out again. Each time text was
// left out, `refused` is emitted, so the owner can say so. Text set by the program is not cut.
class CappedPlainTextEdit : public PlainTextField
{
    Q_OBJECT
public:
    explicit CappedPlainTextEdit(int limit, QWidget* parent = nullptr);

    int limit() const { return m_limit; }

Q_SIGNALS:
    void refused();

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void takeOutExcess();

    int m_limit;
    int m_lastFrom = 0;
    int m_lastAdded = 0;
};
