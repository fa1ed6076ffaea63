/*
 * Builds a stack of pages above a row of tab buttons, one page and one button for each row of
 * `tabSpecs`, all made once in the constructor. Choosing a tab only changes the current page and
 * the selected button; the navigation model is not touched. The session list and the session's
 * modules open as sheets from callbacks of the chat page. Text typed in the other layout waits in
 * `m_sheetTyped` until the modules sheet opens. `updateTexts` supplies every tab label and page
 * title, at first and after a language change, so the pages are built with empty titles.
 */
#include "MobileShellView.h"

#include "ModulesSheet.h"

#include "Core/Chat/ChatController.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/ShellViewModel.h"
#include "Support/BackendReachability.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ChatPaneBinding.h"
#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/RightPanel/ModulesPane.h"
#include "VorixUI/RightPanel/RightPanelColumn.h"
#include "VorixUI/RightPanel/RightPanelModulesView.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Sidebar/SessionsSheet.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

using VorixL10n::Key;
using VorixTheme::ColorRole;

namespace {

// The fixed height of each tab button, which gives the bar its height. The symbol takes 7 to 29
// and the label starts at 32, which leaves 24 pixels for the text line.
constexpr int tabBarHeight = 56;
constexpr int tabSymbolSize = 22;
constexpr int tabLabelSize = 11;

// One row of the table that pages and buttons are built from. The rows must stay in the order of
// `MobileTab`: the lookups index `m_tabs` by the enum's value, and `updateTexts` reads `tabSpecs`
// at the same index.
struct TabSpec
{
    MobileTab tab;
    Key label;
    const char* symbol;
    // Goes into the object names, as in "page:chat" and "tab:chat"; it is neither shown nor
    // translated.
    const char* name;
};

// In the tab bar's order. The module tabs are titled as the right panel names its modules.
constexpr TabSpec tabSpecs[] = {
    { MobileTab::dashboard, Key::routeDashboard, "rectangle.grid.2x2", "dashboard" },
    { MobileTab::chat, Key::navChat, "bubble.left.and.bubble.right", "chat" },
    { MobileTab::toolkit, Key::routeToolkit, "wrench.and.screwdriver", "toolkit" },
    { MobileTab::usage, Key::routeUsage, "chart.bar", "usage" },
    { MobileTab::settings, Key::commonSettings, "gearshape", "settings" },
};

// A plain child widget does not paint its palette's window colour by itself, hence the auto-fill.
// The colour is looked up once, at the call.
void fill(QWidget* widget, ColorRole role)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, VorixTheme::color(role));
    widget->setPalette(palette);
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    fill(line, ColorRole::border);
    return line;
}

// One item of the bottom tab bar: the tab's symbol above its label, in the accent colour while
// selected.
class MobileTabButton : public QAbstractButton
{
public:
    // The label is not passed in: the button has no text until `updateTexts` sets it.
    MobileTabButton(const QString& symbol, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        VorixAccessibleElement::installButton(this, QAccessible::PageTab);
        VorixAccessibleElement::setSelected(this, false);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(VorixFont::system(tabLabelSize, QFont::Medium));
        // Expanding lets the buttons share the whole width of the bar, while the height stays that
        // of the size hint.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Leaves 6 pixels on each side of the label, but never goes below 56: a label of 30 pixels
        // gives 56, one of 60 gives 72.
        return { std::max(56, fontMetrics().horizontalAdvance(text()) + 12), tabBarHeight };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color
            = VorixTheme::color(selected() ? ColorRole::accent : ColorRole::textMuted);
        // Dims the symbol and the label while pressed; the focus ring below goes back to full
        // opacity.
        if (isDown())
            painter.setOpacity(0.7);
        const int top = 7;
        VorixSymbols::paint(&painter, QRectF(0, top, width(), tabSymbolSize), m_symbol,
            tabSymbolSize, color,
            selected() ? VorixSymbols::Weight::semibold : VorixSymbols::Weight::regular);
        painter.setPen(color);
        // Elided to the same width as the rectangle it is drawn in, so a long translation ends in
        // an ellipsis. The lower bound keeps the width from going negative on a button narrower
        // than 4 pixels.
        const QString label
            = fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, width() - 4));
        painter.drawText(QRectF(2, top + tabSymbolSize + 3, width() - 4, fontMetrics().height()),
            Qt::AlignHCenter | Qt::AlignTop, label);
        if (VorixFocusRing::showsFor(this)) {
            painter.setOpacity(1.0);
            VorixFocusRing::paint(painter, QRectF(rect()).adjusted(2, 2, -2, -2), 8);
        }
    }

