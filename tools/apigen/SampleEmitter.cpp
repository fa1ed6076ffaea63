/*
 * Derives JSON sample bodies from the schemas of an ApiModel and writes them out as a C++ test
 * table. rows() walks the schemas with one SampleBuilder, whose schema() and value() call each
 * other to fill nested types with an input and its expected encoding. writeTo() cuts the resulting
 * list into partCount slices, and source() prints a slice as one appendPart function. The other
 * generated texts are the Sample struct, the check template run on a row, and the index that joins
 * the parts. Field order, function names and the secret prefix must agree between these texts.
 */
#include "SampleEmitter.h"

#include "ApiModel.h"
#include "OutputFiles.h"
#include "SchemaEmitter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace Apigen {

// One line of the table before it is printed. The schema pointer is borrowed from the model, so a
// row must not outlive it.
struct SampleEmitter::Row
{
    const Schema* schema;
    QString variant;
    SampleEmitter::Body body;
    // Undefined and JSON null differ here: undefined prints as nullptr, while null is a real
    // second body and prints as the text null.
    QJsonValue other; // undefined: none
    bool otherEqual = false;
};

namespace {

// full sets the optional members as well. required leaves them out and also picks other values
// where a kind offers a choice, such as the first case of a closed set instead of the last.
enum class Variant { full, required };

// Builds sample bodies; a running counter keeps values distinct, so a member read into the
// wrong field shows up as a difference.
class SampleBuilder
{
public:
    // The input is what the test decodes, and expected is what encoding the result must give. Both
    // are built side by side because they part ways at any depth, for example where a nested
    // record drops an unknown key. The recursion through value() ends only for types that do not
    // lead back to themselves.
    SampleEmitter::Body schema(const Schema& schema, Variant variant)
    {
        switch (schema.kind) {
        case Schema::Kind::record:
        case Schema::Kind::mixed: {
            QJsonObject input;
            QJsonObject expected;
            for (const Member& member : schema.members) {
                if (variant == Variant::required && !member.required)
                    continue;
                // The variant is handed down, so a required-only record also holds required-only
                // records in its members. Array elements and map values start again at full.
                const auto body = value(member.type, member.required ? variant : Variant::full);
                input.insert(member.key, body.input);
                expected.insert(member.key, body.expected);
            }
            // The undeclared key goes into the input of both kinds but is expected back only from
            // a mixed schema, which keeps extras. For a plain record the missing key in expected
            // proves that decoding dropped it.
            if (variant == Variant::full) {
                const QJsonObject extra { { QStringLiteral("nested"),
                    QJsonArray { 1, QJsonValue() } } };
                input.insert(QStringLiteral("zz_undeclared"), extra);
                if (schema.kind == Schema::Kind::mixed)
                    expected.insert(QStringLiteral("zz_undeclared"), extra);
            }
            return { input, expected };
        }
        case Schema::Kind::freeForm: {
            const QJsonObject object = freeForm();
            return { object, object };
        }
        case Schema::Kind::map: {
            QJsonObject input;
            QJsonObject expected;
            for (const QString& key : { QStringLiteral("first key"), QStringLiteral("second") }) {
                // value() runs for the second key even if its body is replaced below, so the
                // counter advances the same way for any value type.
                auto body = value(schema.mapValue, Variant::full);
                // A map of optional strings must keep a null entry as null instead of losing the
                // key, so one of its two entries is null.
                if (schema.mapValue.kind == TypeRef::Kind::optionalString
                    && key == QLatin1StringView("second"))
                    body = { QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Null) };
                input.insert(key, body.input);
                expected.insert(key, body.expected);
            }
            return { input, expected };
        }
        // An empty schema accepts any JSON and encodes as {}. The two variants differ in shape, an
        // object and an array, to show that neither leaves a trace.
        case Schema::Kind::empty:
            if (variant == Variant::required)
                return { QJsonArray { 1, QStringLiteral("two") }, QJsonObject() };
            return { QJsonObject { { QStringLiteral("anything"), QJsonArray { 1, 2 } } },
                QJsonObject() };
        // Taking opposite ends of the list makes the two variants differ as soon as there are two
        // raw values. The list must not be empty, since first() and last() need an element.
        case Schema::Kind::enumeration: {
            const QString raw
                = variant == Variant::full ? schema.rawValues.last() : schema.rawValues.first();
            return { raw, raw };
        }
        // The generated writer returns the first alternative that is set, so a body made for the
        // first one is expected back in that alternative's own encoding.
        case Schema::Kind::alternatives:
            return value(schema.alternatives.first(), Variant::full);
        }
        return {};
    }

