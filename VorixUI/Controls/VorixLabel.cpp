#include "VorixLabel.h"

#include "EmojiLineText.h"
#include "LabelTextMeasure.h"
#include "LineClamp.h"
#include "ScriptFontHighlighter.h"
#include "VorixTextSizeCache.h"

#include "Support/IsolatedText.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

VorixLabel::VorixLabel(
    const QString& text, const QFont& font, VorixTheme::ColorRole role, QWidget* parent)
    : QLabel(parent)
    , m_role(role)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    // Its own colour wherever it sits: inside a button a label would otherwise take the
    // button's text colour.
    setForegroundRole(QPalette::WindowText);
    setColor(VorixTheme::color(role));
}

VorixLabel::~VorixLabel() = default;

void VorixLabel::setRole(VorixTheme::ColorRole role)
{
    m_role = role;
    setColor(VorixTheme::color(role));
}

void VorixLabel::setColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void VorixLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    if (mode != Qt::ElideNone) {
        setWordWrap(false);
        m_maximumLines = 0;
    }
    updateGeometry();
    update();
}

void VorixLabel::setMaximumLineCount(int lines)
{
    lines = std::max(0, lines);
    if (lines == m_maximumLines)
        return;
    m_maximumLines = lines;
    if (lines > 0) {
        m_elideMode = Qt::ElideNone;
        setWordWrap(true);
    }
    updateGeometry();
    update();
}

namespace {

// Which of QLabel's measures a cached size is.
enum class LabelMeasure { hint = 1, minimum, heightForWidth };

// Whether the label measures and draws its text itself: not for rich or selectable text, which
// lay out through a text document; a picture; a buddy, whose shortcut changes the text shown; no
// text, which QLabel sizes apart once cleared.
bool measuresOwnText(const QLabel& label)
{
    const Qt::TextInteractionFlags documentFlags
        = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    return label.textFormat() == Qt::PlainText && !(label.textInteractionFlags() & documentFlags)
        && label.pixmap().isNull() && !label.buddy() && !label.text().isEmpty();
}

// QLabel's own text flags: its alignment (mirrored for the text's direction), tabs expanded, and
// wrapping where set.
int labelTextFlags(const QLabel& label, Qt::LayoutDirection direction)
{
    return QStyle::visualAlignment(direction,
        QFlag(int(label.alignment()) | Qt::TextExpandTabs
            | (label.wordWrap() ? Qt::TextWordWrap : 0)));
}

// The cache key of one of the label's sizes: the text it shows, its font and width, and
// everything else QLabel's measure reads.
std::optional<VorixTextSizeCache::Key> labelSizeKey(
    const QLabel& label, const QString& shown, LabelMeasure measure, int width, int maximumLines)
{
    if (!measuresOwnText(label))
        return std::nullopt;
    const QMargins margins = label.contentsMargins();
    const QSize least = label.minimumSize();
    const QSize most = label.maximumSize();
    VorixTextSizeCache::Key key = VorixTextSizeCache::key(shown, label.font(), width);
    key.detail = { int(measure), int(label.alignment()), label.wordWrap() ? 1 : 0, label.indent(),
        label.margin(), label.frameWidth(), int(label.layoutDirection()), label.logicalDpiY(),
        least.width(), least.height(), most.width(), margins.left(), margins.top(), margins.right(),
        margins.bottom(), int(label.sizePolicy().controlType()), maximumLines };
    return key;
}

// The flags of a label's text laid out as a document (LabelTextMeasure): its own alignment, which
// each paragraph reads in its own direction.
int documentFlags(const QLabel& label)
{
    return int(label.alignment()) | Qt::TextExpandTabs | (label.wordWrap() ? Qt::TextWordWrap : 0);
}

// The widest a word of wrapped text asks a label to be, in average characters of its font: a
// word of the language takes less. A longer one (a hash, a token, an address) breaks where its
// line ends instead of widening the label, and whatever holds it, past the room it was given.
constexpr int widestUnbrokenWord = 20;

// The line a wrapped label prefers, in average characters of its font (as QLabel has it); a
// label kept to one line prefers no more.
constexpr int preferredLineCharacters = 80;

} // namespace

QString VorixLabel::shownText() const
{
    const QString stored = text();
    if (m_elideMode == Qt::ElideNone)
        return stored;
    // A label kept to one line shows a name or a title: only as much of it as a line can show is
    // read and shaped, and it is drawn isolated, without the controls that would reorder it.
    // QLabel keeps its text unchanged until the next setText(), so its data tells a new text.
    if (stored.constData() != m_shownSource.constData() || stored.size() != m_shownSource.size()
        || m_shownLine.isNull()) {
        m_shownSource = stored;
        m_shownLine = Vorix::IsolatedText::forDisplay(stored);
    }
    return m_shownLine;
}

