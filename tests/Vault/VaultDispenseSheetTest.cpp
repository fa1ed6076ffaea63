/*
 * Drives the authorization sheet and its presenter through their widgets, with the controller
 * sending to a test backend and a script answering for pkcheck. A denial goes straight from submit
 * to a POST, while an approval first passes the presence check. The presenter tests start at the
 * other end: prompts queued in the controller decide which sheet is on screen. What was sent is
 * read back from the backend's recorded requests, and the number of checks from a file the script
 * appends to. The backend is shared, so each test resets it and drains its connections at the end.
 */
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/PolkitPresenceVerifier.h"
#include "Core/Vault/VaultManagementController.h"

#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Vault/VaultDispenseAuthorizationSheet.h"
#include "VorixUI/Vault/VaultDispensePresenter.h"

#include "support/Screenshot.h"
#include "support/SessionEnd.h"
#include "support/TestBackend.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using VorixTest::BackendReply;
using VorixTest::TestBackend;

namespace {

// Sheets made in one test share the controller's queue and one script path. Each is a local of the
// test body or belongs to a presenter there, so it is gone before TearDown releases the controller
// it points to.
class VaultDispenseSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend().reset();
        backend().route("POST", "/api/vault/dispense/authorize", BackendReply::json("{}"));
        controller = std::make_unique<VaultManagementController>(
            std::make_shared<LiveVaultManagementProvider>(
                Vorix::VorixURLSessionAPI(backend().baseUrl())),
            std::nullopt, std::nullopt);
        folder = VorixTest::temporaryFolder();
    }
    void TearDown() override
    {
        // Goes before the drain, so the fixture no longer holds a controller that could start
        // another request while the connections close.
        controller.reset();
        // A decision sent as a test ends reaches the backend before the next test resets it.
        EXPECT_TRUE(VorixTest::drainConnections(backend(), 60000))
            << "connections to the test backend stay open";
    }
    static TestBackend& backend() { return TestBackend::shared(); }

    // The presence check through a stand-in pkcheck that answers `exitCode` and counts its runs.
    std::shared_ptr<UserPresenceVerifier> verifier(int exitCode)
    {
        // Each call rewrites the same path, so the last exit code holds for verifiers made earlier
        // too. The runs file is only appended to, and its count goes on across the sheets of a
        // test.
        const QString path = folder + QStringLiteral("/pkcheck");
        QFile script(path);
        script.open(QIODevice::WriteOnly | QIODevice::Truncate);
        script.write("#!/bin/sh\necho run >> \"$(dirname \"$0\")/runs\"\nexit "
            + QByteArray::number(exitCode) + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return std::make_shared<PolkitPresenceVerifier>(path);
    }
    // The script adds one line per run, so the newlines are the runs. A file that cannot be opened
    // means the script has not run yet.
    int checks() const
    {
        QFile runs(folder + QStringLiteral("/runs"));
        if (!runs.open(QIODevice::ReadOnly))
            return 0;
        return int(runs.readAll().count('\n'));
    }
    // A decision counts even when the backend answered it with an error, because this lists what
    // was received and not what succeeded.
    QList<QJsonObject> decisions() const
    {
        QList<QJsonObject> sent;
        for (const auto& request : backend().requests("/api/vault/dispense/authorize"))
            sent.append(QJsonDocument::fromJson(request.body).object());
        return sent;
    }
    // The prompt is queued first, so the controller already holds it when the sheet is built. The
    // default exit code 0 makes the presence check confirm.
    std::unique_ptr<VaultDispenseAuthorizationSheet> sheet(
        VaultDispensePrompt prompt, int exitCode = 0)
    {
        controller->enqueuePrompt(prompt);
        return std::make_unique<VaultDispenseAuthorizationSheet>(
            controller.get(), prompt, verifier(exitCode));
    }
    // Hidden labels are included, as findChildren does not look at visibility. An expected list
    // therefore also proves that no label was created for a missing detail.
    static QStringList labels(QWidget* widget, const QString& name)
    {
        QStringList texts;
        for (QLabel* label : widget->findChildren<QLabel*>(name))
            texts.append(label->text());
        return texts;
    }
    static void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

    std::unique_ptr<VaultManagementController> controller;
    QString folder;
};

// Leaves the other fields unset, so a sheet built from it names no service, reason or user unless
// the test fills them in.
VaultDispensePrompt prompt(
    const QString& id, VaultDispensePromptKind kind = VaultDispensePromptKind::dispense)
{
    VaultDispensePrompt result;
    result.id = id;
    result.kind = kind;
    return result;
}

} // namespace