    SampleEmitter::Body value(const TypeRef& type, Variant variant)
    {
        // Counted before use and for containers too: if the first value built is an array of
        // strings, the array takes 1 and its elements get "text 2" and "text 3".
        ++m_counter;
        switch (type.kind) {
        case TypeRef::Kind::string:
        case TypeRef::Kind::optionalString: {
            // A secret starts with the prefix that the generated check searches for in the debug
            // text, so change both together. Ordinary text carries quotes, a backslash and
            // non-ASCII letters to exercise JSON escaping and C++ literal escaping at once.
            const QString text = type.secret ? QStringLiteral("secret-value-%1").arg(m_counter)
                                             : QStringLiteral("text %1 \"ü✓\" / \\").arg(m_counter);
            return { text, text };
        }
        case TypeRef::Kind::integer: {
            // Beyond 2^53, so a reader that goes through a double loses the last digit.
            const QJsonValue number = qint64(9007199254740993LL + m_counter);
            return { number, number };
        }
        case TypeRef::Kind::number: {
            // A quarter is exact in binary, so the number survives being written and read without
            // rounding; counter 3 gives 3.25.
            const QJsonValue number = double(m_counter) + 0.25;
            return { number, number };
        }
        case TypeRef::Kind::boolean:
            return { m_counter % 2 == 0, m_counter % 2 == 0 };
        case TypeRef::Kind::dateTime: {
            // The remainders keep the seconds and milliseconds in range and the padding keeps
            // their width fixed: counter 61 gives 23:59:01.061.
            const QString text = QStringLiteral("2024-02-29T23:59:%1.%2Z")
                                     .arg(m_counter % 60, 2, 10, QLatin1Char('0'))
                                     .arg(m_counter % 1000, 3, 10, QLatin1Char('0'));
            return { text, text };
        }
        case TypeRef::Kind::any: {
            // Null is a valid value for a required any-JSON member, so the required variant checks
            // that the key is still written with null.
            if (variant == Variant::required)
                return { QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Null) };
            const QJsonValue any = QJsonArray { 1, QStringLiteral("two"), QJsonValue(),
                QJsonObject { { QStringLiteral("deep"), true } } };
            return { any, any };
        }
        case TypeRef::Kind::array: {
            QJsonArray input;
            QJsonArray expected;
            for (int i = 0; i < 2; ++i) {
                const auto body = value(*type.element, Variant::full);
                input.append(body.input);
                expected.append(body.expected);
            }
            return { input, expected };
        }
        case TypeRef::Kind::schema:
            return schema(*type.schema, variant);
        }
        return {};
    }

private:
    // Mixes the JSON types, a nested list and a null entry, since a free-form object must come
    // back unchanged. The counter goes into a key, which keeps two free-form objects apart.
    QJsonObject freeForm()
    {
        ++m_counter;
        return QJsonObject {
            { QStringLiteral("k%1").arg(m_counter),
                QJsonObject { { QStringLiteral("list"),
                    QJsonArray {
                        1, 2.5, QStringLiteral("s"), QJsonValue(), true, QJsonObject() } } } },
            { QStringLiteral("null"), QJsonValue() },
        };
    }

    int m_counter = 0;
};

