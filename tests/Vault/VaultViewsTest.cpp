/*
 * Runs the vault's screens as real widgets on a controller whose HTTP calls end at a test backend,
 * and checks the enrollment form and the credential filter on plain values. A typical widget test
 * resets the shared backend, routes canned answers, builds the controller and its view, then shows
 * the view and polls until loading settles, or runs refresh() to its end. Routes are replaced
 * halfway to play an outage, a refused save or a recovery. Widgets are looked up by object name,
 * so renaming one breaks these tests. The assertions read what the widgets show and which requests
 * the backend recorded.
 */
#include "Core/L10n/VorixL10n.h"
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/VaultCredentialFilter.h"
#include "Core/Vault/VaultEnrollmentForm.h"
#include "Core/Vault/VaultManagementController.h"
#include "Support/BackendReachability.h"

#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Vault/VaultAuditView.h"
#include "VorixUI/Vault/VaultEnrollmentSheet.h"
#include "VorixUI/Vault/VaultManagerView.h"
#include "VorixUI/Vault/VaultTextField.h"

#include "support/Screenshot.h"
#include "support/TestBackend.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using VorixTest::BackendReply;
using VorixTest::TestBackend;

namespace {

// One backend serves the widget tests, so each test that uses it calls reset() first; otherwise
// routes and recorded requests of an earlier test would still count.
TestBackend& backend() { return TestBackend::shared(); }

// Requests go to the test backend's own base address. The other address given to the controller is
// the one the scope chip shows, so the two can differ.
std::unique_ptr<VaultManagementController> liveController()
{
    return std::make_unique<VaultManagementController>(
        std::make_shared<LiveVaultManagementProvider>(
            Vorix::VorixURLSessionAPI(backend().baseUrl())),
        QStringLiteral("https://api.vorix.example:8443"), QStringLiteral("a"));
}

// Spins an event loop until the coroutine has finished, so the lines after a call can assert at
// once without polling.
void runTask(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

VaultCredential credential(const QString& id, const QString& service, const QString& username,
    std::optional<QString> notes = std::nullopt)
{
    VaultCredential result;
    result.id = id;
    result.service = service;
    result.username = username;
    result.notes = std::move(notes);
    return result;
}

// Collects the credential IDs in the order of the rows. findChildren() also returns hidden
// widgets, so a row that a filter or reload drops has to leave the widget tree; merely hiding it
// would keep its ID in the list.
QStringList shownIDs(QWidget* view)
{
    QStringList ids;
    for (QWidget* row : view->findChildren<QWidget*>(QStringLiteral("credentialRow")))
        ids.append(row->property("credentialID").toString());
    return ids;
}

} // namespace

TEST(VaultEnrollmentForm, PreparesWhatIsSent)
{
    // Blanks around the number and a sign are accepted, and zero and negative values pass through
    // unchanged. Anything else gives no value, including a fraction, inner blanks and a number too
    // large for qint64.
    const struct
    {
        QString rotation;
        std::optional<qint64> days;
    } rotations[] = { { "30", 30 }, { " 30\t", 30 }, { "+30", 30 }, { "-5", -5 }, { "0", 0 },
        { "30 days", std::nullopt }, { "1.5", std::nullopt }, { "3 0", std::nullopt },
        { "", std::nullopt }, { "+", std::nullopt }, { "99999999999999999999", std::nullopt } };
    for (const auto& c : rotations) {
        VaultEnrollmentForm form;
        form.rotationDays = c.rotation;
        EXPECT_EQ(form.preparedRotationDays(), c.days) << c.rotation.toStdString();
    }
    VaultEnrollmentForm form { "  github.com ", "\tme ", " ", "  ", "" };
    EXPECT_TRUE(form.canSubmit()) << "a password of blanks counts";
    EXPECT_EQ(form.preparedService(), "github.com");
    EXPECT_EQ(form.preparedUsername(), "me");
    // Notes are not trimmed, unlike service and username: two blanks are sent as two blanks, and
    // only a truly empty text becomes nullopt.
    EXPECT_EQ(form.preparedNotes(), "  ");
    form.notes.clear();
    EXPECT_EQ(form.preparedNotes(), std::nullopt);
    // A service of blanks is empty once trimmed and blocks the form, while the password is judged
    // as typed, so only an empty one does.
    EXPECT_FALSE((VaultEnrollmentForm { "  ", "me", "pw" }.canSubmit()));
    EXPECT_FALSE((VaultEnrollmentForm { "s", "me", "" }.canSubmit()));
}

TEST(VaultCredentialFilter, MatchesServiceUsernameOrNotesInLowerCase)
{
    // The second entry has capitals in its service and its notes, so a lower-case search finds it
    // only if the stored text is folded as well as the search.
    const QList<VaultCredential> all { credential("1", "github.com", "dev"),
        credential("2", "AWS", "ops", QStringLiteral("Deploy key")) };
    // A search of blanks counts as no search and keeps every entry. "deploy" occurs only in the
    // notes of entry 2, which shows that notes are searched too.
    const struct
    {
        QString search;
        QStringList ids;
    } cases[] = { { "", { "1", "2" } }, { "   ", { "1", "2" } }, { "GITHUB", { "1" } },
        { "aws", { "2" } }, { "deploy", { "2" } }, { "nothing", {} } };
    for (const auto& c : cases) {
        QStringList ids;
        for (const VaultCredential& kept : VaultCredentialFilter::filtered(all, c.search))
            ids.append(kept.id);
        EXPECT_EQ(ids, c.ids) << c.search.toStdString();
    }
}

TEST(VaultManagerView, ShowsScopeHealthAndFiltersCredentials)
{
    backend().reset();
    backend().route("GET", "/api/vault/health", BackendReply::json(R"({"status":"OK"})"));
    backend().route("GET", "/api/vault/settings", BackendReply::json("{}"));
    backend().route("GET", "/api/vault/audit/me", BackendReply::json(R"({"items":[]})"));
    backend().route("GET", "/api/vault/credentials", BackendReply::json("[]"));
    auto controller = liveController();
    VaultManagerView view(controller.get());
    view.resize(560, 640);
    view.show();
    // A health value proves that the load begun by show() has been answered; waiting for
    // isLoading() as well lets the remaining answers land before the empty state is judged.
    QTRY_VERIFY(controller->health().has_value());
    QTRY_VERIFY(!controller->isLoading());
    EXPECT_FALSE(view.findChild<QWidget*>("emptyState")->isHidden());
    // With no credentials there is nothing to search, so the field stays out of sight.
    EXPECT_FALSE(view.findChild<QWidget*>("credentialSearch")->isVisible());
    auto* badge = view.findChild<VorixBadge*>("healthBadge");
    EXPECT_EQ(badge->label(), "OK");
    EXPECT_EQ(badge->tone(), VorixBadge::Tone::warning) << "only a lower-case ok is green";
    // The chip shows host and port without the scheme.
    EXPECT_EQ(view.findChild<QWidget*>("scopeBaseChip")->findChild<QLabel*>()->text(),
        "api.vorix.example:8443");
    EXPECT_FALSE(VorixTest::saveScreenshot(&view, "vault-manager-empty").isEmpty());

    // Only these two routes change; settings and audit keep the answers given above for the
    // refresh that follows.
    backend().route("GET", "/api/vault/health", BackendReply::json(R"({"status":"ok"})"));
    backend().route("GET", "/api/vault/credentials", BackendReply::json(R"([
        {"id":"c1","service":"github.com","username":"dev@example.com","notes":"Personal token"},
        {"id":"c2","service":"console.aws.amazon.com","username":"ops-bot",
         "rotation_due_at":"2020-01-01T00:00:00Z"}])"));
    runTask(controller->refresh());
    EXPECT_EQ(shownIDs(&view), (QStringList { "c1", "c2" }));
    EXPECT_EQ(badge->tone(), VorixBadge::Tone::success);
    // The rotation date of c2 lies in the past, which counts as due soon; c1 has none, so exactly
    // one mark appears.
    EXPECT_EQ(view.findChildren<QWidget*>("rotationDueSoon").size(), 1);
    EXPECT_FALSE(VorixTest::saveScreenshot(&view, "vault-manager").isEmpty());

    // The match is in the notes of c1, "Personal token", and ignores case.
    view.setSearchText("TOKEN");
    EXPECT_EQ(shownIDs(&view), QStringList { "c1" });
    EXPECT_FALSE(view.findChild<QWidget*>("clearSearch")->isHidden());
    // The button beside the field clears the search, and reads so (not "Cancel").
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view.findChild<QWidget*>("clearSearch"))
                  ->text(QAccessible::Name),
        QStringLiteral("Clear search"));
    view.setSearchText("zzz");
    EXPECT_TRUE(shownIDs(&view).isEmpty());
    EXPECT_FALSE(view.findChild<QWidget*>("searchEmpty")->isHidden());
    // Blanks filter nothing, so both rows return, but the field is not empty and its clear button
    // has to stay.
    view.setSearchText("  ");
    EXPECT_EQ(shownIDs(&view).size(), 2);
    EXPECT_FALSE(view.findChild<QWidget*>("clearSearch")->isHidden());
}

