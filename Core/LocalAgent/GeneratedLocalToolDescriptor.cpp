/*
 * Turns the JSON tool catalogue supplied by LocalToolCatalogueData into typed descriptors, built
 * on first request and shared from then on. Category and safety words are matched without regard
 * to case, while response variants are read strictly: a missing or mistyped required field throws,
 * and that exception passes up through the set to whoever asked for the catalogue. The response
 * types also write themselves back to JSON under the keys they read.
 */
#include "GeneratedLocalToolDescriptor.h"

#include "LocalToolCatalogueData.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Keeps no value apart from a wrong one: an absent or null key gives an unset optional, a number
// or object throws, and an empty string stays a set value.
std::optional<QString> optionalText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw ToolCatalogueDecodingError(
            QStringLiteral("tool response: \"%1\" is not a string").arg(QLatin1String(key)));
    return value.toString();
}

// The key must be present and hold a list, though the list may be empty. One bad entry throws and
// discards the variants already read.
QList<GeneratedToolResponseVariant> variants(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray())
        throw ToolCatalogueDecodingError(
            QStringLiteral("tool responses: \"%1\" is missing or not a list")
                .arg(QLatin1String(key)));
    QList<GeneratedToolResponseVariant> list;
    for (const QJsonValue& entry : value.toArray()) {
        if (!entry.isObject())
            throw ToolCatalogueDecodingError(
                QStringLiteral("tool responses: an entry is not an object"));
        list << GeneratedToolResponseVariant::fromJson(entry.toObject());
    }
    return list;
}

QJsonArray toArray(const QList<GeneratedToolResponseVariant>& list)
{
    QJsonArray array;
    for (const GeneratedToolResponseVariant& variant : list)
        array.append(variant.toJson());
    return array;
}

} // namespace

QString toRaw(LocalToolSafetyLevel level)
{
    switch (level) {
    case LocalToolSafetyLevel::safe:
        return QStringLiteral("safe");
    case LocalToolSafetyLevel::cautious:
        return QStringLiteral("cautious");
    case LocalToolSafetyLevel::dangerous:
        return QStringLiteral("dangerous");
    }
    return QStringLiteral("safe");
}

