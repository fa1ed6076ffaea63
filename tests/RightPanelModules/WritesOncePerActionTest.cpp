#include "API/VorixAPIClientFactory.h"
#include "Core/MCP/LiveToolProvidersServices.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/VaultManagementController.h"
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSearchField.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/RightPanel/ModulesPane.h"
#include "VorixUI/RightPanel/RightPanelModulesView.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"
#include "VorixUI/Shell/ShellModules.h"
#include "support/TestBackend.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTextEdit>

#include <condition_variable>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

// Every control of the right panel's views pressed twice while its write is held at the backend
// starts one request: a control that started a write does nothing more until that write has
// ended, and a form's Save shows that it is busy meanwhile and is live again after a refusal.
// The controls are found by walking the views as the user sees them, not listed here.

namespace writesOnce {

using VorixTest::BackendReply;
using VorixTest::RecordedRequest;

// A bound for a hung run only: a busy machine may take far longer than a quiet one.
bool heldEventually(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 60000);
}

bool isWrite(const RecordedRequest& request) { return request.method != "GET"; }

// Holds every write's answer at the backend until opened, then answers it with `status`; counts
// the answers still held.
struct WriteGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int status = 200;
    int waiting = 0;

    BackendReply pass()
    {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.wait_for(lock, std::chrono::minutes(2), [this] { return open; });
        --waiting;
        return status == 200 ? BackendReply::json("{}")
                             : BackendReply::json(R"({"detail":"Refused"})", status);
    }
    void setOpen(bool value, int answer = 200)
    {
        {
            std::lock_guard lock(mutex);
            open = value;
            status = answer;
        }
        changed.notify_all();
    }
    int held()
    {
        std::lock_guard lock(mutex);
        return waiting;
    }
};

// Addresses the views would open in a browser go nowhere.
class NoBrowser : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void open(const QUrl&) { }
};

// One control of a view, and how a failure names it.
struct Control
{
    QString what;
    QPointer<QObject> object;
    // Where it sits in the view (see placeOf).
    QString place;
    // An action of a menu built when it opens: the texts of the menus down to the action, in
    // the menu `object` (a widget) opens at its row `row` of an item view (or at its middle).
    QStringList menuPath;
    int row = -1;
    // The kind of widget that opens that menu.
    const QMetaObject* opener = nullptr;
};

// Where `object` sits in `root`: the names of it and the widgets around it, so a control that a
// view built anew for the same thing is known again.
QString placeOf(QObject* object, QWidget* root)
{
    QStringList names;
    for (QObject* at = object; at && at != root; at = at->parent()) {
        if (!at->objectName().isEmpty())
            names.prepend(at->objectName());
    }
    return names.join(QLatin1Char('/'));
}

// The widget that shows `object`: a menu's action is shown by what opens the menu.
QWidget* holderOf(QObject* object)
{
    if (auto* action = qobject_cast<QAction*>(object)) {
        auto* menu = qobject_cast<QMenu*>(action->parent());
        return menu ? menu->parentWidget() : nullptr;
    }
    return qobject_cast<QWidget*>(object);
}

QSet<QMenu*> menusShown()
{
    QSet<QMenu*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(window); menu && menu->isVisible())
            shown.insert(menu);
    }
    return shown;
}

// Asks `widget` for its context menu as the keyboard's Menu key does, at its row `row` when it
// is an item view; the menu it opens, if any. Only the widget is asked, not those around it.
QMenu* openContextMenu(QWidget* widget, int row)
{
    QPoint at = widget->rect().center();
    QWidget* target = widget;
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        const QModelIndex index = view->model() ? view->model()->index(row, 0) : QModelIndex();
        if (!index.isValid())
            return nullptr;
        at = view->visualRect(index).center();
        target = view->viewport();
    }
    const QSet<QMenu*> before = menusShown();
    if (widget->contextMenuPolicy() == Qt::CustomContextMenu) {
        Q_EMIT widget->customContextMenuRequested(at);
    } else if (widget->contextMenuPolicy() == Qt::DefaultContextMenu) {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
        if (target != widget)
            QCoreApplication::sendEvent(target, &event);
        else
            static_cast<QObject*>(widget)->event(&event);
    }
    for (QMenu* menu : menusShown()) {
        if (!before.contains(menu))
            return menu;
    }
    return nullptr;
}

