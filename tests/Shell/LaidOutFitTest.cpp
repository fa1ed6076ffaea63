// Every module of the right panel fits the narrowest right panel the shell gives it, and the
// modules sheet of the narrowest window, in every language, as it first shows, after its loads
// failed, and with the feedback card's failed send: no control is squeezed below what it needs
// and nothing lies past its parent's margins (see LaidOutFit).
#include "App/LanguageChangeRelay.h"
#include "App/VorixApp.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/DesktopShellLayout.h"
#include "Shell/ShellBreakpoint.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"
#include "VorixUI/RightPanel/AttentionInboxSheet.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/FeedbackCard.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/ModulesSheet.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/LaidOutFit.h"
#include "support/ModuleRoutes.h"
#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using VorixTest::SignedInTestShell;

QString languageOf(VorixLocale locale) { return VorixL10n::toRaw(locale).toString(); }

// Lets `window` lay `column` out wholly: a text that wraps to another height asks its layouts
// again, one level at a time.
void settled(const SignedInTestShell& window, QWidget* column)
{
    EXPECT_TRUE(QTest::qWaitFor([&] {
        window.settle();
        return !VorixTest::layoutsPending(column);
    })) << "a layout never settles";
}

// The shell without its sidebar, made as narrow as the right panel at its narrowest leaves it
// room: the right panel at the least its content needs (the window-proportional width is less).
QWidget* narrowestRightPanel(const SignedInTestShell& window)
{
    auto* column = window.shell->findChild<QWidget*>(QStringLiteral("rightPanelColumn"));
    if (!column)
        return nullptr;
    // The least width follows the module and the language: it is asked again until it holds.
    for (int round = 0; round < 5; ++round) {
        const int least = column->minimumWidth() > 0 ? column->minimumWidth()
                                                     : column->minimumSizeHint().width();
        const int width = std::max(int(ShellBreakpoints::compactBelow),
            int(std::ceil(DesktopShellLayout::minimumChatColumnWidth
                + DesktopShellLayout::rightPanelBorderWidth))
                + least);
        if (window.shell->width() == width && column->isVisible()) {
            settled(window, column);
            break;
        }
        window.shell->resize(width, window.shell->height());
        settled(window, column);
    }
    return column;
}

// Everything that does not fit in every module at the narrowest right panel, in every language.
QStringList misfitsOfEveryModule(const SignedInTestShell& window, const QString& state)
{
    QStringList misfits;
    for (const VorixLocale locale : VorixL10n::allLocales()) {
        LocaleSetting::instance().setLocale(locale);
        for (const AppRoute& route : VorixTest::moduleRoutes()) {
            window.navigate(route);
            QWidget* column = narrowestRightPanel(window);
            if (!column || !column->isVisible()) {
                misfits << QStringLiteral("%1 %2 %3: no right panel shown")
                               .arg(state, languageOf(locale), route.routeID());
                continue;
            }
            misfits << VorixTest::laidOutMisfits(column,
                QStringLiteral("%1 %2 %3 (%4 px)")
                    .arg(state, languageOf(locale), route.routeID())
                    .arg(column->width()));
            if (locale == VorixLocale::hiIN)
                VorixTest::saveScreenshot(
                    column, QStringLiteral("laid-out-%1-%2").arg(state, route.routeID()));
        }
    }
    return misfits;
}

class LaidOutFitTest : public ::testing::Test
{
protected:
    // The application's own style, palette and font: a style measures its controls.
    static void SetUpTestSuite() { VorixApp::applyAppearance(); }
    void SetUp() override { ShellModules::registerAll(); }
    void TearDown() override { LocaleSetting::instance().followSystem(); }
    LanguageChangeRelay relay;
};

SignedInTestShell::Options withoutSidebar(bool fromBackend)
{
    return { .width = 1600, .height = 900, .panelsFromBackend = fromBackend };
}

void hideSidebar(const SignedInTestShell& window)
{
    SidebarState sidebar = window.shell->model()->sidebarState();
    sidebar.isVisible = false;
    window.shell->model()->setSidebarState(sidebar);
    window.settle();
}

// The panel's reads answered with a little of everything; six attention items, so the dashboard
// offers the inbox.
void servePanelLists(VorixTest::TestBackend& backend)
{
    const auto answer = [&backend](const char* path, const QByteArray& json) {
        backend.route("GET", path, VorixTest::BackendReply::json(json));
    };
    answer("/api/agent/working-memory", R"({"items":[]})");
    answer("/api/agent/skills", R"({"skills":[]})");
    answer("/api/devices/tools-summary", R"({"server_tools":[{"name":"web_search"}],
        "device_tools":[],"devices":[]})");
    answer("/api/heartbeat/summary", R"({"status":"quiet"})");
    answer("/api/heartbeat/tasks", R"({"tasks":[],"pulses":[{"run_at":"2026-01-01T00:00:00Z",
        "task_key":"check_in","result":"ok"}]})");
    answer("/api/agent/sessions/count", R"({"count":2})");
    answer("/api/credits/balance", R"({"available":10})");
    answer("/api/credits/spending-cap", R"({"monthly_limit_usd":25})");
    answer("/api/credits/config", "{}");
    answer("/health", R"({"status":"ok"})");
    answer("/api/cron/jobs", R"({"items":[{"job_id":"j1","name":"Digest","prompt":"Summarise",
        "enabled":true,"interval_seconds":3600}]})");
    QByteArrayList items;
    for (int i = 1; i <= 6; ++i) {
        const QByteArray n = QByteArray::number(i);
        items << R"({"feed_id":"f)" + n + R"(","source_id":"s)" + n
                + R"(","title":"Review the draft","interaction_type":"confirm"})";
    }
    answer("/api/attention/feed", R"({"items":[)" + items.join(',') + R"(],"pending_count":6})");
}