// Compact JSON text of any value except undefined, which callers must rule out first.
QString json(const QJsonValue& value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // QJsonDocument takes only an object or an array at the top, so a scalar is wrapped in an
    // array and the brackets are cut off again: 7 becomes [7], and the middle character is kept.
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

bool hasOptionalMembers(const Schema& schema)
{
    for (const Member& member : schema.members) {
        if (!member.required)
            return true;
    }
    return false;
}

using Row = SampleEmitter::Row;

// Rows of one schema stay together, in the order of allSchemas(). The first row of a schema
// usually carries the second body to compare with.
QList<Row> rows(const ApiModel& model)
{
    QList<Row> out;
    // One builder serves the whole model, so the counter keeps running from schema to schema.
    SampleBuilder builder;
    for (const Schema* schema : model.allSchemas()) {
        switch (schema->kind) {
        case Schema::Kind::record:
        case Schema::Kind::mixed: {
            const auto full = builder.schema(*schema, Variant::full);
            const auto required = builder.schema(*schema, Variant::required);
            Row row { schema, QStringLiteral("every member"), full, QJsonValue::Undefined, false };
            // A second body is set only where it is sure to be unequal: the required-only one
            // lacks the optional members, or the extra key of a mixed schema. With required
            // members alone nothing guarantees a difference; two booleans, for instance, may get
            // the same parity.
            if (hasOptionalMembers(*schema) || schema->kind == Schema::Kind::mixed)
                row.other = required.input;
            out.append(row);
            out.append(Row { schema, QStringLiteral("required members"), required,
                QJsonValue::Undefined, false });
            break;
        }
        case Schema::Kind::freeForm:
        case Schema::Kind::map: {
            const auto body = builder.schema(*schema, Variant::full);
            // The empty object serves as the second body, which must compare unequal to the two
            // entries.
            out.append(Row { schema, QStringLiteral("two entries"), body, QJsonObject(), false });
            out.append(Row { schema, QStringLiteral("no entries"), { QJsonObject(), QJsonObject() },
                QJsonValue::Undefined, false });
            break;
        }
        // Nothing of the input is kept, so values decoded from an object, an array and null are
        // equal. That is why otherEqual is true only in these rows.
        case Schema::Kind::empty: {
            const auto full = builder.schema(*schema, Variant::full);
            const auto other = builder.schema(*schema, Variant::required);
            out.append(
                Row { schema, QStringLiteral("object with members"), full, other.input, true });
            out.append(
                Row { schema, QStringLiteral("array"), other, QJsonValue(QJsonValue::Null), true });
            break;
        }
        case Schema::Kind::enumeration:
            for (qsizetype i = 0; i < schema->rawValues.size(); ++i) {
                const QString raw = schema->rawValues.at(i);
                Row row { schema, QStringLiteral("case ") + raw, { raw, raw },
                    QJsonValue::Undefined, false };
                // The next case, wrapping round at the end, is the unequal value: with three
                // cases, row 2 uses (2 + 1) % 3 = 0. A single case would be compared with itself,
                // so it gets no second body.
                if (schema->rawValues.size() > 1)
                    row.other = schema->rawValues.at((i + 1) % schema->rawValues.size());
                out.append(row);
            }
            break;
        case Schema::Kind::alternatives: {
            // The bodies are built before the rows because a row needs the input of its successor
            // as well. With two alternatives, each is the other's second body.
            QList<SampleEmitter::Body> bodies;
            for (const TypeRef& alternative : schema->alternatives)
                bodies.append(builder.value(alternative, Variant::full));
            for (qsizetype i = 0; i < bodies.size(); ++i) {
                Row row { schema, QStringLiteral("value%1").arg(i + 1), bodies.at(i),
                    QJsonValue::Undefined, false };
                if (bodies.size() > 1)
                    row.other = bodies.at((i + 1) % bodies.size()).input;
                out.append(row);
            }
            break;
        }
        }
    }
    return out;
}

} // namespace

// Only a reference is kept, so the model must outlive the emitter.
SampleEmitter::SampleEmitter(const ApiModel& model)
    : m_model(model)
{
}

