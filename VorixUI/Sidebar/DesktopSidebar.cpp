/*
 * Shows the desktop sidebar as one column, from the header down to the account footer, and turns
 * input into calls on the chat controller and the shell model. A signal from the session store or
 * the sign-in state leads to refreshSessions or refreshAccount, which read the whole state again
 * and write it to the widgets. Hover, selection, rename and pulse are not part of the row model:
 * the delegate asks for them while painting, so changing one takes only a repaint of the list.
 * Rename, emoji picker and deletion each keep the session they act on in a member until they end.
 */
#include "DesktopSidebar.h"

#include "SessionConfirmationSheet.h"
#include "SessionListView.h"
#include "SidebarSessionActions.h"
#include "SidebarRunningPulse.h"
#include "SidebarSessionListModel.h"
#include "SidebarSessionMenuBuilder.h"
#include "SidebarSessionRowDelegate.h"
#include "VorixSessionEmojiPicker.h"

#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionEmojiFrequencyStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/Chat/TranscriptStoreRegistry.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Sidebar/SidebarAccountStatus.h"
#include "Core/Sidebar/SidebarSessionMenu.h"
#include "Shell/ShellViewModel.h"
#include "Support/BackendReachability.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixBrandMark.h"
#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/Controls/VorixColorDot.h"
#include "VorixUI/Controls/VorixFlowLayout.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLineField.h"
#include "VorixUI/Controls/VorixMenuPopup.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Theme/VorixBrand.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using Role = VorixTheme::ColorRole;
using SidebarSessionFactory::Entry;
using VorixL10n::Key;

namespace {

// Added to the row height when refreshSessions fixes the height of the list; the list view's own
// spacing is 0.
constexpr int sidebarRowSpacing = 1;
// Relative times on the rows are redrawn this often while the sidebar is shown.
constexpr int clockIntervalMs = 30'000;

// One tab of the tab bar: its title centred on a rounded rectangle, `surfaceMuted` and semibold
// while selected.
class SidebarTabButton : public QAbstractButton
{
public:
    explicit SidebarTabButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        VorixAccessibleElement::installButton(this, QAccessible::PageTab);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(28);
    }
    // As wide as the semibold title with its count: the bar wraps rather than cut a title.
    QSize sizeHint() const override
    {
        // Measured in the heavier weight even while the tab is not selected, so that selecting it
        // does not change the hint and make the bar wrap differently.
        const QFontMetrics metrics(VorixFont::system(12, QFont::DemiBold));
        return QSize(metrics.horizontalAdvance(text()) + 12, 28);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(VorixTheme::color(Role::surfaceMuted));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, QRectF(rect()), 8);
        const QFont font = VorixFont::system(12, isChecked() ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(VorixTheme::color(isChecked() ? Role::text : Role::textMuted));
        painter.drawText(rect(), Qt::AlignCenter, fittedTitle(QFontMetrics(font), width() - 4));
    }

private:
    // The whole title when it fits; else the title without its count, which the tab's
    // tooltip still shows; else that title elided.
    QString fittedTitle(const QFontMetrics& metrics, int available) const
    {
        if (metrics.horizontalAdvance(text()) <= available)
            return text();
        // Matches a number in brackets at the very end together with the space before it: "Mine
        // (12)" becomes "Mine", while a number elsewhere in the title stays.
        static const QRegularExpression count(QStringLiteral("\\s*\\(\\d+\\)$"));
        QString title = text();
        title.remove(count);
        return metrics.elidedText(title, Qt::ElideRight, available);
    }
};

// The account badge: a `surfaceRaised` circle with an amber symbol.
class AccountBadge : public QWidget
{
public:
    explicit AccountBadge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(20, 20);
    }
    void setSymbol(const QString& name)
    {
        m_symbol = name;
        // The object name changes with the symbol, so the sidebar reaches the badge through its
        // member and not by a name lookup.
        setObjectName(name);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VorixTheme::color(Role::surfaceRaised));
        painter.drawEllipse(QRectF(rect()));
        VorixSymbols::paint(&painter, QRectF(rect()), m_symbol, VorixSymbols::boxSize(10),
            VorixTheme::color(Role::amber));
    }

private:
    QString m_symbol;
};

// The small indeterminate progress indicator: an arc that turns.
class SidebarSpinner : public QWidget
{
public:
    explicit SidebarSpinner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
        m_turn = new QVariantAnimation(this);
        m_turn->setStartValue(0);
        m_turn->setEndValue(360);
        m_turn->setDuration(900);
        // A loop count of -1 repeats until stopped. The show and hide events below start and stop
        // it, so a hidden spinner causes no repaints.
        m_turn->setLoopCount(-1);
        QObject::connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_angle = v.toInt();
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_turn->start(); }
    void hideEvent(QHideEvent*) override { m_turn->stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VorixTheme::color(Role::textMuted), 1.6, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // minus makes the arc turn clockwise: at 90 it starts at -1440, which is six o'clock, and
        // spans 4320, three quarters of the circle. The inset of 1.5 keeps the 1.6 wide pen inside
        // the widget.
        painter.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -m_angle * 16, 270 * 16);
    }

private:
    QVariantAnimation* m_turn = nullptr;
    int m_angle = 0;
};

