#include "QueuedFollowUp.h"

#include "Support/Rfc3339.h"
#include "Support/VorixError.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace PendingDate {

QString format(const QDateTime& date)
{
    // Whole seconds, UTC: the time of day is cut before writing so no fraction appears.
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return Vorix::Rfc3339::format(utc);
}

QDateTime parse(const QJsonValue& value, const char* key)
{
    // The stored form is exactly whole seconds with "Z"; the wire reader then reads it as UTC
    // throughout, so a stamp that falls in a local daylight-saving gap or repeated hour stays
    // the instant it was written.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    const QString text = value.toString();
    const std::optional<QDateTime> date = value.isString() && form.match(text).hasMatch()
        ? Vorix::Rfc3339::parse(text)
        : std::nullopt;
    if (!date)
        throw Vorix::VorixError(QStringLiteral("\"%1\" is not a date").arg(QLatin1String(key)));
    return *date;
}

} // namespace PendingDate

QJsonObject QueuedFollowUp::toJson() const
{
    QJsonArray images;
    for (const ChatComposeAttachment& attachment : attachments)
        images.append(attachment.toJson());
    return QJsonObject {
        { QStringLiteral("body"), body },
        { QStringLiteral("attachments"), images },
        { QStringLiteral("queuedAt"), PendingDate::format(queuedAt) },
    };
}

QueuedFollowUp QueuedFollowUp::fromJson(const QJsonObject& object)
{
    const QJsonValue body = object.value(QStringLiteral("body"));
    const QJsonValue images = object.value(QStringLiteral("attachments"));
    if (!body.isString())
        throw Vorix::VorixError(QStringLiteral("follow-up without \"body\""));
    if (!images.isArray())
        throw Vorix::VorixError(QStringLiteral("follow-up without \"attachments\""));
    QueuedFollowUp followUp;
    followUp.body = body.toString();
    for (const QJsonValue& image : images.toArray()) {
        if (!image.isObject())
            throw Vorix::VorixError(QStringLiteral("attachment is not an object"));
        followUp.attachments.append(ChatComposeAttachment::fromJson(image.toObject()));
    }
    followUp.queuedAt = PendingDate::parse(object.value(QStringLiteral("queuedAt")), "queuedAt");
    return followUp;
}
