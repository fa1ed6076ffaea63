#pragma once

#include "VorixUI/Theme/VorixTheme.h"

#include <QLabel>
#include <QPointer>

#include <memory>

class LabelTextMeasure;

// A text label in a theme colour and an interface font. Plain text always: texts from the backend
// or the model are never read as HTML. With an elide mode set, the label keeps to one line and
// cuts the text with an ellipsis where it does not fit; such a line shows a name or a title as
// every name is shown (Vorix::IsolatedText::forDisplay): isolated, without the controls that would
// reorder it, and only as much of it as a line can show is measured and drawn. text() stays whole.
class VorixLabel : public QLabel
{
    Q_OBJECT
public:
    VorixLabel(const QString& text, const QFont& font, VorixTheme::ColorRole role,
        QWidget* parent = nullptr);
    ~VorixLabel() override;

    void setRole(VorixTheme::ColorRole role);
    void setColor(const QColor& color);
    VorixTheme::ColorRole role() const { return m_role; }

    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return m_elideMode; }

    // Keeps the wrapped text to at most `lines` lines (0: no limit): its first lines whole, and
    // where the text goes on, the last of them cut with an ellipsis (LineClamp). The label is as
    // tall as the lines it shows, and a label given less height than that shows fewer lines, the
    // last again cut with an ellipsis, never a line in part. Not for selectable text.
    void setMaximumLineCount(int lines);
    int maximumLineCount() const { return m_maximumLines; }

    // Measured once per text, font, width and layout properties for the whole process (see
    // VorixTextSizeCache), and each label shapes its text once for all the widths it is measured
    // at (LabelTextMeasure): wrapped text is not shaped again at every layout pass.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // QLabel's size of its text at `width` (-1: the natural width), from the label's own
    // measure of the text.
    QSize textSizeForWidth(int width) const;
    LabelTextMeasure& textMeasure() const;
    // What is measured and drawn: the text, or with an elide mode its one line.
    QString shownText() const;
    // Draws the text as QLabel would; false where QLabel must draw it.
    bool paintOwnText();
    // Gives the document QLabel lays out selectable text in the covering fonts (ScriptFontCover).
    void coverQtDocument() const;
    // With a line limit: the height of the lines shown at `width` (the label's whole width),
    // and drawing them.
    int clampedHeight(int width) const;
    QSize clampedSizeHint() const;
    // The narrowest wrapped text goes: its widest word, a word past a bound breaking instead.
    int narrowestWrappedWidth() const;
    void paintClampedText();

    VorixTheme::ColorRole m_role;
    mutable std::unique_ptr<LabelTextMeasure> m_measure;
    // The text the one line was made from, and the line.
    mutable QString m_shownSource;
    mutable QString m_shownLine;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    int m_maximumLines = 0;
    mutable QPointer<QTextDocument> m_coveredDocument;
};
