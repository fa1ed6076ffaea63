// Real-shaped bodies of the device grants, the model routing table and the validation error,
// decoded into their wire types and written back as the exact request text the client sends.

#include "API/Generated/Schemas.h"

#include <QDebug>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <sstream>

using namespace VorixAPI::Components;

// Follows one grants body through decoding and back to text, showing how a declared member, an
// undeclared key, an absent list and an empty list each fare on the way.
TEST(GoldenBodies, DeviceGrants)
{
    // The keys are out of alphabetical order here ("shell" before "files"), so the sorted text
    // expected below cannot come from copying the input order.
    const QByteArray body = R"({
        "capabilities": {
            "shell": {"allowed_commands": ["ls", "git"], "deny_globs": ["~/.ssh/*"],
                      "enabled": true, "max_runtime_seconds": 30},
            "files": {"allowed_paths": [], "enabled": false}
        },
        "requires_confirmation_by_default": true,
        "policy_version": 3
    })";
    const auto grants = Schemas::decodeBody<Schemas::DeviceGrants>(body);
    ASSERT_TRUE(grants.capabilities.has_value());
    const auto& capabilities = grants.capabilities->additionalProperties;
    // Capability names are not declared members, so the record stores them in a keyed map that
    // lists them sorted. The size and names are asserted first because the lookups below would not
    // fail by themselves on a missing name.
    ASSERT_EQ(capabilities.keys(), QStringList({ "files", "shell" }));
    const Schemas::CapabilityGrant& shell = capabilities.value("shell");
    EXPECT_EQ(shell.allowedCommands, QStringList({ "ls", "git" }));
    EXPECT_EQ(shell.denyGlobs, QStringList({ "~/.ssh/*" }));
    // "shell" has no allowed_paths key, which decodes to an empty optional. "files" has an empty
    // list, which decodes to an optional holding a list of size 0. The encoder depends on that
    // difference to omit the one and write the other.
    EXPECT_FALSE(shell.allowedPaths.has_value());
    // A key the grant does not declare is kept in additionalProperties, and is written back beside
    // the declared members at the same level.
    EXPECT_EQ(shell.additionalProperties, QJsonObject({ { "max_runtime_seconds", 30 } }));
    const Schemas::CapabilityGrant& files = capabilities.value("files");
    ASSERT_TRUE(files.allowedPaths.has_value());
    EXPECT_TRUE(files.allowedPaths->isEmpty());
    EXPECT_EQ(files.enabled, false);
    // An empty optional does not equal true, so this comparison also shows that the key was found
    // in the body.
    EXPECT_EQ(grants.requiresConfirmationByDefault, true);
    EXPECT_EQ(grants.additionalProperties, QJsonObject({ { "policy_version", 3 } }));

    // The request body: indented, keys sorted, absent members not written, empty list kept.
    EXPECT_EQ(Schemas::encodeBody(grants), QByteArray(R"({
    "capabilities": {
        "files": {
            "allowed_paths": [
            ],
            "enabled": false
        },
        "shell": {
            "allowed_commands": [
                "ls",
                "git"
            ],
            "deny_globs": [
                "~/.ssh/*"
            ],
            "enabled": true,
            "max_runtime_seconds": 30
        }
    },
    "policy_version": 3,
    "requires_confirmation_by_default": true
}
)"));
}

// Covers maps whose values may be null, maps of free-form objects, and the refusal of values of
// another kind.
TEST(GoldenBodies, RoutingMaps)
{
    // "owner" is not declared by this response. It is missing from the text expected below,
    // because this record drops unknown keys where the grants record keeps them.
    const QByteArray body = R"({
        "builtin_routes": {"chat": "model-a", "summarise": null},
        "builtin_fallbacks": {},
        "custom_routes": {"legal": {"model": "model-b", "weights": [1, 2.5], "note": null}},
        "system_purpose_overrides": {"index": "model-c"},
        "owner": "dropped"
    })";
    const auto table = Schemas::decodeBody<Schemas::UserRoutingTableResponse>(body);
    ASSERT_TRUE(table.builtinRoutes.has_value());
    const auto& routes = table.builtinRoutes->additionalProperties;
    EXPECT_EQ(routes.value("chat"), QStringLiteral("model-a"));
    // The key is checked before its value: a lookup of a missing key would give an empty value
    // too, so the next check alone could not tell null from absent.
    ASSERT_TRUE(routes.contains("summarise"));
    EXPECT_FALSE(routes.value("summarise").has_value());
    ASSERT_TRUE(table.builtinFallbacks.has_value());
    EXPECT_TRUE(table.builtinFallbacks->additionalProperties.isEmpty());
    const auto& legal = table.customRoutes->additionalProperties.value("legal");
    EXPECT_EQ(legal.additionalProperties.value("model"), QJsonValue("model-b"));
    // A missing key would read as an undefined QJsonValue, for which isNull() is false, so this
    // shows that the null entry itself was kept.
    EXPECT_TRUE(legal.additionalProperties.value("note").isNull());

    // Null entries inside a map are written, unlike absent members of a record. An empty map is
    // written as an opening and a closing brace on separate lines, and the numbers 1 and 2.5 keep
    // their form.
    EXPECT_EQ(Schemas::encodeBody(table), QByteArray(R"({
    "builtin_fallbacks": {
    },
    "builtin_routes": {
        "chat": "model-a",
        "summarise": null
    },
    "custom_routes": {
        "legal": {
            "model": "model-b",
            "note": null,
            "weights": [
                1,
                2.5
            ]
        }
    },
    "system_purpose_overrides": {
        "index": "model-c"
    }
}
)"));

    // A route map holds text or null only.
    EXPECT_THROW(
        Schemas::decodeBody<Schemas::UserRoutingTableResponse>(R"({"builtin_routes":{"chat":1}})"),
        VorixAPI::DecodingError);
    // An entry of custom_routes must be an object. The bare text that a built-in route accepts is
    // refused here.
    EXPECT_THROW(Schemas::decodeBody<Schemas::RoutingImportRequest>(
                     R"({"custom_routes":{"legal":"model-b"}})"),
        VorixAPI::DecodingError);
}

