#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;

namespace Apigen {

class ApiModel;
class OutputFiles;
struct Schema;

// The C++ shape of a body, a parameter or a response value of an operation.
struct OperationType
{
    enum class Kind {
        string,
        integer,
        number,
        boolean,
        dateTime,
        stringList,
        schema, // a named schema (a record or a closed set)
        schemaList, // an array of a named schema
        inlineEnum, // a string enumeration declared on the parameter itself
        freeForm, // inline JsonPayload holding a free-form object
        freeFormList, // array of inline JsonPayloadPayload
        stringMap, // inline JsonPayload holding text members only
        booleanMap, // inline JsonPayload holding boolean members only
        any, // any JSON value
        stream, // a text body handed over unread
    };
    Kind kind = Kind::string;
    const Schema* schema = nullptr;
    QStringList enumValues;
};

struct OperationParameter
{
    QString wireName;
    QString name; // lowerCamelCase member
    bool inPath = false;
    bool required = false;
    OperationType type;
};

struct OperationResponse
{
    int status = 0;
    QString caseName; // "ok", "created", ...
    QString content; // "application/json", "text/html", "text/plain"; empty: no content
    OperationType type;
};

struct Operation
{
    QString id;
    QString name; // UpperCamelCase
    QString method; // "GET", ...
    QString pathTemplate; // "{}" per path parameter
    int order = 0;
    QList<OperationParameter> parameters; // path ones in template order, then query ones
    bool hasBody = false;
    OperationType body;
    QList<OperationResponse> responses; // ascending status

    bool hasPath() const;
    bool hasQuery() const;
};

// Writes one header per operation of the document's paths (its namespace: Input, Output, the
// request builder and the response reader, and the declarations of its types' hashes and inline
// coding, defined in the sources so no includer pays for them), Operations.h with all of them,
// the APIProtocol interface with its convenience methods and Client, which implements every
// operation over the runtime (ClientInterface.h declares both without the operations' types;
// Client.h adds them).
// The operations are ordered by their "x-order" and spread over a fixed number of source files;
// each source includes ClientInterface.h and the headers of its own operations only.
class OperationEmitter
{
public:
    OperationEmitter(const ApiModel& model, const QJsonObject& document, int chunks);

    void writeTo(OutputFiles& files) const;

    static QString sourceName(int chunk);
    static QString operationHeaderName(const QString& name);
    const QList<Operation>& operations() const { return m_operations; }

private:
    QString header() const;
    QString operationHeader(const Operation& op) const;
    QString clientHeader() const;
    QString clientInterfaceHeader() const;
    void emitClientInterface(QTextStream& out) const;
    QString source(int chunk) const;

    QList<Operation> m_operations;
    int m_chunks;
};

} // namespace Apigen
