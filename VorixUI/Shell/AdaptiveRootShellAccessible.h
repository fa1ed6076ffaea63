#pragma once

#include <QAccessibleWidget>

class AdaptiveRootShell;

// The layout root for assistive technology: only the layout shown now is its child. The desktop
// layout stays alive while the compact one shows, and the rows of its lists would read as
// showing to a reader walking the window: Qt judges a list row by its place in the list, not by
// whether the list itself is shown.
class AdaptiveRootShellAccessible : public QAccessibleWidget
{
public:
    explicit AdaptiveRootShellAccessible(AdaptiveRootShell* root);

    // Makes `root` use this interface; called by every root as it is built.
    static void attach(AdaptiveRootShell* root);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QList<QWidget*> shownChildren() const;
};