TEST_F(VaultDispenseSheetTest, ShowsTheRequestsDetailsByKind)
{
    VaultDispensePrompt dispense = prompt("a");
    dispense.service = QStringLiteral("github.com");
    dispense.reason = QStringLiteral("Push the fix");
    // A username that is set but empty gets no row, and neither does the policy profile of a
    // dispense. The value list below thus holds just the service and the reason.
    dispense.username = QString();
    dispense.policyProfile = QStringLiteral("strong");
    auto shown = sheet(dispense);
    EXPECT_EQ(shown->title(), "Authorize credential dispense");
    // isHidden also works before the sheet is shown, whereas isVisible would be false for every
    // child at this point.
    EXPECT_TRUE(shown->findChild<QWidget*>("mintDescription")->isHidden());
    EXPECT_EQ(labels(shown.get(), "detailValue"), (QStringList { "github.com", "Push the fix" }));
    EXPECT_EQ(shown->findChild<QComboBox*>("trustPicker")->currentText(), "This time only");
    EXPECT_EQ(shown->findChild<QAbstractButton*>("denyButton")->text(), "Deny");
    EXPECT_EQ(shown->findChild<QAbstractButton*>("approveButton")->text(), "Authorize");
    EXPECT_TRUE(shown->findChild<QWidget*>("dismissButton")->isHidden());
    shown->show();
    EXPECT_FALSE(VorixTest::saveScreenshot(shown.get(), "vault-dispense-sheet").isEmpty());

    VaultDispensePrompt mint = prompt("b", VaultDispensePromptKind::mint);
    mint.service = QStringLiteral("api.weather.example");
    mint.targetTool = QStringLiteral("browser.signup");
    mint.policyProfile = QStringLiteral("strong-24");
    auto minted = sheet(mint);
    EXPECT_EQ(minted->title(), "Authorize new credential creation");
    EXPECT_FALSE(minted->findChild<QWidget*>("mintDescription")->isHidden());
    // A mint does show its policy profile, as the last row.
    EXPECT_EQ(labels(minted.get(), "detailLabel").last(), "Password policy");
    EXPECT_EQ(
        minted->findChild<QAbstractButton*>("approveButton")->text(), "Generate and authorize");
    minted->show();
    EXPECT_FALSE(VorixTest::saveScreenshot(minted.get(), "vault-mint-sheet").isEmpty());
}

TEST_F(VaultDispenseSheetTest, DenyNeedsNoCheckAndApprovalNeedsOne)
{
    auto denied = sheet(prompt("a"));
    denied->setPickedTrustWindow(TrustWindowOption::trust1Hour);
    run(denied->submit("deny"));
    EXPECT_EQ(checks(), 0);
    // The picked window goes along with a denial too: one hour becomes 3600. value(0) gives an
    // empty object if nothing was sent, so the check fails instead of reading out of range.
    EXPECT_EQ(decisions().value(0),
        QJsonDocument::fromJson(R"({"auth_id":"a","decision":"deny","trust_window_seconds":3600})")
            .object());

    auto refused = sheet(prompt("b"), 1);
    run(refused->submit("allow_once"));
    EXPECT_EQ(checks(), 1);
    EXPECT_EQ(decisions().size(), 1) << "a refused check sends nothing";
    EXPECT_FALSE(refused->isInFlight());
    // The denied request a has left the queue. Request b stays, because a refused check decides
    // nothing.
    EXPECT_EQ(controller->pendingDispenses().size(), 1);

    auto approved = sheet(prompt("c"), 0);
    approved->setPickedTrustWindow(TrustWindowOption::trust10Minutes);
    // The 500 makes the first decision fail after the presence check has passed, which leaves the
    // sheet usable for the second submit.
    backend().route("POST", "/api/vault/dispense/authorize", BackendReply::json("{}", 500));
    run(approved->submit("allow_trust"));
    EXPECT_EQ(decisions().value(1),
        QJsonDocument::fromJson(
            R"({"auth_id":"c","decision":"allow_trust","trust_window_seconds":600})")
            .object());
    // Once confirmed, the same sheet does not ask again.
    run(approved->submit("allow_once"));
    // One run for b and one for c. The decisions are the denial of a and two attempts for c.
    EXPECT_EQ(checks(), 2);
    EXPECT_EQ(decisions().size(), 3);
}

TEST_F(VaultDispenseSheetTest, WithoutPolkitTheUserConfirmsDeliberately)
{
    // Exit code 2 makes the verifier report unavailable, and the sheet then asks through its own
    // confirmation. submit returns while that is open, with nothing sent.
    auto shown = sheet(prompt("a"), 2);
    shown->show();
    run(shown->submit("allow_once"));
    EXPECT_TRUE(shown->findChild<QWidget*>("detailBlock")->isHidden())
        << "a request that names nothing shows no empty details";
    auto* confirmation = shown->findChild<QWidget*>("presenceConfirmation");
    auto* release = shown->findChild<QAbstractButton*>("presenceRelease");
    EXPECT_TRUE(confirmation->isVisible());
    EXPECT_FALSE(release->isEnabled());
    EXPECT_TRUE(shown->findChild<QAbstractButton*>("presenceCancel")->hasFocus());
    EXPECT_TRUE(decisions().isEmpty());
    // Release starts disabled and Cancel has the focus, so a Return pressed out of habit cannot
    // approve.
    QTest::keyClick(shown.get(), Qt::Key_Return);
    EXPECT_TRUE(decisions().isEmpty()) << "Return never releases";
    EXPECT_FALSE(VorixTest::saveScreenshot(shown.get(), "vault-dispense-confirm").isEmpty());

    // The button becomes enabled by itself after a while. The 60 seconds are only an upper limit,
    // as the wait ends as soon as it is enabled.
    QTRY_VERIFY_WITH_TIMEOUT(release->isEnabled(), 60000);
    release->click();
    ASSERT_TRUE(backend().waitForRequests(1));
    QTRY_COMPARE(decisions().size(), 1);
    EXPECT_EQ(decisions().value(0).value("decision").toString(), "allow_once");
    // The sheet is idle again once the answer is read; nothing is left in flight at the end.
    QTRY_VERIFY(shown->findChild<QAbstractButton*>("denyButton")->isEnabled());
}

