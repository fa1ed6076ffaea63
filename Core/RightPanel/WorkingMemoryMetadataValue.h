#pragma once

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One value of a working-memory item's free-form metadata: a JSON value that keeps integers and
// floating-point numbers apart (3 and 3.0 are different values).
struct WorkingMemoryMetadataValue
{
    enum class Kind { string, int_, double_, bool_, array, object, null };

    Kind kind = Kind::null;
    QString stringPayload;
    qint64 intPayload = 0;
    double doublePayload = 0;
    bool boolPayload = false;
    QList<WorkingMemoryMetadataValue> arrayPayload;
    QMap<QString, WorkingMemoryMetadataValue> objectPayload;

    static WorkingMemoryMetadataValue string(QString value);
    static WorkingMemoryMetadataValue integer(qint64 value);
    static WorkingMemoryMetadataValue floatingPoint(double value);
    static WorkingMemoryMetadataValue boolean(bool value);
    static WorkingMemoryMetadataValue array(QList<WorkingMemoryMetadataValue> values);
    static WorkingMemoryMetadataValue object(QMap<QString, WorkingMemoryMetadataValue> values);
    static WorkingMemoryMetadataValue null() { return {}; }

    // Absence and JSON null give `null`; a number is `int_` when the reader kept it as an
    // integer, else `double_`. Qt's reader keeps every integral literal that fits 64 bits as an
    // integer, "3.0" and "1e3" included, so those read as `int_` here.
    static WorkingMemoryMetadataValue fromJSONValue(const QJsonValue& value);

    // Back to JSON, integers and floating-point numbers as they were.
    QJsonValue toJSONValue() const;

    // Readings; each gives a value or none.
    std::optional<QString> stringValue() const;
    std::optional<qint64> intValue() const;
    std::optional<bool> boolValue() const;
    std::optional<QList<WorkingMemoryMetadataValue>> arrayValue() const;
    std::optional<QMap<QString, WorkingMemoryMetadataValue>> objectValue() const;

    bool operator==(const WorkingMemoryMetadataValue& other) const;
};

size_t qHash(const WorkingMemoryMetadataValue& value, size_t seed = 0);
