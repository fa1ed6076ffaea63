/*
 * Turns an ApiModel into C++ wire types: one header with the types and their function
 * declarations, and several sources with the definitions. In the header, emitType() prints a
 * schema with its nested types inside it, then emitDeclarations() and the std::hash
 * specializations cover the full list of schemas. source() takes a slice of the top-level schemas,
 * and emitDefinitionsDeep() follows their nested ones. A signature is printed once as a
 * declaration and once as a definition by separate code, so the two must be changed together.
 */
#include "SchemaEmitter.h"

#include "ApiModel.h"
#include "OutputFiles.h"

#include <QTextStream>

namespace Apigen {

namespace {

// Opens the generated namespace, and gives the full type names needed where code stands outside
// it, as in the std::hash specializations.
const QString schemasNamespace = QStringLiteral("VorixAPI::Components::Schemas");

// Type name for code inside the generated namespace. Starting the lookup at Schemas keeps a nested
// type with the same short name from hiding the intended one.
QString path(const Schema& schema) { return QStringLiteral("Schemas::") + schema.cppPath(); }

// The parameter of a hash: enumerations by value, records by reference.
QString argument(const Schema& schema, const QString& type)
{
    // Both forms call the parameter value, the name used by the hash body in source(). Header and
    // source share this function, so their signatures cannot drift apart.
    if (schema.kind == Schema::Kind::enumeration)
        return type + QStringLiteral(" value");
    return QStringLiteral("const ") + type + QStringLiteral(" &value");
}

QString indent(int level) { return QString(level * 4, u' '); }

QString memberType(const Member& member)
{
    const QString type = SchemaEmitter::cppType(member.type);
    return member.required ? type : QStringLiteral("std::optional<") + type + u'>';
}

// A scalar gets a value initializer so a built record never holds garbage.
QString initializer(const Member& member)
{
    // An optional member starts out empty by itself and needs no initializer.
    if (!member.required)
        return QString();
    switch (member.type.kind) {
    case TypeRef::Kind::integer:
    case TypeRef::Kind::number:
    case TypeRef::Kind::boolean:
        return QStringLiteral(" {}");
    case TypeRef::Kind::schema:
        // The cases carry no explicit numbers, so an empty initializer yields zero, the first
        // declared case. Without it the enumeration would be left uninitialized in a
        // default-initialized record.
        if (member.type.schema->kind == Schema::Kind::enumeration)
            return QStringLiteral(" {}");
        return QString();
    case TypeRef::Kind::any:
        // The any-JSON value of a new record is null, which is also what it writes.
        return QStringLiteral(" {QJsonValue::Null}");
    default:
        return QString();
    }
}

// Prints one type at the given depth and calls itself for the nested types. header() starts it at
// level 0.
void emitType(QTextStream& out, const Schema& schema, int level)
{
    const QString pad = indent(level);
    // An enumeration is done after its case list: it has no members, and the language already
    // compares it.
    if (schema.kind == Schema::Kind::enumeration) {
        out << pad << "enum class " << schema.name << " {";
        for (const QString& name : schema.caseNames)
            out << "\n" << pad << "    " << name << ",";
        out << "\n" << pad << "};\n";
        return;
    }
    out << pad << "struct " << schema.name << "\n" << pad << "{\n";
    // Nested types come before the members, since a member's type has to be declared before it is
    // used.
    for (const auto& nested : schema.nested) {
        emitType(out, *nested, level + 1);
        out << "\n";
    }
    const QString inner = indent(level + 1);
    switch (schema.kind) {
    case Schema::Kind::record:
    case Schema::Kind::mixed:
        for (const Member& member : schema.members) {
            out << inner << memberType(member) << " " << member.name << initializer(member)
                << ";\n";
        }
        if (schema.kind == Schema::Kind::mixed)
            out << inner << "QJsonObject additionalProperties; // every undeclared key\n";
        break;
    case Schema::Kind::freeForm:
        out << inner << "QJsonObject additionalProperties;\n";
        break;
    case Schema::Kind::map:
        out << inner << "QMap<QString, " << SchemaEmitter::cppType(schema.mapValue)
            << "> additionalProperties;\n";
        break;
    case Schema::Kind::alternatives:
        // Each alternative has an optional of its own instead of sharing a variant, because one
        // JSON value may fit several and all that fit are kept. The numbering from 1 is repeated
        // in the reader, writer and hash.
        for (qsizetype i = 0; i < schema.alternatives.size(); ++i) {
            out << inner << "std::optional<" << SchemaEmitter::cppType(schema.alternatives.at(i))
                << "> value" << (i + 1) << ";\n";
        }
        break;
    case Schema::Kind::empty:
    case Schema::Kind::enumeration:
        break;
    }
    if (schema.kind != Schema::Kind::empty)
        out << "\n";
    // Defaulted out of line, next to the coding functions: an in-class default makes every
    // file that includes the header resolve every member's comparison.
    out << inner << "friend bool operator==(const " << schema.name << " &, const " << schema.name
        << " &);\n";
    out << pad << "};\n";
}

// Handles one schema without its nested ones, so the caller must pass those as well. The default
// seed stands only here, because C++ forbids repeating a default argument in the definition.
void emitDeclarations(QTextStream& out, const Schema& schema)
{
    const QString p = path(schema);
    out << "// " << schema.wireName << "\n";
    if (schema.kind == Schema::Kind::enumeration) {
        out << "void readValue(const QJsonValue &json, " << p << " &out);\n";
        out << "QJsonValue writeValue(" << p << " value);\n";
        out << "QString toRaw(" << p << " value);\n";
        // The specializations are declared in the header so that a caller binds to them and not to
        // the primary template, which has no body.
        out << "template<>\nstd::optional<" << p << "> fromRaw<" << p << ">(QStringView raw);\n";
        out << "template<>\nQList<" << p << "> allCases<" << p << ">();\n";
        out << "size_t qHash(" << p << " value, size_t seed = 0);\n\n";
        return;
    }
    out << "void readValue(const QJsonValue &json, " << p << " &out);\n";
    out << "QJsonValue writeValue(const " << p << " &value);\n";
    out << "size_t qHash(const " << p << " &value, size_t seed = 0);\n\n";
}

// Meant for ASCII keys, whose UTF-8 bytes read the same as Latin-1.
QString keyLiteral(const QString& key)
{
    return QStringLiteral("QLatin1StringView(") + cppStringLiteral(key) + u')';
}

// Gives a braced list such as {QLatin1StringView("a"), QLatin1StringView("b")}. The reader and the
// writer of a mixed schema get the same list, so both draw the same line between members and
// extras.
QString declaredKeys(const Schema& schema)
{
    QStringList keys;
    for (const Member& member : schema.members)
        keys.append(keyLiteral(member.key));
    return u'{' + keys.join(QStringLiteral(", ")) + u'}';
}

// Prints the reader, writer and hash of one schema. What the hash adds must be part of what
// operator== compares, or equal values could hash differently.
void emitDefinitions(QTextStream& out, const Schema& schema)
{
    const QString p = path(schema);
    out << "// " << schema.wireName << "\n\n";
    switch (schema.kind) {
    // rawValues and caseNames run in parallel: entry i of one belongs to entry i of the other, so
    // they must have the same length and order.
    case Schema::Kind::enumeration: {
        out << "QString toRaw(" << p << " value)\n{\n    switch (value) {\n";
        for (qsizetype i = 0; i < schema.rawValues.size(); ++i) {
            out << "    case " << p << "::" << schema.caseNames.at(i)
                << ":\n        return QStringLiteral(" << cppStringLiteral(schema.rawValues.at(i))
                << ");\n";
        }
        // Reached only by a value outside the declared cases, for instance from a cast; it then
        // gives a null string.
        out << "    }\n    return QString();\n}\n\n";
        out << "template<>\nstd::optional<" << p << "> fromRaw<" << p << ">(QStringView raw)\n{\n";
        for (qsizetype i = 0; i < schema.rawValues.size(); ++i) {
            out << "    if (raw == QLatin1StringView(" << cppStringLiteral(schema.rawValues.at(i))
                << "))\n        return " << p << "::" << schema.caseNames.at(i) << ";\n";
        }
        out << "    return std::nullopt;\n}\n\n";
        out << "template<>\nQList<" << p << "> allCases<" << p << ">()\n{\n    return {";
        for (qsizetype i = 0; i < schema.caseNames.size(); ++i)
            out << (i ? ", " : "") << p << "::" << schema.caseNames.at(i);
        out << "};\n}\n\n";
        // The JSON is first read as a string and then looked up. An unknown case goes to the
        // failure call with the schema's name and the raw text, and out is not assigned.
        out << "void readValue(const QJsonValue &json, " << p << " &out)\n{\n"
            << "    QString raw;\n    Wire::readValue(json, raw);\n"
            << "    if (const auto value = fromRaw<" << p << ">(raw))\n        out = *value;\n"
            << "    else\n        Wire::failUnknownCase(" << cppStringLiteral(schema.wireName)
            << ", raw);\n}\n\n";
        out << "QJsonValue writeValue(" << p << " value)\n{\n    return toRaw(value);\n}\n\n";
        // The leading :: is needed because the qHash overloads of the generated namespace hide
        // Qt's global one. Hashing the raw text makes the result independent of a case's position
        // in the list.
        out << "size_t qHash(" << p << " value, size_t seed)\n{\n"
            << "    return ::qHash(toRaw(value), seed);\n}\n\n";
        return;
    }
    case Schema::Kind::record:
    case Schema::Kind::mixed: {
        out << "void readValue(const QJsonValue &json, " << p << " &out)\n{\n";
        // The object is opened once and the members are then read from it by key. A required and
        // an optional member go through different helpers, matching the plain or std::optional
        // type chosen by memberType().
        out << "    const QJsonObject object = Wire::openObject(json);\n";
        for (const Member& member : schema.members) {
            out << "    Wire::" << (member.required ? "readRequired" : "readOptional")
                << "(object, " << keyLiteral(member.key) << ", out." << member.name << ");\n";
        }
        // Whatever is not a declared key ends up in additionalProperties, and writing puts it back
        // beside the members.
        if (schema.kind == Schema::Kind::mixed) {
            out << "    out.additionalProperties = Wire::collectExtras(object, "
                << declaredKeys(schema) << ");\n";
        }
        out << "}\n\n";
        out << "QJsonValue writeValue(const " << p << " &value)\n{\n    QJsonObject object;\n";
        for (const Member& member : schema.members) {
            out << "    Wire::" << (member.required ? "writeRequired" : "writeOptional")
                << "(object, " << keyLiteral(member.key) << ", value." << member.name << ");\n";
        }
        if (schema.kind == Schema::Kind::mixed) {
            out << "    Wire::writeExtras(object, value.additionalProperties, "
                << declaredKeys(schema) << ");\n";
        }
        out << "    return object;\n}\n\n";
        out << "size_t qHash(const " << p << " &value, size_t seed)\n{\n"
            << "    Wire::Hasher hasher(seed);\n";
        for (const Member& member : schema.members)
            out << "    hasher.add(value." << member.name << ");\n";
        // Equality of a mixed schema covers the extras too, so the hash takes them in after the
        // members.
        if (schema.kind == Schema::Kind::mixed)
            out << "    hasher.add(value.additionalProperties);\n";
        out << "    return hasher.result();\n}\n\n";
        return;
    }
    // The object itself is the value, so it is stored and returned without looking at its keys.
    case Schema::Kind::freeForm:
        out << "void readValue(const QJsonValue &json, " << p << " &out)\n{\n"
            << "    out.additionalProperties = Wire::openObject(json);\n}\n\n";
        out << "QJsonValue writeValue(const " << p << " &value)\n{\n"
            << "    return value.additionalProperties;\n}\n\n";
        out << "size_t qHash(const " << p << " &value, size_t seed)\n{\n"
            << "    Wire::Hasher hasher(seed);\n    hasher.add(value.additionalProperties);\n"
            << "    return hasher.result();\n}\n\n";
        return;
    // Unlike the free-form case, the entries are typed, so the Wire overloads convert them one by
    // one through the map's value type.
    case Schema::Kind::map:
        out << "void readValue(const QJsonValue &json, " << p << " &out)\n{\n"
            << "    Wire::readValue(json, out.additionalProperties);\n}\n\n";
        out << "QJsonValue writeValue(const " << p << " &value)\n{\n"
            << "    return Wire::writeValue(value.additionalProperties);\n}\n\n";
        out << "size_t qHash(const " << p << " &value, size_t seed)\n{\n"
            << "    Wire::Hasher hasher(seed);\n    hasher.add(value.additionalProperties);\n"
            << "    return hasher.result();\n}\n\n";
        return;
    case Schema::Kind::empty:
        out << "void readValue(const QJsonValue &, " << p << " &)\n{\n"
            << "    // Any JSON value is accepted and nothing of it is kept.\n}\n\n";
        out << "QJsonValue writeValue(const " << p << " &)\n{\n    return QJsonObject();\n}\n\n";
        // All values of an empty type are equal, so the bare seed is the consistent hash.
        out << "size_t qHash(const " << p << " &, size_t seed)\n{\n    return seed;\n}\n\n";
        return;
    // Needs at least one alternative, because the condition printed below would otherwise be empty
    // and not compile.
    case Schema::Kind::alternatives: {
        out << "void readValue(const QJsonValue &json, " << p << " &out)\n{\n"
            << "    // Every alternative is tried on the same value; the failures are kept for\n"
            << "    // the error when none fits.\n"
            << "    QList<DecodingError> attempts;\n";
        for (qsizetype i = 0; i < schema.alternatives.size(); ++i) {
            // The reset clears a half-read value or one left from before, so a set optional means
            // that this alternative fitted. Only DecodingError counts as a misfit; any other
            // exception passes through.
            out << "    try {\n        Wire::readAlternative(json, out.value" << (i + 1)
                << ");\n    } catch (const DecodingError &error) {\n        out.value" << (i + 1)
                << ".reset();\n        attempts.append(error);\n    }\n";
        }
        out << "    if (";
        // Reading fails only if no alternative fitted; for two the condition is !out.value1 &&
        // !out.value2.
        for (qsizetype i = 0; i < schema.alternatives.size(); ++i)
            out << (i ? " && " : "") << "!out.value" << (i + 1);
        out << ")\n        Wire::failNoAlternative(std::move(attempts));\n}\n\n";
        // The using declaration brings in the Wire overloads for plain types, while those for
        // schema types are still found through the argument's namespace. The first set alternative
        // is written, so their order decides the encoding when several fit.
        out << "QJsonValue writeValue(const " << p << " &value)\n{\n    using Wire::writeValue;\n";
        for (qsizetype i = 0; i < schema.alternatives.size(); ++i) {
            out << "    if (value.value" << (i + 1) << ")\n        return writeValue(*value.value"
                << (i + 1) << ");\n";
        }
        // No return statement follows in the generated function, so this call must not come back.
        out << "    Wire::failEmptyAlternatives(" << cppStringLiteral(schema.wireName)
            << ");\n}\n\n";
        out << "size_t qHash(const " << p << " &value, size_t seed)\n{\n"
            << "    Wire::Hasher hasher(seed);\n";
        for (qsizetype i = 0; i < schema.alternatives.size(); ++i)
            out << "    hasher.add(value.value" << (i + 1) << ");\n";
        out << "    return hasher.result();\n}\n\n";
        return;
    }
    }
}

// Follows the nesting, so a nested type is defined in the same source as its top-level parent. The
// order does not matter, as the header has declared everything beforehand.
void emitDefinitionsDeep(QTextStream& out, const Schema& schema)
{
    emitDefinitions(out, schema);
    const QString p = path(schema);
    // Enumerations have no declared operator== to define.
    if (schema.kind != Schema::Kind::enumeration)
        out << "bool operator==(const " << p << " &, const " << p << " &) = default;\n\n";
    for (const auto& nested : schema.nested)
        emitDefinitionsDeep(out, *nested);
}

} // namespace

// The model is held by reference and must outlive the emitter.
SchemaEmitter::SchemaEmitter(const ApiModel& model, int chunks)
    : m_model(model)
    , m_chunks(chunks)
{
}

// Counts from 1 with two digits, so the names sort in order: chunk 0 is Schemas01.cpp and chunk 11
// is Schemas12.cpp.
QString SchemaEmitter::sourceName(int chunk)
{
    return QStringLiteral("Schemas%1.cpp").arg(chunk + 1, 2, 10, QLatin1Char('0'));
}

// Calls itself for array elements, so an array of integer arrays becomes QList<QList<qint64>>. A
// schema name comes from path() and therefore resolves only inside the generated namespace.
QString SchemaEmitter::cppType(const TypeRef& type)
{
    switch (type.kind) {
    case TypeRef::Kind::string:
        return QStringLiteral("QString");
    case TypeRef::Kind::integer:
        return QStringLiteral("qint64");
    case TypeRef::Kind::number:
        return QStringLiteral("double");
    case TypeRef::Kind::boolean:
        return QStringLiteral("bool");
    case TypeRef::Kind::dateTime:
        return QStringLiteral("QDateTime");
    case TypeRef::Kind::any:
        return QStringLiteral("QJsonValue");
    case TypeRef::Kind::optionalString:
        return QStringLiteral("std::optional<QString>");
    case TypeRef::Kind::array:
        return QStringLiteral("QList<") + cppType(*type.element) + u'>';
    case TypeRef::Kind::schema:
        return path(*type.schema);
    }
    return QString();
}

void SchemaEmitter::writeTo(OutputFiles& files) const
{
    files.write(headerName(), header());
    for (int chunk = 0; chunk < m_chunks; ++chunk)
        files.write(sourceName(chunk), source(chunk));
}

// The sections build on each other: types, then function declarations, then the coding header,
// which can thus use both, and last the hash specializations.
QString SchemaEmitter::header() const
{
    QString text;
    QTextStream out(&text);
    out << generatedBanner() << "//\n"
        << "// The wire types of the backend API: plain values with their JSON coding, equality "
           "and\n"
        << "// hash. Members are declared in the ascending order of their JSON keys; an optional\n"
        << "// member is absent when its key is missing or null and is then not written.\n"
        << "#pragma once\n\n"
        << "#include <QDateTime>\n#include <QJsonObject>\n#include <QJsonValue>\n#include <QList>\n"
        << "#include <QMap>\n#include <QString>\n#include <QStringView>\n\n"
        << "#include <functional>\n#include <optional>\n\n"
        << "namespace " << schemasNamespace << " {\n\n"
        << "// A closed set's case for a raw value (exact, case-sensitive), and all its cases in\n"
        << "// declaration order.\n"
        << "template<class E>\nstd::optional<E> fromRaw(QStringView raw);\n"
        << "template<class E>\nQList<E> allCases();\n\n";
    // definitionOrder() must put a type before the types that hold it by value. emitType()
    // descends into nested types itself, so a nested one listed here would be printed twice.
    for (const Schema* schema : m_model.definitionOrder()) {
        out << "// " << schema->wireName << "\n";
        emitType(out, *schema, 0);
        out << "\n";
    }
    for (const Schema* schema : m_model.allSchemas())
        emitDeclarations(out, *schema);
    out << "} // namespace " << schemasNamespace << "\n\n"
        << "#include \"API/Generated/SchemaCoding.h\"\n\n"
        << "namespace std {\n\n";
    for (const Schema* schema : m_model.allSchemas()) {
        const QString p = schemasNamespace + QStringLiteral("::") + schema->cppPath();
        // Only declared here; source() prints the body with the same parameter and noexcept, which
        // must match.
        out << "template<>\nstruct hash<" << p << ">\n{\n    size_t operator()("
            << argument(*schema, p) << ") const noexcept;\n};\n\n";
    }
    out << "} // namespace std\n";
    out.flush();
    return text;
}

QString SchemaEmitter::source(int chunk) const
{
    const auto& schemas = m_model.schemas();
    const qsizetype count = qsizetype(schemas.size());
    // Neighbouring chunks share a bound, so a top-level schema lands in exactly one source. Ten
    // schemas in three chunks split at 0, 3, 6 and 10.
    const qsizetype begin = count * chunk / m_chunks;
    const qsizetype end = count * (chunk + 1) / m_chunks;

    QString text;
    QTextStream out(&text);
    out << generatedBanner() << "\n"
        << "#include \"API/Generated/" << headerName() << "\"\n"
        << "#include \"API/Generated/WireHasher.h\"\n\n"
        << "namespace " << schemasNamespace << " {\n\n";
    for (qsizetype i = begin; i < end; ++i)
        emitDefinitionsDeep(out, *schemas.at(i));
    // The namespace is closed first, because a member of a std specialization must be defined in a
    // namespace that encloses std, here the global one.
    out << "} // namespace " << schemasNamespace << "\n\n";
    // The std::hash calls stay out of the header: resolving them there costs every includer.
    for (qsizetype i = begin; i < end; ++i) {
        // A queue walks the schema and its nested types level by level, since the header declares
        // a hash for the nested ones too and a missing body would fail at link time. The pointers
        // are borrowed from the model.
        QList<const Schema*> pending { schemas.at(i).get() };
        while (!pending.isEmpty()) {
            const Schema* schema = pending.takeFirst();
            const QString p = schemasNamespace + QStringLiteral("::") + schema->cppPath();
            // Calling qHash with the value alone uses the default seed 0 from the header, so
            // std::hash and an unseeded qHash agree.
            out << "size_t std::hash<" << p << ">::operator()(" << argument(*schema, p)
                << ") const noexcept\n{\n    return " << schemasNamespace
                << "::qHash(value);\n}\n\n";
            for (const auto& nested : schema->nested)
                pending.append(nested.get());
        }
    }
    out.flush();
    return text;
}

} // namespace Apigen
