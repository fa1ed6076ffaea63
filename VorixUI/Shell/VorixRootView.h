#pragma once

#include "VorixUI/Login/LoginView.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class AuthController;
class QStackedLayout;

// The window's content: the login view until the session is signed in and not loading, then the
// signed-in content the shell factory builds. While a stored session is still being restored and
// validated it shows only the empty background, so neither the login view nor an empty shell
// flashes at start; when that takes longer than a moment (a backend that does not answer), the
// login view in its loading state stands in until the outcome is known. The switch has no
// animation.
class VorixRootView : public QWidget
{
    Q_OBJECT
public:
    // Builds the signed-in content; it is built anew after every sign-in and dropped at sign-out.
    using ShellFactory = std::function<QWidget*(AuthController*)>;

    VorixRootView(AuthController* auth, ShellFactory shellFactory,
        LoginView::AccessoryFactory loginAccessory = {}, QWidget* parent = nullptr);

    enum class Branch { restoring, login, shell };
    Branch branch() const { return m_branch; }
    QWidget* currentContent() const;

private:
    QCoro::Task<void> bootstrap();
    void update();

    QPointer<AuthController> m_auth;
    ShellFactory m_shellFactory;
    LoginView::AccessoryFactory m_loginAccessory;
    bool m_restored = false;
    Branch m_branch = Branch::restoring;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_splash = nullptr;
    QPointer<QWidget> m_content;
};
