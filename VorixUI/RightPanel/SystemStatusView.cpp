/*
 * Builds a fixed set of status controls once, then rewrites them in place from the stored inputs.
 * setInputs drops a repeat of the last inputs, stores new ones and calls showInputs, which fills
 * two copies of the three chips, a row and a column, and ends by choosing which copy to show. The
 * choice depends on the width, so a resize makes it again. The view's layout answers height
 * questions through heightForWidth, which corrects the height when the asked width calls for the
 * copy that is not shown. The layout must exist before build, which adds the controls to it.
 */
#include "SystemStatusView.h"

#include "ColorDot.h"
#include "Core/L10n/VorixL10n.h"
#include "DashboardRules.h"
#include "RightPanelViewHelpers.h"
#include "RoundedFrame.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;

namespace {

// A counter tile's outline: value over label.
class TileFrame : public QWidget
{
public:
    explicit TileFrame(QWidget* parent)
        : QWidget(parent)
    {
        // The tiles are added to their row without stretch factors, so this horizontal policy is
        // what lets them take up the spare width.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        RoundedFrame::paint(
            painter, QRectF(rect()), 8, std::nullopt, VorixTheme::color(ColorRole::borderSubtle));
    }
};

// The view's column. Its height for a width is the height with the chips placed as that width
// places them, whatever the current width chose: a scroll area asks for the width it is about to
// give, and an answer for the other placement would make it give the other width back, over and
// over. (Layouts ask a widget's layout, never the widget, for its height for a width.)
class StatusColumn : public QVBoxLayout
{
public:
    explicit StatusColumn(SystemStatusView* view, std::function<int(int, int)> placed)
        : QVBoxLayout(view)
        , m_placed(std::move(placed))
    {
    }

    // True even if no item in the column has a height that depends on its width, because the
    // choice between chip row and chip column does.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The base class is asked by name, since this class's own hasHeightForWidth is always
        // true. Without an item whose height follows its width, the base has no height for a width
        // to give, so its size hint stands in.
        const int shown = QVBoxLayout::hasHeightForWidth() ? QVBoxLayout::heightForWidth(width)
                                                           : QVBoxLayout::sizeHint().height();
        return m_placed(width, shown);
    }

private:
    // Takes a width and the height with the chips as now shown, and returns the height with the
    // chips as that width places them.
    std::function<int(int, int)> m_placed;
};

void setText(VorixLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

// The lambda captures the view while it is still being constructed. It runs only when a height is
// asked for, and until build has made both chip widgets heightForWidth hands back the layout's own
// figure.
SystemStatusView::SystemStatusView(QWidget* parent)
    : QWidget(parent)
    , m_layout(new StatusColumn(
          this, [this](int width, int shown) { return heightForWidth(width, shown); }))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    build();
}

void SystemStatusView::setInputs(const DashboardSnapshot& snapshot,
    const std::optional<QString>& backendURL, const std::optional<QString>& accountEmail,
    bool nodesNeverLoaded)
{
    // m_updated lets the first call through even when its inputs equal the members' defaults.
    // After that, equal inputs touch no control.
    if (m_updated && snapshot == m_snapshot && backendURL == m_backendURL
        && accountEmail == m_accountEmail && nodesNeverLoaded == m_nodesNeverLoaded)
        return;
    m_snapshot = snapshot;
    m_backendURL = backendURL;
    m_accountEmail = accountEmail;
    m_nodesNeverLoaded = nodesNeverLoaded;
    m_updated = true;
    showInputs();
}

// Asks isHidden rather than isVisible: the answer is the placement chosen, and it holds even while
// the view itself is not on screen.
bool SystemStatusView::chipsStacked() const { return m_chipColumn && !m_chipColumn->isHidden(); }

