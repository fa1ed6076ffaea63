/*
 * Turns wire names into C++ identifiers by splitting on separators, joining the pieces in camel
 * case and then escaping what C++ reserves. Member and case names share the joining and escaping
 * steps and differ in their separators and in one special name each. Nested type names start from
 * a finished member name, so they first strip the underscores added there. The functions keep no
 * state but constant tables built on first use.
 */
#include "Naming.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace Apigen::Naming {

namespace {

// Empty parts are skipped, so doubled, leading or trailing separators vanish: "_a__b" splits into
// "", "a", "", "b" and gives "aB". The first non-empty part keeps its own case, and input made of
// separators alone gives an empty string.
QString camelFromParts(const QStringList& parts)
{
    QString result;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        if (part.isEmpty())
            continue;
        if (result.isEmpty())
            result += part;
        else
            result += part.at(0).toUpper() + part.mid(1);
    }
    return result;
}

} // namespace

QString memberName(const QString& key)
{
    // Tested before the general path because "type" is no C++ keyword, so `escaped` would leave it
    // as it is.
    if (key == QLatin1StringView("type"))
        return QStringLiteral("_type");
    return escaped(camelFromParts(key.split(u'_')));
}

QString caseName(const QString& rawValue)
{
    if (rawValue == QLatin1StringView("self"))
        return QStringLiteral("_self");
    static const QRegularExpression separators(QStringLiteral("[_-]"));
    return escaped(camelFromParts(rawValue.split(separators)));
}

QString nestedTypeName(const QString& member)
{
    QString base = member;
    while (base.startsWith(u'_'))
        base.remove(0, 1);
    // Undoes the keyword escape: "default_" loses its underscore and gives "DefaultPayload". The
    // underscore stays when the rest is no keyword.
    if (base.endsWith(u'_') && isKeyword(base.chopped(1)))
        base.chop(1);
    if (base.isEmpty())
        return QStringLiteral("Payload");
    return base.at(0).toUpper() + base.mid(1) + QStringLiteral("Payload");
}

bool isKeyword(const QString& name)
{
    static const QSet<QString> keywords = {
        "alignas",
        "alignof",
        "and",
        "and_eq",
        "asm",
        "auto",
        "bitand",
        "bitor",
        "bool",
        "break",
        "case",
        "catch",
        "char",
        "char8_t",
        "char16_t",
        "char32_t",
        "class",
        "compl",
        "concept",
        "const",
        "consteval",
        "constexpr",
        "constinit",
        "const_cast",
        "continue",
        "co_await",
        "co_return",
        "co_yield",
        "decltype",
        "default",
        "delete",
        "do",
        "double",
        "dynamic_cast",
        "else",
        "enum",
        "explicit",
        "export",
        "extern",
        "false",
        "float",
        "for",
        "friend",
        "goto",
        "if",
        "inline",
        "int",
        "long",
        "mutable",
        "namespace",
        "new",
        "noexcept",
        "not",
        "not_eq",
        "nullptr",
        "operator",
        "or",
        "or_eq",
        "private",
        "protected",
        "public",
        "register",
        "reinterpret_cast",
        "requires",
        "return",
        "short",
        "signed",
        "sizeof",
        "static",
        "static_assert",
        "static_cast",
        "struct",
        "switch",
        "template",
        "this",
        "thread_local",
        "throw",
        "true",
        "try",
        "typedef",
        "typeid",
        "typename",
        "union",
        "unsigned",
        "using",
        "virtual",
        "void",
        "volatile",
        "wchar_t",
        "while",
        "xor",
        "xor_eq",
        // Qt's keyword macros
        "signals",
        "slots",
        "emit",
        "foreach",
        "forever",
    };
    return keywords.contains(name);
}

QString escaped(const QString& name)
{
    if (isKeyword(name))
        return name + u'_';
    // A name joined by `camelFromParts` holds no underscore, so this check and the next matter to
    // direct callers: "_Foo" becomes "Foo_" and "a__b" becomes "a_b_".
    if (name.size() >= 2 && name.at(0) == u'_' && name.at(1).isUpper())
        return name.mid(1) + u'_';
    if (name.contains(QLatin1StringView("__")))
        return QString(name).replace(QLatin1StringView("__"), QLatin1StringView("_")) + u'_';
    return name;
}

} // namespace Apigen::Naming
