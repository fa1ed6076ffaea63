/*
 * Splits the agent's tools into a server and a device list and lets the user pick a policy for
 * each tool. setTools() stores the list and showTools() sorts it into the two sections, whose lazy
 * columns call back into makeRow() for the rows they need. A chip's click goes to the policy
 * store; the store's signal makes both columns check their rows again, and a row whose tool or
 * policy no longer matches is built anew. Busy state travels apart from this: showBusy() lays the
 * set of running writes over rows that already exist.
 */
#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/RightPanel/ToolkitToolsView.h"
#include "VorixUI/Controls/VorixAccessibleText.h"

#include "Core/RightPanel/RightPanelSnapshot.h"
#include "Core/RightPanel/ToolkitToolCatalog.h"
#include "VorixUI/Controls/VorixFlowLayout.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLazyColumn.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/ModuleText.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>


using VorixTheme::ColorRole;

namespace {

// A tool row's metrics: the icon's square and the gap between the icon, the texts and the chips.
constexpr int toolIconSize = 38;
constexpr int toolRowGap = 12;

// The colour of a risk tier, shared by the dot on a tool's icon and the legend, so the two agree.
// The switch has no default: `safe`, like a value it does not name, ends at the return below it.
ColorRole tierColor(ToolRiskTier tier)
{
    switch (tier) {
    case ToolRiskTier::restricted:
        return ColorRole::warning;
    case ToolRiskTier::highRisk:
        return ColorRole::danger;
    case ToolRiskTier::safe:
        break;
    }
    return ColorRole::success;
}

// The text of a risk tier, used as the legend's caption and as the icon's accessible name.
QString tierText(ToolRiskTier tier)
{
    switch (tier) {
    case ToolRiskTier::restricted:
        return ModuleText::text("toolkit.risk.dot.restricted");
    case ToolRiskTier::highRisk:
        return ModuleText::text("toolkit.risk.dot.high");
    case ToolRiskTier::safe:
        break;
    }
    return ModuleText::text("toolkit.risk.dot.safe");
}

// The text key for a policy's chip. `autoExecute` leaves the switch and takes the last return, as
// would a value the switch does not name.
QString policyKey(ToolPolicy policy)
{
    switch (policy) {
    case ToolPolicy::off:
        return QStringLiteral("toolkit.off");
    case ToolPolicy::confirm:
        return QStringLiteral("toolkit.confirmBeforeUse");
    case ToolPolicy::autoExecute:
        break;
    }
    return QStringLiteral("toolkit.autoExecute");
}

// The tool's symbol on a muted square, with its risk dot on the top trailing corner.
class ToolIcon : public QWidget
{
public:
    ToolIcon(const ToolDisplay& tool, QWidget* parent)
        : QWidget(parent)
        , m_symbol(ToolkitToolCatalog::symbol(tool.name))
        , m_tier(tool.riskTier)
    {
        setFixedSize(toolIconSize, toolIconSize);
        // The dot tells the tier by colour alone and is painted, not a widget, so this name is
        // what carries the tier to a screen reader.
        setAccessibleName(tierText(m_tier));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A square of 32 in a widget of 38, pushed down by 6: the dot can then stick out above it
        // and to its right.
        const QRectF box(0, 6, 32, 32);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        painter.fillPath(shape, VorixTheme::color(ColorRole::surfaceMuted));
        VorixSymbols::paint(&painter, box, m_symbol, 15, VorixTheme::color(ColorRole::textMuted));
        // box.right() is 32 and box.top() is 6, so the dot starts at x = 32 - 4 + 3 - 1 = 30 and y
        // = 6 - 4 - 3 + 1 = 0. With its size of 8 it ends at x = 38, the widget's edge; a larger
        // dot needs a larger toolIconSize or it is cut off.
        const QRectF dot(box.right() - 4 + 3 - 1, box.top() - 4 - 3 + 1, 8, 8);
        // The outline has the panel's colour, which parts the dot from the square beneath it.
        painter.setPen(QPen(VorixTheme::color(ColorRole::panel), 1.5));
        painter.setBrush(VorixTheme::color(tierColor(m_tier)));
        painter.drawEllipse(dot);
    }

private:
    QString m_symbol;
    ToolRiskTier m_tier;
};

// A legend dot: a plain filled circle. It keeps the colour's role and looks the colour up at each
// paint.
class Dot : public QWidget
{
public:
    Dot(ColorRole role, QWidget* parent)
        : QWidget(parent)
        , m_role(role)
    {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VorixTheme::color(m_role));
        painter.drawEllipse(rect());
    }

private:
    ColorRole m_role;
};