void SampleEmitter::writeTo(OutputFiles& files) const
{
    files.write(QStringLiteral("SchemaSamples.h"), header());
    files.write(QStringLiteral("SchemaSampleCheck.h"), checkHeader());
    files.write(QStringLiteral("SchemaSamples.cpp"), index());
    // Built once and then sliced; the counter depends on the whole walk, so a part cannot be built
    // on its own.
    const QList<Row> all = rows(m_model);
    for (int part = 0; part < partCount; ++part) {
        // A part ends where the next begins, so no row is lost or doubled. Ten rows in four parts
        // give the bounds 0, 2, 5, 7 and 10.
        const qsizetype begin = all.size() * part / partCount;
        const qsizetype end = all.size() * (part + 1) / partCount;
        files.write(partName(part), source(part, all.mid(begin, end - begin)));
    }
}

QString SampleEmitter::partName(int part)
{
    return QStringLiteral("SchemaSamples%1.cpp").arg(part + 1);
}

// The fields of Sample are filled by position, so their order must match the braces that source()
// prints.
QString SampleEmitter::header() const
{
    QString text;
    QTextStream out(&text);
    out << generatedBanner() << "//\n"
        << "// Sample bodies for every wire type, for the generic round-trip test.\n"
        << "#pragma once\n\n#include <QList>\n#include <QString>\n\n"
        << "namespace VorixAPI::Components::Schemas::Samples {\n\n"
        << "struct Sample\n{\n"
        << "    const char *typeName; // the schema's name in the document\n"
        << "    const char *variant;\n"
        << "    const char *input; // JSON text to decode\n"
        << "    const char *expected; // JSON text the decoded value must encode to\n"
        << "    const char *other; // JSON text of a second value, or nullptr\n"
        << "    bool otherEqual; // whether the second value must equal the first\n"
        << "    bool hasSecrets; // whether the type holds a password, token or key\n"
        << "    // Runs the checks; returns what failed, or an empty text.\n"
        << "    QString (*check)(const Sample &sample);\n"
        << "};\n\n"
        << "const QList<Sample> &all();\n\n"
        << "// How many schemas the document defines at the top level, and in all.\n"
        << "int topLevelSchemaCount();\nint schemaCount();\n\n"
        << "} // namespace VorixAPI::Components::Schemas::Samples\n";
    out.flush();
    return text;
}

// The generated check<T>() decodes, encodes, decodes again and compares, then tests hashes, debug
// text and the second body. It returns the first failure, and a standard exception becomes a
// failure text too, so one bad sample does not stop the others. Both JSON texts pass through the
// same serializer, so the layout of the expected text does not matter.
QString SampleEmitter::checkHeader() const
{
    QString text;
    QTextStream out(&text);
    out << generatedBanner() << "//\n"
        << "// The checks every sample runs, shared by the parts of the sample table.\n"
        << "#pragma once\n\n"
        << "#include \"API/Generated/SchemaSamples.h\"\n\n"
        << "#include \"API/Generated/Schemas.h\"\n"
        << "#include \"Support/JsonHelpers.h\"\n\n"
        << "namespace VorixAPI::Components::Schemas::Samples {\n\n";
    // These names must match the definitions in source() and the calls in index(), which number
    // the parts from 1 as well.
    for (int part = 0; part < partCount; ++part)
        out << "void appendPart" << (part + 1) << "(QList<Sample> &samples);\n";
    out << "\ninline QString text(const QJsonValue &value)\n{\n"
        << "    return QString::fromUtf8(Vorix::Json::serialize(value));\n}\n\n"
        << "template<class T>\nQString check(const Sample &sample)\n{\n"
        << "    try {\n"
        << "        const T value = decodeBody<T>(sample.input);\n"
        << "        const QJsonValue encoded = encode(value);\n"
        << "        const QJsonValue expected = Wire::parseBody(sample.expected);\n"
        << "        if (text(encoded) != text(expected))\n"
        << "            return QStringLiteral(\"encodes as \") + text(encoded);\n"
        << "        const T again = decode<T>(encoded);\n"
        << "        if (!(again == value))\n"
        << "            return QStringLiteral(\"decoding the encoding gives another value\");\n"
        << "        if (qHash(again, 7) != qHash(value, 7) || std::hash<T>()(again) != "
           "std::hash<T>()(value))\n"
        << "            return QStringLiteral(\"equal values hash differently\");\n"
        << "        if (debugText(value).contains(QLatin1StringView(\"secret-value\")))\n"
        << "            return QStringLiteral(\"the debug text shows a secret\");\n"
        << "        if (sample.other) {\n"
        << "            const T other = decodeBody<T>(sample.other);\n"
        << "            if ((other == value) != sample.otherEqual)\n"
        << "                return QStringLiteral(\"the second value compares wrongly: \") + "
           "QString::fromUtf8(sample.other);\n"
        << "            if (sample.otherEqual && qHash(other, 7) != qHash(value, 7))\n"
        << "                return QStringLiteral(\"equal values hash differently\");\n"
        << "        }\n"
        << "    } catch (const std::exception &error) {\n"
        << "        return QStringLiteral(\"threw: \") + QString::fromUtf8(error.what());\n"
        << "    }\n"
        << "    return QString();\n}\n\n"
        << "} // namespace VorixAPI::Components::Schemas::Samples\n";
    out.flush();
    return text;
}

