/*
 * Builds a card with a badge above a wrapping line of detail, and maps an optional module status
 * onto the two. The widgets are created once with empty texts; setStatus then fills them, from the
 * constructor and again for each later status, so nothing is rebuilt on an update.
 */
#include "VorixUI/RightPanel/ExtraModulePanel.h"

#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixCard.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/RightPanel/ModuleText.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QPainter>
#include <QVBoxLayout>

using VorixTheme::ColorRole;

ExtraModulePanel::ExtraModulePanel(
    const QString& title, const std::optional<ExtraModuleStatus>& status, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("extraModulePanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new VorixCard(title, std::nullopt, nullptr, ColorRole::bgElevated, this);
    auto* body = new QWidget(card);
    // The body spans the card, and the detail wraps at the card's width: the card gives content
    // that does not grow no more than its natural width.
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_badge = new VorixBadge(QString(), VorixBadge::Tone::neutral, body);
    column->addWidget(m_badge, 0, Qt::AlignLeft);
    m_detail = new VorixLabel(QString(), VorixFont::system(12), ColorRole::textMuted, body);
    m_detail->setWordWrap(true);
    column->addWidget(m_detail);
    card->addContent(body);
    layout->addWidget(card);
    // Comes last because setStatus writes to the badge and the detail label without checking that
    // they exist.
    setStatus(status);
}

void ExtraModulePanel::setStatus(const std::optional<ExtraModuleStatus>& status)
{
    // These two values stand for a missing status. A status that is present replaces both, so one
    // with an empty detail shows an empty line and not the unregistered text.
    ExtraModuleSupport support = ExtraModuleSupport::unsupported;
    QString detail = ModuleText::text(QStringLiteral("rightPanel.moduleStatusUnregistered"));
    if (status) {
        support = status->support;
        detail = status->detail;
    }
    struct Look
    {
        const char* key;
        VorixBadge::Tone tone;
    };
    // The starting look is the one for pending, which is why that case below only breaks out of
    // the switch.
    Look look { "common.comingSoon", VorixBadge::Tone::neutral };
    switch (support) {
    case ExtraModuleSupport::supported:
        look = { "common.configured", VorixBadge::Tone::success };
        break;
    case ExtraModuleSupport::degraded:
        look = { "rightPanel.degraded", VorixBadge::Tone::warning };
        break;
    case ExtraModuleSupport::unsupported:
        look = { "common.unsupported", VorixBadge::Tone::danger };
        break;
    case ExtraModuleSupport::pending:
        break;
    }
    // Label and tone are set together from one Look, so a badge cannot keep the colour of the
    // status before.
    m_badge->setLabel(ModuleText::text(QString::fromLatin1(look.key)));
    m_badge->setTone(look.tone);
    m_detail->setText(detail);
}

void ExtraModulePanel::paintEvent(QPaintEvent*)
{
    // Its own ground, so the panel reads the same outside the right panel's column.
    QPainter(this).fillRect(rect(), VorixTheme::color(ColorRole::panel));
}
