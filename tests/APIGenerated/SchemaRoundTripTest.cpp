// Every generated wire type, decoded from samples derived from the API document, encoded again
// and decoded once more: the values and their hashes must agree, the encoding must be exactly the
// expected body, and a second sample must compare as the table says.

#include "API/Generated/SchemaSamples.h"

#include <QSet>

#include <gtest/gtest.h>

using VorixAPI::Components::Schemas::Samples::Sample;
namespace Samples = VorixAPI::Components::Schemas::Samples;

TEST(SchemaRoundTrip, EveryTypeRoundTrips)
{
    const QList<Sample>& samples = Samples::all();
    QSet<QString> types;
    for (const Sample& sample : samples) {
        types.insert(QString::fromUtf8(sample.typeName));
        const QString failure = sample.check(sample);
        EXPECT_TRUE(failure.isEmpty())
            << sample.typeName << " (" << sample.variant << "): " << failure.toStdString();
    }
    // Every schema of the document, nested ones included, has at least one sample.
    EXPECT_EQ(types.size(), Samples::schemaCount());
}

TEST(SchemaRoundTrip, DocumentHoldsEverySchema)
{
    // 202 records and 5 string enumerations at the top level; with the nested types
    // (49 free-form, 18 maps, 18 closed sets, 1 alternatives record) 293 in all.
    EXPECT_EQ(Samples::topLevelSchemaCount(), 207);
    EXPECT_EQ(Samples::schemaCount(), 207 + 49 + 18 + 18 + 1);
}
