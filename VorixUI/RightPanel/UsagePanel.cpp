/*
 * Shows an account's credits, usage, spending cap, subscription, offers and transactions from one
 * snapshot. The header, the status line and the refusal notice stay for the panel's life;
 * rebuild() makes the cards below them again when the snapshot or the never-loaded flag changes.
 * The plans and packs cards are the exception: offersCard() keeps them, along with rows that still
 * show the same. A click calls an action or opens a page, and a changed cap setting appears with a
 * later snapshot. Each rebuild ends in showBusy(), because the new controls know nothing yet of
 * the writes under way.
 */
#include "VorixUI/Controls/VorixBusyControl.h"
#include "VorixUI/RightPanel/UsagePanel.h"

#include "VorixUI/RightPanel/RefusedPartNotice.h"

#include "Core/Markdown/MarkdownLinks.h"
#include "Core/RightPanel/NumberText.h"
#include "Core/RightPanel/RightPanelSnapshot.h"
#include "Core/RightPanel/UsagePanelModel.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixCard.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLazyColumn.h"
#include "VorixUI/Controls/VorixProgressBar.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/ModuleText.h"
#include "VorixUI/RightPanel/RoundedFrame.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using VorixTheme::ColorRole;
namespace UsageModel = UsagePanelModel;