// The footer's rounded card.
class FooterCard : public QWidget
{
public:
    explicit FooterCard(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VorixTheme::color(Role::surfaceMuted));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// The rename field: Escape and Return are its own, so they never reach the list, a window or a
// dialog behind it.
class RenameField : public VorixLineField
{
public:
    using VorixLineField::VorixLineField;
    // Called for Escape. While it is empty the key is still swallowed and nothing else happens.
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            if (onEscape)
                onEscape();
            return;
        }
        // The base class goes first because its handling of Return is what emits the signals that
        // commit the rename.
        VorixLineField::keyPressEvent(event);
        // Return ends the rename here; passed on, it would reach the list and open the row.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
    }
};

} // namespace

// Builds the column from top to bottom, then connects the stores, then fills everything in.
// followActiveTranscript already runs a refresh, so every widget that refreshSessions writes to
// has to exist before the chat controller is connected.
DesktopSidebar::DesktopSidebar(ShellViewModel* model, ChatController* chatController,
    AuthController* authController, SessionEmojiFrequencyStore* emojiFrequencyStore,
    std::function<void()> onToggleSidebar, QWidget* parent)
    : QWidget(parent)
    , m_shellModel(model)
    , m_chat(chatController)
    , m_auth(authController)
    , m_emojiFrequencyStore(emojiFrequencyStore)
    , m_onToggleSidebar(std::move(onToggleSidebar))
{
    setObjectName(QStringLiteral("desktopSidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildNewSessionRow());
    column->addWidget(buildTabBar());

    m_model = new SidebarSessionListModel(true, this);
    m_list = new SessionListView(this);
    m_list->setObjectName(QStringLiteral("sessionList"));
    m_list->setAccessibleName(VorixL10n::text(Key::navSessionsAria));
    m_list->setFrameShape(QFrame::NoFrame);
    // The view measures one row and takes that height for all of them, so the delegate must not
    // give rows different heights.
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(0);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // The delegate calls this function for a row's passing state. A change to any of these values
    // therefore needs a viewport repaint to show, but no change to the model. The pulse is created
    // further down, so until then a row is given full opacity. A placeholder row counts as
    // selected whatever the store says.
    m_list->setItemDelegate(new SidebarSessionRowDelegate(
        SidebarSessionRowDelegate::Look::desktop,
        [this](const Entry& entry) {
            SidebarSessionRowDelegate::RowState state;
            const SessionListStore* store = m_chat ? m_chat->sessionListStore() : nullptr;
            state.isSelected
                = entry.isPlaceholder || (store && store->selectedSessionID() == entry.id);
            state.isHovered = m_hoveredSessionID == entry.id;
            state.isRenaming = m_rename.isRenaming(entry.id);
            state.pulse = m_pulse ? m_pulse->opacity() : 1;
            state.reduceMotion = m_pulse && m_pulse->reduceMotion();
            return state;
        },
        m_list));
    // The list gets the same tap and menu functions as the mouse connections below, so a row
    // behaves alike whichever way it is activated. Without a chat controller there is no open
    // session to report.
    m_list->setModelAndActions(
        m_model,
        [this]() -> std::optional<QString> {
            return m_chat ? m_chat->sessionListStore()->selectedSessionID() : std::nullopt;
        },
        [this](const Entry& entry) { handleRowTap(entry); },
        [this](const Entry& entry) { return sessionMenu(entry); });
    // Mouse events over the rows arrive at the viewport, not at the list itself, so hover tracking
    // has to watch the viewport.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < m_model->rowCount())
            handleRowTap(m_model->entryAt(index.row()));
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        // For a scroll area this point is already in viewport coordinates, which is why it goes to
        // indexAt unmapped and is mapped to the screen through the viewport.
        const QModelIndex index = m_list->indexAt(point);
        if (!index.isValid())
            return;
        if (QMenu* menu = sessionMenu(m_model->entryAt(index.row())))
            VorixMenuPopup::popup(menu, m_list->viewport()->mapToGlobal(point), m_list);
    });
    // The rename field is laid over its row by geometry, so it is placed again whenever the list
    // scrolls.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
        &DesktopSidebar::placeRenameField);
    // The rows stand 16 in from the leading edge and 6 from the trailing one.
    m_listHost = new QWidget(this);
    auto* listMargins = new QHBoxLayout(m_listHost);
    listMargins->setContentsMargins(16, 0, 6, 0);
    listMargins->addWidget(m_list);
    m_outOfDate = new VorixOutOfDateNotice(this);
    // The leading 32 is the list's own margin of 16 plus another 16. The loading row and the empty
    // text use the same sum, so all three start at the same place.
    m_outOfDate->setContentsMargins(16 + 16, 4, 16, 4);
    column->addWidget(m_outOfDate);
    column->addWidget(m_listHost, 1);

    m_loadingRow = new QWidget(this);
    m_loadingRow->setObjectName(QStringLiteral("loadingSessions"));
    auto* loading = new QHBoxLayout(m_loadingRow);
    loading->setContentsMargins(16 + 16, 8, 16, 0);
    loading->setSpacing(8);
    loading->addWidget(new SidebarSpinner(m_loadingRow));
    m_loadingText = new VorixLabel(VorixL10n::text(Key::chatLoadingSessions), VorixFont::system(11),
        Role::textSubtle, m_loadingRow);
    loading->addWidget(m_loadingText);
    loading->addStretch(1);
    column->addWidget(m_loadingRow);
    m_emptyText = new VorixLabel(
        VorixL10n::text(Key::chatEmptyDescription), VorixFont::system(11), Role::textSubtle, this);
    m_emptyText->setObjectName(QStringLiteral("emptySessions"));
    m_emptyText->setWordWrap(true);
    m_emptyText->setContentsMargins(16 + 16, 4, 16, 0);
    column->addWidget(m_emptyText);
    // Takes the spare height while the list is held to a fixed height, which keeps the status row
    // and footer at the bottom. When the list is free to grow, its stretch of 1 claims that height
    // and this spacer gets none.
    column->addStretch(0);
    column->addWidget(buildStatusRow());
    column->addWidget(buildFooter());

    m_clock = new QTimer(this);
    m_clock->setInterval(clockIntervalMs);
    connect(m_clock, &QTimer::timeout, m_list->viewport(), qOverload<>(&QWidget::update));
    m_pulse = new SidebarRunningPulse(m_list, m_model);

    if (m_chat) {
        SessionListStore* store = m_chat->sessionListStore();
        connect(store, &SessionListStore::sessionsChanged, this, &DesktopSidebar::refreshSessions);
        connect(store, &SessionListStore::selectedSidebarTabChanged, this,
            &DesktopSidebar::refreshSessions);
        connect(
            store, &SessionListStore::isOutOfDateChanged, this, &DesktopSidebar::refreshSessions);
        // The selection is not part of the entries, so a new one only needs the rows painted
        // again; the model is left alone.
        connect(store, &SessionListStore::selectedSessionIDChanged, m_list->viewport(),
            qOverload<>(&QWidget::update));
        connect(store, &SessionListStore::selectedSessionIDChanged, m_list,
            &SessionListView::showOpenSession);
        // The loading row depends on the active transcript, so a change of session also means
        // listening to another transcript.
        connect(m_chat->registry(), &TranscriptStoreRegistry::activeSessionIDChanged, this,
            &DesktopSidebar::followActiveTranscript);
        followActiveTranscript();
    }
    if (m_auth)
        connect(m_auth, &AuthController::stateChanged, this, &DesktopSidebar::refreshAccount);
    // Reachability is one state for the whole application and can change while the sign-in state
    // does not, so it needs a connection of its own.
    connect(Vorix::BackendReachability::instance(), &Vorix::BackendReachability::stateChanged, this,
        &DesktopSidebar::refreshAccount);
    refreshSessions();
    refreshAccount();
}

