// The pane, its rows and the two sheets, rendered offscreen: what they show for the controller's
// state, what they hand on, and how the pane's sheets behave against the local test backend.
// Screenshots go to build/screenshots/mcp-*.png.
#include "Core/L10n/VorixL10n.h"
#include "McpTestSupport.h"

#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSegmentButton.h"
#include "VorixUI/Controls/VorixSegmentedSelector.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/MCP/MCPServerEditSheet.h"
#include "VorixUI/MCP/MCPServersJSONSheet.h"
#include "VorixUI/MCP/ToolProvidersPane.h"
#include "VorixUI/MCP/ToolProvidersServerRow.h"
#include "VorixUI/Theme/VorixTheme.h"

#include "support/AwaitResult.h"
#include "support/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

using namespace VorixTest;
using McpTest::listJSON;
using McpTest::serverJSON;

namespace {

// Base path for the routes below. GET lists the servers and POST creates one here. Imports go to
// this path plus "/import", and a single server is reached at this path plus "/" and its ID.
const QByteArray kServerListPath = "/api/tool-providers/mcp/servers";

// The backend is one object shared by the whole process, so SetUp resets it before each test. A
// test therefore has to register its own routes before the pane or controller sends a request.
class McpViewsTest : public ::testing::Test
{
protected:
    // Style and palette belong to the application, not to a widget, so setting them once covers
    // the suite. Fusion also keeps the desktop's native style out of the screenshots.
    static void SetUpTestSuite()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(VorixTheme::palette());
    }
    void SetUp() override { TestBackend::shared().reset(); }

    static TestBackend& backend() { return TestBackend::shared(); }

    // Finds a descendant at any depth by type and object name, so the object names set inside the
    // pane, rows and sheets are part of what these tests depend on. findChild gives null when
    // either the name or the type does not match.
    template <typename T> static T* child(QWidget* parent, const char* name)
    {
        return parent->findChild<T*>(QString::fromLatin1(name));
    }
};

// The ID doubles as the display name, and the address is the same for every transport, stdio
// included. Leaving out notes means the server has none, while passing QString() means notes that
// are present but empty.
MCPServerConfig config(const char* id, const char* transport, MCPLiveState live,
    std::optional<QString> notes = std::nullopt)
{
    MCPServerConfig c;
    c.serverID = QString::fromLatin1(id);
    c.displayName = QString::fromLatin1(id);
    c.transport = QString::fromLatin1(transport);
    c.commandOrURL = QStringLiteral("https://mcp.example.com/sse");
    c.liveState = live;
    c.notes = std::move(notes);
    return c;
}

// Runs the event loop for a fixed time, for places where there is no condition to wait for. Where
// a state can be observed, the tests use qWaitFor instead.
void drain(int ms = 50) { QTest::qWait(ms); }

// The title of a sheet's error notice and what a screen reader reads of the notice.
using ShownNotice = std::pair<QString, QString>;
// Gives a pair of empty strings when the notice is missing or not visible. A widget counts as
// visible only when its parents are shown too, so the sheet must be shown before this is called.
ShownNotice errorNotice(QWidget* sheet)
{
    auto* notice = sheet->findChild<VorixStateNotice*>(QStringLiteral("sheetError"));
    if (!notice || !notice->isVisible())
        return {};
    return { notice->title(), notice->accessibleName() };
}

} // namespace

