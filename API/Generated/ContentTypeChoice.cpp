/*
 * Turns a received content type into an index into the documented options. The received value and
 * each option go through the same parser, so both are lower-cased alike before they are compared.
 * Each option that parses is then scored against the received type, and the highest score above
 * zero decides.
 */
#include "ContentTypeChoice.h"

namespace Vorix::OpenAPI {

namespace {

bool isToken(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Spaces, control characters, non-ASCII and separators are refused, but '*' is let
        // through, so wildcards still parse.
        if (u <= 0x20 || u >= 0x7f || QStringView(u"()<>@,;:\\\"/[]?={}").contains(c))
            return false;
    }
    return true;
}

int score(const MediaType& option, const MediaType& received)
{
    if (option.type == u"*" && option.subtype == u"*")
        return 1;
    if (option.type != received.type)
        return 0;
    if (option.subtype == u"*")
        return 2;
    if (option.subtype != received.subtype)
        return 0;
    int matching = 0;
    // Each parameter of the option must be present in the received type, while extra received ones
    // are ignored. Received "a/b; v=1; q=2" scores 4 against "a/b; v=1", 3 against "a/b" and 0
    // against "a/b; v=2".
    for (const auto& [name, value] : option.parameters) {
        bool found = false;
        for (const auto& [receivedName, receivedValue] : received.parameters) {
            if (receivedName == name) {
                found = receivedValue.compare(value, Qt::CaseInsensitive) == 0;
                break;
            }
        }
        if (!found)
            return 0;
        ++matching;
    }
    return 3 + matching;
}

} // namespace

std::optional<MediaType> MediaType::parse(QStringView text)
{
    const auto pieces = text.split(u';');
    const QStringView essence = pieces.first().trimmed();
    const qsizetype slash = essence.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    MediaType result;
    result.type = essence.left(slash).trimmed().toString().toLower();
    result.subtype = essence.mid(slash + 1).trimmed().toString().toLower();
    if (!isToken(result.type) || !isToken(result.subtype))
        return std::nullopt;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QStringView parameter = pieces.at(i).trimmed();
        if (parameter.isEmpty())
            continue;
        const qsizetype equals = parameter.indexOf(u'=');
        // Refuses both a missing '=' (-1) and an empty name (0).
        if (equals <= 0)
            return std::nullopt;
        QString value = parameter.mid(equals + 1).trimmed().toString();
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        result.parameters.append(
            { parameter.left(equals).trimmed().toString().toLower(), std::move(value) });
    }
    return result;
}

QString MediaType::text() const
{
    QString result = type + u'/' + subtype;
    for (const auto& [name, value] : parameters)
        result += QStringLiteral("; ") + name + u'=' + value;
    return result;
}

std::optional<int> chooseContentType(
    const std::optional<QByteArray>& received, const QStringList& options)
{
    if (options.isEmpty())
        return std::nullopt;
    std::optional<MediaType> parsed;
    if (received)
        parsed = MediaType::parse(QString::fromUtf8(*received));
    if (!parsed || parsed->isWildcard())
        return 0;
    int best = -1;
    int bestScore = 0;
    for (int i = 0; i < options.size(); ++i) {
        const std::optional<MediaType> option = MediaType::parse(options.at(i));
        const int s = option ? score(*option, *parsed) : 0;
        // Starting from 0 with a strict comparison leaves out incompatible options and keeps the
        // earlier of two equals.
        if (s > bestScore) {
            best = i;
            bestScore = s;
        }
    }
    if (best < 0)
        return std::nullopt;
    return best;
}

} // namespace Vorix::OpenAPI