private:
    // The selection is kept only in the accessible element, where `selectTab` writes it, so the
    // painted state and the one a screen reader gets cannot differ.
    bool selected() const { return VorixAccessibleElement::isSelected(this); }

    QString m_symbol;
};

// The capsule at the end of every compact header: a green "Running" while the backend answers,
// a red "Offline" while it does not, as the desktop sidebar's status says.
class RunningPill : public QWidget
{
public:
    explicit RunningPill(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("runningPill"));
        setFont(VorixFont::system(11));
        setFixedHeight(22);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Each header has its own pill, and all of them listen to the one shared instance. With
        // the pill as context object, the connection ends when the pill is destroyed.
        connect(Vorix::BackendReachability::instance(), &Vorix::BackendReachability::stateChanged,
            this, &RunningPill::updateTexts);
        // The signal reports changes only, so the state at creation has to be read here.
        updateTexts();
    }

    // Serves both a change of state and a change of language. The pill's width is fixed to its
    // size hint, which depends on the text, so the layout must be told to ask for it again.
    void updateTexts()
    {
        m_offline = Vorix::BackendReachability::instance()->isUnreachable();
        m_text = VorixL10n::text(m_offline ? Key::dashboardGatewayOffline : Key::navRunning);
        setAccessibleName(m_text);
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }

    QSize sizeHint() const override
    {
        // Left padding, dot, gap, text and right padding: a text of 44 pixels gives a pill of 72.
        return { 8 + 6 + 6 + fontMetrics().horizontalAdvance(m_text) + 8, 22 };
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            updateTexts();
        QWidget::changeEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        QPainterPath capsule;
        // Half the height as radius makes the ends round: 11 at the fixed height of 22.
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.fillPath(capsule,
            VorixTheme::color(m_offline ? ColorRole::dangerMuted : ColorRole::successMuted));
        const QColor tone = VorixTheme::color(m_offline ? ColorRole::danger : ColorRole::success);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone);
        // Centred vertically: at a height of 22 the dot covers 8 to 14.
        painter.drawEllipse(QRectF(8, bounds.height() / 2 - 3, 6, 6));
        painter.setPen(tone);
        // The text starts at 20, after padding, dot and gap, and its rectangle runs to the right
        // edge. At the hinted width the last 8 pixels stay empty as padding.
        painter.drawText(
            QRectF(8 + 6 + 6, 0, width() - 20, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
    bool m_offline = false;
};

// What a module is fed from; `followChat` adds the selected session.
ModulesPane::Sources modulesSources(const ShellControllers& controllers, bool followChat)
{
    ModulesPane::Sources sources;
    sources.rightPanel = controllers.rightPanel;
    sources.auth = controllers.auth;
    if (followChat)
        sources.chat = controllers.chat;
    sources.vault = controllers.vault;
    sources.toolProviders = controllers.toolProviders;
    return sources;
}

} // namespace

