#pragma once

#include "Shell/DesktopShellLayout.h"
#include "Shell/ShellState.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;
class ResizableSidebarDivider;
class ShellViewModel;

namespace Vorix {
class UserDefaults;
}

// The desktop layout of the signed-in window, from 700 pixels of width: the session sidebar with
// its resize divider, the chat column (or the detached settings in place of chat and right
// panel), and the right panel behind a 1-pixel border. Column widths follow the window (scaled
// below 1920) and the sidebar width the user dragged; the chat column keeps at least 320 pixels
// and no column is narrower than its content needs (the right panel gives way first, and is left
// out where even its narrowest does not fit). Showing and hiding the sidebar or the right panel
// slides the column in from or out to its edge in 0.22 s while it fades; a sidebar built on
// demand is built anew each time it is shown. Where the window has no room for the right panel
// even without the sidebar, its button and every navigation to one of its places show the
// modules in a sheet instead. Everything it shows follows the navigation model; the columns'
// content is built by the shell and handed in.
class DesktopShellView : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        // A sidebar kept for the life of the layout, or none when `makeSidebar` builds it.
        QWidget* sidebar = nullptr;
        QWidget* chatColumn = nullptr;
        QWidget* rightPanel = nullptr;
        // Builds the detached settings when the route turns detached; it is dropped when the
        // route returns to the chat.
        std::function<QWidget*()> makeDetached;
        // Builds a new sidebar each time the column is shown; it is dropped once it has slid
        // out, so nothing of its view state (a rename, a hover, a pending deletion) outlives it.
        std::function<QWidget*()> makeSidebar;
        // Shows the right panel's modules in a sheet, where the window has no room for the
        // column even without the sidebar; none: the right panel has nothing to show.
        std::function<void()> showModulesSheet;
    };

    DesktopShellView(ShellViewModel* model, Vorix::UserDefaults* defaults, Content content,
        QWidget* parent = nullptr);

    // The layout's actions, as its children call them.
    void hideSidebar();
    void showSidebar();
    void toggleRightPanel();
    void closeRightPanel();
    void openModelSettings();
    void storeSidebarWidth(double proposedWidth);

    double sidebarWidth() const;
    double rightPanelWidth() const;
    // Whether the right panel has room beside the sidebar and the chat column; when not, it is
    // left out (its shown state is kept) and comes back once the window has room again.
    bool rightPanelFits() const;
    // Whether the right panel is asked for and has room beside the chat column (the chat's
    // right panel button shows it pressed).
    bool rightPanelShown() const { return m_lastRightPanelShown; }
    QWidget* detachedContent() const { return m_detached; }
    // The sidebar now shown or sliding; none while it is hidden and built on demand.
    QWidget* sidebarContent() const { return m_sidebar; }
    // Ends running slide animations at once (tests, screenshots).
    void finishAnimations();

Q_SIGNALS:
    // Whether the chat column and the detached settings should offer a show-sidebar action.
    void sidebarHiddenChanged(bool hidden);
    void rightPanelShownChanged(bool shown);
    // Whether the window has room for the right panel's column beside the chat column (without
    // the sidebar) changed with its width.
    void rightPanelRoomChanged(bool hasRoom);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void relayout();
    DesktopShellLayout::Columns columns() const;
    DesktopShellLayout::Columns columns(bool sidebarShown, bool rightPanelShown) const;
    void animate(QVariantAnimation* animation, double& progress, bool visible);

    QPointer<ShellViewModel> m_model;
    Vorix::UserDefaults* m_defaults;
    Content m_content;
    ResizableSidebarDivider* m_divider = nullptr;
    QWidget* m_rightBorder = nullptr;
    QPointer<QWidget> m_detached;
    QPointer<QWidget> m_sidebar;
    // Where the keyboard focus was when the settings opened; it goes back there when they close.
    QPointer<QWidget> m_focusBeforeDetached;
    QVariantAnimation* m_sidebarAnimation = nullptr;
    QVariantAnimation* m_rightPanelAnimation = nullptr;
    // How far each side column is shown, 0 to 1 (animated).
    double m_sidebarShown = 1;
    double m_rightPanelShown = 1;
    double m_sidebarWidthOverride = 0;
    bool m_lastSidebarHidden = false;
    bool m_lastRightPanelShown = false;
    std::optional<bool> m_lastRightPanelRoom;
    // The right panel's place as last seen, to tell when another one is asked for.
    RightPanelState m_lastRightPanelState;
};
