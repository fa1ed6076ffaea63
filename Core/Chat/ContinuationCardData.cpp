/*
 * Converts a continuation card to a JSON object and back, one field at a time. The two methods
 * mirror each other, so a field that is added, renamed or made optional has to change in both, or
 * a card would not survive the round trip.
 */
#include "ContinuationCardData.h"

#include "API/Generated/WireCoding.h"

using namespace Qt::StringLiterals;

QJsonObject ContinuationCardData::toJson() const
{
    using namespace VorixAPI::Wire;
    QJsonObject object;
    writeRequired(object, "title"_L1, title);
    writeRequired(object, "summary"_L1, summary);
    writeOptional(object, "description"_L1, description);
    writeOptional(object, "focus"_L1, focus);
    writeOptional(object, "kindLabel"_L1, kindLabel);
    writeRequired(object, "triggerLabel"_L1, triggerLabel);
    writeOptional(object, "rawPrompt"_L1, rawPrompt);
    writeOptional(object, "directive"_L1, directive);
    writeRequired(object, "noSelfPauseChip"_L1, noSelfPauseChip);
    return object;
}

ContinuationCardData ContinuationCardData::fromJson(const QJsonValue& json)
{
    using namespace VorixAPI::Wire;
    const QJsonObject object = openObject(json);
    ContinuationCardData data;
    // Plain members go through the required reader and std::optional members through the optional
    // one, the same split as in toJson.
    readRequired(object, "title"_L1, data.title);
    readRequired(object, "summary"_L1, data.summary);
    readOptional(object, "description"_L1, data.description);
    readOptional(object, "focus"_L1, data.focus);
    readOptional(object, "kindLabel"_L1, data.kindLabel);
    readRequired(object, "triggerLabel"_L1, data.triggerLabel);
    readOptional(object, "rawPrompt"_L1, data.rawPrompt);
    readOptional(object, "directive"_L1, data.directive);
    readRequired(object, "noSelfPauseChip"_L1, data.noSelfPauseChip);
    return data;
}