void VorixLabel::coverQtDocument() const
{
    // Selectable text QLabel lays out in a document of its own: the covering fonts go on it as
    // its layout's formats, before it is first measured, and follow each text it is given.
    if (m_coveredDocument)
        return;
    if (auto* document = findChild<QTextDocument*>()) {
        m_coveredDocument = document;
        (new ScriptFontHighlighter(document))->rehighlight();
    }
}

LabelTextMeasure& VorixLabel::textMeasure() const
{
    const QString shown = shownText();
    if (!m_measure || !m_measure->measures(shown, font(), logicalDpiY()))
        m_measure = std::make_unique<LabelTextMeasure>(shown, font(), this);
    return *m_measure;
}

QSize VorixLabel::textSizeForWidth(int width) const
{
    // QLabel's own sizing of plain text, with the text's box from the label's kept measure.
    const QString shown = shownText();
    if (minimumWidth() > 0)
        width = std::max(width, minimumWidth());
    const QMargins margins = contentsMargins();
    int hextra = 2 * margin();
    int vextra = hextra;
    const QFontMetrics metrics = fontMetrics();
    const int align
        = labelTextFlags(*this, shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    int indentation = indent();
    if (indentation < 0 && frameWidth())
        indentation = metrics.horizontalAdvance(u'x') - margin() * 2;
    if (indentation > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight))
            hextra += indentation;
        if (align & (Qt::AlignTop | Qt::AlignBottom))
            vextra += indentation;
    }
    // Centring is left out: it changes nothing but the rounding.
    const int flags = align & ~(Qt::AlignVCenter | Qt::AlignHCenter);
    const auto bounds = [&](int boxWidth) {
        if (!LabelTextMeasure::canMeasure(shown, flags))
            return metrics.boundingRect(0, 0, boxWidth, 2000, flags, shown);
        LabelTextMeasure& measure = textMeasure();
        if (measure.laysOutDocument())
            return measure.bounds(boxWidth, documentFlags(*this) & ~Qt::AlignVertical_Mask);
        return measure.bounds(boxWidth, flags);
    };

    // Wrapped text with no width given tries a line of about 80 characters, then half and a
    // quarter of it while the text stays short, as QLabel does.
    const bool tryWidth = width < 0 && (align & Qt::TextWordWrap);
    if (tryWidth)
        width = std::min(metrics.averageCharWidth() * 80, maximumWidth());
    else if (width < 0)
        width = 2000;
    width -= hextra + margins.left() + margins.right();
    QRect box = bounds(width);
    if (tryWidth && box.height() < 4 * metrics.lineSpacing() && box.width() > width / 2)
        box = bounds(width / 2);
    if (tryWidth && box.height() < 2 * metrics.lineSpacing() && box.width() > width / 4)
        box = bounds(width / 4);
    return QSize(box.width() + hextra + margins.left() + margins.right(),
        box.height() + vextra + margins.top() + margins.bottom())
        .expandedTo(minimumSize());
}

QSize VorixLabel::sizeHint() const
{
    ensurePolished();
    const std::optional<VorixTextSizeCache::Key> key
        = labelSizeKey(*this, shownText(), LabelMeasure::hint, -1, m_maximumLines);
    if (!key) {
        coverQtDocument();
        return QLabel::sizeHint();
    }
    if (const std::optional<QSize> cached = VorixTextSizeCache::find(*key))
        return *cached;
    QSize size = m_maximumLines > 0 ? clampedSizeHint() : textSizeForWidth(-1);
    if (m_elideMode != Qt::ElideNone) {
        const QMargins margins = contentsMargins();
        size.setWidth(std::min(size.width(),
            fontMetrics().averageCharWidth() * preferredLineCharacters + 2 * margin()
                + margins.left() + margins.right()));
    }
    VorixTextSizeCache::insert(*key, size);
    return size;
}

int VorixLabel::heightForWidth(int width) const
{
    const std::optional<VorixTextSizeCache::Key> key
        = labelSizeKey(*this, shownText(), LabelMeasure::heightForWidth, width, m_maximumLines);
    if (!key) {
        coverQtDocument();
        return QLabel::heightForWidth(width);
    }
    if (const std::optional<QSize> cached = VorixTextSizeCache::find(*key))
        return cached->height();
    const int height = m_maximumLines > 0 ? clampedHeight(width) : textSizeForWidth(width).height();
    VorixTextSizeCache::insert(*key, QSize(width, height));
    return height;
}

