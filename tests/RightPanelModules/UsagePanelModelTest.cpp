/*
 * Pins down the number formats and the arithmetic behind the usage panel, without creating a
 * widget. Most checks are tables of inputs and expected results, with edge cases such as zero,
 * negative, infinite and not-a-number values beside the plain ones. The formatting tests cover
 * text that follows the default locale and text that does not, and the model tests cover bar
 * heights, shares, captions, thresholds and subscription state.
 */
#include "Core/RightPanel/NumberText.h"
#include "Core/RightPanel/UsagePanelModel.h"

#include <QLocale>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace M = UsagePanelModel;

TEST(UsageNumbers, DecimalAndFixedFormats)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // At most one fraction digit is kept and thousands are grouped, so 1234.56 becomes "1,234.6"
    // and 2 stays "2". Values that are not finite read as "0".
    const struct
    {
        double value;
        const char* decimal;
    } decimals[] = {
        { 1234.56, "1,234.6" },
        { 2, "2" },
        { -3.5, "-3.5" },
        { 0, "0" },
        { 1000000, "1,000,000" },
        { nan, "0" },
        { inf, "0" },
    };
    for (const auto& c : decimals)
        EXPECT_EQ(NumberText::decimal(c.value), QString::fromLatin1(c.decimal)) << c.value;

    // The digit count is exact and thousands are not grouped: 1234.5 with two digits gives
    // "1234.50".
    const struct
    {
        double value;
        int digits;
        const char* text;
    } fixed[] = {
        { 25, 2, "25.00" },
        { 1234.5, 2, "1234.50" },
        { 19.99, 0, "20" },
        { 15.4, 0, "15" },
        { 2.5, 0, "2" }, // printf rounds the tie to even
        { 33.3, 0, "33" },
        { nan, 0, "0" },
    };
    for (const auto& c : fixed)
        EXPECT_EQ(NumberText::fixed(c.value, c.digits), QString::fromLatin1(c.text)) << c.value;

    // A locale that writes a decimal comma still gets a point from the fixed format.
    const QLocale previous;
    // The default locale is shared by the whole process, so it is put back below; otherwise later
    // tests that expect "1,234.6" would see German separators.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(NumberText::fixed(1234.5, 2), "1234.50");
    EXPECT_EQ(NumberText::decimal(1234.56), "1.234,6");
    EXPECT_EQ(NumberText::decimal(7), "7");
    QLocale::setDefault(previous);
}

TEST(UsageNumbers, AbbreviatedDate)
{
    const QDateTime noon(QDate(2026, 3, 14), QTime(12, 0));
    EXPECT_EQ(NumberText::abbreviatedDate(noon), "Mar 14, 2026");
    EXPECT_EQ(NumberText::abbreviatedDate(QDateTime()), QString());
}

TEST(UsagePanelModel, DayBarsTotalsAndCaptions)
{
    EXPECT_DOUBLE_EQ(M::barHeight(0, 10), 2);
    EXPECT_DOUBLE_EQ(M::barHeight(10, 10), 96);
    // Heights are a share of 96 with a floor of 2, and a peak below 1 counts as 1: 0.25 of a 0.5
    // peak gives 96 × 0.25 = 24, not 48.
    EXPECT_DOUBLE_EQ(M::barHeight(0.25, 0.5), 24);
    EXPECT_DOUBLE_EQ(M::barHeight(0.5, 0.5), 48);
    EXPECT_DOUBLE_EQ(M::barHeight(std::nan(""), 10), 2);

    // The infinite day adds nothing but still counts as a day: the peak is 8, the total 4 + 8 = 12
    // and the average 12 / 3 = 4.
    const QList<UsageDayDatum> days { { "2026-03-13", 4 }, { "2026-03-14", 8 },
        { "2026-03-15", std::numeric_limits<double>::infinity() } };
    EXPECT_DOUBLE_EQ(M::peak(days), 8);
    EXPECT_DOUBLE_EQ(M::total(days), 12);
    EXPECT_DOUBLE_EQ(M::dailyAverage(days), 4);
    EXPECT_DOUBLE_EQ(M::dailyAverage({}), 0);
    EXPECT_DOUBLE_EQ(M::peak({ { "a", 0 }, { "b", 0 } }), 0);

    // The first non-empty part between dashes is dropped and the rest are joined again.
    // "--2026--03-" has the parts "2026" and "03" and gives "03"; "20260314" is a single part, so
    // nothing remains.
    const struct
    {
        const char* date;
        const char* caption;
    } captions[] = { { "2026-03-14", "03-14" }, { "20260314", "" }, { "--2026--03-", "03" },
        { "", "" }, { "a-b-c-d", "b-c-d" } };
    for (const auto& c : captions)
        EXPECT_EQ(M::shortDayLabel(c.date), QString::fromLatin1(c.caption)) << c.date;
}