// Checks a list of nested records whose "loc" elements may be text or an integer, then the bodies
// that have no such list.
TEST(GoldenBodies, HTTPValidationError)
{
    const QByteArray body = R"({"detail":[
        {"loc":["body","email"],"msg":"field required","type":"value_error.missing"},
        {"loc":["query","limit",0],"msg":"value is not a valid integer","type":"type_error.integer",
         "ctx":{"limit_value":200}}
    ]})";
    const auto error = Schemas::decodeBody<Schemas::HTTPValidationError>(body);
    ASSERT_TRUE(error.detail.has_value());
    // Asserting the size ends the test before at(1) could read past the list.
    ASSERT_EQ(error.detail->size(), 2);
    const Schemas::ValidationError& second = error.detail->at(1);
    EXPECT_EQ(second.msg, QStringLiteral("value is not a valid integer"));
    EXPECT_EQ(second._type, QStringLiteral("type_error.integer"));
    ASSERT_EQ(second.loc.size(), 3);
    // Each loc element is a record of alternatives: value1 holds text and value2 an integer. For
    // ["query","limit",0], index 1 fills value1 and index 2 fills value2 with 0, which differs
    // from an empty value2.
    EXPECT_EQ(second.loc[1].value1, QStringLiteral("limit"));
    EXPECT_EQ(second.loc[2].value2, 0);

    // Compared as parsed objects, so key order and spacing do not count. The "ctx" key of the
    // second entry is undeclared and does not come back.
    EXPECT_EQ(Schemas::encode(error).toObject(),
        QJsonDocument::fromJson(R"({"detail":[
        {"loc":["body","email"],"msg":"field required","type":"value_error.missing"},
        {"loc":["query","limit",0],"msg":"value is not a valid integer","type":"type_error.integer"}
    ]})")
            .object());

    // A 422 body of another shape is a decoding error, not a validation error.
    try {
        Schemas::decodeBody<Schemas::HTTPValidationError>(R"({"detail":"Not authenticated"})");
        // Reached when nothing was thrown; without it, a body that decoded by mistake would let
        // the test pass.
        FAIL();
    } catch (const VorixAPI::DecodingError& failure) {
        EXPECT_EQ(failure.kind(), VorixAPI::DecodingError::Kind::typeMismatch);
        EXPECT_EQ(failure.codingPathText(), QStringLiteral("detail"));
    }
    // "detail" is optional, so an empty object is a valid error body without entries.
    EXPECT_FALSE(Schemas::decodeBody<Schemas::HTTPValidationError>("{}").detail.has_value());
}

// Sends records with sensitive members through both printing routes, QDebug and the GoogleTest
// value printer, and searches the joined output.
TEST(GoldenBodies, SecretsAreNeverPrinted)
{
    Schemas::LoginRequest login { QStringLiteral("ada@example.com"), QStringLiteral("hunter2") };
    Schemas::LoginResponse session;
    session.accessToken = QStringLiteral("eyJ-token");
    session.owner = QStringLiteral("ada");
    Schemas::VendorApiKeyCreateResponse key;
    key.apiKey = QStringLiteral("vk-live-123");
    key.keyId = QStringLiteral("k1");

    QString logged;
    // The temporary QDebug writes into the string and is destroyed at the end of this statement,
    // so the text is complete when it is read below.
    QDebug(&logged) << login << session << key;
    // UniversalPrint is what GoogleTest uses to show values when a comparison fails, so a record
    // without its own printer could expose its members in a test log. The last record is wrapped
    // in an optional to cover printing through a container.
    std::ostringstream printed;
    ::testing::internal::UniversalPrint(login, &printed);
    ::testing::internal::UniversalPrint(session, &printed);
    ::testing::internal::UniversalPrint(std::optional(key), &printed);
    const QString all = logged + QString::fromStdString(printed.str());

    // The streamed name tells which value leaked, since the loop makes one check serve all three
    // records.
    for (const char* secret : { "hunter2", "eyJ-token", "vk-live-123" })
        EXPECT_FALSE(all.contains(QLatin1StringView(secret))) << secret;
    // The rest of the record stays readable.
    EXPECT_TRUE(all.contains(QStringLiteral("ada@example.com")));
    EXPECT_TRUE(all.contains(QStringLiteral("k1")));
}