// `defaults` is kept as a plain pointer and must outlive this layout, while the model is held by a
// QPointer and checked before it is navigated.
MobileShellView::MobileShellView(ShellViewModel* model, const ShellControllers& controllers,
    Vorix::UserDefaults* defaults, SettingsBodyFactory makeSettingsBody, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_controllers(controllers)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("mobileShell"));
    fill(this, ColorRole::bg);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new QStackedWidget(this);
    // The stretch gives the pages all the height that the divider and the bar leave.
    layout->addWidget(m_pages, 1);
    layout->addWidget(divider(this));
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("tabBar"));
    fill(bar, ColorRole::panel);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 0, 4, 0);
    barLayout->setSpacing(0);
    layout->addWidget(bar);

    for (const TabSpec& spec : tabSpecs) {
        Tab tab;
        tab.tab = spec.tab;
        // Each tab needs a case here, as `tab.page` is used right after the switch and would be
        // null without one.
        switch (spec.tab) {
        case MobileTab::dashboard:
            tab.page = makeModulesTab(AppRoute::dashboard());
            break;
        case MobileTab::toolkit:
            tab.page = makeModulesTab(AppRoute::toolkit(ToolkitTab::tools));
            break;
        case MobileTab::usage:
            tab.page = makeModulesTab(AppRoute::usage(UsageMode::default_));
            break;
        case MobileTab::chat:
            tab.page = makeChatTab();
            break;
        case MobileTab::settings:
            tab.page = makeSettingsTab(makeSettingsBody);
            break;
        }
        tab.page->setObjectName(QStringLiteral("page:") + QLatin1String(spec.name));
        tab.modules = tab.page->findChild<ModulesPane*>();
        // The pages are made without a parent; the stack takes ownership of them here.
        m_pages->addWidget(tab.page);
        auto* button = new MobileTabButton(QLatin1String(spec.symbol), bar);
        button->setObjectName(QStringLiteral("tab:") + QLatin1String(spec.name));
        connect(button, &QAbstractButton::clicked, this, [this, t = spec.tab] { selectTab(t); });
        barLayout->addWidget(button);
        tab.button = button;
        m_tabs.append(tab);
    }
    // Needs `m_tabs` to be complete, as it walks that list to fill in labels and titles.
    updateTexts();
    // The stack shows the page added first, the dashboard, until told otherwise. Without this call
    // it would stay there, with no button selected, while `m_selectedTab` says chat.
    selectTab(MobileTab::chat);
}

// Goes through all the tabs, so the button selected before is cleared in the same pass; choosing
// the current tab again changes nothing.
void MobileShellView::selectTab(MobileTab tab)
{
    m_selectedTab = tab;
    for (const Tab& t : std::as_const(m_tabs)) {
        VorixAccessibleElement::setSelected(t.button, t.tab == tab);
        if (t.tab == tab)
            m_pages->setCurrentWidget(t.page);
    }
}

// The enum's value is the index: `MobileTab::usage` is 3 and finds the fourth entry. The two
// lookups below rely on the same order.
QAbstractButton* MobileShellView::tabButton(MobileTab tab) const { return m_tabs[int(tab)].button; }

QWidget* MobileShellView::tabPage(MobileTab tab) const { return m_tabs[int(tab)].page; }

ModulesPane* MobileShellView::modulesTab(MobileTab tab) const { return m_tabs[int(tab)].modules; }

QWidget* MobileShellView::compactHeader(const QString& title, ColorRole background, QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("compactHeader"));
    fill(header, background);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(8);
    auto* label = new VorixLabel(title, VorixFont::system(16, QFont::DemiBold), ColorRole::text);
    // `updateTexts` finds the title by this name; under another name the title of a tab would stay
    // empty.
    label->setObjectName(QStringLiteral("compactTitle"));
    label->setElideMode(Qt::ElideRight);
    // The stretch gives the title the free width and so keeps the pill at the right end.
    row->addWidget(label, 1);
    row->addWidget(new RunningPill(header));
    return header;
}

QList<AppRoute> MobileShellView::modulesSheetRoutes()
{
    // Filters the desktop column's own list, so a session route added there appears in the sheet
    // too, in the same order.
    QList<AppRoute> routes = RightPanelColumn::tabRoutes();
    routes.removeIf(
        [](const AppRoute& route) { return route.scope() != RouteScope::sessionScoped; });
    return routes;
}

QWidget* MobileShellView::makeModulesTab(const AppRoute& route)
{
    auto* page = new QWidget;
    fill(page, ColorRole::panel);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(compactHeader(QString(), ColorRole::panel, page));
    column->addWidget(divider(page));
    // The global modules: no working-memory actions, no session to open, no selected session.
    const RightPanelActions actions
        = RightPanelActions::forControllers(m_controllers.rightPanel, m_controllers.chat)
              .withoutSessionActions();
    column->addWidget(
        new ModulesPane(modulesSources(m_controllers, false), actions, route, page), 1);
    return page;
}

