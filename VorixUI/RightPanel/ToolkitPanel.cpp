/*
 * Shows one toolkit tab at a time and keeps the latest data in m_inputs, so that a tab built later
 * starts from it. The setters store their value and pass it to the matching view if that view
 * exists. Choosing another tab runs showTab, which restyles the buttons, deletes the old content
 * and builds the new one. The views are held by QPointer, which turns null with the deleted
 * content, so the setters need no record of which tab is open. The second constructor fills the
 * same inputs from a RightPanelController and follows its snapshots.
 */
#include "VorixUI/RightPanel/ToolkitPanel.h"

#include "Core/RightPanel/RightPanelController.h"
#include "Support/AsyncKit.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixRoundedFill.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/MCP/MCPServerEditSheet.h"
#include "VorixUI/MCP/MCPServersJSONSheet.h"
#include "VorixUI/MCP/ToolProvidersPane.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/ModuleText.h"
#include "VorixUI/RightPanel/ToolkitSkillsView.h"
#include "VorixUI/RightPanel/ToolkitToolsView.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QPainter>
#include <QHBoxLayout>
#include <QVBoxLayout>

using VorixTheme::ColorRole;

namespace {

// Buttons are appended to m_tabs in this order and looked up by int(tab), so the order must match
// the enum's values: tools 0, skills 1, mcp 2.
constexpr ToolkitTab tabOrder[] = { ToolkitTab::tools, ToolkitTab::skills, ToolkitTab::mcp };

QString tabName(ToolkitTab tab)
{
    switch (tab) {
    case ToolkitTab::skills:
        return QStringLiteral("skills");
    case ToolkitTab::mcp:
        return QStringLiteral("mcp");
    case ToolkitTab::tools:
        break;
    }
    return QStringLiteral("tools");
}

// The tab bar's muted rounded track.
class TabBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        VorixRoundedFill::paint(this, 8, VorixTheme::color(ColorRole::surfaceMuted));
    }
};

// Takes a first copy of the controller's lists and turns its methods into the panel's callbacks.
// The controller must not be null here, as its snapshot is read at once.
ToolkitPanel::Inputs controllerInputs(
    RightPanelController* controller, ToolProvidersController* toolProviders, ToolkitTab initialTab)
{
    ToolkitPanel::Inputs inputs;
    inputs.initialTab = initialTab;
    inputs.tools = controller->snapshot().tools;
    inputs.skills = controller->snapshot().skills;
    inputs.toolProviders = toolProviders;
    // The callbacks can be called after the controller is gone. The QPointer is null by then, and
    // each callback tests it before starting anything.
    QPointer<RightPanelController> guarded(controller);
    inputs.onSetDeviceToolEnabled = [guarded](const QString& device, const QString& tool, bool on) {
        if (!guarded)
            return;
        Vorix::startDetached(guarded, [guarded, device, tool, on] {
            return guarded->setDeviceToolEnabled(device, tool, on);
        });
    };
    // Shared by delete and toggle, which are started without handing a result back. Create and
    // update return a task instead, so that their caller can await the outcome.
    const auto start = [guarded](std::function<QCoro::Task<void>(RightPanelController*)> work) {
        if (guarded)
            Vorix::startDetached(guarded, [guarded, work] { return work(guarded); });
    };
    inputs.onCreateSkill
        = [guarded](const SkillDraft& draft) -> QCoro::Task<std::optional<QString>> {
        if (!guarded)
            co_return std::nullopt;
        co_return co_await guarded->createSkill(draft);
    };
    inputs.onUpdateSkill = [guarded](const QString& name,
                               const SkillDraft& draft) -> QCoro::Task<std::optional<QString>> {
        if (!guarded)
            co_return std::nullopt;
        co_return co_await guarded->updateSkill(name, draft);
    };
    inputs.onDeleteSkill = [start](const QString& name) {
        start([name](RightPanelController* c) { return c->deleteSkill(name); });
    };
    inputs.onToggleSkill = [start](const QString& name, bool enabled) {
        start([name, enabled](RightPanelController* c) { return c->toggleSkill(name, enabled); });
    };
    return inputs;
}

} // namespace

// m_inputs is declared before m_tab and so is initialized first; m_tab therefore reads initialTab
// from the member, not from the moved-from parameter.
ToolkitPanel::ToolkitPanel(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_tab(m_inputs.initialTab)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    auto* bar = new TabBar(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 4, 4, 4);
    barLayout->setSpacing(4);
    for (const ToolkitTab tab : tabOrder) {
        // The look is left empty here because showTab sets it for each button, by whether its tab
        // is selected.
        auto* button = new ModuleChipButton(ModuleText::text("toolkit." + tabName(tab)), {}, bar);
        button->setObjectName(QStringLiteral("toolkit-tab-") + tabName(tab));
        button->makePageTab();
        connect(button, &QAbstractButton::clicked, this, [this, tab] { setSelectedTab(tab); });
        barLayout->addWidget(button, 1);
        m_tabs.append(button);
    }
    m_column->addWidget(bar);
    showTab();
}

