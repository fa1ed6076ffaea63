#pragma once

#include <QApplication>
#include <QWidget>

// Shows `widget` at `width` and as tall as its wrapped texts need, with its layouts settled, so
// a screenshot shows what a user would see in a right panel of that width.
inline void showAtWidth(QWidget* widget, int width)
{
    widget->resize(width, 200);
    widget->show();
    QApplication::processEvents();
    const int height = widget->heightForWidth(width);
    widget->resize(width, height > 0 ? height : widget->sizeHint().height());
    QApplication::processEvents();
}
