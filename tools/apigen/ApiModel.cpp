/*
 * Reads the component schemas of an OpenAPI 3.1 document into a tree of Schema objects and puts
 * them in an order fit for definition. ApiModel::load checks the version, lets Loader create a
 * shell per component and then fill it, and runs definitionOrder once so that components depending
 * on each other in a ring are refused at load time. The model owns the components and each schema
 * owns its inline types, while references and parent links are plain pointers into that tree, so
 * it must outlive them. Input the loader cannot express ends in a ModelError.
 */
#include "ApiModel.h"

#include "Naming.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <functional>

namespace Apigen {

ModelError::ModelError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// Climbs the parent links, so a type Mode nested in Settings gives "Settings::Mode". It uses the
// C++ names; wireName joins its parts with a dot instead.
QString Schema::cppPath() const
{
    return parent ? parent->cppPath() + QStringLiteral("::") + name : name;
}

// Looks at the schema's direct members alone. A password inside an array element, a nested type or
// a referenced schema does not make this one report true.
bool Schema::hasSecrets() const
{
    for (const Member& member : members) {
        if (member.type.secret)
            return true;
    }
    return false;
}

namespace {

// References are accepted just in this form, so they always point at a component of the same
// document.
const QString refPrefix = QStringLiteral("#/components/schemas/");

// Works in two passes because a component may refer to one that comes later. Pointers to the
// shells are handed out before their contents are known.
class Loader
{
public:
    explicit Loader(const QJsonObject& schemas)
        : m_json(schemas)
    {
    }

    std::vector<std::unique_ptr<Schema>> load()
    {
        std::vector<std::unique_ptr<Schema>> result;
        // Shells first, so references resolve in any order.
        for (auto it = m_json.constBegin(); it != m_json.constEnd(); ++it) {
            auto schema = std::make_unique<Schema>();
            schema->wireName = it.key();
            const QJsonObject json = it.value().toObject();
            // An explicit x-cpp-name is taken as written, without the escaping that the
            // component's key goes through.
            schema->name = json.contains(QLatin1StringView("x-cpp-name"))
                ? json.value(QLatin1StringView("x-cpp-name")).toString()
                : Naming::escaped(it.key());
            // The dot is reserved for the wire names of nested types: a component "A.B" would read
            // the same as type B nested in A.
            if (it.key().contains(u'.'))
                throw ModelError(
                    QStringLiteral("%1: nested types are written inline, not as components")
                        .arg(it.key()));
            // The map keeps a raw pointer. It stays valid when the unique_ptr moves and the vector
            // grows, because the Schema itself does not move.
            m_byName.insert(it.key(), schema.get());
            result.push_back(std::move(schema));
        }
        // By now m_byName holds the full set of components, so an unknown reference found here is
        // a real error and not a matter of order.
        for (auto& schema : result)
            fill(*schema, m_json.value(schema->wireName).toObject());
        return result;
    }

private:
    // The wire name in front tells where the error sits, also for inline types, where it reads
    // "Owner.Nested: ...".
    [[noreturn]] void fail(const Schema& schema, const QString& what)
    {
        throw ModelError(schema.wireName + QStringLiteral(": ") + what);
    }