// The parts are joined by plain calls inside a static initializer, so the table is built on the
// first call of all() and keeps the order of rows(). The two counts are printed as literals taken
// from the model at generation time.
QString SampleEmitter::index() const
{
    QString text;
    QTextStream out(&text);
    out << generatedBanner() << "\n"
        << "#include \"API/Generated/SchemaSampleCheck.h\"\n\n"
        << "namespace VorixAPI::Components::Schemas::Samples {\n\n"
        << "const QList<Sample> &all()\n{\n    static const QList<Sample> samples = [] {\n"
        << "        QList<Sample> list;\n";
    for (int part = 0; part < partCount; ++part)
        out << "        appendPart" << (part + 1) << "(list);\n";
    out << "        return list;\n    }();\n    return samples;\n}\n\n"
        << "int topLevelSchemaCount()\n{\n    return " << m_model.schemas().size() << ";\n}\n\n"
        << "int schemaCount()\n{\n    return " << m_model.allSchemas().size() << ";\n}\n\n"
        << "} // namespace VorixAPI::Components::Schemas::Samples\n";
    out.flush();
    return text;
}

// Naming check<T> in a row is what instantiates the test for that type. A schema whose rows fall
// into two parts is instantiated in both sources, which C++ allows for templates.
QString SampleEmitter::source(int part, const QList<Row>& rows) const
{
    QString text;
    QTextStream out(&text);
    out << generatedBanner() << "\n"
        << "#include \"API/Generated/SchemaSampleCheck.h\"\n\n"
        << "namespace VorixAPI::Components::Schemas::Samples {\n\n"
        << "void appendPart" << (part + 1) << "(QList<Sample> &samples)\n{\n"
        << "    samples.append({\n";
    for (const Row& row : rows) {
        out << "        {" << cppStringLiteral(row.schema->wireName) << ", "
            << cppStringLiteral(row.variant) << ",\n         "
            << cppStringLiteral(json(row.body.input)) << ",\n         "
            << cppStringLiteral(json(row.body.expected)) << ",\n         "
            << (row.other.isUndefined() ? QStringLiteral("nullptr")
                                        : cppStringLiteral(json(row.other)))
            << ", " << (row.otherEqual ? "true" : "false") << ", "
            << (row.schema->hasSecrets() ? "true" : "false")
            << ", &check<Schemas::" << row.schema->cppPath() << ">},\n";
    }
    out << "    });\n}\n\n"
        << "} // namespace VorixAPI::Components::Schemas::Samples\n";
    out.flush();
    return text;
}

} // namespace Apigen
