/*
 * Builds the usage panel from sample snapshots and checks what a user sees and what each control
 * reports. A shared snapshot fills every card, and tests alter single fields of it to reach other
 * states. Clicks go out through action callbacks that a recorder logs, and the controls keep
 * showing the snapshot until a new one is set. Billing buttons hand an address to a callback that
 * says whether a browser took it, and the status line follows that answer. Checkout steps finish
 * in the event loop, so those tests process events or wait before checking.
 */
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixCard.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixProgressBar.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/UsagePanel.h"
#include "ShowAtWidth.h"
#include "support/Screenshot.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Holds more data than the panel lists, so the row limits can be tested: 7 models and 8 purposes
// for 6 rows each, and 10 transactions for 8 rows. The grant is 5000 of 20000, which reads as 25%.
UsageSnapshot fullUsage()
{
    UsageSnapshot u;
    u.isAvailable = true;
    u.balanceLabel = "12,480 ZPU";
    u.monthlyLimitLabel = "Monthly grant: 20,000 ZPU";
    u.grantCurrent = 5000;
    u.grantTotal = 20000;
    u.spendingCapUSD = 25;
    u.spendingCapAlertThreshold = 0.8;
    u.spendingCapHardStop = false;
    // These days add up to 840 and average 210 over four days, the two figures the panel is
    // expected to print. The zero day is counted in the average.
    u.usageByDay = { { "2026-03-10", 0 }, { "2026-03-11", 120 }, { "2026-03-12", 480 },
        { "2026-03-13", 240 } };
    // Amounts fall from 700 to 100 and percentages start at 33.3. The second model is then set to
    // 150 percent to show that its label is not capped.
    for (int i = 0; i < 7; ++i)
        u.usageByModel.append({ QStringLiteral("model-%1").arg(i), 100.0 * (7 - i), 33.3 - i });
    u.usageByModel[1].pct = 150;
    // Every purpose has the same amount, 10, so each one's share is 10 of 80.
    for (int i = 0; i < 8; ++i)
        u.usageByPurpose.append({ QStringLiteral("purpose-%1").arg(i), 10, i + 1 });
    u.subscription = SubscriptionDisplay { QStringLiteral("pro"), "canceled", std::nullopt,
        QDateTime(QDate(2026, 4, 1), QTime(12, 0)) };
    // The last flag is false for "gone", which is why the panel is expected to show two plan rows
    // out of three.
    u.plans = { { "starter", "Starter", "For light use", 1000, 9.99, true },
        { "pro", "Pro", "", 12000, 19.99, true }, { "gone", "Legacy", "", 1, 1, false } };
    u.packs = { { "p1", "Small pack", 500, 4.99, 0 }, { "p2", "Big pack", 250000, 99, 15.4 } };
    // Amounts run -100, 0, 100 and upwards, so the first rows cover a negative and a zero. The
    // entry at index 2 has no date, and the amounts at 3 and 4 are replaced below with fractional
    // ones.
    for (int i = 0; i < 10; ++i)
        u.transactions.append({ QStringLiteral("t%1").arg(i), "grant", 100.0 * (i - 1), 0,
            i == 2 ? std::nullopt : std::optional(QDateTime(QDate(2026, 3, 1 + i), QTime(9, 0))) });
    u.transactions[3].amount = 1234.56;
    u.transactions[4].amount = -3.5;
    u.subscribeURL = QUrl("https://billing.example.test/credits");
    u.portalURL = QUrl("https://billing.example.test/portal");
    return u;
}

// The actions capture the recorder by pointer, so it must outlive the panel that holds them; the
// tests declare it first.
struct UsageRecorder
{
    QStringList calls;
    QList<QUrl> opened;
    // Whether a browser takes the addresses handed to it.
    bool browser = true;
    UsagePanel::Actions actions()
    {
        UsagePanel::Actions a;
        a.onSetAlertThreshold = [this](double v) { calls << "threshold:" + QString::number(v); };
        a.onSetHardStop = [this](bool on) { calls << (on ? "hardStop:on" : "hardStop:off"); };
        a.onUnlock = [this] { calls << "unlock"; };
        // The address is logged even when the browser refuses it, so a test can tell a failed
        // attempt from no attempt. The returned flag is what the panel reacts to.
        a.openURL = [this](const QUrl& url) {
            opened << url;
            return browser;
        };
        return a;
    }
};

