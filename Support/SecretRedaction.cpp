#include "SecretRedaction.h"

#include "VorixError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {

// The secret as a JSON string's content, the way Qt writes it: `["..."]` minus the frame.
QString jsonEscaped(const QString& secret)
{
    // The compact array frames the text with two characters at each end: a"b is written as
    // ["a\"b"], eight bytes, of which the middle four, a\"b, are kept.
    const QByteArray array = QJsonDocument(QJsonArray { secret }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(2, array.size() - 4));
}

// The same with every character outside printable ASCII as \uXXXX (surrogate pairs for the rest).
QString asciiEscaped(const QString& escaped, bool upper)
{
    QString result;
    for (const QChar c : escaped) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            result.append(c);
            continue;
        }
        QString hex = QString::number(c.unicode(), 16).rightJustified(4, u'0');
        result.append(QStringLiteral("\\u") + (upper ? hex.toUpper() : hex));
    }
    return result;
}

// JSON writers may also escape "/" as "\/".
QString slashEscaped(const QString& escaped)
{
    QString result = escaped;
    result.replace(u'/', QStringLiteral("\\/"));
    return result;
}

// Percent-encoding with lower-case hex digits, as some encoders write it.
QString lowerPercentEncoded(const QString& percent)
{
    QString result = percent;
    // A literal "%" is itself encoded as "%25", so each "%" starts a group of three and the search
    // can go on behind it: "%2F" becomes "%2f".
    for (qsizetype at = result.indexOf(u'%'); at >= 0 && at + 2 < result.size();
         at = result.indexOf(u'%', at + 3)) {
        result[at + 1] = result[at + 1].toLower();
        result[at + 2] = result[at + 2].toLower();
    }
    return result;
}

} // namespace

namespace SecretRedaction {

QString without(QString text, const QString& secret)
{
    // Replacing an empty text would put the mark between all characters.
    if (secret.isEmpty())
        return text;
    const QString json = jsonEscaped(secret);
    const QString percent = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    // A real plus sign is already "%2B" here, so each "+" in this form stands for a space.
    QString form = percent;
    form.replace(QStringLiteral("%20"), QStringLiteral("+"));
    // A set, because a secret of plain letters and digits reads the same in all these forms.
    QSet<QString> spellings { secret, json, slashEscaped(json), asciiEscaped(json, false),
        asciiEscaped(json, true), slashEscaped(asciiEscaped(json, false)), percent, form,
        lowerPercentEncoded(percent) };
    // Longest first, so a spelling that contains another goes whole.
    QStringList ordered(spellings.cbegin(), spellings.cend());
    std::sort(ordered.begin(), ordered.end(),
        [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& spelling : ordered)
        text.replace(spelling, QStringLiteral("\u2022\u2022\u2022"), Qt::CaseSensitive);
    return text;
}

// `failure` must hold an exception, as rethrowing a null pointer is undefined.
QString failureWithoutAnswer(const std::exception_ptr& failure, const QString& secret)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Vorix::NetworkError& error) {
        return without(error.kindAndDescription(), secret);
    } catch (const Vorix::VorixError& error) {
        // `unexpectedAuthResponse("HTTP 422 {...}")` keeps `unexpectedAuthResponse` and
        // `HTTP 422`.
        const QString described = error.kindAndDescription();
        // The lookahead takes the name only when "(" follows at once, and leaves the bracket out.
        static const QRegularExpression kind(QStringLiteral("^[A-Za-z_]+(?=\\()"));
        static const QRegularExpression status(QStringLiteral("\\bHTTP \\d{3}\\b"));
        const QRegularExpressionMatch kindMatch = kind.match(described);
        const QRegularExpressionMatch statusMatch = status.match(described);
        QStringList kept;
        if (kindMatch.hasMatch())
            kept.append(kindMatch.captured());
        if (statusMatch.hasMatch())
            kept.append(statusMatch.captured());
        if (kept.isEmpty())
            kept.append(QStringLiteral("error"));
        return kept.join(u' ')
            + QStringLiteral(" (the answer is not logged: the request held a secret)");
    } catch (...) {
        // Other exceptions are not even asked for their text.
        return QStringLiteral("error (not logged: the request held a secret)");
    }
}

} // namespace SecretRedaction
