// The decoding rules of the wire types, one table per kind: which bodies decode, and for those
// that do not, the error kind and the coding path of the first failing value.

#include "API/Generated/Schemas.h"
#include "API/Generated/VorixDateTranscoder.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace VorixAPI::Components;
using VorixAPI::DecodingError;
using Kind = DecodingError::Kind;

namespace {

// One row of a decoding table: a body and the outcome expected of it.
struct Case
{
    const char* name;
    // Not owned. The text must live until runTable returns; a temporary built inside the call's
    // argument list does, because it lasts to the end of the full expression.
    const char* body;
    // Expected failure; nullopt when the body decodes.
    std::optional<Kind> kind;
    // Compared for every failing row, so a row that leaves it out requires an empty coding path.
    // It is not looked at when the body decodes.
    const char* path = "";
};

// Decodes each body as T and compares the outcome with its row. A row fails if it decodes against
// expectation, or if the kind or the path of the error differs.
template <class T> void runTable(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // Adds the row name to any failure reported in this pass of the loop, since the checks
        // share the same source lines.
        SCOPED_TRACE(c.name);
        try {
            Schemas::decodeBody<T>(QByteArray(c.body));
            EXPECT_FALSE(c.kind.has_value()) << "decoded, but should fail";
        } catch (const DecodingError& error) {
            // Guards the dereference of the expected kind below. On an unexpected error it returns
            // from this function, so the remaining rows are not run.
            ASSERT_TRUE(c.kind.has_value()) << error.description().toStdString();
            EXPECT_EQ(error.kind(), *c.kind) << error.description().toStdString();
            EXPECT_EQ(error.codingPathText().toStdString(), std::string(c.path));
        }
    }
}

} // namespace

TEST(WireDecoding, StructureMembers)
{
    // One date has a fraction and the other has none, so both accepted forms pass through a whole
    // record.
    const char* valid = R"({"id":"s1","created_at":"2024-01-02T03:04:05Z",
                           "updated_at":"2024-01-02T03:04:05.5Z"})";
    // A missing key, a null and a value of another type give three different error kinds on the
    // same member. Paths join members with dots and give list positions from zero in brackets: the
    // second tag without its id is "tags[1].tag_id". Failures of the body as a whole, such as an
    // array or broken JSON, have an empty path.
    runTable<Schemas::ChatSessionResponse>({
        { "required members only", valid, std::nullopt },
        { "missing required key",
            R"({"created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z"})",
            Kind::keyNotFound, "id" },
        { "null required value",
            R"({"id":null,"created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z"})",
            Kind::valueNotFound, "id" },
        { "wrong kind of required value",
            R"({"id":5,"created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z"})",
            Kind::typeMismatch, "id" },
        { "null optional members are absent",
            R"({"id":"s","created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z",
                "status":null,"tags":null,"message_count":null})",
            std::nullopt },
        { "wrong kind of optional value is not absent",
            R"({"id":"s","created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z",
                "message_count":"3"})",
            Kind::typeMismatch, "message_count" },
        // The key order of the body does not matter: the first member in declaration order
        // ("created_at" before "id" and "updated_at") is reported.
        { "first failure in declaration order", R"({"updated_at":1,"id":2})", Kind::keyNotFound,
            "created_at" },
        { "nested element path",
            R"({"id":"s","created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z",
                "tags":[{"name":"a","tag_id":"1"},{"name":"b"}]})",
            Kind::keyNotFound, "tags[1].tag_id" },
        { "an array is not an object", "[]", Kind::typeMismatch },
        { "null is not an object", "null", Kind::valueNotFound },
        { "not JSON at all", "{\"id\":", Kind::dataCorrupted },
    });
}