// Names keep the order in which the children are found, so comparing the list checks the order of
// the cards as well as their presence.
QStringList cardTitles(const UsagePanel& panel)
{
    QStringList names;
    for (auto* card : panel.body()->findChildren<VorixCard*>())
        names << card->objectName();
    return names;
}

QStringList usageTexts(QWidget* root)
{
    QStringList result;
    for (auto* label : root->findChildren<VorixLabel*>())
        result << label->text();
    return result;
}

// Gives null when nothing has that name and the first match when several do, so it suits names
// that occur once or tests for absence.
template <typename T> T* child(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

} // namespace

TEST(UsagePanelView, CardsFollowTheSnapshot)
{
    UsageRecorder recorder;
    UsageSnapshot unavailable = fullUsage();
    // Every other field stays filled, which shows that this flag alone replaces the cards with the
    // notice.
    unavailable.isAvailable = false;
    UsagePanel panel(unavailable, recorder.actions());
    EXPECT_TRUE(cardTitles(panel).isEmpty());
    auto* notice = child<VorixStateNotice>(panel.body(), "usageNotYet");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->description(), "Credits balance is not available yet.");
    // The billing address is still in the snapshot, so buying stays possible while the balance is
    // unknown.
    EXPECT_TRUE(panel.buyCreditsButton()->isEnabled());

    UsageSnapshot bare;
    bare.isAvailable = true;
    bare.balanceLabel = "0 ZPU";
    panel.setSnapshot(bare);
    EXPECT_EQ(cardTitles(panel), QStringList { "usageCredits" });
    // The bare snapshot has no grant figures, so the credits card comes without a bar.
    EXPECT_EQ(child<QWidget>(panel.body(), "usageGrantBar"), nullptr);

    panel.setSnapshot(fullUsage());
    EXPECT_EQ(cardTitles(panel),
        (QStringList { "usageCredits", "usageByDay", "usageByModel", "usageByPurpose",
            "usageSpendingCap", "usageSubscription", "usagePlans", "usagePacks",
            "usageTransactions" }));
    showAtWidth(&panel, 380);
    VorixTest::saveScreenshot(&panel, QStringLiteral("usage-panel"));
}

