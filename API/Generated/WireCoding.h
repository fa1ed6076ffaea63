#pragma once

#include "DecodingError.h"
#include "EncodingError.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <initializer_list>
#include <optional>

// The coding helpers every generated wire type calls: one reader and one writer per member kind,
// and the member rules (required, optional, declared order, coding path). The generated code is
// only tables of calls into these.
//
// Readers throw DecodingError; writers throw EncodingError. A reader names no path itself: each
// enclosing member or array position puts its key in front while the error travels outwards.
namespace VorixAPI::Wire {

// Containers: null fails as a missing value, any other kind as a type mismatch.
QJsonObject openObject(const QJsonValue& json);
QJsonArray openArray(const QJsonValue& json);

// Scalars.
void readValue(const QJsonValue& json, QString& out);
void readValue(const QJsonValue& json, qint64& out); // integral numbers within 64 bits only
void readValue(const QJsonValue& json, double& out);
void readValue(const QJsonValue& json, bool& out);
void readValue(const QJsonValue& json, QDateTime& out); // through VorixDateTranscoder
void readValue(const QJsonValue& json, QJsonObject& out); // free-form object, kept whole
void readValue(const QJsonValue& json, QJsonValue& out); // any JSON value; null is a value
void readValue(const QJsonValue& json, std::optional<QString>& out); // string or null

QJsonValue writeValue(const QString& value);
QJsonValue writeValue(qint64 value);
QJsonValue writeValue(double value); // a number that is not finite cannot be written
QJsonValue writeValue(bool value);
QJsonValue writeValue(const QDateTime& value); // an invalid timestamp cannot be written
QJsonValue writeValue(const QJsonObject& value);
QJsonValue writeValue(const QJsonValue& value);
QJsonValue writeValue(const std::optional<QString>& value); // absent is written as null

// Sequences and maps, element by element; the first failing element fails the whole value.
template <class T> void readValue(const QJsonValue& json, QList<T>& out);
template <class T> void readValue(const QJsonValue& json, QMap<QString, T>& out);
template <class T> QJsonValue writeValue(const QList<T>& values);
template <class T> QJsonValue writeValue(const QMap<QString, T>& values);

// Members of a structure. A required key must be present; an optional member is absent when its
// key is missing or null, and a present value of the wrong kind still fails.
template <class T> void readRequired(const QJsonObject& object, QLatin1StringView key, T& out);
template <class T>
void readOptional(const QJsonObject& object, QLatin1StringView key, std::optional<T>& out);
template <class T> void writeRequired(QJsonObject& object, QLatin1StringView key, const T& value);
template <class T>
void writeOptional(QJsonObject& object, QLatin1StringView key, const std::optional<T>& value);

// One alternative of an either-of value: null gives absent without an error.
template <class T> void readAlternative(const QJsonValue& json, std::optional<T>& out);

// Structures with additional properties: every key that is not declared, and writing them back
// after the declared members. A declared key never comes from the extras, so an extra entry
// cannot override a declared member.
QJsonObject collectExtras(
    const QJsonObject& object, std::initializer_list<QLatin1StringView> declared);
void writeExtras(QJsonObject& object, const QJsonObject& extras,
    std::initializer_list<QLatin1StringView> declared);

// Failures with fixed texts.
[[noreturn]] void failUnknownCase(const char* typeName, const QString& raw);
[[noreturn]] void failNoAlternative(QList<DecodingError> attempts);
[[noreturn]] void failEmptyAlternatives(const char* typeName);

// Whole bodies: any JSON text (a top-level scalar included); malformed text fails as corrupted
// data. Request bodies are written indented with sorted keys.
QJsonValue parseBody(const QByteArray& body);
QByteArray writeBody(const QJsonValue& value);

// The member kinds that most records hold, compiled once here instead of in every generated
// source; the templates above serve the rest (nested records, lists of them, maps).
#define VORIX_WIRE_MEMBER_CODERS(Type)                                                             \
    void readRequired(const QJsonObject& object, QLatin1StringView key, Type& out);                \
    void readOptional(const QJsonObject& object, QLatin1StringView key, std::optional<Type>& out); \
    void writeRequired(QJsonObject& object, QLatin1StringView key, const Type& value);             \
    void writeOptional(                                                                            \
        QJsonObject& object, QLatin1StringView key, const std::optional<Type>& value);
VORIX_WIRE_MEMBER_CODERS(QString)
VORIX_WIRE_MEMBER_CODERS(qint64)
VORIX_WIRE_MEMBER_CODERS(double)
VORIX_WIRE_MEMBER_CODERS(bool)
VORIX_WIRE_MEMBER_CODERS(QDateTime)
VORIX_WIRE_MEMBER_CODERS(QJsonValue)
VORIX_WIRE_MEMBER_CODERS(QList<QString>)
#undef VORIX_WIRE_MEMBER_CODERS

// ---- template definitions ----------------------------------------------------------------

template <class T> [[gnu::noinline]] void readValue(const QJsonValue& json, QList<T>& out)
{
    const QJsonArray array = openArray(json);
    // Sized up front and filled in place: no growth path is instantiated per element type.
    QList<T> list(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        try {
            readValue(array.at(i), list[i]);
        } catch (const DecodingError& error) {
            throw error.underIndex(i);
        }
    }
    out = std::move(list);
}

template <class T> [[gnu::noinline]] void readValue(const QJsonValue& json, QMap<QString, T>& out)
{
    const QJsonObject object = openObject(json);
    out.clear();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        T element {};
        try {
            readValue(it.value(), element);
        } catch (const DecodingError& error) {
            throw error.underKey(it.key());
        }
        out.insert(it.key(), std::move(element));
    }
}