// A service name holding direction controls and invisible characters shows and reads as it is
// stored: "<right-to-left override>fdp.exe" exactly as "fdp.exe", never as "exe.pdf".
TEST(VaultManagerView, AServiceNameReadsInTheOrderItIsStored)
{
    backend().reset();
    backend().route("GET", "/api/vault/health", BackendReply::json(R"({"status":"ok"})"));
    backend().route("GET", "/api/vault/settings", BackendReply::json("{}"));
    backend().route("GET", "/api/vault/audit/me", BackendReply::json(R"({"items":[]})"));
    backend().route("GET", "/api/vault/credentials", BackendReply::json(R"([
        {"id":"plain","service":"Invoice fdp.exe","username":"u"},
        {"id":"hidden","service":"Invoice \u202efdp.exe\u200b\u2066","username":"u"}])"));
    auto controller = liveController();
    VaultManagerView view(controller.get());
    view.resize(560, 640);
    view.show();
    QTRY_VERIFY(!controller->isLoading());
    ASSERT_EQ(shownIDs(&view), (QStringList { "plain", "hidden" }));
    // Finds a row by its credential ID. The null result cannot occur for the two IDs used below,
    // because the list was just asserted to hold both.
    const auto row = [&](const char* id) -> QWidget* {
        for (QWidget* candidate : view.findChildren<QWidget*>(QStringLiteral("credentialRow"))) {
            if (candidate->property("credentialID").toString() == QLatin1String(id))
                return candidate;
        }
        return nullptr;
    };
    QWidget* plain = row("plain")->findChild<QWidget*>("credentialService");
    QWidget* hidden = row("hidden")->findChild<QWidget*>("credentialService");
    ASSERT_TRUE(plain && hidden);
    // Equal sizes come first, so that a label widened by an invisible character fails here with a
    // clear message before the pixels are compared.
    ASSERT_EQ(plain->size(), hidden->size());
    // The two rows differ only in the hidden characters. Reordered letters or a placeholder glyph
    // would change the picture, so equal images show that neither happens.
    EXPECT_EQ(hidden->grab().toImage(), plain->grab().toImage());
    for (QWidget* shown : { plain, hidden }) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Name),
            "Invoice fdp.exe");
    }
    QWidget* revoke = row("hidden")->findChild<QWidget*>("revokeButton");
    ASSERT_NE(revoke, nullptr);
    // The description joins service and username so that a screen reader can tell one Revoke
    // button from another; the control characters must be gone here as well.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(revoke)->text(QAccessible::Description),
        "Invoice fdp.exe, u");
    EXPECT_FALSE(VorixTest::saveScreenshot(&view, "vault-manager-direction-controls").isEmpty());
}

