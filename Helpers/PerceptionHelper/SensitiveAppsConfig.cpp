/*
 * Builds the lists of application ids and accessibility roles to hold back from small text files,
 * and answers questions about them. forProcess() names the sources, loadSensitiveAppsConfig()
 * reads, parses and joins them, and the result is then asked through matchingPattern() and
 * isRoleBlocked(). The parser handles a small part of YAML line by line and passes over what it
 * does not know without an error. Patterns are kept as globs and turned into a regular expression
 * at each comparison, which makes repeated questions costly.
 */
#include "Helpers/PerceptionHelper/SensitiveAppsConfig.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace Perception {

namespace {

// Blanks and tabs only: the file format does not treat other white space as padding.
QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// The file's text when it exists and is valid UTF-8.
std::optional<QString> readUtf8File(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Stateless takes the bytes as the whole text, not as a chunk with more to come, so a
    // character cut off at the end is an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void addTo(SensitiveAppsConfig& into, const SensitiveAppsConfig& from)
{
    // Appending keeps the earlier patterns in front, so matchingPattern() returns a shipped
    // pattern before an added one.
    into.bundleIdBlocklist += from.bundleIdBlocklist;
    into.axRoleTextBlocklist += from.axRoleTextBlocklist;
}

} // namespace

QString SensitiveAppsConfig::passwordRole() { return QStringLiteral("password text"); }

std::optional<QString> SensitiveAppsConfig::matchingPattern(const QString& bundleId) const
{
    for (const QString& pattern : bundleIdBlocklist)
        if (fnmatchSimple(pattern, bundleId))
            return pattern;
    return std::nullopt;
}

bool SensitiveAppsConfig::isRoleBlocked(const std::optional<QString>& role) const
{
    if (!role)
        return false;
    // Tested apart from the set, so this role is blocked even in a default-constructed config.
    return *role == passwordRole() || axRoleTextBlocklist.contains(*role);
}

SensitiveAppsSources SensitiveAppsSources::forProcess()
{
    SensitiveAppsSources sources;
    sources.environmentFile = qEnvironmentVariable("VORIX_PERCEPTION_CONFIG");
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    sources.developerFile = configHome + QStringLiteral("/vorix/perception-sensitive-apps.yaml");
    sources.shippedResource = QStringLiteral(":/perception-sensitive-apps.yaml");
    return sources;
}

SensitiveAppsConfig parseSensitiveAppsYAML(const QString& text)
{
    enum class Section { None, Bundles, Roles };
    SensitiveAppsConfig config;
    Section section = Section::None;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        // Files written on Windows end their lines with CR LF; the CR is not part of the entry.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Indentation carries no meaning: headers and items count at any depth.
        line = trimBlanks(line);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // A header with an unknown name ends the section before it, so the items below it go into
        // neither list.
        if (line.endsWith(u':')) {
            const QString name = trimBlanks(line.chopped(1));
            if (name == QLatin1String("bundle_id_blocklist"))
                section = Section::Bundles;
            else if (name == QLatin1String("ax_role_text_blocklist"))
                section = Section::Roles;
            else
                section = Section::None;
            continue;
        }
        if (!line.startsWith(QLatin1String("- ")) || section == Section::None)
            continue;
        QString item = trimBlanks(line.mid(2));
        // A lone quote mark both starts and ends the item; the length test leaves it as it is.
        if (item.size() >= 2
            && ((item.startsWith(u'"') && item.endsWith(u'"'))
                || (item.startsWith(u'\'') && item.endsWith(u'\''))))
            item = item.mid(1, item.size() - 2);
        if (item.isEmpty())
            continue;
        if (section == Section::Bundles)
            config.bundleIdBlocklist.append(item);
        else
            config.axRoleTextBlocklist.insert(item);
    }
    return config;
}

SensitiveAppsConfig loadSensitiveAppsConfig(const SensitiveAppsSources& sources)
{
    SensitiveAppsConfig config;
    if (const auto shipped = readUtf8File(sources.shippedResource))
        config = parseSensitiveAppsYAML(*shipped);
    // An environment file that is absent or not valid UTF-8 gives way to the developer file; one
    // that can be read ends the search even when it holds no entries.
    for (const QString& path : { sources.environmentFile, sources.developerFile }) {
        if (const auto text = readUtf8File(path)) {
            addTo(config, parseSensitiveAppsYAML(*text));
            break;
        }
    }
    return config;
}

bool fnmatchSimple(const QString& pattern, const QString& candidate)
{
    // The glob org.*.App? becomes \Aorg\..*\.App.\z, which matches org.x.App1 but not org.x.App.
    // The end anchor is \z because $ would also match before a final line break.
    QString expression = QStringLiteral("\\A");
    for (const QChar c : pattern) {
        if (c == u'*')
            expression += QStringLiteral(".*");
        else if (c == u'?')
            expression += u'.';
        else if (QStringLiteral(".+()[]{}^$|\\").contains(c))
            expression += u'\\' + QString(c);
        else
            expression += c;
    }
    expression += QStringLiteral("\\z");
    const QRegularExpression regex(expression, QRegularExpression::DotMatchesEverythingOption);
    return regex.isValid() && regex.match(candidate).hasMatch();
}

} // namespace Perception