DesktopSidebar::~DesktopSidebar()
{
    // The picker is a separate window; it must not outlive the sidebar it reports to.
    if (m_picker) {
        // The member is cleared before the delete, so a closing callback that arrives during it
        // finds no picker to close a second time.
        VorixSessionEmojiPicker* picker = m_picker;
        m_picker = nullptr;
        delete picker;
    }
}

QWidget* DesktopSidebar::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("sidebarHeader"));
    header->setMinimumHeight(80);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    // The layout is kept so that applyWidthClass can change its margins in place. The margins,
    // spacings and mark size given in the build methods are the same as the wide values there;
    // change both together.
    m_headerRow = row;
    auto* mark = new VorixBrandMark(VorixBrandMark::Size::sidebar, true, header);
    mark->setFixedSize(56, 56);
    m_brandMark = mark;
    row->addWidget(mark);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addStretch(1);
    titles->addWidget(new VorixLabel(VorixL10n::text(Key::appBrandName),
        VorixFont::system(20, QFont::DemiBold), Role::text, header));
    auto* version = new VorixLabel(QStringLiteral("v") + VorixBrand::appVersion(),
        VorixFont::system(11), Role::textSubtle, header);
    version->setObjectName(QStringLiteral("appVersion"));
    titles->addWidget(version);
    titles->addStretch(1);
    row->addLayout(titles);
    row->addStretch(1);
    auto* collapse = new VorixIconButton(
        QStringLiteral("sidebar.left"), VorixL10n::text(Key::navCollapseSidebar), header);
    // updateTexts finds this button by its object name when the language changes, as it does the
    // new-session button, the settings button and the tabs. A name changed here must change in its
    // table too, or the button keeps its old texts.
    collapse->setObjectName(QStringLiteral("collapseSidebar"));
    collapse->setToolTip(VorixL10n::text(Key::navCollapseSidebar));
    connect(collapse, &QAbstractButton::clicked, this, [this] {
        if (m_onToggleSidebar)
            m_onToggleSidebar();
    });
    row->addWidget(collapse);
    return header;
}

QWidget* DesktopSidebar::buildNewSessionRow()
{
    auto* container = new QWidget(this);
    container->setFixedHeight(48);
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(28, 0, 28, 0);
    row->setSpacing(8);
    m_newSessionRow = row;
    row->addWidget(
        new VorixSymbolView(QStringLiteral("bubble.left"), 12, Role::textMuted, container));
    m_sessionsCount = new VorixLabel(QString(), VorixFont::system(13), Role::textMuted, container);
    m_sessionsCount->setObjectName(QStringLiteral("sessionsCount"));
    row->addWidget(m_sessionsCount);
    row->addStretch(1);
    m_creatingIndicator = new SidebarSpinner(container);
    m_creatingIndicator->setObjectName(QStringLiteral("creatingSession"));
    m_creatingIndicator->hide();
    row->addWidget(m_creatingIndicator);
    m_newSession = new VorixIconButton(
        QStringLiteral("plus"), VorixL10n::text(Key::navNewSession), container);
    m_newSession->setObjectName(QStringLiteral("newSession"));
    m_newSession->setToolTip(VorixL10n::text(Key::navNewSession));
    VorixBusyControl::setBusy(m_newSession, false);
    connect(m_newSession, &QAbstractButton::clicked, this, &DesktopSidebar::createSession);
    row->addWidget(m_newSession);
    return container;
}

