#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The service's price quote for a credit plan or pack, before a purchase.
struct CreditsQuoteSnapshot
{
    QString kind;
    QString catalogID;
    QString displayName;
    double basePriceUSD = 0;
    double discountUSD = 0;
    double finalPriceUSD = 0;
    qint64 zpuTotal = 0;
    QString currency = QStringLiteral("USD");
    std::optional<QString> couponID;
    std::optional<QString> promoCode;
    std::optional<QString> campaignID;
    std::optional<QString> dealID;
    QStringList notes;

    // None without text "kind" and "catalog_id"; unusable prices read as 0.
    static std::optional<CreditsQuoteSnapshot> fromJSONObject(const QJsonObject& object);
    // A number (flags as 1 and 0) or a whole decimal literal text; else 0.
    static double numberValue(const QJsonValue& value);
    // An integral number, another number truncated, or a decimal integer text; else 0.
    static qint64 integerValue(const QJsonValue& value);

    bool operator==(const CreditsQuoteSnapshot&) const = default;
};