TEST_F(McpViewsTest, RowShowsTransportAndLiveState)
{
    using State = MCPLiveState::State;
    // The tool count appears only while connected: the disconnected case has 2 tools and still
    // reads "disconnected". One tool takes the singular, zero and five the plural. The badge
    // shortens "streamable_http" to "http" and "http_sse" to "sse", and a transport it does not
    // know, "websocket", is shown as it stands with the globe icon.
    const struct
    {
        const char* transport;
        MCPLiveState live;
        const char* icon;
        const char* badge;
        const char* state;
    } cases[] = {
        { "stdio", { State::connected, 1 }, "terminal", "stdio", "1 tool enabled" },
        { "streamable_http", { State::connected, 0 }, "globe", "http", "0 tools enabled" },
        { "http_sse", { State::connected, 5 }, "globe", "sse", "5 tools enabled" },
        { "websocket", { State::disconnected, 2 }, "globe", "websocket", "disconnected" },
        { "stdio", { State::disabled, 0 }, "terminal", "stdio", "disabled" },
        { "stdio", { State::unknown, 0 }, "terminal", "stdio", "—" },
    };
    for (const auto& test : cases) {
        ToolProvidersServerRow row(config("dart", test.transport, test.live, QString()));
        EXPECT_EQ(child<VorixSymbolView>(&row, "transportIcon")->name(), test.icon);
        EXPECT_EQ(child<VorixBadge>(&row, "transportBadge")->label(), test.badge);
        // The expected text is read as UTF-8 because the dash for the unknown state is not ASCII.
        EXPECT_EQ(child<VorixLabel>(&row, "stateText")->text(), QString::fromUtf8(test.state));
        // The row is never shown, so isVisible would be false for every label. isHidden tells
        // whether this label itself was hidden.
        EXPECT_TRUE(child<VorixLabel>(&row, "notes")->isHidden()); // present but empty
    }
    // The unknown state uses the muted text color at half its opacity. The tolerance absorbs
    // rounding when the alpha is stored in the color.
    EXPECT_NEAR(ToolProvidersServerRow::stateColor(State::unknown).alphaF(),
        VorixTheme::color(VorixTheme::ColorRole::textMuted).alphaF() * 0.5, 0.01);
    MCPServerConfig markup = config("x", "stdio", {}, QStringLiteral("note"));
    // Qt shows a tool tip as rich text when it looks like markup. Without escaping, this command
    // would lose its tags there and turn bold, so the tool tip holds the escaped form while the
    // label's text stays the original string.
    markup.commandOrURL = QStringLiteral("<b>bold</b> & co");
    ToolProvidersServerRow row(markup);
    auto* command = child<VorixLabel>(&row, "commandOrURL");
    EXPECT_EQ(command->elideMode(), Qt::ElideMiddle);
    EXPECT_EQ(command->text(), markup.commandOrURL);
    EXPECT_TRUE(command->toolTip().contains("&lt;b&gt;bold&lt;/b&gt; &amp; co"));
    EXPECT_FALSE(child<VorixLabel>(&row, "notes")->isHidden());
}

