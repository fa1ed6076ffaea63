#include "VorixLabel.h"

#include "VorixTextSizeCache.h"

#include <QPainter>

VorixLabel::VorixLabel(
    const QString& text, const QFont& font, VorixTheme::ColorRole role, QWidget* parent)
    : QLabel(parent)
    , m_role(role)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    setColor(VorixTheme::color(role));
}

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
    if (mode != Qt::ElideNone)
        setWordWrap(false);
    updateGeometry();
    update();
}

namespace {

// Which of QLabel's measures a cached size is.
enum class LabelMeasure { hint = 1, minimum, heightForWidth };

// The cache key of one of the label's sizes: its text, font and width, and everything else
// QLabel's measure reads. None where the sizes are not cached (rich or selectable text, which
// lay out through a text document; a picture; a buddy, whose shortcut changes the text shown).
std::optional<VorixTextSizeCache::Key> labelSizeKey(
    const QLabel& label, LabelMeasure measure, int width)
{
    const Qt::TextInteractionFlags documentFlags
        = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    if (label.textFormat() != Qt::PlainText || (label.textInteractionFlags() & documentFlags)
        || !label.pixmap().isNull() || label.buddy())
        return std::nullopt;
    const QMargins margins = label.contentsMargins();
    const QSize least = label.minimumSize();
    const QSize most = label.maximumSize();
    VorixTextSizeCache::Key key = VorixTextSizeCache::key(label.text(), label.font(), width);
    key.detail = { int(measure), int(label.alignment()), label.wordWrap() ? 1 : 0, label.indent(),
        label.margin(), label.frameWidth(), int(label.layoutDirection()), label.logicalDpiY(),
        least.width(), least.height(), most.width(), margins.left(), margins.top(),
        margins.right(), margins.bottom(), int(label.sizePolicy().controlType()) };
    return key;
}

} // namespace

QSize VorixLabel::sizeHint() const
{
    const std::optional<VorixTextSizeCache::Key> key = labelSizeKey(*this, LabelMeasure::hint, -1);
    if (!key)
        return QLabel::sizeHint();
    if (const std::optional<QSize> cached = VorixTextSizeCache::find(*key))
        return *cached;
    const QSize size = QLabel::sizeHint();
    VorixTextSizeCache::insert(*key, size);
    return size;
}

int VorixLabel::heightForWidth(int width) const
{
    const std::optional<VorixTextSizeCache::Key> key
        = labelSizeKey(*this, LabelMeasure::heightForWidth, width);
    if (!key)
        return QLabel::heightForWidth(width);
    if (const std::optional<QSize> cached = VorixTextSizeCache::find(*key))
        return cached->height();
    const int height = QLabel::heightForWidth(width);
    VorixTextSizeCache::insert(*key, QSize(width, height));
    return height;
}

QSize VorixLabel::minimumSizeHint() const
{
    if (m_elideMode == Qt::ElideNone) {
        const std::optional<VorixTextSizeCache::Key> key
            = labelSizeKey(*this, LabelMeasure::minimum, -1);
        if (!key)
            return QLabel::minimumSizeHint();
        if (const std::optional<QSize> cached = VorixTextSizeCache::find(*key))
            return *cached;
        const QSize size = QLabel::minimumSizeHint();
        VorixTextSizeCache::insert(*key, size);
        return size;
    }
    // An eliding label may shrink to its ellipsis.
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(QStringLiteral("…")), metrics.height() };
}

void VorixLabel::paintEvent(QPaintEvent* event)
{
    if (m_elideMode == Qt::ElideNone) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), m_elideMode, area.width());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}