TEST(VaultManagerView, AFailedLoadIsNeverShownAsAnEmptyVault)
{
    backend().reset();
    // Only the credentials route is set, and it answers 503.
    backend().route(
        "GET", "/api/vault/credentials", BackendReply::json("{\"detail\":\"down\"}", 503));
    auto controller = liveController();
    VaultManagerView view(controller.get());
    view.resize(560, 640);
    view.show();
    QTRY_VERIFY(controller->lastError().has_value());
    QTRY_VERIFY(!controller->isLoading());
    // The controller holds no credentials here, just as with an empty vault. The empty state
    // therefore has to depend on the load having succeeded, not on the count alone.
    EXPECT_TRUE(view.findChild<QWidget*>("emptyState")->isHidden());
    EXPECT_FALSE(view.findChild<QWidget*>("errorNotice")->isHidden());
    EXPECT_FALSE(VorixTest::saveScreenshot(&view, "vault-manager-load-failed").isEmpty());
}

// Through an outage the vault keeps the list it last loaded and says it may not be current: as
// soon as the backend is found away, then after a reload that fails; the line goes once a reload
// answers. Meanwhile nothing can be revoked or added: the change could not reach the vault.
TEST(VaultManagerView, KeepsItsListThroughAnOutageMarkedAsNotCurrent)
{
    // The reachability object is shared by the whole process. It is reset before the test and
    // again at its end, so that an outage noted here does not mark the lists of other tests as
    // old.
    auto* reachability = Vorix::BackendReachability::instance();
    reachability->reset();
    backend().reset();
    backend().route("GET", "/api/vault/health", BackendReply::json(R"({"status":"ok"})"));
    backend().route("GET", "/api/vault/settings", BackendReply::json("{}"));
    backend().route("GET", "/api/vault/audit/me", BackendReply::json(R"({"items":[]})"));
    backend().route("GET", "/api/vault/credentials",
        BackendReply::json(R"([{"id":"c1","service":"github.com","username":"dev"},
            {"id":"c2","service":"registry.npmjs.org","username":"ci"}])"));
    auto controller = liveController();
    VaultManagerView view(controller.get());
    view.resize(560, 640);
    view.show();
    const QStringList loaded { "c1", "c2" };
    QTRY_COMPARE(shownIDs(&view), loaded);
    QTRY_VERIFY(!controller->isLoading());
    auto* outOfDate = view.findChild<VorixOutOfDateNotice*>();
    ASSERT_NE(outOfDate, nullptr);
    EXPECT_FALSE(outOfDate->isVisible());
    // Whether Add credential and every row's Revoke can be pressed.
    const auto changes = [&view] {
        // The first value is Add credential, followed by one for each visible Revoke: two rows
        // give three values, a single row gives two.
        QList<bool> enabled { view.findChild<QAbstractButton*>("enrollButton")->isEnabled() };
        for (QAbstractButton* revoke : view.findChildren<QAbstractButton*>("revokeButton"))
            if (revoke->isVisible())
                enabled.append(revoke->isEnabled());
        return enabled;
    };
    EXPECT_EQ(changes(), QList<bool>({ true, true, true }));

    // A request elsewhere finds no backend: nothing reloaded yet, the list is already old.
    reachability->noteUnreachable();
    // There is no wait after noteUnreachable(): the notice and the disabled buttons have to follow
    // within that call.
    EXPECT_EQ(shownIDs(&view), loaded);
    EXPECT_TRUE(outOfDate->isVisible());
    EXPECT_EQ(outOfDate->text(), VorixL10n::text(VorixL10n::Key::commonOutOfDate));
    EXPECT_EQ(changes(), QList<bool>({ false, false, false }));

    // Shown again, the vault reloads and that fails: the list stays, with the failure above it.
    backend().route(
        "GET", "/api/vault/credentials", BackendReply::json(R"({"detail":"down"})", 503));
    // Showing the view again starts the reload, so the failing route has to be in place before
    // this.
    view.hide();
    view.show();
    QTRY_VERIFY(controller->isOutOfDate());
    QTRY_VERIFY(!controller->isLoading());
    // Both rows survive the failed reload, and the empty state stays hidden; only a successful
    // answer may replace the list.
    EXPECT_EQ(shownIDs(&view), loaded);
    EXPECT_TRUE(outOfDate->isVisible());
    EXPECT_TRUE(view.findChild<QWidget*>("emptyState")->isHidden());
    EXPECT_FALSE(view.findChild<QWidget*>("errorNotice")->isHidden());
    EXPECT_EQ(changes(), QList<bool>({ false, false, false }));
    EXPECT_FALSE(VorixTest::saveScreenshot(&view, "vault-manager-out-of-date").isEmpty());

    // Back: the reload answers and the line goes.
    backend().route("GET", "/api/vault/credentials",
        BackendReply::json(R"([{"id":"c1","service":"github.com","username":"dev"}])"));
    runTask(controller->refresh());
    // The new answer replaces the list instead of being merged into it: c2 is gone, and the one
    // row left gives the two enabled values checked below.
    EXPECT_EQ(shownIDs(&view), QStringList { "c1" });
    EXPECT_FALSE(outOfDate->isVisible());
    EXPECT_EQ(changes(), QList<bool>({ true, true }));
    reachability->reset();
}

