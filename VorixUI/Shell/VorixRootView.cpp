#include "VorixRootView.h"

#include "Core/Auth/AuthController.h"
#include "Support/AsyncKit.h"
#include "VorixUI/Controls/VorixSurface.h"

#include <QStackedLayout>
#include <QTimer>

namespace {

// The longest the empty background may stand while a stored session is read and validated; a
// backend that does not answer would otherwise leave the window blank until its time-out.
constexpr int restoringLimitMs = 800;

} // namespace

VorixRootView::VorixRootView(AuthController* auth, ShellFactory shellFactory,
    LoginView::AccessoryFactory loginAccessory, QWidget* parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_shellFactory(std::move(shellFactory))
    , m_loginAccessory(std::move(loginAccessory))
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_splash = new VorixSurface(VorixTheme::ColorRole::bg);
    m_stack->addWidget(m_splash);
    if (m_auth) {
        connect(m_auth, &AuthController::stateChanged, this, &VorixRootView::update);
        Vorix::startDetached(
            this, [this] { return bootstrap(); }, QStringLiteral("root bootstrap"));
        QTimer::singleShot(restoringLimitMs, this, [this] {
            m_restored = true;
            update();
        });
    }
}

QWidget* VorixRootView::currentContent() const { return m_stack->currentWidget(); }

QCoro::Task<void> VorixRootView::bootstrap()
{
    QPointer<VorixRootView> self(this);
    QPointer<AuthController> auth = m_auth;
    co_await auth->awaitInitialRestore();
    if (!self || !auth)
        co_return;
    m_restored = true;
    update();
}

void VorixRootView::update()
{
    if (!m_auth)
        return;
    const AuthState& state = m_auth->state();
    Branch wanted = Branch::login;
    if (state.authenticated && !state.loading)
        wanted = Branch::shell;
    else if (!m_restored)
        wanted = Branch::restoring;
    if (wanted == m_branch)
        return;
    m_branch = wanted;

    // The previous content goes: a fresh login view after a sign-out, fresh signed-in content
    // (with new controllers) after each sign-in.
    QWidget* previous = m_content;
    QWidget* next = nullptr;
    switch (wanted) {
    case Branch::restoring:
        break;
    case Branch::login:
        next = new LoginView(m_auth, m_loginAccessory);
        break;
    case Branch::shell:
        next = m_shellFactory ? m_shellFactory(m_auth) : nullptr;
        break;
    }
    if (next) {
        m_stack->addWidget(next);
        m_stack->setCurrentWidget(next);
    } else {
        m_stack->setCurrentWidget(m_splash);
    }
    m_content = next;
    if (previous) {
        m_stack->removeWidget(previous);
        previous->deleteLater();
    }
}