TEST(UsagePanelView, FiguresAsTheUserReadsThem)
{
    UsagePanel panel(fullUsage(), {});
    QWidget* body = panel.body();
    EXPECT_EQ(child<VorixLabel>(body, "usageGrantPercent")->text(), "25%");
    EXPECT_DOUBLE_EQ(child<VorixProgressBar>(body, "usageGrantBar")->fraction(), 0.25);
    EXPECT_EQ(child<VorixLabel>(body, "usageCapAmount")->text(), "$25.00");
    const QStringList all = usageTexts(body);
    EXPECT_TRUE(all.contains("Total Usage"));
    EXPECT_TRUE(all.contains("840 ZPU"));
    EXPECT_TRUE(all.contains("210 ZPU"));
    EXPECT_TRUE(all.contains("03-12"));
    // A day without usage keeps its bar as long as another day has some; the last test covers a
    // week of nothing but zeros.
    EXPECT_EQ(
        body->findChildren<QWidget*>("usageDayBar").first()->accessibleName(), "2026-03-10: 0 ZPU");
    EXPECT_EQ(body->findChildren<QWidget*>("usageModelRow").size(), 6);
    EXPECT_TRUE(all.contains("700 ZPU · 33%"));
    EXPECT_TRUE(all.contains("600 ZPU · 150%"));
    EXPECT_EQ(body->findChildren<QWidget*>("usagePurposeRow").size(), 6);
    EXPECT_TRUE(all.contains("10 ZPU · 1 calls"));
    // Shares are taken of all eight purposes.
    auto* purposeBar
        = body->findChildren<QWidget*>("usagePurposeRow").first()->findChild<VorixProgressBar*>();
    // Dividing by the six listed rows would give 10 / 60, so this catches a total taken after the
    // list was cut.
    EXPECT_DOUBLE_EQ(purposeBar->fraction(), 10.0 / 80);

    // A subscription that is not active: no current subscription, yet its plan is current.
    EXPECT_EQ(
        child<VorixBadge>(&panel, "usageSubscriptionBadge")->label(), "No active subscription.");
    EXPECT_EQ(
        child<VorixBadge>(&panel, "usageSubscriptionBadge")->tone(), VorixBadge::Tone::neutral);
    EXPECT_EQ(body->findChildren<QWidget*>("usagePlanRow").size(), 2);
    // Two plans are listed but one subscribe button is expected, and the plan named by the
    // subscription carries the "Current plan" badge.
    EXPECT_EQ(body->findChildren<QWidget*>("usageSubscribe").size(), 1);
    EXPECT_TRUE(all.contains("12000 ZPU / month"));
    // Plan prices are rounded to whole dollars, so 19.99 reads "$20". Credit amounts of plans and
    // packs are written without grouping, unlike those in the transactions.
    EXPECT_TRUE(all.contains("$20"));
    EXPECT_TRUE(all.contains("250000 ZPU"));
    EXPECT_TRUE(all.contains("$99"));
    QStringList badges;
    for (auto* badge : body->findChildren<VorixBadge*>())
        badges << badge->label();
    EXPECT_TRUE(badges.contains("Save 15%"));
    EXPECT_TRUE(badges.contains("Current plan"));
    // The small pack has no discount, so it must have no badge at all instead of one that says
    // zero.
    EXPECT_EQ(badges.count("Save 0%"), 0);

    const auto rows = body->findChildren<QWidget*>("usageTransactionRow");
    // The checks below index into these rows, so a wrong count must end the test here.
    ASSERT_EQ(rows.size(), 8);
    // The colour follows the sign, and zero is not positive, so "0 ZPU" has the danger colour. Row
    // 3 shows 1234.56 rounded to one digit, and row 5 is 100 × (5 - 1) = 400.
    const struct
    {
        int row;
        const char* amount;
        VorixTheme::ColorRole role;
    } amounts[] = {
        { 0, "-100 ZPU", VorixTheme::ColorRole::danger },
        { 1, "0 ZPU", VorixTheme::ColorRole::danger },
        { 3, "+1,234.6 ZPU", VorixTheme::ColorRole::success },
        { 4, "-3.5 ZPU", VorixTheme::ColorRole::danger },
        { 5, "+400 ZPU", VorixTheme::ColorRole::success },
    };
    for (const auto& a : amounts) {
        auto* label = rows[a.row]->findChild<VorixLabel*>("usageTransactionAmount");
        EXPECT_EQ(label->text(), a.amount);
        EXPECT_EQ(label->role(), a.role);
    }
    // Without a date the amount ends the row.
    EXPECT_EQ(usageTexts(rows[2]).size(), 2);
    // The transaction at index 1 is dated one day after March 1, and the date is the last label in
    // its row.
    EXPECT_EQ(usageTexts(rows[1]).last(), "Mar 2, 2026");
}