TEST(VaultManagerView, RevokeAsksFirstAndCancelCallsNothing)
{
    backend().reset();
    // A prefix route takes the DELETE whatever form the ID has in the path; the exact target is
    // checked at the end.
    backend().routePrefix("DELETE", "/api/vault/credentials/",
        [](const VorixTest::RecordedRequest&) { return BackendReply::json("{}"); });
    backend().route("GET", "/api/vault/health", BackendReply::json(R"({"status":"ok"})"));
    backend().route("GET", "/api/vault/settings", BackendReply::json("{}"));
    backend().route("GET", "/api/vault/audit/me", BackendReply::json(R"({"items":[]})"));
    backend().route("GET", "/api/vault/credentials",
        BackendReply::json(R"([{"id":"c/1","service":"github.com","username":"dev"}])"));
    auto controller = liveController();
    runTask(controller->refresh());
    ASSERT_EQ(controller->credentials().size(), 1);
    // The number of requests so far is the baseline. The list was loaded through refresh() and the
    // view is never shown, so it starts no load of its own that would shift the count.
    const qsizetype loads = backend().requests().size();
    controller->enqueuePrompt(VaultDispensePrompt { "unused" });
    VaultManagerView view(controller.get());
    // The listed credential is "c/1", so this ID matches none; the alert opens for it all the
    // same, and cancelling clears the pending ID.
    view.requestRevoke("c1");
    ASSERT_TRUE(view.revokeAlert());
    EXPECT_EQ(view.pendingRevokeID(), "c1");
    view.revokeAlert()->findChild<QAbstractButton*>("revokeCancel")->click();
    EXPECT_EQ(view.pendingRevokeID(), std::nullopt);
    // With nothing pending, confirming must do nothing. A request sent by mistake would show in
    // the count checked after the Return key.
    view.confirmRevoke();
    view.requestRevoke("c/1");
    // Revocation cannot be undone: it looks destructive and Return does not confirm it.
    auto* confirm = view.revokeAlert()->findChild<VorixPrimaryButton*>("revokeConfirm");
    EXPECT_TRUE(confirm->isDestructive());
    EXPECT_FALSE(VorixTest::saveScreenshot(view.revokeAlert(), "vault-revoke-alert").isEmpty());
    // The focus starts on Cancel, so Return answers Cancel: nothing is revoked.
    QTest::keyClick(view.revokeAlert(), Qt::Key_Return);
    EXPECT_EQ(view.pendingRevokeID(), std::nullopt);
    EXPECT_EQ(backend().requests().size(), loads);
    view.requestRevoke("c/1");
    EXPECT_EQ(view.pendingRevokeID(), "c/1");
    // The pending ID is cleared by the click itself, before the backend has answered, so a second
    // confirmation finds nothing to revoke.
    view.revokeAlert()->findChild<QAbstractButton*>("revokeConfirm")->click();
    EXPECT_EQ(view.pendingRevokeID(), std::nullopt);
    ASSERT_TRUE(backend().waitForRequests(int(loads) + 1));
    // The wait above returns once the request is in; this check then holds the count to exactly
    // one, so the revocation is sent once and no reload has slipped in beside it.
    EXPECT_EQ(backend().requests().size(), loads + 1);
    // The slash in the ID is sent as %2F. Left bare, it would split the ID into two path segments
    // and address another resource.
    EXPECT_EQ(backend().requests().at(loads).target, "/api/vault/credentials/c%2F1");
    // The test ends once the answer is read, so no request is left in flight.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->credentials().isEmpty(); }));
}