// Every optional list of the panel answered far past its cap.
void refuseOptionalLists(VorixTest::TestBackend& backend)
{
    for (const char* path : { "/api/heartbeat/summary", "/api/heartbeat/tasks",
             "/api/agent/sessions/count", "/api/cron/jobs", "/api/attention/feed",
             "/api/credits/balance" })
        backend.route("GET", path,
            VorixTest::BackendReply::endless(R"({"items":[{"id":"x","pad":")",
                QByteArray(64 * 1024, 'x'), qint64(1024) * 1024 * 1024));
}

} // namespace

TEST_F(LaidOutFitTest, EveryModuleFitsTheNarrowestRightPanelInEveryLanguage)
{
    SignedInTestShell window(withoutSidebar(false));
    hideSidebar(window);
    const QStringList misfits = misfitsOfEveryModule(window, QStringLiteral("shown"));
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
}

// Every read answered 500: each module says its load failed, and that fits too.
TEST_F(LaidOutFitTest, EveryModuleFitsAfterItsLoadsFailedInEveryLanguage)
{
    SignedInTestShell window(withoutSidebar(true));
    const auto refused = [](const VorixTest::RecordedRequest&) {
        return VorixTest::BackendReply::json(R"({"detail":"Unavailable"})", 500);
    };
    window.backend.routePrefix("GET", "/", refused);
    hideSidebar(window);
    ShellControllers controllers = window.shell->controllers();
    QCoro::waitFor(controllers.rightPanel->refresh(false));
    QCoro::waitFor(controllers.toolProviders->refresh());
    QCoro::waitFor(controllers.vault->refresh());
    ASSERT_TRUE(controllers.rightPanel->lastError().has_value());
    const QStringList misfits = misfitsOfEveryModule(window, QStringLiteral("failed"));
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
}

// Every optional list refused for its size after it loaded: each card of the dashboard and the
// attention inbox say so under the list, and the lines fit, at the narrowest right panel and the
// inbox's least size, in every language. So does the inbox's line for a list that never loaded.
TEST_F(LaidOutFitTest, ListsRefusedForTheirSizeFitInEveryLanguage)
{
    SignedInTestShell window(withoutSidebar(true));
    servePanelLists(window.backend);
    hideSidebar(window);
    RightPanelController* panel = window.shell->controllers().rightPanel;
    QCoro::waitFor(panel->refresh(false));
    ASSERT_TRUE(panel->snapshot().isLoaded);
    refuseOptionalLists(window.backend);
    QCoro::waitFor(panel->refresh(false));
    // The heartbeat summary holds two parts: its events and its status.
    ASSERT_EQ(panel->snapshot().refusedForSize.size(), 7);
    QStringList misfits = misfitsOfEveryModule(window, QStringLiteral("refused"));

    for (const VorixLocale locale : VorixL10n::allLocales()) {
        const QString language = languageOf(locale);
        SCOPED_TRACE(language.toStdString());
        LocaleSetting::instance().setLocale(locale);
        window.navigate(AppRoute::dashboard());
        QWidget* column = narrowestRightPanel(window);
        ASSERT_TRUE(column && column->isVisible());
        DashboardPanel* dashboard = nullptr;
        for (auto* shown : column->findChildren<DashboardPanel*>()) {
            if (shown->isVisible())
                dashboard = shown;
        }
        ASSERT_NE(dashboard, nullptr);
        int lines = 0;
        for (auto* line :
            dashboard->findChildren<VorixOutOfDateNotice*>(QStringLiteral("refusedForSizeNotice")))
            lines += line->isVisible();
        EXPECT_EQ(lines, 4) << "a card of a refused list without its line";
        ASSERT_TRUE(dashboard->showAllButton());
        dashboard->showAllButton()->click();
        window.settle();

        AttentionInboxSheet kept(panel->snapshot().attention, 6, {});
        kept.setObjectName(QStringLiteral("keptInbox"));
        kept.setAttribute(Qt::WA_DeleteOnClose, false);
        kept.setRefusedForSize(panel->snapshot().refusedForSize);
        AttentionInboxSheet neverLoaded({}, 0, {});
        neverLoaded.setObjectName(QStringLiteral("neverLoadedInbox"));
        neverLoaded.setAttribute(Qt::WA_DeleteOnClose, false);
        neverLoaded.setRefusedForSize({ { RightPanelOptionalPart::attention, false } });
        QList<AttentionInboxSheet*> inboxes { &kept, &neverLoaded };
        for (auto* open : dashboard->findChildren<AttentionInboxSheet*>()) {
            if (open->isVisible())
                inboxes << open;
        }
        ASSERT_EQ(inboxes.size(), 3) << "the dashboard opened no inbox";
        for (AttentionInboxSheet* inbox : inboxes) {
            inbox->show();
            inbox->resize(inbox->minimumSize());
            settled(window, inbox);
            auto* line
                = inbox->findChild<VorixOutOfDateNotice*>(QStringLiteral("refusedForSizeNotice"));
            ASSERT_NE(line, nullptr);
            EXPECT_TRUE(line->isVisible());
            const bool nothingLoaded = inbox == &neverLoaded;
            EXPECT_TRUE(line->text().startsWith(VorixL10n::text(
                nothingLoaded ? VorixL10n::Key::commonNotLoaded : VorixL10n::Key::commonOutOfDate)))
                << line->text().toStdString();
            // A list that never loaded claims no count of pending items.
            auto* pending = inbox->findChild<QWidget*>(QStringLiteral("attentionInboxPending"));
            ASSERT_NE(pending, nullptr);
            EXPECT_EQ(pending->isVisible(), !nothingLoaded);
            misfits << VorixTest::laidOutMisfits(inbox,
                QStringLiteral("inbox %1 %2 (%3 px)")
                    .arg(language, inbox->objectName())
                    .arg(inbox->width()));
            if (inbox != &kept)
                VorixTest::saveScreenshot(inbox,
                    QStringLiteral("laid-out-inbox-%1-%2")
                        .arg(nothingLoaded ? u"never-loaded" : u"refused", language));
        }
        window.closeExtras();
    }
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
}

