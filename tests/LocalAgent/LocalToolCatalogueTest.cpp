/*
 * Checks the catalogue of local tools and the readers that turn text and JSON into its types.
 * Safety and category words are read leniently, with a default for unknown ones, whereas variant
 * JSON is strict and throws when a required field is missing or malformed. The last test walks the
 * whole catalogue, checks the form of its responses, sends them through JSON and back, and pins
 * names, totals and some entries by position, so a change in order or size must be matched here.
 */
#include "Core/LocalAgent/GeneratedLocalToolDescriptor.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Malformed text gives an empty object and no error, so the literals passed in must be valid JSON
// to test the field they are about.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

} // namespace

TEST(LocalToolCatalogue, TextReaders)
{
    // Case is ignored, and a hyphen or an underscore will do: "HIGH-RISK" and "high_risk" both
    // give dangerous. "blocked" gives safe, the same as no text at all.
    const struct
    {
        std::optional<QString> text;
        LocalToolSafetyLevel level;
    } levels[] = {
        { std::nullopt, LocalToolSafetyLevel::safe },
        { "HIGH-RISK", LocalToolSafetyLevel::dangerous },
        { "high_risk", LocalToolSafetyLevel::dangerous },
        { "Review", LocalToolSafetyLevel::cautious },
        { "restricted", LocalToolSafetyLevel::cautious },
        { "blocked", LocalToolSafetyLevel::safe },
    };
    for (const auto& row : levels)
        EXPECT_EQ(LocalToolSafety::fromText(row.text), row.level)
            << row.text.value_or("none").toStdString();
    EXPECT_EQ(LocalToolCategories::fromText(QStringLiteral("System")), LocalToolCategory::system);
    EXPECT_EQ(LocalToolCategories::fromText(QStringLiteral("network")), LocalToolCategory::other);
    EXPECT_EQ(LocalToolCategories::fromText(std::nullopt), LocalToolCategory::other);
}

TEST(LocalToolCatalogue, VariantJson)
{
    const GeneratedToolResponseVariant minimal { QStringLiteral("done"), std::nullopt,
        GeneratedToolAdvisoryTier::A, {}, std::nullopt, std::nullopt };
    // Optional fields without a value are left out and not written as null, while option_ids
    // appears even when empty. The keys come back sorted.
    EXPECT_EQ(minimal.toJson().keys(), (QStringList { "option_ids", "summary", "tier" }));
    EXPECT_EQ(GeneratedToolResponseVariant::fromJson(minimal.toJson()), minimal);
    const auto bare
        = GeneratedToolResponseVariant::fromJson(object(R"({"tier":"D","option_ids":[]})"));
    EXPECT_EQ(bare.summary, std::nullopt);
    EXPECT_EQ(bare.notes, std::nullopt);
    // In turn: no tier, no option_ids, a letter outside the tiers, a lower-case tier, and a number
    // among the identifiers. Tier letters are case-sensitive, unlike the safety words above.
    for (const char* bad :
        { R"({"option_ids":[]})", R"({"tier":"A"})", R"({"tier":"E","option_ids":[]})",
            R"({"tier":"a","option_ids":[]})", R"({"tier":"A","option_ids":[1]})" })
        EXPECT_THROW(
            GeneratedToolResponseVariant::fromJson(object(bad)), ToolCatalogueDecodingError)
            << bad;
    // The advisory list is missing here; it has to be present even when there is nothing in it.
    EXPECT_THROW(GeneratedToolResponseSet::fromJson(object(R"({"success":[],"failure":[]})")),
        ToolCatalogueDecodingError);
}

TEST(LocalToolCatalogue, EightToolsWithTheirContracts)
{
    const QList<GeneratedLocalToolDescriptor>& catalogue
        = GeneratedLocalToolDescriptor::catalogue();
    // The same address twice means one shared list, so the references taken below stay valid.
    EXPECT_EQ(&catalogue, &GeneratedLocalToolDescriptor::catalogue());
    QStringList names;
    int success = 0, advisory = 0, failure = 0;
    for (const GeneratedLocalToolDescriptor& tool : catalogue) {
        names << tool.name;
        EXPECT_FALSE(tool.description.isEmpty()) << tool.name.toStdString();
        for (const auto& v : tool.responses.success) {
            EXPECT_TRUE(v.tier == GeneratedToolAdvisoryTier::A && v.summary && !v.code);
            ++success;
        }
        for (const auto& v : tool.responses.advisory) {
            // Testing the summary first rules out two empty optionals passing as equal.
            EXPECT_TRUE(v.tier == GeneratedToolAdvisoryTier::C && v.summary && v.summary == v.code);
            ++advisory;
        }
        for (const auto& v : tool.responses.failure) {
            EXPECT_TRUE(v.tier == GeneratedToolAdvisoryTier::D && !v.summary && v.code);
            ++failure;
        }
        // Every response set survives its own JSON form.
        EXPECT_EQ(GeneratedToolResponseSet::fromJson(tool.responses.toJson()), tool.responses);
    }
    EXPECT_EQ(names,
        (QStringList { "local.fs.read", "local.fs.write", "local.fs.edit", "local.fs.glob",
            "local.fs.search", "local.system.exec", "local.system.process",
            "local.perception.capture" }));
    // Totals over all eight tools; adding or removing a single response changes one of them.
    EXPECT_EQ(success, 14);
    EXPECT_EQ(advisory, 8);
    EXPECT_EQ(failure, 52);
    // Positions follow the list of names above: 2 is local.fs.edit and 3 is local.fs.glob.
    EXPECT_TRUE(catalogue.at(2).responses.advisory.isEmpty());
    EXPECT_EQ(catalogue.at(3).responses.advisory.size(), 2);

    const GeneratedLocalToolDescriptor& exec = catalogue.at(5);
    EXPECT_EQ(exec.category, LocalToolCategory::system);
    EXPECT_EQ(exec.safetyLevel, LocalToolSafetyLevel::dangerous);
    EXPECT_TRUE(exec.description.contains(QStringLiteral(
        "``[\"vorix-browser\", \"start\"]`` → ``[\"vorix-browser\", \"navigate\", ")));
    // Line breaks inside texts are real line breaks.
    const GeneratedToolResponseVariant& implicitCwd = catalogue.at(1).responses.failure.at(3);
    EXPECT_EQ(implicitCwd.code, QStringLiteral("implicit_cwd_advisory"));
    EXPECT_TRUE(implicitCwd.when->startsWith(QStringLiteral(
        "path is relative AND working_directory is unset/empty.\nAdded 2026-05-11")));
    EXPECT_EQ(catalogue.at(7).responses.failure.at(8).optionIDs,
        QStringList { QStringLiteral("retry_with_explicit_target") });
}
