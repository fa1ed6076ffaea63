/*
 * Reads the operations of an API document and writes the C++ headers and sources of a client for
 * them. The constructor parses each path and method into an Operation, refusing shapes it does not
 * know, and sorts the result; `writeTo` then renders text from that list without going back to the
 * JSON. Declarations and definitions are rendered separately, so both take names and orders from
 * the same small helpers. The order of an operation's responses ties the generated descriptor,
 * variant, switch and name table together. Operations hold pointers into the ApiModel, which must
 * outlive the emitter.
 */
#include "OperationEmitter.h"

#include "ApiModel.h"
#include "Naming.h"
#include "OutputFiles.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace Apigen {

namespace {

// Qualifiers put in front of names in the generated text. Both this one and the next end in "::",
// so a type name can be appended directly.
const QString runtime = QStringLiteral("Vorix::OpenAPI::");
const QString schemas = QStringLiteral("VorixAPI::Components::Schemas::");
const QString schemaRefPrefix = QStringLiteral("#/components/schemas/");

QString upperFirst(QString text)
{
    // Indexing an empty string is out of range, so empty text passes through unchanged. The
    // characters after the first keep their case: "sessionId" gives "SessionId".
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString lowerFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// "get_messages_api_agent_sessions__session_id__messages_get" ->
// "GetMessagesApiAgentSessionsSessionIdMessagesGet": a run of underscores is one separator.
QString operationName(const QString& id)
{
    QString name;
    for (const QString& piece : id.split(u'_', Qt::SkipEmptyParts))
        name += upperFirst(piece);
    return name;
}

// The name becomes an accessor and, with its first letter raised, a struct inside Output: 204
// gives `noContent()` and `NoContent`. Each status here has its own name, which keeps those
// structs distinct. A status outside the list stops generation, so a new one needs a case here
// first.
QString caseNameFor(int status)
{
    switch (status) {
    case 200:
        return QStringLiteral("ok");
    case 201:
        return QStringLiteral("created");
    case 202:
        return QStringLiteral("accepted");
    case 204:
        return QStringLiteral("noContent");
    case 422:
        return QStringLiteral("unprocessableContent");
    case 501:
        return QStringLiteral("notImplemented");
    default:
        throw ModelError(QStringLiteral("no case name for the status %1").arg(status));
    }
}

// One word serves both as the AcceptableContentType case and as the member of the generated Body,
// so changing it here changes both. The match is exact: "application/json; charset=utf-8" is
// refused like an unknown type.
QString bodyCase(const QString& content)
{
    if (content == u"application/json")
        return QStringLiteral("json");
    if (content == u"text/html")
        return QStringLiteral("html");
    if (content == u"text/plain")
        return QStringLiteral("plainText");
    throw ModelError(QStringLiteral("unsupported content type ") + content);
}

// A response without content has an empty string here and must not reach `bodyCase`, which would
// throw on it.
QString contentKind(const QString& content)
{
    if (content.isEmpty())
        return runtime + QStringLiteral("ContentKind::none");
    return runtime + QStringLiteral("ContentKind::") + bodyCase(content);
}

// Turns the JSON of one operation into an Operation, with references resolved against the model's
// top-level schemas. A shape it does not know ends in a ModelError that names the place. The index
// holds plain pointers to schemas the model owns, so the model has to stay alive while the
// pointers, or operations made from them, are in use.
class Parser
{
public:
    explicit Parser(const ApiModel& model)
    {
        // Nested schemas are left out, so a reference to one of them counts as unknown in
        // `resolve`.
        for (const auto& schema : model.schemas())
            m_schemas.insert(schema->wireName, schema.get());
    }

    // A reference is the fixed prefix plus a wire name: "#/components/schemas/Agent" looks up
    // "Agent". The returned pointer is never null, since both failures throw.
    const Schema* resolve(const QString& reference, const QString& where) const
    {
        if (!reference.startsWith(schemaRefPrefix))
            throw ModelError(where + QStringLiteral(": unsupported reference ") + reference);
        // `value` gives a null pointer for an absent key, which the next check turns into an
        // error.
        const Schema* schema = m_schemas.value(reference.mid(schemaRefPrefix.size()));
        if (!schema)
            throw ModelError(where + QStringLiteral(": unknown schema ") + reference);
        return schema;
    }

    // Classifies a schema object, testing for a reference first, then for an empty object, then by
    // the "type" word. `where` travels along for error messages alone. A shape without a branch
    // throws, so a returned type has had its kind set here.
    OperationType valueType(const QJsonObject& json, const QString& where) const
    {
        OperationType type;
        // A reference wins over whatever stands beside it; the remaining keys are not read.
        if (json.contains(QLatin1StringView("$ref"))) {
            type.kind = OperationType::Kind::schema;
            type.schema = resolve(json.value(QLatin1StringView("$ref")).toString(), where);
            return type;
        }
        const QString kind = json.value(QLatin1StringView("type")).toString();
        // An empty schema object accepts any value. A missing "schema" key ends up here too,
        // because `toObject()` of an absent value is an empty object.
        if (json.isEmpty()) {
            type.kind = OperationType::Kind::any;
        } else if (kind == u"array") {
            // The element goes through this same function and is then folded into one of three
            // list kinds. Integers, dates, enumerations and nested lists are understood as
            // elements but have no list kind, so a list of them is refused.
            const QJsonObject items = json.value(QLatin1StringView("items")).toObject();
            const OperationType element = valueType(items, where);
            if (element.kind == OperationType::Kind::schema) {
                type.kind = OperationType::Kind::schemaList;
                type.schema = element.schema;
            } else if (element.kind == OperationType::Kind::string) {
                type.kind = OperationType::Kind::stringList;
            } else if (element.kind == OperationType::Kind::freeForm) {
                type.kind = OperationType::Kind::freeFormList;
            } else {
                throw ModelError(where + QStringLiteral(": unsupported array element"));
            }
        } else if (kind == u"object") {
            // Free-form means that `additionalProperties` is literally true. Maps are told apart
            // by the type of their values, so {"type": "string"} gives a string map. When the key
            // is absent or false, `extraKind` is empty and the object is refused.
            const QJsonValue extra = json.value(QLatin1StringView("additionalProperties"));
            const QString extraKind = extra.toObject().value(QLatin1StringView("type")).toString();
            if (extra.isBool() && extra.toBool())
                type.kind = OperationType::Kind::freeForm;
            else if (extraKind == u"string")
                type.kind = OperationType::Kind::stringMap;
            else if (extraKind == u"boolean")
                type.kind = OperationType::Kind::booleanMap;
            else
                throw ModelError(where + QStringLiteral(": unsupported object"));
        } else if (kind == u"string") {
            // The enumeration test comes before the format test, so a string with both becomes an
            // enumeration. The values keep document order, which the generated enum and its list
            // of cases follow.
            if (json.contains(QLatin1StringView("enum"))) {
                type.kind = OperationType::Kind::inlineEnum;
                for (const QJsonValue& value : json.value(QLatin1StringView("enum")).toArray())
                    type.enumValues.append(value.toString());
            } else if (json.value(QLatin1StringView("format")).toString() == u"date-time") {
                type.kind = OperationType::Kind::dateTime;
            } else {
                type.kind = OperationType::Kind::string;
            }
        } else if (kind == u"integer") {
            type.kind = OperationType::Kind::integer;
        } else if (kind == u"number") {
            type.kind = OperationType::Kind::number;
        } else if (kind == u"boolean") {
            type.kind = OperationType::Kind::boolean;
        } else {
            throw ModelError(where + QStringLiteral(": unsupported type ") + kind);
        }
        return type;
    }

    // Checks and converts one operation. The parameters come out with the path ones first, in the
    // order of the template's holes, then the query ones in document order; the responses come out
    // by status. The generated code depends on the order of the path parameters and of the
    // responses.
    Operation operation(const QString& path, const QString& method, const QJsonObject& json) const
    {
        Operation op;
        op.id = json.value(QLatin1StringView("operationId")).toString();
        // An operation without an identifier is named by method and path in its error, as in "get
        // /agents"; errors after that use the identifier.
        const QString where = op.id.isEmpty() ? method + u' ' + path : op.id;
        if (op.id.isEmpty())
            throw ModelError(where + QStringLiteral(": no operationId"));
        op.name = operationName(op.id);
        op.method = method.toUpper();
        // -1 stands for a missing or non-integer value, so one test refuses those together with
        // negative numbers. Zero is a valid order.
        op.order = json.value(QLatin1StringView("x-order")).toInt(-1);
        if (op.order < 0)
            throw ModelError(where + QStringLiteral(": no x-order"));

        static const QRegularExpression hole(QStringLiteral("\\{(\\w+)\\}"));
        // For "/sessions/{session_id}/messages/{id}" this collects "session_id" and "id", while
        // the template becomes "/sessions/{}/messages/{}". The names are gone from the template,
        // so the list has to keep their order.
        QStringList holes;
        for (auto it = hole.globalMatch(path); it.hasNext();)
            holes.append(it.next().captured(1));
        op.pathTemplate = QString(path).replace(hole, QStringLiteral("{}"));

        // Two lists are needed because the document may declare path parameters in another order
        // than the path uses them, or mixed with query parameters.
        QList<OperationParameter> pathParameters;
        QList<OperationParameter> queryParameters;
        for (const QJsonValue& value : json.value(QLatin1StringView("parameters")).toArray()) {
            const QJsonObject object = value.toObject();
            OperationParameter parameter;
            parameter.wireName = object.value(QLatin1StringView("name")).toString();
            parameter.name = Naming::memberName(parameter.wireName);
            const QString location = object.value(QLatin1StringView("in")).toString();
            parameter.inPath = location == u"path";
            // A path parameter counts as required even when the document does not say so: a hole
            // in the path cannot be left out.
            parameter.required
                = parameter.inPath || object.value(QLatin1StringView("required")).toBool();
            parameter.type = valueType(object.value(QLatin1StringView("schema")).toObject(),
                where + u' ' + parameter.wireName);
            if (parameter.inPath)
                pathParameters.append(parameter);
            else if (location == u"query")
                queryParameters.append(parameter);
            else
                throw ModelError(
                    where + QStringLiteral(": unsupported parameter location ") + location);
        }
        // Path parameters in the order of the template's holes.
        for (const QString& name : holes) {
            // Matched by wire name, since the holes carry the JSON spelling and not the C++ one.
            const auto found = std::find_if(pathParameters.begin(), pathParameters.end(),
                [&](const auto& p) { return p.wireName == name; });
            if (found == pathParameters.end())
                throw ModelError(where + QStringLiteral(": no parameter for {") + name + u'}');
            op.parameters.append(*found);
        }
        // Each hole has found a parameter by now, so a different count means a declared path
        // parameter that has no hole, or a name that the path uses twice.
        if (pathParameters.size() != holes.size())
            throw ModelError(where + QStringLiteral(": path parameters do not match the path"));
        op.parameters.append(queryParameters);

        const QJsonObject requestBody = json.value(QLatin1StringView("requestBody")).toObject();
        // An absent body reads as an empty object and is skipped. When there is one, JSON has to
        // be its single content type, because the generated request sends its body through
        // `setJsonBody`.
        if (!requestBody.isEmpty()) {
            const QJsonObject content = requestBody.value(QLatin1StringView("content")).toObject();
            if (content.size() != 1 || !content.contains(QLatin1StringView("application/json")))
                throw ModelError(where + QStringLiteral(": the request body must be JSON only"));
            op.hasBody = true;
            op.body = valueType(content.value(QLatin1StringView("application/json"))
                                    .toObject()
                                    .value(QLatin1StringView("schema"))
                                    .toObject(),
                where + QStringLiteral(" body"));
        }

        const QJsonObject responses = json.value(QLatin1StringView("responses")).toObject();
        // A key such as "default" or "4XX" is no number and is refused. Statuses the document does
        // not list need no entry, as the generated Output has an Undocumented case for them.
        for (auto it = responses.constBegin(); it != responses.constEnd(); ++it) {
            OperationResponse response;
            bool ok = false;
            response.status = it.key().toInt(&ok);
            if (!ok)
                throw ModelError(where + QStringLiteral(": unsupported response ") + it.key());
            response.caseName = caseNameFor(response.status);
            const QJsonObject content
                = it.value().toObject().value(QLatin1StringView("content")).toObject();
            if (content.size() > 1)
                throw ModelError(where + QStringLiteral(": one content type per response"));
            if (!content.isEmpty()) {
                response.content = content.constBegin().key();
                // Called for its check alone: an unsupported content type fails here, while
                // parsing, and not when the text is written. Later calls of `bodyCase` with this
                // value cannot throw.
                bodyCase(response.content);
                // JSON is typed by its schema. The other content types become a stream, whatever
                // schema they declare.
                if (response.content == u"application/json")
                    response.type = valueType(content.constBegin()
                                                  .value()
                                                  .toObject()
                                                  .value(QLatin1StringView("schema"))
                                                  .toObject(),
                        where + u' ' + it.key());
                else
                    response.type.kind = OperationType::Kind::stream;
            }
            op.responses.append(response);
        }
        // The position in this list becomes the index in the generated descriptor, variant, switch
        // and name table, and sorting once here gives them all the same order. Responses 422, 200
        // and 204 end as 200 at index 0, 204 at 1 and 422 at 2.
        std::sort(op.responses.begin(), op.responses.end(),
            [](const auto& a, const auto& b) { return a.status < b.status; });
        if (op.responses.isEmpty())
            throw ModelError(where + QStringLiteral(": no documented response"));
        return op;
    }

private:
    QHash<QString, const Schema*> m_schemas;
};

// The C++ type of a value; `payload` names the inline type a free-form value uses.
QString cppType(const OperationType& type, const QString& payload, const QString& enumName = {})
{
    // `payload` and `enumName` are returned as given, so the caller must spell them as they are
    // visible where the type is used. Free-form lists ignore `payload` and name their element type
    // directly. The return after the switch covers a value outside the enumeration.
    switch (type.kind) {
    case OperationType::Kind::string:
        return QStringLiteral("QString");
    case OperationType::Kind::integer:
        return QStringLiteral("qint64");
    case OperationType::Kind::number:
        return QStringLiteral("double");
    case OperationType::Kind::boolean:
        return QStringLiteral("bool");
    case OperationType::Kind::dateTime:
        return QStringLiteral("QDateTime");
    case OperationType::Kind::stringList:
        return QStringLiteral("QList<QString>");
    case OperationType::Kind::schema:
        return schemas + type.schema->cppPath();
    case OperationType::Kind::schemaList:
        return QStringLiteral("QList<") + schemas + type.schema->cppPath() + u'>';
    case OperationType::Kind::inlineEnum:
        return enumName;
    case OperationType::Kind::freeForm:
    case OperationType::Kind::stringMap:
    case OperationType::Kind::booleanMap:
        return payload;
    case OperationType::Kind::freeFormList:
        return QStringLiteral("QList<JsonPayloadPayload>");
    case OperationType::Kind::any:
        return QStringLiteral("QJsonValue");
    case OperationType::Kind::stream:
        return QStringLiteral("std::shared_ptr<") + runtime + QStringLiteral("HttpBody>");
    }
    return QString();
}

// True for the kinds that need a struct generated inside the Body. Such a struct needs coding
// functions and a hash as well, so the emitters of declarations, coding and hashes all ask this
// function. A new inline kind has to be added here and in `payloadStorage`.
bool hasInlinePayload(const OperationType& type)
{
    switch (type.kind) {
    case OperationType::Kind::freeForm:
    case OperationType::Kind::stringMap:
    case OperationType::Kind::booleanMap:
    case OperationType::Kind::freeFormList:
        return true;
    default:
        return false;
    }
}

// For a free-form list this names the type of the elements, so the Body holds a
// `QList<JsonPayloadPayload>`; for the other kinds it names the type of the value itself.
// `cppType` spells the list's element name out again, and the two have to stay alike.
QString payloadName(const OperationType& type)
{
    return type.kind == OperationType::Kind::freeFormList ? QStringLiteral("JsonPayloadPayload")
                                                          : QStringLiteral("JsonPayload");
}

// The default serves a free-form object and the element of a free-form list. The caller asks
// `hasInlinePayload` first, so other kinds do not get here.
QString payloadStorage(const OperationType& type)
{
    switch (type.kind) {
    case OperationType::Kind::stringMap:
        return QStringLiteral("QMap<QString, QString>");
    case OperationType::Kind::booleanMap:
        return QStringLiteral("QMap<QString, bool>");
    default:
        return QStringLiteral("QJsonObject");
    }
}

// Works on the C++ name: the wire name "sort_order" is the member `sortOrder` and gives
// "SortOrderPayload". With the first letter lowered, the result is also the prefix of free
// functions such as `sortOrderPayloadFromRaw`.
QString enumTypeName(const OperationParameter& parameter)
{
    return upperFirst(parameter.name) + QStringLiteral("Payload");
}

// A defaulted friend compares member by member, so each member's type needs its own ==. For a
// stream body that is the == of std::shared_ptr: two bodies are equal when they share one stream
// object, not when their bytes match.
QString equality(const QString& type, const QString& pad)
{
    return pad + QStringLiteral("friend bool operator==(const ") + type
        + QStringLiteral(" &, const ") + type + QStringLiteral(" &) = default;\n");
}

// The distinct body kinds in status order: 200 with JSON, 422 with JSON and 501 with plain text
// give "json" and "plainText". When no response has content the list falls back to JSON, so the
// generated `allCases()` is never empty.
QStringList acceptCases(const Operation& op)
{
    QStringList cases;
    for (const OperationResponse& response : op.responses) {
        if (response.content.isEmpty())
            continue;
        const QString name = bodyCase(response.content);
        if (!cases.contains(name))
            cases.append(name);
    }
    if (cases.isEmpty())
        cases.append(QStringLiteral("json"));
    return cases;
}

// The Input parts an operation has, in order.
QStringList inputParts(const Operation& op)
{
    // Several emitters rely on this one order: the members of Input, the arguments of the
    // convenience method, and the braces that build an Input from those arguments by position.
    // Headers are there for each operation, since they hold the accept list.
    QStringList parts;
    if (op.hasPath())
        parts.append(QStringLiteral("path"));
    if (op.hasQuery())
        parts.append(QStringLiteral("query"));
    parts.append(QStringLiteral("headers"));
    if (op.hasBody)
        parts.append(QStringLiteral("body"));
    return parts;
}

// The name of an Input part's own type: the parts are declared at namespace level (and named
// inside Input), so the client's declaration can name them without their definitions.
QString partType(const QString& part) { return QStringLiteral("Input") + upperFirst(part); }

// The type of an inline enumeration, named from the operation's namespace.
QString enumType(const OperationParameter& parameter)
{
    // The name goes through the aliases inside Input: "Input::Query::SortOrderPayload" is the enum
    // nested in `InputQuery`.
    return QStringLiteral("Input::") + (parameter.inPath ? "Path" : "Query") + QStringLiteral("::")
        + enumTypeName(parameter);
}

// A struct of an operation's namespace and the members its hash feeds, in declaration order.
struct HashedType
{
    // Spelled as seen from the operation's namespace, such as "Output::Ok::Body".
    QString type;
    // Empty for a struct without members, whose hash is just the seed.
    QStringList members;
};

// The inline payload inside a Body, if any, and the Body itself.
void appendBodyTypes(
    QList<HashedType>& types, const OperationType& type, const QString& member, const QString& body)
{
    // The payload is listed before the Body that holds it. `body` is the Body's qualified name, so
    // "InputBody" leads to "InputBody::JsonPayload".
    if (hasInlinePayload(type))
        types.append({ body + QStringLiteral("::") + payloadName(type),
            { QStringLiteral("additionalProperties") } });
    types.append({ body, { member } });
}

// Every struct of an operation's namespace but Output, whose hash is by case.
QList<HashedType> hashedTypes(const Operation& op)
{
    QList<HashedType> types;
    // The first pass handles the path group, the second the query group. A group without
    // parameters gets no struct in the header, so a hash for it would name an unknown type.
    for (const bool path : { true, false }) {
        if (path ? !op.hasPath() : !op.hasQuery())
            continue;
        HashedType group { partType(path ? QStringLiteral("path") : QStringLiteral("query")), {} };
        for (const OperationParameter& parameter : op.parameters) {
            if (parameter.inPath == path)
                group.members.append(parameter.name);
        }
        types.append(group);
    }
    types.append({ partType(QStringLiteral("headers")), { QStringLiteral("accept") } });
    // The parser lets a request body be JSON only, hence the fixed member name.
    if (op.hasBody)
        appendBodyTypes(types, op.body, QStringLiteral("json"), partType(QStringLiteral("body")));
    types.append({ QStringLiteral("Input"), inputParts(op) });
    for (const OperationResponse& response : op.responses) {
        const QString name = QStringLiteral("Output::") + upperFirst(response.caseName);
        // A response without content has a struct but no Body, so its member list stays empty.
        if (response.content.isEmpty()) {
            types.append({ name, {} });
            continue;
        }
        // Listed from the inside out: the payload if there is one, the Body, then the case that
        // keeps the Body in its member `body`.
        appendBodyTypes(
            types, response.type, bodyCase(response.content), name + QStringLiteral("::Body"));
        types.append({ name, { QStringLiteral("body") } });
    }
    return types;
}

// The inline payloads of an operation: their owners ("Input", "Output::Ok") and types.
QList<std::pair<QString, OperationType>> inlinePayloads(const Operation& op)
{
    // Owners are given without "::Body", which the caller appends. For a request, `Input::Body` is
    // the alias of `InputBody`, so both spellings reach the same payload type.
    QList<std::pair<QString, OperationType>> payloads;
    if (op.hasBody && hasInlinePayload(op.body))
        payloads.append({ QStringLiteral("Input"), op.body });
    for (const OperationResponse& response : op.responses) {
        if (hasInlinePayload(response.type))
            payloads.append(
                { QStringLiteral("Output::") + upperFirst(response.caseName), response.type });
    }
    return payloads;
}

void emitParameterGroup(QTextStream& out, const Operation& op, bool path)
{
    // Writes `InputPath` or `InputQuery`. The enums have to come before the members, which use
    // them by the short names that are in scope inside the struct.
    const QString group = partType(path ? QStringLiteral("path") : QStringLiteral("query"));
    out << "struct " << group << "\n{\n";
    for (const OperationParameter& parameter : op.parameters) {
        if (parameter.inPath != path || parameter.type.kind != OperationType::Kind::inlineEnum)
            continue;
        out << "    enum class " << enumTypeName(parameter) << " {";
        for (const QString& value : parameter.type.enumValues)
            out << "\n        " << Naming::caseName(value) << ",";
        out << "\n    };\n";
    }
    for (const OperationParameter& parameter : op.parameters) {
        if (parameter.inPath != path)
            continue;
        const QString type = cppType(parameter.type, QString(), enumTypeName(parameter));
        // Built-in types and enums have no constructor, so a required one gets "{}" and starts at
        // zero, as in `qint64 limit {};`. Without it a caller who forgets the member would send an
        // indeterminate value. Types such as QString initialise themselves, and an optional starts
        // empty.
        const bool scalar = parameter.type.kind == OperationType::Kind::integer
            || parameter.type.kind == OperationType::Kind::number
            || parameter.type.kind == OperationType::Kind::boolean
            || parameter.type.kind == OperationType::Kind::inlineEnum
            || (parameter.type.kind == OperationType::Kind::schema
                && parameter.type.schema->kind == Schema::Kind::enumeration);
        if (parameter.required)
            out << "    " << type << " " << parameter.name << (scalar ? " {}" : "") << ";\n";
        else
            out << "    std::optional<" << type << "> " << parameter.name << ";\n";
    }
    out << equality(group, QStringLiteral("    "));
    out << "};\n\n";
}

// The Body struct of a request or a response, with its inline payload type if any.
void emitBody(QTextStream& out, const OperationType& type, const QString& member,
    const QString& pad, const QString& typeName = QStringLiteral("Body"))
{
    // `pad` is the indentation of the struct itself: none for a request's `InputBody` at namespace
    // level, eight spaces for a Body inside an Output case. The payload struct comes ahead of the
    // member because the member's type names it.
    out << pad << "struct " << typeName << "\n" << pad << "{\n";
    if (hasInlinePayload(type)) {
        const QString name = payloadName(type);
        out << pad << "    struct " << name << "\n" << pad << "    {\n";
        out << pad << "        " << payloadStorage(type) << " additionalProperties;\n";
        out << equality(name, pad + QStringLiteral("        "));
        out << pad << "    };\n";
    }
    // A free-form object gives `JsonPayload json;` and a free-form list gives
    // `QList<JsonPayloadPayload> json;`. A stream's member is named after its content type, such
    // as `html`.
    out << pad << "    " << cppType(type, payloadName(type)) << " " << member << ";\n";
    out << equality(typeName, pad + QStringLiteral("    "));
    out << pad << "};\n";
}

// This name and the output's are spelled as seen from namespace VorixAPI, where the client classes
// are declared, and not from the operation's own namespace.
QString inputType(const Operation& op)
{
    return QStringLiteral("Operations::") + op.name + QStringLiteral("::Input");
}

QString outputType(const Operation& op)
{
    return QStringLiteral("Operations::") + op.name + QStringLiteral("::Output");
}

// Writes one operation's part of its header. C++ needs a name before its use, which fixes the
// order: accept cases, input parts, Input, the enum functions, Output, and last the functions that
// take these types.
void emitOperationDeclarations(QTextStream& out, const Operation& op)
{
    out << "// " << op.method << " " << op.pathTemplate << "\n";
    out << "namespace " << op.name << " {\n\n";
    // An inline constant may stand in a header that several sources include. The descriptor is
    // only declared here and has its single definition in the operation's source.
    out << "inline constexpr char id[] = " << cppStringLiteral(op.id) << ";\n";
    out << "extern const " << runtime << "OperationDescriptor descriptor;\n";
    out << "using AcceptableContentType = " << runtime << "AcceptableContentType;\n";
    out << "inline QList<AcceptableContentType> allCases()\n{\n    return {";
    const QStringList cases = acceptCases(op);
    for (qsizetype i = 0; i < cases.size(); ++i)
        out << (i ? ", " : "") << "AcceptableContentType::" << cases.at(i) << "()";
    out << "};\n}\n\n";

    if (op.hasPath())
        emitParameterGroup(out, op, true);
    if (op.hasQuery())
        emitParameterGroup(out, op, false);
    const QString headers = partType(QStringLiteral("headers"));
    // The default accept list calls `allCases()`, which therefore has to be declared above this
    // struct.
    out << "struct " << headers << "\n{\n    QList<" << runtime
        << "AcceptEntry> accept = " << runtime << "defaultAccept(allCases());\n"
        << equality(headers, QStringLiteral("    ")) << "};\n\n";
    if (op.hasBody) {
        emitBody(out, op.body, QStringLiteral("json"), QString(), partType(QStringLiteral("body")));
        out << "\n";
    }
    out << "struct Input\n{\n";
    // Aliases such as `using Path = InputPath;` come first, so that the members can be written as
    // `Path path;`.
    for (const QString& part : inputParts(op))
        out << "    using " << upperFirst(part) << " = " << partType(part) << ";\n";
    out << "\n";
    for (const QString& part : inputParts(op))
        out << "    " << upperFirst(part) << " " << part << ";\n";
    out << equality(QStringLiteral("Input"), QStringLiteral("    ")) << "};\n\n";

    // An inline enumeration is made from its raw value exactly (case-sensitive), lists its cases
    // in declaration order, is coded as its raw value and hashes its raw value.
    for (const OperationParameter& parameter : op.parameters) {
        if (parameter.type.kind != OperationType::Kind::inlineEnum)
            continue;
        // `toRaw`, `readValue`, `writeValue` and `qHash` are overloads told apart by their
        // argument types. The AllCases functions take no argument and the FromRaw ones all take
        // the same, and C++ cannot overload on the return type alone, so these carry the enum's
        // name as a prefix.
        const QString type = enumType(parameter);
        const QString prefix = lowerFirst(enumTypeName(parameter));
        out << "QString toRaw(" << type << " value);\n";
        out << "std::optional<" << type << "> " << prefix << "FromRaw(QStringView raw);\n";
        out << "QList<" << type << "> " << prefix << "AllCases();\n";
        out << "void readValue(const QJsonValue &json, " << type << " &out);\n";
        out << "QJsonValue writeValue(" << type << " value);\n";
        out << "size_t qHash(" << type << " value, size_t seed = 0);\n";
    }

    // Each response becomes a struct and one alternative of the variant, in list order, with
    // Undocumented last. Two responses take the indices 0 and 1, and Undocumented takes 2; the
    // hash, the switch and the name table in the source count the same way.
    out << "struct Output\n{\n";
    for (const OperationResponse& response : op.responses) {
        const QString name = upperFirst(response.caseName);
        out << "    struct " << name << "\n    {\n";
        if (!response.content.isEmpty()) {
            emitBody(out, response.type, bodyCase(response.content), QStringLiteral("        "));
            out << "        Body body;\n";
        }
        out << equality(name, QStringLiteral("        ")) << "    };\n";
    }
    out << "    using Undocumented = " << runtime << "Undocumented;\n\n";
    out << "    std::variant<";
    for (const OperationResponse& response : op.responses)
        out << upperFirst(response.caseName) << ", ";
    out << "Undocumented> value;\n\n";
    // Struct and accessor share the case's name and differ in the first letter, as in `const Ok
    // &ok() const;`.
    for (const OperationResponse& response : op.responses)
        out << "    const " << upperFirst(response.caseName) << " &" << response.caseName
            << "() const;\n";
    out << "    const char *caseName() const;\n";
    out << equality(QStringLiteral("Output"), QStringLiteral("    ")) << "};\n\n";

    // The nested payloads are the types that need coding functions declared per operation, apart
    // from the inline enums above.
    for (const auto& [owner, type] : inlinePayloads(op)) {
        const QString path = owner + QStringLiteral("::Body::") + payloadName(type);
        out << "void readValue(const QJsonValue &json, " << path << " &out);\n";
        out << "QJsonValue writeValue(const " << path << " &value);\n";
    }
    // Hashes agree with ==: member by member in declaration order; an output hashes its case
    // first, then the case's value.
    for (const HashedType& type : hashedTypes(op))
        out << "size_t qHash(const " << type.type << " &value, size_t seed = 0);\n";
    out << "size_t qHash(const Output &value, size_t seed = 0);\n\n";

    out << "void buildRequest(const Input &input, " << runtime << "RequestBuilder &request);\n";
    out << "Output readResponse(const " << runtime << "ReceivedResponse &response);\n\n";
    out << "} // namespace " << op.name << "\n\n";
}

// Writes nothing for a type without an inline payload. The generated calls need their
// `VorixAPI::Wire::` qualifier: inside the operation's namespace a plain `readValue` or
// `writeValue` would find the operation's own overloads, which hide those of outer namespaces.
void emitPayloadCoding(QTextStream& out, const OperationType& type, const QString& owner)
{
    if (!hasInlinePayload(type))
        return;
    const QString path = owner + QStringLiteral("::Body::") + payloadName(type);
    out << "void readValue(const QJsonValue &json, " << path << " &out)\n{\n"
        << "    VorixAPI::Wire::readValue(json, out.additionalProperties);\n}\n\n";
    out << "QJsonValue writeValue(const " << path << " &value)\n{\n"
        << "    return VorixAPI::Wire::writeValue(value.additionalProperties);\n}\n\n";
}

// Gives the one statement of `buildRequest` that adds a query parameter. The parser accepts more
// types than a query can carry, so objects, maps, schemas that are no enumeration and lists of
// schemas are refused here, when the source is written.
QString queryCall(const OperationParameter& parameter)
{
    const QString member = QStringLiteral("input.query.") + parameter.name;
    const QString name = cppStringLiteral(parameter.wireName);
    const bool isEnum = parameter.type.kind == OperationType::Kind::inlineEnum
        || (parameter.type.kind == OperationType::Kind::schema
            && parameter.type.schema->kind == Schema::Kind::enumeration);
    // An enumeration, inline or from a schema, is sent as its raw string. The optional form tests
    // the member before dereferencing it and passes nullopt when it is unset. `arg` with two
    // arguments fills the places in one pass, so a "%2" inside the wire name is not taken for a
    // place.
    if (isEnum) {
        if (parameter.required)
            return QStringLiteral("request.addQueryString(%1, toRaw(%2));").arg(name, member);
        return QStringLiteral("request.addQueryString(%1, %2 ? std::optional<QString>(toRaw(*%2)) "
                              ": std::nullopt);")
            .arg(name, member);
    }
    QString method;
    switch (parameter.type.kind) {
    case OperationType::Kind::string:
        method = QStringLiteral("addQueryString");
        break;
    case OperationType::Kind::integer:
        method = QStringLiteral("addQueryInteger");
        break;
    case OperationType::Kind::number:
        method = QStringLiteral("addQueryDouble");
        break;
    case OperationType::Kind::boolean:
        method = QStringLiteral("addQueryBoolean");
        break;
    case OperationType::Kind::dateTime:
        method = QStringLiteral("addQueryDate");
        break;
    case OperationType::Kind::stringList:
        method = QStringLiteral("addQueryStrings");
        break;
    default:
        throw ModelError(parameter.wireName + QStringLiteral(": unsupported query type"));
    }
    // The member is passed as declared: a required one as the plain value, another one as its
    // std::optional, set or not.
    return QStringLiteral("request.%1(%2, %3);").arg(method, name, member);
}

void emitHashes(QTextStream& out, const Operation& op)
{
    for (const HashedType& type : hashedTypes(op)) {
        // The parameter is left unnamed because nothing reads it, and a name would draw an
        // unused-parameter warning. The seed's default stands in the header and may not be
        // repeated in the definition.
        if (type.members.isEmpty()) {
            out << "size_t qHash(const " << type.type
                << " &, size_t seed)\n{\n    return seed;\n}\n\n";
            continue;
        }
        out << "size_t qHash(const " << type.type << " &value, size_t seed)\n{\n"
            << "    Wire::Hasher hasher(seed);\n";
        for (const QString& member : type.members)
            out << "    hasher.add(value." << member << ");\n";
        out << "    return hasher.result();\n}\n\n";
    }
    // Structs without members hash to the bare seed, so the index is what tells two such cases
    // apart, for example 202 and 204 when neither has content.
    out << "size_t qHash(const Output &value, size_t seed)\n{\n"
        << "    Wire::Hasher hasher(seed);\n    hasher.add(qint64(value.value.index()));\n"
        << "    switch (value.value.index()) {\n";
    // `<=` takes in one index past the responses, that of Undocumented: two responses give the
    // cases 0, 1 and 2. `get_if` cannot be null inside a case, since the switch has just matched
    // that index.
    for (qsizetype i = 0; i <= op.responses.size(); ++i)
        out << "    case " << i << ":\n        hasher.add(*std::get_if<" << i
            << ">(&value.value));\n        break;\n";
    out << "    }\n    return hasher.result();\n}\n\n";
}

// Defines what `emitOperationDeclarations` declares, so the two have to change together. The text
// sits in the operation's own namespace, which lets several operations share one source although
// each has a `buildRequest` and a `readResponse`.
void emitOperationDefinitions(QTextStream& out, const Operation& op)
{
    out << "// " << op.id << "\n";
    out << "namespace Operations::" << op.name << " {\n\n";
    // Holds one entry per response, such as `{200, Vorix::OpenAPI::ContentKind::json}`. The
    // unnamed namespace keeps the table local to the source, and it has to stand above the
    // descriptor that refers to it.
    out << "namespace {\nconstexpr " << runtime << "ResponseDescriptor responses[] = {";
    for (qsizetype i = 0; i < op.responses.size(); ++i)
        out << (i ? ", " : "") << "{" << op.responses.at(i).status << ", "
            << contentKind(op.responses.at(i).content) << "}";
    out << "};\n} // namespace\n\n";
    // A const object at namespace scope has internal linkage unless it was declared extern before.
    // The operation's header does that, so the source must include this header or other sources
    // could not link to the descriptor.
    out << "const " << runtime << "OperationDescriptor descriptor{id, "
        << cppStringLiteral(op.method) << ", " << cppStringLiteral(op.pathTemplate)
        << ", responses};\n\n";

    if (op.hasBody)
        emitPayloadCoding(out, op.body, QStringLiteral("Input"));
    for (const OperationResponse& response : op.responses)
        emitPayloadCoding(
            out, response.type, QStringLiteral("Output::") + upperFirst(response.caseName));

    for (const OperationParameter& parameter : op.parameters) {
        if (parameter.type.kind != OperationType::Kind::inlineEnum)
            continue;
        const QString type = enumType(parameter);
        // The generated switch has no default, so a compiler can warn about a case left out. The
        // return below it covers a value cast from outside the enumeration and gives a null
        // string.
        out << "QString toRaw(" << type << " value)\n{\n    switch (value) {\n";
        for (const QString& value : parameter.type.enumValues)
            out << "    case " << type << "::" << Naming::caseName(value) << ":\n        return "
                << "QStringLiteral(" << cppStringLiteral(value) << ");\n";
        out << "    }\n    return QString();\n}\n\n";
        // The generated function is a chain of exact comparisons in document order. An unknown
        // string gives nullopt and leaves the decision to the caller.
        out << "std::optional<" << type << "> " << lowerFirst(enumTypeName(parameter))
            << "FromRaw(QStringView raw)\n{\n";
        for (const QString& value : parameter.type.enumValues)
            out << "    if (raw == QLatin1StringView(" << cppStringLiteral(value) << "))\n"
                << "        return " << type << "::" << Naming::caseName(value) << ";\n";
        out << "    return std::nullopt;\n}\n\n";
        out << "QList<" << type << "> " << lowerFirst(enumTypeName(parameter))
            << "AllCases()\n{\n    return {";
        for (qsizetype i = 0; i < parameter.type.enumValues.size(); ++i)
            out << (i ? ", " : "") << type
                << "::" << Naming::caseName(parameter.type.enumValues.at(i));
        out << "};\n}\n\n";
        // Decoding reads a string first and then looks up its case. For an unknown raw value `out`
        // is not assigned, and the enum's name and the raw text go to `Wire::failUnknownCase`.
        out << "void readValue(const QJsonValue &json, " << type << " &out)\n{\n"
            << "    QString raw;\n    Wire::readValue(json, raw);\n"
            << "    if (const auto value = " << lowerFirst(enumTypeName(parameter))
            << "FromRaw(raw))\n        out = *value;\n"
            << "    else\n        Wire::failUnknownCase("
            << cppStringLiteral(enumTypeName(parameter)) << ", raw);\n}\n\n";
        out << "QJsonValue writeValue(" << type << " value)\n{\n    return toRaw(value);\n}\n\n";
        // Hashing the raw string keeps the result independent of the order in which the document
        // lists the cases.
        out << "size_t qHash(" << type << " value, size_t seed)\n{\n"
            << "    return ::qHash(toRaw(value), seed);\n}\n\n";
    }
    // Comes after the enum functions and payload coding; the hashes of the structs feed on members
    // whose types may be those enums.
    emitHashes(out, op);

    out << "void buildRequest(const Input &input, " << runtime << "RequestBuilder &request)\n{\n";
    // `addPathParameter` gets no name, so values meet the template's holes by position. The parser
    // has put the path parameters in hole order, and this loop must not change it.
    for (const OperationParameter& parameter : op.parameters) {
        if (!parameter.inPath)
            continue;
        const QString member = QStringLiteral("input.path.") + parameter.name;
        // A plain string goes in as it is; an enumeration, inline or from a schema, supplies its
        // text through `toRaw`.
        if (parameter.type.kind == OperationType::Kind::string)
            out << "    request.addPathParameter(" << member << ");\n";
        else
            out << "    request.addPathParameter(toRaw(" << member << "));\n";
    }
    for (const OperationParameter& parameter : op.parameters) {
        if (!parameter.inPath)
            out << "    " << queryCall(parameter) << "\n";
    }
    out << "    request.setAccept(input.headers.accept);\n";
    if (op.hasBody)
        out << "    request.setJsonBody(VorixAPI::Components::Schemas::encode(input.body.json));\n";
    out << "}\n\n";

    out << "Output readResponse(const " << runtime << "ReceivedResponse &response)\n{\n";
    // `responseIndex` is matched against positions in the `responses` table, which is written from
    // this same list. An index without a case falls to the default and gives an Undocumented
    // output.
    out << "    switch (response.responseIndex) {\n";
    for (qsizetype i = 0; i < op.responses.size(); ++i) {
        const OperationResponse& response = op.responses.at(i);
        const QString name = upperFirst(response.caseName);
        // The braces give each case its own scope, since they all declare a variable called
        // `value`, each of another type.
        out << "    case " << i << ": {\n        Output::" << name << " value;\n";
        // A stream is passed on as it came, under the member named after its content type. JSON is
        // decoded to the type the member was declared with, which `decltype` picks up without
        // spelling it again. A response without content returns its empty struct.
        if (response.type.kind == OperationType::Kind::stream)
            out << "        value.body." << bodyCase(response.content) << " = response.body;\n";
        else if (!response.content.isEmpty())
            out << "        value.body.json = VorixAPI::Components::Schemas::decode<"
                << "decltype(value.body.json)>(response.json);\n";
        out << "        return Output{std::move(value)};\n    }\n";
    }
    out << "    default:\n        return Output{response.undocumented()};\n    }\n}\n\n";

    // The accessor returns a reference into the Output, so the caller must keep that Output alive.
    // When another case is held it calls a function that must not return, because no return
    // statement follows. The last argument is null unless the response was undocumented.
    for (const OperationResponse& response : op.responses) {
        const QString name = upperFirst(response.caseName);
        out << "const Output::" << name << " &Output::" << response.caseName << "() const\n{\n"
            << "    if (const auto *found = std::get_if<" << name << ">(&value))\n"
            << "        return *found;\n"
            << "    " << runtime << "throwUnexpectedResponseStatus(\"" << response.caseName
            << "\", caseName(), std::get_if<Undocumented>(&value));\n}\n\n";
    }
    // Indexed by the variant's index, hence written in response order with "undocumented" at the
    // end. For responses 200 and 422 the table is "ok", "unprocessableContent", "undocumented".
    out << "const char *Output::caseName() const\n{\n    static const char *const names[] = {";
    for (const OperationResponse& response : op.responses)
        out << "\"" << response.caseName << "\", ";
    out << "\"undocumented\"};\n    return names[value.index()];\n}\n\n";
    out << "} // namespace Operations::" << op.name << "\n\n";
}

// Goes into Operations.h and into the first source, which defines the function without including
// that header. Writing both from here keeps the two declarations the same.
void emitAllDescriptorsDeclaration(QTextStream& out)
{
    out << "// Every operation's descriptor, in document order.\n"
        << "std::span<const " << runtime << "OperationDescriptor *const> allDescriptors();\n\n";
}

// A generated header: the banner, a comment saying what it holds, `#pragma once`, then what
// `body` writes.
QString headerFile(const QString& about, const std::function<void(QTextStream&)>& body)
{
    QString text;
    QTextStream out(&text);
    out << generatedBanner() << "//\n";
    // A line break ends a `//` comment, so each line of `about` gets its own; otherwise its second
    // line would be compiled as code.
    for (const QString& line : about.split(u'\n'))
        out << "// " << line << "\n";
    out << "\n#pragma once\n\n";
    body(out);
    out.flush();
    return text;
}

// Serves the declaration, with an empty qualifier, and the definition, with "APIProtocol::", so
// the two signatures cannot drift apart. An operation GetAgent with a path and no query or body
// gives `getAgent(Operations::GetAgent::InputPath path, Operations::GetAgent::InputHeaders
// headers)`. The caller adds the semicolon or the function body.
QString conveniencePrototype(const Operation& op, const QString& qualifier)
{
    QStringList arguments;
    for (const QString& part : inputParts(op))
        arguments.append(QStringLiteral("Operations::") + op.name + QStringLiteral("::")
            + partType(part) + u' ' + part);
    return QStringLiteral("QCoro::Task<") + outputType(op) + QStringLiteral("> ") + qualifier
        + lowerFirst(op.name) + u'(' + arguments.join(QStringLiteral(", ")) + u')';
}

} // namespace

bool Operation::hasPath() const
{
    return std::any_of(
        parameters.begin(), parameters.end(), [](const auto& p) { return p.inPath; });
}

bool Operation::hasQuery() const
{
    // What is not in the path is in the query, because the parser refuses other locations.
    return std::any_of(
        parameters.begin(), parameters.end(), [](const auto& p) { return !p.inPath; });
}

// Parses all operations up front, so an error in the document's paths, parameters or responses
// surfaces before a file is written. `chunks` is the number of sources and has to be positive for
// `source`, which divides by it.
OperationEmitter::OperationEmitter(const ApiModel& model, const QJsonObject& document, int chunks)
    : m_chunks(chunks)
{
    const Parser parser(model);
    const QJsonObject paths = document.value(QLatin1StringView("paths")).toObject();
    // Another key of a path item, even a shared "parameters" list, is refused instead of being
    // skipped. The comparison is case-sensitive, so methods have to be in lower case.
    static const QStringList methods { QStringLiteral("get"), QStringLiteral("put"),
        QStringLiteral("post"), QStringLiteral("delete"), QStringLiteral("patch") };
    for (auto it = paths.constBegin(); it != paths.constEnd(); ++it) {
        const QJsonObject item = it.value().toObject();
        for (auto method = item.constBegin(); method != item.constEnd(); ++method) {
            if (!methods.contains(method.key()))
                throw ModelError(it.key() + QStringLiteral(": unsupported method ") + method.key());
            m_operations.append(
                parser.operation(it.key(), method.key(), method.value().toObject()));
        }
    }
    // A QJsonObject does not keep the order of the document's keys, so `x-order` restores it.
    std::sort(m_operations.begin(), m_operations.end(),
        [](const auto& a, const auto& b) { return a.order < b.order; });
    // Equal orders would leave the outcome of the sort open, and equal names would give two
    // operations the same namespace and header. Different identifiers can meet in one name:
    // "get_a_b" and "get_a__b" both become "GetAB".
    QSet<int> orders;
    QSet<QString> names;
    for (const Operation& op : m_operations) {
        if (orders.contains(op.order) || names.contains(op.name))
            throw ModelError(op.id + QStringLiteral(": duplicate x-order or name"));
        orders.insert(op.order);
        names.insert(op.name);
    }
}

// Chunks count from zero and files from one, padded to two digits: chunk 0 is "Operations01.cpp"
// and chunk 11 is "Operations12.cpp".
QString OperationEmitter::sourceName(int chunk)
{
    return QStringLiteral("Operations%1.cpp").arg(chunk + 1, 2, 10, QLatin1Char('0'));
}

// Gives both the path a header is written to and the one the include lines use, so the two agree.
QString OperationEmitter::operationHeaderName(const QString& name)
{
    return QStringLiteral("Operations/") + name + QStringLiteral(".h");
}

QString OperationEmitter::operationHeader(const Operation& op) const
{
    return headerFile(op.id
            + QStringLiteral(": its identifier, input, output, request builder and "
                             "response reader."),
        [&](QTextStream& out) {
            out << "#include \"API/Generated/OperationRuntime.h\"\n"
                << "#include \"API/Generated/Schemas.h\"\n\n"
                << "#include <QDateTime>\n#include <QJsonObject>\n#include <QJsonValue>\n"
                << "#include <QList>\n#include <QMap>\n#include <QString>\n\n"
                << "#include <memory>\n#include <optional>\n#include <variant>\n\n"
                << "namespace VorixAPI::Operations {\n\n";
            emitOperationDeclarations(out, op);
            out << "} // namespace VorixAPI::Operations\n";
        });
}

QString OperationEmitter::header() const
{
    return headerFile(QStringLiteral("Every backend operation, in the order of the API document. A "
                                     "source that\ncalls a few operations includes their own "
                                     "headers (Operations/<Name>.h)."),
        [&](QTextStream& out) {
            // The loop pulls in the operations' headers one by one, so this header is the costly
            // way to reach a single operation.
            for (const Operation& op : m_operations)
                out << "#include \"API/Generated/" << operationHeaderName(op.name) << "\"\n";
            out << "\n#include \"API/Generated/OperationDescriptor.h\"\n\n#include <span>\n\n"
                << "namespace VorixAPI::Operations {\n\n";
            emitAllDescriptorsDeclaration(out);
            out << "} // namespace VorixAPI::Operations\n";
        });
}

QString OperationEmitter::clientHeader() const
{
    return headerFile(
        QStringLiteral("The client with every operation's types."), [](QTextStream& out) {
            out << "#include \"API/Generated/ClientInterface.h\"\n"
                << "#include \"API/Generated/Operations.h\"\n";
        });
}

QString OperationEmitter::clientInterfaceHeader() const
{
    return headerFile(
        QStringLiteral("The client's declaration. It names each operation's input and output "
                       "without their\ndefinitions: a caller includes the headers of the "
                       "operations it calls (Operations/<Name>.h),\nor Client.h for all of them."),
        [&](QTextStream& out) { emitClientInterface(out); });
}

void OperationEmitter::emitClientInterface(QTextStream& out) const
{
    out << "#include \"API/Generated/OperationRuntime.h\"\n\n"
        << "#include <QCoroTask>\n\n#include <memory>\n\n"
        << "namespace VorixAPI {\n\nnamespace Operations {\n";
    // A function declaration may take and return incomplete types, so forward declarations are
    // enough for the classes below. The full types are needed where such a function is defined or
    // called.
    for (const Operation& op : m_operations) {
        out << "namespace " << op.name << " {\nstruct Input;\nstruct Output;\n";
        for (const QString& part : inputParts(op))
            out << "struct " << partType(part) << ";\n";
        out << "} // namespace " << op.name << "\n";
    }
    out << "} // namespace Operations\n\n"
        << "// The generated API: one requirement per operation, in document order, and for each "
           "a\n"
        << "// convenience method that takes the parts of the input separately.\n"
        << "class APIProtocol\n{\npublic:\n    virtual ~APIProtocol();\n\n";
    // Both functions share a name. The virtual one takes a whole Input and is left to the
    // implementing class; the other takes the parts and is defined once, in the base.
    for (const Operation& op : m_operations) {
        out << "    // " << op.id << "\n";
        out << "    virtual QCoro::Task<" << outputType(op) << "> " << lowerFirst(op.name) << "("
            << inputType(op) << " input) = 0;\n";
        out << "    " << conveniencePrototype(op, QString()) << ";\n";
    }
    out << "};\n\n"
        << "// The backend API over the operation runtime: a value holding the server URL, the "
           "body\n"
        << "// configuration, the transport and the middlewares. Copies share the transport.\n"
        << "class Client : public APIProtocol\n{\npublic:\n"
        << "    Client(QUrl serverURL, " << runtime << "Configuration configuration,\n"
        << "           std::shared_ptr<" << runtime << "ClientTransport> transport,\n"
        << "           QList<std::shared_ptr<" << runtime << "ClientMiddleware>> middlewares);\n\n"
        << "    // A copy whose calls stop (with a cancellation) once `token` fires.\n"
        << "    Client withCancelToken(Vorix::CancelToken token) const;\n"
        << "    const " << runtime << "OperationRuntime &runtime() const { return m_client; }\n\n";
    for (const Operation& op : m_operations) {
        // An override hides the base's other functions of the same name, so without the
        // using-declaration the convenience overload could not be called on a Client.
        out << "    using APIProtocol::" << lowerFirst(op.name) << ";\n";
        out << "    QCoro::Task<" << outputType(op) << "> " << lowerFirst(op.name) << "("
            << inputType(op) << " input) override;\n";
    }
    // The private constructor wraps a runtime that is already set up; `withCancelToken` makes its
    // copy through it.
    out << "\nprivate:\n    explicit Client(" << runtime << "OperationRuntime client);\n\n    "
        << runtime << "OperationRuntime m_client;\n};\n\n} // namespace VorixAPI\n";
}

// Renders one of the `m_chunks` sources. Chunk 0 also holds what may be defined only once in the
// program: the interface's destructor, the client's constructors and `withCancelToken`, and the
// list of descriptors.
QString OperationEmitter::source(int chunk) const
{
    QString text;
    QTextStream out(&text);
    const qsizetype count = m_operations.size();
    // Multiplying before dividing spreads the remainder: 10 operations in 3 chunks give the ranges
    // 0 to 3, 3 to 6 and 6 to 10, end excluded. One chunk's end is the next one's begin, so no
    // operation is lost or doubled. With more chunks than operations some ranges are empty.
    const qsizetype begin = count * chunk / m_chunks;
    const qsizetype end = count * (chunk + 1) / m_chunks;
    // Only the headers of this source's operations: the others' would cost each source the
    // parsing of all of them.
    out << generatedBanner() << "\n#include \"API/Generated/ClientInterface.h\"\n";
    for (qsizetype i = begin; i < end; ++i)
        out << "#include \"API/Generated/" << operationHeaderName(m_operations.at(i).name)
            << "\"\n";
    out << "\n#include \"API/Generated/WireCoding.h\"\n"
        << "#include \"API/Generated/WireHasher.h\"\n\n";
    // Needed for the declaration of `allDescriptors()`, which the first source repeats.
    if (chunk == 0)
        out << "#include <span>\n\n";
    out << "namespace VorixAPI {\n\n";
    if (chunk == 0) {
        out << "namespace Operations {\n\n";
        emitAllDescriptorsDeclaration(out);
        // This source includes the headers of its own chunk alone, yet the list below takes the
        // address of each descriptor, so they are all declared here. For operations of this chunk
        // that repeats the header's extern declaration, which C++ allows.
        for (const Operation& op : m_operations)
            out << "namespace " << op.name << " {\nextern const " << runtime
                << "OperationDescriptor descriptor;\n}\n";
        out << "\n} // namespace Operations\n\n";
        out << "APIProtocol::~APIProtocol() = default;\n\n"
            << "Client::Client(QUrl serverURL, " << runtime << "Configuration configuration,\n"
            << "               std::shared_ptr<" << runtime << "ClientTransport> transport,\n"
            << "               QList<std::shared_ptr<" << runtime
            << "ClientMiddleware>> middlewares)\n"
            << "    : m_client(std::move(serverURL), configuration, std::move(transport),\n"
            << "               std::move(middlewares))\n{\n}\n\n"
            << "Client::Client(" << runtime << "OperationRuntime client)\n"
            << "    : m_client(std::move(client))\n{\n}\n\n"
            << "Client Client::withCancelToken(Vorix::CancelToken token) const\n{\n"
            << "    return Client(m_client.withCancelToken(std::move(token)));\n}\n\n";
        // The array is static, so the returned span stays valid after the call. Its entries follow
        // the sorted list and thus `x-order`.
        out << "std::span<const " << runtime
            << "OperationDescriptor *const> Operations::allDescriptors()\n{\n"
            << "    static const " << runtime << "OperationDescriptor *const descriptors[] = {\n";
        for (const Operation& op : m_operations)
            out << "        &Operations::" << op.name << "::descriptor,\n";
        out << "    };\n    return descriptors;\n}\n\n";
    }
    // The generated client method hands the runtime two callbacks that capture `input` and
    // `output` by reference. Both live in the coroutine's frame, so the callbacks must not be used
    // after the task has ended. The final `*output` is not tested, so it relies on `read` having
    // run whenever the awaited call finishes without throwing.
    for (qsizetype i = begin; i < end; ++i) {
        const Operation& op = m_operations.at(i);
        emitOperationDefinitions(out, op);
        const QString name = QStringLiteral("Operations::") + op.name;
        QStringList parts;
        // The braces fill Input's members by position, in the order of `inputParts`. The parts
        // arrive by value and are moved on, which saves a second copy.
        for (const QString& part : inputParts(op))
            parts.append(QStringLiteral("std::move(") + part + u')');
        // The convenience method is no coroutine itself. It returns the task of the virtual
        // overload, chosen because the argument is an Input, and so works with whatever class
        // implements APIProtocol.
        out << conveniencePrototype(op, QStringLiteral("APIProtocol::")) << "\n{\n    return "
            << lowerFirst(op.name) << "(" << inputType(op) << "{"
            << parts.join(QStringLiteral(", ")) << "});\n}\n\n";
        // The runtime call is bound to a local before it is awaited: g++ 12 may destroy the
        // temporaries of a co_await expression twice when the awaited call throws. The output is
        // emplaced, never assigned: assigning one would instantiate the assignment of every case
        // and schema it holds, which no caller needs.
        out << "QCoro::Task<" << outputType(op) << "> Client::" << lowerFirst(op.name) << "("
            << inputType(op) << " input)\n{\n"
            << "    std::optional<" << outputType(op) << "> output;\n"
            << "    const " << runtime << "OperationRuntime::Build build = [&input](" << runtime
            << "RequestBuilder &request) {\n        " << name
            << "::buildRequest(input, request);\n    };\n"
            << "    const " << runtime << "OperationRuntime::Read read = [&output](const "
            << runtime << "ReceivedResponse &response) {\n"
            << "        output.emplace(" << name << "::readResponse(response));\n    };\n"
            << "    QCoro::Task<void> call = m_client.send(" << name
            << "::descriptor, build, read);\n"
            << "    co_await std::move(call);\n"
            << "    co_return std::move(*output);\n}\n\n";
    }
    out << "} // namespace VorixAPI\n";
    return text;
}

// Renders and hands over one file at a time: a header per operation, the three shared headers,
// then the sources. "Operations.h" and "ClientInterface.h" also stand as literals in the include
// lines written above, so renaming either means changing those too.
void OperationEmitter::writeTo(OutputFiles& files) const
{
    for (const Operation& op : m_operations)
        files.write(operationHeaderName(op.name), operationHeader(op));
    files.write(QStringLiteral("Operations.h"), header());
    files.write(QStringLiteral("ClientInterface.h"), clientInterfaceHeader());
    files.write(QStringLiteral("Client.h"), clientHeader());
    for (int chunk = 0; chunk < m_chunks; ++chunk)
        files.write(sourceName(chunk), source(chunk));
}

} // namespace Apigen
