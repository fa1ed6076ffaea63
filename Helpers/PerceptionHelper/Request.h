#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Perception {

// The level of detail a caller asks for; "auto" is resolved from the tree before capture.
enum class Level { Auto, AxOnly, Glance, Read, PixelPerfect };
// What one run looks at.
enum class Target { App, FocusedElement, Screen, Region };

QString toRaw(Level level);
QString toRaw(Target target);
std::optional<Level> levelFromRaw(const QString& raw);
std::optional<Target> targetFromRaw(const QString& raw);

// A rectangle of the screen in logical pixels.
struct Region
{
    qint64 x = 0;
    qint64 y = 0;
    qint64 w = 0;
    qint64 h = 0;
    bool operator==(const Region&) const = default;
};

// One capture request as read from standard input. Every member is optional; JSON null counts as
// absent.
struct Request
{
    std::optional<Level> level;
    std::optional<Target> target;
    std::optional<Region> region;
    std::optional<bool> includeImage;
    std::optional<bool> includeAxTree;
    std::optional<bool> includeCaption;
    std::optional<qint64> maxLongEdgePx;
    std::optional<QString> format;
    std::optional<QString> appBundleId;
    std::optional<QString> appName;
    std::optional<bool> allowFocusSteal;
    bool operator==(const Request&) const = default;
};

// Decodes the bytes of standard input. Any member of the wrong kind makes the whole request
// undecodable: then the result is empty and `error` says why.
std::optional<Request> decodeRequest(const QByteArray& bytes, QString* error);

} // namespace Perception
