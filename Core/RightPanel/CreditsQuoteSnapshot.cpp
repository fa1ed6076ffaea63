/*
 * Builds a price quote from the service's JSON answer, or gives none when the answer does not say
 * what is quoted. The two required texts are read first and decide that; the members after them
 * fall back to a default, so a sparse answer still makes a quote. Prices and the unit total go
 * through two lenient readers that accept numbers and numeric text alike.
 */
#include "CreditsQuoteSnapshot.h"

#include "Core/RightPanel/RightPanelJsonReading.h"
#include "Support/JsonHelpers.h"

#include <QJsonArray>

#include <cmath>

std::optional<CreditsQuoteSnapshot> CreditsQuoteSnapshot::fromJSONObject(const QJsonObject& object)
{
    using namespace RightPanelJsonReading;
    std::optional<QString> kind = text(object, QStringLiteral("kind"));
    std::optional<QString> catalogID = text(object, QStringLiteral("catalog_id"));
    if (!kind || !catalogID)
        return std::nullopt;
    CreditsQuoteSnapshot quote;
    quote.kind = std::move(*kind);
    quote.catalogID = std::move(*catalogID);
    // Entries that are not text are skipped one by one: ["a", 3, "b"] gives "a" and "b".
    const QJsonValue notes = object.value(QStringLiteral("notes"));
    if (notes.isArray()) {
        for (const QJsonValue& note : notes.toArray()) {
            if (note.isString())
                quote.notes.append(note.toString());
        }
    }
    quote.displayName = text(object, QStringLiteral("display_name")).value_or(QString());
    quote.currency = text(object, QStringLiteral("currency")).value_or(QStringLiteral("USD"));
    quote.couponID = text(object, QStringLiteral("coupon_id"));
    quote.promoCode = text(object, QStringLiteral("promo_code"));
    quote.campaignID = text(object, QStringLiteral("campaign_id"));
    quote.dealID = text(object, QStringLiteral("deal_id"));
    quote.basePriceUSD = numberValue(object.value(QStringLiteral("base_price_usd")));
    quote.discountUSD = numberValue(object.value(QStringLiteral("discount_usd")));
    quote.finalPriceUSD = numberValue(object.value(QStringLiteral("final_price_usd")));
    quote.zpuTotal = integerValue(object.value(QStringLiteral("zpu_total")));
    return quote;
}

double CreditsQuoteSnapshot::numberValue(const QJsonValue& value)
{
    double number = 0;
    if (value.isBool())
        number = value.toBool() ? 1 : 0;
    else if (value.isDouble())
        number = value.toDouble();
    else if (value.isString())
        number = RightPanelJsonReading::decimalFloat(value.toString()).value_or(0);
    // Checked after the branches, so that neither a NaN nor an infinity reaches a price.
    return std::isfinite(number) ? number : 0;
}

qint64 CreditsQuoteSnapshot::integerValue(const QJsonValue& value)
{
    if (value.isDouble()) {
        // The exact reading comes first because a double holds whole numbers exactly only up to
        // 2^53; 12.7 has no exact reading and is truncated to 12.
        if (const std::optional<qint64> exact = Vorix::Json::toInt64(value))
            return *exact;
        return RightPanelJsonReading::truncatedToInteger(value.toDouble());
    }
    if (value.isString())
        return RightPanelJsonReading::decimalInteger(value.toString()).value_or(0);
    // A boolean ends here as 0, whereas numberValue reads true as 1.
    return 0;
}