TEST_F(McpViewsTest, PaneChoosesItsBodyFromTheControllerState)
{
    // No servers, and the first load still running.
    backend().route("GET", kServerListPath, [](const RecordedRequest&) {
        BackendReply reply = BackendReply::json(listJSON({}));
        // The delay keeps the first load pending long enough for the checks of the loading state
        // to run before the reply arrives.
        reply.delayMs = 300;
        return reply;
    });
    auto controller = McpTest::liveController();
    ToolProvidersPane pane(controller.get());
    pane.resize(640, 420);
    pane.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isLoading(); }));
    EXPECT_TRUE(child<QWidget>(&pane, "loading")->isVisible());
    EXPECT_FALSE(child<QWidget>(&pane, "empty")->isVisible());
    // Only once the load has finished may the pane say that there are no servers. Before that an
    // empty list just means that nothing has arrived yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isLoading(); }));
    EXPECT_TRUE(child<QWidget>(&pane, "empty")->isVisible());
    EXPECT_FALSE(child<QWidget>(&pane, "loading")->isVisible());
    saveScreenshot(&pane, QStringLiteral("mcp-pane-empty"));

    // Servers stay on screen while a refresh runs; an error shows above them.
    backend().route("GET", kServerListPath, [](const RecordedRequest&) {
        BackendReply reply = BackendReply::json(listJSON({ serverJSON("dart") }));
        reply.delayMs = 200;
        return reply;
    });
    // Runs the refresh to its end before the rows are counted. The coroutine reaches the
    // controller through the lambda's captures, and the lambda lives only until the end of this
    // statement, so the wait has to happen inside it.
    awaitResult([&]() -> QCoro::Task<bool> {
        co_await controller->refresh();
        co_return true;
    }());
    ASSERT_EQ(pane.rows().size(), 1);
    backend().route("GET", kServerListPath, BackendReply::json("{\"detail\":\"down\"}", 503));
    // Showing the pane again is what starts the next load; the test does not call refresh here.
    // The route was changed first, so this load meets the 503.
    pane.hide();
    pane.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isLoading(); }));
    EXPECT_TRUE(child<QWidget>(&pane, "serverList")->isVisible());
    EXPECT_FALSE(child<QWidget>(&pane, "loading")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isLoading(); }));
    EXPECT_TRUE(child<QWidget>(&pane, "errorBanner")->isVisible());
    EXPECT_TRUE(child<QWidget>(&pane, "serverList")->isVisible());
    // The banner repeats the controller's own error text, so the test compares the two instead of
    // fixing the wording.
    EXPECT_EQ(child<VorixLabel>(&pane, "errorText")->text(), *controller->lastError());
    saveScreenshot(&pane, QStringLiteral("mcp-pane-error"));
}

TEST_F(McpViewsTest, PanePreviewScreenshot)
{
    // The preview controller brings its own four servers, so no route is needed. The caller owns
    // it. It is declared before the pane, which holds a plain pointer to it, so that the pane is
    // destroyed first.
    std::unique_ptr<ToolProvidersController> controller(ToolProvidersController::preview());
    ToolProvidersPane pane(controller.get());
    pane.resize(640, 560);
    pane.show();
    drain();
    ASSERT_EQ(pane.rows().size(), 4);
    EXPECT_TRUE(child<QWidget>(&pane, "serverList")->isVisible());
    EXPECT_FALSE(child<QWidget>(&pane, "errorBanner")->isVisible());
    saveScreenshot(&pane, QStringLiteral("mcp-pane"));
}

TEST_F(McpViewsTest, TheServerListTakesTheHeightOfItsRowsInsideAScrollingPage)
{
    // As the toolkit shows it: the pane inside a page that scrolls as a whole.
    std::unique_ptr<ToolProvidersController> controller(ToolProvidersController::preview());
    QScrollArea page;
    // Lets the page set the pane's width, so the rows are laid out for the narrow page and the
    // pane can grow taller than the viewport.
    page.setWidgetResizable(true);
    auto* pane = new ToolProvidersPane(controller.get());
    // The scroll area takes ownership of the pane, which is why the pane is created with new and
    // never deleted here. The controller is declared before the page and so outlives both.
    page.setWidget(pane);
    page.resize(420, 500);
    page.show();
    drain();
    ASSERT_EQ(pane->rows().size(), 4);
    auto* list = child<QWidget>(pane, "serverList");
    for (QWidget* row : pane->rows()) {
        // Every row whole inside the list, none cut off by a box of its own.
        const QRect inList(row->mapTo(list, QPoint(0, 0)), row->size());
        EXPECT_TRUE(list->rect().contains(inList)) << inList.y() << " in " << list->height();
        // A row with wrapping text needs a height that depends on its width; any other row states
        // a fixed minimum. This check is needed beside the one above, since a row can lie wholly
        // inside the list and still be squeezed below the height of its content.
        const int needed = row->hasHeightForWidth() ? row->heightForWidth(row->width())
                                                    : row->minimumSizeHint().height();
        EXPECT_GE(row->height(), needed);
    }
    saveScreenshot(&page, QStringLiteral("mcp-pane-in-page"));
}