TEST(UsagePanelView, ControlsCallTheirActionsAndShowTheSnapshot)
{
    UsageRecorder recorder;
    UsagePanel panel(fullUsage(), recorder.actions());
    // Looks the chip up on each call, so a check made after a new snapshot reads the chip that is
    // there now.
    auto chip = [&](const char* label) {
        return child<ModuleChipButton>(panel.body(), QStringLiteral("usageThreshold-") + label);
    };
    // The snapshot's threshold is 0.8, so the 80% chip has the selected look and the 50% chip the
    // plain one.
    EXPECT_EQ(chip("80%")->look().fill, VorixTheme::ColorRole::warningMuted);
    EXPECT_EQ(chip("80%")->look().foreground, VorixTheme::ColorRole::warning);
    EXPECT_EQ(chip("50%")->look().fill, VorixTheme::ColorRole::surfaceMuted);
    EXPECT_EQ(chip("50%")->look().foreground, VorixTheme::ColorRole::text);
    chip("50%")->click();
    // A click reports the wish but does not select the chip; the look changes when a snapshot
    // carries the new threshold.
    EXPECT_EQ(chip("50%")->look().fill, VorixTheme::ColorRole::surfaceMuted);
    chip("80%")->click();

    auto* hardStop = child<VorixSwitch>(panel.body(), "usageHardStop");
    hardStop->click();
    // The switch reports "on" yet stays off, because the snapshot still says there is no hard
    // stop.
    EXPECT_FALSE(hardStop->isChecked());
    child<ModuleChipButton>(panel.body(), "usageUnlock")->click();
    // Clicking the chip that was already selected is reported too, hence the second threshold
    // entry.
    EXPECT_EQ(recorder.calls,
        (QStringList { "threshold:0.5", "threshold:0.8", "hardStop:on", "unlock" }));

    UsageSnapshot next = fullUsage();
    next.spendingCapAlertThreshold = 0.5;
    next.spendingCapHardStop = true;
    panel.setSnapshot(next);
    // The selected colour depends on the level: 50% is shown in the success tone, 80% in the
    // warning tone.
    EXPECT_EQ(chip("50%")->look().fill, VorixTheme::ColorRole::successMuted);
    EXPECT_EQ(chip("80%")->look().fill, VorixTheme::ColorRole::surfaceMuted);
    EXPECT_TRUE(child<VorixSwitch>(panel.body(), "usageHardStop")->isChecked());

    // Absent actions: the controls stay and do nothing.
    UsagePanel inert(fullUsage(), {});
    child<ModuleChipButton>(inert.body(), "usageThreshold-100%")->click();
    child<VorixSwitch>(inert.body(), "usageHardStop")->click();
    child<ModuleChipButton>(inert.body(), "usageUnlock")->click();
}

TEST(UsagePanelView, BillingLinksOpenOnlyWebAddresses)
{
    UsageRecorder recorder;
    UsageSnapshot usage = fullUsage();
    UsagePanel panel(usage, recorder.actions());
    // The panel has not been shown, so isVisible would be false for any child; isVisibleTo asks
    // whether the line would appear along with the panel.
    EXPECT_FALSE(panel.purchaseStatus()->isVisibleTo(&panel));
    panel.buyCreditsButton()->click();
    // A checkout says that it is opening, then that it opened.
    EXPECT_TRUE(panel.purchaseStatus()->isVisibleTo(&panel));
    EXPECT_EQ(panel.purchaseStatus()->text(), "Opening the checkout in your browser…");
    // The address is handed over from the event loop, so the first message has to be read before
    // this call and the second after it.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.purchaseStatus()->text(),
        "The checkout is open in your browser. Your balance updates here after you pay.");
    panel.managePlanButton()->click();
    panel.body()->findChild<ModuleChipButton*>("usageSubscribe")->click();
    panel.body()->findChildren<ModuleChipButton*>("usagePackBuy").last()->click();
    QCoreApplication::processEvents();
    // The order is buy credits, manage plan, subscribe, buy pack. Subscribing to a plan goes to
    // the portal address, while credits and packs go to the subscribe address.
    EXPECT_EQ(recorder.opened,
        (QList<QUrl> {
            *usage.subscribeURL, *usage.portalURL, *usage.portalURL, *usage.subscribeURL }));
    EXPECT_EQ(panel.buyCreditsButton()->toolTip(), "Open billing portal");

    recorder.opened.clear();
    usage.subscribeURL.reset();
    // An address with a file scheme is treated like a missing one: the button is disabled and its
    // tooltip says that nothing is configured.
    usage.portalURL = QUrl("file:///etc/passwd");
    panel.setSnapshot(usage);
    EXPECT_FALSE(panel.buyCreditsButton()->isEnabled());
    EXPECT_EQ(panel.buyCreditsButton()->look().fill, VorixTheme::ColorRole::surface);
    EXPECT_EQ(panel.buyCreditsButton()->look().foreground, VorixTheme::ColorRole::textDisabled);
    EXPECT_EQ(
        panel.buyCreditsButton()->toolTip(), "Subscription URL is not configured by the backend.");
    EXPECT_FALSE(panel.managePlanButton()->isEnabled());
    EXPECT_EQ(
        panel.managePlanButton()->toolTip(), "Management URL is not configured by the backend.");
    auto* subscribe = panel.body()->findChild<ModuleChipButton*>("usageSubscribe");
    auto* buy = panel.body()->findChildren<ModuleChipButton*>("usagePackBuy").first();
    // Unlike the two header buttons, those in the plan and pack rows stay enabled without a usable
    // address, and the clicks below must open nothing.
    EXPECT_TRUE(subscribe->isEnabled());
    EXPECT_TRUE(buy->isEnabled());
    subscribe->click();
    buy->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.opened.isEmpty());
    showAtWidth(&panel, 380);
    VorixTest::saveScreenshot(&panel, QStringLiteral("usage-panel-no-links"));
}