    // Fills components and inline types alike. The first matching branch decides the kind, so the
    // order counts: x-kind, enum and anyOf are tested before the plain object type.
    void fill(Schema& schema, const QJsonObject& json)
    {
        const QString type = json.value(QLatin1StringView("type")).toString();
        const QJsonValue extra = json.value(QLatin1StringView("additionalProperties"));
        if (json.value(QLatin1StringView("x-kind")).toString() == QLatin1StringView("empty")) {
            schema.kind = Schema::Kind::empty;
            if (json.contains(QLatin1StringView("properties")))
                fail(schema, QStringLiteral("an empty record declares no properties"));
        } else if (json.contains(QLatin1StringView("enum"))) {
            schema.kind = Schema::Kind::enumeration;
            if (type != QLatin1StringView("string"))
                fail(schema, QStringLiteral("only string enumerations are supported"));
            // Different wire values can turn into the same case name, which would not compile as
            // an enumeration. A value listed twice is refused by the same test.
            QSet<QString> seen;
            for (const QJsonValue& value : json.value(QLatin1StringView("enum")).toArray()) {
                if (!value.isString())
                    fail(schema, QStringLiteral("enumeration values must be strings"));
                const QString caseName = Naming::caseName(value.toString());
                if (seen.contains(caseName))
                    fail(schema, QStringLiteral("two values give the case %1").arg(caseName));
                seen.insert(caseName);
                schema.rawValues.append(value.toString());
                schema.caseNames.append(caseName);
            }
            // An enum that is not an array is read as an empty one, so it is refused here too.
            if (schema.rawValues.isEmpty())
                fail(schema, QStringLiteral("an enumeration needs values"));
        } else if (json.contains(QLatin1StringView("anyOf"))) {
            schema.kind = Schema::Kind::alternatives;
            const QJsonArray alternatives = json.value(QLatin1StringView("anyOf")).toArray();
            for (qsizetype i = 0; i < alternatives.size(); ++i) {
                // Alternatives have no name of their own, so they are numbered from 1: the first
                // passes "value1" as the base for naming its inline type.
                TypeRef ref = resolve(
                    schema, QStringLiteral("value%1").arg(i + 1), alternatives.at(i).toObject());
                // Both kinds cover more than one sort of JSON value, so they are refused here
                // although resolve() accepts them for members.
                if (ref.kind == TypeRef::Kind::any || ref.kind == TypeRef::Kind::optionalString)
                    fail(schema, QStringLiteral("an alternative must have one kind"));
                schema.alternatives.append(ref);
            }
            if (schema.alternatives.isEmpty())
                fail(schema, QStringLiteral("anyOf needs alternatives"));
        } else if (type == QLatin1StringView("object")) {
            if (json.contains(QLatin1StringView("properties"))) {
                // Only a literal true makes the object mixed; with additionalProperties false or
                // absent it is a record.
                schema.kind
                    = extra.isBool() && extra.toBool() ? Schema::Kind::mixed : Schema::Kind::record;
                if (extra.isObject())
                    fail(schema, QStringLiteral("typed extra properties beside declared ones"));
                readMembers(schema, json);
            } else if (extra.isObject()) {
                // For example, additionalProperties {"type": "integer"} without properties gives a
                // map whose mapValue is an integer.
                schema.kind = Schema::Kind::map;
                schema.mapValue
                    = resolve(schema, QStringLiteral("additionalProperties"), extra.toObject());
            } else {
                // A bare object, or one with additionalProperties: true, is free-form.
                schema.kind = Schema::Kind::freeForm;
            }
        } else {
            // A component that is a bare string, number or array ends here, as does one without a
            // type, which shows as ''.
            fail(schema, QStringLiteral("cannot read a schema of type '%1'").arg(type));
        }
    }

    void readMembers(Schema& schema, const QJsonObject& json)
    {
        const QJsonObject properties = json.value(QLatin1StringView("properties")).toObject();
        QSet<QString> required;
        for (const QJsonValue& key : json.value(QLatin1StringView("required")).toArray())
            required.insert(key.toString());
        // Checked before the members are read, because a misspelt required key would otherwise go
        // unnoticed and leave its property optional. as_const keeps the loop from detaching the
        // set.
        for (const QString& key : std::as_const(required)) {
            if (!properties.contains(key))
                fail(schema, QStringLiteral("required key '%1' is not a property").arg(key));
        }
        // Tracks the C++ names, not the keys: two distinct keys may give one member name, and the
        // struct could not declare both.
        QSet<QString> names;
        // QJsonObject keeps its keys sorted, which is the declaration order.
        for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
            Member member;
            member.key = it.key();
            member.name = Naming::memberName(it.key());
            if (names.contains(member.name))
                fail(schema, QStringLiteral("two keys give the member %1").arg(member.name));
            names.insert(member.name);
            member.required = required.contains(it.key());
            // May add a nested type to schema when the property is written inline; otherwise it
            // just describes or points to a type.
            member.type = resolve(schema, member.name, it.value().toObject());
            schema.members.append(member);
        }
    }

    // The type of a member (or array element, map value, alternative); an inline object or
    // enumeration becomes a type nested in `owner`, named after the member.
    TypeRef resolve(Schema& owner, const QString& memberName, const QJsonObject& json)
    {
        return resolveNamed(owner, Naming::nestedTypeName(memberName), json);
    }

