// Every failure the window shows is told in plain words and read whole, in every language: with
// every request answered 500 and a body holding a marker, each view that shows a failure (the
// right panel, its actions, the tool providers, the vault, the chat, and every section of the
// settings page) shows the explanation in full, and nothing on screen (a label, a tooltip, an
// accessible name or description) holds the body, the marker or the name of an error type.
//
// The views are those of every controller of the window that publishes a failure: a controller
// with a failure to show and no view here fails the test until one is added.
#include "App/LanguageChangeRelay.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Settings/HeartbeatSettingsController.h"
#include "Core/Settings/SpendingCapController.h"
#include "Core/Settings/UserPreferencesController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/MCP/ToolProvidersPane.h"
#include "VorixUI/Settings/SettingsContentView.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/LaidOutFit.h"
#include "support/Screenshot.h"
#include "support/TextsOnScreen.h"
#include "SignedInTestShell.h"

#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QMetaMethod>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>

namespace failureWords {

using VorixL10n::Key;
using VorixTest::BackendReply;
using VorixTest::RecordedRequest;
using VorixTest::SignedInTestShell;

// Shaped as the backend's error codes are ("wm_item_not_found"), so a code passed on as it came
// is caught too.
constexpr const char* failureMarker = "marker_7q4z_not_found";

// What no text on screen may hold: the body's marker and words, and the names of error types.
const char* const failureTells[] = { failureMarker, "injected failure", "unexpectedAuthResponse",
    "VorixAPIError", "ClientError", "NetworkError", "RedirectError", "HTTP 500", "{\"" };

using VorixTest::labelText;

// The visible labels that hold `explanation`.
QList<QLabel*> labelsHolding(const QString& explanation)
{
    QList<QLabel*> found;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisibleTo(window) && labelText(label).contains(explanation))
                found << label;
    }
    return found;
}

// Why `label` is not read whole, if it is not: cut in its width or height, or by what holds it
// (short of a scroll area, which the user scrolls).
QStringList cutFaults(QLabel* label)
{
    QStringList faults;
    QString text = labelText(label);
    // Named by where it stands: the nearest named widget holding it.
    for (QWidget* up = label; up; up = up->parentWidget())
        if (!up->objectName().isEmpty()) {
            text += QStringLiteral("\" (in %1").arg(up->objectName());
            text.chop(0);
            break;
        }
    for (QWidget* inner = label; inner->parentWidget() && !inner->isWindow();
         inner = inner->parentWidget()) {
        QWidget* holder = inner->parentWidget();
        if (qobject_cast<QAbstractScrollArea*>(holder->parentWidget())
            && holder->objectName() == QLatin1String("qt_scrollarea_viewport"))
            break;
        if (!holder->rect().contains(inner->geometry()))
            faults << QStringLiteral("\"%1\" is cut by the %2 that holds it")
                          .arg(text, QString::fromLatin1(holder->metaObject()->className()));
    }
    if (label->wordWrap() && label->height() < label->heightForWidth(label->width()))
        faults << QStringLiteral("\"%1\" gets %2 of the %3 pixels it needs at %4 wide")
                      .arg(text)
                      .arg(label->height())
                      .arg(label->heightForWidth(label->width()))
                      .arg(label->width());
    if (!label->wordWrap() && label->width() < label->sizeHint().width())
        faults << QStringLiteral("\"%1\" gets %2 of its %3 pixels")
                      .arg(text)
                      .arg(label->width())
                      .arg(label->sizeHint().width());
    for (const QString& misfit : VorixTest::laidOutMisfits(label))
        faults << misfit;
    return faults;
}

// One view that shows a failure: which controller's failure it is, how it is opened, how the
// failure is made, and the words of the failed action before the reason, if any.
struct ShownFailure
{
    const char* name;
    const char* controller;
    std::function<void()> open;
    std::function<void(const ShellControllers&)> fail;
    std::optional<Key> action = std::nullopt;
};

// Controllers that publish a failure no view shows, and why.
const char* const failuresNotShown[] = {
    // The options' lists only disable the pickers until they load.
    "AvailableOptionsController",
};

} // namespace failureWords

using namespace failureWords;

class FailureWordsTest : public ::testing::Test
{
protected:
    void SetUp() override { ShellModules::registerAll(); }
    void TearDown() override { LocaleSetting::instance().followSystem(); }

    LanguageChangeRelay relay;
};

