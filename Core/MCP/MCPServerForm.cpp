#include "MCPServerForm.h"

#include "Core/MCP/MCPSecretPolicy.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

bool isFormLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QString> presentUnlessEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

MCPServerForm MCPServerForm::forNewServer() { return {}; }

MCPServerForm MCPServerForm::editing(const MCPServerConfig& config)
{
    MCPServerForm form;
    form.serverID = config.serverID;
    form.displayName = config.displayName;
    form.transport = config.transport;
    form.commandOrURL = config.commandOrURL;
    form.argsText = config.args.join(u'\n');
    form.envText = keyValueLines(config.env, QStringLiteral("="));
    form.headersText = keyValueLines(config.headers, QStringLiteral(": "));
    form.enabled = config.enabled;
    form.safetyLevelOverride = config.safetyLevelOverride.value_or(QString());
    form.notes = config.notes.value_or(QString());
    form.original = config;
    return form;
}

QStringList MCPServerForm::splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isFormLineBreak(text.at(i))) {
            if (i > start)
                lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

QMap<QString, QString> MCPServerForm::parseKeyValues(
    const QString& text, QChar separator, bool trimValue)
{
    QMap<QString, QString> map;
    for (const QString& rawLine : splitLines(text)) {
        const QString line = trimSpacesAndTabs(rawLine);
        if (line.isEmpty())
            continue;
        const qsizetype at = line.indexOf(separator);
        if (at < 0)
            continue;
        const QString key = trimSpacesAndTabs(line.left(at));
        if (key.isEmpty())
            continue;
        const QString value = line.mid(at + 1);
        map.insert(key, trimValue ? trimSpacesAndTabs(value) : value);
    }
    return map;
}

QString MCPServerForm::keyValueLines(const QMap<QString, QString>& map, const QString& separator)
{
    QStringList lines;
    for (auto it = map.begin(); it != map.end(); ++it)
        lines.append(it.key() + separator + it.value());
    std::sort(lines.begin(), lines.end());
    return lines.join(u'\n');
}

bool MCPServerForm::isValidServerID(const QString& serverID)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_]{0,31}")));
    return !serverID.isEmpty() && serverID.size() <= 32 && pattern.match(serverID).hasMatch();
}

bool MCPServerForm::passesLoopbackRule(const QString& url)
{
    static const QString scheme = QStringLiteral("http://");
    if (!url.startsWith(scheme))
        return false;

    // The host as the user typed it: exact spelling, so "LOCALHOST" is not loopback.
    const QString rest = url.mid(scheme.size());
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    QString typedHost;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        typedHost = close < 0 ? authority + u']' : authority.left(close + 1);
    } else {
        const QStringList pieces = authority.split(u':', Qt::SkipEmptyParts);
        typedHost = pieces.isEmpty() ? QString() : pieces.first();
    }
    if (typedHost != u"127.0.0.1" && typedHost != u"localhost" && typedHost != u"[::1]")
        return false;

    // The host the request would really go to.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != u"http" || !parsed.userInfo().isEmpty())
        return false;
    const QString host = parsed.host();
    return host == u"127.0.0.1" || host == u"localhost" || host == u"::1";
}

bool MCPServerForm::passesURLRule(const QString& url)
{
    return url.startsWith(QStringLiteral("https://")) || passesLoopbackRule(url);
}

std::optional<MCPServerForm::Problem> MCPServerForm::validate() const
{
    using Kind = Problem::Kind;
    if (!isValidServerID(serverID.trimmed()))
        return Problem { Kind::invalidServerID, {} };
    if (displayName.trimmed().isEmpty())
        return Problem { Kind::displayNameRequired, {} };
    if (commandOrURL.trimmed().isEmpty())
        return Problem { isStdio() ? Kind::commandRequired : Kind::urlRequired, {} };
    if (!isStdio() && !passesURLRule(commandOrURL))
        return Problem { Kind::urlNotSecure, {} };
    const auto env = isStdio() ? parseKeyValues(envText, u'=', false) : QMap<QString, QString>();
    const auto headers
        = isStdio() ? QMap<QString, QString>() : parseKeyValues(headersText, u':', true);
    if (const auto secret = MCPSecretPolicy::firstLiteralSecret(env, headers))
        return Problem { Kind::literalSecret, *secret };
    if (isStdio()) {
        // The command line may carry options of its own besides the argument lines.
        QStringList args
            = commandOrURL.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                  .mid(1);
        for (const QString& line : splitLines(argsText))
            args.append(trimSpacesAndTabs(line));
        if (const auto secret = MCPSecretPolicy::firstLiteralSecretInArguments(args))
            return Problem { Kind::literalSecret, *secret };
    } else if (const auto secret = MCPSecretPolicy::firstLiteralSecretInURL(commandOrURL)) {
        return Problem { Kind::literalSecret, *secret };
    }
    return std::nullopt;
}

std::optional<MCPServerConfig> MCPServerForm::buildConfig() const
{
    if (validate())
        return std::nullopt;
    MCPServerConfig config;
    config.serverID = serverID.trimmed();
    config.displayName = displayName.trimmed();
    config.transport = transport;
    config.commandOrURL = commandOrURL.trimmed();
    if (isStdio()) {
        config.env = parseKeyValues(envText, u'=', false);
        for (const QString& line : splitLines(argsText)) {
            const QString arg = trimSpacesAndTabs(line);
            if (!arg.isEmpty())
                config.args.append(arg);
        }
    } else {
        config.headers = parseKeyValues(headersText, u':', true);
    }
    config.enabled = enabled;
    config.safetyLevelOverride = presentUnlessEmpty(safetyLevelOverride);
    config.notes = presentUnlessEmpty(notes.trimmed());
    // The form has no field for the token reference: an edit must not drop it.
    if (original)
        config.vaultTokenRef = original->vaultTokenRef;
    return config;
}