void closeMenus()
{
    for (QMenu* menu : menusShown())
        menu->close();
}

// The action at `path` in `menu` and its submenus.
QAction* actionAt(QMenu* menu, const QStringList& path)
{
    for (qsizetype depth = 0; menu && depth < path.size(); ++depth) {
        QAction* found = nullptr;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->text() == path[depth])
                found = action;
        }
        if (!found || depth + 1 == path.size())
            return found;
        menu = found->menu();
    }
    return nullptr;
}

// The actions of `menu` and its submenus a user can choose, by their paths of texts.
void actionPaths(QMenu* menu, const QStringList& above, QList<QStringList>& paths)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isEnabled() || !action->isVisible())
            continue;
        const QStringList path = QStringList(above) << action->text();
        if (action->menu())
            actionPaths(action->menu(), path, paths);
        else
            paths.append(path);
    }
}

// The text fields' own edit menus, the spin boxes' and the scroll bars' write nothing (and the
// latter two run a loop of their own).
bool hasOwnMenuOnly(QWidget* widget)
{
    return qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget)
        || qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)
        || qobject_cast<QAbstractSlider*>(widget);
}

// The control is shown in `root` and takes a press.
bool pressable(const Control& control, QWidget* root)
{
    QObject* object = control.object;
    QWidget* holder = holderOf(object);
    if (!holder || !holder->isVisibleTo(root))
        return false;
    if (!control.menuPath.isEmpty()) {
        QAction* action = actionAt(openContextMenu(holder, control.row), control.menuPath);
        const bool enabled = action && action->isEnabled();
        closeMenus();
        return enabled && holder->isEnabled();
    }
    if (auto* action = qobject_cast<QAction*>(object))
        return action->isEnabled() && !action->isSeparator();
    if (auto* field = qobject_cast<QLineEdit*>(object))
        return field->isEnabled() && !field->isReadOnly();
    return holder->isEnabled();
}

// The controls a user can press in `root`, in a fixed order: buttons, the actions of its menus
// (those it holds and those built when a context menu opens) and the one-line fields that take
// Return.
QList<Control> controlsOf(QWidget* root)
{
    QList<Control> found;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (pressable({ {}, button, {} }, root))
            found.append({ QStringLiteral("button %1 \"%2\"")
                               .arg(placeOf(button, root),
                                   button->accessibleName().isEmpty() ? button->text()
                                                                      : button->accessibleName()),
                button, placeOf(button, root) });
    }
    const QList<QMenu*> held = root->findChildren<QMenu*>();
    for (QMenu* menu : held) {
        for (QAction* action : menu->actions()) {
            if (action->isEnabled() && !action->isSeparator())
                found.append({ QStringLiteral("menu action %1 \"%2\"")
                                   .arg(placeOf(action, root), action->text()),
                    action, placeOf(action, root) });
        }
    }
    // Menus built when they open, each asked of the widget that builds it; a menu the view
    // holds is walked above.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root) || hasOwnMenuOnly(widget)
            || widget->contextMenuPolicy() == Qt::NoContextMenu
            || widget->contextMenuPolicy() == Qt::PreventContextMenu)
            continue;
        auto* view = qobject_cast<QAbstractItemView*>(widget);
        const int rows = view && view->model() ? view->model()->rowCount() : 1;
        for (int row = 0; row < rows; ++row) {
            QMenu* menu = openContextMenu(widget, view ? row : -1);
            QList<QStringList> paths;
            if (menu && !held.contains(menu))
                actionPaths(menu, {}, paths);
            closeMenus();
            for (const QStringList& path : paths)
                found.append({ QStringLiteral("context menu action %1 row %2 \"%3\"")
                                   .arg(placeOf(widget, root))
                                   .arg(row)
                                   .arg(path.join(QLatin1String(" > "))),
                    widget, placeOf(widget, root), path, view ? row : -1, widget->metaObject() });
        }
    }
    for (QLineEdit* field : root->findChildren<QLineEdit*>()) {
        if (pressable({ {}, field, {} }, root))
            found.append({ QStringLiteral("field %1 \"%2\"")
                               .arg(placeOf(field, root), field->placeholderText()),
                field, placeOf(field, root) });
    }
    return found;
}

