#include "MCPSecretPolicy.h"

#include <QRegularExpression>
#include <QUrl>

namespace MCPSecretPolicy {

namespace {

// Compares names without case and without the separators people write differently
// ("X-Api-Key", "x_api_key", "APIKEY").
QString folded(const QString& name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        if (c.isLetterOrNumber())
            result.append(c.toLower());
    }
    return result;
}

bool namesCredential(const QString& name)
{
    const QString key = folded(name);
    static const char* const words[] = { "token", "secret", "password", "passwd", "passphrase",
        "apikey", "accesskey", "privatekey", "auth", "credential" };
    for (const char* word : words) {
        if (key.contains(QLatin1String(word)))
            return true;
    }
    // "--key", "X-Client-Key", "SIGNING_KEY": a key is a credential whatever kind it is.
    return key == u"pass" || key == u"pwd" || key.endsWith(QLatin1String("key"));
}

bool isReference(const QString& text)
{
    static const QRegularExpression reference(
        QRegularExpression::anchoredPattern(QStringLiteral("\\$\\{vault:[^}\\s]+\\}")));
    return reference.match(text).hasMatch();
}

QString decoded(const QString& text)
{
    QString plus = text;
    plus.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(plus.toUtf8());
}

// "Name: value" as curl writes a header on its command line.
std::optional<std::pair<QString, QString>> headerArgument(const QString& argument)
{
    static const QRegularExpression header(
        QRegularExpression::anchoredPattern(QStringLiteral("([A-Za-z][A-Za-z0-9_-]*):\\s*(.*)")));
    const QRegularExpressionMatch match = header.match(argument);
    if (!match.hasMatch())
        return std::nullopt;
    return std::make_pair(match.captured(1), match.captured(2));
}

// An option's name without its leading dashes, when `argument` is an option.
std::optional<QString> optionName(const QString& argument)
{
    if (!argument.startsWith(u'-'))
        return std::nullopt;
    qsizetype start = 0;
    while (start < argument.size() && argument.at(start) == u'-')
        ++start;
    if (start == argument.size())
        return std::nullopt;
    return argument.mid(start);
}

// A header the command line sets after "-H" or "--header" reaches the server only to be read by
// it, so its value is a credential unless the header is one of the plain ones of HTTP itself.
bool isPlainHeaderName(const QString& name)
{
    const QString key = folded(name);
    static const char* const plain[]
        = { "accept", "acceptencoding", "acceptlanguage", "cachecontrol", "connection",
              "contenttype", "mcpprotocolversion", "origin", "referer", "useragent" };
    for (const char* header : plain) {
        if (key == QLatin1String(header))
            return true;
    }
    return false;
}

bool isHeaderOption(const QString& option)
{
    return option == u"H" || option == u"header" || option == u"headers";
}

// "-p" asks for a password of mysql, sshpass and many more, a port of others (a number after
// it), and is a switch of its own for some (an option after it).
bool isPasswordFlag(const QString& argument) { return argument == u"-p"; }

bool isNumber(const QString& text)
{
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    return number.match(text).hasMatch();
}

// The header of a "-H" argument that carries a credential, named by the header.
std::optional<QString> secretInHeaderOption(const QString& value)
{
    const auto header = headerArgument(value.trimmed());
    if (!header || isVaultReferenceValue(header->second))
        return std::nullopt;
    if (isPlainHeaderName(header->first))
        return std::nullopt;
    return header->first;
}

} // namespace

bool isSecretHeaderName(const QString& name)
{
    const QString key = folded(name);
    return key == u"authorization" || key == u"proxyauthorization" || key == u"cookie"
        || namesCredential(name);
}

bool isSecretEnvironmentName(const QString& name) { return namesCredential(name); }

bool looksLikeLiteralSecret(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty() || isVaultReferenceValue(text))
        return false;
    // A bearer credential written out, whatever member holds it.
    if (text.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("Basic "), Qt::CaseInsensitive))
        return true;
    // The prefixes the common services give their keys, followed by the key itself.
    static const QRegularExpression issued(QRegularExpression::anchoredPattern(QStringLiteral(
        "(sk|rk)[-_][A-Za-z0-9_-]{12,}|(ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{20,}"
        "|github_pat_[A-Za-z0-9_]{20,}|glpat-[A-Za-z0-9_-]{16,}|xox[abprs]-[A-Za-z0-9-]{10,}"
        "|AKIA[0-9A-Z]{16}|AIza[0-9A-Za-z_-]{30,}|ya29\\.[0-9A-Za-z_.-]{20,}"
        "|eyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}")));
    return issued.match(text).hasMatch();
}