    // Takes the finished type name, so that array elements can pass a name already derived from
    // their member. The tests run from the most specific form to the scalar types, and the name
    // goes unused unless an inline type is found.
    TypeRef resolveNamed(Schema& owner, const QString& nestedName, const QJsonObject& json)
    {
        TypeRef ref;
        // A reference wins over whatever stands beside it in the same object. The target may still
        // be an empty shell, so its pointer can be stored here but its contents must not be read.
        if (json.contains(QLatin1StringView("$ref"))) {
            const QString target = json.value(QLatin1StringView("$ref")).toString();
            if (!target.startsWith(refPrefix) || !m_byName.contains(target.mid(refPrefix.size())))
                fail(owner, QStringLiteral("unknown reference %1").arg(target));
            ref.kind = TypeRef::Kind::schema;
            ref.schema = m_byName.value(target.mid(refPrefix.size()));
            return ref;
        }
        // A schema without keywords accepts every value. An array without items also gets here,
        // because the missing value reads as an empty object, and so has elements of kind any.
        if (json.isEmpty()) {
            ref.kind = TypeRef::Kind::any;
            return ref;
        }
        const QJsonValue typeValue = json.value(QLatin1StringView("type"));
        if (typeValue.isArray()) {
            const QJsonArray types = typeValue.toArray();
            // Size and membership are tested rather than positions, so ["null", "string"] works as
            // well.
            if (types.size() == 2 && types.contains(QStringLiteral("string"))
                && types.contains(QStringLiteral("null"))) {
                ref.kind = TypeRef::Kind::optionalString;
                return ref;
            }
            fail(owner, QStringLiteral("only [string, null] is supported as a type list"));
        }
        const QString type = typeValue.toString();
        const QString format = json.value(QLatin1StringView("format")).toString();
        // An enum or anyOf counts as inline even without a type; fill() then decides whether it is
        // valid.
        const bool inlineType = json.contains(QLatin1StringView("enum"))
            || json.contains(QLatin1StringView("anyOf")) || type == QLatin1StringView("object");
        if (inlineType) {
            auto nested = std::make_unique<Schema>();
            nested->name = nestedName;
            nested->parent = &owner;
            nested->wireName = owner.wireName + u'.' + nestedName;
            // Nested types become C++ types in the scope of one owner, so their names must differ
            // there. The same name under another owner is fine.
            for (const auto& sibling : owner.nested) {
                if (sibling->name == nestedName)
                    fail(owner, QStringLiteral("two nested types named %1").arg(nestedName));
            }
            // Taken before the move, which leaves nested null. The type joins its owner before it
            // is filled, and fill() goes on to add deeper types to it in turn.
            Schema* raw = nested.get();
            owner.nested.push_back(std::move(nested));
            fill(*raw, json);
            ref.kind = TypeRef::Kind::schema;
            ref.schema = raw;
            return ref;
        }
        if (type == QLatin1StringView("string")) {
            if (format == QLatin1StringView("date-time"))
                ref.kind = TypeRef::Kind::dateTime;
            else
                ref.kind = TypeRef::Kind::string;
            // The password format marks a string as secret without changing its kind; hasSecrets()
            // reads this flag.
            ref.secret = format == QLatin1StringView("password");
        } else if (type == QLatin1StringView("integer")) {
            ref.kind = TypeRef::Kind::integer;
        } else if (type == QLatin1StringView("number")) {
            ref.kind = TypeRef::Kind::number;
        } else if (type == QLatin1StringView("boolean")) {
            ref.kind = TypeRef::Kind::boolean;
        } else if (type == QLatin1StringView("array")) {
            ref.kind = TypeRef::Kind::array;
            // An inline element type gets the array's type name with Payload added, and an array
            // of arrays adds it twice: Rows, RowsPayload, RowsPayloadPayload.
            ref.element = std::make_shared<TypeRef>(
                resolveNamed(owner, nestedName + QStringLiteral("Payload"),
                    json.value(QLatin1StringView("items")).toObject()));
        } else {
            fail(owner, QStringLiteral("cannot read a member of type '%1'").arg(type));
        }
        return ref;
    }

