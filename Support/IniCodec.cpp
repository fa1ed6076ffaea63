/*
 * Converts a map of settings to INI text and back. Encoding goes through two layers: `valueText`
 * turns a variant into text, marking special types with a leading '@', and `escapedValue` quotes
 * and escapes that text. Decoding undoes them in reverse order, `unescapedValue` first and
 * `valueFromText` second, with a list of items possible in between. The layers must stay in step,
 * since a marker or escape written by one side is recognised only by its counterpart.
 */
#include "IniCodec.h"

#include <QDataStream>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace Vorix::IniCodec {

namespace {

bool isHexDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void appendHex(QByteArray& out, char32_t c)
{
    out += "\\x";
    out += QByteArray::number(uint(c), 16);
}

// A key: letters, digits, '_', '-' and '.' as they are, '/' as '\', anything else as %XX or
// %UXXXX (a character beyond the basic plane as its two UTF-16 units, as QSettings does).
QByteArray escapedKey(const QString& key)
{
    QByteArray out;
    // "a b" becomes "a%20b", "é" becomes "%E9" and "€" becomes "%U20AC". Because '=' is escaped as
    // "%3D", the first '=' on a line is the separator when `decode` splits it.
    for (const QChar ch : key) {
        const char16_t c = ch.unicode();
        if (c == '/')
            out += '\\';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == '.')
            out += char(c);
        else if (c <= 0xFF)
            out += '%' + QByteArray::number(uint(c), 16).toUpper().rightJustified(2, '0');
        else
            out += "%U" + QByteArray::number(uint(c), 16).toUpper().rightJustified(4, '0');
    }
    return out;
}

// Reverses `escapedKey`, and also accepts raw UTF-8: "a%20b\c" gives "a b/c".
QString unescapedKey(QByteArrayView key)
{
    QString out;
    qsizetype i = 0;
    while (i < key.size()) {
        const char c = key[i];
        if (c == '\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (c != '%' || i + 1 >= key.size()) {
            // A plain run is decoded as a whole, so the bytes of a multi-byte character stay
            // together. A '%' that ends the key also lands here and is kept.
            qsizetype j = i + 1;
            while (j < key.size() && key[j] != '%' && key[j] != '\\')
                ++j;
            out += QString::fromUtf8(key.sliced(i, j - i));
            i = j;
            continue;
        }
        qsizetype first = i + 1;
        qsizetype digits = 2;
        if (key[first] == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        // The length test comes first because slicing past the end of the view isn't allowed.
        const ushort value
            = first + digits <= key.size() ? key.sliced(first, digits).toByteArray().toUShort(&ok, 16) : 0;
        // A malformed escape keeps its '%' as a literal, and reading resumes at the next
        // character.
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += QChar(value);
        i = first + digits;
    }
    return out;
}

// A value's text as QSettings writes it.
QString valueText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        // Latin-1 maps each byte to the character of the same value, so binary data survives the
        // trip through `QString` and `toLatin1()` restores it.
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray())
            + u')';
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        // Numbers and booleans are stored as bare text, so their type is lost: an integer 5 reads
        // back as the text "5".
        const QString text = value.toString();
        if (text.contains(QChar::Null))
            return QStringLiteral("@String(") + text + u')';
        // Doubling the '@' keeps ordinary text from being taken for a marker: "@home" is stored as
        // "@@home", and `valueFromText` removes one again.
        if (text.startsWith(u'@'))
            return u'@' + text;
        return text;
    }
    default: {
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            // The stream version fixes the byte layout and must match the one `valueFromText` uses
            // for "@Variant(", or stored values can't be read back.
            stream.setVersion(QDataStream::Qt_4_0);
            stream << value;
        }
        return QStringLiteral("@Variant(") + QString::fromLatin1(bytes) + u')';
    }
    }
}

