#include "QueuedFollowUp.h"

#include "Support/VorixError.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

namespace PendingDate {

QString format(const QDateTime& date)
{
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

QDateTime parse(const QJsonValue& value, const char* key)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    const QString text = value.toString();
    if (!value.isString() || !form.match(text).hasMatch())
        throw Vorix::VorixError(QStringLiteral("\"%1\" is not a date").arg(QLatin1String(key)));
    QDateTime date = QDateTime::fromString(text.chopped(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!date.isValid())
        throw Vorix::VorixError(QStringLiteral("\"%1\" is not a date").arg(QLatin1String(key)));
    date.setTimeSpec(Qt::UTC);
    return date;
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