// A row with a hairline along its bottom edge.
class RuledRow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(0, height() - 1, width(), 1, VorixTheme::color(ColorRole::borderSubtle));
    }
};

// A tool row: the policy chips sit beside the tool's name while the row is wide enough for both,
// and on a line of their own under the name when it is not. The row never asks for more width
// than its parent gives it.
class ToolRow : public RuledRow
{
public:
    ToolRow(const ToolDisplay& tool, ToolPolicy effective, QWidget* parent)
        : RuledRow(parent)
        , m_tool(tool)
        , m_effective(effective)
    {
        // An explicit minimum replaces the one the layout would ask for, so a parent can squeeze
        // the row and place() decides where the chips go.
        setMinimumWidth(1);
    }

    // What the row was built to show: a row shows one tool with one policy chosen.
    const ToolDisplay& tool() const { return m_tool; }
    // Compares with what the row was built from. On false the update callback gives the row up:
    // apart from the chips' busy state and position, nothing in a row changes after it is built.
    bool shows(const ToolDisplay& tool, ToolPolicy effective) const
    {
        return tool == m_tool && effective == m_effective;
    }

    // Call it when the row has its layout and both lines sit in it, since place() reads the
    // layout's margins and moves the chips. Until then m_chips is null and place() returns at
    // once, so an early resize does nothing.
    void setParts(QBoxLayout* beside, QBoxLayout* below, QWidget* name, QWidget* chips)
    {
        m_beside = beside;
        m_below = below;
        m_name = name;
        m_chips = chips;
        place();
    }

    // The height at `width` is that of the arrangement the row takes at that width: a list
    // measures a row before it gets its width, and the chips' line would otherwise count.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Moves the chips for the width asked about and then measures; without the move the height
        // would be that of the arrangement used last. The const_cast is there because measuring
        // changes the layout. A resize to another width places the chips again through
        // resizeEvent().
        const_cast<ToolRow*>(this)->place(width);
        return layout()->totalHeightForWidth(width);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        RuledRow::resizeEvent(event);
        place(width());
    }

private:
    void place() { place(width()); }
    void place(int width)
    {
        if (!m_chips)
            return;
        const QMargins margins = layout()->contentsMargins();
        // The width one line needs. With margins of 4 on both sides, a name hint of 80 and chips
        // of 240 it is 8 + 38 + 24 + 100 + 240 = 410: at 410 the chips go beside the name, at 409
        // below it. The two gaps lie before and after the texts, and a short name still counts as
        // minimumNameWidth.
        const int needed = margins.left() + margins.right() + toolIconSize + 2 * toolRowGap
            + std::max(m_name->sizeHint().width(), minimumNameWidth) + m_chips->sizeHint().width();
        QBoxLayout* target = width >= needed ? m_beside : m_below;
        // This runs on each resize and each measurement, and adding a widget invalidates the
        // layout, so chips already in the right line are left alone.
        if (target->indexOf(m_chips) >= 0)
            return;
        // Adding the chips to one line also takes them out of the other, as Qt keeps a widget in
        // one layout at a time.
        target->addWidget(m_chips);
    }

    static constexpr int minimumNameWidth = 100;
    ToolDisplay m_tool;
    ToolPolicy m_effective;
    QBoxLayout* m_beside = nullptr;
    QBoxLayout* m_below = nullptr;
    QWidget* m_name = nullptr;
    QWidget* m_chips = nullptr;
};

} // namespace

