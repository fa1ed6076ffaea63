// The login screen as a real widget on the offscreen platform, with a controller over a scripted
// API: seeding, mode switching, submission and what it shows while loading or after a failure.
#include "App/GeneratedAuthAPIClient.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/InMemoryTokenStore.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Login/LoginView.h"
#include "VorixUI/Shell/VorixRootView.h"
#include "VorixUI/VorixUI.h"

#include "Support/BundleInfo.h"

#include "support/AwaitResult.h"
#include "support/Screenshot.h"
#include "support/TestBackend.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Calls
{
    QStringList logins;
    QStringList registrations;
    QStringList baseURLs;
    bool fail = false;
};

class RecordingAPI : public AuthAPIClient
{
public:
    explicit RecordingAPI(Calls& calls)
        : m_calls(calls)
    {
    }
    QCoro::Task<Grant> login(QString email, QString password) override
    {
        m_calls.logins.append(email + u'|' + password);
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (m_calls.fail)
            throw Vorix::VorixError(QStringLiteral("HTTP 401"));
        co_return Grant { QStringLiteral("tok"), QStringLiteral("user:1") };
    }
    QCoro::Task<Grant> registerAccount(QString email, QString password) override
    {
        m_calls.registrations.append(email + u'|' + password);
        co_return Grant { QStringLiteral("tok"), QStringLiteral("user:1") };
    }
    QCoro::Task<Grant> refresh() override { co_return Grant {}; }
    QCoro::Task<Me> me() override { co_return Me {}; }
    QCoro::Task<ClientCompat> clientCompat() override { co_return ClientCompat {}; }
    QCoro::Task<DevConfig> devConfig() override { co_return DevConfig {}; }
    QCoro::Task<Grant> devLoginEmail(QString) override { co_return Grant {}; }

private:
    Calls& m_calls;
};

// Waits for what the controller finishes on later turns of the event loop: a condition, never a
// fixed time (the bound is for a hung run only).
template <typename Condition> bool eventually(Condition condition)
{
    return QTest::qWaitFor(condition, 60000);
}

class LoginViewTest : public ::testing::Test
{
protected:
    std::unique_ptr<AuthController> make(const QString& baseURL, std::optional<QString> token = {})
    {
        auto factory = [this](const QString& url, const std::optional<QString>&,
                           const Vorix::CancelToken&) -> std::unique_ptr<AuthAPIClient> {
            m_calls.baseURLs.append(url);
            return std::make_unique<RecordingAPI>(m_calls);
        };
        auto controller = std::make_unique<AuthController>(factory,
            std::make_unique<InMemoryTokenStore>(token
                    ? std::optional(
                        StoredToken { *token, baseURL, QStringLiteral("user:1") }.encoded())
                    : std::nullopt),
            baseURL, std::nullopt);
        EXPECT_TRUE(eventually([&] { return controller->isInitialRestoreDone(); }));
        return controller;
    }

    template <typename T> static T* find(QWidget* view, const char* name)
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }

    static void type(QLineEdit* input, const QString& text)
    {
        input->setFocus();
        input->selectAll();
        QTest::keyClicks(input, text);
    }

    Calls m_calls;
};

} // namespace

TEST_F(LoginViewTest, FirstAppearanceWithoutBackendOpensTheAdvancedSection)
{
    auto auth = make(QString());
    LoginView view(auth.get());
    view.resize(560, 760);
    view.show();
    EXPECT_TRUE(view.form().isAdvancedExpanded);
    EXPECT_TRUE(view.input(LoginView::Field::baseURL)->isVisible());
    EXPECT_TRUE(view.input(LoginView::Field::baseURL)->text().isEmpty());
    auto* submit = find<VorixPrimaryButton>(&view, "submit");
    EXPECT_TRUE(submit->isDisabledLook());
    EXPECT_FALSE(view.form().issues().contains(LoginFormState::FieldIssue::backendUrlInvalid));
}