QWidget* DesktopSidebar::buildTabBar()
{
    auto* container = new QWidget(this);
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(16, 0, 16, 6);
    row->setSpacing(4);
    m_tabRow = row;
    // The tabs share the bar's width; where their titles do not fit side by side (a long
    // language in a narrow bar) they wrap to a second line instead of losing their counts.
    auto* strip = new QWidget(container);
    strip->setObjectName(QStringLiteral("sessionTabs"));
    auto* tabsLayout = new VorixFlowLayout(4, 4, strip);
    tabsLayout->setFillsLines(true);
    row->addWidget(strip, 1);
    // The buttons go into m_tabs in this order, and refreshSessions pairs them by index with
    // allSidebarSessionTabs(). The two orders must agree, or titles, counts and the selected look
    // land on the wrong tab.
    const struct
    {
        SidebarSessionTab tab;
        Key aria;
    } tabs[] = {
        { SidebarSessionTab::my, Key::navSessionTabMyAria },
        { SidebarSessionTab::agent, Key::navSessionTabAgentAria },
        { SidebarSessionTab::archived, Key::navSessionTabArchivedAria },
    };
    for (const auto& t : tabs) {
        auto* button = new SidebarTabButton(strip);
        button->setObjectName(QStringLiteral("tab_") + toRaw(t.tab));
        button->setAccessibleName(VorixL10n::text(t.aria));
        // The click handler outlives the loop and its local table, so it captures a copy of the
        // tab.
        const SidebarSessionTab tab = t.tab;
        connect(button, &QAbstractButton::clicked, this, [this, tab] {
            if (m_chat)
                m_chat->selectSidebarTab(tab);
            // The store decides; a click never toggles the look by itself.
            refreshSessions();
        });
        tabsLayout->addWidget(button);
        m_tabs.append(button);
    }
    return container;
}

QWidget* DesktopSidebar::buildStatusRow()
{
    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("statusRow"));
    container->setFixedHeight(28);
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(24, 0, 24, 8);
    row->setSpacing(8);
    m_host = new VorixLabel(QString(), VorixFont::monospaced(11), Role::textMuted, container);
    m_host->setObjectName(QStringLiteral("backendHost"));
    // The host has the row's spare width and is cut in the middle when that is too little, so both
    // its start and its end stay readable.
    m_host->setElideMode(Qt::ElideMiddle);
    row->addWidget(m_host, 1);
    auto* dot = new VorixColorDot(8, container);
    dot->setObjectName(QStringLiteral("statusDot"));
    m_statusDot = dot;
    row->addWidget(dot);
    m_statusText = new VorixLabel(QString(), VorixFont::system(11), Role::textMuted, container);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    row->addWidget(m_statusText);
    return container;
}

QWidget* DesktopSidebar::buildFooter()
{
    auto* outer = new QWidget(this);
    auto* outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(16, 0, 16, 16);
    m_footerOuterRow = outerLayout;
    auto* card = new FooterCard(outer);
    card->setObjectName(QStringLiteral("accountFooter"));
    card->setFixedHeight(48);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(12);
    m_footerRow = row;
    auto* badge = new AccountBadge(card);
    m_badge = badge;
    row->addWidget(badge);
    m_accountName = new VorixLabel(QString(), VorixFont::system(13), Role::text, card);
    m_accountName->setObjectName(QStringLiteral("accountName"));
    m_accountName->setElideMode(Qt::ElideRight);
    row->addWidget(m_accountName, 1);
    auto* settings = new VorixIconButton(
        QStringLiteral("gearshape"), VorixL10n::text(Key::commonSettings), card);
    settings->setObjectName(QStringLiteral("openSettings"));
    settings->setToolTip(VorixL10n::text(Key::commonSettings));
    connect(settings, &QAbstractButton::clicked, this, &DesktopSidebar::openSettings);
    row->addWidget(settings);
    outerLayout->addWidget(card);
    return outer;
}

void DesktopSidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidthClass();
}

// Switches between two sets of margins, spacings and sizes at a width of 240: 239 is narrow, 240
// is wide.
void DesktopSidebar::applyWidthClass()
{
    const bool narrow = width() < 240;
    // Most resizes stay within one class and end here, without touching the layouts. The check on
    // the header row covers a call made before the parts are built.
    if (m_isNarrow == narrow || !m_headerRow)
        return;
    m_isNarrow = narrow;
    const int edge = narrow ? 12 : 16;
    m_headerRow->setContentsMargins(edge, 12, edge, 12);
    m_headerRow->setSpacing(narrow ? 8 : 14);
    m_brandMark->setFixedSize(narrow ? QSize(40, 40) : QSize(56, 56));
    m_newSessionRow->setContentsMargins(narrow ? 16 : 28, 0, narrow ? 16 : 28, 0);
    m_tabRow->setContentsMargins(edge, 0, edge, 6);
    m_tabRow->setSpacing(narrow ? 2 : 4);
    m_footerOuterRow->setContentsMargins(edge, 0, edge, 16);
    m_footerRow->setContentsMargins(narrow ? 10 : 16, 0, narrow ? 6 : 12, 0);
    m_footerRow->setSpacing(narrow ? 4 : 12);
}