// Always quoted, so commas, semicolons and edge spaces are kept. A binary form's characters are
// Latin-1 bytes and are written as escapes; any other text is UTF-8. A hex escape reads every
// hex digit that follows, so a digit right after one is escaped too.
QByteArray escapedValue(const QString& text)
{
    const bool binary = text.startsWith(QLatin1String("@ByteArray("))
        || text.startsWith(QLatin1String("@Variant("));
    QByteArray out = "\"";
    bool escapeNextIfDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Character 1 followed by "a" is written as "\x1\x61"; a plain "a" would make the reader
        // see "\x1a", a single character. The flag stays set, so a whole run of hex digits is
        // escaped.
        if (escapeNextIfDigit && isHexDigit(c)) {
            appendHex(out, c);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case '\0':
            out += "\\0";
            // The reader takes a backslash and a digit from 0 to 7 as an octal number, so a digit
            // after "\0" would be absorbed too.
            escapeNextIfDigit = true;
            continue;
        case '\a': out += "\\a"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\v': out += "\\v"; continue;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            continue;
        default:
            break;
        }
        if (c <= 0x1F || (c >= 0x7F && binary)) {
            appendHex(out, c);
            escapeNextIfDigit = true;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && text[i + 1].isLowSurrogate()) {
            // Both halves of a surrogate pair are converted together, since neither half has a
            // UTF-8 form of its own.
            out += QStringView(text).sliced(i, 2).toUtf8();
            ++i;
        } else {
            out += QStringView(text).sliced(i, 1).toUtf8();
        }
    }
    out += '"';
    return out;
}

// One value's text: quotes, escapes, and commas outside quotes that make it a list.
QStringList unescapedValue(QByteArrayView text, bool* isList)
{
    QStringList items;
    QString current;
    QStringDecoder utf8(QStringDecoder::Utf8);
    bool inQuotes = false;
    bool quoted = false;
    // Characters of `current` before this index are protected from trimming: spaces that came from
    // an escape, or that stood before a closing quote, are content and not padding.
    qsizetype chopLimit = 0;
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        chopLimit = current.size();
    };
    const auto chopTrailingSpaces = [&] {
        // One quoted part is enough to keep all the trailing spaces of its item.
        if (quoted)
            return;
        qsizetype end = current.size();
        while (end > chopLimit && (current[end - 1] == u' ' || current[end - 1] == u'\t'))
            --end;
        current.truncate(end);
    };
    skipSpaces();
    *isList = false;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
            // A lone backslash at the end is dropped, and the item read so far is still returned.
            if (i >= text.size())
                break;
            const char e = text[i++];
            static constexpr char codes[][2] = { { 'a', '\a' }, { 'b', '\b' }, { 'f', '\f' },
                { 'n', '\n' }, { 'r', '\r' }, { 't', '\t' }, { 'v', '\v' }, { '"', '"' },
                { '?', '?' }, { '\'', '\'' }, { '\\', '\\' } };
            bool simple = false;
            for (const auto& code : codes) {
                if (e == code[0]) {
                    current += QLatin1Char(code[1]);
                    simple = true;
                    break;
                }
            }
            if (simple)
                continue;
            // Hex and octal escapes take as many digits as follow, and the value is kept to 16
            // bits. An escape that is neither of these nor in the table adds nothing.
            if (e == 'x' || (e >= '0' && e <= '7')) {
                const bool hex = e == 'x';
                char16_t value = hex ? 0 : char16_t(e - '0');
                while (i < text.size()
                    && (hex ? isHexDigit(char32_t(uchar(text[i]))) : (text[i] >= '0' && text[i] <= '7'))) {
                    const char d = text[i++];
                    // Setting bit 0x20 lowers the letter's case, so 'F' and 'f' both give 15.
                    const int digit = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
                    value = char16_t(value * (hex ? 16 : 8) + digit);
                }
                current += QChar(value);
            }
            chopLimit = current.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            // Quotes only switch the state and aren't copied. After a closing quote the blanks up
            // to the next character are skipped.
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
            continue;
        }
        // `a, "b,c"` gives the two items "a" and "b,c". `escapedValue` quotes everything, so text
        // written by `encode` never splits here; lists come from files written elsewhere.
        if (c == ',' && !inQuotes) {
            chopTrailingSpaces();
            *isList = true;
            items.append(current);
            current.clear();
            // Quoting is tracked per item, so the next one is trimmed unless it has quotes itself.
            quoted = false;
            ++i;
            skipSpaces();
            continue;
        }
        // Starting one past `i` guarantees progress when the run begins with a comma inside
        // quotes.
        qsizetype j = i + 1;
        while (j < text.size() && text[j] != '\\' && text[j] != '"' && text[j] != ',')
            ++j;
        current += utf8.decode(text.sliced(i, j - i));
        i = j;
    }
    chopTrailingSpaces();
    // The last item is added even when empty, so the result has at least one element and `decode`
    // can use `constFirst()`.
    items.append(current);
    return items;
}