TEST_F(LoginViewTest, SignInSendsTheNormalisedEmailAndTheRawPassword)
{
    auto auth = make(QStringLiteral("http://127.0.0.1:8000"));
    LoginView view(auth.get());
    view.resize(560, 760);
    view.show();
    EXPECT_FALSE(view.form().isAdvancedExpanded);
    type(view.input(LoginView::Field::email), QStringLiteral("  Ada@Example.COM "));
    type(view.input(LoginView::Field::password), QStringLiteral(" Pass word "));
    auto* submit = find<VorixPrimaryButton>(&view, "submit");
    EXPECT_FALSE(submit->isDisabledLook());
    // Return in the password input submits in sign-in mode.
    QTest::keyClick(view.input(LoginView::Field::password), Qt::Key_Return);
    EXPECT_TRUE(auth->state().loading);
    EXPECT_TRUE(submit->isLoading());
    // A second Return while loading starts nothing.
    QTest::keyClick(view.input(LoginView::Field::password), Qt::Key_Return);
    EXPECT_TRUE(eventually([&] { return auth->state().authenticated; }));
    EXPECT_EQ(m_calls.logins, QStringList { QStringLiteral("ada@example.com| Pass word ") });
    EXPECT_TRUE(auth->state().authenticated);
}

TEST_F(LoginViewTest, FailureShowsTheNoticeTitledByTheCurrentMode)
{
    m_calls.fail = true;
    auto auth = make(QStringLiteral("http://127.0.0.1:8000"));
    LoginView view(auth.get());
    view.resize(560, 820);
    view.show();
    type(view.input(LoginView::Field::email), QStringLiteral("ada@example.com"));
    type(view.input(LoginView::Field::password), QStringLiteral("secret"));
    find<QAbstractButton>(&view, "submit")->click();
    auto* notice = find<VorixStateNotice>(&view, "errorNotice");
    ASSERT_TRUE(notice);
    ASSERT_TRUE(eventually([&] { return notice->isVisible(); }));
    EXPECT_EQ(notice->title(), QStringLiteral("Sign-in failed"));
    EXPECT_EQ(notice->description(), QStringLiteral("Email or password is incorrect."));
    EXPECT_FALSE(VorixTest::saveScreenshot(&view, QStringLiteral("login-sign-in-error")).isEmpty());

    view.switchMode(LoginFormState::Mode::signUp);
    EXPECT_EQ(notice->title(), QStringLiteral("Something went wrong. Try again."));
}