TEST_F(VaultDispenseSheetTest, EscapeKeepsTheSheetAndTheQueueDrivesThePresenter)
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    VaultDispensePresenter presenter(controller.get(), verifier(0), &host);
    EXPECT_EQ(presenter.currentSheet(), nullptr);
    controller->enqueuePrompt(prompt("a"));
    controller->enqueuePrompt(prompt("b"));
    // QPointer turns null once the sheet is deleted, which is how the test sees below that the
    // decided sheet is gone.
    QPointer<VaultDispenseAuthorizationSheet> first = presenter.currentSheet();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->prompt().id, "a");
    QTest::keyClick(first, Qt::Key_Escape);
    first->reject();
    EXPECT_TRUE(first->isVisible());

    first->findChild<QAbstractButton*>("denyButton")->click();
    // The sheet for b is there directly after the click, without waiting for the answer to a. Only
    // the deletion of the old sheet happens later, in the event loop.
    ASSERT_TRUE(presenter.currentSheet());
    EXPECT_EQ(presenter.currentSheet()->prompt().id, "b");
    QTRY_VERIFY(!first);

    // A decision that cannot be sent comes back last, and may then be put away.
    backend().route(
        "POST", "/api/vault/dispense/authorize", [](const VorixTest::RecordedRequest& r) {
            // Fails only the decision on b. The one on a may still be on its way when this route
            // takes effect and must go on succeeding.
            return BackendReply::json("{}", r.body.contains("\"b\"") ? 500 : 200);
        });
    presenter.currentSheet()->findChild<QAbstractButton*>("denyButton")->click();
    // b leaves the queue while its decision is being sent, and value(0) then gives an empty
    // prompt, so the retry loop needs no index check.
    QTRY_VERIFY(controller->canDismiss(controller->pendingDispenses().value(0)));
    // The sheet may be gone or replaced between two tries, so each one asks the presenter again
    // and checks for null before use.
    QTRY_VERIFY(presenter.currentSheet()
        && !presenter.currentSheet()->findChild<QWidget*>("dismissButton")->isHidden());
    presenter.currentSheet()->findChild<QAbstractButton*>("dismissButton")->click();
    EXPECT_TRUE(controller->pendingDispenses().isEmpty());
    EXPECT_EQ(presenter.currentSheet(), nullptr);
}

TEST_F(VaultDispenseSheetTest, ANewRequestTakesTheKeyboardFromTheWindowBehind)
{
    QWidget host;
    auto* field = new QLineEdit(&host);
    host.resize(800, 600);
    host.show();
    host.activateWindow();
    // Stops the test if the window system does not activate the host, since the focus checks below
    // would then prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasFocus());

    // The request arrives unasked while the user types elsewhere.
    VaultDispensePresenter presenter(controller.get(), verifier(0), &host);
    controller->enqueuePrompt(prompt("a"));
    QPointer<VaultDispenseAuthorizationSheet> sheet = presenter.currentSheet();
    ASSERT_TRUE(sheet);
    // Activation is reported through the event loop, so it is awaited rather than checked right
    // after the prompt is queued.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QWidget* focused = QApplication::focusWidget();
        return sheet && focused && sheet->isAncestorOf(focused);
    }));
    EXPECT_FALSE(field->hasFocus());
    // Its trust picker is named by the label beside it, the way Linux names a combo box.
    auto* picker = sheet->findChild<QComboBox*>(QStringLiteral("trustPicker"));
    ASSERT_NE(picker, nullptr);
    // The relation points from the picker to the widget that names it. Exactly one label with some
    // text is expected, as that is what a screen reader reads out.
    const auto labels
        = QAccessible::queryAccessibleInterface(picker)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_FALSE(labels.first().first->text(QAccessible::Name).isEmpty());
    VorixTest::saveScreenshot(sheet, QStringLiteral("vault-dispense-keyboard-focus"));

    // Denying ends the request, so neither a sheet nor a waiting prompt is left when the host
    // goes.
    sheet->findChild<QAbstractButton*>(QStringLiteral("denyButton"))->click();
    QTRY_VERIFY(!sheet);
    QTRY_VERIFY(controller->pendingDispenses().isEmpty());
}