// Plays a refused save, a successful one and a cancel on the same sheet. The callback only counts,
// so the sheet stays usable after it has asked to be closed.
TEST(VaultEnrollmentSheet, SaveWipesThePasswordAndClosesOnlyOnSuccess)
{
    backend().reset();
    backend().route(
        "POST", "/api/vault/credentials", BackendReply::json(R"({"detail":"no"})", 422));
    auto controller = liveController();
    int dismissed = 0;
    VaultEnrollmentSheet sheet(controller.get(), [&] { ++dismissed; });
    sheet.show();
    auto* save = sheet.findChild<QAbstractButton*>("saveButton");
    // Save starts disabled and becomes available once service, username and password are filled
    // in.
    EXPECT_FALSE(save->isEnabled());
    sheet.serviceField()->lineEdit()->setText("  github.com ");
    sheet.usernameField()->lineEdit()->setText("dev");
    sheet.passwordField()->lineEdit()->setText("s3cret");
    sheet.rotationField()->lineEdit()->setText(" 30 ");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(VorixTest::saveScreenshot(&sheet, "vault-enrollment").isEmpty());

    sheet.save();
    // save() returns before the answer arrives, so the outcome can be judged only once isSaving()
    // has dropped back to false.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.isSaving(); }, 60000));
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(sheet.error().has_value()) << "the sheet says why";
    EXPECT_TRUE(sheet.passwordField()->lineEdit()->text().isEmpty());
    EXPECT_FALSE(save->isEnabled()) << "a new password is needed";
    // Only the password is wiped; the other fields keep what was typed, including the blanks that
    // are trimmed only for sending.
    EXPECT_EQ(sheet.serviceField()->lineEdit()->text(), "  github.com ");
    // The body carries the trimmed service and the rotation " 30 " as the number 30. Notes were
    // left empty, so their key is absent rather than sent as an empty string. value(0) yields a
    // default entry if nothing was recorded, which fails the comparison instead of reading out of
    // range.
    EXPECT_EQ(QJsonDocument::fromJson(backend().requests().value(0).body).object(),
        QJsonDocument::fromJson(
            R"({"service":"github.com","username":"dev","password":"s3cret","rotation_days":30})")
            .object());

    backend().route("POST", "/api/vault/credentials",
        BackendReply::json(R"({"id":"c9","service":"github.com","username":"dev"})"));
    // Retyping the password is enough for the second try, because the refused save left the other
    // fields alone.
    sheet.passwordField()->lineEdit()->setText("s3cret");
    sheet.save();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dismissed == 1; }, 60000));
    EXPECT_EQ(dismissed, 1);
    // No list was loaded in this test, so the one credential is the one that the POST returned.
    EXPECT_EQ(controller->credentials().size(), 1);

    // Cancel has to wipe a typed password too. The count reaches 2: one for the successful save,
    // one for this click.
    sheet.passwordField()->lineEdit()->setText("again");
    sheet.findChild<QAbstractButton*>("cancelButton")->click();
    EXPECT_EQ(dismissed, 2);
    EXPECT_TRUE(sheet.passwordField()->lineEdit()->text().isEmpty());
}