TEST_F(FailureWordsTest, EveryShownFailureIsPlainAndWholeInEveryLanguage)
{
    SignedInTestShell shell(
        { .width = 1600, .panelsFromBackend = true, .settingsFromBackend = true });
    std::unique_ptr<ToolProvidersPane> providers;
    const auto refused = [](const RecordedRequest&) {
        return BackendReply::json(
            QStringLiteral(R"({"code":"%1","detail":"%1 injected failure","type":"VorixAPIError"})")
                .arg(QLatin1String(failureMarker))
                .toUtf8(),
            500);
    };
    for (const QByteArray method : { "GET", "POST", "PUT", "PATCH", "DELETE" })
        shell.backend.routePrefix(method, "/", refused);
    const QByteArray sessions = "/api/agent/sessions";
    shell.backend.route("GET", sessions, refused);
    shell.backend.routePrefix("PATCH", sessions + "/", refused);
    shell.backend.route("POST", "/api/agent/message-stream", refused);
    shell.backend.route("POST", "/api/agent/message", refused);

    const auto settings = [&](SettingsCategory category) {
        return [&shell, category] { shell.navigate(AppRoute::settings(category)); };
    };
    const auto dashboard = [&] { shell.navigate(AppRoute::dashboard()); };
    const auto firstSession = [](const ShellControllers& c) {
        return c.chat->sessionListStore()->sessions().first().id;
    };
    const ShownFailure views[] = {
        { "right-panel-load", "RightPanelController", dashboard,
            [](const ShellControllers& c) { QCoro::waitFor(c.rightPanel->refresh(false)); } },
        { "right-panel-action", "RightPanelController", dashboard,
            [](const ShellControllers& c) { QCoro::waitFor(c.rightPanel->unlockSpendingCap()); },
            Key::rightPanelFailedUnlock },
        { "tool-providers", "ToolProvidersController",
            [&] {
                providers
                    = std::make_unique<ToolProvidersPane>(shell.shell->controllers().toolProviders);
                providers->resize(480, 640);
                providers->show();
            },
            [](const ShellControllers& c) { QCoro::waitFor(c.toolProviders->refresh()); } },
        { "vault", "VaultManagementController", [&] { shell.navigate(AppRoute::vault()); },
            [](const ShellControllers& c) { QCoro::waitFor(c.vault->refresh()); } },
        { "chat-load", "ChatController", dashboard,
            [](const ShellControllers& c) { QCoro::waitFor(c.chat->reloadSessionList(false)); } },
        { "chat-rename", "ChatController", dashboard,
            [&](const ShellControllers& c) {
                QCoro::waitFor(c.chat->renameSession(firstSession(c), QStringLiteral("Renamed")));
            },
            Key::chatFailedRename },
        { "chat-send", "ChatController", dashboard,
            [&](const ShellControllers& c) {
                QCoro::waitFor(c.chat->send(QStringLiteral("hello"), {}, firstSession(c)));
            } },
        { "settings-heartbeat-load", "HeartbeatSettingsController",
            settings(SettingsCategory::heartbeatMonitoring),
            [](const ShellControllers& c) { QCoro::waitFor(c.heartbeat->load()); } },
        { "settings-heartbeat-switch", "HeartbeatSettingsController",
            settings(SettingsCategory::heartbeatMonitoring),
            [](const ShellControllers& c) { QCoro::waitFor(c.heartbeat->setEnabled(false)); } },
        { "settings-models-preferences", "UserPreferencesController",
            settings(SettingsCategory::modelsServices),
            [](const ShellControllers& c) {
                QCoro::waitFor(c.preferences->setDefaultDispatchMode(QStringLiteral("fixed")));
            } },
        { "settings-language-preferences", "UserPreferencesController",
            settings(SettingsCategory::language),
            [](const ShellControllers& c) {
                QCoro::waitFor(c.preferences->setPersonaMode(QStringLiteral("default")));
            } },
        { "settings-spending-cap", "SpendingCapController",
            settings(SettingsCategory::modelsServices),
            [](const ShellControllers& c) { QCoro::waitFor(c.spendingCap->save(10)); } },
        { "settings-devices", "DevicesController", settings(SettingsCategory::devices),
            [](const ShellControllers& c) { QCoro::waitFor(c.devices->refresh()); } },
    };

    // Every controller of the window that publishes a failure has a view here.
    QSet<QString> covered;
    for (const ShownFailure& view : views)
        covered.insert(QString::fromLatin1(view.controller));
    for (const char* name : failuresNotShown)
        covered.insert(QString::fromLatin1(name));
    for (QObject* controller : shell.shell->controllers().owned()) {
        if (!controller || controller->metaObject()->indexOfSignal("lastErrorChanged()") < 0)
            continue;
        EXPECT_TRUE(covered.contains(QString::fromLatin1(controller->metaObject()->className())))
            << controller->metaObject()->className() << " shows failures no view here checks";
    }

    const auto& locales = VorixL10n::allLocales();
    for (const ShownFailure& view : views) {
        SCOPED_TRACE(view.name);
        LocaleSetting::instance().setLocale(VorixLocale::enUS);
        view.open();
        view.fail(shell.shell->controllers());
        shell.settle();
        // A chat failure is over once a later load of the session is answered (the live events'
        // reconnect loads it): then it is no longer shown, in any language.
        const auto over = [&] {
            return std::string_view(view.name).starts_with("chat")
                && !shell.shell->controllers().chat->activeTranscript()->lastError();
        };
        bool seen = false;
        for (const VorixLocale locale : locales) {
            SCOPED_TRACE(int(locale));
            LocaleSetting::instance().setLocale(locale);
            shell.settle();
            const QString reason = VorixL10n::text(Key::errorServer, locale);
            const QString explanation = view.action
                ? VorixL10n::text(*view.action, locale, { { u"reason", reason } })
                : reason;
            if (!QTest::qWaitFor(
                    [&] { return !labelsHolding(explanation).isEmpty() || over(); }, 60000)
                || labelsHolding(explanation).isEmpty())
                break;
            seen = true;
            for (const QString& text : VorixTest::textsOnScreen())
                for (const char* tell : failureTells)
                    EXPECT_FALSE(text.contains(QLatin1String(tell)))
                        << "\"" << text.toStdString() << "\" holds " << tell;
            // Once its layout has followed the new text.
            for (QLabel* label : labelsHolding(explanation)) {
                (void)QTest::qWaitFor([&] { return cutFaults(label).isEmpty(); }, 10000);
                for (const QString& fault : cutFaults(label))
                    ADD_FAILURE() << fault.toStdString();
            }
            if (locale == locales.front())
                VorixTest::saveScreenshot(
                    shell.shell, QStringLiteral("failure-words-") + view.name);
        }
        // Only a chat failure may be over before it was read (a busy machine).
        EXPECT_TRUE(seen || over()) << "the failure was never shown";
        providers.reset();
    }
}