// Saves one form four times, mending one problem after each refusal: first the server ID, then the
// URL, then the header. save() sets error() and emits nothing while something is wrong, and emits
// saveRequested once the form is valid.
TEST_F(McpViewsTest, EditSheetShowsTheFirstProblemAndHandsOnAValidServer)
{
    MCPServerEditSheet sheet;
    sheet.show();
    QSignalSpy saved(&sheet, &MCPServerEditSheet::saveRequested);
    sheet.save();
    EXPECT_EQ(saved.count(), 0);
    ASSERT_TRUE(sheet.error());
    // The rule in words, not as a pattern.
    EXPECT_EQ(*sheet.error(),
        "Server ID: start with a lowercase letter, then use only lowercase letters, digits and "
        "underscores, at most 32 characters.");
    // Titled as what it is: what to check, not a failure.
    EXPECT_EQ(errorNotice(&sheet),
        (ShownNotice("Check the server's settings",
            "Check the server's settings. Server ID: start with a lowercase letter, then use "
            "only lowercase letters, digits and underscores, at most 32 characters.")));
    saveScreenshot(&sheet, QStringLiteral("mcp-edit-sheet-add-error"));

    child<QLineEdit>(&sheet, "serverID")->setText("figma_desktop");
    child<QLineEdit>(&sheet, "displayName")->setText("Figma Desktop");
    // Switch to Streamable HTTP: the headers editor replaces the stdio editors.
    child<VorixSegmentedSelector>(&sheet, "transport")->segments().at(1)->click();
    EXPECT_TRUE(child<QPlainTextEdit>(&sheet, "headers")->isVisible());
    EXPECT_FALSE(child<QPlainTextEdit>(&sheet, "env")->isVisible());
    // Everything before the "@" is user information, so the host here is example.com, not
    // localhost. A check that only looked at how the text begins would take it for a loopback
    // address and allow plain http.
    child<QLineEdit>(&sheet, "commandOrURL")->setText("http://localhost:1@example.com/mcp");
    sheet.save();
    // Comparing the optional itself makes a missing error a failed check, where dereferencing it
    // would be undefined behavior.
    EXPECT_EQ(sheet.error(),
        "URL must start with https:// (http:// is allowed only for loopback: 127.0.0.1, ::1, "
        "localhost).");
    child<QLineEdit>(&sheet, "commandOrURL")->setText("http://127.0.0.1:3845/mcp");
    // A credential written out in the Authorization header is refused, and the message names the
    // vault reference to use in its place.
    child<QPlainTextEdit>(&sheet, "headers")->setPlainText("Authorization: Bearer sk-123");
    sheet.save();
    ASSERT_TRUE(sheet.error());
    EXPECT_TRUE(sheet.error()->contains("${vault:credential_name}"));
    child<QPlainTextEdit>(&sheet, "headers")->setPlainText("Authorization: Bearer ${vault:figma}");
    auto* safety = child<QComboBox>(&sheet, "safety");
    // Qt emits activated only when the user picks an entry, not when the index is set from code.
    // The test emits it by hand so that the sheet sees a user's choice.
    safety->setCurrentIndex(1);
    Q_EMIT safety->activated(1);
    sheet.save();
    // The count covers all four saves, so 1 also proves that the three refused ones emitted
    // nothing.
    ASSERT_EQ(saved.count(), 1);
    const auto config = saved.first().first().value<MCPServerConfig>();
    EXPECT_EQ(config.transport, "streamable_http");
    EXPECT_EQ(config.headers.value("Authorization"), "Bearer ${vault:figma}");
    EXPECT_EQ(config.safetyLevelOverride, "safe");
    EXPECT_TRUE(sheet.isVisible()); // the owner closes it
}