    QJsonObject m_json;
    // Holds components by their wire name. Inline types are not entered, so a reference cannot
    // reach them.
    QHash<QString, Schema*> m_byName;
};

// Declared ahead because the two overloads call each other.
void collectDependencies(const TypeRef& ref, QList<Schema*>& out);

// Gathers what the definition of this schema needs, from its members, its map value and its
// alternatives.
void collectDependencies(const Schema& schema, QList<Schema*>& out)
{
    for (const Member& member : schema.members)
        collectDependencies(member.type, out);
    collectDependencies(schema.mapValue, out);
    for (const TypeRef& alternative : schema.alternatives)
        collectDependencies(alternative, out);
}

void collectDependencies(const TypeRef& ref, QList<Schema*>& out)
{
    if (ref.kind == TypeRef::Kind::array && ref.element) {
        collectDependencies(*ref.element, out);
    } else if (ref.kind == TypeRef::Kind::schema) {
        // A component is noted but not entered, since its own needs are settled when
        // definitionOrder visits it. An inline type is defined as part of its owner, so whatever
        // it needs counts as a need of the owner.
        if (ref.schema->isTopLevel()) {
            // Keeps the list free of duplicates and in the order of first use.
            if (!out.contains(ref.schema))
                out.append(ref.schema);
        } else {
            collectDependencies(*ref.schema, out);
        }
    }
}

} // namespace

ApiModel ApiModel::load(const QJsonObject& document)
{
    // Compares the start of the string, so "3.1.0" passes and "3.0.3" does not. A missing version
    // reads as empty and is refused as well.
    if (!document.value(QLatin1StringView("openapi"))
             .toString()
             .startsWith(QLatin1StringView("3.1")))
        throw ModelError(QStringLiteral("the document is not OpenAPI 3.1"));
    // If components or schemas is missing, the chain yields an empty object and the model simply
    // has no schemas.
    const QJsonObject schemas = document.value(QLatin1StringView("components"))
                                    .toObject()
                                    .value(QLatin1StringView("schemas"))
                                    .toObject();
    ApiModel model;
    model.m_schemas = Loader(schemas).load();
    model.definitionOrder(); // refuses cycles early
    return model;
}

QList<Schema*> ApiModel::dependencies(const Schema& schema)
{
    QList<Schema*> out;
    collectDependencies(schema, out);
    // An inline type may point back to the component that holds it, and a type need not be defined
    // before itself. The cast serves to match the list's element type; nothing is modified.
    out.removeAll(const_cast<Schema*>(&schema));
    return out;
}

// Walks depth first and appends a schema after its dependencies: if A uses B, the result is B, A.
// Only components are listed, since dependencies() does not return inline types.
QList<Schema*> ApiModel::definitionOrder() const
{
    QList<Schema*> order;
    QSet<const Schema*> done;
    // The schemas on the current path, as opposed to done, which holds finished ones. Two schemas
    // sharing a third is fine; with A using B and B using A, A is met again while still in here,
    // and that throws.
    QSet<const Schema*> visiting;
    // A std::function because the lambda has to call itself by name.
    std::function<void(Schema*)> visit = [&](Schema* schema) {
        if (done.contains(schema))
            return;
        if (visiting.contains(schema))
            throw ModelError(
                schema->wireName + QStringLiteral(": holds itself through its members"));
        visiting.insert(schema);
        for (Schema* dependency : dependencies(*schema))
            visit(dependency);
        visiting.remove(schema);
        done.insert(schema);
        order.append(schema);
    };
    // Starting from the loaded order keeps the result the same from run to run, with unrelated
    // schemas in the order of their keys.
    for (const auto& schema : m_schemas)
        visit(schema.get());
    return order;
}

// Lists inline types as well, each owner directly before its nested types. This order ignores
// dependencies, so use definitionOrder() where a type must come after those it uses.
QList<Schema*> ApiModel::allSchemas() const
{
    QList<Schema*> out;
    std::function<void(Schema*)> add = [&](Schema* schema) {
        out.append(schema);
        for (const auto& nested : schema->nested)
            add(nested.get());
    };
    for (const auto& schema : m_schemas)
        add(schema.get());
    return out;
}

} // namespace Apigen
