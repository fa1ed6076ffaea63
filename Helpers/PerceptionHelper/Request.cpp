/*
 * Turns the JSON bytes of a capture request into a Request, or into one line saying why it can't.
 * decodeRequest() parses the document and then reads the members one after another through small
 * typed readers, which give an empty optional for an absent member and throw DecodeFailure for one
 * of the wrong kind. That exception is caught in decodeRequest(), so the first bad member ends the
 * decoding and no half-filled request is returned. Two name tables serve both directions between
 * enum values and their JSON spellings.
 */
#include "Helpers/PerceptionHelper/Request.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <stdexcept>

namespace Perception {

namespace {

struct LevelName
{
    Level level;
    const char* raw;
};
// Both toRaw() and levelFromRaw() search this table, so a new level needs just one row here; the
// list of names in decodeRequest()'s error text is separate and must be kept in step by hand.
constexpr LevelName levelNames[] = {
    { Level::Auto, "auto" },
    { Level::AxOnly, "ax_only" },
    { Level::Glance, "glance" },
    { Level::Read, "read" },
    { Level::PixelPerfect, "pixel_perfect" },
};

struct TargetName
{
    Target target;
    const char* raw;
};
constexpr TargetName targetNames[] = {
    { Target::App, "app" },
    { Target::FocusedElement, "focused_element" },
    { Target::Screen, "screen" },
    { Target::Region, "region" },
};

// Thrown inside the decoder only; carries the description written to standard error.
struct DecodeFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& key, const char* expected)
{
    // The two-argument arg() fills both places in one pass, so a percent sign in the key is not
    // taken for a placeholder.
    throw DecodeFailure(
        QStringLiteral("\"%1\": expected %2").arg(key, QLatin1String(expected)).toStdString());
}

bool isPresent(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    return it != object.constEnd() && !it->isNull() && !it->isUndefined();
}

std::optional<bool> readBool(const QJsonObject& object, const QString& key)
{
    if (!isPresent(object, key))
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        fail(key, "a boolean");
    return value.toBool();
}

std::optional<QString> readString(const QJsonObject& object, const QString& key)
{
    if (!isPresent(object, key))
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (!value.isString())
        fail(key, "a string");
    return value.toString();
}

// A whole number that fits a signed 64-bit integer; 3.0 counts, 3.5 does not.
qint64 integerOf(const QJsonValue& value, const QString& key)
{
    if (!value.isDouble())
        fail(key, "an integer");
    // toInteger() returns its argument when the number is no exact qint64, so two different
    // defaults expose that: 3.5 gives 0 and 1 and is refused, while a real 0 gives 0 both times
    // and passes.
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b)
        fail(key, "an integer");
    return a;
}

std::optional<qint64> readInteger(const QJsonObject& object, const QString& key)
{
    if (!isPresent(object, key))
        return std::nullopt;
    return integerOf(object.value(key), key);
}

// A region is all or nothing: once the object is present, each of its four members must be a whole
// number. Signs and sizes are not checked here, so a width of -5 decodes; captureWithin() refuses
// it later.
std::optional<Region> readRegion(const QJsonObject& object)
{
    const QString key = QStringLiteral("region");
    if (!isPresent(object, key))
        return std::nullopt;
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        fail(key, "an object with x, y, w and h");
    const QJsonObject inner = value.toObject();
    Region region;
    // Pairs each JSON name with the field it fills, so one loop handles all four and an error can
    // name the member, as in "region.w".
    const std::pair<const char*, qint64*> members[]
        = { { "x", &region.x }, { "y", &region.y }, { "w", &region.w }, { "h", &region.h } };
    for (const auto& [name, field] : members) {
        const QString memberKey = QLatin1String(name);
        if (!inner.contains(memberKey) || inner.value(memberKey).isNull())
            fail(QStringLiteral("region.%1").arg(memberKey), "an integer");
        *field = integerOf(inner.value(memberKey), QStringLiteral("region.%1").arg(memberKey));
    }
    return region;
}

} // namespace

QString toRaw(Level level)
{
    for (const auto& entry : levelNames)
        if (entry.level == level)
            return QLatin1String(entry.raw);
    return {};
}

QString toRaw(Target target)
{
    for (const auto& entry : targetNames)
        if (entry.target == target)
            return QLatin1String(entry.raw);
    return {};
}

// The match is exact and case-sensitive: "read" gives Level::Read, "Read" gives nothing.
std::optional<Level> levelFromRaw(const QString& raw)
{
    for (const auto& entry : levelNames)
        if (raw == QLatin1String(entry.raw))
            return entry.level;
    return std::nullopt;
}

std::optional<Target> targetFromRaw(const QString& raw)
{
    for (const auto& entry : targetNames)
        if (raw == QLatin1String(entry.raw))
            return entry.target;
    return std::nullopt;
}

std::optional<Request> decodeRequest(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("invalid JSON at offset %1: %2")
                         .arg(parseError.offset)
                         .arg(parseError.errorString());
        return std::nullopt;
    }
    // Valid JSON can still be an array, which has no members to read.
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("expected a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    try {
        Request request;
        if (const auto raw = readString(object, QStringLiteral("level"))) {
            request.level = levelFromRaw(*raw);
            // An absent level stays empty and is fine, but a string that names no level, even an
            // empty one, fails the request.
            if (!request.level)
                fail(QStringLiteral("level"), "one of auto, ax_only, glance, read, pixel_perfect");
        }
        if (const auto raw = readString(object, QStringLiteral("target"))) {
            request.target = targetFromRaw(*raw);
            if (!request.target)
                fail(QStringLiteral("target"), "one of app, focused_element, screen, region");
        }
        request.region = readRegion(object);
        request.includeImage = readBool(object, QStringLiteral("include_image"));
        request.includeAxTree = readBool(object, QStringLiteral("include_ax_tree"));
        request.includeCaption = readBool(object, QStringLiteral("include_caption"));
        request.maxLongEdgePx = readInteger(object, QStringLiteral("max_long_edge_px"));
        // Any string passes here; encodeDataURL() writes PNG for "png" and JPEG for everything
        // else.
        request.format = readString(object, QStringLiteral("format"));
        request.appBundleId = readString(object, QStringLiteral("app_bundle_id"));
        request.appName = readString(object, QStringLiteral("app_name"));
        request.allowFocusSteal = readBool(object, QStringLiteral("allow_focus_steal"));
        return request;
    } catch (const DecodeFailure& failure) {
        if (error)
            *error = QString::fromStdString(failure.what());
        return std::nullopt;
    }
}

} // namespace Perception