QLineEdit* DesktopSidebar::renameField() const { return m_renameField; }

QListView* DesktopSidebar::sessionList() const { return m_list; }

VorixSessionEmojiPicker* DesktopSidebar::emojiPicker() const { return m_picker; }

VorixSheet* DesktopSidebar::deleteConfirmation() const { return m_deleteSheet; }

// The flag is read when a menu is built, so a change shows in the next menu opened, not in one
// already on screen.
void DesktopSidebar::setHasTrivaneModules(bool has) { m_hasTrivaneModules = has; }

// The pulse holds this setting, and the row delegate reads it back from there each time it paints.
void DesktopSidebar::setReduceMotion(bool reduce) { m_pulse->setReduceMotion(reduce); }

void DesktopSidebar::followActiveTranscript()
{
    // Without this, a transcript that is no longer active would go on refreshing the sidebar
    // whenever its loading state changed.
    if (m_activeTranscript)
        disconnect(m_activeTranscript, nullptr, this, nullptr);
    m_activeTranscript = m_chat ? m_chat->activeTranscript() : nullptr;
    if (m_activeTranscript)
        connect(m_activeTranscript, &TranscriptStore::isLoadingChanged, this,
            &DesktopSidebar::refreshSessions);
    // The new transcript may already be loading, and no signal will come for that, so its state is
    // read at once.
    refreshSessions();
}

void DesktopSidebar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
    QWidget::changeEvent(event);
}

void DesktopSidebar::updateTexts()
{
    m_loadingText->setText(VorixL10n::text(Key::chatLoadingSessions));
    m_emptyText->setText(VorixL10n::text(Key::chatEmptyDescription));
    m_list->setAccessibleName(VorixL10n::text(Key::navSessionsAria));
    const std::pair<const char*, Key> buttons[] = {
        { "collapseSidebar", Key::navCollapseSidebar },
        { "newSession", Key::navNewSession },
        { "openSettings", Key::commonSettings },
        { "signOut", Key::settingsSignOut },
        { "tab_my", Key::navSessionTabMyAria },
        { "tab_agent", Key::navSessionTabAgentAria },
        { "tab_archived", Key::navSessionTabArchivedAria },
    };
    for (const auto& [name, key] : buttons) {
        // The lookup covers the whole tree below the sidebar; a name that matches no button is
        // passed over.
        if (auto* button = findChild<QAbstractButton*>(QLatin1String(name))) {
            button->setAccessibleName(VorixL10n::text(key));
            // This gives the tabs their accessible name as tooltip for a moment. refreshSessions
            // below puts the title with its count back, so it has to run after this loop.
            button->setToolTip(button->accessibleName());
        }
    }
    // The session count, the tabs' titles with their counts and the connection status.
    refreshSessions();
    refreshAccount();
}

