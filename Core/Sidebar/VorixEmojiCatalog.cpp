/*
 * Reads an emoji list in the layout of Unicode's emoji-test.txt into titled categories and
 * searches them by character name. categories loads the file once through load, parse and
 * parseLine. matches filters the categories by a query, which should have gone through searchQuery
 * first, because the names it compares are lowercase. A file that can't be read or decoded gives
 * an empty catalogue, not an error.
 */
#include "VorixEmojiCatalog.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/Sidebar/SidebarEmojiChoices.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringConverter>
#include <QStringDecoder>

#include <unicode/uchar.h>

#include <mutex>

namespace VorixEmojiCatalog {

namespace {

struct GroupInfo
{
    const char* id;
    VorixL10n::Key titleKey;
    const char* icon;
};

// Keyed by the group name exactly as the file's group headings spell it. A group without a row
// here is skipped by parse.
const QHash<QString, GroupInfo>& groupInfo()
{
    using VorixL10n::Key;
    static const QHash<QString, GroupInfo> table {
        { QStringLiteral("Smileys & Emotion"),
            { "smileys", Key::navEmojiSmileys, "face.smiling" } },
        { QStringLiteral("People & Body"), { "people", Key::navEmojiPeople, "person.fill" } },
        { QStringLiteral("Animals & Nature"),
            { "animals", Key::navEmojiAnimalsNature, "pawprint.fill" } },
        { QStringLiteral("Food & Drink"), { "food", Key::navEmojiFoodDrink, "fork.knife" } },
        { QStringLiteral("Travel & Places"), { "travel", Key::navEmojiTravelPlaces, "airplane" } },
        { QStringLiteral("Activities"),
            { "activities", Key::navEmojiActivities, "gamecontroller.fill" } },
        { QStringLiteral("Objects"), { "objects", Key::navEmojiObjects, "lightbulb.fill" } },
        { QStringLiteral("Symbols"), { "symbols", Key::navEmojiSymbols, "asterisk" } },
        { QStringLiteral("Flags"), { "flags", Key::navEmojiFlags, "flag.fill" } },
    };
    return table;
}

bool isExcludedGroup(const QString& name) { return name == QLatin1String("Component"); }

// The five skin tone modifiers, U+1F3FB to U+1F3FF.
bool isSkinTone(uint codePoint) { return codePoint >= 0x1F3FB && codePoint <= 0x1F3FF; }

// Trims spaces (category Zs) and tabs, not other line-break characters.
QString trimmed(QStringView text)
{
    return SidebarEmojiChoices::trimSpacesAndTabs(text.toString());
}

} // namespace

// Splits one data line, such as "1F600 ; fully-qualified # 😀 E1.0 grinning face": code points
// before the semicolon, status up to the hash, and the emoji as the first word of the comment.
// Gives nothing when a separator is absent or the comment has no whitespace after its first word.
std::optional<ParsedLine> parseLine(const QString& line)
{
    const qsizetype semicolon = line.indexOf(u';');
    if (semicolon < 0)
        return std::nullopt;
    const QString codePoints = trimmed(QStringView(line).left(semicolon));
    // The first hash after the semicolon is the separator. Later ones belong to the comment, as in
    // the line of the keycap emoji "#️⃣".
    const qsizetype hash = line.indexOf(u'#', semicolon + 1);
    if (hash < 0)
        return std::nullopt;
    ParsedLine parsed;
    parsed.status = trimmed(QStringView(line).mid(semicolon + 1, hash - semicolon - 1));
    const QString comment = trimmed(QStringView(line).mid(hash + 1));
    if (comment.isEmpty())
        return std::nullopt;
    qsizetype space = -1;
    for (qsizetype i = 0; i < comment.size(); ++i) {
        if (comment.at(i).isSpace()) {
            space = i;
            break;
        }
    }
    if (space < 0)
        return std::nullopt;
    parsed.emoji = comment.left(space);
    for (const QString& piece : codePoints.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        // A piece that is not a hexadecimal number is passed over and does not reject the line.
        const uint value = piece.toUInt(&ok, 16);
        if (ok && isSkinTone(value))
            parsed.hasSkinTone = true;
    }
    return parsed;
}

QList<SidebarSessionEmojiCategory> parse(const QString& text)
{
    const QHash<QString, GroupInfo>& known = groupInfo();
    std::optional<QString> current;
    // QHash has no order of its own, so the file's order of groups is kept apart.
    QStringList order;
    QHash<QString, QStringList> lists;
    QHash<QString, QSet<QString>> taken;
    for (QStringView rawLine : QStringView(text).split(u'\n')) {
        const QString line = trimmed(rawLine);
        if (line.startsWith(QLatin1String("# group:"))) {
            const QString name = trimmed(QStringView(line).mid(8));
            // Set for unknown groups too, so that their lines are skipped and not added to the
            // group before.
            current = name;
            // A heading that comes up again continues its list instead of starting a new one.
            if (!isExcludedGroup(name) && known.contains(name) && !lists.contains(name)) {
                order.append(name);
                lists.insert(name, {});
                taken.insert(name, {});
            }
            continue;
        }
        if (!current || isExcludedGroup(*current) || !known.contains(*current))
            continue;
        // Other comment lines, subgroup headings among them, end here. The group test has to come
        // first, since a group heading also starts with a hash.
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const std::optional<ParsedLine> parsed = parseLine(line);
        // Leaves out the less qualified spellings of an emoji and its skin tone variants, so the
        // list offers the plain form.
        if (!parsed || parsed->status != QLatin1String("fully-qualified") || parsed->hasSkinTone)
            continue;
        QSet<QString>& seen = taken[*current];
        if (seen.contains(parsed->emoji))
            continue;
        seen.insert(parsed->emoji);
        lists[*current].append(parsed->emoji);
    }
    QList<SidebarSessionEmojiCategory> result;
    for (const QString& name : order) {
        const QStringList& emojis = lists.value(name);
        if (emojis.isEmpty())
            continue;
        const GroupInfo& info = known.value(name);
        // The title is looked up here, so a category keeps the text of the localisation in force
        // when it was parsed.
        result.append({ QString::fromLatin1(info.id), VorixL10n::text(info.titleKey),
            QString::fromLatin1(info.icon), emojis });
    }
    return result;
}

QList<SidebarSessionEmojiCategory> load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before a failure, so only the error state tells a partial read
    // from a full one.
    if (file.error() != QFileDevice::NoError)
        return {};
    QStringDecoder decoder(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy object; storing it as a QString runs the conversion, and hasError
    // means something only after that. In stateless mode a sequence cut off at the end counts as
    // an error as well.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return parse(text);
}

// The reference stays valid for the life of the process. A failed load is kept too, as an empty
// list, and is not tried again.
const QList<SidebarSessionEmojiCategory>& categories()
{
    // A function-local static: concurrent first calls wait for one load.
    static const QList<SidebarSessionEmojiCategory> catalogue = load();
    return catalogue;
}

namespace {

// The Unicode name of one code point, lowercased ("grinning face"); none when ICU has none.
std::optional<QString> characterName(uint codePoint)
{
    char buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length
        = u_charName(UChar32(codePoint), U_EXTENDED_CHAR_NAME, buffer, sizeof buffer, &status);
    // A name too long for the buffer is reported as a failure as well, so a cut-off name is not
    // returned.
    if (U_FAILURE(status) || length <= 0)
        return std::nullopt;
    return QString::fromLatin1(buffer, length).toLower();
}

} // namespace

// Joins the names of all code points, each with a space on both sides: " grinning face ". One code
// point without a name empties the result, and matches then leaves the emoji out.
QString searchName(const QString& emoji)
{
    QString name;
    for (const char32_t codePoint : emoji.toUcs4()) {
        const std::optional<QString> word = characterName(codePoint);
        if (!word)
            return QString();
        name += u' ' + *word + u' ';
    }
    return name;
}

QString spokenName(const QString& emoji)
{
    const QList<uint> codePoints = emoji.toUcs4();
    const auto isRegionalIndicator = [](uint c) { return c >= 0x1F1E6 && c <= 0x1F1FF; };
    // Two regional indicators spell a territory code: U+1F1E9 and U+1F1EA lie 3 and 4 past
    // U+1F1E6, which gives "DE" and the name Germany. A code Qt doesn't know falls through to the
    // character names.
    if (codePoints.size() == 2 && isRegionalIndicator(codePoints[0])
        && isRegionalIndicator(codePoints[1])) {
        QString code;
        for (const uint letter : codePoints)
            code.append(QChar(char16_t(u'A' + (letter - 0x1F1E6))));
        const QLocale::Territory territory = QLocale::codeToTerritory(code);
        if (territory != QLocale::AnyTerritory)
            return QLocale::territoryToString(territory);
    }
    QStringList words;
    for (const uint codePoint : codePoints) {
        // Joiners, variation selectors and tag characters shape the emoji; they say nothing.
        const bool shapesOnly = codePoint == 0x200D || (codePoint >= 0xFE00 && codePoint <= 0xFE0F)
            || (codePoint >= 0xE0020 && codePoint <= 0xE007F);
        if (shapesOnly)
            continue;
        const std::optional<QString> word = characterName(codePoint);
        if (!word)
            return QString();
        words.append(*word);
    }
    return words.join(QStringLiteral(", "));
}

QString searchQuery(const QString& text) { return text.trimmed().toLower(); }

QList<SidebarSessionEmojiCategory> matches(
    const QList<SidebarSessionEmojiCategory>& categories, const QString& query)
{
    // An empty query shows the whole catalogue.
    if (query.isEmpty())
        return categories;
    // Names are computed once per emoji for the process; the catalogue never changes.
    static QHash<QString, QString> names;
    QList<SidebarSessionEmojiCategory> result;
    for (const SidebarSessionEmojiCategory& category : categories) {
        SidebarSessionEmojiCategory kept = category;
        kept.emojis.clear();
        for (const QString& emoji : category.emojis) {
            auto found = names.constFind(emoji);
            // The cache is filled without a lock, so calls must not overlap on different threads.
            // An emoji without a name is stored as an empty text and not looked up again.
            if (found == names.constEnd())
                found = names.insert(emoji, searchName(emoji));
            // A plain substring test: "car" also finds "playing card black joker".
            if (!found->isEmpty() && found->contains(query))
                kept.emojis.append(emoji);
        }
        // Categories without a hit are dropped; the rest keep their order, id, title and icon.
        if (!kept.emojis.isEmpty())
            result.append(kept);
    }
    return result;
}

} // namespace VorixEmojiCatalog