QSize VorixLabel::minimumSizeHint() const
{
    if (m_elideMode == Qt::ElideNone) {
        ensurePolished();
        const std::optional<VorixTextSizeCache::Key> key
            = labelSizeKey(*this, shownText(), LabelMeasure::minimum, -1, m_maximumLines);
        if (!key) {
            coverQtDocument();
            return QLabel::minimumSizeHint();
        }
        if (const std::optional<QSize> cached = VorixTextSizeCache::find(*key))
            return *cached;
        // The narrowest the text goes (its widest word when wrapped, up to a bound), and one
        // line's height, at most its natural height. Text kept to a few lines is measured as far
        // as those lines read.
        QSize size;
        if (m_maximumLines > 0)
            size = QSize(narrowestWrappedWidth(), clampedHeight(QWIDGETSIZE_MAX));
        else if (wordWrap())
            size = QSize(narrowestWrappedWidth(), textSizeForWidth(QWIDGETSIZE_MAX).height());
        else
            size = QSize(textSizeForWidth(0).width(), textSizeForWidth(QWIDGETSIZE_MAX).height());
        size.setHeight(std::min(size.height(), sizeHint().height()));
        VorixTextSizeCache::insert(*key, size);
        return size;
    }
    // An eliding label may shrink to its ellipsis.
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(QStringLiteral("…")), metrics.height() };
}

bool VorixLabel::paintOwnText()
{
    // Left-to-right text the style draws as plain item text, and text laid out as a document;
    // anything else QLabel draws.
    const QString shown = text();
    if (!measuresOwnText(*this) || style()->inherits("QStyleSheetStyle")
        || (!isEnabled() && style()->styleHint(QStyle::SH_DitherDisabledText)))
        return false;
    const bool document = textMeasure().laysOutDocument();
    if (shown.isRightToLeft() && !document)
        return false;
    const int align = labelTextFlags(*this, Qt::LeftToRight);
    const int flags = document ? documentFlags(*this) : align | Qt::TextForceLeftToRight;
    if (!LabelTextMeasure::canMeasure(shown, flags))
        return false;

    QPainter painter(this);
    drawFrame(&painter);
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int indentation = indent();
    if (indentation < 0 && frameWidth())
        indentation = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
    if (indentation > 0) {
        if (align & Qt::AlignLeft)
            area.setLeft(area.left() + indentation);
        if (align & Qt::AlignRight)
            area.setRight(area.right() - indentation);
        if (align & Qt::AlignTop)
            area.setTop(area.top() + indentation);
        if (align & Qt::AlignBottom)
            area.setBottom(area.bottom() - indentation);
    }
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    textMeasure().draw(&painter, area, flags);
    return true;
}

int VorixLabel::narrowestWrappedWidth() const
{
    const QString shown = shownText();
    const QMargins margins = contentsMargins();
    const int extra = 2 * margin() + margins.left() + margins.right();
    int word = 0;
    const int widest = fontMetrics().averageCharWidth() * widestUnbrokenWord;
    if (m_maximumLines > 0) {
        word = int(
            std::ceil(LineClamp::widestWord(QFont(font(), this), shown, m_maximumLines, widest)));
    } else {
        const int flags = labelTextFlags(*this, Qt::LeftToRight) & ~Qt::AlignVertical_Mask;
        if (!LabelTextMeasure::canMeasure(shown, flags))
            word = fontMetrics().boundingRect(0, 0, 0, 2000, flags, shown).width();
        else if (textMeasure().laysOutDocument())
            word = textMeasure().widestWord(documentFlags(*this) & ~Qt::AlignVertical_Mask);
        else
            word = textMeasure().widestWord(flags);
        // As QLabel has it, the indentation beside the text.
        int indentation = indent();
        if (indentation < 0 && frameWidth())
            indentation = fontMetrics().horizontalAdvance(u'x') - margin() * 2;
        if (indentation > 0 && (alignment() & (Qt::AlignLeft | Qt::AlignRight)))
            word += indentation;
    }
    word = std::min(word, widest);
    return std::max(word + extra, minimumWidth());
}

