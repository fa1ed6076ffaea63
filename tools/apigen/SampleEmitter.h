#pragma once

#include <QJsonValue>
#include <QList>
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

    struct Row;

    // The table is split into this many sources, compiled in parallel.
    static constexpr int partCount = 4;
    static QString partName(int part);

private:
    QString header() const;
    QString checkHeader() const;
    QString index() const;
    QString source(int part, const QList<Row>& rows) const;

    const ApiModel& m_model;
};

} // namespace Apigen
