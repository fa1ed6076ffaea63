#pragma once

#include <QLineEdit>

// A one-line field that takes the whole text typed, pasted, dropped or set into it. Qt's own
// field cuts its text at 32,767 characters without a word (QLineEdit::maxLength): what was cut
// would be lost for good, sent short. Every one-line field of the application that takes text is
// one of these; where a text has a limit, the form checks it and says so instead. Qt lays the
// whole line out again at every change, so a key costs more the longer the line (most of a second
// at a megabyte): a field meant for long text is a PlainTextField, which holds it in pieces.
class VorixLineField : public QLineEdit
{
    Q_OBJECT
public:
    explicit VorixLineField(QWidget* parent = nullptr);
    explicit VorixLineField(const QString& text, QWidget* parent = nullptr);
};
