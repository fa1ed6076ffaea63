/*
 * Gathers the texts of the visible top-level windows into one flat list by walking each window's
 * widget tree; labels pass through labelText, so markup is compared as plain words. Repeated texts
 * stay in the list, and empty ones are dropped in one pass at the end.
 */
#include "TextsOnScreen.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTextDocument>

namespace VorixTest {

QString labelText(const QLabel* label)
{
    QString text = label->text();
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    return text;
}

QStringList textsOnScreen()
{
    QStringList texts;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        texts << window->windowTitle();
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (QWidget* widget : std::as_const(widgets)) {
            // Leaves out what is hidden by itself or by a hidden parent inside the window, such as
            // a page that is not selected.
            if (!widget->isVisibleTo(window))
                continue;
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << labelText(label);
            texts << widget->toolTip();
            if (QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget))
                texts << access->text(QAccessible::Name) << access->text(QAccessible::Description);
        }
    }
    // A null QString equals an empty one, so this removes both.
    texts.removeAll(QString());
    return texts;
}

} // namespace VorixTest