TEST(VaultAuditView, ListsEntriesAndCloses)
{
    // A controller without a provider has nothing to load from, which gives the empty state
    // without any backend.
    std::unique_ptr<VaultManagementController> empty(
        new VaultManagementController(nullptr, std::nullopt, std::nullopt));
    int closed = 0;
    VaultAuditView none(empty.get(), [&] { ++closed; });
    none.show();
    EXPECT_FALSE(none.findChild<QWidget*>("auditEmpty")->isHidden());
    EXPECT_EQ(none.findChildren<QWidget*>("auditRow").size(), 0);
    none.findChild<QAbstractButton*>("closeButton")->click();
    EXPECT_EQ(closed, 1);

    backend().reset();
    // Each entry has less to show than the one before or a special case: e1 has a resource and a
    // date, e2 neither, and e3 a resource that is present but empty.
    backend().route("GET", "/api/vault/audit/me", BackendReply::json(R"({"items":[
        {"id":"e1","action":"credential.read","resource_id":"cred-gh",
         "created_at":"2026-06-01T11:55:00Z"},
        {"id":"e2","action":"enroll"},
        {"id":"e3","action":"revoke","resource_id":""}]})"));
    backend().route("GET", "/api/vault/health", BackendReply::json("{}"));
    backend().route("GET", "/api/vault/settings", BackendReply::json("{}"));
    backend().route("GET", "/api/vault/credentials", BackendReply::json("[]"));
    auto controller = liveController();
    // The clock is fixed so that the age does not depend on the day the test runs: 12:00 less
    // 11:55 gives the "5m ago" expected below.
    controller->setClock(
        [] { return QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate); });
    runTask(controller->refresh());
    VaultAuditView view(controller.get(), {});
    view.show();
    const QList<QWidget*> rows = view.findChildren<QWidget*>("auditRow");
    // This has to be an ASSERT: the at() calls below need all three rows.
    ASSERT_EQ(rows.size(), 3);
    QStringList first;
    // The labels come in the order they were added to the row: action, resource, age.
    for (QLabel* label : rows.at(0)->findChildren<QLabel*>())
        first.append(label->text());
    EXPECT_EQ(first, (QStringList { "credential.read", "cred-gh", "5m ago" }));
    // Without a resource and a date, no empty labels are left behind; only the action remains.
    EXPECT_EQ(rows.at(1)->findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(rows.at(2)->findChildren<QLabel*>().size(), 2) << "an empty resource still shows";
    EXPECT_FALSE(VorixTest::saveScreenshot(&view, "vault-audit").isEmpty());
}