namespace {

// Upper limits for the rows of three cards. Longer lists are cut without a hint that more exist,
// and shorter ones are shown whole.
constexpr int modelRowLimit = 6;
constexpr int purposeRowLimit = 6;
constexpr int transactionRowLimit = 8;

VorixLabel* text(const QString& value, const QFont& font, ColorRole role, QWidget* parent)
{
    return new VorixLabel(value, font, role, parent);
}

VorixLabel* wrapped(const QString& value, const QFont& font, ColorRole role, QWidget* parent)
{
    auto* label = new VorixLabel(value, font, role, parent);
    label->setWordWrap(true);
    return label;
}

QString zpu(double amount)
{
    return NumberText::decimal(amount) + u' ' + ModuleText::text("usage.unitZpu");
}

// A card of the panel: `bgElevated`, the title, its content stacked with `spacing`.
VorixCard* card(
    const char* titleKey, int spacing, QWidget* trailing, QWidget* parent, QVBoxLayout** content)
{
    auto* result = new VorixCard(
        ModuleText::text(titleKey), std::nullopt, trailing, ColorRole::bgElevated, parent);
    // The stacked content gets a widget of its own. A caller adds rows through `*content` and
    // finds the right parent for its widgets with `parentWidget()` on that layout, which is this
    // body.
    auto* body = new QWidget(result);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    result->addContent(body);
    *content = column;
    return result;
}

// A row with a leading and a trailing text (model, purpose, grant and transaction rows).
QHBoxLayout* spreadRow(QWidget* leading, QWidget* trailing)
{
    // The layout has no parent yet, so the caller must add it to another layout, which then owns
    // it.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(leading);
    row->addStretch(1);
    row->addWidget(trailing);
    return row;
}

// One day's bar: an accent column of `height` points with its caption below.
class DayBar : public QWidget
{
public:
    DayBar(double height, QWidget* parent)
        : QWidget(parent)
        , m_height(height)
    {
        // A widget's height is whole pixels, so it is rounded up and paintEvent() leaves the rest
        // free at the top. For a height of 37.2 the widget is 38 high and the bar is painted from
        // y = 0.8 down to the bottom edge.
        setFixedHeight(int(std::ceil(height)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // With many days in a narrow panel a bar still keeps a visible sliver.
        setMinimumWidth(2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor fill = VorixTheme::color(ColorRole::accent);
        RoundedFrame::paint(
            painter, QRectF(0, height() - m_height, width(), m_height), 2, fill, std::nullopt);
    }

private:
    double m_height;
};

} // namespace

UsagePanel::UsagePanel(const UsageSnapshot& snapshot, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_snapshot(snapshot)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("usagePanel"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addStretch(1);
    m_buyCredits = new ModuleChipButton(ModuleText::text("usage.buyCredits"), {}, this);
    m_buyCredits->setObjectName(QStringLiteral("usageBuyCredits"));
    m_buyCredits->setSymbol(QStringLiteral("creditcard.fill"));
    // The address is read from m_snapshot at the click, so a new snapshot needs no new connection.
    // The same holds for the other buttons that open a page.
    connect(
        m_buyCredits, &QAbstractButton::clicked, this, [this] { buy(m_snapshot.subscribeURL); });
    header->addWidget(m_buyCredits);
    m_managePlan = new ModuleChipButton(ModuleText::text("usage.managePlan"), {}, this);
    m_managePlan->setObjectName(QStringLiteral("usageManagePlan"));
    m_managePlan->setSymbol(QStringLiteral("list.bullet"));
    connect(
        m_managePlan, &QAbstractButton::clicked, this, [this] { openPage(m_snapshot.portalURL); });
    header->addWidget(m_managePlan);
    m_column->addLayout(header);
    m_purchaseStatus = text(QString(), VorixFont::system(12), ColorRole::textMuted, this);
    m_purchaseStatus->setObjectName(QStringLiteral("usagePurchaseStatus"));
    m_purchaseStatus->setWordWrap(true);
    // The line can hold an address that failed to open; selectable text lets the user copy it.
    m_purchaseStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_purchaseStatus->hide();
    m_column->addWidget(m_purchaseStatus);
    m_refusal = new RefusedPartNotice({ RightPanelOptionalPart::usage }, this);
    m_refusal->hide();
    m_column->addWidget(m_refusal);
    // Last, as it styles the two header buttons through updateHeader() and adds the body below
    // everything placed so far.
    rebuild();
}

void UsagePanel::setRefusals(const QList<RightPanelRefusedPart>& refused)
{
    // The notice gets each list, even when the cards stay as they are: the refused parts can
    // change without changing whether usage was ever loaded.
    m_refusal->follow(refused);
    const bool neverLoaded = RightPanelRefusals::neverLoaded(refused, RightPanelOptionalPart::usage);
    // The cards depend on this one flag, so without a change in it they are not built again.
    if (neverLoaded == m_neverLoaded)
        return;
    m_neverLoaded = neverLoaded;
    rebuild();
}

void UsagePanel::setSnapshot(const UsageSnapshot& snapshot)
{
    // Writes and refusals have setters of their own, so an equal usage snapshot means the cards
    // would come out the same; they and their controls are kept.
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    rebuild();
}

// No rebuild is needed: the click handlers look up m_actions when they run, so controls already on
// screen use the new actions at once.
void UsagePanel::setActions(Actions actions) { m_actions = std::move(actions); }

void UsagePanel::setWritesOnTheirWay(const QSet<QString>& writing)
{
    if (writing == m_writing)
        return;
    m_writing = writing;
    showBusy();
}

// Lays the running writes over the controls that exist. rebuild() resets these pointers and
// spendingCapCard() sets them again, so without a cap card there is nothing to mark. The threshold
// chips share one key: while one threshold is being written, the whole group is busy.
void UsagePanel::showBusy()
{
    const bool threshold = m_writing.contains(RightPanelWrite::alertThreshold());
    for (const QPointer<QWidget>& chip : std::as_const(m_thresholdChips)) {
        if (chip)
            VorixBusyControl::setBusy(chip, threshold);
    }
    if (m_hardStop)
        VorixBusyControl::setBusy(m_hardStop, m_writing.contains(RightPanelWrite::hardStop()));
    if (m_unlock)
        VorixBusyControl::setBusy(m_unlock, m_writing.contains(RightPanelWrite::unlockCap()));
}

// Returns whether the address was handed over: false when it is absent, not openable, or refused
// by the opener. An openURL action takes the place of the desktop's handler when there is one.
bool UsagePanel::open(const std::optional<QUrl>& url) const
{
    // Only web and mail addresses leave the application; anything else does nothing.
    if (!url || !VorixMarkdown::isOpenableLink(*url))
        return false;
    if (!m_actions.openURL)
        return QDesktopServices::openUrl(VorixMarkdown::linkToOpen(*url));
    return m_actions.openURL(VorixMarkdown::linkToOpen(*url));
}

void UsagePanel::openPage(const std::optional<QUrl>& url)
{
    // Checked here as well as in open(), to tell two cases apart: an address that is missing or
    // not openable is ignored, while one that was tried and failed gets a message.
    if (!url || !VorixMarkdown::isOpenableLink(*url))
        return;
    if (!open(url)) {
        showOpenFailed(*url);
        return;
    }
    // A page that opened answers an earlier failure; a checkout's own line stays.
    if (m_purchaseStatus->role() == ColorRole::danger)
        m_purchaseStatus->hide();
}

void UsagePanel::showOpenFailed(const QUrl& url)
{
    // The message includes the address, so the user can still open it by hand.
    m_purchaseStatus->setText(
        ModuleText::text("usage.purchase.failed", { { u"url", url.toDisplayString() } }));
    m_purchaseStatus->setRole(ColorRole::danger);
    m_purchaseStatus->show();
    // The line stands under the header; the plan or pack the user clicked may lie far below it,
    // with the line scrolled away. Once laid out, the panel scrolls it into view.
    QTimer::singleShot(0, this, [this] {
        QScrollArea* area = nullptr;
        // Takes the nearest scroll area among the panel's ancestors. Where the panel stands
        // without one, there is nothing to scroll and the handler returns.
        for (QWidget* w = parentWidget(); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea*>(w);
        if (!area || !m_purchaseStatus->isVisible())
            return;
        // Showing the line only posts layout requests. They are delivered now, because
        // ensureWidgetVisible() goes by the line's geometry, which would otherwise still be the
        // one from before it was shown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        area->ensureWidgetVisible(m_purchaseStatus, 0, 12);
    });
}

// Announces the checkout first and opens the page one turn of the event loop later, so the status
// line goes from opening to opened or failed. An address that is missing or not openable leaves
// the line as it was.
void UsagePanel::buy(const std::optional<QUrl>& url)
{
    if (!url || !VorixMarkdown::isOpenableLink(*url))
        return;
    m_purchaseStatus->setText(ModuleText::text("usage.purchase.opening"));
    m_purchaseStatus->setRole(ColorRole::textMuted);
    m_purchaseStatus->show();
    // The browser starts from the event loop, so the line above is on screen meanwhile.
    QTimer::singleShot(0, this, [this, address = *url] {
        if (!open(address)) {
            showOpenFailed(address);
            return;
        }
        m_purchaseStatus->setText(ModuleText::text("usage.purchase.opened"));
        m_purchaseStatus->setRole(ColorRole::textMuted);
    });
}

// Restyles the two header buttons for the current snapshot. Each is enabled on the same test that
// open() applies, so an enabled button has an address that can be tried, and the tooltip of a
// disabled one says what is missing.
void UsagePanel::updateHeader()
{
    const auto usable
        = [](const std::optional<QUrl>& url) { return url && VorixMarkdown::isOpenableLink(*url); };
    const bool canBuy = usable(m_snapshot.subscribeURL);
    ModuleChipButton::Look buy;
    buy.font = VorixFont::system(12, QFont::DemiBold);
    buy.height = 28;
    buy.horizontalPadding = 12;
    buy.radius = 8;
    buy.fill = canBuy ? ColorRole::accent : ColorRole::surface;
    buy.foreground = canBuy ? ColorRole::onAccent : ColorRole::textDisabled;
    buy.border = canBuy ? std::nullopt : std::optional(ColorRole::borderSubtle);
    m_buyCredits->setLook(buy);
    m_buyCredits->setEnabled(canBuy);
    m_buyCredits->setToolTip(
        ModuleText::text(canBuy ? "usage.openBillingPortal" : "usage.subscriptionUrlMissing"));

    const bool canManage = usable(m_snapshot.portalURL);
    // Starts from the other button's look to share its height, padding and radius; the fields that
    // differ are set below.
    ModuleChipButton::Look manage = buy;
    manage.font = VorixFont::system(12, QFont::Medium);
    manage.fill = ColorRole::surface;
    manage.foreground = canManage ? ColorRole::text : ColorRole::textDisabled;
    manage.border = ColorRole::borderStrong;
    m_managePlan->setLook(manage);
    m_managePlan->setEnabled(canManage);
    m_managePlan->setToolTip(
        ModuleText::text(canManage ? "usage.openManagementPortal" : "usage.manageUrlMissing"));
}

// Makes the cards again in four steps: empty the layout, add the cards the snapshot calls for,
// drop offer cards that were not put back, then show what is new. The order matters, because the
// third step tells an unused offer card by its absence from the layout.
void UsagePanel::rebuild()
{
    updateHeader();
    // The body is made once and kept, since the plans and packs cards stay its children from one
    // rebuild to the next.
    if (!m_body) {
        m_body = new QWidget(this);
        m_cards = new QVBoxLayout(m_body);
        m_cards->setContentsMargins(0, 0, 0, 0);
        m_cards->setSpacing(12);
        m_column->addWidget(m_body);
    }
    // The cards go but the offers', which keep their rows while the snapshot has offers. Later,
    // not now: a control of an old card may be what handed in this snapshot.
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        // takeAt() hands over the layout item but not the widget in it, so the widget is fetched
        // before the item is deleted.
        QWidget* widget = item->widget();
        delete item;
        // An offer card leaves the layout but remains a child of the body. plansCard() or
        // packsCard() returns the same card further down, and it is added again at its proper
        // place.
        if (!widget || widget == m_plansCard || widget == m_packsCard)
            continue;
        // Deletion comes later, so the old card is hidden and detached now. Otherwise it would
        // stay on screen, and a search among the body's children would still find it.
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    // The old controls still exist until the event loop deletes them, so their pointers would not
    // be null yet. They are dropped by hand, or showBusy() would go on marking controls of a
    // detached card.
    m_thresholdChips.clear();
    m_hardStop = nullptr;
    m_unlock = nullptr;
    QVBoxLayout* cards = m_cards;
    const UsageSnapshot& s = m_snapshot;
    if (m_neverLoaded) {
        // The line above says the credits could not be loaded, and why.
    } else if (!s.isAvailable) {
        // A snapshot without usage data gets one notice in place of all cards.
        auto* notice = new VorixStateNotice(ModuleText::text("common.notYet"),
            ModuleText::text("usage.creditsUnavailable"), VorixStateNotice::Tone::neutral, m_body);
        notice->setObjectName(QStringLiteral("usageNotYet"));
        cards->addWidget(notice);
    } else {
        cards->addWidget(creditsCard(m_body));
        if (!s.usageByDay.isEmpty())
            cards->addWidget(usageByDayCard(m_body));
        if (!s.usageByModel.isEmpty())
            cards->addWidget(modelsCard(m_body));
        if (!s.usageByPurpose.isEmpty())
            cards->addWidget(purposesCard(m_body));
        if (s.spendingCapUSD)
            cards->addWidget(spendingCapCard(*s.spendingCapUSD, m_body));
        if (s.subscription)
            cards->addWidget(subscriptionCard(m_body));
        if (!s.plans.isEmpty())
            cards->addWidget(plansCard());
        if (!s.packs.isEmpty())
            cards->addWidget(packsCard());
        if (!s.transactions.isEmpty())
            cards->addWidget(transactionsCard(m_body));
    }
    // An offer card that was not added above has no offers left, or no cards are shown at all. It
    // goes the same deferred way as the others, and its null pointer makes offersCard() start
    // afresh next time.
    for (QPointer<QWidget>* offers : { &m_plansCard, &m_packsCard }) {
        if (*offers && m_cards->indexOf(offers->data()) < 0) {
            (*offers)->hide();
            (*offers)->setParent(nullptr);
            (*offers)->deleteLater();
            *offers = nullptr;
        }
    }
    // A widget created under a parent that is already on screen stays hidden until it is shown.
    // Being in the layout marks the cards that belong to this rebuild.
    for (QWidget* card : m_body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (card->isHidden() && m_cards->indexOf(card) >= 0)
            card->show();
    }
    // Nothing to show but the line above: an empty body would stand as a blank gap.
    m_body->setVisible(!m_neverLoaded);
    // The new chips, switch and unlock button start out idle, while a write begun before the
    // rebuild may still be running.
    showBusy();
}

QWidget* UsagePanel::creditsCard(QWidget* parent)
{
    QVBoxLayout* c = nullptr;
    auto* result = card("usage.credits", 12, nullptr, parent, &c);
    result->setObjectName(QStringLiteral("usageCredits"));
    QWidget* host = c->parentWidget();
    c->addWidget(text(ModuleText::text("usage.availableCredits"), VorixFont::system(11),
        ColorRole::textSubtle, host));
    auto* balance
        = text(m_snapshot.balanceLabel, VorixFont::system(28, QFont::Bold), ColorRole::text, host);
    balance->setObjectName(QStringLiteral("usageBalance"));
    balance->setTextInteractionFlags(Qt::TextSelectableByMouse);
    c->addWidget(balance);
    // The bar, the percentage and the limit's label need a grant to measure against; without one
    // the card stops at the balance.
    if (m_snapshot.grantTotal) {
        auto* bar
            = new VorixProgressBar(UsageModel::grantFraction(m_snapshot), ColorRole::purple, host);
        bar->setObjectName(QStringLiteral("usageGrantBar"));
        c->addWidget(bar);
        auto* percent = text(QString::number(UsageModel::grantPercent(m_snapshot)) + u'%',
            VorixFont::system(11), ColorRole::textSubtle, host);
        percent->setObjectName(QStringLiteral("usageGrantPercent"));
        c->addLayout(spreadRow(
            text(m_snapshot.monthlyLimitLabel, VorixFont::system(11), ColorRole::textSubtle, host),
            percent));
    }
    if (m_snapshot.limitReached)
        c->addWidget(new VorixStateNotice(ModuleText::text("usage.limitReached.title"),
            ModuleText::text("usage.limitReached.description"), VorixStateNotice::Tone::danger,
            host));
    return result;
}

QWidget* UsagePanel::usageByDayCard(QWidget* parent)
{
    QVBoxLayout* c = nullptr;
    auto* result = card("route.usage", 8, nullptr, parent, &c);
    result->setObjectName(QStringLiteral("usageByDay"));
    QWidget* host = c->parentWidget();
    const QList<UsageDayDatum>& days = m_snapshot.usageByDay;
    const double peak = UsageModel::peak(days);
    // The bars are scaled to the peak, so a peak of zero gives nothing to scale by. Written as
    // `!(peak > 0)`, the test also catches a NaN, which `peak <= 0` would let through. The card
    // then keeps its title and says there is nothing yet.
    if (!(peak > 0)) {
        c->addWidget(text(
            ModuleText::text("common.notYet"), VorixFont::system(12), ColorRole::textMuted, host));
        return result;
    }
    auto* chart = new QWidget(host);
    chart->setObjectName(QStringLiteral("usageDayBars"));
    chart->setFixedHeight(120);
    auto* bars = new QHBoxLayout(chart);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(4);
    for (const UsageDayDatum& day : days) {
        auto* column = new QWidget(chart);
        column->setObjectName(QStringLiteral("usageDayBar"));
        // The caption below the bar is a shortened date and the bar shows no figure, so the
        // accessible name carries the full date and the amount.
        column->setAccessibleName(ModuleText::text("usage.chart.barAria",
            { { u"date", day.date }, { u"amount", NumberText::decimal(day.zpu) },
                { u"unit", ModuleText::text("usage.unitZpu") } }));
        auto* stack = new QVBoxLayout(column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        // The stretch pushes bar and caption to the bottom of their column, so bars of different
        // heights stand on one line.
        stack->addStretch(1);
        stack->addWidget(new DayBar(UsageModel::barHeight(day.zpu, peak), column));
        auto* caption = text(UsageModel::shortDayLabel(day.date), VorixFont::monospaced(9),
            ColorRole::textSubtle, column);
        caption->setAlignment(Qt::AlignHCenter);
        caption->setElideMode(Qt::ElideRight);
        stack->addWidget(caption);
        // An equal stretch gives each day the same width, and the columns are aligned to the
        // bottom of the chart, whose height is fixed.
        bars->addWidget(column, 1, Qt::AlignBottom);
    }
    c->addWidget(chart);
    // A small caption over a figure, used for the total and the daily average. Both are worked out
    // from the same days as the bars.
    const auto cell = [host](const char* captionKey, double value) {
        auto* box = new QWidget(host);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(
            text(ModuleText::text(captionKey), VorixFont::system(10), ColorRole::textSubtle, box));
        column->addWidget(
            text(zpu(value), VorixFont::system(12, QFont::DemiBold), ColorRole::text, box));
        return box;
    };
    c->addLayout(spreadRow(cell("usage.totalUsage", UsageModel::total(days)),
        cell("usage.dailyAverage", UsageModel::dailyAverage(days))));
    return result;
}

QWidget* UsagePanel::modelsCard(QWidget* parent)
{
    QVBoxLayout* c = nullptr;
    auto* result = card("usage.modelBreakdown", 8, nullptr, parent, &c);
    result->setObjectName(QStringLiteral("usageByModel"));
    QWidget* host = c->parentWidget();
    // Takes the first six entries in the snapshot's order; nothing is sorted here, so which models
    // appear depends on the order handed in.
    for (const UsageModelDatum& model : m_snapshot.usageByModel.mid(0, modelRowLimit)) {
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("usageModelRow"));
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* name = text(model.model, VorixFont::monospaced(12), ColorRole::text, row);
        // A long model name gives way to the figures beside it by being cut with an ellipsis.
        name->setElideMode(Qt::ElideRight);
        const QString figures = ModuleText::text("usage.row.percentLabel",
            { { u"zpu", NumberText::decimal(model.zpu) },
                { u"unit", ModuleText::text("usage.unitZpu") },
                { u"pct", NumberText::fixed(model.pct, 0) } });
        column->addLayout(
            spreadRow(name, text(figures, VorixFont::system(10), ColorRole::textSubtle, row)));
        column->addWidget(
            new VorixProgressBar(UsageModel::modelFraction(model.pct), ColorRole::purple, row));
        c->addWidget(row);
    }
    return result;
}

QWidget* UsagePanel::purposesCard(QWidget* parent)
{
    QVBoxLayout* c = nullptr;
    auto* result = card("usage.byPurpose", 8, nullptr, parent, &c);
    result->setObjectName(QStringLiteral("usageByPurpose"));
    QWidget* host = c->parentWidget();
    // Summed before the list is cut, so a bar shows a purpose's share of all usage, not of the
    // rows on screen. With eight purposes of 10 each the total is 80, and each of the six rows is
    // measured as 10 against 80.
    const double total = UsageModel::purposeTotal(m_snapshot.usageByPurpose);
    for (const UsagePurposeDatum& purpose : m_snapshot.usageByPurpose.mid(0, purposeRowLimit)) {
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("usagePurposeRow"));
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        const QString figures = ModuleText::text("usage.row.callsLabel",
            { { u"zpu", NumberText::decimal(purpose.zpu) },
                { u"unit", ModuleText::text("usage.unitZpu") },
                { u"count", QString::number(purpose.count) },
                { u"calls", ModuleText::text("usage.unitCalls") } });
        column->addLayout(
            spreadRow(text(purpose.purpose, VorixFont::system(12), ColorRole::text, row),
                text(figures, VorixFont::system(10), ColorRole::textSubtle, row)));
        column->addWidget(new VorixProgressBar(
            UsageModel::purposeShare(purpose.zpu, total), ColorRole::accent, row));
        c->addWidget(row);
    }
    return result;
}

QWidget* UsagePanel::spendingCapCard(double capUSD, QWidget* parent)
{
    QVBoxLayout* c = nullptr;
    auto* result = card("usage.spendingCap", 12, nullptr, parent, &c);
    result->setObjectName(QStringLiteral("usageSpendingCap"));
    QWidget* host = c->parentWidget();

    auto* amount = new QHBoxLayout;
    amount->setSpacing(6);
    auto* cap = text(QStringLiteral("$") + NumberText::fixed(capUSD, 2),
        VorixFont::system(22, QFont::Bold), ColorRole::text, host);
    cap->setObjectName(QStringLiteral("usageCapAmount"));
    // Amount and unit differ in font size; aligning both to the baseline keeps them on one line of
    // text.
    amount->addWidget(cap, 0, Qt::AlignBaseline);
    amount->addWidget(
        text(ModuleText::text("usage.unitUsd"), VorixFont::system(12), ColorRole::textMuted, host),
        0, Qt::AlignBaseline);
    amount->addStretch(1);
    c->addLayout(amount);
    c->addWidget(wrapped(ModuleText::text("usage.configuredCap"), VorixFont::system(11),
        ColorRole::textSubtle, host));
    c->addWidget(text(ModuleText::text("usage.alertThreshold"),
        VorixFont::system(12, QFont::DemiBold), ColorRole::text, host));

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const UsageModel::ThresholdPreset& preset : UsageModel::thresholdPresets()) {
        // The selection comes from the snapshot, not from the last click. After a click the
        // highlight stays on the old preset until a snapshot with the new threshold arrives.
        const bool selected
            = UsageModel::isThresholdSelected(m_snapshot.spendingCapAlertThreshold, preset.value);
        ModuleChipButton::Look look;
        look.font = VorixFont::system(13, QFont::DemiBold);
        look.height = 36;
        look.radius = 8;
        look.expands = true;
        if (!selected) {
            look.fill = ColorRole::surfaceMuted;
            look.foreground = ColorRole::text;
            look.border = ColorRole::borderSubtle;
        } else {
            // A selected chip takes its preset's tone: a muted fill, with text and border in the
            // full colour. A tone that is neither success nor warning ends up as danger.
            const auto [fill, line] = preset.tone == UsageModel::ThresholdTone::success
                ? std::pair(ColorRole::successMuted, ColorRole::success)
                : preset.tone == UsageModel::ThresholdTone::warning
                ? std::pair(ColorRole::warningMuted, ColorRole::warning)
                : std::pair(ColorRole::dangerMuted, ColorRole::danger);
            look.fill = fill;
            look.foreground = line;
            look.border = line;
        }
        auto* chip = new ModuleChipButton(preset.label, look, host);
        chip->setObjectName(QStringLiteral("usageThreshold-") + preset.label);
        // Copied because the lambda outlives `preset`, which refers to an element of the list
        // being looped over.
        const double value = preset.value;
        connect(chip, &QAbstractButton::clicked, this, [this, value] {
            if (m_actions.onSetAlertThreshold)
                m_actions.onSetAlertThreshold(value);
        });
        chips->addWidget(chip, 1);
        // Remembered so that showBusy() can mark the whole group while a threshold is being
        // written.
        m_thresholdChips.append(chip);
    }
    c->addLayout(chips);

    auto* hardStop = new QHBoxLayout;
    hardStop->setSpacing(10);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    labels->addWidget(text(ModuleText::text("usage.spendingCapHardStop"),
        VorixFont::system(12, QFont::DemiBold), ColorRole::text, host));
    labels->addWidget(wrapped(ModuleText::text("usage.limitReached.description"),
        VorixFont::system(10), ColorRole::textMuted, host));
    hardStop->addLayout(labels, 1);
    auto* toggle = new VorixSwitch(host);
    toggle->setObjectName(QStringLiteral("usageHardStop"));
    toggle->setAccessibleName(ModuleText::text("usage.spendingCapHardStop"));
    toggle->setChecked(m_snapshot.spendingCapHardStop);
    // By the time `clicked` arrives the switch has already flipped, and `on` is the value the user
    // asked for. With false in the snapshot, a click gives `on` = true, the switch is set back to
    // false, and the action is called with true.
    connect(toggle, &QAbstractButton::clicked, this, [this, toggle](bool on) {
        // The toggle shows the snapshot's value until a snapshot with the new one arrives.
        QSignalBlocker blocker(toggle);
        // Done before the action is called, since the action may hand in a new snapshot and so
        // rebuild the cards before it returns. The blocker keeps this correction from sending
        // signals of its own; it can still release the switch afterwards because rebuild() defers
        // the deletion.
        toggle->setChecked(m_snapshot.spendingCapHardStop);
        if (m_actions.onSetHardStop)
            m_actions.onSetHardStop(on);
    });
    hardStop->addWidget(toggle, 0, Qt::AlignVCenter);
    m_hardStop = toggle;
    c->addLayout(hardStop);

    ModuleChipButton::Look unlockLook;
    unlockLook.font = VorixFont::system(12, QFont::DemiBold);
    unlockLook.foreground = ColorRole::text;
    unlockLook.fill = ColorRole::surface;
    unlockLook.border = ColorRole::borderSubtle;
    unlockLook.height = 32;
    unlockLook.radius = 8;
    unlockLook.expands = true;
    auto* unlock
        = new ModuleChipButton(ModuleText::text("usage.unlockSpendingCap"), unlockLook, host);
    unlock->setObjectName(QStringLiteral("usageUnlock"));
    unlock->setSymbol(QStringLiteral("lock.open"));
    // Does nothing when no unlock action was given; the button is shown either way.
    connect(unlock, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onUnlock)
            m_actions.onUnlock();
    });
    c->addWidget(unlock);
    m_unlock = unlock;
    return result;
}

QWidget* UsagePanel::subscriptionCard(QWidget* parent)
{
    const bool current = UsageModel::hasCurrentSubscription(m_snapshot.subscription);
    // rebuild() calls this method only when the snapshot has a subscription, which this
    // dereference relies on.
    const SubscriptionDisplay& sub = *m_snapshot.subscription;
    // Made before the card because the card takes it as the trailing part of its title line. A
    // subscription that does not count as current gets a neutral badge instead of its raw status.
    auto* badge = current
        ? new VorixBadge(sub.status, VorixBadge::Tone::success)
        : new VorixBadge(ModuleText::text("usage.subscriptionNone"), VorixBadge::Tone::neutral);
    badge->setObjectName(QStringLiteral("usageSubscriptionBadge"));
    QVBoxLayout* c = nullptr;
    auto* result = card("usage.subscriptionTitle", 8, badge, parent, &c);
    result->setObjectName(QStringLiteral("usageSubscription"));
    QWidget* host = c->parentWidget();
    if (!current) {
        c->addWidget(text(ModuleText::text("usage.subscriptionNone"), VorixFont::system(12),
            ColorRole::textMuted, host));
        return result;
    }
    // Reading planId relies on `current`: the early return above has already dealt with a
    // subscription that is not current.
    c->addWidget(text(*sub.planId, VorixFont::system(14, QFont::DemiBold), ColorRole::text, host));
    if (sub.currentPeriodEnd)
        c->addWidget(text(ModuleText::text("usage.subscriptionRenews",
                              { { u"date", NumberText::abbreviatedDate(*sub.currentPeriodEnd) } }),
            VorixFont::system(11), ColorRole::textMuted, host));
    return result;
}

// Makes an offers card on the first call and afterwards updates the one that exists, so it can
// stay across rebuilds. The references are to members of the panel, one set for plans and one for
// packs. `ids` name the rows and `texts` hold what each row displays, in the same order.
QWidget* UsagePanel::offersCard(const char* titleKey, const char* name, QPointer<QWidget>& card,
    QPointer<VorixLazyColumn>& rows, std::function<QWidget*(qsizetype, QWidget*)> build,
    QStringList& shown, const QStringList& ids, const QStringList& texts)
{
    if (!card) {
        QVBoxLayout* c = nullptr;
        // The parameter `card` hides the helper function of that name, hence the `::`.
        auto* made = ::card(titleKey, 8, nullptr, m_body, &c);
        made->setObjectName(QString::fromLatin1(name));
        VorixLazyColumn::Rows lazy;
        // `build` is used only when the card is made; later calls pass one that is dropped. That
        // works because the callbacks hold just the panel and read its current members when they
        // run.
        lazy.build = std::move(build);
        // A row showing the same stays; another is built anew.
        lazy.update = [&shown](QWidget* row, qsizetype index) {
            return row->property("shows").toString() == shown.value(index);
        };
        rows = new VorixLazyColumn(std::move(lazy), c->parentWidget());
        rows->setSpacing(8);
        c->addWidget(rows);
        card = made;
        // A new column has no rows yet. Emptying the remembered texts makes the comparison below
        // differ whenever there is something to show, so the column gets its items.
        shown.clear();
    }
    if (texts != shown) {
        // Stored before setItems(), because the callbacks read it: build stamps a row with its
        // text, and update compares against it.
        shown = texts;
        rows->setItems(ids);
    }
    return card;
}

// Gathers the available plans, with a text for each made of everything its row depends on. The
// subscription counts too: when another plan becomes current, the texts of both plans change and
// their rows are built anew.
QWidget* UsagePanel::plansCard()
{
    m_availablePlans.clear();
    QStringList ids;
    QStringList texts;
    for (qsizetype i = 0; i < m_snapshot.plans.size(); ++i) {
        const CreditPlanOption& plan = m_snapshot.plans.at(i);
        if (!plan.available)
            continue;
        // Maps a row to its place in the snapshot's list. With the first and third of three plans
        // available it holds 0 and 2, so row 1 shows plan 2. It is refilled on each call, even
        // when the texts turn out the same.
        m_availablePlans.append(int(i));
        ids.append(plan.id);
        // Joined with a null character, so that neighbouring fields cannot run together: "ab" and
        // "c" give another text than "a" and "bc".
        texts.append(QStringList { plan.id, plan.displayName, plan.description,
            QString::number(plan.monthlyZpu), QString::number(plan.priceUsdMonthly),
            UsageModel::isCurrentPlan(plan, m_snapshot.subscription) ? QStringLiteral("current")
                                                                     : QString() }
                         .join(QChar(0)));
    }
    return offersCard(
        "usage.plansAvailable", "usagePlans", m_plansCard, m_planRows,
        [this](qsizetype index, QWidget* parent) { return planRow(index, parent); }, m_shownPlans,
        ids, texts);
}

QWidget* UsagePanel::planRow(qsizetype index, QWidget* parent)
{
    // `index` counts the available plans, so it goes through the map first and is not an index
    // into m_snapshot.plans.
    const CreditPlanOption& plan = m_snapshot.plans.at(m_availablePlans.at(index));
    const bool current = UsageModel::isCurrentPlan(plan, m_snapshot.subscription);
    auto* row = new RoundedFrame(
        VorixTheme::color(current ? ColorRole::accentMuted : ColorRole::bgElevated),
        VorixTheme::color(current ? ColorRole::accent : ColorRole::borderSubtle), 8, parent);
    row->setObjectName(QStringLiteral("usagePlanRow"));
    // The stamp that offersCard() compares; it is the text stored just before the column was given
    // its items.
    row->setProperty("shows", m_shownPlans.value(index));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(
        text(plan.displayName, VorixFont::system(13, QFont::DemiBold), ColorRole::text, row));
    if (current)
        top->addWidget(new VorixBadge(
            ModuleText::text("usage.subscribeCurrent"), VorixBadge::Tone::success, row));
    top->addStretch(1);
    top->addWidget(text(QStringLiteral("$") + NumberText::fixed(plan.priceUsdMonthly, 0),
        VorixFont::system(16, QFont::Bold), ColorRole::text, row));
    column->addLayout(top);
    if (!plan.description.isEmpty())
        column->addWidget(
            wrapped(plan.description, VorixFont::system(11), ColorRole::textMuted, row));
    column->addWidget(text(
        ModuleText::text("usage.planMonthly", { { u"zpu", QString::number(plan.monthlyZpu) } }),
        VorixFont::system(11), ColorRole::textSubtle, row));
    // The plan the user already has gets a badge and the accent frame instead of a button.
    if (!current) {
        ModuleChipButton::Look look;
        look.font = VorixFont::system(12, QFont::DemiBold);
        look.foreground = ColorRole::onAccent;
        look.fill = ColorRole::accent;
        look.height = 32;
        look.radius = 8;
        look.expands = true;
        auto* subscribe = new ModuleChipButton(ModuleText::text("usage.subscribe"), look, row);
        subscribe->setObjectName(QStringLiteral("usageSubscribe"));
        // The page is the snapshot's portal, the same for each plan; which plan was clicked is not
        // passed on.
        connect(
            subscribe, &QAbstractButton::clicked, this, [this] { openPage(m_snapshot.portalURL); });
        column->addWidget(subscribe);
    }
    return row;
}

QWidget* UsagePanel::packsCard()
{
    // Nothing is filtered here, so a row's index is also the pack's index in the snapshot and
    // packRow() needs no map.
    QStringList ids;
    QStringList texts;
    for (const CreditPackOption& pack : m_snapshot.packs) {
        ids.append(pack.id);
        // Covers the values packRow() displays. A new value shown in the row has to be added here
        // too, or a change in it alone would leave the old row standing.
        texts.append(QStringList { pack.id, pack.displayName, QString::number(pack.zpu),
            QString::number(pack.priceUsd), QString::number(pack.discountPct) }
                         .join(QChar(0)));
    }
    return offersCard(
        "usage.packCatalog", "usagePacks", m_packsCard, m_packRows,
        [this](qsizetype index, QWidget* parent) { return packRow(index, parent); }, m_shownPacks,
        ids, texts);
}

QWidget* UsagePanel::packRow(qsizetype index, QWidget* parent)
{
    const CreditPackOption& pack = m_snapshot.packs.at(index);
    auto* row = new RoundedFrame(VorixTheme::color(ColorRole::bgElevated),
        VorixTheme::color(ColorRole::borderSubtle), 8, parent);
    row->setObjectName(QStringLiteral("usagePackRow"));
    row->setProperty("shows", m_shownPacks.value(index));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 10, 10, 10);
    line->setSpacing(12);
    auto* leading = new QVBoxLayout;
    leading->setSpacing(2);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(
        text(pack.displayName, VorixFont::system(13, QFont::DemiBold), ColorRole::text, row));
    // No badge for a discount of zero.
    if (pack.discountPct > 0)
        title->addWidget(new VorixBadge(ModuleText::text("usage.packDiscount",
                                            { { u"pct", NumberText::fixed(pack.discountPct, 0) } }),
            VorixBadge::Tone::purple, row));
    title->addStretch(1);
    leading->addLayout(title);
    leading->addWidget(
        text(ModuleText::text("usage.packPriceZpu", { { u"zpu", QString::number(pack.zpu) } }),
            VorixFont::system(11), ColorRole::textSubtle, row));
    line->addLayout(leading, 1);
    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(4);
    trailing->addWidget(text(QStringLiteral("$") + NumberText::fixed(pack.priceUsd, 0),
                            VorixFont::system(14, QFont::Bold), ColorRole::text, row),
        0, Qt::AlignRight);
    ModuleChipButton::Look look;
    look.font = VorixFont::system(11, QFont::DemiBold);
    look.foreground = ColorRole::onAccent;
    look.fill = ColorRole::accent;
    look.height = 26;
    look.horizontalPadding = 10;
    look.radius = 6;
    auto* buy = new ModuleChipButton(ModuleText::text("usage.purchasePack"), look, row);
    buy->setObjectName(QStringLiteral("usagePackBuy"));
    // `this->` is needed because the local button `buy` hides the method. As with the plans, the
    // address is the same for each pack: the snapshot's subscribe page.
    connect(buy, &QAbstractButton::clicked, this, [this] { this->buy(m_snapshot.subscribeURL); });
    trailing->addWidget(buy, 0, Qt::AlignRight);
    line->addLayout(trailing);
    return row;
}