QSize VorixLabel::clampedSizeHint() const
{
    // As QLabel sizes wrapped text: a line of about 80 characters, then half and a quarter of it
    // while the text stays short; from the lines drawn, so only as much of the text as they
    // show is read. A narrower try that would cut the text where the wider one did not is not
    // taken.
    const QMargins margins = contentsMargins();
    const int horizontal = 2 * margin() + margins.left() + margins.right();
    const int vertical = 2 * margin() + margins.top() + margins.bottom();
    const QFontMetrics metrics = fontMetrics();
    const QFont shownFont(font(), this);
    const QString shown = shownText();
    struct Box
    {
        QSize size;
        bool cut = false;
    };
    const auto box = [&](int width) {
        const LineClamp::Lines lines
            = LineClamp::lines(shownFont, shown, std::max(0, width), m_maximumLines);
        qreal widest = 0;
        for (const QString& line : lines.lines)
            widest = std::max(widest, EmojiLineText::horizontalAdvance(shownFont, line));
        return Box { QSize(int(std::ceil(widest)), int(std::ceil(lines.height()))), lines.cut };
    };
    const int width
        = std::min(metrics.averageCharWidth() * preferredLineCharacters, maximumWidth())
        - horizontal;
    Box best = box(width);
    const auto narrower = [&](int lines, int divisor) {
        if (best.size.height() >= lines * metrics.lineSpacing()
            || best.size.width() <= width / divisor)
            return;
        const Box tried = box(width / divisor);
        if (!tried.cut || best.cut)
            best = tried;
    };
    narrower(4, 2);
    narrower(2, 4);
    return QSize(best.size.width() + horizontal, best.size.height() + vertical)
        .expandedTo(minimumSize());
}

int VorixLabel::clampedHeight(int width) const
{
    const QMargins margins = contentsMargins();
    const int horizontal = 2 * margin() + margins.left() + margins.right();
    const int vertical = 2 * margin() + margins.top() + margins.bottom();
    const LineClamp::Lines lines = LineClamp::lines(
        QFont(font(), this), shownText(), std::max(0, width - horizontal), m_maximumLines);
    return int(std::ceil(lines.height())) + vertical;
}

void VorixLabel::paintClampedText()
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QFont shownFont(font(), this);
    LineClamp::Lines shown = LineClamp::lines(shownFont, shownText(), area.width(), m_maximumLines);
    // As many lines as the label's height holds whole: a line is never drawn in part.
    if (const int fit = std::max(1, shown.fitting(area.height())); fit < shown.lines.size())
        shown = LineClamp::lines(shownFont, shownText(), area.width(), fit);
    const int block = int(std::ceil(shown.height()));
    int top = area.top();
    if (block < area.height()) {
        if (alignment() & Qt::AlignBottom)
            top += area.height() - block;
        else if (alignment() & Qt::AlignVCenter)
            top += (area.height() - block) / 2;
    }
    // Every line in the direction of the text's first letter, aligned as the label aligns it,
    // on the baseline the text's own layout gives it (a line cut with an ellipsis stands where
    // the whole line would).
    const Qt::LayoutDirection direction
        = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const Qt::Alignment horizontal
        = QStyle::visualAlignment(direction, alignment() & Qt::AlignHorizontal_Mask);
    QStyleOption option;
    option.initFrom(this);
    painter.setFont(shownFont);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    painter.setLayoutDirection(direction);
    for (qsizetype i = 0; i < shown.lines.size(); ++i) {
        const qreal advance = EmojiLineText::horizontalAdvance(shownFont, shown.lines[i]);
        qreal x = area.left();
        if (horizontal & Qt::AlignRight)
            x = area.left() + area.width() - advance;
        else if (horizontal & Qt::AlignHCenter)
            x = area.left() + (area.width() - advance) / 2;
        EmojiLineText::draw(painter, QPointF(x, top + shown.baselines[i]), shown.lines[i]);
    }
}

void VorixLabel::paintEvent(QPaintEvent* event)
{
    if (m_maximumLines > 0 && measuresOwnText(*this)) {
        paintClampedText();
        return;
    }
    if (m_elideMode == Qt::ElideNone) {
        // The text as QLabel draws it, from the layout kept for measuring it: it is not shaped
        // again at every frame.
        if (!paintOwnText()) {
            coverQtDocument();
            QLabel::paintEvent(event);
        }
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    // Elided and drawn with its emoji and covering fonts, as every one-line name is.
    const QString shown = EmojiLineText::elided(font(), shownText(), m_elideMode, area.width());
    EmojiLineText::draw(painter, area, int(alignment()) | Qt::TextSingleLine, shown);
}