// The control `control` was, as `root` shows it now: the same object, or one built anew in its
// place for the same thing; none when the view shows it no more.
std::optional<Control> nowShown(const Control& control, QWidget* root)
{
    if (control.object && holderOf(control.object) && holderOf(control.object)->isVisibleTo(root))
        return control;
    if (control.place.isEmpty())
        return std::nullopt;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const bool sameKind = control.menuPath.isEmpty()
            ? bool(qobject_cast<QAbstractButton*>(widget))
            : widget->metaObject() == control.opener;
        if (sameKind && widget->isVisibleTo(root) && placeOf(widget, root) == control.place) {
            Control again = control;
            again.object = widget;
            return again;
        }
    }
    return std::nullopt;
}

QList<VorixSheet*> openSheets()
{
    QList<VorixSheet*> sheets;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* sheet = qobject_cast<VorixSheet*>(window); sheet && sheet->isVisible())
            sheets.append(sheet);
    }
    return sheets;
}

// Writes into the multi-line fields of `root`: a text already there is changed. A view's
// multi-line field is sent by a button beside it (Return starts a new line).
void fillTexts(QWidget* root)
{
    for (QPlainTextEdit* field : root->findChildren<QPlainTextEdit*>()) {
        if (field->isVisibleTo(root) && field->isEnabled() && !field->isReadOnly())
            field->setPlainText(field->toPlainText() + QStringLiteral(" Water the plants"));
    }
    for (QTextEdit* field : root->findChildren<QTextEdit*>()) {
        if (field->isVisibleTo(root) && field->isEnabled() && !field->isReadOnly())
            field->setPlainText(field->toPlainText() + QStringLiteral(" Water the plants"));
    }
}

// Fills what a form needs to be saved: empty fields get a text, a text already there is changed.
void fill(QWidget* form)
{
    for (QLineEdit* field : form->findChildren<QLineEdit*>()) {
        if (field->isVisibleTo(form) && field->isEnabled() && !field->isReadOnly()
            && field->text().isEmpty())
            QTest::keyClicks(field, QStringLiteral("Water_the_plants"));
    }
    fillTexts(form);
}

// Every route the module view shows: each kind with each value it carries. Settings have views
// of their own, outside the module view.
QList<AppRoute> moduleRoutes()
{
    using Kind = AppRoute::Kind;
    QList<AppRoute> routes;
    for (int kind = 0; kind <= int(Kind::browserTools); ++kind) {
        switch (Kind(kind)) {
        case Kind::dashboard:
            routes << AppRoute::dashboard();
            break;
        case Kind::workingMemory:
            for (const WorkingMemoryTab tab : { WorkingMemoryTab::all, WorkingMemoryTab::active,
                     WorkingMemoryTab::overdue, WorkingMemoryTab::completed })
                routes << AppRoute::workingMemory(tab);
            break;
        case Kind::toolkit:
            for (const ToolkitTab tab : { ToolkitTab::tools, ToolkitTab::skills, ToolkitTab::mcp })
                routes << AppRoute::toolkit(tab);
            break;
        case Kind::usage:
            for (const UsageMode mode :
                { UsageMode::default_, UsageMode::fullPage, UsageMode::limitReached })
                routes << AppRoute::usage(mode);
            break;
        case Kind::settings:
            break;
        case Kind::knowledge:
            routes << AppRoute::knowledge();
            break;
        case Kind::vault:
            routes << AppRoute::vault();
            break;
        case Kind::heartbeat:
            routes << AppRoute::heartbeat();
            break;
        case Kind::localExecutor:
            routes << AppRoute::localExecutor();
            break;
        case Kind::browserTools:
            routes << AppRoute::browserTools();
            break;
        }
    }
    return routes;
}