ToolkitPanel::ToolkitPanel(RightPanelController* controller, ToolProvidersController* toolProviders,
    ToolkitTab initialTab, QWidget* parent)
    : ToolkitPanel(controllerInputs(controller, toolProviders, initialTab), parent)
{
    // With the panel as context object, the connection ends when either side is destroyed, so the
    // captured controller is alive whenever this runs.
    connect(controller, &RightPanelController::snapshotChanged, this, [this, controller] {
        setTools(controller->snapshot().tools);
        setSkills(controller->snapshot().skills);
        setWritesOnTheirWay(controller->snapshot().writesOnTheirWay);
    });
}

void ToolkitPanel::setTools(const QList<ToolDisplay>& tools)
{
    // Stored even when the tools view does not exist, since showTab builds the next one from
    // m_inputs.
    m_inputs.tools = tools;
    if (m_toolsView)
        m_toolsView->setTools(tools);
}

void ToolkitPanel::setSkills(const QList<SkillDisplay>& skills)
{
    // An equal list stops here, so a snapshot that changed something else does not make the skills
    // view go through its rows again.
    if (skills == m_inputs.skills)
        return;
    m_inputs.skills = skills;
    if (m_skillsView)
        m_skillsView->setSkills(skills);
}

void ToolkitPanel::setWritesOnTheirWay(const QSet<QString>& writing)
{
    m_inputs.writing = writing;
    if (m_skillsView)
        m_skillsView->setWritesOnTheirWay(writing);
    if (m_toolsView)
        m_toolsView->setWritesOnTheirWay(writing);
}

void ToolkitPanel::setSelectedTab(ToolkitTab tab)
{
    // Choosing the open tab again must not rebuild it, which would lose the view's state, such as
    // an expanded skill row.
    if (tab == m_tab)
        return;
    m_tab = tab;
    showTab();
}

// Gives null, not a failed assertion, for a tab without a button.
ModuleChipButton* ToolkitPanel::tabButton(ToolkitTab tab) const { return m_tabs.value(int(tab)); }

// Null while another tab is open. Callers should not keep the pointer across a tab change.
ToolkitToolsView* ToolkitPanel::toolsView() const { return m_toolsView; }

ToolkitSkillsView* ToolkitPanel::skillsView() const { return m_skillsView; }

void ToolkitPanel::showTab()
{
    for (const ToolkitTab tab : tabOrder) {
        const bool selected = tab == m_tab;
        ModuleChipButton::Look look;
        look.font = VorixFont::system(13, selected ? QFont::DemiBold : QFont::Normal);
        look.fill = selected ? std::optional(ColorRole::accent) : std::nullopt;
        look.foreground = selected ? ColorRole::onAccent : ColorRole::textMuted;
        look.height = 32;
        look.radius = 8;
        look.expands = true;
        m_tabs.at(int(tab))->setLook(look);
        m_tabs.at(int(tab))->setSelected(selected);
    }

    // Deleted at once, so the view pointers are null and the column has let go of the old content
    // before the new one is built. The tab buttons live in the bar and survive this, but code
    // running inside the content must not switch tabs directly. On the first call the pointer is
    // null and nothing happens.
    delete m_content;
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    switch (m_tab) {
    case ToolkitTab::tools: {
        Vorix::UserDefaults& defaults
            = m_inputs.defaults ? *m_inputs.defaults : Vorix::UserDefaults::standard();
        m_toolsView = new ToolkitToolsView(
            m_inputs.tools, m_inputs.onSetDeviceToolEnabled, defaults, m_content);
        // The constructor does not take the writes, so they are set right after it; a control
        // whose write began before a tab change is then busy again on return.
        m_toolsView->setWritesOnTheirWay(m_inputs.writing);
        column->addWidget(m_toolsView);
        break;
    }
    case ToolkitTab::skills: {
        ToolkitSkillsView::Actions actions;
        // The callbacks are copied out of m_inputs, not moved, because this tab can be built many
        // times.
        actions.onCreate = m_inputs.onCreateSkill;
        actions.onUpdate = m_inputs.onUpdateSkill;
        actions.onDelete = m_inputs.onDeleteSkill;
        actions.onToggle = m_inputs.onToggleSkill;
        m_skillsView = new ToolkitSkillsView(m_inputs.skills, std::move(actions), m_content);
        m_skillsView->setWritesOnTheirWay(m_inputs.writing);
        column->addWidget(m_skillsView);
        break;
    }
    case ToolkitTab::mcp:
        // The controller is a plain pointer read whenever this tab is opened, so it has to outlive
        // the panel.
        if (m_inputs.toolProviders) {
            column->addWidget(new ToolProvidersPane(m_inputs.toolProviders, m_content));
        } else {
            auto* hint = new VorixLabel(ModuleText::text("toolkit.mcp.empty_hint"),
                VorixFont::system(12), ColorRole::textMuted, m_content);
            hint->setWordWrap(true);
            hint->setContentsMargins(0, 16, 0, 16);
            column->addWidget(hint);
        }
        break;
    }
    m_column->addWidget(m_content);
}

void ToolkitPanel::paintEvent(QPaintEvent*)
{
    // Its own ground: the panel's light texts stay readable outside the right panel's column.
    QPainter(this).fillRect(rect(), VorixTheme::color(ColorRole::panel));
}