// A feedback the service refuses says so beside the character count: at the narrowest right
// panel the note takes more lines, not more width (the panel keeps its width, the card its
// margins and the Send button its size), in every language.
TEST_F(LaidOutFitTest, AFailedFeedbackFitsTheNarrowestRightPanelInEveryLanguage)
{
    // The shell's dashboard shows the preview's data, which has nowhere to send a feedback: a
    // send fails as one the service refused does.
    SignedInTestShell window(withoutSidebar(false));
    hideSidebar(window);
    QStringList misfits;
    for (const VorixLocale locale : VorixL10n::allLocales()) {
        const QString language = languageOf(locale);
        SCOPED_TRACE(language.toStdString());
        LocaleSetting::instance().setLocale(locale);
        window.navigate(AppRoute::dashboard());
        QWidget* column = narrowestRightPanel(window);
        ASSERT_TRUE(column && column->isVisible());
        const int width = column->width();
        FeedbackCard* card = nullptr;
        for (auto* shown : window.shell->findChildren<FeedbackCard*>()) {
            if (shown->isVisible())
                card = shown;
        }
        ASSERT_NE(card, nullptr);
        card->editor()->setPlainText(QStringLiteral("The export button does nothing"));
        auto* error = card->findChild<QLabel*>(QStringLiteral("feedbackError"));
        ASSERT_NE(error, nullptr);
        card->sendButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 60000));
        settled(window, column);
        EXPECT_TRUE(column->isVisible());
        EXPECT_EQ(column->width(), width) << "the note widened the panel";
        misfits << VorixTest::laidOutMisfits(
            column, QStringLiteral("send failed %1 (%2 px)").arg(language).arg(column->width()));
        VorixTest::saveScreenshot(card, QStringLiteral("laid-out-feedback-failed-") + language);
        card->editor()->clear();
    }
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
}

// Where the right panel has no room (the narrowest desktop window), its modules show in a sheet
// over the chat: each of them fits the sheet too, in every language.
TEST_F(LaidOutFitTest, EveryModuleFitsTheModulesSheetOfTheNarrowestWindowInEveryLanguage)
{
    SignedInTestShell window({ .width = int(ShellBreakpoints::compactBelow), .height = 800 });
    QStringList misfits;
    for (const VorixLocale locale : VorixL10n::allLocales()) {
        LocaleSetting::instance().setLocale(locale);
        window.settle();
        ModulesSheet* sheet = window.openModulesSheetFromChat();
        ASSERT_TRUE(sheet);
        for (const AppRoute& route : VorixTest::moduleRoutes()) {
            sheet->showRoute(route);
            settled(window, sheet);
            misfits << VorixTest::laidOutMisfits(sheet,
                QStringLiteral("sheet %1 %2 (%3 px)")
                    .arg(languageOf(locale), route.routeID())
                    .arg(sheet->width()));
            if (locale == VorixLocale::esES)
                VorixTest::saveScreenshot(
                    sheet, QStringLiteral("laid-out-sheet-%1").arg(route.routeID()));
        }
        window.closeExtras();
    }
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
}
