#pragma once

#include "VorixUI/RightPanel/ModulesPane.h"

#include "VorixUI/Controls/VorixSheet.h"

#include <QList>
#include <QPointer>

#include <functional>

class PanelButton;
class ShellViewModel;

// The right panel's modules in a sheet, titled as the session's context: the compact layout's
// counterpart of the desktop right panel column, with every module action wired to the
// controllers, the working-memory ones included. The desktop layout opens it too, with every tab
// of the column as a chip, where the window has no room for the column. With two or more routes it
// offers a strip of route chips; a chip shows its module and makes it the shell's route as well.
// The creator opens it with open() and forgets it in `onClose`, which Close and every other way of
// closing it call once; the sheet then deletes itself.
class ModulesSheet : public VorixSheet
{
    Q_OBJECT
public:
    ModulesSheet(ShellViewModel* model, const ModulesPane::Sources& sources,
        std::function<void()> onClose, QList<AppRoute> routes, const AppRoute& initialRoute,
        QWidget* parent = nullptr);

    const AppRoute& sheetRoute() const;
    // A chip's action: shows the route and navigates the shell to it.
    void selectRoute(const AppRoute& route);
    // Shows the route the shell is at already (one without a chip too, such as the vault).
    void showRoute(const AppRoute& route);

    ModulesPane* pane() const { return m_pane; }
    // Null when fewer than two routes are offered.
    QWidget* chipStrip() const { return m_chipStrip; }
    QList<PanelButton*> routeChips() const { return m_chips; }

    // The route shown when the sheet comes on screen: the shell's route when it belongs to the
    // session, else the first offered route, else the one the sheet was created with.
    static AppRoute chooseInitialRoute(
        const AppRoute& shellRoute, const QList<AppRoute>& routes, const AppRoute& created);

protected:
    void done(int result) override;

private:
    void refreshChips();

    QPointer<ShellViewModel> m_model;
    std::function<void()> m_onClose;
    QList<AppRoute> m_routes;
    ModulesPane* m_pane = nullptr;
    QWidget* m_chipStrip = nullptr;
    QList<PanelButton*> m_chips;
    bool m_closed = false;
};
