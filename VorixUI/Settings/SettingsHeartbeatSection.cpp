/*
 * Shows the heartbeat's status, its switch and its cadence from one controller. The constructor
 * builds the rows with empty texts and ends with updateTexts(), which sets the fixed labels and
 * goes on to refresh() for the values. The controller's signals lead to refresh() too, which makes
 * it the one place where settings are read into the widgets. The button and the switch only start
 * load() and setEnabled() on the controller, and refresh() then shows whatever state the
 * controller reports.
 */
#include "VorixUI/Settings/SettingsHeartbeatSection.h"

#include "Core/L10n/UserErrorText.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Settings/HeartbeatSettingsController.h"
#include "Core/Settings/SettingsPresentation.h"

#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Settings/SettingsRow.h"
#include "VorixUI/Settings/SettingsViewParts.h"
#include "VorixUI/Theme/VorixFont.h"

#include "Support/AsyncKit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace Parts = SettingsViewParts;

// With a null `controller` the rows are still built and labelled, but the button starts nothing
// and the values stay empty.
SettingsHeartbeatSection::SettingsHeartbeatSection(
    HeartbeatSettingsController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("settingsHeartbeatSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    m_statusRow = new SettingsRow(this);
    auto* status = new QWidget(m_statusRow);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(8);
    m_statusSymbol = new VorixSymbolView(QString(), 11, ColorRole::success, status);
    m_statusText
        = Parts::label(QString(), VorixFont::system(12, QFont::Medium), ColorRole::success, status);
    m_statusText->setObjectName(QStringLiteral("heartbeatStatus"));
    m_refresh = new VorixSecondaryButton(QString(), std::nullopt, status);
    m_refresh->setObjectName(QStringLiteral("heartbeatRefresh"));
    statusLayout->addWidget(m_statusSymbol);
    statusLayout->addWidget(m_statusText);
    statusLayout->addStretch(1);
    statusLayout->addWidget(m_refresh);
    m_statusRow->addValue(status);
    layout->addWidget(m_statusRow);

    layout->addWidget(Parts::divider(this));

    m_enabledRow = new SettingsRow(this);
    auto* enabled = new QWidget(m_enabledRow);
    auto* enabledLayout = new QHBoxLayout(enabled);
    enabledLayout->setContentsMargins(0, 0, 0, 0);
    enabledLayout->setSpacing(8);
    m_switch = new VorixSwitch(enabled);
    m_switch->setObjectName(QStringLiteral("heartbeatSwitch"));
    VorixBusyControl::setBusy(m_switch, false);
    m_enabledText = Parts::label(QString(), VorixFont::system(12), ColorRole::textMuted, enabled);
    m_enabledText->setObjectName(QStringLiteral("heartbeatEnabledText"));
    // This label may show a message from the service, whose length is not known here, so it wraps;
    // the stretch factor below gives it the width beside the switch.
    m_enabledText->setWordWrap(true);
    enabledLayout->addWidget(m_switch);
    enabledLayout->addWidget(m_enabledText, 1);
    m_enabledRow->addValue(enabled);
    layout->addWidget(m_enabledRow);

    m_cadenceRow = new SettingsRow(this);
    auto* cadence = new QWidget(m_cadenceRow);
    auto* cadenceLayout = new QVBoxLayout(cadence);
    cadenceLayout->setContentsMargins(0, 6, 0, 6);
    cadenceLayout->setSpacing(2);
    m_cadence = Parts::label(QString(), VorixFont::system(13), ColorRole::text, cadence);
    m_cadence->setObjectName(QStringLiteral("heartbeatCadence"));
    m_cadenceSource
        = Parts::label(QString(), VorixFont::system(11), ColorRole::textSubtle, cadence);
    m_cadenceSource->setObjectName(QStringLiteral("heartbeatCadenceSource"));
    cadenceLayout->addWidget(m_cadence);
    cadenceLayout->addWidget(m_cadenceSource);
    m_cadenceRow->addValue(cadence);
    layout->addWidget(m_cadenceRow);

    m_error = Parts::errorLine(this);
    layout->addWidget(m_error);

    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        // The task holds its own copy of the controller pointer and nothing of this section, so it
        // does not depend on the section staying open.
        if (m_controller)
            Vorix::startDetached(m_controller, [c = m_controller] { return c->load(); });
    });
    // The click has already flipped the switch, so refresh() sets it to the controller's state
    // again. If the heartbeat is off, a click passes `on` as true; should settings().enabled still
    // be false when refresh() runs, the switch returns to off until settingsChanged reports the
    // new value. refresh() comes after the start so that it reads the state the call has left.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        if (m_controller)
            Vorix::startDetached(
                m_controller, [c = m_controller, on] { return c->setEnabled(on); });
        refresh();
    });
    if (m_controller) {
        connect(m_controller, &HeartbeatSettingsController::settingsChanged, this,
            &SettingsHeartbeatSection::refresh);
        connect(m_controller, &HeartbeatSettingsController::lastErrorChanged, this,
            &SettingsHeartbeatSection::refresh);
        connect(m_controller, &HeartbeatSettingsController::editsOnTheirWayChanged, this,
            &SettingsHeartbeatSection::refresh);
    }
    updateTexts();
}

void SettingsHeartbeatSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QWidget::changeEvent(event);
}

// Ends with refresh() because the status, the text beside the switch and the cadence caption are
// translated as well.
void SettingsHeartbeatSection::updateTexts()
{
    m_statusRow->setLabel(VorixL10n::text(Key::settingsHeartbeatStatusOverview));
    m_refresh->setText(VorixL10n::text(Key::settingsHeartbeatRefresh));
    m_enabledRow->setLabel(VorixL10n::text(Key::settingsHeartbeatEnabled));
    // The switch has no text of its own, so it borrows the row's label, which must be set first.
    m_switch->setAccessibleName(m_enabledRow->label());
    m_cadenceRow->setLabel(VorixL10n::text(Key::settingsCadence));
    refresh();
}

void SettingsHeartbeatSection::refresh()
{
    if (!m_controller)
        return;
    const HeartbeatSettings& settings = m_controller->settings();
    // One role serves both symbol and text, so their colours agree. It follows `enabled`, while
    // the wording comes from statusLabel.
    const ColorRole statusRole = settings.enabled ? ColorRole::success : ColorRole::textMuted;
    m_statusSymbol->setName(
        settings.enabled ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    m_statusSymbol->setRole(statusRole);
    m_statusText->setText(SettingsPresentation::heartbeatStatusText(settings.statusLabel));
    m_statusText->setRole(statusRole);

    m_switch->setVisible(settings.toggleSupported);
    {
        // setChecked() emits toggled when the state changes; blocking it keeps an update from the
        // controller from looking like a user's action. The braces end the block before the busy
        // mark is set.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(settings.enabled);
    }
    VorixBusyControl::setBusy(
        m_switch, m_controller->isOnItsWay(SettingsRecordController::Edit::heartbeatEnabled));
    // A supported toggle gets the ready or paused text by `enabled`. Otherwise the switch is
    // hidden and the text explains why: the service's message if there is one and it is not a bare
    // code, else the translated standard sentence. The message is optional, so its presence is
    // tested before it is read.
    if (settings.toggleSupported)
        m_enabledText->setText(VorixL10n::text(
            settings.enabled ? Key::settingsHeartbeatReady : Key::settingsHeartbeatPaused));
    else
        // The service's own words, not a bare code of its.
        m_enabledText->setText(
            settings.activationMessage && !UserErrorText::isBareCode(*settings.activationMessage)
                ? *settings.activationMessage
                : VorixL10n::text(Key::settingsHeartbeatActivationToggleUnavailable));

    m_cadence->setText(settings.cadenceLabel);
    // Some sources may have no caption; the line is then hidden as well as emptied, so it takes no
    // room under the cadence.
    const auto caption = SettingsPresentation::cadenceSourceCaption(settings.cadenceSource);
    m_cadenceSource->setText(caption ? VorixL10n::text(*caption) : QString());
    m_cadenceSource->setVisible(caption.has_value());

    // Runs on each refresh, and lastErrorChanged leads here too, so the line follows the
    // controller's current error.
    Parts::showError(m_error, m_controller->lastError());
}
