/*
 * Lays out the signed-in email, a card leading to the vault and a sign-out button, one below the
 * other. The constructor builds the widgets with empty texts, connects them and calls
 * updateTexts(), which writes the translated texts and ends in refresh() for the parts that depend
 * on the authentication state. The same path runs on a language change, while a state change runs
 * refresh() alone. The buttons only pass the request on, to the controller or to the callback, and
 * change nothing in the section themselves.
 */
#include "VorixUI/Settings/SettingsAccountSection.h"

#include "Core/Auth/AuthController.h"
#include "Core/L10n/VorixL10n.h"

#include "VorixUI/Controls/VorixCard.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Settings/SettingsRow.h"
#include "VorixUI/Settings/SettingsViewParts.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace Parts = SettingsViewParts;

namespace {

// The full-width sign-out button: red text on the raised fill, outlined.
class SignOutButton : public QAbstractButton
{
public:
    explicit SignOutButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("signOutButton"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // A plain QAbstractButton has no size hint for its text, so one is given here. The expanding
    // policy lets the width grow beyond 200 to fill the column, while the height stays at 44.
    QSize sizeHint() const override { return { 200, 44 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A one pixel pen is centred on its path, so the path is moved in by half a pixel: for a
        // width of 200 it runs from 0.5 to 199.5 and the stroke covers 0 to 200 without being cut
        // at the edge.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(bounds, 8, 8);
        painter.fillPath(shape, VorixTheme::color(ColorRole::bgElevated));
        // The pressed tint is nearly transparent, so it must go over the raised fill and before
        // the outline and text, which would otherwise be tinted too.
        if (isDown())
            painter.fillPath(shape, VorixTheme::color(ColorRole::danger, 0.08));
        painter.setPen(QPen(VorixTheme::color(ColorRole::borderSubtle), 1));
        painter.drawPath(shape);
        painter.setFont(VorixFont::system(13, QFont::DemiBold));
        painter.setPen(VorixTheme::color(ColorRole::danger));
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, bounds, 8);
    }
};

} // namespace

SettingsAccountSection::SettingsAccountSection(
    AuthController* auth, std::function<void()> onOpenVault, QWidget* parent)
    : QWidget(parent)
    , m_auth(auth)
    , m_onOpenVault(std::move(onOpenVault))
{
    setObjectName(QStringLiteral("settingsAccountSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* identity
        = new VorixCard(std::nullopt, std::nullopt, nullptr, ColorRole::bgElevated, this);
    identity->setObjectName(QStringLiteral("identityCard"));
    m_emailRow = new SettingsRow(identity);
    m_email = Parts::label(QString(), VorixFont::system(13), ColorRole::text, m_emailRow);
    m_email->setObjectName(QStringLiteral("accountEmail"));
    m_email->setContentsMargins(0, 8, 0, 8);
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_emailRow->addValue(m_email);
    identity->addContent(m_emailRow);
    layout->addWidget(identity);

    // The title is an empty string and not nullopt as for the identity card: updateTexts() later
    // looks for the card's title label to write the translated title into it.
    m_vaultCard = new VorixCard(QString(), std::nullopt, nullptr, ColorRole::bgElevated, this);
    m_vaultCard->setObjectName(QStringLiteral("vaultCard"));
    m_vaultRow = new SettingsRow(m_vaultCard);
    auto* vault = new QWidget(m_vaultRow);
    // The helper text sits under the button: beside it, a narrow window left the wrapped text
    // less height than it needs.
    auto* vaultLayout = new QVBoxLayout(vault);
    vaultLayout->setContentsMargins(0, 0, 0, 0);
    vaultLayout->setSpacing(6);
    m_openVault = new VorixPrimaryButton(QString(), false, false, std::nullopt, vault);
    m_openVault->setObjectName(QStringLiteral("openVaultButton"));
    m_vaultHelper = Parts::label(QString(), VorixFont::system(11), ColorRole::textSubtle, vault);
    m_vaultHelper->setObjectName(QStringLiteral("vaultHelper"));
    m_vaultHelper->setWordWrap(true);
    m_vaultHelper->setMaximumWidth(240);
    // In a row of its own beside a stretch: a vertical box asks a label for its height at the
    // column's width, wider than its 240, and cut the wrapped text; a row asks at its own width.
    QSizePolicy helperPolicy = m_vaultHelper->sizePolicy();
    // Together with the stretch factor of 1 this lets the label grow up to its maximum before the
    // trailing stretch gets anything. In a row of 400 the label takes 240 and the stretch 160; in
    // a row of 180 the label has it all.
    helperPolicy.setHorizontalPolicy(QSizePolicy::Expanding);
    m_vaultHelper->setSizePolicy(helperPolicy);
    auto* helperRow = new QHBoxLayout;
    helperRow->setContentsMargins(0, 0, 0, 0);
    helperRow->addWidget(m_vaultHelper, 1);
    helperRow->addStretch(0);
    vaultLayout->addWidget(m_openVault, 0, Qt::AlignLeft);
    vaultLayout->addLayout(helperRow);
    m_vaultRow->addValue(vault);
    m_vaultCard->addContent(m_vaultRow);
    layout->addWidget(m_vaultCard);

    m_signOut = new SignOutButton(this);
    layout->addWidget(m_signOut);

    // The test is needed because calling an empty std::function throws.
    connect(m_openVault, &QAbstractButton::clicked, this, [this] {
        if (m_onOpenVault)
            m_onOpenVault();
    });
    connect(m_signOut, &QAbstractButton::clicked, this, [this] {
        if (m_auth)
            m_auth->signOut();
    });
    // Only a change of state is connected. If the controller is destroyed, m_auth turns null and
    // the section shows that at its next refresh, for instance on a language change.
    if (m_auth)
        connect(m_auth, &AuthController::stateChanged, this, &SettingsAccountSection::refresh);
    updateTexts();
}

void SettingsAccountSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QWidget::changeEvent(event);
}

void SettingsAccountSection::updateTexts()
{
    m_emailRow->setLabel(VorixL10n::text(Key::authEmail));
    // The card draws its own title; set it again in the new language.
    if (auto* title = m_vaultCard->findChild<QLabel*>(QStringLiteral("cardTitle")))
        title->setText(VorixL10n::text(Key::routeVault));
    m_vaultRow->setLabel(VorixL10n::text(Key::settingsVaultEntry));
    m_openVault->setText(VorixL10n::text(Key::settingsOpenVault));
    m_vaultHelper->setText(VorixL10n::text(Key::settingsVaultEntryHelper));
    m_signOut->setText(VorixL10n::text(Key::settingsSignOut));
    // Read back from the button, so the text has to be set first.
    m_signOut->setAccessibleName(m_signOut->text());
    refresh();
}

void SettingsAccountSection::refresh()
{
    // Without a controller, or when its state holds no email, a dash stands in the row. An email
    // that is present but empty is shown as it is, without the dash.
    const std::optional<QString> email = m_auth ? m_auth->state().email : std::nullopt;
    m_email->setText(email ? *email : QStringLiteral("\u2014"));
    m_signOut->setVisible(m_auth != nullptr);
}