// What tells a control apart in one view, so a press is known to have shown it.
QString keyOf(const Control& control)
{
    return QString::number(quintptr(control.object.data())) + u'/' + QString::number(control.row)
        + u'/' + control.menuPath.join(u'/');
}

class WritesOncePerAction : public ::testing::Test
{
protected:
    VorixTest::TestBackend backend;
    WriteGate gate;
    NoBrowser browser;

    void SetUp() override
    {
        ShellModules::registerAll();
        for (const char* scheme : { "http", "https", "mailto" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
        const auto answer = [this](const char* path, const char* json) {
            backend.route("GET", path, BackendReply::json(json));
        };
        answer("/api/agent/working-memory", R"({"items":[
            {"id":"t1","content":"Ship the notes","kind":"task","pinned_at":"2026-01-01T00:00:00Z",
             "metadata":{"type":"task","title":"Ship the notes","status":"active",
              "subtasks":[{"id":"a","title":"Draft","status":"active"}]}},
            {"id":"n1","content":"The staging host is build-3","pinned_at":"2026-01-01T00:00:00Z"}]})");
        answer("/api/agent/skills", R"({"skills":[{"name":"Travel planner","description":"Trips",
            "instructions":"Compare three options.","enabled":true,"priority":1}]})");
        answer("/api/devices/tools-summary", R"({"server_tools":[{"name":"web_search"}],
            "device_tools":[{"name":"local.fs.read","device_id":"d1"}],
            "devices":[{"device_id":"d1","device_name":"Workstation","ws_connected":true}]})");
        answer("/api/credits/balance", R"({"available":10})");
        // A cap in dollars: the usage view shows the spending cap's controls.
        answer("/api/credits/spending-cap",
            R"({"alert_threshold":0.8,"hard_stop":false,"monthly_limit_usd":25})");
        answer("/api/credits/config", "{}");
        answer("/api/heartbeat/summary", R"({"status":"quiet"})");
        answer("/api/heartbeat/tasks", R"({"tasks":[]})");
        answer("/api/agent/sessions/count", R"({"count":1})");
        answer("/health", R"({"status":"ok"})");
        answer("/api/cron/jobs", R"({"items":[{"job_id":"j1","name":"Digest","prompt":"Summarise",
            "enabled":true,"interval_seconds":3600}]})");
        answer("/api/attention/feed", R"({"items":[{"feed_id":"f1","source_id":"s1",
            "title":"Lunch?","interaction_type":"confirm"}],"pending_count":1})");
        answer("/api/tool-providers/mcp/servers", R"({"servers":[{"server_id":"files",
            "display_name":"files","transport":"stdio","command_or_url":"/usr/bin/files",
            "enabled":true,"live_state":{"state":"connected","tool_count":3}}]})");
        answer("/api/vault/health", R"({"status":"ok"})");
        answer("/api/vault/settings", "{}");
        answer("/api/vault/audit/me", R"({"items":[]})");
        answer(
            "/api/vault/credentials", R"([{"id":"c1","service":"github.com","username":"dev"}])");
        for (const char* method : { "POST", "PUT", "PATCH", "DELETE" })
            backend.routePrefix(
                method, "/", [this](const RecordedRequest&) { return gate.pass(); });
    }

    void TearDown() override
    {
        gate.setOpen(true);
        for (const char* scheme : { "http", "https", "mailto" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        for (VorixSheet* sheet : openSheets())
            sheet->close();
    }

    std::unique_ptr<RightPanelController> controller()
    {
        const QUrl url = backend.baseUrl();
        auto provider = std::make_shared<GeneratedRightPanelDataProvider>(
            Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("t")),
            Vorix::VorixURLSessionAPI(url, QStringLiteral("t")));
        auto panel = std::make_unique<RightPanelController>(
            provider, nullptr, RightPanelSnapshot::placeholder());
        QCoro::waitFor(panel->refresh(false));
        return panel;
    }

    int writes() const
    {
        int count = 0;
        for (const RecordedRequest& request : backend.requests())
            count += isWrite(request);
        return count;
    }

    // The tool providers and the vault of the latest pane, read from the backend.
    std::unique_ptr<ToolProvidersController> toolProviders;
    std::unique_ptr<VaultManagementController> vault;

    // What the user sees of `route`, fed by `panel` as the shell feeds it, with tool providers
    // and a vault of its own.
    std::unique_ptr<ModulesPane> paneFor(RightPanelController* panel, const AppRoute& route)
    {
        const Vorix::VorixURLSessionAPI api(backend.baseUrl(), QStringLiteral("t"));
        toolProviders = std::make_unique<ToolProvidersController>(
            std::make_shared<LiveToolProvidersServices>(api));
        vault = std::make_unique<VaultManagementController>(
            std::make_shared<LiveVaultManagementProvider>(api), backend.baseUrl().toString(),
            QStringLiteral("a"));
        QCoro::waitFor(toolProviders->refresh());
        QCoro::waitFor(vault->refresh());
        ModulesPane::Sources sources;
        sources.rightPanel = panel;
        sources.toolProviders = toolProviders.get();
        sources.vault = vault.get();
        auto pane = std::make_unique<ModulesPane>(
            sources, RightPanelActions::forControllers(panel, nullptr), route);
        pane->resize(420, 1400);
        pane->show();
        pane->refresh();
        return pane;
    }

    // The requests a refresh of `panel` sends, all taken in: what the presses before it sent
    // went out first.
    void settle(RightPanelController* panel)
    {
        const qsizetype reads = backend.requests("/api/cron/jobs").size();
        QCoro::waitFor(panel->refresh(true));
        ASSERT_TRUE(
            heldEventually([&] { return backend.requests("/api/cron/jobs").size() > reads; }));
    }
};