// Brings the count, tabs, rows and notices in line with the store. It starts from the store's
// present state each time and keeps nothing from the call before, so any signal may trigger it, in
// any order. Without a chat controller it shows an empty list on the first tab.
void DesktopSidebar::refreshSessions()
{
    const QList<ChatSessionSummary> sessions
        = m_chat ? m_chat->sessionListStore()->sessions() : QList<ChatSessionSummary> {};
    const SidebarSessionTab selected
        = m_chat ? m_chat->sessionListStore()->selectedSidebarTab() : SidebarSessionTab::my;
    // Until a list has loaded there is nothing to count: a failed first load claims no "0".
    const bool counted = !m_chat || m_chat->sessionListStore()->hasLoaded()
        || !m_chat->sessionListStore()->isOutOfDate();
    // When the first load failed, hasLoaded is false and isOutOfDate is true, so the total and
    // each tab show a dash. When a later reload failed, hasLoaded is true and the numbers of the
    // earlier list stay.
    const auto shown
        = [counted](qint64 n) { return counted ? QString::number(n) : QStringLiteral("\u2013"); };
    m_sessionsCount->setText(
        VorixL10n::text(Key::navSessionsCount, { { u"count", shown(sessions.size()) } }));
    // The counts come from the whole list, so the tabs that are not selected show theirs too.
    const SidebarSessionFactory::TabCounts counts = SidebarSessionFactory::tabCounts(sessions);
    const QList<SidebarSessionTab> order = allSidebarSessionTabs();
    for (qsizetype i = 0; i < m_tabs.size() && i < order.size(); ++i) {
        auto* button = static_cast<QAbstractButton*>(m_tabs[i]);
        button->setText(SidebarSessionFactory::tabTitle(order[i], shown(counts.count(order[i]))));
        button->setToolTip(button->text());
        button->setChecked(order[i] == selected);
    }
    // Only the selected tab's sessions become rows. This comes before the checks further down,
    // which ask the model whether the renamed and hovered rows still exist.
    m_model->setEntries(SidebarSessionFactory::entries(sessions, selected));

    // Below the rows: the loading row or the empty text, judged on the whole list.
    const bool loading
        = sessions.isEmpty() && m_activeTranscript && m_activeTranscript->isLoading();
    // A list whose reload failed is what loaded before, never the news that there is nothing.
    const bool outOfDate = m_chat && m_chat->sessionListStore()->isOutOfDate();
    // Tells the notice whether there is an earlier list to speak of or none has loaded yet; this
    // is separate from whether the notice shows.
    m_outOfDate->setNothingLoaded(m_chat && !m_chat->sessionListStore()->hasLoaded());
    m_outOfDate->setVisible(outOfDate);
    m_loadingRow->setVisible(loading);
    // The empty text gives way to both of the others: with no sessions, a loading transcript shows
    // the loading row and a failed reload shows the notice in its place.
    m_emptyText->setVisible(sessions.isEmpty() && !loading && !outOfDate);
    // With nothing to scroll the list keeps to its rows, so the text stands right under them.
    const int rows = m_model->rowCount();
    // The height follows the rows in the model, which need not be none when there are no sessions:
    // no rows give 0, one row gives the row height plus 1.
    if (sessions.isEmpty())
        m_listHost->setFixedHeight(rows
            * (SidebarSessionRowDelegate::rowHeight(SidebarSessionRowDelegate::Look::desktop)
                + sidebarRowSpacing));
    else {
        // A fixed height sets the minimum and the maximum alike, so both have to be lifted before
        // the list can fill the column again; QWIDGETSIZE_MAX is Qt's value for no limit.
        m_listHost->setMinimumHeight(0);
        m_listHost->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // A renamed row that left the list ends its rename.
    if (m_rename.renamingSessionID() && m_model->rowOf(*m_rename.renamingSessionID()) < 0)
        cancelRename();
    // A row can go while the pointer rests, with no mouse event to follow, so the hover is cleared
    // here.
    if (m_hoveredSessionID && m_model->rowOf(*m_hoveredSessionID) < 0)
        m_hoveredSessionID.reset();
    // Rows may have moved up or down with the new entries, and an open rename field has to follow
    // its row.
    placeRenameField();
    m_list->viewport()->update();
}

// Writes the connection status and the account to the bottom rows. Without an authentication
// controller it uses a default status.
void DesktopSidebar::refreshAccount()
{
    const SidebarAccountStatus status = m_auth ? SidebarAccountStatus::from(m_auth->state(),
                                            Vorix::BackendReachability::instance()->isUnreachable())
                                               : SidebarAccountStatus {};
    m_host->setText(status.hostText);
    // Offline is tested first and so wins over connected; the status text further down uses the
    // same order, which keeps colour and words in agreement.
    const Role role = status.isOffline ? Role::danger
        : status.isConnected           ? Role::success
                                       : Role::textSubtle;
    static_cast<VorixColorDot*>(m_statusDot)->setColor(VorixTheme::color(role));
    m_statusText->setText(VorixL10n::text(status.isOffline ? Key::dashboardGatewayOffline
            : status.isConnected                           ? Key::navRunning
                                                           : Key::commonNotYet));
    // In the neutral state the dot is subtle but the text uses the muted role; in the other two
    // states both share one colour.
    m_statusText->setRole(role == Role::textSubtle ? Role::textMuted : role);
    // The badge's class is local to this file, so the member is held as a plain widget. The cast
    // holds because buildFooter creates exactly this type.
    static_cast<AccountBadge*>(m_badge)->setSymbol(
        status.isStaff ? QStringLiteral("checkmark.shield.fill") : QStringLiteral("moon.zzz.fill"));
    m_accountName->setText(status.accountName);
}

void DesktopSidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_clock->start();
    // The clock stands still while the sidebar is hidden, so the relative times may be old; they
    // are painted afresh now rather than at the first tick 30 seconds later.
    m_list->viewport()->update();
}

void DesktopSidebar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_clock->stop();
    // The sidebar went (the window narrowed into the compact layout): its emoji picker, a window
    // of its own, goes with it rather than stay over the compact shell picking for a row no
    // longer shown. A window merely minimised keeps it.
    if (!event->spontaneous())
        dismissEmojiPicker();
}

void DesktopSidebar::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), VorixTheme::color(Role::sidebar));
}

void DesktopSidebar::setHovered(const std::optional<QString>& sessionID)
{
    // The pointer sends many moves within one row; only a move to another row, or off the rows,
    // costs a repaint.
    if (m_hoveredSessionID == sessionID)
        return;
    m_hoveredSessionID = sessionID;
    m_list->viewport()->update();
}

bool DesktopSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove) {
            // A hover event takes the cursor's present position on the screen, mapped into the
            // viewport, while a mouse move uses the position it carries.
            const QPoint point = m_list->viewport()->mapFromGlobal(QCursor::pos());
            const QModelIndex index = m_list->indexAt(event->type() == QEvent::MouseMove
                    ? static_cast<QMouseEvent*>(event)->position().toPoint()
                    : point);
            // Over the blank space below the last row the index is invalid, so the hover is
            // cleared there too and not only when the pointer leaves.
            setHovered(
                index.isValid() ? std::optional(m_model->entryAt(index.row()).id) : std::nullopt);
        } else if (event->type() == QEvent::Leave) {
            setHovered(std::nullopt);
        }
    }
    // The base class returns false here, so the list still receives each event that was looked at.
    return QWidget::eventFilter(watched, event);
}

