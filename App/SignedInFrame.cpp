/*
 * Shows a centred column with the product name, the account line and a sign-out button. The
 * account line is filled from the current state and again on every stateChanged, while the button
 * only calls signOut() and leaves this view in place. The controller must not be null, since its
 * state is read during construction.
 */
#include "SignedInFrame.h"

#include "Core/Auth/AuthController.h"
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSurface.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QPointer>
#include <QVBoxLayout>

using Role = VorixTheme::ColorRole;

SignedInFrame::SignedInFrame(AuthController* auth, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* surface = new VorixSurface(Role::bg);
    outer->addWidget(surface);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // This stretch and the equal one at the end keep the column centred vertically.
    column->addStretch(1);
    auto* title = new VorixLabel(
        QStringLiteral("Vorix"), VorixFont::system(28, QFont::DemiBold), Role::text);
    column->addWidget(title, 0, Qt::AlignHCenter);
    const AuthState& state = auth->state();
    // Email wins over owner, and owner over empty text: with no email and owner "u1" the line
    // reads "u1". The stateChanged handler below has to keep the same order.
    const QString who = state.email.value_or(state.owner.value_or(QString()));
    auto* account = new VorixLabel(who, VorixFont::system(13), Role::textMuted);
    account->setObjectName(QStringLiteral("account"));
    column->addWidget(account, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* signOut
        = new VorixSecondaryButton(VorixL10n::text(VorixL10n::Key::settingsSignOut), std::nullopt);
    signOut->setObjectName(QStringLiteral("signOut"));
    column->addWidget(signOut, 0, Qt::AlignHCenter);
    column->addStretch(1);
    surface->setContent(content);

    // Becomes null if the controller is destroyed first, which turns a later click into a no-op.
    QPointer<AuthController> guard(auth);
    connect(signOut, &QAbstractButton::clicked, this, [guard] {
        if (guard)
            guard->signOut();
    });
    // The backend may report the address only after the sign-in answer.
    connect(auth, &AuthController::stateChanged, account, [guard, account] {
        // The label is the connection's context object, so Qt drops this handler with the label
        // and the captured pointer cannot dangle.
        if (guard)
            account->setText(
                guard->state().email.value_or(guard->state().owner.value_or(QString())));
    });
}
