#pragma once

#include "ModulesPane.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class PanelButton;
class QHBoxLayout;
class ShellViewModel;
class VorixIconButton;

// The desktop layout's right column: a header with one tab per right panel module and a close
// button, a divider, and the module pane of the selected route, whose actions call the right panel
// and chat controllers. It owns none of the objects it is given; any source may be null.
class RightPanelColumn : public QWidget
{
    Q_OBJECT
public:
    RightPanelColumn(ShellViewModel* model, const ModulesPane::Sources& sources,
        std::function<void()> onClose, QWidget* parent = nullptr);

    // A tab's title (the modules sheet's chips use it too): the four tab routes have one, any
    // other route none.
    static QString routeTitle(const AppRoute& route);
    // The routes of the tabs, in their order: those of the session, then the global ones.
    static QList<AppRoute> tabRoutes();

    RightPanelModulesView* modulesView() const { return m_pane->modulesView(); }
    QList<PanelButton*> tabButtons() const { return m_tabs; }
    VorixIconButton* closeButton() const { return m_close; }
    // Tests drive relative times with a fixed clock.
    void setTime(const RelativeTimeFormatter& time);
    // Replaces the actions wired to the controllers (tests record calls with their own).
    void setActions(const RightPanelActions& actions);

    // Rebuilds the header and brings the module up to date now.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildTabs();
    void updateTexts();

    AppRoute selectedRoute() const;

    QPointer<ShellViewModel> m_model;
    std::function<void()> m_onClose;
    QHBoxLayout* m_tabRow = nullptr;
    QList<PanelButton*> m_tabs;
    VorixIconButton* m_close = nullptr;
    ModulesPane* m_pane = nullptr;
};
