/*
 * Shows the version and a switch for opening the application at login. The widgets are built once
 * without their translated texts; updateTexts() fills these in, at construction and on a language
 * change, and ends in refresh(), which derives the login row from the controller's state. A click
 * goes to the controller and then through refresh(), so the switch shows the state the controller
 * reports and not the one that was asked for.
 */
#include "VorixUI/Settings/SettingsAboutSection.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/LocalAgent/LoginItemController.h"

#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/Settings/SettingsRow.h"
#include "VorixUI/Settings/SettingsViewParts.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
using LoginItemKind = LoginItemController::State::Kind;
namespace Parts = SettingsViewParts;

SettingsAboutSection::SettingsAboutSection(
    LoginItemController* loginItem, const QString& version, QWidget* parent)
    : QWidget(parent)
    , m_loginItem(loginItem)
{
    setObjectName(QStringLiteral("settingsAboutSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_versionRow = new SettingsRow(this);
    m_version = Parts::label(version, VorixFont::monospaced(13), ColorRole::text, m_versionRow);
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_version->setContentsMargins(0, 8, 0, 8);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_versionRow->addValue(m_version);
    layout->addWidget(m_versionRow);

    m_divider = Parts::divider(this);
    layout->addWidget(m_divider);
    m_loginRow = new SettingsRow(this);
    m_loginRow->setObjectName(QStringLiteral("openAtLoginRow"));
    auto* value = new QWidget(m_loginRow);
    auto* valueLayout = new QVBoxLayout(value);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    valueLayout->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    m_switch = new VorixSwitch(value);
    m_switch->setObjectName(QStringLiteral("openAtLoginSwitch"));
    m_loginHelper = Parts::label(QString(), VorixFont::system(11), ColorRole::textMuted, value);
    m_loginHelper->setWordWrap(true);
    line->addWidget(m_switch, 0, Qt::AlignVCenter);
    line->addWidget(m_loginHelper, 1);
    valueLayout->addLayout(line);
    m_loginNote = Parts::label(QString(), VorixFont::system(11), ColorRole::warning, value);
    m_loginNote->setObjectName(QStringLiteral("openAtLoginNote"));
    m_loginNote->setWordWrap(true);
    m_loginNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    valueLayout->addWidget(m_loginNote);
    m_loginRow->addValue(value);
    layout->addWidget(m_loginRow);

    // The login item call is synchronous: the controller has published before refresh() runs.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        if (m_loginItem)
            m_loginItem->setEnabled(on);
        // Qt has already flipped the switch when clicked arrives. If turning it on ends in
        // requiresApproval, this puts the switch back to off and shows the note, even when the
        // controller announces no change.
        refresh();
    });
    if (m_loginItem)
        connect(
            m_loginItem, &LoginItemController::stateChanged, this, &SettingsAboutSection::refresh);
    // Comes last because it writes to the widgets created above and then calls refresh(), which
    // needs them too.
    updateTexts();
}

void SettingsAboutSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QWidget::changeEvent(event);
}

void SettingsAboutSection::updateTexts()
{
    m_versionRow->setLabel(VorixL10n::text(Key::settingsAboutVersion));
    m_versionRow->setCaption(VorixL10n::text(Key::settingsAboutBuiltVersionHint));
    m_loginRow->setLabel(VorixL10n::text(Key::settingsAboutOpenAtLogin));
    // No text is set on the switch itself, so it takes its accessible name from the row, whose
    // label must be set first.
    m_switch->setAccessibleName(m_loginRow->label());
    m_loginHelper->setText(VorixL10n::text(Key::settingsAboutOpenAtLoginHelper));
    refresh();
}

void SettingsAboutSection::refresh()
{
    // The pointer turns null when the controller is destroyed, so a later refresh hides the row
    // instead of reading a dead object.
    const bool shown = m_loginItem && m_loginItem->state().kind != LoginItemKind::unsupported;
    m_divider->setVisible(shown);
    m_loginRow->setVisible(shown);
    if (!shown)
        return;
    const auto& state = m_loginItem->state();
    {
        // setChecked() emits toggled, which is held back here. The handler above listens to
        // clicked, which setChecked() does not emit, so showing a state cannot call setEnabled()
        // again. Every state but enabled, error included, shows as off.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(state.kind == LoginItemKind::enabled);
    }
    if (state.kind == LoginItemKind::requiresApproval) {
        m_loginNote->setText(VorixL10n::text(Key::settingsAboutOpenAtLoginRequiresApproval));
        m_loginNote->setRole(ColorRole::warning);
    } else if (state.kind == LoginItemKind::error) {
        m_loginNote->setText(state.message);
        m_loginNote->setRole(ColorRole::danger);
    }
    // In the other states the note may still hold an earlier text; it is hidden, not cleared.
    m_loginNote->setVisible(
        state.kind == LoginItemKind::requiresApproval || state.kind == LoginItemKind::error);
}