// With no browser to open a billing page, each billing button says so under the header with the
// address to open by hand; a page that later opens takes that failure away.
TEST(UsagePanelView, BillingButtonsSayWhenNoBrowserOpens)
{
    const UsageSnapshot usage = fullUsage();
    const QString noBrowser = QStringLiteral("Could not open your browser. Open this address "
                                             "yourself: %1");
    // Each button is paired with the address it should name in the failure text: the portal for
    // managing and subscribing, the subscribe address for credits and packs.
    const struct
    {
        const char* button;
        QUrl url;
    } cases[] = {
        { "usageManagePlan", *usage.portalURL },
        { "usageSubscribe", *usage.portalURL },
        { "usageBuyCredits", *usage.subscribeURL },
        { "usagePackBuy", *usage.subscribeURL },
    };
    for (const auto& c : cases) {
        UsageRecorder recorder;
        // Makes the open callback return false, which the panel takes as no browser having opened
        // the address.
        recorder.browser = false;
        UsagePanel panel(usage, recorder.actions());
        showAtWidth(&panel, 380);
        auto* button = panel.findChild<ModuleChipButton*>(c.button);
        ASSERT_NE(button, nullptr) << c.button;
        button->click();
        // A checkout hands its address over from the event loop.
        const QString expected = noBrowser.arg(c.url.toDisplayString());
        // Polls instead of checking once, because some buttons fail at the click and others after
        // a turn of the event loop. The long limit matters just when the text does not come.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return panel.purchaseStatus()->text() == expected; }, 60000))
            << c.button << ": " << panel.purchaseStatus()->text().toStdString();
        // Exactly one attempt is expected, so the panel must not try the address again after a
        // refusal.
        EXPECT_EQ(recorder.opened, QList<QUrl> { c.url }) << c.button;
        EXPECT_TRUE(panel.purchaseStatus()->isVisible()) << c.button;
        EXPECT_EQ(panel.purchaseStatus()->role(), VorixTheme::ColorRole::danger) << c.button;
        if (QByteArray(c.button) == "usageManagePlan") {
            // The line can be visible before the layout has given it any height, and a picture
            // taken then would not show it.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return panel.purchaseStatus()->height() > 0; }, 60000));
            VorixTest::saveScreenshot(&panel, QStringLiteral("usage-panel-no-browser"));
        }

        // The callback reads this flag at each call, so the panel already built sees the change.
        // Managing the plan then succeeds and must hide the failure left by whichever button was
        // tried.
        recorder.browser = true;
        panel.managePlanButton()->click();
        EXPECT_FALSE(panel.purchaseStatus()->isVisible()) << c.button;
    }
}

