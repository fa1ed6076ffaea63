/*
 * Answers the child queries of assistive technology from the widgets shown at the moment of
 * asking. Count, lookup and index all go through shownChildren(), so they agree as long as nothing
 * is shown or hidden between the calls. attach() puts the factory in place, after which Qt makes
 * this interface for a root when it is queried.
 */
#include "AdaptiveRootShellAccessible.h"

#include "AdaptiveRootShell.h"

#include "VorixUI/Controls/VorixAccessibleEventRelay.h"

namespace {

QAccessibleInterface* adaptiveRootShellFactory(const QString&, QObject* object)
{
    if (auto* root = qobject_cast<AdaptiveRootShell*>(object))
        return new AdaptiveRootShellAccessible(root);
    // Null leaves the object to the other installed factories.
    return nullptr;
}

} // namespace

AdaptiveRootShellAccessible::AdaptiveRootShellAccessible(AdaptiveRootShell* root)
    : QAccessibleWidget(root, QAccessible::Grouping)
{
}

void AdaptiveRootShellAccessible::attach(AdaptiveRootShell* root)
{
    // Comes before the query below, which may itself create the interface and then needs the
    // factory.
    VorixAccessibleEventRelay::installFactoryOnce(adaptiveRootShellFactory);
    // An interface Qt made while the root was still a plain widget being built is dropped.
    QAccessibleInterface* kept = QAccessible::queryAccessibleInterface(root);
    if (kept && !dynamic_cast<AdaptiveRootShellAccessible*>(kept))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(kept));
}

QList<QWidget*> AdaptiveRootShellAccessible::shownChildren() const
{
    QList<QWidget*> shown;
    for (QWidget* child : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isHidden() reads the child's own state, so a layout shown inside a root not yet on
        // screen still counts.
        if (!child->isWindow() && !child->isHidden())
            shown.append(child);
    }
    return shown;
}

int AdaptiveRootShellAccessible::childCount() const { return int(shownChildren().size()); }

QAccessibleInterface* AdaptiveRootShellAccessible::child(int index) const
{
    const QList<QWidget*> shown = shownChildren();
    if (index < 0 || index >= shown.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(shown.at(index));
}

int AdaptiveRootShellAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || !child->object() || !child->object()->isWidgetType())
        return -1;
    return int(shownChildren().indexOf(static_cast<QWidget*>(child->object())));
}
