#pragma once

#include <QString>

namespace Apigen {

class ApiModel;
class OutputFiles;
struct Schema;
struct TypeRef;

// Writes Components::Schemas: one header with every type (each defined after the types it
// holds) and the coding, equality and hash functions, spread over a fixed number of source files
// so a small machine compiles them in parallel.
class SchemaEmitter
{
public:
    SchemaEmitter(const ApiModel& model, int chunks);

    void writeTo(OutputFiles& files) const;

    // The C++ type of a member, written from inside namespace Components::Schemas.
    static QString cppType(const TypeRef& type);
    static QString headerName() { return QStringLiteral("Schemas.h"); }
    static QString sourceName(int chunk);

private:
    QString header() const;
    QString source(int chunk) const;

    const ApiModel& m_model;
    int m_chunks;
};

} // namespace Apigen