// Fixes which JSON numbers fit a 64-bit integer member, then shows that a double member and a
// boolean member do not share those rules.
TEST(WireDecoding, Numbers)
{
    // The returned pointer refers to a static string that the next call overwrites. The caller
    // below copies it into a QByteArray at once, so no two results are needed together.
    const auto body = [](const char* count) {
        static std::string text;
        text = std::string(R"({"count":)") + count + "}";
        return text.c_str();
    };
    struct Number
    {
        const char* literal;
        std::optional<Kind> kind;
        // Read for rows that decode; the failing rows carry 0 as filler.
        qint64 value;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so that row would come back as a
    // neighbouring number if integers passed through double. 3.0 is accepted because its value is
    // whole. 1.5 and 1e20 are numbers without a qint64 value and count as corrupted data, while
    // text and booleans are a type mismatch.
    const Number numbers[] = {
        { "3", std::nullopt, 3 },
        { "3.0", std::nullopt, 3 },
        { "-9223372036854775808", std::nullopt, std::numeric_limits<qint64>::min() },
        { "9007199254740993", std::nullopt, 9007199254740993LL },
        { "1.5", Kind::dataCorrupted, 0 },
        { "1e20", Kind::dataCorrupted, 0 },
        { "\"3\"", Kind::typeMismatch, 0 },
        { "true", Kind::typeMismatch, 0 },
        { "null", Kind::valueNotFound, 0 },
    };
    for (const Number& number : numbers) {
        SCOPED_TRACE(number.literal);
        try {
            const auto value = Schemas::decodeBody<Schemas::ChatSessionsCountResponse>(
                QByteArray(body(number.literal)));
            // Ends the test if a row that should fail decodes, before its filler value is
            // compared.
            ASSERT_FALSE(number.kind.has_value());
            EXPECT_EQ(value.count, number.value);
        } catch (const DecodingError& error) {
            ASSERT_TRUE(number.kind.has_value()) << error.description().toStdString();
            EXPECT_EQ(error.kind(), *number.kind);
            EXPECT_EQ(error.codingPathText(), QStringLiteral("count"));
        }
    }

    // A double member takes an integral number as its value; a boolean is never a number.
    const auto item = Schemas::decodeBody<Schemas::AttentionFeedItemResponse>(
        R"({"feed_id":"f","source_id":"s","source_kind":"k","title":"t","priority":3})");
    // The literal 3 has no decimal point, yet it fills the double member.
    EXPECT_EQ(item.priority, 3.0);
    // Booleans are not converted from lookalikes: neither the text "true" nor the number 1 is
    // taken.
    runTable<Schemas::ColumnSpec>({
        { "boolean", R"({"name":"n","nullable":false,"type":"t"})", std::nullopt },
        { "string is not a boolean", R"({"name":"n","nullable":"true","type":"t"})",
            Kind::typeMismatch, "nullable" },
        { "number is not a boolean", R"({"name":"n","nullable":1,"type":"t"})", Kind::typeMismatch,
            "nullable" },
    });
}

// Shows that decoding and encoding again leaves just the declared members that hold a value.
TEST(WireDecoding, UnknownKeysAreDroppedAndAbsentMembersNotWritten)
{
    const auto request = Schemas::decodeBody<Schemas::AgentMessageRequest>(
        R"({"message":"hi","unknown":{"deep":[1]},"debug_context":null})");
    EXPECT_EQ(request.message, QStringLiteral("hi"));
    EXPECT_FALSE(request.debugContext.has_value());
    // The null debug_context became an absent member, so it is not written back as null, and the
    // unknown key with its nested content is gone.
    EXPECT_EQ(Schemas::encode(request).toObject(), QJsonObject({ { "message", "hi" } }));

    // This response has no required member: an empty object gives the same value as a
    // default-constructed record, and that value encodes to an empty object again.
    const auto reply = Schemas::decodeBody<Schemas::AgentMessageResponse>("{}");
    EXPECT_EQ(reply, Schemas::AgentMessageResponse());
    EXPECT_EQ(Schemas::encode(reply).toObject(), QJsonObject());
}

TEST(WireDecoding, DateTimes)
{
    // The argument is inserted as raw JSON, so a date must bring its own quotes. That lets the
    // same helper build the number and null rows.
    const auto feed = [](const char* date) {
        return QByteArray(R"({"total_count":1,"generated_at":)") + date + "}";
    };
    // Each QByteArray from feed() is a temporary whose text the row points to; it lives until the
    // whole runTable call is over. Text that is no valid date gives an error with an empty path,
    // while a value of the wrong JSON type is still reported under "generated_at".
    runTable<Schemas::AttentionFeedResponse>({
        { "with fraction", feed("\"2024-01-02T03:04:05.123Z\""), std::nullopt },
        { "without fraction", feed("\"2024-01-02T03:04:05Z\""), std::nullopt },
        { "numeric offset", feed("\"2024-01-02T05:04:05+02:00\""), std::nullopt },
        { "microseconds", feed("\"2024-01-02T03:04:05.123456Z\""), std::nullopt },
        // The date error names no member: its coding path is empty.
        { "no zone", feed("\"2024-01-02T03:04:05\""), Kind::dataCorrupted },
        { "date alone", feed("\"2024-01-02\""), Kind::dataCorrupted },
        { "space for T", feed("\"2024-01-02 03:04:05Z\""), Kind::dataCorrupted },
        { "number", feed("1704164645"), Kind::typeMismatch, "generated_at" },
        { "null", feed("null"), Kind::valueNotFound, "generated_at" },
    });

    // Repeats the row without a zone by hand, because runTable does not look at the detail text,
    // which must quote the rejected input.
    try {
        Schemas::decodeBody<Schemas::AttentionFeedResponse>(feed("\"2024-01-02T03:04:05\""));
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.detail(),
            QStringLiteral("Expected ISO-8601 date string (with or without fractional "
                           "seconds), got: 2024-01-02T03:04:05"));
        EXPECT_TRUE(error.codingPath().isEmpty());
    }

    // Decoded as the instant; written in UTC with exactly three fractional digits.
    const auto offset = Schemas::decodeBody<Schemas::AttentionFeedResponse>(
        feed("\"2024-01-02T05:04:05+02:00\""));
    // 05:04:05 at +02:00 is 03:04:05 in UTC. The original offset is not kept, and ".000" is added
    // although the input had no fraction.
    EXPECT_EQ(Schemas::encode(offset)[QLatin1StringView("generated_at")].toString(),
        QStringLiteral("2024-01-02T03:04:05.000Z"));
}