ToolkitToolsView::ToolkitToolsView(const QList<ToolDisplay>& tools,
    ToolPolicyStore::GrantAction grant, Vorix::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_grant(std::move(grant))
    , m_store(new ToolPolicyStore(defaults, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(new VorixLabel(ModuleText::text("toolkit.heading"),
        VorixFont::system(14, QFont::DemiBold), ColorRole::text, this));
    m_count = new VorixLabel(QString(), VorixFont::system(12), ColorRole::textMuted, this);
    heading->addWidget(m_count);
    heading->addStretch(1);
    column->addLayout(heading);
    // makeSection() sets the section's labels and column. showTools() uses them without a null
    // check, so both sections are made before it runs at the end of the constructor.
    column->addWidget(makeSection(false, m_server));
    column->addWidget(makeSection(true, m_local));

    auto* legend = new QVBoxLayout;
    legend->setContentsMargins(0, 4, 0, 0);
    legend->setSpacing(6);
    legend->addWidget(new VorixLabel(ModuleText::text("toolkit.risk.legend.title"),
        VorixFont::system(11, QFont::DemiBold), ColorRole::textMuted, this));
    auto* items = new VorixFlowLayout(14, 6);
    for (const ToolRiskTier tier :
        { ToolRiskTier::safe, ToolRiskTier::restricted, ToolRiskTier::highRisk }) {
        auto* item = new QWidget(this);
        auto* line = new QHBoxLayout(item);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new Dot(tierColor(tier), item));
        line->addWidget(
            new VorixLabel(tierText(tier), VorixFont::system(11), ColorRole::textMuted, item));
        items->addWidget(item);
    }
    legend->addLayout(items);
    column->addLayout(legend);

    // A policy change rebuilds the rows whose chosen chip changed (the keyboard going to the same
    // chip of the new row); the device flag follows with the next snapshot.
    connect(m_store, &ToolPolicyStore::policiesChanged, this, [this] {
        // The connection is queued: when a chip's click changed the policy, the rows are checked
        // after that click has been handled, so the chip is not replaced from inside its own
        // signal.
        m_server.rows->updateRows();
        m_local.rows->updateRows();
    }, Qt::QueuedConnection);
    m_tools = tools;
    showTools();
}

void ToolkitToolsView::setTools(const QList<ToolDisplay>& tools)
{
    // An equal list ends here, so a snapshot that changed something else leaves the rows
    // untouched.
    if (tools == m_tools)
        return;
    m_tools = tools;
    showTools();
}

void ToolkitToolsView::setWritesOnTheirWay(const QSet<QString>& writing)
{
    if (writing == m_writing)
        return;
    m_writing = writing;
    // Rows not built yet need nothing here: the build callback calls showBusy(), which reads the
    // set stored above.
    for (const Section* section : { &m_server, &m_local }) {
        for (QWidget* row : section->rows->builtRows())
            showBusy(row);
    }
}

// `row` must come from makeRow(), since the cast to ToolRow is not checked.
void ToolkitToolsView::showBusy(QWidget* row) const
{
    const ToolDisplay& tool = static_cast<const ToolRow*>(row)->tool();
    // A tool without a device id has no grant to wait for, so its chips count as not busy.
    // setBusy() is called in both cases because it also has to end an earlier busy state.
    const bool granting = tool.deviceId
        && m_writing.contains(RightPanelWrite::toolGrant(*tool.deviceId, tool.name));
    for (ModuleChipButton* shown : row->findChildren<ModuleChipButton*>())
        VorixBusyControl::setBusy(shown, granting);
}

void ToolkitToolsView::showTools()
{
    m_count->setText(ModuleText::text(
        "toolkit.toolGroup.toolCount", { { u"count", QString::number(m_tools.size()) } }));
    m_server.tools.clear();
    m_local.tools.clear();
    // isLocal() alone picks the section, so a tool lands in exactly one and the two section counts
    // add up to the count in the heading. Within a section the tools keep the order of the list.
    for (const auto& tool : std::as_const(m_tools))
        (ToolkitToolCatalog::isLocal(tool) ? m_local : m_server).tools.append(tool);
    for (const bool local : { false, true }) {
        Section& section = local ? m_local : m_server;
        const QString title = ModuleText::text(
            local ? "toolkit.source.local.title" : "toolkit.source.server.title");
        section.title->setText(ModuleText::text("toolkit.toolGroup.titleWithCount",
            { { u"title", title }, { u"count", QString::number(section.tools.size()) } }));
        section.empty->setVisible(section.tools.isEmpty());
        QStringList ids;
        ids.reserve(section.tools.size());
        for (const ToolDisplay& tool : std::as_const(section.tools))
            ids.append(tool.id());
        // The ids go in last: the column's callbacks read section.tools by index, so that list
        // must be complete by now. Both lists have the same order, so an index means the same tool
        // in each.
        section.rows->setItems(ids);
    }
}

// Builds the fixed parts of a section and stores pointers to them in `section`. The row callbacks
// keep a reference to it, so it has to outlive this call and stay in place, as the members
// m_server and m_local do.
QWidget* ToolkitToolsView::makeSection(bool local, Section& section)
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    section.title = new VorixLabel(
        QString(), VorixFont::system(13, QFont::DemiBold), ColorRole::text, box);
    column->addWidget(section.title);
    auto* description
        = new VorixLabel(ModuleText::text(local ? "toolkit.source.local.description"
                                                : "toolkit.source.server.description"),
            VorixFont::system(11), ColorRole::textMuted, box);
    description->setWordWrap(true);
    column->addWidget(description);
    section.empty = new VorixLabel(
        ModuleText::text(local ? "toolkit.source.local.empty" : "toolkit.noTools"),
        VorixFont::system(11), ColorRole::textSubtle, box);
    section.empty->setWordWrap(true);
    section.empty->setContentsMargins(0, 12, 0, 12);
    column->addWidget(section.empty);

    VorixLazyColumn::Rows rows;
    rows.build = [this, &section](qsizetype index, QWidget* parent) {
        QWidget* row = makeRow(section.tools[index], parent);
        // A row that comes into view while its grant is on its way must look busy from the start;
        // setWritesOnTheirWay() reaches just the rows that exist when the set changes.
        showBusy(row);
        return row;
    };
    // A row stays while its tool and the policy chosen for it do; the busy state follows.
    rows.update = [this, &section](QWidget* row, qsizetype index) {
        const ToolDisplay& tool = section.tools[index];
        if (!static_cast<const ToolRow*>(row)->shows(tool, m_store->effectivePolicy(tool.name)))
            return false;
        showBusy(row);
        return true;
    };
    section.rows = new VorixLazyColumn(std::move(rows), box);
    section.rows->setObjectName(
        local ? QStringLiteral("toolkitDeviceToolRows") : QStringLiteral("toolkitServerToolRows"));
    column->addWidget(section.rows);
    return box;
}