// A value as QSettings gives it back from its text.
QVariant valueFromText(const QString& text)
{
    if (!text.startsWith(u'@'))
        return text;
    if (text.endsWith(u')')) {
        // The slice lengths are those of the markers, 11 for "@ByteArray(" and 8 for "@String(",
        // and `chopped(1)` takes off the closing parenthesis.
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return QStringView(text).sliced(11).chopped(1).toLatin1();
        if (text.startsWith(QLatin1String("@String(")))
            return QStringView(text).sliced(8).chopped(1).toString();
        const bool dateTime = text.startsWith(QLatin1String("@DateTime("));
        if (dateTime || text.startsWith(QLatin1String("@Variant("))) {
            // The closing parenthesis stays in the bytes; the stream reads one value and leaves it
            // unread.
            QByteArray bytes = QStringView(text).sliced(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            // "@DateTime(" uses a newer stream layout. It is only read here, as `valueText` writes
            // dates in the "@Variant(" form.
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant value;
            stream >> value;
            return value;
        }
        if (text == QLatin1String("@Invalid()"))
            return QVariant();
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.sliced(1);
    // Text that starts with '@' but matches no known form is returned unchanged.
    return text;
}

} // namespace

QByteArray encode(const QVariantMap& values)
{
    QByteArray out = "[General]\n";
    // Groups get no sections of their own: key "a/b" is written as "a\b" under [General], and
    // `decode` turns the backslash into a slash again. The map's order makes the lines sorted by
    // key.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        out += escapedKey(it.key()) + '=' + escapedValue(valueText(it.value())) + '\n';
    return out;
}

QVariantMap decode(const QByteArray& text)
{
    QVariantMap values;
    QString group;
    QByteArrayView rest(text);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    while (!rest.isEmpty()) {
        qsizetype end = 0;
        // Either line-end character ends a line, so "\r\n" yields an extra empty line that is
        // skipped below. Newlines inside values are no problem, being written as escapes.
        while (end < rest.size() && rest[end] != '\n' && rest[end] != '\r')
            ++end;
        const QByteArrayView line = rest.first(end).trimmed();
        // The limit matters for a last line without a line end, where `end + 1` would pass the end
        // of the view.
        rest = rest.sliced(std::min(end + 1, rest.size()));
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            // A header without its closing bracket takes the rest of the line as the group name.
            group = unescapedKey(line.sliced(1, (close < 0 ? line.size() : close) - 1));
            // The General section holds keys without a group. A real group of that name appears as
            // "[%General]": its '%' isn't followed by hex digits, so `unescapedKey` keeps it and
            // the branch below strips it.
            if (group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                group.clear();
            else if (group.startsWith(u'%'))
                group = group.sliced(1);
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Skips lines without '=' as well as those with nothing before it.
        if (equals <= 0)
            continue;
        const QString key = unescapedKey(line.first(equals).trimmed());
        if (key.isEmpty())
            continue;
        bool isList = false;
        const QStringList items = unescapedValue(line.sliced(equals + 1), &isList);
        QVariant value;
        if (!isList) {
            // A single unquoted or quoted item may carry any marker, so it goes through the full
            // conversion.
            value = valueFromText(items.constFirst());
        } else if (std::any_of(items.cbegin(), items.cend(), [](const QString& item) {
                       return item.startsWith(u'@') && !item.startsWith(QLatin1String("@@"));
                   })) {
            // One item with a single leading '@' may be a typed value, so every item is converted
            // separately and the result is a variant list, not a list of strings.
            QVariantList list;
            for (const QString& item : items)
                list.append(valueFromText(item));
            value = list;
        } else {
            // Any item that starts with '@' here starts with "@@", so removing one character
            // undoes the doubling: "@@a" becomes "@a".
            QStringList texts = items;
            for (QString& item : texts) {
                if (item.startsWith(u'@'))
                    item.remove(0, 1);
            }
            value = texts;
        }
        // Under "[a]" the line "b=1" is stored as "a/b". A key that occurs twice keeps its last
        // value.
        values.insert(group.isEmpty() ? key : group + u'/' + key, value);
    }
    return values;
}

} // namespace Vorix::IniCodec
