#include "SystemStatusView.h"

#include "ColorDot.h"
#include "Core/L10n/VorixL10n.h"
#include "DashboardRules.h"
#include "RightPanelViewHelpers.h"
#include "RoundedFrame.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;

namespace {

// A counter tile: value over label, outlined.
class KpiTile : public QWidget
{
public:
    KpiTile(const QString& value, const QString& label, QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(2);
        auto* valueLabel = H::label(value, 20, QFont::DemiBold, ColorRole::text, this);
        valueLabel->setElideMode(Qt::ElideRight);
        valueLabel->setObjectName(QStringLiteral("kpiValue"));
        layout->addWidget(valueLabel);
        auto* caption = H::caption(label, 10, ColorRole::textMuted, this);
        caption->setElideMode(Qt::ElideRight);
        layout->addWidget(caption);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        RoundedFrame::paint(
            painter, QRectF(rect()), 8, std::nullopt, VorixTheme::color(ColorRole::borderSubtle));
    }
};

QWidget* statusChip(
    const QString& label, const QString& value, ColorRole dot, const QString& name, QWidget* parent)
{
    auto* chip = new QWidget(parent);
    chip->setObjectName(name);
    chip->setMinimumWidth(0);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    layout->addWidget(new ColorDot(dot, 8, chip), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(H::caption(label, 10, ColorRole::textSubtle, chip));
    auto* valueLabel = H::label(value, 12, QFont::DemiBold, ColorRole::text, chip);
    valueLabel->setElideMode(Qt::ElideMiddle);
    valueLabel->setObjectName(QStringLiteral("chipValue"));
    texts->addWidget(valueLabel);
    layout->addLayout(texts, 1);
    chip->setAccessibleName(label + QStringLiteral(": ") + value);
    return chip;
}

} // namespace

SystemStatusView::SystemStatusView(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
}

void SystemStatusView::setInputs(const DashboardSnapshot& snapshot,
    const std::optional<QString>& backendURL, const std::optional<QString>& accountEmail)
{
    if (m_built && snapshot == m_snapshot && backendURL == m_backendURL
        && accountEmail == m_accountEmail)
        return;
    m_snapshot = snapshot;
    m_backendURL = backendURL;
    m_accountEmail = accountEmail;
    m_built = true;
    rebuild();
}

bool SystemStatusView::chipsStacked() const { return m_chipColumn && !m_chipColumn->isHidden(); }

void SystemStatusView::rebuild()
{
    H::clearLayout(m_layout);
    const auto node = DashboardRules::localAgentNode(m_snapshot.nodes);
    const QString agent = DashboardRules::localAgentLabel(node);
    const QString account
        = m_accountEmail && !m_accountEmail->isEmpty() ? *m_accountEmail : DashboardRules::emDash();
    const QString host = DashboardRules::backendHost(m_backendURL);
    struct Chip
    {
        Key label;
        QString value;
        ColorRole dot;
        const char* name;
    };
    const Chip chips[] = {
        { Key::dashboardSystemLocalAgent, agent,
            DashboardRules::dotWhileBackendAnswers(m_snapshot, DashboardRules::localAgentDot(node)),
            "agentChip" },
        { Key::dashboardSystemAccount, account,
            DashboardRules::dotWhileBackendAnswers(m_snapshot, ColorRole::success),
            "accountChip" },
        { Key::commonBackend, host, DashboardRules::backendDot(m_snapshot), "backendChip" },
    };

    // Both chip layouts are built; the one whose width fits is shown.
    m_chipRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_chipRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_chipColumn = new QWidget(this);
    auto* column = new QVBoxLayout(m_chipColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (int i = 0; i < 3; ++i) {
        const Chip& chip = chips[i];
        const QString label = VorixL10n::text(chip.label);
        const QString name = QString::fromLatin1(chip.name);
        if (i > 0) {
            auto* arrow = new VorixSymbolView(
                QStringLiteral("arrow.right"), 10, ColorRole::textSubtle, m_chipRow);
            arrow->setWeight(VorixSymbols::Weight::semibold);
            arrow->setAccessibleName(QString());
            row->addWidget(arrow);
        }
        row->addWidget(statusChip(label, chip.value, chip.dot, name, m_chipRow));
        column->addWidget(statusChip(label, chip.value, chip.dot, name, m_chipColumn));
    }
    row->addStretch(1);
    m_chipRow->setObjectName(QStringLiteral("chipRow"));
    m_chipColumn->setObjectName(QStringLiteral("chipColumn"));
    m_layout->addWidget(m_chipRow);
    m_layout->addWidget(m_chipColumn);

    auto* gateway = new QHBoxLayout;
    gateway->setSpacing(8);
    auto* version = H::label(
        DashboardRules::gatewayVersion(m_snapshot), 11, QFont::Normal, ColorRole::textMuted, this);
    version->setObjectName(QStringLiteral("gatewayVersion"));
    gateway->addWidget(version);
    gateway->addWidget(
        H::label(QStringLiteral("\u00B7"), 11, QFont::Normal, ColorRole::textSubtle, this));
    auto* latency = H::label(
        DashboardRules::gatewayLatency(m_snapshot), 11, QFont::Normal, ColorRole::textMuted, this);
    latency->setObjectName(QStringLiteral("gatewayLatency"));
    gateway->addWidget(latency);
    gateway->addStretch(1);
    m_layout->addLayout(gateway);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    const QString sessions = m_snapshot.activeSessionCount
        ? QString::number(*m_snapshot.activeSessionCount)
        : DashboardRules::emDash();
    tiles->addWidget(new KpiTile(sessions, VorixL10n::text(Key::dashboardSystemKpiSessions), this));
    tiles->addWidget(new KpiTile(QString::number(m_snapshot.workingMemoryCount),
        VorixL10n::text(Key::dashboardSystemKpiWorkingMemory), this));
    tiles->addWidget(new KpiTile(DashboardRules::toolsKpiValue(m_snapshot.toolkitStatus),
        VorixL10n::text(Key::dashboardSystemKpiTools), this));
    m_layout->addLayout(tiles);

    if (const auto detail = DashboardRules::gatewayDetail(m_snapshot)) {
        auto* label = H::label(*detail, 11, QFont::Normal, ColorRole::textSubtle, this);
        label->setWordWrap(true);
        label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 2 + 2);
        label->setObjectName(QStringLiteral("gatewayDetail"));
        m_layout->addWidget(label);
    }
    chooseChipLayout();
}

void SystemStatusView::chooseChipLayout()
{
    if (!m_chipRow || !m_chipColumn)
        return;
    int ideal = 0;
    for (QWidget* child : m_chipRow->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        ideal += child->sizeHint().width() + 4;
    const bool fits = width() <= 0 || ideal <= width();
    m_chipRow->setVisible(fits);
    m_chipColumn->setVisible(!fits);
}

void SystemStatusView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chooseChipLayout();
}
