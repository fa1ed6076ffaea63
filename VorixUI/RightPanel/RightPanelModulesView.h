#pragma once

#include "RightPanelModule.h"

#include "Core/L10n/VorixLocale.h"
#include "VorixUI/Controls/TypedText.h"

#include <QHash>

#include <optional>

class QScrollArea;
class QVBoxLayout;
class VorixStateNotice;

// The content of the right panel: in one scroll view, a loading line while the panel loads, the
// last error, one warning per part of the data the backend did not provide, and below them the
// module of the route. It keeps the module while the route stays on the same row (so the module's
// own state survives new snapshots) and builds a fresh one when the row changes; the notices are
// rebuilt only when what they say changes. What was typed in a module's fields is carried over
// into the next module built for the same row, so a switch to another module and back loses none.
class RightPanelModulesView : public QWidget
{
    Q_OBJECT
public:
    explicit RightPanelModulesView(QWidget* parent = nullptr);

    void setInputs(const RightPanelModuleInputs& inputs);

    // What is typed in the modules, by module row: the module shown and those replaced, whose
    // text waits for their row to be built again.
    QHash<QString, TypedText> typedByModule() const;
    // Takes over what another view of the same modules holds (the other layout's): the module
    // shown takes its row's text, and the keyboard with `focus` where it had it; the other rows
    // keep theirs for when they are built. A row given no text keeps none.
    void takeOverTyped(const QHash<QString, TypedText>& typed, bool focus);
    // The module row shown ("" for none).
    const QString& shownModuleKey() const { return m_moduleKey; }

    // The module shown (none for the settings route).
    RightPanelModule* module() const { return m_module; }
    // The row of the route table a route belongs to ("" for settings).
    static QString moduleKey(const AppRoute& route, bool hasVaultController);
    // The warning notice of one degraded reason.
    static VorixStateNotice* degradedBanner(RightPanelDegradedReason reason, QWidget* parent);

    // The content scrolls only up and down, so the narrowest this view shows it without cutting
    // it off is the content's own narrowest width beside the scroll bar.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A new language builds the module afresh, so every text of it, built once or not, is read
    // again; the route and the snapshot carry what it shows, and what the user typed is carried
    // over into the new module's fields.
    void changeEvent(QEvent* event) override;

private:
    RightPanelModule* makeModule(const RightPanelModuleInputs& inputs);
    // Deletes a module that was replaced, once none of its sheets is open any more.
    void retire(RightPanelModule* module);

    std::optional<RightPanelModuleInputs> m_inputs;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_notices = nullptr;
    QVBoxLayout* m_moduleSlot = nullptr;
    RightPanelModule* m_module = nullptr;
    QString m_moduleKey;
    // The module is built again for the same route (a new language).
    bool m_rebuildModule = false;
    // What the user typed in a module that was replaced by another, by module row: a module built
    // again for that row takes it over, as if it had stayed (one per row, dropped once used).
    QHash<QString, TypedText> m_typedByModule;
    // What the notices show, so a snapshot with the same ones leaves them standing.
    struct ShownNotices
    {
        VorixLocale locale {};
        bool isLoading = false;
        std::optional<QString> lastError;
        QList<RightPanelDegradedReason> degradedReasons;
        bool operator==(const ShownNotices&) const = default;
    };
    std::optional<ShownNotices> m_shownNotices;
};