TEST_F(McpViewsTest, EditSheetForAnExistingServer)
{
    MCPServerConfig github = config("github", "streamable_http", {});
    // The editor writes one header per line as "Name: value", and Authorization comes out before
    // X-Trace although it is given second here.
    github.headers = { { "X-Trace", "on" }, { "Authorization", "Bearer ${vault:github_token}" } };
    github.vaultTokenRef = QStringLiteral("github_token");
    github.notes = QStringLiteral("Work account");
    MCPServerEditSheet sheet(github);
    sheet.resize(680, 760);
    sheet.show();
    EXPECT_EQ(sheet.title(), "Edit MCP Server");
    // The ID is part of the path under which a server is updated, so it is fixed once the server
    // exists.
    EXPECT_FALSE(child<QLineEdit>(&sheet, "serverID")->isEnabled());
    EXPECT_EQ(child<QPlainTextEdit>(&sheet, "headers")->toPlainText(),
        "Authorization: Bearer ${vault:github_token}\nX-Trace: on");
    EXPECT_TRUE(child<QWidget>(&sheet, "vaultToken")->isVisible());

    // A safety level the form does not offer is kept, not reset to the default.
    github.safetyLevelOverride = QStringLiteral("strict");
    MCPServerEditSheet strict(github);
    QSignalSpy saved(&strict, &MCPServerEditSheet::saveRequested);
    // The unlisted level must appear as the current entry of the box, otherwise saving would
    // replace it with one of the offered levels.
    EXPECT_EQ(child<QComboBox>(&strict, "safety")->currentText(), "strict");
    strict.save();
    ASSERT_EQ(saved.count(), 1);
    const auto kept = saved.first().first().value<MCPServerConfig>();
    EXPECT_EQ(kept.safetyLevelOverride, "strict");
    // The vault reference must also survive a save in which the user changed nothing.
    EXPECT_EQ(kept.vaultTokenRef, "github_token");
    saveScreenshot(&sheet, QStringLiteral("mcp-edit-sheet-edit"));

    MCPServerEditSheet add;
    add.resize(680, 760);
    add.show();
    saveScreenshot(&add, QStringLiteral("mcp-edit-sheet-add"));
}

TEST_F(McpViewsTest, ImportSheetPassesTheTextAsTypedOnceItIsNotBlank)
{
    MCPServersJSONSheet sheet;
    sheet.resize(620, 520);
    sheet.show();
    auto* editor = child<QPlainTextEdit>(&sheet, "rawJSON");
    auto* add = child<VorixPrimaryButton>(&sheet, "addServers");
    // The example is only a placeholder: it can be read in the editor, but the text is still
    // empty, so the button stays disabled.
    EXPECT_EQ(editor->placeholderText(), MCPServersJSONSheet::exampleDocument());
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(sheet.conflictStrategy(), "skip");
    saveScreenshot(&sheet, QStringLiteral("mcp-import-sheet-empty"));

    // Spaces, tabs and line breaks alone count as blank. The disabled button cannot be clicked, so
    // submit() is called directly to show that it makes the same check itself.
    editor->setPlainText(" \n\t\n");
    EXPECT_FALSE(add->isEnabled());
    QSignalSpy requested(&sheet, &MCPServersJSONSheet::importRequested);
    sheet.submit();
    EXPECT_EQ(requested.count(), 0);

    // Text is put in first to show that the example replaces what is there and is not added to it.
    editor->setPlainText("junk");
    child<QAbstractButton>(&sheet, "useExample")->click();
    EXPECT_EQ(sheet.rawJSON(), MCPServersJSONSheet::exampleDocument());
    EXPECT_TRUE(add->isEnabled());
    saveScreenshot(&sheet, QStringLiteral("mcp-import-sheet-example"));

    // The blank lines at the start and the line break at the end must arrive untouched. The sheet
    // does not judge whether the text is JSON; the request goes out all the same.
    editor->setPlainText("\n\nnot json\n");
    child<VorixSegmentedSelector>(&sheet, "conflictStrategy")->segments().at(1)->click();
    add->click();
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.first().at(0).toString(), "\n\nnot json\n");
    EXPECT_EQ(requested.first().at(1).toString(), "replace");

    // The example itself is a valid document in the shape the sheet describes.
    const auto example = QJsonDocument::fromJson(MCPServersJSONSheet::exampleDocument().toUtf8());
    EXPECT_TRUE(example.object().value("mcpServers").toObject().contains("dart"));
}

