/*
 * Shows one card whose notice tells the state of a module that has only a status entry. The
 * constructor builds the card and notice once; after that setInputs rewrites the notice's title,
 * description and tone in place. The notice is the only store of the shown status, and statusTitle
 * and statusDetail read it back from there.
 */
#include "ModulePlaceholder.h"

#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixCard.h"
#include "VorixUI/Controls/VorixStateNotice.h"

#include <QVBoxLayout>

using VorixL10n::Key;

ModulePlaceholder::ModulePlaceholder(
    const QString& title, const QString& extrasKey, QWidget* parent)
    : RightPanelModule(parent)
    , m_title(title)
    , m_extrasKey(extrasKey)
{
    setObjectName(QStringLiteral("modulePlaceholder"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card
        = new VorixCard(title, std::nullopt, nullptr, VorixTheme::ColorRole::bgElevated, this);
    m_notice = new VorixStateNotice(QString(), QString(), VorixStateNotice::Tone::neutral, card);
    card->addContent(m_notice);
    layout->addWidget(card);
    // Empty inputs take the unregistered branch, so the card has its title and text before real
    // inputs arrive. Must come after m_notice is made.
    setInputs({});
}

void ModulePlaceholder::setInputs(const RightPanelModuleInputs& inputs)
{
    const auto found = inputs.snapshot.extras.constFind(m_extrasKey);
    if (m_extrasKey.isEmpty() || found == inputs.snapshot.extras.constEnd()) {
        // No registered status: the module's own title, unsupported.
        m_notice->setTitle(m_title);
        m_notice->setDescription(VorixL10n::text(Key::rightPanelModuleStatusUnregistered));
        m_notice->setTone(VorixStateNotice::Tone::neutral);
        return;
    }
    // Refers into the caller's snapshot, so it is used only within this call.
    const ExtraModuleStatus& status = found.value();
    m_notice->setTitle(status.title);
    m_notice->setDescription(status.detail);
    // A support value other than supported or degraded stays neutral.
    const auto tone = status.support == ExtraModuleSupport::supported
        ? VorixStateNotice::Tone::success
        : status.support == ExtraModuleSupport::degraded ? VorixStateNotice::Tone::warning
                                                         : VorixStateNotice::Tone::neutral;
    m_notice->setTone(tone);
}

QString ModulePlaceholder::statusTitle() const { return m_notice->title(); }

QString ModulePlaceholder::statusDetail() const { return m_notice->description(); }
