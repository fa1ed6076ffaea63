#include "LaidOutFit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace VorixTest {

namespace {

// The layout, `layout` or one nested in it, that holds `widget` itself; none when it holds it not.
QLayout* holderIn(QLayout* layout, const QWidget* widget)
{
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget)
            return layout;
        if (QLayout* found = holderIn(item->layout(), widget))
            return found;
    }
    return nullptr;
}

// The least a layout gives `widget` across, or -1 where its size policy lets it take any width.
int widthNeeded(const QWidget* widget)
{
    if (widget->minimumWidth() > 0)
        return widget->minimumWidth();
    const QSizePolicy::Policy policy = widget->sizePolicy().horizontalPolicy();
    if (policy == QSizePolicy::Ignored)
        return -1;
    const int least = widget->minimumSizeHint().width();
    return std::min(widget->maximumWidth(),
        policy & QSizePolicy::ShrinkFlag ? least : std::max(least, widget->sizeHint().width()));
}

// The least a layout gives `widget` down at the width it has, or -1 where it may take any height.
int heightNeeded(const QWidget* widget)
{
    if (widget->minimumHeight() > 0)
        return widget->minimumHeight();
    const QSizePolicy::Policy policy = widget->sizePolicy().verticalPolicy();
    if (policy == QSizePolicy::Ignored)
        return -1;
    if (widget->hasHeightForWidth())
        return std::min(widget->maximumHeight(), widget->heightForWidth(widget->width()));
    const int least = widget->minimumSizeHint().height();
    return std::min(widget->maximumHeight(),
        policy & QSizePolicy::ShrinkFlag ? least : std::max(least, widget->sizeHint().height()));
}

// What `widget` shows the user in words.
QString textOf(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget);
        button && !button->text().isEmpty())
        return button->text();
    return widget->accessibleName();
}

QString nameOf(const QWidget* widget, const QWidget* root)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += u' ' + widget->objectName();
    for (const QWidget* up = widget->parentWidget(); up && up != root; up = up->parentWidget()) {
        if (!up->objectName().isEmpty()) {
            name += QStringLiteral(" in ") + up->objectName();
            break;
        }
    }
    const QString text = textOf(widget);
    if (!text.isEmpty())
        name += QStringLiteral(" \"") + text.left(80) + u'"';
    return name;
}

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Whether `widget` is a scroll area's own part, or what its viewport holds.
bool placedByScrollArea(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (qobject_cast<const QAbstractScrollArea*>(parent))
        return true;
    auto* area
        = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// Where `layout` (of `parent`, or none) places what it holds. A layout told to lay out again
// forgets its geometry until it has; the parent's own layout then still places inside the
// parent's contents rect, within its margins.
QRect roomOf(const QWidget* parent, const QLayout* layout)
{
    const QRect contents = parent->contentsRect();
    if (!layout)
        return contents;
    if (layout->geometry().isValid())
        return layout->contentsRect();
    const QLayout* top = parent->layout();
    return contents.marginsRemoved(top ? top->contentsMargins() : QMargins());
}

} // namespace

bool layoutsPending(QWidget* root)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (widget->layout() && widget->isVisibleTo(root)
            && !widget->layout()->geometry().isValid())
            return true;
    }
    return false;
}

QStringList laidOutMisfits(QWidget* root, const QString& context)
{
    QStringList misfits;
    const QString prefix = context.isEmpty() ? QString() : context + QStringLiteral(": ");
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->isWindow() || !widget->isVisibleTo(root))
            continue;
        QWidget* parent = widget->parentWidget();
        QLayout* layout = holderIn(parent->layout(), widget);
        if (layout) {
            const int width = widthNeeded(widget);
            const int height = heightNeeded(widget);
            if (widget->width() < width || widget->height() < height)
                misfits << prefix + nameOf(widget, root)
                        + QStringLiteral(" is %1, needs %2x%3 (parent %4)")
                              .arg(sizeText(widget->size()))
                              .arg(width)
                              .arg(height)
                              .arg(sizeText(parent->size()));
        }
        if (placedByScrollArea(widget))
            continue;
        // A layout keeps what it places inside its own margins; anything else stays inside the
        // parent's contents rect.
        const QRect room = roomOf(parent, layout);
        if (!room.contains(widget->geometry()))
            misfits << prefix + nameOf(widget, root)
                    + QStringLiteral(" at (%1,%2 %3) lies outside (%4,%5 %6) of %7")
                          .arg(widget->x())
                          .arg(widget->y())
                          .arg(sizeText(widget->size()))
                          .arg(room.x())
                          .arg(room.y())
                          .arg(sizeText(room.size()))
                          .arg(QString::fromLatin1(parent->metaObject()->className()) + u' '
                              + parent->objectName());
    }
    return misfits;
}

} // namespace VorixTest