// Covers enumerations in both directions: raw text must match a case letter for letter, and each
// case checked writes its own raw text.
TEST(WireDecoding, ClosedSetsMatchExactly)
{
    // Neither letter case nor blanks are normalised. Text that matches no case is corrupted data,
    // while a number in its place is a type mismatch.
    runTable<Schemas::ApplyInboxActionRequest>({
        { "raw value", R"({"action":"snoozed"})", std::nullopt },
        { "letter case", R"({"action":"Acted"})", Kind::dataCorrupted, "action" },
        { "surrounding blank", R"({"action":" acted"})", Kind::dataCorrupted, "action" },
        { "not a string", R"({"action":1})", Kind::typeMismatch, "action" },
    });
    runTable<Schemas::AuthorizationDecision>({
        { "underscore", R"({"auth_id":"a","decision":"allow_once"})", std::nullopt },
        { "hyphen", R"({"auth_id":"a","decision":"allow-once"})", Kind::dataCorrupted, "decision" },
    });

    using Action = Schemas::ApplyInboxActionRequest::ActionPayload;
    // The comparison is of ordered lists, so the order of the cases counts as well as their
    // presence.
    EXPECT_EQ(Schemas::allCases<Action>(),
        QList<Action>({ Action::acted, Action::snoozed, Action::dismissed }));
    // fromRaw answers an unknown text with nullopt and does not throw; the error in the table
    // above arises in decoding a body.
    EXPECT_EQ(Schemas::fromRaw<Action>(u"dismissed"), Action::dismissed);
    EXPECT_EQ(Schemas::fromRaw<Action>(u"Dismissed"), std::nullopt);
    EXPECT_EQ(Schemas::toRaw(Action::snoozed), QStringLiteral("snoozed"));

    // Case names that C++ reserves get a trailing underscore; the raw value is unchanged.
    EXPECT_EQ(Schemas::toRaw(Schemas::Purpose::export_), QStringLiteral("export"));
    EXPECT_EQ(Schemas::toRaw(Schemas::SubjectKind::concept_), QStringLiteral("concept"));
    // Here the underscore leads the case name, and the raw text again has none.
    EXPECT_EQ(Schemas::fromRaw<Schemas::SubjectKind>(u"self"), Schemas::SubjectKind::_self);
    EXPECT_EQ(Schemas::allCases<Schemas::SubjectKind>().size(), 13);
    // "none" is a case with raw text of its own, distinct from an optional member that is absent.
    EXPECT_EQ(Schemas::toRaw(Schemas::DecisionCommit::RoutePayload::none), QStringLiteral("none"));
}