bool isVaultReferenceValue(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return true;
    const qsizetype space = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (space < 0)
        return isReference(text);
    static const QRegularExpression word(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9._~+/-]*")));
    return word.match(text.left(space)).hasMatch() && isReference(text.mid(space).trimmed());
}

std::optional<QString> firstLiteralSecret(
    const QMap<QString, QString>& env, const QMap<QString, QString>& headers)
{
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (isSecretHeaderName(it.key()) && !isVaultReferenceValue(it.value()))
            return it.key();
    }
    for (auto it = env.begin(); it != env.end(); ++it) {
        if (isSecretEnvironmentName(it.key()) && !isVaultReferenceValue(it.value()))
            return it.key();
    }
    return std::nullopt;
}

std::optional<QString> firstLiteralSecretInArguments(const QStringList& args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString argument = args.at(i).trimmed();
        if (argument.contains(QStringLiteral("://"))) {
            const qsizetype at = argument.indexOf(u'=');
            const QString url = at > 0 && at < argument.indexOf(QStringLiteral("://"))
                ? argument.mid(at + 1)
                : argument;
            if (const auto secret = firstLiteralSecretInURL(url))
                return secret;
        }
        if (const auto option = optionName(argument)) {
            const qsizetype equals = option->indexOf(u'=');
            if (equals >= 0) {
                // "--api-key=VALUE", "--header=Name: VALUE"
                if (namesCredential(option->left(equals))
                    && !isVaultReferenceValue(option->mid(equals + 1)))
                    return argument.left(argument.indexOf(u'='));
                if (isHeaderOption(option->left(equals))) {
                    if (const auto header = secretInHeaderOption(option->mid(equals + 1)))
                        return header;
                }
            } else if (i + 1 < args.size()
                && (namesCredential(*option) || isPasswordFlag(argument))) {
                // "--token VALUE", "-p VALUE": the value is the next argument.
                const QString value = args.at(i + 1).trimmed();
                const bool notPassword
                    = isPasswordFlag(argument) && (isNumber(value) || value.startsWith(u'-'));
                if (!isVaultReferenceValue(value) && !notPassword)
                    return argument;
                if (notPassword)
                    continue;
                ++i;
            } else if (i + 1 < args.size() && isHeaderOption(*option)) {
                // "-H 'Name: VALUE'"
                if (const auto header = secretInHeaderOption(args.at(i + 1)))
                    return header;
                ++i;
            }
            continue;
        }
        if (const auto header = headerArgument(argument)) {
            if (isSecretHeaderName(header->first) && !isVaultReferenceValue(header->second))
                return header->first;
            continue;
        }
        const qsizetype equals = argument.indexOf(u'=');
        // "API_KEY=VALUE", as an environment assignment before a command.
        if (equals > 0 && namesCredential(argument.left(equals))
            && !isVaultReferenceValue(argument.mid(equals + 1)))
            return argument.left(equals);
    }
    return std::nullopt;
}

std::optional<QString> firstLiteralSecretInURL(const QString& url)
{
    const QString text = url.trimmed();
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    if (schemeEnd <= 0)
        return std::nullopt;
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = text.size();
    for (const QChar end : { u'/', u'?', u'#' }) {
        const qsizetype at = text.indexOf(end, authorityStart);
        if (at >= 0)
            authorityEnd = qMin(authorityEnd, at);
    }
    const QString authority = text.mid(authorityStart, authorityEnd - authorityStart);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        // User info is a credential whatever it is called: only a reference, or a user name
        // with a reference as its password, may stand there.
        const QString userInfo = decoded(authority.left(at));
        const qsizetype colon = userInfo.indexOf(u':');
        const bool passes = isReference(userInfo)
            || (colon > 0 && !userInfo.left(colon).contains(u'$')
                && isReference(userInfo.mid(colon + 1)));
        if (!passes)
            return text.left(authorityStart) + authority.mid(at + 1);
    }
    const qsizetype question = text.indexOf(u'?', authorityEnd);
    if (question < 0)
        return std::nullopt;
    const qsizetype hash = text.indexOf(u'#', question);
    const QString query = text.mid(question + 1, hash < 0 ? -1 : hash - question - 1);
    for (const QString& item : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        const QString name = decoded(equals < 0 ? item : item.left(equals));
        const QString value = equals < 0 ? QString() : decoded(item.mid(equals + 1));
        if (isSecretHeaderName(name) && !isVaultReferenceValue(value))
            return name;
    }
    return std::nullopt;
}

} // namespace MCPSecretPolicy