QWidget* ToolkitToolsView::makeRow(const ToolDisplay& tool, QWidget* parent)
{
    // Read once and used for the row, the selected chip and the grant note, so the three agree.
    // shows() later compares the store's current policy with this value.
    const ToolPolicy effective = m_store->effectivePolicy(tool.name);
    auto* row = new ToolRow(tool, effective, parent);
    row->setObjectName(QStringLiteral("tool-row-") + tool.id());
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(4);

    auto* main = new QHBoxLayout;
    main->setSpacing(toolRowGap);
    main->addWidget(new ToolIcon(tool, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new VorixLabel(tool.name, VorixFont::monospaced(13), ColorRole::text, row);
    // A name from the backend: a long one wraps within the row instead of widening it.
    name->setWordWrap(true);
    texts->addWidget(name);
    auto* summary = new VorixLabel(ModuleText::text(ToolkitToolCatalog::summaryKey(tool.name)),
        VorixFont::system(10), ColorRole::textSubtle, row);
    summary->setElideMode(Qt::ElideRight);
    texts->addWidget(summary);
    main->addLayout(texts, 1);
    auto* chips = new QWidget(row);
    chips->setObjectName(QStringLiteral("policyChips"));
    // Under the name in a narrow panel the chips wrap rather than cut their texts short.
    auto* chipRow = new VorixFlowLayout(toolRowGap, 6, chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    for (const ToolPolicy policy : ToolPolicyStore::allPolicies()) {
        const bool selected = policy == effective;
        ModuleChipButton::Look look;
        look.font = VorixFont::system(11, QFont::Medium);
        look.height = 26;
        look.horizontalPadding = 10;
        look.radius = 6;
        look.fill = selected ? std::optional(ColorRole::accent) : std::nullopt;
        look.foreground = selected ? ColorRole::onAccent : ColorRole::textMuted;
        look.border = selected ? ColorRole::accent : ColorRole::borderStrong;
        const QString label = ModuleText::text(policyKey(policy));
        auto* chip = new ModuleChipButton(label, look, chips);
        // chip() finds the chip by this name. The name repeats from row to row, so a search has to
        // start at one row.
        chip->setObjectName(QStringLiteral("policy-") + ToolPolicyStore::toRaw(policy));
        const QString state = ModuleText::text(selected ? "workingMemory.policyChip.selected"
                                                        : "workingMemory.policyChip.tapToSelect");
        chip->setAccessibleName(ModuleText::text(
            "workingMemory.policyChip.aria", { { u"label", label }, { u"state", state } }));
        // Every tool row has the same chips: the description says whose they are.
        VorixAccessibleText::describe(chip, tool.name);
        // The lambda keeps its own copy of the tool, because showTools() clears and refills the
        // list it came from while the row may stay. The chip already selected is connected too, so
        // clicking it calls setPolicy() again.
        connect(chip, &QAbstractButton::clicked, this,
            [this, policy, tool] { m_store->setPolicy(policy, tool, m_grant); });
        chipRow->addWidget(chip);
    }
    column->addLayout(main);
    // Under the name, past the icon, when the row is narrow.
    auto* below = new QHBoxLayout;
    // An indent of 38 + 12 = 50 puts the chips exactly under the start of the name.
    below->setContentsMargins(toolIconSize + toolRowGap, 0, 0, 0);
    column->addLayout(below);
    row->setParts(main, below, name, chips);

    // The note stands where the two sides disagree: the chosen policy would let the tool run, but
    // the device has it disabled. With `confirm` chosen and `enabled` false it shows; with `off`
    // chosen it does not.
    if (ToolkitToolCatalog::isLocal(tool) && !tool.enabled && effective != ToolPolicy::off) {
        auto* note = new QHBoxLayout;
        note->addStretch(1);
        auto* label = new VorixLabel(ModuleText::text("toolkit.disabledByDeviceGrant"),
            VorixFont::system(10), ColorRole::warning, row);
        label->setObjectName(QStringLiteral("grant-note"));
        note->addWidget(label);
        column->addLayout(note);
    }
    return row;
}

// Searches the whole view for the name makeRow() gives a row. The result is null for an unknown
// id, and also for a listed tool whose row is not built at the moment.
QWidget* ToolkitToolsView::rowOf(const QString& toolId) const
{
    return findChild<QWidget*>(QStringLiteral("tool-row-") + toolId);
}

ModuleChipButton* ToolkitToolsView::chip(const QString& toolId, ToolPolicy policy) const
{
    QWidget* row = rowOf(toolId);
    return row ? row->findChild<ModuleChipButton*>(
               QStringLiteral("policy-") + ToolPolicyStore::toRaw(policy))
               : nullptr;
}

// Tells what the built row shows, not the state of the grant: false can also mean that the tool
// has no row right now.
bool ToolkitToolsView::showsGrantNote(const QString& toolId) const
{
    QWidget* row = rowOf(toolId);
    return row && row->findChild<QWidget*>(QStringLiteral("grant-note"));
}
