#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include <memory>

class QPaintDevice;
class QTextLayout;

// The box plain text takes at a given width, exactly as
// QFontMetrics::boundingRect(QRect(0, 0, width, 2000), flags, text) gives it, with the text shaped
// only once. A label asks for its text's box at several widths (its natural size, its narrowest,
// its height at each width a layout pass tries); QFontMetrics shapes the whole text again at each
// of them, which is most of the cost of measuring. Here the shaped glyphs are kept, and a new
// width only breaks the lines again.
class LabelTextMeasure
{
public:
    // `device` gives the resolution the font is measured at (the label itself).
    LabelTextMeasure(const QString& text, const QFont& font, const QPaintDevice* device);
    ~LabelTextMeasure();
    LabelTextMeasure(const LabelTextMeasure&) = delete;
    LabelTextMeasure& operator=(const LabelTextMeasure&) = delete;

    // Whether this measures `text` in `font` at `dpi`.
    bool measures(const QString& text, const QFont& font, int dpi) const;

    // Whether the box of `text` under `flags` can be measured here; where not (mnemonics, length
    // variants, forced justification), QFontMetrics measures it.
    static bool canMeasure(const QString& text, int flags);

    // The text's box at `width` under `flags` (alignment and Qt::TextFlag values).
    QRect bounds(int width, int flags);

private:
    void prepare(bool expandTabs, bool justify);

    QString m_text;
    // The font as the label holds it, and as it is measured (at the label's resolution).
    QFont m_sourceFont;
    QFont m_font;
    int m_dpi = 0;
    qreal m_leading = 0;
    int m_tabStop = 0;
    // How the layout's text and option were prepared: tabs kept or made spaces, justified or not.
    int m_prepared = -1;
    std::unique_ptr<QTextLayout> m_layout;
};
