/*
 * Draws one MCP server as a rounded card and offers its Edit and Delete menu. The constructor
 * builds the child widgets once with empty texts, and refresh() fills them from m_config, so a new
 * config and a language change both take the same path. The static functions turn a transport or
 * live state into the text and colour that refresh() hands to the badge, the state line and the
 * dot. The row changes no server itself: its menu actions only come out as signals.
 */
#include "ToolProvidersServerRow.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixMenuPopup.h"

#include "Core/L10n/VorixL10n.h"

#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixColorDot.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;

namespace {

constexpr int serverRowPadding = 12;
constexpr int serverTileSize = 28;
constexpr qreal cardRadius = 8;
constexpr qreal tileRadius = 6;

} // namespace

ToolProvidersServerRow::ToolProvidersServerRow(const MCPServerConfig& config, QWidget* parent)
    : QWidget(parent)
    , m_config(config)
{
    setObjectName(QStringLiteral("mcpServerRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(
        serverRowPadding, serverRowPadding, serverRowPadding, serverRowPadding);
    layout->setSpacing(12);

    m_icon = new VorixSymbolView(QString(), 16, ColorRole::accent, this);
    m_icon->setObjectName(QStringLiteral("transportIcon"));
    m_icon->setFrameSize(QSize(serverTileSize, serverTileSize));
    // Top alignment keeps the icon at its own size when wrapped notes make the row taller;
    // paintEvent draws the tile from this geometry, so a stretched icon would stretch the tile
    // too.
    layout->addWidget(m_icon, 0, Qt::AlignTop);

    auto* details = new QVBoxLayout;
    details->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_name
        = new VorixLabel(QString(), VorixFont::system(14, QFont::DemiBold), ColorRole::text, this);
    m_name->setObjectName(QStringLiteral("displayName"));
    m_name->setElideMode(Qt::ElideRight);
    m_badge = new VorixBadge(QString(), VorixBadge::Tone::info, this);
    m_badge->setObjectName(QStringLiteral("transportBadge"));
    titleRow->addWidget(m_name, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_badge, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the badge stays right beside a short name.
    titleRow->addStretch(1);
    details->addLayout(titleRow);

    auto* stateRow = new QHBoxLayout;
    stateRow->setSpacing(6);
    // The state dot: a 6-pixel disc in the state's colour.
    m_dot = new VorixColorDot(6, this);
    m_dot->setObjectName(QStringLiteral("stateDot"));
    m_state = new VorixLabel(QString(), VorixFont::system(12), ColorRole::textMuted, this);
    m_state->setObjectName(QStringLiteral("stateText"));
    stateRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    stateRow->addWidget(m_state, 0, Qt::AlignVCenter);
    stateRow->addStretch(1);
    details->addLayout(stateRow);

    m_command = new VorixLabel(QString(), VorixFont::monospaced(11), ColorRole::textSubtle, this);
    m_command->setObjectName(QStringLiteral("commandOrURL"));
    m_command->setElideMode(Qt::ElideMiddle);
    details->addWidget(m_command);
    m_notes = new VorixLabel(QString(), VorixFont::system(11), ColorRole::textSubtle, this);
    m_notes->setObjectName(QStringLiteral("notes"));
    m_notes->setWordWrap(true);
    details->addWidget(m_notes);
    layout->addLayout(details, 1);

    m_menuButton = new VorixIconButton(QStringLiteral("ellipsis"), QString(), this);
    m_menuButton->setObjectName(QStringLiteral("rowActions"));
    layout->addWidget(m_menuButton, 0, Qt::AlignTop);
    m_menu = new QMenu(this);
    m_edit = m_menu->addAction(QString());
    m_delete = m_menu->addAction(QString());
    // The signals carry no server. A listener should read config() when one arrives, since
    // setConfig may have given the row another server after the connection was made.
    connect(m_edit, &QAction::triggered, this, &ToolProvidersServerRow::editRequested);
    connect(m_delete, &QAction::triggered, this, &ToolProvidersServerRow::deleteRequested);
    connect(m_menuButton, &QAbstractButton::clicked, this,
        [this] { VorixMenuPopup::popupBelow(m_menu, m_menuButton); });

    // Comes last because refresh() uses every child and action made above without a null check.
    refresh();
}

void ToolProvidersServerRow::setConfig(const MCPServerConfig& config)
{
    // An equal config skips the refresh. A language change is not lost by this, as changeEvent
    // calls refresh() directly.
    if (config == m_config)
        return;
    m_config = config;
    refresh();
}

// Only Delete is affected; Edit stays usable. refresh() leaves the enabled state alone, so it
// outlasts setConfig, and a row refilled with another server must be told again.
void ToolProvidersServerRow::setDeleting(bool deleting) { m_delete->setEnabled(!deleting); }

QString ToolProvidersServerRow::transportLabel(const QString& transport)
{
    if (transport == QStringView(MCPTransport::stdio))
        return VorixL10n::text(Key::mcpRowBadgeStdio);
    if (transport == QStringView(MCPTransport::streamableHTTP))
        return VorixL10n::text(Key::mcpRowBadgeHttp);
    if (transport == QStringView(MCPTransport::httpSSE))
        return VorixL10n::text(Key::mcpRowBadgeSse);
    // A transport not known here is shown as it came, untranslated, rather than as an empty badge.
    return transport;
}

QString ToolProvidersServerRow::stateText(const MCPLiveState& liveState)
{
    switch (liveState.state) {
    case MCPLiveState::State::connected: {
        const QString count = QString::number(liveState.toolCount);
        // Only a count of exactly 1 takes the singular text: 0 and 2 both use the plural key.
        return VorixL10n::text(
            liveState.toolCount == 1 ? Key::mcpRowToolEnabled : Key::mcpRowToolsEnabled,
            { { u"count", count } });
    }
    case MCPLiveState::State::disconnected:
        return VorixL10n::text(Key::mcpRowStateDisconnected);
    case MCPLiveState::State::disabled:
        return VorixL10n::text(Key::mcpRowStateDisabled);
    case MCPLiveState::State::unknown:
        break;
    }
    return VorixL10n::text(Key::mcpRowStateUnknown);
}

QColor ToolProvidersServerRow::stateColor(MCPLiveState::State state)
{
    switch (state) {
    case MCPLiveState::State::connected:
        return VorixTheme::color(ColorRole::success);
    case MCPLiveState::State::disconnected:
        return VorixTheme::color(ColorRole::warning);
    case MCPLiveState::State::disabled:
        return VorixTheme::color(ColorRole::textMuted);
    case MCPLiveState::State::unknown:
        break;
    }
    // Same role as disabled but at 0.5, so the two states can be told apart. A value outside the
    // enum ends here too.
    return VorixTheme::color(ColorRole::textMuted, 0.5);
}

void ToolProvidersServerRow::refresh()
{
    // Any transport other than stdio gets the globe, including one that transportLabel does not
    // know.
    m_icon->setName(m_config.transport == QStringView(MCPTransport::stdio)
            ? QStringLiteral("terminal")
            : QStringLiteral("globe"));
    m_name->setText(m_config.displayName);
    m_badge->setLabel(transportLabel(m_config.transport));
    // m_dot is declared as a plain QWidget; the cast holds because the constructor assigns it a
    // VorixColorDot and nothing reassigns it.
    static_cast<VorixColorDot*>(m_dot)->setColor(stateColor(m_config.liveState.state));
    m_state->setText(stateText(m_config.liveState));
    m_command->setText(m_config.commandOrURL);
    // The full text where the label cuts it; escaped, since a tooltip that looks like markup is
    // rendered as such.
    VorixAccessibleText::setPlainToolTip(m_command, m_config.commandOrURL);
    // Missing and empty notes count alike: the label is cleared and hidden, and a hidden widget
    // takes no room in the layout, so the card gets shorter.
    const bool hasNotes = m_config.notes && !m_config.notes->isEmpty();
    m_notes->setText(hasNotes ? *m_config.notes : QString());
    m_notes->setVisible(hasNotes);
    // Names the server, so that a screen reader can tell one row's button from the next.
    m_menuButton->setAccessibleName(
        VorixL10n::text(Key::mcpRowActions, { { u"name", m_config.displayName } }));
    m_edit->setText(VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::commonEdit)));
    m_delete->setText(VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::commonDelete)));
}

void ToolProvidersServerRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void ToolProvidersServerRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the border whole and
    // inside the widget: at a width of 300 the path runs from 0.5 to 299.5 and the stroke covers 0
    // to 1 and 299 to 300.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
    painter.fillPath(card, VorixTheme::color(ColorRole::bgElevated));
    painter.setPen(QPen(VorixTheme::color(ColorRole::borderSubtle), 1));
    painter.drawPath(card);
    QPainterPath tile;
    // The icon is a direct child, so its geometry is already in the row's coordinates. Qt paints
    // children after their parent, which puts the symbol on top of this tile.
    tile.addRoundedRect(QRectF(m_icon->geometry()), tileRadius, tileRadius);
    painter.fillPath(tile, VorixTheme::color(ColorRole::accent, 0.15));
}