// Creates the controls and leaves the changing texts to showInputs, called at the end, when the
// pointers it follows are all set.
void SystemStatusView::build()
{
    // Each name is used twice, once in the row and once in the column, so a lookup by name has to
    // start from chipRow or chipColumn to be unambiguous.
    static const char* const chipNames[] = { "agentChip", "accountChip", "backendChip" };
    // The returned Chip holds plain pointers. Its widgets belong to the given parent through Qt's
    // ownership, so copying a Chip copies no widget.
    const auto makeChip = [](const char* name, QWidget* parent) {
        Chip chip;
        chip.frame = new QWidget(parent);
        chip.frame->setObjectName(QString::fromLatin1(name));
        chip.frame->setMinimumWidth(0);
        auto* layout = new QHBoxLayout(chip.frame);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->setSpacing(8);
        chip.dot = new ColorDot(ColorRole::textMuted, 8, chip.frame);
        layout->addWidget(chip.dot, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        chip.label = H::caption(QString(), 10, ColorRole::textSubtle, chip.frame);
        texts->addWidget(chip.label);
        chip.value = H::label(QString(), 12, QFont::DemiBold, ColorRole::text, chip.frame);
        // A long value loses its middle, so both ends of an account address or host stay readable.
        chip.value->setElideMode(Qt::ElideMiddle);
        chip.value->setObjectName(QStringLiteral("chipValue"));
        texts->addWidget(chip.value);
        layout->addLayout(texts, 1);
        return chip;
    };
    // Both chip layouts are built; the one whose width fits is shown.
    m_chipRow = new QWidget(this);
    m_chipRow->setObjectName(QStringLiteral("chipRow"));
    auto* row = new QHBoxLayout(m_chipRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_chipColumn = new QWidget(this);
    m_chipColumn->setObjectName(QStringLiteral("chipColumn"));
    auto* column = new QVBoxLayout(m_chipColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (int i = 0; i < 3; ++i) {
        // Arrows stand before the second and third chips, in the row only. They are direct
        // children of m_chipRow, so chipsFit counts their width as well.
        if (i > 0) {
            auto* arrow = new VorixSymbolView(
                QStringLiteral("arrow.right"), 10, ColorRole::textSubtle, m_chipRow);
            arrow->setWeight(VorixSymbols::Weight::semibold);
            arrow->setAccessibleName(QString());
            row->addWidget(arrow);
        }
        m_rowChips[i] = makeChip(chipNames[i], m_chipRow);
        row->addWidget(m_rowChips[i].frame);
        m_columnChips[i] = makeChip(chipNames[i], m_chipColumn);
        column->addWidget(m_columnChips[i].frame);
    }
    // Takes the spare width, so the chips keep their own widths at the leading edge.
    row->addStretch(1);
    m_layout->addWidget(m_chipRow);
    m_layout->addWidget(m_chipColumn);

    auto* gateway = new QHBoxLayout;
    gateway->setSpacing(8);
    m_version = H::label(QString(), 11, QFont::Normal, ColorRole::textMuted, this);
    m_version->setObjectName(QStringLiteral("gatewayVersion"));
    gateway->addWidget(m_version);
    gateway->addWidget(
        H::label(QStringLiteral("\u00B7"), 11, QFont::Normal, ColorRole::textSubtle, this));
    m_latency = H::label(QString(), 11, QFont::Normal, ColorRole::textMuted, this);
    m_latency->setObjectName(QStringLiteral("gatewayLatency"));
    gateway->addWidget(m_latency);
    gateway->addStretch(1);
    m_layout->addLayout(gateway);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    for (Tile& tile : m_tiles) {
        auto* frame = new TileFrame(this);
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(2);
        tile.value = H::label(QString(), 20, QFont::DemiBold, ColorRole::text, frame);
        tile.value->setElideMode(Qt::ElideRight);
        tile.value->setObjectName(QStringLiteral("kpiValue"));
        layout->addWidget(tile.value);
        tile.caption = H::caption(QString(), 10, ColorRole::textMuted, frame);
        tile.caption->setElideMode(Qt::ElideRight);
        layout->addWidget(tile.caption);
        tiles->addWidget(frame);
    }
    m_layout->addLayout(tiles);

    m_detail = H::label(QString(), 11, QFont::Normal, ColorRole::textSubtle, this);
    m_detail->setMaximumLineCount(2);
    m_detail->setObjectName(QStringLiteral("gatewayDetail"));
    m_detail->hide();
    m_layout->addWidget(m_detail);
    showInputs();
}

void SystemStatusView::showInputs()
{
    const auto node = DashboardRules::localAgentNode(m_snapshot.nodes);
    const QString account
        = m_accountEmail && !m_accountEmail->isEmpty() ? *m_accountEmail : DashboardRules::emDash();
    // The order must match chipNames in build: index i pairs the values here with the chips made
    // there.
    const struct
    {
        Key label;
        QString value;
        ColorRole dot;
    } chips[] = {
        { Key::dashboardSystemLocalAgent,
            m_nodesNeverLoaded ? DashboardRules::emDash() : DashboardRules::localAgentLabel(node),
            m_nodesNeverLoaded ? ColorRole::textMuted
                               : DashboardRules::dotWhileBackendAnswers(
                                   m_snapshot, DashboardRules::localAgentDot(node)) },
        { Key::dashboardSystemAccount, account,
            DashboardRules::dotWhileBackendAnswers(m_snapshot, ColorRole::success) },
        { Key::commonBackend, DashboardRules::backendHost(m_backendURL),
            DashboardRules::backendDot(m_snapshot) },
    };
    for (int i = 0; i < 3; ++i) {
        const QString label = VorixL10n::text(chips[i].label);
        // The list copies the two Chip structs, but the copied pointers lead to the same widgets.
        // The hidden copy is filled too, because chipsFit measures the row even while the column
        // is shown.
        for (const Chip& chip : { m_rowChips[i], m_columnChips[i] }) {
            chip.dot->setRole(chips[i].dot);
            setText(chip.label, label);
            setText(chip.value, chips[i].value);
            VorixAccessibleText::setName(chip.frame, label + QStringLiteral(": ") + chips[i].value);
        }
    }
    setText(m_version, DashboardRules::gatewayVersion(m_snapshot));
    setText(m_latency, DashboardRules::gatewayLatency(m_snapshot));

    // An unknown count shows the dash, while a known count of zero shows 0.
    const QString sessions = m_snapshot.activeSessionCount
        ? QString::number(*m_snapshot.activeSessionCount)
        : DashboardRules::emDash();
    const std::pair<QString, Key> tiles[] = {
        { sessions, Key::dashboardSystemKpiSessions },
        { QString::number(m_snapshot.workingMemoryCount), Key::dashboardSystemKpiWorkingMemory },
        { DashboardRules::toolsKpiValue(m_snapshot.toolkitStatus), Key::dashboardSystemKpiTools },
    };
    for (int i = 0; i < 3; ++i) {
        setText(m_tiles[i].value, tiles[i].first);
        setText(m_tiles[i].caption, VorixL10n::text(tiles[i].second));
    }

    // Without a detail the label is hidden as well as emptied, so it takes no height or spacing in
    // the column.
    const std::optional<QString> detail = DashboardRules::gatewayDetail(m_snapshot);
    setText(m_detail, detail.value_or(QString()));
    m_detail->setVisible(detail.has_value());
    // Comes last because new texts change the chips' size hints: a longer host name can make the
    // row too wide without any resize.
    chooseChipLayout();
}

// Adds up the preferred widths of the row's chips and arrows, with 4 for the spacing after each.
// Chips of 90, 100 and 110 with two arrows of 10 need 320 + 5 * 4 = 340, so a width of 340 keeps
// the row and 339 stacks the chips. The 4 must follow the spacing set on the row in build.
bool SystemStatusView::chipsFit(int width) const
{
    int ideal = 0;
    // Direct children only: the dots and labels inside a chip are already part of its frame's size
    // hint.
    for (QWidget* child : m_chipRow->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        ideal += child->sizeHint().width() + 4;
    // A width of zero or less counts as fitting, so a view without a width yet starts with the
    // row.
    return width <= 0 || ideal <= width;
}

void SystemStatusView::chooseChipLayout()
{
    if (!m_chipRow || !m_chipColumn)
        return;
    const bool fits = chipsFit(width());
    m_chipRow->setVisible(fits);
    m_chipColumn->setVisible(!fits);
}

namespace {

// Estimates the height the column gives an item at this width: the height for the width where the
// widget has one, else its size hint, kept within the widget's limits. A hint of 30 with a minimum
// of 34 gives 34.
int itemHeight(const QWidget* widget, int width)
{
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                                   : widget->sizeHint().height();
    return std::clamp(height, widget->minimumHeight(), widget->maximumHeight());
}

} // namespace

// Corrects shownHeight, measured with the present chip placement, to the placement that width
// would get. It changes no widget, so a layout can ask about several widths in turn.
int SystemStatusView::heightForWidth(int width, int shownHeight) const
{
    // chipsFit means row and chipsStacked means column, so the two sides are equal when the width
    // keeps the present placement, and the measured height already holds.
    if (!m_chipRow || !m_chipColumn || chipsFit(width) == !chipsStacked())
        return shownHeight;
    // The other placement: one of the two takes the other's place in the column.
    const QMargins margins = m_layout->contentsMargins();
    const int inner = std::max(0, width - margins.left() - margins.right());
    const QWidget* current = chipsStacked() ? m_chipColumn : m_chipRow;
    const QWidget* other = chipsStacked() ? m_chipRow : m_chipColumn;
    // The spacing stays as it is, since one widget replaces the other. With 200 shown, a row of 40
    // and a column of 132, the stacked height is 200 - 40 + 132 = 292.
    return shownHeight - itemHeight(current, inner) + itemHeight(other, inner);
}

void SystemStatusView::resizeEvent(QResizeEvent* event)
{
    // The widget already has its new size when this event arrives, so chooseChipLayout can read
    // width().
    QWidget::resizeEvent(event);
    chooseChipLayout();
}
