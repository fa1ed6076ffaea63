/*
 * Records the show, hide, child-added and child-removed events of widgets through an event filter
 * on the application object. A test creates the recorder, causes changes and then reads the
 * records for one subtree or for the whole application. Each record keeps a text made at the time
 * of the event, so it stays readable after its widget is gone.
 */
#pragma once

#include <QApplication>
#include <QChildEvent>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace VorixTest {

// Counts the widget-tree changes a reader would be told about, anywhere in the application.
class WidgetTreeChanges : public QObject
{
public:
    // The QApplication must exist here and still exist in the destructor: qApp is null without
    // one.
    WidgetTreeChanges() { qApp->installEventFilter(this); }
    ~WidgetTreeChanges() override { qApp->removeEventFilter(this); }

    QStringList inside(const QWidget* root) const
    {
        QStringList found;
        for (const auto& [widget, text] : m_changes) {
            // The pointer is null once the widget is deleted, and ancestry is judged now, not at
            // the time of the event. A widget deleted or moved out of root since then is missing
            // here but still listed by all().
            if (widget && (widget == root || root->isAncestorOf(widget)))
                found << text;
        }
        return found;
    }
    QStringList all() const
    {
        QStringList found;
        for (const auto& change : m_changes)
            found << change.second;
        return found;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        QObject* subject = watched;
        // Child events are delivered to the parent, while the record is about the child.
        if (type == QEvent::ChildAdded || type == QEvent::ChildRemoved)
            subject = static_cast<QChildEvent*>(event)->child();
        const bool counted = type == QEvent::Show || type == QEvent::Hide
            || type == QEvent::ChildAdded || type == QEvent::ChildRemoved;
        if (counted && subject && subject->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(subject);
            m_changes.append({ QPointer<QWidget>(widget),
                QString::number(int(type)) + QLatin1Char(' ') + describe(widget) });
        }
        // False lets the event go on to its receiver, so recording does not change behaviour.
        return false;
    }

private:
    static QString describe(const QWidget* widget)
    {
        // A child that gets its parent in its constructor is still being built at ChildAdded, so
        // className() then names a base class such as QWidget.
        QString text = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(':')
            + widget->objectName();
        // Only the nearest named ancestor is added: a shown label may read "17 QLabel:title in
        // header".
        for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
            if (!w->objectName().isEmpty())
                return text + QStringLiteral(" in ") + w->objectName();
        }
        return text;
    }

    QList<std::pair<QPointer<QWidget>, QString>> m_changes;
};

} // namespace VorixTest
