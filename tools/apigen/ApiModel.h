#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

// The API document read into the few shapes the emitters need. Loading checks the document's own
// rules (names derived from keys, known references, no cycles) and refuses anything it does not
// understand, so a transcription slip fails the build instead of producing odd C++.
namespace Apigen {

class ModelError : public std::runtime_error
{
public:
    explicit ModelError(const QString& message);
};

struct Schema;

struct TypeRef
{
    enum class Kind {
        string,
        integer,
        number,
        boolean,
        dateTime,
        any, // any JSON value, null included
        optionalString, // string or null (the values of the route maps)
        array,
        schema, // a named or nested schema
    };
    Kind kind = Kind::string;
    std::shared_ptr<TypeRef> element; // for arrays
    Schema* schema = nullptr; // for schemas
    bool secret = false; // a password, token or key
};

struct Member
{
    QString key; // the JSON key
    QString name; // the C++ member
    TypeRef type;
    bool required = false;
};

struct Schema
{
    enum class Kind {
        record, // declared members only
        mixed, // declared members plus every other key in additionalProperties
        freeForm, // one free-form object
        map, // additionalProperties of one value kind
        empty, // no members; decodes from any JSON value
        enumeration, // a closed set of strings
        alternatives, // any-of: value1, value2, ... (a bare JSON value)
    };

    Kind kind = Kind::record;
    QString wireName; // "AgentMessageResponse.RuntimeEventsPayloadPayload"
    QString name; // the C++ name of this level: "RuntimeEventsPayloadPayload"
    Schema* parent = nullptr;
    QList<Member> members; // record, mixed
    TypeRef mapValue; // map
    QStringList rawValues; // enumeration, in document order
    QStringList caseNames;
    QList<TypeRef> alternatives;
    std::vector<std::unique_ptr<Schema>> nested;

    // "AgentMessageResponse::RuntimeEventsPayloadPayload"
    QString cppPath() const;
    bool isTopLevel() const { return parent == nullptr; }
    bool hasSecrets() const;
};

class ApiModel
{
public:
    static ApiModel load(const QJsonObject& document);

    // Top-level schemas in the document's order (sorted by name).
    const std::vector<std::unique_ptr<Schema>>& schemas() const { return m_schemas; }
    // Top-level schemas ordered so that every type is defined after the types it holds.
    QList<Schema*> definitionOrder() const;
    // Every schema, nested ones right after their parent.
    QList<Schema*> allSchemas() const;
    // The top-level schemas a schema (with its nested types) refers to.
    static QList<Schema*> dependencies(const Schema& schema);

private:
    std::vector<std::unique_ptr<Schema>> m_schemas;
};

} // namespace Apigen