// A record without declared members accepts any JSON and keeps nothing of it, so whatever the body
// was, the result equals the default value.
TEST(WireDecoding, EmptyRecordsTakeAnyValue)
{
    for (const char* body : { "{}", R"({"name":"x"})", "[]", "\"text\"", "3", "true", "null" }) {
        SCOPED_TRACE(body);
        const auto value = Schemas::decodeBody<Schemas::CronJobUpdateRequest>(body);
        EXPECT_EQ(value, Schemas::CronJobUpdateRequest());
        // encodeBody ends its text with a line break, which trimmed() removes; the empty object
        // itself is spread over two lines.
        EXPECT_EQ(Schemas::encodeBody(value).trimmed(), QByteArray("{\n}"));
        // Equal values must hash alike under the same seed, or lookups in a QSet or QHash would
        // miss them.
        EXPECT_EQ(qHash(value, 7), qHash(Schemas::CronJobUpdateRequest(), 7));
    }
    // As a required member the key must be there, but any value, null included, is taken.
    runTable<Schemas::SubjectIndexItemResponse>({
        { "null subject", R"({"subject":null,"episode_count":2})", std::nullopt },
        { "array subject", R"({"subject":[1,2]})", std::nullopt },
        { "number subject", R"({"subject":7})", std::nullopt },
        { "no subject", R"({"episode_count":2})", Kind::keyNotFound, "subject" },
    });
    const auto items = Schemas::decodeBody<Schemas::SubjectPresentationResponse>(
        R"({"related_subjects":[{"a":1},null,"x"]})");
    ASSERT_TRUE(items.relatedSubjects.has_value());
    // The null counts as an element, because the element type takes any value. A list of ordinary
    // records refuses a null element.
    EXPECT_EQ(items.relatedSubjects->size(), 3);
}

// A member that can hold any JSON value treats null as a value, so the key must be present even
// though its content is free.
TEST(WireDecoding, AnyJsonValueHoldsNull)
{
    // The closing brace is left out so that each use can append its own "value" member or end the
    // object without one.
    const char* base = R"({"feature_class":"f","key":"k","source":"s")";
    const auto withNull = Schemas::decodeBody<Schemas::PreferenceConstraintSummary>(
        QByteArray(base) + R"(,"value":null})");
    EXPECT_TRUE(withNull.value.isNull());
    EXPECT_TRUE(Schemas::encode(withNull)[QLatin1StringView("value")].isNull());
    // The key's presence is checked by itself: it must be written with null, not left out as an
    // absent optional member would be.
    EXPECT_TRUE(Schemas::encode(withNull).toObject().contains(QLatin1StringView("value")));

    const auto nested = Schemas::decodeBody<Schemas::PreferenceConstraintSummary>(
        QByteArray(base) + R"(,"value":{"a":[1,null,"x"]}})");
    EXPECT_EQ(nested.value.toObject()[QLatin1StringView("a")].toArray().size(), 3);
    EXPECT_NE(nested, withNull);

    // The joined string is a temporary, but it lives until runTable has returned, so the pointer
    // in the row stays valid.
    runTable<Schemas::PreferenceConstraintSummary>({
        { "missing value key", (std::string(base) + "}").c_str(), Kind::keyNotFound, "value" },
    });
}

