/*
 * Converts a session to and from the compact JSON text kept in the secret store. decode() accepts
 * only an object whose three members are all strings, and yields nothing instead of a partial
 * session.
 */
#include "StoredToken.h"

#include "VorixBaseURL.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString tokenMember = QStringLiteral("token");
const QString baseURLMember = QStringLiteral("baseURL");
const QString ownerMember = QStringLiteral("owner");

} // namespace

QString StoredToken::encoded() const
{
    const QJsonObject object {
        { baseURLMember, baseURL },
        { ownerMember, owner },
        { tokenMember, token },
    };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<StoredToken> StoredToken::decode(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue token = object.value(tokenMember);
    const QJsonValue baseURL = object.value(baseURLMember);
    const QJsonValue owner = object.value(ownerMember);
    // A missing member reads as undefined, which is not a string, so it is refused here too.
    if (!token.isString() || !baseURL.isString() || !owner.isString())
        return std::nullopt;
    StoredToken stored { token.toString(), baseURL.toString(), owner.toString() };
    // normalize() serves only as a test; the base URL is returned as it was stored.
    if (stored.token.isEmpty() || VorixBaseURL::normalize(stored.baseURL).isEmpty())
        return std::nullopt;
    return stored;
}
