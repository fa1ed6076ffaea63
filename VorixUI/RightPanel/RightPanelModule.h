#pragma once

#include "Core/RightPanel/RightPanelSnapshot.h"
#include "Core/L10n/RelativeTimeFormatter.h"
#include "RightPanelActions.h"
#include "Shell/AppRoute.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AttentionReplies;

// What the module switch hands every module: the route (with its tab or mode), the controller's
// published state, the signed-in account, the shared controllers (null while absent) and the
// actions. Modules take the slice they need; none of them fetches anything.
struct RightPanelModuleInputs
{
    AppRoute route;
    RightPanelSnapshot snapshot;
    bool isLoading = false;
    std::optional<QString> lastError;
    std::optional<QString> backendURL;
    std::optional<QString> accountEmail;
    std::optional<QString> activeSessionId;
    RightPanelActions actions;
    QPointer<QObject> vaultController;
    QPointer<QObject> toolProvidersController;
    // What is typed in reply to each attention item, shared by every view of the item.
    QPointer<AttentionReplies> attentionReplies;
    RelativeTimeFormatter time;
};

// A module view of the right panel. The switch keeps one while the route stays on the same row
// of its table and hands it every new set of inputs; the module keeps its own view state (tabs,
// open sheets, form text) across those calls.
class RightPanelModule : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setInputs(const RightPanelModuleInputs& inputs) = 0;
};
