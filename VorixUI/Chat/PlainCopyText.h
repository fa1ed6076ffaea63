#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

// A long plain text the user can select and copy but not change. Very long texts are cut to a
// fixed number of characters, and a line under the text tells how much is shown.
class PlainCopyText : public QWidget
{
    Q_OBJECT

public:
    struct FontConfiguration
    {
        int size = 12;
        bool monospaced = false;
    };

    explicit PlainCopyText(QWidget* parent = nullptr);

    void setContent(const QString& text, FontConfiguration font, const QColor& color);

    QString shownText() const;
    // The truncation line; empty while the whole text shows.
    QString notice() const;
    QPlainTextEdit* textView() const { return m_text; }

private:
    QPlainTextEdit* m_text;
    QLabel* m_notice;
};
