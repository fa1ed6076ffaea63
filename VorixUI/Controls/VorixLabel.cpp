#include "VorixLabel.h"

#include "VorixTextSizeCache.h"

#include <QPainter>

#include <algorithm>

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

QString VorixLabel::sizeDetail() const
{
    const Qt::TextInteractionFlags documentFlags
        = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    if (textFormat() != Qt::PlainText || (textInteractionFlags() & documentFlags)
        || !pixmap().isNull() || buddy())
        return {};
    const QMargins margins = contentsMargins();
    const QSize least = minimumSize();
    const QSize most = maximumSize();
    // Everything QLabel's measure reads besides the text, the font and the width.
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
               .arg(int(alignment()))
               .arg(wordWrap() ? 1 : 0)
               .arg(indent())
               .arg(margin())
               .arg(frameWidth())
               .arg(int(layoutDirection()))
               .arg(logicalDpiY())
               .arg(least.width())
               .arg(least.height())
        + QStringLiteral(" %1 %2 %3 %4 %5 %6")
              .arg(most.width())
              .arg(margins.left())
              .arg(margins.top())
              .arg(margins.right())
              .arg(margins.bottom())
              .arg(int(sizePolicy().controlType()));
}

QSize VorixLabel::sizeHint() const
{
    const QString detail = sizeDetail();
    if (detail.isEmpty())
        return QLabel::sizeHint();
    const auto key = VorixTextSizeCache::key(text(), font(), -1, QStringLiteral("hint ") + detail);
    if (const std::optional<QSize> cached = VorixTextSizeCache::find(key))
        return *cached;
    const QSize size = QLabel::sizeHint();
    VorixTextSizeCache::insert(key, size);
    return size;
}

int VorixLabel::heightForWidth(int width) const
{
    // A layout offers the width of its column, but a label with a maximum width is never given
    // more: its height is the one its text needs at the width it will have.
    width = std::min(width, maximumWidth());
    const QString detail = sizeDetail();
    if (detail.isEmpty())
        return QLabel::heightForWidth(width);
    const auto key
        = VorixTextSizeCache::key(text(), font(), width, QStringLiteral("hfw ") + detail);
    if (const std::optional<QSize> cached = VorixTextSizeCache::find(key))
        return cached->height();
    const int height = QLabel::heightForWidth(width);
    VorixTextSizeCache::insert(key, QSize(width, height));
    return height;
}

QSize VorixLabel::minimumSizeHint() const
{
    if (m_elideMode == Qt::ElideNone) {
        const QString detail = sizeDetail();
        if (detail.isEmpty())
            return QLabel::minimumSizeHint();
        const auto key
            = VorixTextSizeCache::key(text(), font(), -1, QStringLiteral("min ") + detail);
        if (const std::optional<QSize> cached = VorixTextSizeCache::find(key))
            return *cached;
        const QSize size = QLabel::minimumSizeHint();
        VorixTextSizeCache::insert(key, size);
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