void DesktopSidebar::createSession()
{
    // The flag holds off a second request while the first one runs, whatever state the button is
    // in.
    if (m_isCreatingSession || !m_chat)
        return;
    m_isCreatingSession = true;
    // The button stays where it is, busy, with the spinner beside it: the keyboard stays on it
    // until the new session's composer takes it.
    VorixBusyControl::setBusy(m_newSession, true);
    m_creatingIndicator->show();
    SidebarSessionActions::createSession(
        m_chat, this,
        [this](bool) {
            // The result passed in is not looked at: a failed creation frees the button in the
            // same way as a successful one.
            m_isCreatingSession = false;
            m_creatingIndicator->hide();
            VorixBusyControl::setBusy(m_newSession, false);
        },
        QStringLiteral("sidebar.create"));
}

// Opens the row's session, then leaves a detached page so that the session can be seen. Tapping
// the session already open still does the second step, which makes it a way back from such a page.
void DesktopSidebar::handleRowTap(const Entry& entry)
{
    // A tap beside the field on the row being renamed must not open the session under it.
    if (m_rename.isRenaming(entry.id))
        return;
    // A placeholder has no session to select, but tapping it still leads back from a detached
    // page.
    if (!entry.isPlaceholder)
        SidebarSessionActions::selectSession(m_chat, entry.id);
    if (m_shellModel && m_shellModel->route().layoutMode() == ShellLayoutMode::sessionDetached)
        m_shellModel->returnToSessionAnchoredRoute();
}

QMenu* DesktopSidebar::sessionMenu(const Entry& entry)
{
    const SidebarSessionMenu::Visibility visibility { entry, m_hasTrivaneModules };
    // Null tells the caller that this row has no menu; the context menu handler above tests for
    // it.
    if (!SidebarSessionMenu::canShow(visibility))
        return nullptr;
    // The emoji picker, the rename field and the confirmation sheet belong to the sidebar, so
    // these three actions come back here as callbacks.
    SidebarSessionMenuBuilder::Handlers handlers = SidebarSessionMenuBuilder::sessionHandlers(
        m_chat, entry, this, [this](const Entry& shown) { openEmojiPicker(shown); },
        [this](const Entry& shown) { beginRename(shown); },
        [this](const Entry& shown) { requestDeletion(shown); });
    return SidebarSessionMenuBuilder::build(SidebarSessionMenu::desktopItems(visibility), entry,
        m_emojiFrequencyStore, std::move(handlers), this);
}

void DesktopSidebar::beginRename(const Entry& entry)
{
    // The state starts before the field is placed: placeRenameField looks the row up by the
    // session held there and hides the field when there is none.
    m_rename.begin(entry.id, entry.title);
    if (!m_renameField) {
        // The field is built once and used again for later renames. As a child of the viewport it
        // shares the coordinates of the row rectangles.
        auto* field = new RenameField(m_list->viewport());
        field->setObjectName(QStringLiteral("renameField"));
        field->setAccessibleName(VorixL10n::text(Key::navRename));
        field->setFrame(false);
        field->setFont(VorixFont::system(13, QFont::DemiBold));
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, VorixTheme::color(Role::textPrimary));
        field->setPalette(palette);
        field->onEscape = [this] { cancelRename(); };
        // Return reaches both signals and the focus leaves afterwards: the rename state lets
        // only the first of them count.
        connect(field, &QLineEdit::returnPressed, this, [this] { commitRename(false); });
        connect(field, &QLineEdit::editingFinished, this, [this] { commitRename(true); });
        // textEdited reports typing only, not the setText below, so filling the field does not
        // count as an edit of the draft.
        connect(field, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_rename.setDraft(text); });
        m_renameField = field;
    }
    m_renameField->setText(m_rename.draft());
    m_renameField->setPlaceholderText(entry.title);
    m_renameField->selectAll();
    // Placed before it is shown, so that a reused field does not appear for a moment over the row
    // of the last rename.
    placeRenameField();
    m_renameField->show();
    m_renameField->setFocus(Qt::OtherFocusReason);
    // The delegate now gets isRenaming for this row, and only a repaint makes it draw the row that
    // way.
    m_list->viewport()->update();
}

void DesktopSidebar::placeRenameField()
{
    if (!m_renameField)
        return;
    const std::optional<QString>& id = m_rename.renamingSessionID();
    // Stays -1 when no rename is running or when its row is no longer in the model; both cases
    // hide the field.
    const int row = id ? m_model->rowOf(*id) : -1;
    if (row < 0) {
        hideRenameField();
        return;
    }
    const QRect rect = m_list->visualRect(m_model->index(row));
    // The field sits inside its row: a row 200 wide and 32 high at (0, 64) gives a field 180 wide
    // and 27 high at (10, 66).
    m_renameField->setGeometry(rect.adjusted(10, 2, -10, -3));
}