// A plan or pack bought far down the scrolled panel with no browser: the line with the address to
// open by hand, under the header, is scrolled into view, not left above the viewport.
TEST(UsagePanelView, TheNoBrowserLineIsScrolledIntoViewFromWhereTheUserClicked)
{
    for (const char* name : { "usageSubscribe", "usagePackBuy" }) {
        SCOPED_TRACE(name);
        UsageRecorder recorder;
        recorder.browser = false;
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* panel = new UsagePanel(fullUsage(), recorder.actions());
        // The scroll area owns the panel from here and is declared after the recorder, so the
        // panel is destroyed while the recorder still exists.
        area.setWidget(panel);
        area.resize(400, 360);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        // The last button of that name is the one furthest down, which forces the panel to scroll.
        auto* button = panel->body()->findChildren<ModuleChipButton*>(name).last();
        area.ensureWidgetVisible(button);
        QCoreApplication::processEvents();
        // Makes sure the header has really been scrolled away; otherwise the status line could be
        // in view from the start and the test would show nothing.
        ASSERT_GT(area.verticalScrollBar()->value(), 300);
        QTest::mouseClick(button, Qt::LeftButton);
        VorixLabel* status = panel->purchaseStatus();
        // The whole line must lie inside the viewport, so its rectangle is mapped to viewport
        // coordinates first. The height check rejects a line that has not been laid out yet.
        const auto inView = [&] {
            const QRect shown(status->mapTo(area.viewport(), QPoint(0, 0)), status->size());
            return status->isVisible() && status->height() > 0
                && area.viewport()->rect().contains(shown);
        };
        // Showing the line, laying it out and scrolling to it may take several turns of the event
        // loop, so the condition is polled.
        EXPECT_TRUE(QTest::qWaitFor(inView, 60000));
        EXPECT_TRUE(status->text().startsWith("Could not open your browser."));
        if (QByteArray(name) == "usagePackBuy")
            VorixTest::saveScreenshot(&area, QStringLiteral("usage-panel-no-browser-scrolled"));
    }
}

TEST(UsagePanelView, ActiveSubscriptionAndAllZeroDays)
{
    UsageSnapshot usage = fullUsage();
    usage.subscription->status = "active";
    // With no day above zero the card stays but draws no bars and says "Not yet" instead.
    usage.usageByDay = { { "2026-03-01", 0 }, { "2026-03-02", 0 } };
    usage.limitReached = true;
    // The total is still set, so the percentage stays in place and reads "0%", unlike the bare
    // snapshot, where neither figure exists.
    usage.grantCurrent.reset();
    UsagePanel panel(usage, {});
    EXPECT_EQ(panel.findChild<VorixBadge*>("usageSubscriptionBadge")->label(), "active");
    EXPECT_EQ(
        panel.findChild<VorixBadge*>("usageSubscriptionBadge")->tone(), VorixBadge::Tone::success);
    const QStringList all = usageTexts(panel.body());
    EXPECT_TRUE(all.contains("pro"));
    // The date is the last field of the sample subscription, April 1.
    EXPECT_TRUE(all.contains("Renews Apr 1, 2026"));
    EXPECT_TRUE(panel.body()->findChildren<QWidget*>("usageDayBar").isEmpty());
    EXPECT_TRUE(usageTexts(panel.body()->findChild<QWidget*>("usageByDay")).contains("Not yet"));
    EXPECT_EQ(panel.body()->findChild<VorixLabel*>("usageGrantPercent")->text(), "0%");
    // Title and tone are tested on the same notice, so a matching title on one and the danger tone
    // on another would not pass.
    bool limitNotice = false;
    for (auto* notice : panel.body()->findChildren<VorixStateNotice*>())
        limitNotice |= notice->title() == "When limit is reached"
            && notice->tone() == VorixStateNotice::Tone::danger;
    EXPECT_TRUE(limitNotice);
}