QWidget* UsagePanel::transactionsCard(QWidget* parent)
{
    QVBoxLayout* c = nullptr;
    auto* result = card("usage.transactions", 6, nullptr, parent, &c);
    result->setObjectName(QStringLiteral("usageTransactions"));
    QWidget* host = c->parentWidget();
    // The first eight in the order handed in; they are not sorted by date here.
    for (const CreditTransactionDisplay& transaction :
        m_snapshot.transactions.mid(0, transactionRowLimit)) {
        auto* row = new QWidget(host);
        row->setObjectName(QStringLiteral("usageTransactionRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(text(transaction.type, VorixFont::system(12), ColorRole::text, row));
        line->addStretch(1);
        // The sign is in the text as well as in the colour, so the direction does not hang on
        // colour alone. An amount that isPositive() denies is shown in the danger colour.
        auto* amount = text(
            UsageModel::signedAmount(transaction.amount) + u' ' + ModuleText::text("usage.unitZpu"),
            VorixFont::system(11, QFont::DemiBold),
            UsageModel::isPositive(transaction.amount) ? ColorRole::success : ColorRole::danger,
            row);
        amount->setObjectName(QStringLiteral("usageTransactionAmount"));
        line->addWidget(amount);
        // A transaction without a date gets no placeholder, so its amount moves to the right edge.
        if (transaction.createdAt) {
            auto* date = text(NumberText::abbreviatedDate(*transaction.createdAt),
                VorixFont::system(10), ColorRole::textSubtle, row);
            // One fixed width for the dates lines up the amounts of dated rows; a date too long
            // for it is cut with an ellipsis.
            date->setFixedWidth(70);
            date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            date->setElideMode(Qt::ElideRight);
            line->addWidget(date);
        }
        c->addWidget(row);
    }
    return result;
}

void UsagePanel::paintEvent(QPaintEvent*)
{
    // Its own ground: the panel's light texts stay readable outside the right panel's column.
    QPainter(this).fillRect(rect(), VorixTheme::color(ColorRole::panel));
}
