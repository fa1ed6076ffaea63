#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Vorix::OpenAPI {

// A parsed media type: type and subtype lower-cased, parameter names lower-cased, values kept.
struct MediaType
{
    QString type;
    QString subtype;
    QList<std::pair<QString, QString>> parameters;

    // nullopt when the text is not "type/subtype" with optional "; name=value" parameters.
    static std::optional<MediaType> parse(QStringView text);
    bool isWildcard() const { return type == u"*" || subtype == u"*"; }
    QString text() const;
};

// Picks which documented content type a received "Content-Type" value answers. An absent,
// unparsable or wildcard value picks the first option. Otherwise each option is scored (a full
// match 3 plus its matching parameters, an option "x/*" 2, "*/*" 1, incompatible 0) and the best,
// first among equals, wins. Returns the index, or nullopt when the best option is incompatible.
std::optional<int> chooseContentType(
    const std::optional<QByteArray>& received, const QStringList& options);

} // namespace Vorix::OpenAPI