TEST_F(LoginViewTest, SignUpModeKeepsTypedValuesAndClearsTheConfirmation)
{
    auto auth = make(QStringLiteral("http://127.0.0.1:8000"));
    LoginView view(auth.get());
    view.resize(560, 860);
    view.show();
    type(view.input(LoginView::Field::email), QStringLiteral("ada@example.com"));
    find<QAbstractButton>(&view, "modeSignUp")->click();
    EXPECT_EQ(view.form().mode, LoginFormState::Mode::signUp);
    EXPECT_TRUE(view.input(LoginView::Field::confirmPassword)->isVisible());
    type(view.input(LoginView::Field::password), QStringLiteral("abc"));
    type(view.input(LoginView::Field::confirmPassword), QStringLiteral("abd"));
    EXPECT_EQ(view.form().issues(),
        (QSet<LoginFormState::FieldIssue> { LoginFormState::FieldIssue::passwordTooShort,
            LoginFormState::FieldIssue::passwordsDoNotMatch }));
    EXPECT_TRUE(find<QWidget>(&view, "strengthMeter")->isVisible());
    // Return in the password input only moves on in sign-up mode.
    QTest::keyClick(view.input(LoginView::Field::password), Qt::Key_Return);
    EXPECT_TRUE(m_calls.registrations.isEmpty());

    // Pressing the current mode keeps the confirmation; switching clears it.
    find<QAbstractButton>(&view, "modeSignUp")->click();
    EXPECT_EQ(view.form().confirmPassword, QStringLiteral("abd"));
    type(view.input(LoginView::Field::password), QStringLiteral("correct horse battery"));
    type(view.input(LoginView::Field::confirmPassword), QStringLiteral("correct horse"));
    EXPECT_FALSE(VorixTest::saveScreenshot(&view, QStringLiteral("login-sign-up")).isEmpty());
    find<QAbstractButton>(&view, "modeLink")->click();
    EXPECT_EQ(view.form().mode, LoginFormState::Mode::signIn);
    EXPECT_TRUE(view.form().confirmPassword.isEmpty());
    EXPECT_EQ(view.form().email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(view.focusWidget(), view.input(LoginView::Field::email));
}

TEST_F(LoginViewTest, SignUpCreatesTheAccountAndNeverSignsIn)
{
    auto auth = make(QStringLiteral("http://127.0.0.1:8000"));
    LoginView view(auth.get());
    view.resize(560, 860);
    view.show();
    find<QAbstractButton>(&view, "modeSignUp")->click();
    type(view.input(LoginView::Field::email), QStringLiteral(" Grace@Example.com"));
    type(view.input(LoginView::Field::password), QStringLiteral("correct horse battery"));
    type(view.input(LoginView::Field::confirmPassword), QStringLiteral("correct horse battery"));
    ASSERT_TRUE(view.form().canSubmit());
    find<QAbstractButton>(&view, "submit")->click();
    EXPECT_TRUE(eventually([&] { return auth->state().authenticated; }));
    EXPECT_EQ(m_calls.registrations,
        QStringList { QStringLiteral("grace@example.com|correct horse battery") });
    EXPECT_TRUE(m_calls.logins.isEmpty());
    EXPECT_TRUE(auth->state().authenticated);
}

TEST_F(LoginViewTest, BackendURLKeystrokesReachTheController)
{
    auto auth = make(QStringLiteral("http://127.0.0.1:8000"));
    LoginView view(auth.get());
    view.resize(560, 760);
    view.show();
    EXPECT_FALSE(VorixTest::saveScreenshot(&view, QStringLiteral("login-sign-in")).isEmpty());
    find<QAbstractButton>(&view, "advancedToggle")->click();
    ASSERT_TRUE(view.input(LoginView::Field::baseURL)->isVisible());
    type(view.input(LoginView::Field::baseURL), QStringLiteral("http://8.8"));
    EXPECT_EQ(auth->state().baseURL, QStringLiteral("http://8.8"));
    EXPECT_TRUE(view.form().issues().contains(LoginFormState::FieldIssue::backendUrlInvalid));
}

TEST_F(LoginViewTest, RootViewShowsNothingUntilTheRestoreEndsThenTheRightBranch)
{
    auto signedOut = make(QStringLiteral("http://127.0.0.1:8000"));
    VorixRootView root(
        signedOut.get(), [](AuthController*) { return new QLabel(QStringLiteral("shell")); });
    EXPECT_TRUE(eventually([&] { return root.branch() == VorixRootView::Branch::login; }));
    EXPECT_NE(qobject_cast<LoginView*>(root.currentContent()), nullptr);

    // A stored session: nothing but the background while it is validated, then the shell.
    auto auth = std::make_unique<AuthController>(
        [this](const QString&, const std::optional<QString>&, const Vorix::CancelToken&) {
            return std::make_unique<RecordingAPI>(m_calls);
        },
        std::make_unique<InMemoryTokenStore>(StoredToken { QStringLiteral("tok"),
            QStringLiteral("http://127.0.0.1:8000"), QStringLiteral("user:1") }),
        QStringLiteral("http://127.0.0.1:8000"), std::nullopt);
    VorixRootView restoring(
        auth.get(), [](AuthController*) { return new QLabel(QStringLiteral("shell")); });
    EXPECT_EQ(restoring.branch(), VorixRootView::Branch::restoring);
    EXPECT_TRUE(eventually([&] { return restoring.branch() == VorixRootView::Branch::shell; }));
    auth->signOut();
    EXPECT_EQ(restoring.branch(), VorixRootView::Branch::login);
    EXPECT_STREQ(VorixUI::moduleName, "VorixUI");
}

TEST_F(LoginViewTest, SilentBackendAtStartShowsTheLoginViewLoadingNotABlankWindow)
{
    // The stored session's check never gets an answer.
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    backend.reset();
    VorixTest::BackendReply silent = VorixTest::BackendReply::json("{}");
    silent.delayMs = 60'000;
    backend.route("GET", "/api/auth/me", silent);
    auto auth = std::make_unique<AuthController>(&GeneratedAuthAPIClient::make,
        std::make_unique<InMemoryTokenStore>(StoredToken {
            QStringLiteral("tok"), backend.baseUrl().toString(), QStringLiteral("user:1") }),
        backend.baseUrl().toString(), std::nullopt);
    VorixRootView root(
        auth.get(), [](AuthController*) { return new QLabel(QStringLiteral("shell")); });
    root.resize(560, 760);
    root.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return root.branch() == VorixRootView::Branch::login; }));
    EXPECT_EQ(backend.requests("/api/auth/me").size(), 1);
    auto* login = qobject_cast<LoginView*>(root.currentContent());
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(find<VorixPrimaryButton>(login, "submit")->isLoading());
    EXPECT_FALSE(VorixTest::saveScreenshot(&root, QStringLiteral("login-restoring")).isEmpty());
    auth.reset();
    backend.reset();
}

