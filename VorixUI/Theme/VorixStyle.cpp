#include "VorixUI/Theme/VorixStyle.h"

#include "VorixUI/Controls/VorixFieldFrame.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QTextEdit>

#include <algorithm>

using VorixTheme::ColorRole;

namespace {

constexpr int scrollBarExtent = 10;
constexpr int scrollBarMinimumHandle = 24;
constexpr int comboChevronWidth = 28;
// The combo box's text starts this far in from its leading edge.
constexpr int comboTextInset = 10;
// What Qt's label of a combo box keeps clear on either side of its text.
constexpr int comboLabelMargin = 1;

// The handle of a scroll bar: its length follows the visible share of the range.
QRect scrollHandle(const QStyleOptionSlider& bar)
{
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const QRect track = bar.rect;
    const int length = horizontal ? track.width() : track.height();
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int handle = length;
    if (range > 0) {
        const qint64 total = range + std::max(1, bar.pageStep);
        handle = int(std::max<qint64>(
            scrollBarMinimumHandle, qint64(length) * std::max(1, bar.pageStep) / total));
        handle = std::min(handle, length);
    }
    const int start = QStyle::sliderPositionFromValue(
        bar.minimum, bar.maximum, bar.sliderPosition, length - handle, bar.upsideDown);
    return horizontal ? QRect(track.x() + start, track.y(), handle, track.height())
                      : QRect(track.x(), track.y() + start, track.width(), handle);
}

} // namespace

VorixStyle::VorixStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void VorixStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
    const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    // Fusion outlines a one-line field that has the focus, but draws the frame of a multi-line
    // one the same focused or not: only a caret would tell where typing goes. The frame of a
    // field that takes typing gets the one-line field's focused outline on top.
    // A field drawn without a frame (one that sits in a frame of its own) gets none.
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element != CE_ShapedFrame || !frame || frame->frameShape == QFrame::NoFrame
        || !(option->state & State_HasFocus))
        return;
    const auto* plain = qobject_cast<const QPlainTextEdit*>(widget);
    const auto* rich = qobject_cast<const QTextEdit*>(widget);
    if ((plain && !plain->isReadOnly()) || (rich && !rich->isReadOnly()))
        QProxyStyle::drawPrimitive(PE_FrameLineEdit, option, painter, widget);
}

void VorixStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
    QPainter* painter, const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            if (bar->maximum == bar->minimum)
                return;
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            const bool active = bar->state & (State_MouseOver | State_Sunken);
            const QRectF handle = QRectF(scrollHandle(*bar)).adjusted(2, 2, -2, -2);
            const qreal radius = std::min(handle.width(), handle.height()) / 2.0;
            QPainterPath shape;
            shape.addRoundedRect(handle, radius, radius);
            painter->fillPath(shape,
                VorixTheme::color(active ? ColorRole::textMuted : ColorRole::borderStrong, 0.8));
            painter->restore();
            return;
        }
    }
    if (control == CC_ComboBox) {
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            painter->save();
            const bool focused
                = (combo->state & State_HasFocus) && (combo->state & State_KeyboardFocusChange);
            VorixFieldFrame::paint(*painter, combo->rect, focused);
            const QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
            const bool enabled = combo->state & State_Enabled;
            VorixSymbols::paint(painter, QRectF(arrow), QStringLiteral("chevron.down"), 10,
                VorixTheme::color(enabled ? ColorRole::textMuted : ColorRole::textDisabled));
            painter->restore();
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect VorixStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
    SubControl subControl, const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            const QRect handle = scrollHandle(*bar);
            const bool horizontal = bar->orientation == Qt::Horizontal;
            switch (subControl) {
            case SC_ScrollBarSlider:
                return handle;
            case SC_ScrollBarGroove:
                return bar->rect;
            case SC_ScrollBarSubPage:
                return horizontal
                    ? QRect(bar->rect.topLeft(), QPoint(handle.left() - 1, bar->rect.bottom()))
                    : QRect(bar->rect.topLeft(), QPoint(bar->rect.right(), handle.top() - 1));
            case SC_ScrollBarAddPage:
                return horizontal
                    ? QRect(QPoint(handle.right() + 1, bar->rect.top()), bar->rect.bottomRight())
                    : QRect(QPoint(bar->rect.left(), handle.bottom() + 1), bar->rect.bottomRight());
            case SC_ScrollBarAddLine:
            case SC_ScrollBarSubLine:
            case SC_ScrollBarFirst:
            case SC_ScrollBarLast:
                return {};
            default:
                break;
            }
        }
    }
    if (control == CC_ComboBox) {
        const QRect bounds = option->rect;
        switch (subControl) {
        case SC_ComboBoxArrow:
            return QRect(bounds.right() - comboChevronWidth + 1, bounds.top(), comboChevronWidth,
                bounds.height());
        case SC_ComboBoxEditField:
            return bounds.adjusted(comboTextInset, 1, -comboChevronWidth, -1);
        case SC_ComboBoxFrame:
            return bounds;
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

QSize VorixStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
    // Fusion sizes a combo box for its own narrower arrow: here the text field, inset and short
    // of the chevron, must still hold the widest item (`size` is that item's text).
    if (type == CT_ComboBox)
        return { size.width() + comboTextInset + 2 * comboLabelMargin + comboChevronWidth,
            base.height() };
    return base;
}

int VorixStyle::pixelMetric(
    PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return scrollBarExtent;
    case PM_ScrollBarSliderMin:
        return scrollBarMinimumHandle;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int VorixStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
    QStyleHintReturn* returnData) const
{
    // The combo box's list opens below it as a plain list, like the other menus.
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon VorixStyle::standardIcon(
    StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // Every menu bar builds its overflow button with this icon at once. Fusion's is an image
    // file, and reading it makes Qt go through every image-format plugin before the window's
    // first frame; a chevron drawn here costs nothing.
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(icon, option, widget);
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (icon == SP_ToolBarVerticalExtensionButton) {
        painter.translate(16, 0);
        painter.rotate(90);
    }
    painter.setPen(QPen(
        VorixTheme::color(ColorRole::textMuted), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const qreal x : { 4.0, 9.0 }) {
        QPainterPath chevron;
        chevron.moveTo(x, 4);
        chevron.lineTo(x + 4, 8);
        chevron.lineTo(x, 12);
        painter.drawPath(chevron);
    }
    painter.end();
    return QIcon(pixmap);
}
