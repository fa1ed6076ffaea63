#pragma once

#include "Shell/ShellColumnWidths.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class ShellViewModel;

// A generic container of the shell's columns over the navigation model, side by side without
// spacing and centred vertically: the sidebar at `widths.sidebar`; then, on a session-anchored
// route, the centre at `widths.center` and, while the model's right panel is visible, the right
// panel at `widths.rightPanel`; on a detached route, the detached content across centre plus right
// panel. The sidebar column is always there (the sidebar state is not read). Each part is built by
// its builder when it first appears and dropped when it leaves. The application's own layouts
// place their columns themselves; this view serves layouts that simply want these rules.
class ShellView : public QWidget
{
    Q_OBJECT
public:
    using Builder = std::function<QWidget*()>;

    ShellView(ShellViewModel* model, ShellColumnWidths widths, Builder sidebar, Builder center,
        Builder rightPanel, Builder detached, QWidget* parent = nullptr);

    const ShellColumnWidths& widths() const { return m_widths; }
    void setWidths(const ShellColumnWidths& widths);

    // The parts now shown (null when absent), in their order.
    QWidget* sidebarContent() const { return m_sidebar; }
    QWidget* centerContent() const { return m_center; }
    QWidget* rightPanelContent() const { return m_rightPanel; }
    QWidget* detachedContent() const { return m_detached; }

private:
    void refresh();

    QPointer<ShellViewModel> m_model;
    ShellColumnWidths m_widths;
    Builder m_makeSidebar;
    Builder m_makeCenter;
    Builder m_makeRightPanel;
    Builder m_makeDetached;
    QHBoxLayout* m_row = nullptr;
    QPointer<QWidget> m_sidebar;
    QPointer<QWidget> m_center;
    QPointer<QWidget> m_rightPanel;
    QPointer<QWidget> m_detached;
};