// Covers a value that may be text or an integer: which alternative is filled, what is reported
// when neither fits, and which one is written.
TEST(WireDecoding, Alternatives)
{
    const auto error = Schemas::decodeBody<Schemas::HTTPValidationError>(
        R"({"detail":[{"loc":["body","email",0],"msg":"m","type":"t"}]})");
    const auto& loc = error.detail->first().loc;
    ASSERT_EQ(loc.size(), 3);
    // Exactly one alternative is filled for each of the elements checked, and the other stays
    // empty.
    EXPECT_EQ(loc[0].value1, QStringLiteral("body"));
    EXPECT_FALSE(loc[0].value2.has_value());
    EXPECT_EQ(loc[2].value2, 0);
    EXPECT_FALSE(loc[2].value1.has_value());

    struct Item
    {
        const char* json;
        qsizetype attempts; // collected failures; -1 when the item decodes
    };
    // Null is refused before any alternative is tried, so it collects 0 failures. The other
    // refused values collect 2, one from text and one from integer: 1.5, for example, is neither
    // text nor a whole number.
    for (const Item item : { Item { "\"x\"", -1 }, Item { "12", -1 }, Item { "null", 0 },
             Item { "1.5", 2 }, Item { "true", 2 }, Item { "{}", 2 }, Item { "[]", 2 } }) {
        SCOPED_TRACE(item.json);
        // The tested value follows "a" in the list, so its position is 1 and the path expected
        // below is "loc[1]".
        const QByteArray body
            = QByteArray(R"({"loc":["a",)") + item.json + R"(],"msg":"m","type":"t"})";
        try {
            Schemas::decodeBody<Schemas::ValidationError>(body);
            // Decoding is right just for the rows marked -1. If such a row throws instead, the
            // size check in the handler fails, since no list has size -1.
            EXPECT_EQ(item.attempts, -1);
        } catch (const DecodingError& failure) {
            // The kind is the same for null and for values of a wrong type; the separate reasons
            // are found in underlying().
            EXPECT_EQ(failure.kind(), Kind::valueNotFound);
            EXPECT_EQ(failure.detail(),
                QStringLiteral("The anyOf structure did not decode into any child schema."));
            EXPECT_EQ(failure.codingPathText(), QStringLiteral("loc[1]"));
            EXPECT_EQ(failure.underlying().size(), item.attempts);
        }
    }

    // Encoding writes the first present alternative as a bare value; none fails.
    Schemas::ValidationError::LocPayloadPayload both;
    // Decoding one value does not fill both alternatives, but code can set them. Order then
    // decides: value1 is written and the 4 is lost.
    both.value1 = QStringLiteral("s");
    both.value2 = 4;
    EXPECT_EQ(Schemas::encode(both), QJsonValue(QStringLiteral("s")));
    Schemas::ValidationError::LocPayloadPayload number;
    number.value2 = 4;
    EXPECT_EQ(Schemas::encode(number), QJsonValue(qint64(4)));
    EXPECT_THROW(
        Schemas::encode(Schemas::ValidationError::LocPayloadPayload()), VorixAPI::EncodingError);
}