// Takes one pane through a refused add, a successful add, an edit and a delete. Each step builds
// on the rows the last one left: 1 after loading, 2 after the add, 1 after the delete.
TEST_F(McpViewsTest, PaneSheetsCloseOnlyWhenTheCallWentThrough)
{
    backend().route("GET", kServerListPath, BackendReply::json(listJSON({ serverJSON("dart") })));
    backend().route("POST", kServerListPath,
        BackendReply::json(R"({"detail":"server_id already exists"})", 409));
    auto controller = McpTest::liveController();
    ToolProvidersPane pane(controller.get());
    pane.resize(640, 480);
    pane.show();
    // The first load must be done before anything is added, or the later row counts would depend
    // on which reply came first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.rows().size() == 1; }));

    // A rejected new server: the sheet stays open with the reason, nothing typed is lost.
    pane.addOneAction()->trigger();
    // addSheet() gives the open sheet and turns null once it has closed. The tests use that to
    // wait for the close, and this pointer must not be used afterwards.
    MCPServerEditSheet* add = pane.addSheet();
    ASSERT_TRUE(add);
    child<QLineEdit>(add, "serverID")->setText("dart");
    child<QLineEdit>(add, "displayName")->setText("Dart");
    child<QLineEdit>(add, "commandOrURL")->setText("dart");
    add->save();
    // The save ends only when the reply arrives. The error appearing on the sheet marks the end of
    // a refused one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return add->error().has_value(); }));
    EXPECT_TRUE(add->isVisible());
    // The refusal in plain words, not the status code, titled as the failure it is.
    EXPECT_EQ(*add->error(), VorixL10n::text(VorixL10n::Key::errorRejected));
    EXPECT_EQ(errorNotice(add).first, "Something went wrong.");
    // The accessible name joins title and message into sentences. This title already ends in a
    // period, so adding another when joining would read "wrong..".
    EXPECT_FALSE(errorNotice(add).second.contains("..")) << errorNotice(add).second.toStdString();
    EXPECT_EQ(child<QLineEdit>(add, "serverID")->text(), "dart");
    saveScreenshot(add, QStringLiteral("mcp-edit-sheet-save-failed"));

    // The same sheet is used again without being reopened: a refused save must leave it ready for
    // another try.
    backend().route("POST", kServerListPath, BackendReply::json(serverJSON("dart_two"), 201));
    child<QLineEdit>(add, "serverID")->setText("dart_two");
    add->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.addSheet(); }));
    // The GET route still lists only "dart", so the second row must come from the reply to the
    // POST and not from loading the list again.
    EXPECT_EQ(pane.rows().size(), 2);

    // Edit from the row's menu.
    backend().routePrefix("PUT", kServerListPath + '/', [](const RecordedRequest&) {
        return BackendReply::json(serverJSON("dart", "disabled", 0));
    });
    pane.rows().first()->editAction()->trigger();
    ASSERT_TRUE(pane.editSheet());
    auto* enabled = child<QAbstractButton>(pane.editSheet(), "enabled");
    // The server starts out enabled, so one click turns it off.
    enabled->click();
    pane.editSheet()->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.editSheet(); }));
    // Two ends of the update are checked: the controller holds the state from the reply, and the
    // recorded request shows what the form sent.
    EXPECT_EQ(controller->servers().first().liveState.state, MCPLiveState::State::disabled);
    EXPECT_FALSE(QJsonDocument::fromJson(backend().requests(kServerListPath + "/dart").first().body)
                     .object()
                     .value("enabled")
                     .toBool());

    // Delete asks nothing.
    backend().routePrefix("DELETE", kServerListPath + '/',
        [](const RecordedRequest&) { return BackendReply::json("{}"); });
    // The row goes without any dialog to answer, and with two rows before, one is left.
    pane.rows().first()->deleteAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.rows().size() == 1; }));
}

