#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The user's current subscription, as the service names its status.
struct SubscriptionDisplay
{
    std::optional<QString> planId;
    QString status;
    std::optional<QDateTime> currentPeriodStart;
    std::optional<QDateTime> currentPeriodEnd;

    // A plan and the exact status "active" or "trialing".
    bool isActive() const;
    bool operator==(const SubscriptionDisplay&) const = default;
};

// A monthly plan on offer; identified by `id`.
struct CreditPlanOption
{
    QString id;
    QString displayName;
    QString description;
    qint64 monthlyZpu = 0;
    double priceUsdMonthly = 0;
    bool available = true;

    bool operator==(const CreditPlanOption&) const = default;
};

// A one-off credit pack on offer; identified by `id`.
struct CreditPackOption
{
    QString id;
    QString displayName;
    qint64 zpu = 0;
    double priceUsd = 0;
    double discountPct = 0;

    bool operator==(const CreditPackOption&) const = default;
};

// One credit transaction; identified by `id`.
struct CreditTransactionDisplay
{
    QString id;
    QString type;
    double amount = 0;
    double balanceAfter = 0;
    std::optional<QDateTime> createdAt;

    bool operator==(const CreditTransactionDisplay&) const = default;
};

// Usage of one day; identified by `date`.
struct UsageDayDatum
{
    QString date;
    double zpu = 0;

    bool operator==(const UsageDayDatum&) const = default;
};

// Usage of one model; identified by `model`.
struct UsageModelDatum
{
    QString model;
    double zpu = 0;
    double pct = 0;

    bool operator==(const UsageModelDatum&) const = default;
};

// Usage of one purpose; identified by `purpose`.
struct UsagePurposeDatum
{
    QString purpose;
    double zpu = 0;
    qint64 count = 0;

    bool operator==(const UsagePurposeDatum&) const = default;
};

// Balance, limits, spending cap, charts, subscription and offers as the usage panel shows them.
// Amounts are in the service's credit unit, ZPU.
struct UsageSnapshot
{
    QString balanceLabel;
    QString monthlyLimitLabel;
    bool limitReached = false;
    bool isAvailable = false;
    std::optional<double> grantCurrent;
    std::optional<double> grantTotal;
    std::optional<double> spendingCapUSD;
    double spendingCapAlertThreshold = 0.8;
    bool spendingCapHardStop = false;
    QList<UsageModelDatum> usageByModel;
    std::optional<QUrl> portalURL;
    std::optional<QUrl> subscribeURL;
    std::optional<SubscriptionDisplay> subscription;
    QList<CreditPlanOption> plans;
    QList<CreditPackOption> packs;
    QList<CreditTransactionDisplay> transactions;
    QList<UsageDayDatum> usageByDay;
    QList<UsagePurposeDatum> usageByPurpose;

    // The usage shown when there is no backend to ask: "Not yet" for both labels.
    static UsageSnapshot unavailable();

    // How much of the grant is used, 0 to 1; 0 without a positive total.
    double grantFraction() const;
    bool operator==(const UsageSnapshot&) const = default;
};