TEST(UsagePanelModel, SharesGrantAndModelBars)
{
    const QList<UsagePurposeDatum> purposes { { "chat", 30, 3 }, { "tools", 10, 1 } };
    // The total is 30 + 10 = 40, so the share is 30 / 40 = 0.75. A total of zero gives 0 instead
    // of a division.
    EXPECT_DOUBLE_EQ(M::purposeShare(30, M::purposeTotal(purposes)), 0.75);
    EXPECT_DOUBLE_EQ(M::purposeShare(30, 0), 0);

    // Returns fraction and percent together, so each case shows that both treat missing or odd
    // figures alike.
    const auto grant = [](std::optional<double> current, std::optional<double> total) {
        UsageSnapshot s;
        s.grantCurrent = current;
        s.grantTotal = total;
        return std::pair(M::grantFraction(s), M::grantPercent(s));
    };
    EXPECT_EQ(grant(250, 1000), std::pair(0.25, 25));
    EXPECT_EQ(grant(1500, 1000), std::pair(1.0, 100));
    // The percent is cut, not rounded: 49.99 gives 49.
    EXPECT_EQ(grant(0.4999, 1).second, 49);
    EXPECT_EQ(grant(5, 0), std::pair(0.0, 0));
    EXPECT_EQ(grant(std::nullopt, 1000), std::pair(0.0, 0));
    EXPECT_EQ(grant(-5, 1000), std::pair(0.0, 0));
    EXPECT_EQ(grant(std::nan(""), 1000), std::pair(0.0, 0));

    EXPECT_DOUBLE_EQ(M::modelFraction(33.3), 0.333);
    EXPECT_DOUBLE_EQ(M::modelFraction(150), 1);
    EXPECT_DOUBLE_EQ(M::modelFraction(-4), 0);
}

TEST(UsagePanelModel, ThresholdsTransactionsAndSubscription)
{
    // Gathers every matching preset, so two presets claiming the same threshold would show up as
    // two labels.
    const auto selected = [](double threshold) {
        QStringList labels;
        for (const auto& preset : M::thresholdPresets()) {
            if (M::isThresholdSelected(threshold, preset.value))
                labels << preset.label;
        }
        return labels;
    };
    EXPECT_EQ(selected(0.8), QStringList { "80%" });
    // The match allows a small difference: 0.0004 off still selects 80%, while 0.75 selects
    // nothing.
    EXPECT_EQ(selected(0.8004), QStringList { "80%" });
    EXPECT_EQ(selected(0.75), QStringList {});
    EXPECT_EQ(selected(1.0), QStringList { "100%" });

    EXPECT_EQ(M::signedAmount(100), "+100");
    EXPECT_EQ(M::signedAmount(-3.5), "-3.5");
    EXPECT_EQ(M::signedAmount(0), "0");
    EXPECT_EQ(M::signedAmount(1234.56), "+1,234.6");
    // Zero carries no plus sign and does not count as positive.
    EXPECT_FALSE(M::isPositive(0));

    const CreditPlanOption pro { "pro", "Pro", "", 5000, 20, true };
    // The two answers are independent. A current subscription needs the exact status "active" or
    // "trialing", while the plan check compares ids alone, so a canceled "pro" still marks the Pro
    // plan as current.
    const struct
    {
        std::optional<QString> planId;
        QString status;
        bool current;
        bool proIsCurrentPlan;
    } cases[] = {
        { QStringLiteral("pro"), "active", true, true },
        { QStringLiteral("pro"), "trialing", true, true },
        { QStringLiteral("pro"), "canceled", false, true },
        { QStringLiteral("pro"), "Active", false, true },
        { std::nullopt, "active", false, false },
        { QStringLiteral("team"), "active", true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        const std::optional<SubscriptionDisplay> sub
            = SubscriptionDisplay { c.planId, c.status, std::nullopt, std::nullopt };
        EXPECT_EQ(M::hasCurrentSubscription(sub), c.current);
        EXPECT_EQ(M::isCurrentPlan(pro, sub), c.proIsCurrentPlan);
    }
    EXPECT_FALSE(M::isCurrentPlan(pro, std::nullopt));
}