TEST_F(McpViewsTest, ImportShowsTheResultOrKeepsTheSheetOpen)
{
    backend().route("GET", kServerListPath, BackendReply::json(listJSON({})));
    auto controller = McpTest::liveController();
    ToolProvidersPane pane(controller.get());
    pane.resize(640, 480);
    pane.show();

    pane.addFromJSONAction()->trigger();
    MCPServersJSONSheet* sheet = pane.importSheet();
    ASSERT_TRUE(sheet);
    // No import route has been set yet, so the parse error comes from checking the text on this
    // side and not from a reply.
    sheet->setRawJSON("{ not json");
    sheet->submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->error().has_value(); }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->rawJSON(), "{ not json");
    EXPECT_EQ(errorNotice(sheet),
        (ShownNotice("This configuration can't be imported",
            "This configuration can't be imported. Could not parse JSON — check the syntax "
            "(must be a JSON object with an 'mcpServers' key)")));
    // A refused import opens no result sheet. Its error is shown twice, on the open sheet and in
    // the pane's banner behind it.
    EXPECT_FALSE(pane.importResultSheet());
    EXPECT_TRUE(child<QWidget>(&pane, "errorBanner")->isVisible());
    saveScreenshot(sheet, QStringLiteral("mcp-import-sheet-failed"));

    // The entries cover the shapes a result can take: a name changed into a different ID, a name
    // equal to its ID, a skip with a message, and a failure with neither an ID nor a message. The
    // reply is fixed, so the text submitted next does not affect it.
    backend().route("POST", kServerListPath + "/import",
        BackendReply::json(R"({"imported":2,"skipped":1,"failed":1,"results":[
            {"input_name":"figma-desktop","server_id":"figma_desktop","status":"imported"},
            {"input_name":"dart","server_id":"dart","status":"imported","replaced":false},
            {"input_name":"github","server_id":"github","status":"skipped","code":"already_exists",
             "message":"server_id already exists"},
            {"input_name":"slack","status":"failed","code":"upstream_handshake_refused"}]})"));
    sheet->setRawJSON(MCPServersJSONSheet::exampleDocument());
    sheet->submit();
    // Opening the result and closing the import sheet are waited for separately, so the test does
    // not depend on which happens first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.importResultSheet() != nullptr; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.importSheet(); }));
    VorixSheet* result = pane.importResultSheet();
    EXPECT_EQ(result->title(), "Import complete");
    EXPECT_EQ(child<VorixLabel>(result, "summary")->text(), "Imported 2 · Skipped 1 · Failed 1");
    // findChildren follows the order of the children, so lines[i] belongs to the i-th entry of the
    // reply.
    const auto lines = result->findChildren<VorixLabel*>("result");
    ASSERT_EQ(lines.size(), 4);
    // The arrow and the ID appear where the ID differs from the name given. For "github" both are
    // the same, so the name stands alone.
    EXPECT_EQ(lines[0]->text(), "figma-desktop → figma_desktop: imported");
    EXPECT_EQ(lines[2]->text(), "github: skipped — server_id already exists");
    // A result with only the backend's code says what happened, never the code.
    EXPECT_EQ(lines[3]->text(), "slack: failed");
    // Takes the height the sheet asks for, so that the screenshot shows every result line.
    result->resize(460, result->sizeHint().height());
    saveScreenshot(result, QStringLiteral("mcp-import-result"));
    child<QAbstractButton>(result, "ok")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.importResultSheet(); }));
}