// What a press changed, laid out and shown: the module's update and the showing of new rows wait
// for the event loop's next turn.
void shown(ModulesPane* pane)
{
    pane->refresh();
    QCoreApplication::processEvents();
}

struct Press
{
    // Presses the control (or the Return key in it) once.
    static void once(const Control& control)
    {
        QObject* object = control.object;
        if (!control.menuPath.isEmpty()) {
            auto* widget = qobject_cast<QWidget*>(object);
            QAction* action = widget
                ? actionAt(openContextMenu(widget, control.row), control.menuPath)
                : nullptr;
            if (action && action->isEnabled())
                action->trigger();
            closeMenus();
        } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            button->click();
        } else if (auto* action = qobject_cast<QAction*>(object)) {
            action->trigger();
        } else if (auto* field = qobject_cast<QLineEdit*>(object)) {
            if (field->text().isEmpty())
                QTest::keyClicks(field, QStringLiteral("Water the plants"));
            QTest::keyClick(field, Qt::Key_Return);
        }
    }
};

} // namespace writesOnce

using namespace writesOnce;

TEST_F(WritesOncePerAction, EveryControlOfTheViewsSendsOneWritePerPress)
{
    const QList<AppRoute> routes = moduleRoutes();
    QStringList savedFrom;
    QStringList wroteFrom;
    // The controls of each route walked: a route whose view shows the same ones is not walked
    // again.
    QSet<QStringList> walked;
    for (qsizetype routeIndex = 0; routeIndex < routes.size(); ++routeIndex) {
        const AppRoute& route = routes[routeIndex];
        // Each control is reached by a path of presses from a fresh view: a control that shows
        // more (a disclosure, a tab) has what it showed walked too, one level down. The view's
        // multi-line fields hold a text, so what sends them is live.
        QList<QList<qsizetype>> paths;
        {
            auto panel = controller();
            auto pane = paneFor(panel.get(), route);
            fillTexts(pane.get());
            QStringList shown;
            for (const Control& control : controlsOf(pane.get()))
                shown << control.what;
            if (walked.contains(shown))
                continue;
            walked.insert(shown);
            for (qsizetype index = 0; index < shown.size(); ++index)
                paths.append(QList<qsizetype> { index });
        }
        for (qsizetype next = 0; next < paths.size(); ++next) {
            const QList<qsizetype> path = paths[next];
            gate.setOpen(false);
            auto panel = controller();
            auto pane = paneFor(panel.get(), route);
            fillTexts(pane.get());
            QList<Control> controls = controlsOf(pane.get());
            std::string where
                = "route " + route.routeID().toStdString() + " " + std::to_string(routeIndex) + ":";
            for (qsizetype step = 0; step + 1 < path.size(); ++step) {
                where += " " + controls.value(path[step]).what.toStdString() + " then";
                Press::once(controls.value(path[step]));
                shown(pane.get());
                controls = controlsOf(pane.get());
            }
            if (path.last() >= controls.size())
                continue;
            const Control control = controls[path.last()];
            where += " " + control.what.toStdString();
            QSet<QString> shownBefore;
            for (const Control& shown : controls)
                shownBefore.insert(keyOf(shown));
            const int before = writes();
            const QList<VorixSheet*> sheetsBefore = openSheets();

            Press::once(control);
            QPointer<VorixSheet> sheet;
            for (VorixSheet* candidate : openSheets()) {
                if (!sheetsBefore.contains(candidate))
                    sheet = candidate;
            }
            QPointer<QAbstractButton> save;
            QList<Control> shownAfter;
            if (sheet) {
                // A form: filled in, then Save pressed twice and Return twice.
                fill(sheet);
                save = sheet->saveButton();
                if (!save) {
                    for (auto* button : sheet->findChildren<VorixPrimaryButton*>())
                        if (button->isDestructive())
                            save = button;
                }
                if (save) {
                    save->click();
                    if (save)
                        save->click();
                    if (sheet)
                        QTest::keyClick(sheet, Qt::Key_Return);
                    if (sheet)
                        QTest::keyClick(sheet, Qt::Key_Return);
                }
            } else {
                shown(pane.get());
                shownAfter = controlsOf(pane.get());
                if (control.object)
                    Press::once(control);
            }
            settle(panel.get());
            const int sent = writes() - before;
            EXPECT_LE(sent, 1) << where;
            // What a press that wrote nothing showed is walked next.
            if (sent == 0 && path.size() < 2) {
                for (qsizetype index = 0; index < shownAfter.size(); ++index) {
                    if (!shownBefore.contains(keyOf(shownAfter[index])))
                        paths.append(QList<qsizetype>(path) << index);
                }
            }
            // The control that started a write shows that it is busy while the write is held:
            // it takes no press (and says so to assistive tools, which read the same state).
            if (sent == 1 && !sheet) {
                wroteFrom << control.what;
                const std::optional<Control> now = nowShown(control, pane.get());
                EXPECT_FALSE(now && pressable(*now, pane.get())) << where << ": busy while held";
            }
            // A form that waits for the backend says so: its Save takes no press meanwhile.
            const bool formWaits = sent == 1 && sheet && save && sheet->isVisible();
            if (formWaits) {
                EXPECT_FALSE(save->isEnabled()) << where << ": save shows busy while held";
                savedFrom << QString::fromLatin1(sheet->metaObject()->className());
            }

            // The write ends (a form's is refused); what it sent stays one request. A second
            // write to the same resource would wait for the first one's answer and go out as it
            // arrives, before what follows that answer (the error shown, the reads again).
            gate.setOpen(true, formWaits ? 400 : 200);
            ASSERT_TRUE(heldEventually([&] { return gate.held() == 0; })) << where;
            if (formWaits) {
                // Refused: the form stays with what was typed, says why, and can be saved again
                // (once what it does not keep, a password, is typed again).
                ASSERT_TRUE(heldEventually([&] { return sheet && sheet->error().has_value(); }))
                    << where;
                fill(sheet);
                EXPECT_TRUE(save && save->isEnabled()) << where << ": save live again";
            } else if (sent == 1 && !sheet) {
                // Ended: the control takes a press again (when the view still shows it, with a
                // text again where the write took it), with no other refresh needed.
                EXPECT_TRUE(heldEventually([&] {
                    shown(pane.get());
                    fillTexts(pane.get());
                    const std::optional<Control> now = nowShown(control, pane.get());
                    return !panel->isLoading() && (!now || pressable(*now, pane.get()));
                })) << where
                    << ": live again";
            }
            settle(panel.get());
            EXPECT_LE(writes() - before, 1) << where;

            for (VorixSheet* open : openSheets())
                open->close();
            closeMenus();
            pane.reset();
            panel.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The walk reached the forms that stay open until the backend took them.
    for (const char* form : { "CronJobEditorSheet", "SkillEditorSheet", "WorkingMemoryEditSheet",
             "MCPServerEditSheet", "VaultEnrollmentSheet" })
        EXPECT_TRUE(savedFrom.contains(QLatin1String(form))) << form << " not reached";
    // ... and the controls that write at a press: the spending cap's, the feedback's, and the
    // actions of the menus built when they open.
    const QString wrote = wroteFrom.join(QLatin1Char('\n'));
    for (const char* control :
        { "usageThreshold-", "usageHardStop", "usageUnlock", "feedbackSend", "context menu" })
        EXPECT_TRUE(wrote.contains(QLatin1String(control))) << control << " not reached";
}

// The working memory panel is built anew (a language change) while a pin is held at the backend:
// the new pin field is busy until the pin ended, so the text goes out once; once the backend
// took it the field is empty, once it refused it the text is there to be pinned again.
TEST_F(WritesOncePerAction, APinOnItsWayWhileThePanelIsBuiltAnewGoesOutOnce)
{
    for (const int answer : { 200, 400 }) {
        const std::string where = "answered " + std::to_string(answer);
        gate.setOpen(false);
        auto panel = controller();
        auto pane = paneFor(panel.get(), AppRoute::workingMemory(WorkingMemoryTab::all));
        const auto pinField = [&]() -> VorixSearchField* {
            for (auto* field :
                pane->findChildren<VorixSearchField*>(WorkingMemoryPanel::pinFieldName())) {
                if (field->isVisibleTo(pane.get()))
                    return field;
            }
            return nullptr;
        };
        QPointer<VorixSearchField> field = pinField();
        ASSERT_TRUE(field) << where;
        const int before = writes();
        QTest::keyClicks(field->lineEdit(), QStringLiteral("Buy oat milk"));
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(heldEventually([&] { return gate.held() == 1; })) << where;

        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(pane->modulesView(), &change);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        shown(pane.get());
        ASSERT_TRUE(heldEventually([&] { return !field && pinField(); }))
            << where << ": the panel was built anew";
        const QPointer<VorixSearchField> again = pinField();
        const QPointer<VorixSecondaryButton> pinButton
            = again->parentWidget()->findChild<VorixSecondaryButton*>();
        ASSERT_TRUE(pinButton) << where;
        EXPECT_FALSE(pinButton->isEnabled()) << where << ": busy while the pin is held";
        if (again->text().isEmpty())
            QTest::keyClicks(again->lineEdit(), QStringLiteral("Buy oat milk"));
        QTest::keyClick(again->lineEdit(), Qt::Key_Return);
        pinButton->click();

        gate.setOpen(true, answer);
        ASSERT_TRUE(heldEventually([&] {
            return gate.held() == 0 && !panel->isLoading() && pinButton && pinButton->isEnabled();
        })) << where;
        settle(panel.get());
        EXPECT_EQ(writes() - before, 1) << where;
        ASSERT_TRUE(again) << where;
        EXPECT_EQ(again->text(), answer == 200 ? QString() : QStringLiteral("Buy oat milk"))
            << where;
        EXPECT_FALSE(again->lineEdit()->isReadOnly()) << where;
        pane.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A pin held at the backend while the user opens another module and comes back: once the backend
// took it the pin field built again is empty, once it refused it the text is there to be pinned
// again, though no pin field was shown when the answer came.
TEST_F(WritesOncePerAction, APinThatEndsWhileAnotherModuleIsOpenEndsInThePinFieldBuiltAgain)
{
    for (const int answer : { 200, 400 }) {
        const std::string where = "answered " + std::to_string(answer);
        gate.setOpen(false);
        auto panel = controller();
        const AppRoute workingMemory = AppRoute::workingMemory(WorkingMemoryTab::all);
        auto pane = paneFor(panel.get(), workingMemory);
        const auto pinField = [&]() -> VorixSearchField* {
            for (auto* field :
                pane->findChildren<VorixSearchField*>(WorkingMemoryPanel::pinFieldName())) {
                if (field->isVisibleTo(pane.get()))
                    return field;
            }
            return nullptr;
        };
        ASSERT_TRUE(pinField()) << where;
        const int before = writes();
        QTest::keyClicks(pinField()->lineEdit(), QStringLiteral("Buy oat milk"));
        QTest::keyClick(pinField()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(heldEventually([&] { return gate.held() == 1; })) << where;

        pane->setRoute(AppRoute::dashboard());
        shown(pane.get());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(pinField()) << where;
        gate.setOpen(true, answer);
        ASSERT_TRUE(heldEventually([&] {
            return gate.held() == 0 && !panel->isLoading()
                && panel->snapshot().writesOnTheirWay.isEmpty();
        })) << where;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        pane->setRoute(workingMemory);
        shown(pane.get());
        ASSERT_TRUE(heldEventually([&] { return pinField() != nullptr; })) << where;
        EXPECT_EQ(pinField()->text(), answer == 200 ? QString() : QStringLiteral("Buy oat milk"))
            << where;
        EXPECT_FALSE(pinField()->lineEdit()->isReadOnly()) << where;
        settle(panel.get());
        EXPECT_EQ(writes() - before, 1) << where;
        pane.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The dashboard is built anew (a language change) while a feedback is held at the backend: the
// new card's Send is busy until that feedback ended, so it goes out once.
TEST_F(WritesOncePerAction, AFeedbackOnItsWayWhileTheDashboardIsBuiltAnewGoesOutOnce)
{
    gate.setOpen(false);
    auto panel = controller();
    auto pane = paneFor(panel.get(), AppRoute::dashboard());
    const auto send = [&]() -> QAbstractButton* {
        for (auto* button : pane->findChildren<QAbstractButton*>(QStringLiteral("feedbackSend"))) {
            if (button->isVisibleTo(pane.get()))
                return button;
        }
        return nullptr;
    };
    QPointer<QAbstractButton> first = send();
    ASSERT_TRUE(first);
    const int before = writes();
    fillTexts(pane.get());
    first->click();
    ASSERT_TRUE(heldEventually([&] { return gate.held() == 1; }));

    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(pane->modulesView(), &change);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shown(pane.get());
    ASSERT_TRUE(heldEventually([&] { return !first && send(); })) << "the card was built anew";
    const QPointer<QAbstractButton> again = send();
    fillTexts(pane.get());
    shown(pane.get());
    EXPECT_FALSE(again->isEnabled()) << "busy while the feedback is held";
    again->click();

    gate.setOpen(true);
    ASSERT_TRUE(heldEventually([&] {
        return gate.held() == 0 && !panel->isLoading()
            && panel->snapshot().writesOnTheirWay.isEmpty() && again && again->isEnabled();
    })) << "live again once it ended";
    settle(panel.get());
    EXPECT_EQ(writes() - before, 1);
}

#include "WritesOncePerActionTest.moc"