// Records that have declared members and also keep unknown keys need a rule for name clashes; here
// the declared member decides, whether it is set or not.
TEST(WireDecoding, MixedRecordsKeepExtrasAndDeclaredMembersWin)
{
    const auto grant = Schemas::decodeBody<Schemas::CapabilityGrant>(
        R"({"enabled":true,"max_runtime":30,"paths":{"a":null}})");
    EXPECT_EQ(grant.enabled, true);
    EXPECT_FALSE(grant.allowedCommands.has_value());
    EXPECT_EQ(grant.additionalProperties.keys(), QStringList({ "max_runtime", "paths" }));
    // Declared and extra keys are merged into one object, so the order is by name and does not
    // show which kind a key is.
    EXPECT_EQ(Schemas::encode(grant).toObject().keys(),
        QStringList({ "enabled", "max_runtime", "paths" }));

    // A declared key with an unusable value is an error. It is not moved to the extras, where the
    // mistake would go unnoticed.
    runTable<Schemas::CapabilityGrant>({
        { "declared key of the wrong kind", R"({"enabled":"yes"})", Kind::typeMismatch, "enabled" },
        { "not an object", "[]", Kind::typeMismatch },
    });

    // An extra entry named like a declared key never overrides the declared member, nor
    // writes one that is absent: the device's grants stay as declared.
    Schemas::DeviceGrants grants;
    grants.requiresConfirmationByDefault = true;
    grants.additionalProperties.insert("requires_confirmation_by_default", false);
    // The declared capabilities member is left empty, so this entry tests the second half of the
    // rule: the extra must not take its place in the output.
    grants.additionalProperties.insert("capabilities", QJsonObject({ { "shell", true } }));
    grants.additionalProperties.insert("note", "kept");
    const QJsonObject encoded = Schemas::encode(grants).toObject();
    EXPECT_EQ(
        encoded, QJsonObject({ { "requires_confirmation_by_default", true }, { "note", "kept" } }));

    const auto plain = Schemas::decodeBody<Schemas::DeviceGrants>(
        R"({"requires_confirmation_by_default":null})");
    EXPECT_FALSE(plain.requiresConfirmationByDefault.has_value());
    // A declared key that is null becomes an absent member and does not turn up among the extras
    // either.
    EXPECT_TRUE(plain.additionalProperties.isEmpty());
}

// An absent list and an empty list must stay apart in value, in hash and in the encoded body.
TEST(WireDecoding, SequencesAbsentVersusEmpty)
{
    const auto absent = Schemas::decodeBody<Schemas::AttentionFeedResponse>(
        R"({"generated_at":"2024-01-02T03:04:05Z","total_count":0})");
    const auto empty = Schemas::decodeBody<Schemas::AttentionFeedResponse>(
        R"({"generated_at":"2024-01-02T03:04:05Z","total_count":0,"items":[]})");
    EXPECT_FALSE(absent.items.has_value());
    ASSERT_TRUE(empty.items.has_value());
    EXPECT_TRUE(empty.items->isEmpty());
    EXPECT_NE(absent, empty);
    // Unequal values may share a hash in general; this asks for more, that the presence of the
    // list takes part in the hash.
    EXPECT_NE(qHash(absent, 3), qHash(empty, 3));
    EXPECT_FALSE(Schemas::encode(absent).toObject().contains(QLatin1StringView("items")));
    EXPECT_EQ(Schemas::encode(empty)[QLatin1StringView("items")], QJsonValue(QJsonArray()));

    // The required list may be empty but neither missing nor null. The bad date in the second
    // message is reported with an empty path, as for any malformed date text, while the null
    // element is located as "messages[0]".
    runTable<Schemas::ChatMessagesListResponse>({
        { "empty page", R"({"messages":[],"has_more":null})", std::nullopt },
        { "no messages key", R"({"has_more":false})", Kind::keyNotFound, "messages" },
        { "messages null", R"({"messages":null})", Kind::valueNotFound, "messages" },
        { "one bad element",
            R"({"messages":[{"id":"1","content":"c","role":"user","session_id":"s",
                "created_at":"2024-01-02T03:04:05Z"},{"id":"2","content":"c","role":"user",
                "session_id":"s","created_at":"yesterday"}]})",
            Kind::dataCorrupted },
        { "element null", R"({"messages":[null]})", Kind::valueNotFound, "messages[0]" },
    });
}