QWidget* MobileShellView::makeChatTab()
{
    // Without a chat controller the tab is a blank page, and `m_chatView` and `m_chatModel` stay
    // null.
    if (!m_controllers.chat) {
        auto* empty = new QWidget;
        fill(empty, ColorRole::centerBg);
        return empty;
    }
    m_chatModel = new ChatPaneModel(this);
    ChatPaneBinding::bind(m_chatModel, m_controllers.chat, m_defaults);
    m_chatModel->onToggleRightPanel = [this] { showModulesSheet(); };
    m_chatModel->onShowSessions = [this] { showSessionsSheet(); };
    // This layout has no sidebar to bring back; the session list opens through `onShowSessions`
    // instead.
    m_chatModel->onShowSidebar = {};
    auto openModelSettings = [this] {
        if (m_model)
            m_model->navigate(AppRoute::settings(SettingsCategory::modelsServices));
    };
    m_chatModel->onTapCustomPreset = openModelSettings;
    m_chatModel->onTapManageModels = openModelSettings;
    ChatPaneBinding::bindViewer(m_chatModel, m_controllers.auth);
    m_chatView = new CenterChatView(m_chatModel, true);
    return m_chatView;
}

QWidget* MobileShellView::makeSettingsTab(const SettingsBodyFactory& makeBody)
{
    auto* page = new QWidget;
    fill(page, ColorRole::bg);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(compactHeader(QString(), ColorRole::bg, page));
    column->addWidget(divider(page));
    // The factory may be absent or may return null; both end in the empty placeholder, so the
    // column has a body either way.
    QWidget* body = makeBody ? makeBody(page) : nullptr;
    if (!body) {
        body = new QWidget(page);
        body->setObjectName(QStringLiteral("settingsPlaceholder"));
        fill(body, ColorRole::bg);
    }
    column->addWidget(body, 1);
    return page;
}

SessionsSheet* MobileShellView::sessionsSheet() const { return m_sessionsSheet; }

ModulesSheet* MobileShellView::modulesSheet() const { return m_modulesSheet; }

void MobileShellView::showSessionsSheet()
{
    // The sheet takes the defaults by dereferencing the pointer, so a null one has to stop here.
    if (!m_controllers.chat || !m_defaults)
        return;
    VorixSheet::raiseOrOpen(m_sessionsSheet,
        [this] { return new SessionsSheet(m_model, m_controllers.chat, *m_defaults, {}, this); });
}

void MobileShellView::showModulesSheet()
{
    ModulesSheet* sheet = VorixSheet::raiseOrOpen(m_modulesSheet, [this] {
        // The close callback is empty because the QPointer becomes null by itself when the sheet
        // is destroyed. The working-memory route is a fallback: with a model, it counts only if
        // the shell's route is not a session one and the list of routes is empty.
        return new ModulesSheet(m_model, modulesSources(m_controllers, true), {},
            modulesSheetRoutes(), AppRoute::workingMemory(WorkingMemoryTab::all), this);
    });
    // The store is emptied as the text is handed over, so opening the sheet again later does not
    // bring old text back. The keyboard is not asked for.
    if (!m_sheetTyped.isEmpty())
        sheet->pane()->modulesView()->takeOverTyped(std::exchange(m_sheetTyped, {}), false);
}

void MobileShellView::takeOverSheetTyped(
    const QHash<QString, TypedText>& typed, const std::optional<AppRoute>& keyboardAt)
{
    // With no field to return to, the text only waits, replacing what waited before; no sheet
    // opens.
    if (!keyboardAt) {
        m_sheetTyped = typed;
        return;
    }
    // The order matters: opening sets `m_modulesSheet`, the route then brings up the module, and
    // only then can its field take the text and the keyboard.
    showModulesSheet();
    m_modulesSheet->showRoute(*keyboardAt);
    m_modulesSheet->pane()->modulesView()->takeOverTyped(typed, true);
}

void MobileShellView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QWidget::changeEvent(event);
}

void MobileShellView::updateTexts()
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        const QString label = VorixL10n::text(tabSpecs[i].label);
        m_tabs[i].button->setText(label);
        m_tabs[i].button->setAccessibleName(label);
        // The title is searched for by name, and a page without one, such as the blank chat page,
        // is skipped.
        if (auto* title = m_tabs[i].page->findChild<VorixLabel*>(QStringLiteral("compactTitle")))
            title->setText(label);
    }
}