// The import's refusal goes with its sheet when the sheet is cancelled (by its button or by
// Escape); a failure that did not come from the sheet stays in the pane's banner.
TEST_F(McpViewsTest, CancellingTheImportTakesItsRefusalAway)
{
    backend().route("GET", kServerListPath, BackendReply::json(listJSON({})));
    auto controller = McpTest::liveController();
    ToolProvidersPane pane(controller.get());
    pane.resize(640, 480);
    pane.show();
    auto* banner = child<QWidget>(&pane, "errorBanner");
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and a braced list needs one common type to be deduced.
    const auto cancels = { +[](MCPServersJSONSheet* sheet) {
                              sheet->findChild<QAbstractButton*>("cancel")->click();
                          },
        +[](MCPServersJSONSheet* sheet) { QTest::keyClick(sheet, Qt::Key_Escape); } };
    for (const auto& cancel : cancels) {
        pane.addFromJSONAction()->trigger();
        MCPServersJSONSheet* sheet = pane.importSheet();
        ASSERT_TRUE(sheet);
        sheet->setRawJSON("{ not json");
        sheet->submit();
        // The refusal must have arrived before the sheet is cancelled, otherwise there would be
        // nothing to take away and the checks below would prove nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->error().has_value(); }));
        EXPECT_TRUE(banner->isVisible());
        cancel(sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.importSheet(); }));
        EXPECT_FALSE(banner->isVisible());
        // The error is gone from the controller too, not just hidden in the pane, so it cannot
        // come back with the next update of the banner.
        EXPECT_FALSE(controller->lastError());
    }

    // A list that failed to load is still failing after an import sheet is cancelled.
    backend().route("GET", kServerListPath, BackendReply::json("{}", 500));
    QCoro::waitFor(controller->refresh());
    ASSERT_TRUE(banner->isVisible());
    // The text is kept for comparison, since a visible banner alone would not show that it still
    // holds the same error.
    const QString listError = child<VorixLabel>(&pane, "errorText")->text();
    pane.addFromJSONAction()->trigger();
    // Nothing was submitted from this sheet, so the error on display is not its own and cancelling
    // must leave it alone.
    pane.importSheet()->findChild<QAbstractButton*>("cancel")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.importSheet(); }));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(child<VorixLabel>(&pane, "errorText")->text(), listError);
}

// Without a service the two sheets behave differently: a save closes its sheet and reports
// nothing, while an import keeps its sheet open and says why it could not run.
TEST_F(McpViewsTest, PaneWithoutAServiceClosesSavesAndExplainsImports)
{
    ToolProvidersController controller(nullptr);
    ToolProvidersPane pane(&controller);
    pane.show();
    // There is no load whose end could be waited for, so the pane just gets some time to settle.
    drain();
    EXPECT_TRUE(child<QWidget>(&pane, "empty")->isVisible());
    pane.openAddSheet();
    auto* add = pane.addSheet();
    child<QLineEdit>(add, "serverID")->setText("dart");
    child<QLineEdit>(add, "displayName")->setText("Dart");
    child<QLineEdit>(add, "commandOrURL")->setText("dart");
    add->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.addSheet(); }));
    EXPECT_FALSE(child<QWidget>(&pane, "errorBanner")->isVisible());

    pane.openImportSheet();
    // The text is valid JSON with the expected key, so it is not refused for its syntax and the
    // missing service is what gets reported.
    pane.importSheet()->setRawJSON(R"({"mcpServers":{}})");
    pane.importSheet()->submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.importSheet()->error().has_value(); }));
    EXPECT_EQ(child<VorixLabel>(&pane, "errorText")->text(),
        "MCP service is not available (sign in to a live backend first)");
    // Nothing the user typed is refused here: the import could not be made at all.
    EXPECT_EQ(errorNotice(pane.importSheet()),
        (ShownNotice("Something went wrong.",
            "Something went wrong. MCP service is not available (sign in to a live backend "
            "first)")));
}