TEST_F(LoginViewTest, VersionLineShowsTheBundleVersion)
{
    auto auth = make(QStringLiteral("http://127.0.0.1:8000"));
    LoginView view(auth.get());
    const QString version = Vorix::BundleInfo::main().shortVersionString;
    ASSERT_FALSE(version.isEmpty());
    EXPECT_EQ(find<QLabel>(&view, "version")->text(), QStringLiteral("Vorix v") + version);
}

TEST_F(LoginViewTest, ClickOnAFieldsSymbolFocusesItsInput)
{
    auto auth = make(QStringLiteral("http://127.0.0.1:8000"));
    LoginView view(auth.get());
    view.resize(560, 760);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const QList<QWidget*> frames = view.findChildren<QWidget*>(QStringLiteral("inputFrame"));
    ASSERT_GE(frames.size(), 2);
    view.input(LoginView::Field::password)->setFocus();
    QTest::mouseClick(frames[0], Qt::LeftButton, {}, QPoint(18, frames[0]->height() / 2));
    EXPECT_TRUE(view.input(LoginView::Field::email)->hasFocus());
    EXPECT_FALSE(VorixTest::saveScreenshot(&view, QStringLiteral("login-focused")).isEmpty());
}

// Typing at once goes into the e-mail field, with or without a backend chosen yet; a field the
// user already chose keeps the focus.
TEST_F(LoginViewTest, TheEmailFieldHasTheFocusWhenTheViewAppears)
{
    for (const QString& baseURL : { QString(), QStringLiteral("http://127.0.0.1:8000") }) {
        auto auth = make(baseURL);
        LoginView view(auth.get());
        view.resize(560, 760);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        EXPECT_EQ(QApplication::focusWidget(), view.input(LoginView::Field::email))
            << baseURL.toStdString();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ada@example.com"));
        EXPECT_EQ(view.input(LoginView::Field::email)->text(), QStringLiteral("ada@example.com"));
    }
}

// A password field reads as its label and the note under it, never as its placeholder's dots.
TEST_F(LoginViewTest, PasswordFieldsAreDescribedByTheirNoteNotTheirDots)
{
    auto auth = make(QStringLiteral("http://127.0.0.1:8000"));
    LoginView view(auth.get());
    view.resize(560, 760);
    view.show();
    const auto description = [&](LoginView::Field field) {
        return QAccessible::queryAccessibleInterface(view.input(field))
            ->text(QAccessible::Description)
            .trimmed();
    };
    EXPECT_EQ(description(LoginView::Field::password), QString());
    view.switchMode(LoginFormState::Mode::signUp);
    EXPECT_EQ(description(LoginView::Field::password), QStringLiteral("At least 8 characters."));
    EXPECT_EQ(description(LoginView::Field::confirmPassword), QString());
    for (const LoginView::Field field :
        { LoginView::Field::password, LoginView::Field::confirmPassword })
        EXPECT_FALSE(description(field).contains(QChar(0x2022)));
}

// One-line fields take a paste whole (a plain one-line field cuts it at 32,767 characters): a long
// password pasted is signed in with as it is, and an address too long to be one is kept as pasted
// and refused by the form.
TEST_F(LoginViewTest, PastedTextIsTakenWhole)
{
    auto auth = make(QStringLiteral("http://127.0.0.1:8000"));
    LoginView view(auth.get());
    view.resize(560, 760);
    view.show();
    const auto paste = [](QLineEdit* input, const QString& text) {
        input->setFocus();
        input->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    };
    const QString address = QStringLiteral("a").repeated(40'000) + QStringLiteral("@example.com");
    paste(view.input(LoginView::Field::email), address);
    EXPECT_TRUE(view.input(LoginView::Field::email)->text() == address);
    EXPECT_TRUE(find<VorixPrimaryButton>(&view, "submit")->isDisabledLook());

    const QString password = QStringLiteral("correct horse ").repeated(3000);
    type(view.input(LoginView::Field::email), QStringLiteral("ada@example.com"));
    paste(view.input(LoginView::Field::password), password);
    QTest::keyClick(view.input(LoginView::Field::password), Qt::Key_Return);
    EXPECT_TRUE(eventually([&] { return auth->state().authenticated; }));
    EXPECT_EQ(m_calls.logins, QStringList { QStringLiteral("ada@example.com|") + password });
}