QString toRaw(LocalToolCategory category)
{
    switch (category) {
    case LocalToolCategory::filesystem:
        return QStringLiteral("filesystem");
    case LocalToolCategory::perception:
        return QStringLiteral("perception");
    case LocalToolCategory::system:
        return QStringLiteral("system");
    case LocalToolCategory::other:
        return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

QString toRaw(GeneratedToolAdvisoryTier tier)
{
    switch (tier) {
    case GeneratedToolAdvisoryTier::A:
        return QStringLiteral("A");
    case GeneratedToolAdvisoryTier::B:
        return QStringLiteral("B");
    case GeneratedToolAdvisoryTier::C:
        return QStringLiteral("C");
    case GeneratedToolAdvisoryTier::D:
        return QStringLiteral("D");
    }
    return QStringLiteral("A");
}

std::optional<GeneratedToolAdvisoryTier> generatedToolAdvisoryTierFromRaw(QStringView raw)
{
    // The comparison is case-sensitive, so "a" is no tier and fromJson rejects it.
    for (auto tier : { GeneratedToolAdvisoryTier::A, GeneratedToolAdvisoryTier::B,
             GeneratedToolAdvisoryTier::C, GeneratedToolAdvisoryTier::D }) {
        if (toRaw(tier) == raw)
            return tier;
    }
    return std::nullopt;
}

LocalToolSafetyLevel LocalToolSafety::fromText(const std::optional<QString>& text)
{
    if (!text)
        return LocalToolSafetyLevel::safe;
    // Several words fold into one level whatever their case: "High-Risk" becomes "high-risk" and
    // gives dangerous, and "Review" gives cautious.
    const QString lower = text->toLower();
    if (lower == u"cautious" || lower == u"restricted" || lower == u"review")
        return LocalToolSafetyLevel::cautious;
    if (lower == u"dangerous" || lower == u"high_risk" || lower == u"high-risk")
        return LocalToolSafetyLevel::dangerous;
    return LocalToolSafetyLevel::safe;
}

LocalToolCategory LocalToolCategories::fromText(const std::optional<QString>& text)
{
    if (!text)
        return LocalToolCategory::other;
    // Lower-casing the input is enough because the raw names are all lower case: "FileSystem"
    // becomes "filesystem" and matches. A new category needs a lower-case raw name too.
    const QString lower = text->toLower();
    for (auto category : { LocalToolCategory::filesystem, LocalToolCategory::perception,
             LocalToolCategory::system, LocalToolCategory::other }) {
        if (toRaw(category) == lower)
            return category;
    }
    return LocalToolCategory::other;
}

QJsonObject GeneratedToolResponseVariant::toJson() const
{
    // The option list is written even when empty, because fromJson throws when "option_ids" is not
    // a list.
    QJsonObject object { { QStringLiteral("tier"), toRaw(tier) },
        { QStringLiteral("option_ids"), QJsonArray::fromStringList(optionIDs) } };
    // Unset texts leave their key out, which optionalText reads back as unset; a set but empty
    // text is still written.
    if (summary)
        object.insert(QStringLiteral("summary"), *summary);
    if (code)
        object.insert(QStringLiteral("code"), *code);
    if (when)
        object.insert(QStringLiteral("when"), *when);
    if (notes)
        object.insert(QStringLiteral("notes"), *notes);
    return object;
}

GeneratedToolResponseVariant GeneratedToolResponseVariant::fromJson(const QJsonObject& object)
{
    GeneratedToolResponseVariant variant;
    const QJsonValue tier = object.value(QStringLiteral("tier"));
    // A tier that is not a string is treated like an unknown one, so both end in the same
    // exception below.
    const std::optional<GeneratedToolAdvisoryTier> parsedTier
        = tier.isString() ? generatedToolAdvisoryTierFromRaw(tier.toString()) : std::nullopt;
    if (!parsedTier)
        throw ToolCatalogueDecodingError(
            QStringLiteral("tool response: \"tier\" is missing or unknown"));
    variant.tier = *parsedTier;
    const QJsonValue options = object.value(QStringLiteral("option_ids"));
    if (!options.isArray())
        throw ToolCatalogueDecodingError(
            QStringLiteral("tool response: \"option_ids\" is missing"));
    // An empty list is valid; order and duplicates are kept as they come.
    for (const QJsonValue& option : options.toArray()) {
        if (!option.isString())
            throw ToolCatalogueDecodingError(
                QStringLiteral("tool response: an option is not a string"));
        variant.optionIDs << option.toString();
    }
    variant.summary = optionalText(object, "summary");
    variant.code = optionalText(object, "code");
    variant.when = optionalText(object, "when");
    variant.notes = optionalText(object, "notes");
    return variant;
}

QJsonObject GeneratedToolResponseSet::toJson() const
{
    // All three lists are written even when empty, since reading the set requires each key to hold
    // a list.
    return QJsonObject { { QStringLiteral("success"), toArray(success) },
        { QStringLiteral("advisory"), toArray(advisory) },
        { QStringLiteral("failure"), toArray(failure) } };
}

GeneratedToolResponseSet GeneratedToolResponseSet::fromJson(const QJsonObject& object)
{
    // Braced initialisers are evaluated left to right, so with several bad lists the first in this
    // order decides which exception is thrown.
    return GeneratedToolResponseSet { variants(object, "success"), variants(object, "advisory"),
        variants(object, "failure") };
}

// If an entry throws while the list is being built, the static stays uninitialised, the exception
// reaches the caller, and the next call starts building again.
const QList<GeneratedLocalToolDescriptor>& GeneratedLocalToolDescriptor::catalogue()
{
    // A function-local static: built exactly once, also when threads ask at the same moment.
    static const QList<GeneratedLocalToolDescriptor> list = [] {
        QList<GeneratedLocalToolDescriptor> built;
        // Text that does not parse, or whose top level is not an array, gives an empty array here
        // and so an empty catalogue without an exception.
        const QJsonArray entries
            = QJsonDocument::fromJson(QByteArray(LocalToolCatalogueData::json())).array();
        for (const QJsonValue& value : entries) {
            // An entry that is not an object turns into an empty one, whose absent "responses"
            // then makes GeneratedToolResponseSet::fromJson throw for the missing "success" list.
            const QJsonObject entry = value.toObject();
            // Values are positional and follow the descriptor's field order. A missing "category"
            // reaches fromText as an empty string rather than as no value, and still ends as other
            // through the last fallback.
            built << GeneratedLocalToolDescriptor { entry.value(QStringLiteral("name")).toString(),
                LocalToolCategories::fromText(entry.value(QStringLiteral("category")).toString()),
                LocalToolSafety::fromText(entry.value(QStringLiteral("safety_level")).toString()),
                entry.value(QStringLiteral("description")).toString(),
                GeneratedToolResponseSet::fromJson(
                    entry.value(QStringLiteral("responses")).toObject()) };
        }
        return built;
    }();
    return list;
}