template <class T> [[gnu::noinline]] QJsonValue writeValue(const QList<T>& values)
{
    QJsonArray array;
    for (qsizetype i = 0; i < values.size(); ++i) {
        try {
            array.append(writeValue(values.at(i)));
        } catch (const EncodingError& error) {
            throw error.underIndex(i);
        }
    }
    return array;
}

template <class T> [[gnu::noinline]] QJsonValue writeValue(const QMap<QString, T>& values)
{
    QJsonObject object;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        try {
            object.insert(it.key(), writeValue(it.value()));
        } catch (const EncodingError& error) {
            throw error.underKey(it.key());
        }
    }
    return object;
}

template <class T>
[[gnu::noinline]] void readRequired(const QJsonObject& object, QLatin1StringView key, T& out)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw DecodingError::keyNotFound(key.toString()).underKey(key.toString());
    try {
        readValue(it.value(), out);
    } catch (const DecodingError& error) {
        throw error.underKey(key.toString());
    }
}

template <class T>
[[gnu::noinline]] void readOptional(
    const QJsonObject& object, QLatin1StringView key, std::optional<T>& out)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it.value().isNull()) {
        out.reset();
        return;
    }
    T value {};
    try {
        readValue(it.value(), value);
    } catch (const DecodingError& error) {
        throw error.underKey(key.toString());
    }
    out = std::move(value);
}

template <class T>
[[gnu::noinline]] void writeRequired(QJsonObject& object, QLatin1StringView key, const T& value)
{
    try {
        object.insert(key, writeValue(value));
    } catch (const EncodingError& error) {
        throw error.underKey(key.toString());
    }
}

template <class T>
void writeOptional(QJsonObject& object, QLatin1StringView key, const std::optional<T>& value)
{
    if (value)
        writeRequired(object, key, *value);
}

template <class T> void readAlternative(const QJsonValue& json, std::optional<T>& out)
{
    if (json.isNull()) {
        out.reset();
        return;
    }
    T value {};
    readValue(json, value);
    out = std::move(value);
}

} // namespace VorixAPI::Wire