// Separates maps with typed values, where each entry is checked, from free-form objects, where
// just the outer type is.
TEST(WireDecoding, MapsAndFreeFormObjects)
{
    // Map entries follow the rules of a plain integer member, and the map key becomes part of the
    // path: "by_task_type.chat".
    runTable<Schemas::ClassificationStatsResponse>({
        { "integer map", R"({"by_task_type":{"chat":3,"code":0}})", std::nullopt },
        { "empty map", R"({"by_task_type":{}})", std::nullopt },
        { "fraction in an integer map", R"({"by_task_type":{"chat":1.5}})", Kind::dataCorrupted,
            "by_task_type.chat" },
        { "null in an integer map", R"({"by_task_type":{"chat":null}})", Kind::valueNotFound,
            "by_task_type.chat" },
        { "string in an integer map", R"({"by_task_type":{"chat":"3"}})", Kind::typeMismatch,
            "by_task_type.chat" },
        { "array for a map", R"({"by_task_type":[]})", Kind::typeMismatch, "by_task_type" },
    });
    const auto emptyMap
        = Schemas::decodeBody<Schemas::ClassificationStatsResponse>(R"({"by_task_type":{}})");
    // A map that is present but empty differs from the default record, whose map is absent.
    EXPECT_NE(emptyMap, Schemas::ClassificationStatsResponse());

    runTable<Schemas::ChosenActionPayload>({
        { "free-form object", R"({"payload":{"a":null,"b":[{}]}})", std::nullopt },
        { "array for a free-form object", R"({"payload":[1]})", Kind::typeMismatch, "payload" },
        { "string for a free-form object", R"({"payload":"x"})", Kind::typeMismatch, "payload" },
    });
    const auto first
        = Schemas::decodeBody<Schemas::ChosenActionPayload>(R"({"payload":{"a":1,"b":null}})");
    const auto second
        = Schemas::decodeBody<Schemas::ChosenActionPayload>(R"({"payload":{"b":null,"a":1}})");
    EXPECT_EQ(first, second);
    // Both bodies hold the same entries in a different order, so the hash must not depend on the
    // order of the keys.
    EXPECT_EQ(qHash(first, 9), qHash(second, 9));
    // A lost entry would read as undefined, not null, so this shows that nulls inside a free-form
    // object survive encoding.
    EXPECT_TRUE(
        Schemas::encode(first)[QLatin1StringView("payload")][QLatin1StringView("b")].isNull());
}

TEST(WireDecoding, EncodingFailuresNameTheMember)
{
    Schemas::CostEstimateResponse response;
    // JSON has no notation for NaN, and Qt would write it as null, so the encoder has to refuse it
    // and name the member.
    response.safetyMarginPct = std::numeric_limits<double>::quiet_NaN();
    try {
        Schemas::encode(response);
        FAIL();
    } catch (const VorixAPI::EncodingError& error) {
        EXPECT_EQ(error.codingPath(), QStringLiteral("safety_margin_pct"));
    }
    // A record built without its timestamp cannot be written: an empty date would be sent.
    EXPECT_THROW(Schemas::encode(Schemas::TagResponse()), VorixAPI::EncodingError);
}

// Tests the date conversion directly: encode writes UTC with milliseconds, parse returns an empty
// result on bad text, and decode throws.
TEST(WireDecoding, DateTranscoder)
{
    using VorixAPI::VorixDateTranscoder;
    const QDateTime whole(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    EXPECT_EQ(VorixDateTranscoder::encode(whole), QStringLiteral("2024-01-02T03:04:05.000Z"));
    // The zone is given in seconds: 7200 is +02:00, so 05:04:05.120 local time is written as
    // 03:04:05.120Z.
    const QDateTime local(QDate(2024, 1, 2), QTime(5, 4, 5, 120), QTimeZone(7200));
    EXPECT_EQ(VorixDateTranscoder::encode(local), QStringLiteral("2024-01-02T03:04:05.120Z"));
    EXPECT_EQ(VorixDateTranscoder::parse(QStringLiteral("2024-01-02T03:04:05Z")), whole);
    // Written with a fraction and a numeric offset, this is still the same instant as the "Z" form
    // above.
    EXPECT_EQ(VorixDateTranscoder::parse(QStringLiteral("2024-01-02T03:04:05.000+00:00")), whole);
    // An offset needs its colon: "+0000" is refused where "+00:00" is accepted.
    EXPECT_FALSE(VorixDateTranscoder::parse(QStringLiteral("2024-01-02T03:04:05+0000")));
    EXPECT_FALSE(VorixDateTranscoder::parse(QString()));
    EXPECT_THROW(VorixDateTranscoder::decode(QStringLiteral("soon")), DecodingError);
}