// Ends the rename on Return or when the focus leaves. The rename state decides whether there is
// anything to send; this method passes on a request only if it gets one.
void DesktopSidebar::commitRename(bool fromFocusLoss)
{
    // This is a copy because the calls below can clear the state's own ID, and it is still needed
    // as their argument.
    const std::optional<QString> id = m_rename.renamingSessionID();
    if (!id)
        return;
    const int row = m_model->rowOf(*id);
    // The present title is read from the model at this moment, since the list may have been
    // refreshed since the rename began. It is empty when the row is gone.
    const QString title = row >= 0 ? m_model->entryAt(row).title : QString();
    const std::optional<SidebarRenameState::Request> request
        = fromFocusLoss ? m_rename.focusChanged(false, *id, title) : m_rename.commit(*id, title);
    if (request)
        SidebarSessionActions::rename(m_chat, request->sessionID, request->title);
    // The state is asked again because not every call has to end the rename; while one is still
    // running, the field stays open.
    if (!m_rename.renamingSessionID() && m_renameField) {
        hideRenameField();
        m_list->viewport()->update();
    }
}

void DesktopSidebar::cancelRename()
{
    // The state is cleared before the field is hidden. Giving up the focus can emit
    // editingFinished, and commitRename then finds no rename and sends nothing.
    m_rename.cancel();
    if (m_renameField)
        hideRenameField();
    m_list->viewport()->update();
}

void DesktopSidebar::hideRenameField()
{
    // The field hands the focus back to the rows when it goes (Return, Escape, its row gone),
    // rather than to whatever follows it in the window.
    if (m_renameField->hasFocus() && m_list->focusPolicy() != Qt::NoFocus)
        m_list->setFocus(Qt::OtherFocusReason);
    m_renameField->hide();
}

// Gives a row's rectangle in the sidebar's own coordinates, or nothing when the session is not in
// the list or its row is scrolled out of view. A row that is only partly visible still counts.
std::optional<QRect> DesktopSidebar::rowFrame(const QString& sessionID) const
{
    const int row = m_model->rowOf(sessionID);
    if (row < 0)
        return std::nullopt;
    const QRect rect = m_list->visualRect(m_model->index(row));
    if (!rect.isValid() || !m_list->viewport()->rect().intersects(rect))
        return std::nullopt;
    return QRect(m_list->viewport()->mapTo(this, rect.topLeft()), rect.size());
}

void DesktopSidebar::requestDeletion(const Entry& entry)
{
    m_pendingDeletionSessionID = entry.id;
    if (m_deleteSheet)
        m_deleteSheet->close();
    // The sheet's callbacks hold a guarded pointer, so an answer that arrives after the sidebar is
    // gone does nothing.
    QPointer<DesktopSidebar> self(this);
    m_deleteSheet = SessionConfirmationSheet::open(
        this, VorixL10n::text(Key::sidebarDeleteConfirmTitle),
        VorixL10n::text(Key::sidebarDeleteConfirmDescription),
        VorixL10n::text(Key::sidebarDeleteConfirmDelete), VorixL10n::text(Key::commonCancel),
        [self] {
            if (self)
                self->confirmDeletion();
        },
        [self] {
            if (self)
                self->cancelDeletion();
        });
}

void DesktopSidebar::confirmDeletion()
{
    // The ID is taken and cleared before the deletion starts, so a second confirmation finds
    // nothing to delete.
    const std::optional<QString> id = m_pendingDeletionSessionID;
    m_pendingDeletionSessionID.reset();
    if (id)
        SidebarSessionActions::deleteSession(m_chat, *id);
}

void DesktopSidebar::cancelDeletion() { m_pendingDeletionSessionID.reset(); }

void DesktopSidebar::openEmojiPicker(const Entry& entry)
{
    // Taken once, on opening: the picker does not follow its row when the list scrolls later.
    m_emojiPickerAnchorRect = rowFrame(entry.id).value_or(QRect());
    m_emojiPickerSession = entry;
    if (m_picker) {
        VorixSessionEmojiPicker* old = m_picker;
        m_picker = nullptr;
        // Deletion waits for the event loop, so a handler of the old picker that may still be
        // running can finish first.
        old->deleteLater();
    }
    QPointer<DesktopSidebar> self(this);
    auto* picker = SidebarSessionMenuBuilder::emojiPopup(
        m_chat, entry, m_emojiFrequencyStore,
        [self] {
            if (self)
                self->dismissEmojiPicker();
        },
        this);
    m_picker = picker;
    // Beside the row, pointing at its trailing edge.
    const QPoint anchor
        = mapToGlobal(QPoint(m_emojiPickerAnchorRect.right() + 8, m_emojiPickerAnchorRect.top()));
    // A row at (16, 200) that is 218 wide has its right edge at 233, so the picker opens at (241,
    // 200), mapped to the screen. For a row out of view the rectangle is empty, with a right edge
    // of -1, and the picker opens at (7, 0), near the sidebar's top corner.
    picker->move(anchor);
    picker->show();
    picker->setFocus(Qt::PopupFocusReason);
}

void DesktopSidebar::dismissEmojiPicker()
{
    m_emojiPickerSession.reset();
    if (m_picker) {
        // Closing may run the picker's callback, which leads back into this method. With the
        // member already cleared, that second pass has nothing left to close.
        VorixSessionEmojiPicker* picker = m_picker;
        m_picker = nullptr;
        picker->close();
    }
}

void DesktopSidebar::openSettings()
{
    // Settings open at the category the shell model holds as selected, not at a fixed first page.
    // Without a shell model the button does nothing.
    if (m_shellModel)
        m_shellModel->navigate(AppRoute::settings(m_shellModel->settingsState().selectedCategory));
}
