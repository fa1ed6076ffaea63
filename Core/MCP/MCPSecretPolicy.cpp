#include "MCPSecretPolicy.h"

#include <QRegularExpression>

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
    static const char* const words[]
        = { "token", "secret", "password", "passwd", "apikey", "accesskey", "privatekey" };
    for (const char* word : words) {
        if (key.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

} // namespace

bool isSecretHeaderName(const QString& name)
{
    const QString key = folded(name);
    return key == u"authorization" || key == u"proxyauthorization" || key == u"cookie"
        || namesCredential(name);
}

bool isSecretEnvironmentName(const QString& name) { return namesCredential(name); }

bool holdsVaultReference(const QString& value)
{
    static const QRegularExpression reference(QStringLiteral("\\$\\{vault:[^}\\s]+\\}"));
    return reference.match(value).hasMatch();
}

std::optional<QString> firstLiteralSecret(
    const QMap<QString, QString>& env, const QMap<QString, QString>& headers)
{
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (isSecretHeaderName(it.key()) && !it.value().trimmed().isEmpty()
            && !holdsVaultReference(it.value()))
            return it.key();
    }
    for (auto it = env.begin(); it != env.end(); ++it) {
        if (isSecretEnvironmentName(it.key()) && !it.value().trimmed().isEmpty()
            && !holdsVaultReference(it.value()))
            return it.key();
    }
    return std::nullopt;
}

} // namespace MCPSecretPolicy
