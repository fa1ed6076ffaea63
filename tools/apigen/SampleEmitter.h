#pragma once

#include <QJsonValue>
#include <QString>

namespace Apigen {

class ApiModel;
class OutputFiles;
struct Schema;
struct TypeRef;

// Writes the table of the generic round-trip test: for every type of the document, sample bodies
// derived from its schema (every member set, only the required ones, every case of a closed set,
// every alternative), the encoding each must give back, and a second body that must decode to an
// unequal value (or, for an empty record, an equal one).
class SampleEmitter
{
public:
    explicit SampleEmitter(const ApiModel& model);

    void writeTo(OutputFiles& files) const;

    // A sample body and the encoding its decoded value gives back (unknown keys dropped, empty
    // records written as {}).
    struct Body
    {
        QJsonValue input;
        QJsonValue expected;
    };

private:
    QString header() const;
    QString source() const;

    const ApiModel& m_model;
};

} // namespace Apigen
