// The JSON form of the chat messages and their tool calls, the tool group records and the card
// payloads: one object per record whose keys are exactly its field names, optional fields left out when absent and read as absent when
// missing or null, every other key required with no default; a tool group detail as an object
// with exactly one case key holding {"_0": entry}; a task status, a role and a streaming phase as
// their raw values.
#include "Core/Chat/ChatMessageDisplay.h"
#include "Core/Chat/ContinuationCardData.h"
#include "Core/Chat/TaskReportData.h"
#include "Core/Chat/ToolGroupSummary.h"

#include "API/Generated/DecodingError.h"
#include "API/Generated/EncodingError.h"
#include "Support/JsonHelpers.h"

#include "support/TextPrinters.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using VorixAPI::DecodingError;
using Kind = DecodingError::Kind;

namespace transcriptRecordsJson {

// A text that does not parse marks the test as failed but still returns null, so the caller goes
// on and reports its own failure as well.
QJsonValue recordJson(const char* text)
{
    const std::optional<QJsonValue> value = Vorix::Json::parse(QByteArray(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(QJsonValue());
}

// Expected forms are compared as this text, so the tests pin key order, spacing and escaping along
// with the values. ReadingTable also uses it to set a written entry inside a larger input.
QString text(const QJsonValue& value) { return QString::fromUtf8(Vorix::Json::serialize(value)); }

// The 250 milliseconds show whether fractions of a second survive; written, this time is
// 2026-12-01T08:00:00.250Z.
const QDateTime at = QDateTime(QDate(2026, 12, 1), QTime(8, 0, 0, 250), Qt::UTC);

// The last field holds JSON as plain text. Inside a written record its quotes must appear escaped,
// and it must not turn into a nested object.
ToolCallEntry call(const char* message, qint64 index)
{
    return { message, index, "fs.read", "path: a.txt", R"({"path":"a.txt"})" };
}

// Holds one detail of each case, a call and a failed result, which matches its counts of one
// success and one error.
ToolGroupSummary group()
{
    return { "tools-7", { "fs.read", "fs.write" }, 1, 1, at,
        { call("m1", 0), ToolResultEntry { "m2", "fs.read", false, "no such file", false } } };
}

// The optional fields are all set, so that the key test can take each of them away in turn.
TaskReportData fullReport()
{
    return { "Refactor", TaskReportStatus::inProgress, 3, QStringLiteral("4m"),
        QStringLiteral("Halfway"), { "a", "b" }, QStringLiteral("sub-1") };
}

ToolCallDisplay toolCall(const char* id)
{
    return { id, "fs.read", "called", "a.txt", "path: a.txt", R"({"path":"a.txt"})" };
}

// Every field present, optional ones included.
ChatMessageDisplay fullMessage()
{
    ChatMessageDisplay message;
    message.id = "msg-1";
    message.role = ChatRole::assistant;
    message.body = "Done.";
    message.modelName = QStringLiteral("Model A");
    message.createdAt = at;
    message.toolCalls = { toolCall("c1") };
    message.isStreaming = true;
    message.isHidden = false;
    message.metadata = { { "interrupted", "1" } };
    message.streamingPhase = StreamingPhase::thinking;
    message.streamingToolLabel = QStringLiteral("Reading");
    message.streamingProgressLabel = QStringLiteral("Working…");
    message.liveReasoning = "hmm";
    message.assistantTurnID = QStringLiteral("turn-1");
    message.segments = QList<AssistantSegment> { AssistantSegment(TextSegment { "Done." }) };
    message.requestID = QStringLiteral("req-1");
    return message;
}

// The optional fields absent.
ChatMessageDisplay bareMessage()
{
    // Fields not set here keep the defaults of the type. The written form in the first test shows
    // them: no flags set, empty live reasoning, empty metadata and tool calls, and the idle phase.
    ChatMessageDisplay message;
    message.id = "u1";
    message.role = ChatRole::user;
    message.body = "Hi";
    message.createdAt = at;
    return message;
}

ContinuationCardData fullCard()
{
    return { "Continue", "Next step", QStringLiteral("D"), QStringLiteral("F"),
        QStringLiteral("Task"), "idle", QStringLiteral("raw"), QStringLiteral("go"), true };
}

// One record type's JSON form, seen from outside: read a value (throws DecodingError); read then
// write it again; and whether the value read, written as text and read again, is equal to it.
struct Form
{
    const char* name;
    // The value read is dropped; what matters is whether reading throws.
    std::function<void(const QJsonValue&)> read;
    // Gives the normal form of an input: unknown keys are gone, and optional fields that were null
    // are left out.
    std::function<QJsonValue(const QJsonValue&)> reread;
    // Compares the typed values and not their JSON, so a field that both writing and reading lose
    // would still go unnoticed here; the table of written forms covers that.
    std::function<bool(const QJsonValue&)> comesBackEqual;
};

// Hides the record type behind three functions on QJsonValue, so that tables can hold forms of
// different types side by side. The reader and writer are captured by value, and the Form can
// therefore outlive the call that made it.
template <typename T, typename Read, typename Write>
Form formOf(const char* name, Read fromJson, Write toJson)
{
    return { name, [fromJson](const QJsonValue& value) { (void)fromJson(value); },
        [fromJson, toJson](
            const QJsonValue& value) -> QJsonValue { return toJson(fromJson(value)); },
        [fromJson, toJson](const QJsonValue& value) {
            const T first = fromJson(value);
            // Goes through bytes and not just through QJsonValue, so escaping, number formatting
            // and UTF-8 are tried as well.
            const QByteArray written = Vorix::Json::serialize(toJson(first));
            return fromJson(*Vorix::Json::parse(written)) == first;
        } };
}

// Serves the types that have a static fromJson and a member toJson. An enum has neither, which is
// why the task status passes its free functions to the longer overload.
template <typename T> Form formOf(const char* name)
{
    return formOf<T>(
        name, [](const QJsonValue& value) { return T::fromJson(value); },
        [](const T& value) -> QJsonValue { return value.toJson(); });
}

Form statusForm()
{
    return formOf<TaskReportStatus>(
        "TaskReportStatus", taskReportStatusFromJson, taskReportStatusToJson);
}

// The failure of reading `value`, or none when it reads.
std::optional<DecodingError> failure(const Form& form, const QJsonValue& value)
{
    // Only DecodingError counts as a refusal. Any other exception passes through and fails the
    // test, so a reader cannot signal bad input in another way.
    try {
        form.read(value);
    } catch (const DecodingError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace transcriptRecordsJson

using namespace transcriptRecordsJson;

TEST(TranscriptRecordsJson, WrittenFormsAndTheirKeys)
{
    const struct
    {
        // The forms are written while the table is being built, so an exception from any toJson
        // ends the test before the first comparison.
        QJsonValue written;
        const char* expected;
    } cases[] = {
        { call("m1", 2).toJson(),
            R"({"argsJSON":"{\"path\":\"a.txt\"}","argsSummary":"path: a.txt","index":2,)"
            R"("messageID":"m1","name":"fs.read"})" },
        { ToolResultEntry { "m2", "fs.read", true, "ok", false }.toJson(),
            R"({"content":"ok","messageID":"m2","success":true,"toolName":"fs.read","truncated":false})" },
        { ToolGroupDetail(ToolResultEntry { "m2", "t", false, "x...", true }).toJson(),
            R"({"toolResult":{"_0":{"content":"x...","messageID":"m2","success":false,)"
            R"("toolName":"t","truncated":true}}})" },
        { ToolGroupDetail(call("m1", 0)).toJson(),
            R"({"toolCall":{"_0":{"argsJSON":"{\"path\":\"a.txt\"}","argsSummary":"path: a.txt",)"
            R"("index":0,"messageID":"m1","name":"fs.read"}}})" },
        { ToolGroupSummary { "g", {}, 0, 0, at, {} }.toJson(),
            R"({"createdAt":"2026-12-01T08:00:00.250Z","details":[],"errorCount":0,"id":"g",)"
            R"("okCount":0,"toolNames":[]})" },
        { ToolGroupSummary {
              "g", { "a" }, 2, 1, QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC), {} }
                .toJson(),
            R"({"createdAt":"2026-01-02T03:04:00.000Z","details":[],"errorCount":1,"id":"g",)"
            R"("okCount":2,"toolNames":["a"]})" },
        { fullReport().toJson(),
            R"({"durationLabel":"4m","roundCount":3,"sessionID":"sub-1","status":"in_progress",)"
            R"("summary":"Halfway","tags":["a","b"],"title":"Refactor"})" },
        // Optional fields absent: their keys are left out.
        { TaskReportData { "T", TaskReportStatus::unknown, 0, {}, {}, {}, {} }.toJson(),
            R"({"roundCount":0,"status":"unknown","tags":[],"title":"T"})" },
        { fullCard().toJson(),
            R"({"description":"D","directive":"go","focus":"F","kindLabel":"Task",)"
            R"("noSelfPauseChip":true,"rawPrompt":"raw","summary":"Next step",)"
            R"("title":"Continue","triggerLabel":"idle"})" },
        { ContinuationCardData { "C", "S", {}, {}, {}, "t", {}, {}, false }.toJson(),
            R"({"noSelfPauseChip":false,"summary":"S","title":"C","triggerLabel":"t"})" },
        { toolCall("c1").toJson(),
            R"({"argsJSON":"{\"path\":\"a.txt\"}","argsSummary":"path: a.txt","id":"c1",)"
            R"("name":"fs.read","status":"called","summary":"a.txt"})" },
        { fullMessage().toJson(),
            R"({"assistantTurnID":"turn-1","body":"Done.","createdAt":"2026-12-01T08:00:00.250Z",)"
            R"("id":"msg-1","isHidden":false,"isStreaming":true,"liveReasoning":"hmm",)"
            R"("metadata":{"interrupted":"1"},"modelName":"Model A","requestID":"req-1",)"
            R"("role":"assistant","segments":[{"text":"Done.","type":"text"}],)"
            R"("streamingPhase":"thinking","streamingProgressLabel":"Working…",)"
            R"("streamingToolLabel":"Reading","toolCalls":[{"argsJSON":"{\"path\":\"a.txt\"}",)"
            R"("argsSummary":"path: a.txt","id":"c1","name":"fs.read","status":"called",)"
            R"("summary":"a.txt"}]})" },
        // Optional fields absent: their keys are left out; an empty segment list is kept.
        { bareMessage().toJson(),
            R"({"body":"Hi","createdAt":"2026-12-01T08:00:00.250Z","id":"u1","isHidden":false,)"
            R"("isStreaming":false,"liveReasoning":"","metadata":{},"role":"user",)"
            R"("streamingPhase":"idle","toolCalls":[]})" },
        { [] {
              ChatMessageDisplay message = bareMessage();
              message.role = ChatRole::tool;
              message.streamingPhase = StreamingPhase::streaming;
              // A list that is present but empty must be written as [], unlike the absent list of
              // the bare message, whose key is missing. Reading has to be able to tell the two
              // apart.
              message.segments = QList<AssistantSegment> {};
              return message.toJson();
          }(),
            R"({"body":"Hi","createdAt":"2026-12-01T08:00:00.250Z","id":"u1","isHidden":false,)"
            R"("isStreaming":false,"liveReasoning":"","metadata":{},"role":"tool","segments":[],)"
            R"("streamingPhase":"streaming","toolCalls":[]})" },
        { taskReportStatusToJson(TaskReportStatus::inProgress), R"("in_progress")" },
        { taskReportStatusToJson(TaskReportStatus::expired), R"("expired")" },
    };
    // The expected texts list their keys in sorted order, which is the order the written objects
    // have, not the order in which the fields are declared.
    for (const auto& c : cases)
        EXPECT_EQ(text(c.written), QString::fromUtf8(c.expected));

    // The table above spells out only some of the statuses. Reading back what is written for each
    // of these seven shows that both directions agree on its text.
    for (const TaskReportStatus status : { TaskReportStatus::inProgress, TaskReportStatus::complete,
             TaskReportStatus::failed, TaskReportStatus::cancelled, TaskReportStatus::timeout,
             TaskReportStatus::expired, TaskReportStatus::unknown })
        EXPECT_EQ(taskReportStatusFromJson(taskReportStatusToJson(status)), status);

    // A time that is not valid has no form to write.
    ToolGroupSummary undated = group();
    // A default QDateTime is invalid. Writing must throw instead of producing a record whose
    // required time could not be read back.
    undated.createdAt = QDateTime();
    EXPECT_THROW(undated.toJson(), VorixAPI::EncodingError);
    ChatMessageDisplay undatedMessage = bareMessage();
    undatedMessage.createdAt = QDateTime();
    EXPECT_THROW(undatedMessage.toJson(), VorixAPI::EncodingError);
}

TEST(TranscriptRecordsJson, EveryKeyButTheOptionalOnesIsRequired)
{
    // Each record written with every field present: taking away any one key fails the read with
    // that key named, unless the field is optional, which then reads as absent, as it does when
    // null. A value of the wrong kind fails under any key, optional or not.
    const struct
    {
        Form form;
        QJsonObject full;
        // The keys that may be missing. Taking any other key away must fail, so a new optional
        // field has to be listed here as well as filled in by the function that builds the full
        // record.
        QStringList optional;
    } records[] = {
        { formOf<ToolCallEntry>("ToolCallEntry"), call("m", 1).toJson(), {} },
        { formOf<ToolResultEntry>("ToolResultEntry"),
            ToolResultEntry { "m", "t", true, "c", false }.toJson(), {} },
        { formOf<ToolGroupSummary>("ToolGroupSummary"), group().toJson(), {} },
        { formOf<TaskReportData>("TaskReportData"), fullReport().toJson(),
            { "durationLabel", "summary", "sessionID" } },
        { formOf<ContinuationCardData>("ContinuationCardData"), fullCard().toJson(),
            { "description", "focus", "kindLabel", "rawPrompt", "directive" } },
        { formOf<ToolCallDisplay>("ToolCallDisplay"), toolCall("c").toJson(), {} },
        { formOf<ChatMessageDisplay>("ChatMessageDisplay"), fullMessage().toJson(),
            { "modelName", "streamingToolLabel", "streamingProgressLabel", "assistantTurnID",
                "segments", "requestID" } },
    };
    // The loop goes over the keys that were actually written, so a new field is tested as soon as
    // it appears in the full record.
    for (const auto& record : records) {
        SCOPED_TRACE(record.form.name);
        // The untouched record has to read first. Otherwise the failures below could come from the
        // record itself and not from the key that was changed.
        EXPECT_FALSE(failure(record.form, record.full));
        for (const QString& key : record.full.keys()) {
            SCOPED_TRACE(key.toStdString());
            QJsonObject without = record.full;
            without.remove(key);
            // Setting the key to null is tried apart from removing it: for a required field the
            // two fail with different kinds, and for an optional one both read as absent.
            QJsonObject null = record.full;
            null.insert(key, QJsonValue::Null);
            const std::optional<DecodingError> missing = failure(record.form, without);
            const std::optional<DecodingError> nulled = failure(record.form, null);
            if (record.optional.contains(key)) {
                EXPECT_FALSE(missing);
                // Null is not written back as null: the record that read it has the same form as
                // the record without the key.
                EXPECT_FALSE(nulled);
                // Absent, so written without the key.
                EXPECT_EQ(record.form.reread(null), QJsonValue(without));
            } else {
                // The assertion is needed before the error is looked into, since an empty optional
                // must not be dereferenced.
                ASSERT_TRUE(missing);
                EXPECT_EQ(missing->kind(), Kind::keyNotFound);
                EXPECT_EQ(missing->codingPathText(), key);
                ASSERT_TRUE(nulled);
                // A required key that is there but null is a missing value, not a missing key.
                // This separates the case from the keyNotFound above.
                EXPECT_EQ(nulled->kind(), Kind::valueNotFound);
            }
            QJsonObject mistyped = record.full;
            // The replacement must be of a kind the field cannot take: arrays get an object, and
            // all others an array. That covers the metadata too, which is itself an object and
            // would accept an empty one.
            mistyped.insert(
                key, record.full.value(key).isArray() ? QJsonValue(QJsonObject()) : QJsonArray());
            const std::optional<DecodingError> wrong = failure(record.form, mistyped);
            ASSERT_TRUE(wrong);
            EXPECT_EQ(wrong->codingPathText(), key);
        }
        // Keys of no field are passed over.
        QJsonObject extra = record.full;
        // "other" is not a field of any record in the table. It must neither stop the read nor
        // turn up in the form written afterwards.
        extra.insert("other", 1);
        EXPECT_EQ(record.form.reread(extra), QJsonValue(record.full));
        // Not an object at all.
        EXPECT_TRUE(failure(record.form, QJsonArray { record.full }));
    }
}

TEST(TranscriptRecordsJson, ReadingTable)
{
    // The forms are named locals because the table rows hold references to them. A temporary
    // placed in a row through such a reference member would be easy to leave dangling.
    const Form detail = formOf<ToolGroupDetail>("ToolGroupDetail");
    const Form summary = formOf<ToolGroupSummary>("ToolGroupSummary");
    const Form report = formOf<TaskReportData>("TaskReportData");
    const Form entry = formOf<ToolCallEntry>("ToolCallEntry");
    const Form status = statusForm();
    const Form message = formOf<ChatMessageDisplay>("ChatMessageDisplay");
    const Form toolCallForm = formOf<ToolCallDisplay>("ToolCallDisplay");
    // The bare message with one member given as `json`.
    const auto messageWith = [](const char* key, const char* json) {
        QJsonObject object = bareMessage().toJson();
        // Replaces the member when the bare message already has it, as with "role", and adds it
        // otherwise, as with "segments". The parse result is used unchecked, so the text passed in
        // must be valid JSON.
        object.insert(QString::fromLatin1(key), *Vorix::Json::parse(QByteArray(json)));
        return Vorix::Json::serialize(object);
    };
    const QString callEntry = text(call("m1", 2).toJson());
    // The result is {"toolCall":{"_0": entry}} with a complete entry. It serves as a valid detail
    // alone, and as the first of two details in a group where the error must be located in the
    // second.
    const QByteArray callCase = (R"({"toolCall":{"_0":)" + callEntry + "}}").toUtf8();
    // The same text is expected for no case key, two case keys, a case key beside a foreign one,
    // and a single key of the wrong case. A detail is thus stricter than the records, which pass
    // over unknown keys.
    const char* const keys = "Invalid number of keys found, expected one.";
    const struct
    {
        const Form& form;
        // Inputs are bytes and not QJsonValue, so that number literals such as 1.5 or the smallest
        // 64-bit integer reach the reader as they would from a stored text.
        QByteArray input;
        // Without a kind the input reads; with one it fails so, under `path`, and when `detail`
        // is given its text contains it.
        std::optional<Kind> kind;
        // Checked for every failing row, so leaving it out demands an empty path. Nested failures
        // join keys with dots and put array positions in brackets: a bad "success" in the second
        // detail is details[1].toolResult._0.success.
        const char* path = "";
        // When given, the error's detail must equal this text in full; null leaves the detail
        // unchecked.
        const char* detail = nullptr;
    } cases[] = {
        { detail, callCase, std::nullopt },
        { detail,
            R"({"toolResult":{"_0":{"messageID":"m","toolName":"t","success":true,)"
            R"("content":"c","truncated":false}}})",
            std::nullopt },
        { detail, "{}", Kind::typeMismatch, "", keys },
        { detail, R"({"toolCall":{"_0":{}},"toolResult":{"_0":{}}})", Kind::typeMismatch, "",
            keys },
        { detail, (R"({"toolCall":{"_0":)" + callEntry + R"(},"note":1})").toUtf8(),
            Kind::typeMismatch, "", keys },
        { detail, R"({"toolcall":{"_0":{}}})", Kind::typeMismatch, "", keys },
        { detail, R"({"toolCall":{}})", Kind::keyNotFound, "toolCall._0" },
        { detail, R"({"toolCall":{"0":{}}})", Kind::keyNotFound, "toolCall._0" },
        { detail, R"({"toolCall":[]})", Kind::typeMismatch, "toolCall" },
        { detail, R"({"toolCall":{"_0":{"messageID":"m"}}})", Kind::keyNotFound,
            "toolCall._0.index" },
        { detail, R"(["toolCall"])", Kind::typeMismatch },
        { summary,
            R"({"id":"g","toolNames":[],"okCount":0,"errorCount":0,)"
            R"("createdAt":"2026-12-01T09:00:00.25+01:00","details":[]})",
            std::nullopt },
        { summary,
            R"({"id":"g","toolNames":[],"okCount":0,"errorCount":0,)"
            R"("createdAt":"2026-12-01T08:00:00","details":[]})",
            // The date coder's own failure names the text, not the key (as every wire type's).
            Kind::dataCorrupted, "",
            "Expected ISO-8601 date string (with or without fractional seconds), got: "
            "2026-12-01T08:00:00" },
        { summary,
            R"({"id":"g","toolNames":[],"okCount":0,"errorCount":0,)"
            R"("createdAt":"2026-12-01 08:00:00Z","details":[]})",
            Kind::dataCorrupted },
        { summary,
            R"({"id":"g","toolNames":["a",3],"okCount":0,"errorCount":0,)"
            R"("createdAt":"2026-12-01T08:00:00Z","details":[]})",
            Kind::typeMismatch, "toolNames[1]" },
        { summary,
            (R"({"id":"g","toolNames":[],"okCount":0,"errorCount":0,)"
             R"("createdAt":"2026-12-01T08:00:00Z","details":[)"
                + callCase + R"(,{"toolResult":{"_0":{"messageID":"m","toolName":"t",)"
                + R"("success":"yes","content":"c","truncated":false}}}]})"),
            Kind::typeMismatch, "details[1].toolResult._0.success" },
        { summary,
            R"({"id":"g","toolNames":[],"okCount":1.5,"errorCount":0,)"
            R"("createdAt":"2026-12-01T08:00:00Z","details":[]})",
            Kind::dataCorrupted, "okCount" },
        { entry,
            R"({"messageID":"m","index":-9223372036854775808,"name":"n","argsSummary":"",)"
            R"("argsJSON":""})",
            std::nullopt },
        { report, R"({"title":"T","status":"complete","roundCount":1,"tags":[]})", std::nullopt },
        { report, R"({"title":"T","status":"Complete","roundCount":1,"tags":[]})",
            Kind::dataCorrupted, "status" },
        { report, R"({"title":"T","status":"running","roundCount":1,"tags":[]})",
            Kind::dataCorrupted, "status" },
        { report, R"({"title":"T","status":null,"roundCount":1,"tags":[]})", Kind::valueNotFound,
            "status" },
        { message, messageWith("role", R"("assistant")"), std::nullopt },
        { message, messageWith("role", R"("Assistant")"), Kind::dataCorrupted, "role" },
        { message, messageWith("role", R"("developer")"), Kind::dataCorrupted, "role" },
        { message, messageWith("streamingPhase", R"("thinking")"), std::nullopt },
        { message, messageWith("streamingPhase", R"("done")"), Kind::dataCorrupted,
            "streamingPhase" },
        { message, messageWith("metadata", R"({"a":"1","b":""})"), std::nullopt },
        { message, messageWith("metadata", R"({"a":1})"), Kind::typeMismatch, "metadata.a" },
        { message, messageWith("metadata", R"(["a"])"), Kind::typeMismatch, "metadata" },
        { message, messageWith("toolCalls", R"([{"id":"c"}])"), Kind::keyNotFound,
            "toolCalls[0].name" },
        { message, messageWith("segments", R"([{"type":"thinking","text":"t","provider_format":"x"}])"),
            std::nullopt },
        { message, messageWith("segments", R"([{"type":"picture"}])"), Kind::dataCorrupted,
            "segments[0].type" },
        { message, messageWith("segments", R"([{"text":"t"}])"), Kind::keyNotFound,
            "segments[0].type" },
        { message, messageWith("segments", R"([{"type":"text","text":3}])"), Kind::typeMismatch,
            "segments[0].text" },
        { message, messageWith("segments", R"({"type":"text"})"), Kind::typeMismatch, "segments" },
        { message, messageWith("segments", "null"), std::nullopt },
        { message, messageWith("isHidden", R"("false")"), Kind::typeMismatch, "isHidden" },
        { message, messageWith("createdAt", R"("2026-12-01T08:00:00")"), Kind::dataCorrupted },
        { toolCallForm, R"({"id":"c","name":"n","status":"s","summary":"","argsSummary":"","argsJSON":""})",
            std::nullopt },
        { toolCallForm, R"({"id":"c","name":"n","status":null,"summary":"","argsSummary":"","argsJSON":""})",
            Kind::valueNotFound, "status" },
        { status, R"("timeout")", std::nullopt },
        { status, R"("")", Kind::dataCorrupted },
        { status, "3", Kind::typeMismatch },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form.name + std::string(" ") + c.input.toStdString());
        const std::optional<QJsonValue> input = Vorix::Json::parse(c.input);
        // The input itself has to be valid JSON, so that a failure below is the reader's verdict
        // and not a slip in the table.
        ASSERT_TRUE(input);
        const std::optional<DecodingError> failed = failure(c.form, *input);
        // Both directions are covered here: an input that should read but fails, and one that
        // should fail but reads. The description is printed only when there is an error to
        // describe.
        ASSERT_EQ(failed.has_value(), c.kind.has_value())
            << (failed ? failed->description().toStdString() : std::string());
        // An input that reads has nothing more to check, and without an error the lines below
        // would have nothing to dereference.
        if (!failed)
            continue;
        EXPECT_EQ(failed->kind(), *c.kind);
        EXPECT_EQ(failed->codingPathText(), QString::fromLatin1(c.path));
        if (c.detail)
            EXPECT_EQ(failed->detail(), QString::fromLatin1(c.detail));
    }

    // A time with an offset is the same instant; a result is read as written, never cut again.
    const ToolGroupSummary offset = ToolGroupSummary::fromJson(
        recordJson(R"({"id":"g","toolNames":[],"okCount":0,"errorCount":0,)"
                   R"("createdAt":"2026-12-01T09:00:00.25+01:00","details":[]})"));
    // 09:00:00.25 at an offset of one hour is 08:00:00.250 in UTC. The fraction .25 means 250
    // milliseconds, not 25.
    EXPECT_EQ(offset.createdAt, at);
    // A long content together with truncated set to false must come back with both unchanged:
    // reading neither shortens the 600 characters nor sets the flag.
    const QString long600(600, QLatin1Char('x'));
    const ToolResultEntry whole
        = ToolResultEntry::fromJson(ToolResultEntry { "m", "t", true, long600, false }.toJson());
    EXPECT_EQ(whole.content, long600);
    EXPECT_FALSE(whole.truncated);
}

TEST(TranscriptRecordsJson, ValuesComeBackEqualThroughTheirText)
{
    // Through the written text and back, every value reads equal to what was written, edge values
    // included (empty texts, characters outside the basic plane, the integer limits, both detail
    // cases, every status, optional fields absent and present).
    QString astral;
    // Each round adds 7 code units: an emoji of two, a Hebrew letter, a null character, a quote, a
    // backslash and a line feed. The 20 rounds make 140 units, with characters that need escaping
    // and a null that must not end the text early.
    for (int i = 0; i < 20; ++i)
        astral += QStringLiteral("\U0001F600\u05D0\u0000\"\\\n");
    ToolGroupSummary many = group();
    // The first day of year 1 and, in the last group below, the last millisecond of 9999 are the
    // ends of the range that a four-digit year can write.
    many.createdAt = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    // The 64-bit limits cannot both pass through a double: the maximum, 2^63 - 1, would be rounded
    // to 2^63. Coming back equal shows that integers are kept as integers.
    many.okCount = std::numeric_limits<qint64>::max();
    many.errorCount = std::numeric_limits<qint64>::min();
    for (int i = 0; i < 40; ++i) {
        // left() counts code units, so i = 0 gives an empty name, while i = 1, 8, 15 and so on end
        // on the first half of an emoji. These names must come back equal too.
        many.toolNames.append(astral.left(i));
        // Odd rounds add a call and even ones a result, so the two detail cases alternate and
        // their order is tested as well. Each result is made from 9 * 140 = 1260 code units of
        // text.
        if (i % 2)
            many.details.append(ToolCallEntry { astral, i, "", "", astral });
        else
            many.details.append(ToolResultEntry::make(astral, "t", i % 4 == 0, astral.repeated(9)));
    }
    const QList<ToolGroupSummary> groups { group(), many,
        { "", {}, 0, 0, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC), {} } };
    for (const ToolGroupSummary& value : groups) {
        const QByteArray written = Vorix::Json::serialize(value.toJson());
        const ToolGroupSummary read = ToolGroupSummary::fromJson(*Vorix::Json::parse(written));
        EXPECT_EQ(read, value);
        // Equal values could still be written differently; comparing the bytes shows that a second
        // writing changes nothing.
        EXPECT_EQ(Vorix::Json::serialize(read.toJson()), written);
    }
    QList<TaskReportData> reports { fullReport() };
    // Each report pairs a status with a negative round count, an absent duration and a summary
    // that is present but empty. Absent and empty must stay apart after reading.
    for (const TaskReportStatus status : { TaskReportStatus::inProgress, TaskReportStatus::complete,
             TaskReportStatus::failed, TaskReportStatus::cancelled, TaskReportStatus::timeout,
             TaskReportStatus::expired, TaskReportStatus::unknown })
        reports.append({ astral, status, -1, std::nullopt, QString(), { astral, "" }, astral });
    for (const TaskReportData& value : reports) {
        const QByteArray written = Vorix::Json::serialize(value.toJson());
        EXPECT_EQ(TaskReportData::fromJson(*Vorix::Json::parse(written)), value);
    }
    // The second card mixes the two kinds of nothing: focus and rawPrompt are absent, while
    // description and directive are present and empty.
    for (const ContinuationCardData& value : { fullCard(),
             ContinuationCardData { "", "", QString(), {}, astral, astral, {}, "", false } }) {
        const QByteArray written = Vorix::Json::serialize(value.toJson());
        EXPECT_EQ(ContinuationCardData::fromJson(*Vorix::Json::parse(written)), value);
    }
    // Messages: every role and phase, optional texts present but empty, an empty segment list
    // apart from none, every kind of segment, metadata keys and values of any text, and tool
    // calls of astral text.
    QList<ChatMessageDisplay> messages { fullMessage(), bareMessage() };
    // Four roles times three phases give 12 messages, which join the full and the bare one.
    for (const ChatRole role :
        { ChatRole::system, ChatRole::user, ChatRole::assistant, ChatRole::tool }) {
        for (const StreamingPhase phase :
            { StreamingPhase::idle, StreamingPhase::thinking, StreamingPhase::streaming }) {
            ChatMessageDisplay message = fullMessage();
            message.role = role;
            message.streamingPhase = phase;
            message.id = astral;
            message.body = astral.repeated(3);
            message.modelName = QString();
            message.streamingToolLabel = astral;
            message.streamingProgressLabel = QString();
            message.liveReasoning = astral;
            message.assistantTurnID = QString();
            message.requestID = astral;
            message.createdAt = many.createdAt;
            // An empty text is a legal key in a JSON object, so the second entry must survive
            // beside the one whose key needs escaping.
            message.metadata = { { astral, astral }, { QString(), QString() } };
            message.toolCalls = { ToolCallDisplay { astral, "", astral, "", astral, "" },
                toolCall("c2") };
            message.segments = QList<AssistantSegment> {};
            // Idle messages keep the list that is present but empty; the other phases carry a
            // text, a thinking and a tool use segment. The tool use leaves its last field absent.
            if (phase != StreamingPhase::idle) {
                message.segments = QList<AssistantSegment> { AssistantSegment(TextSegment { astral }),
                    AssistantSegment(ThinkingSegment { astral, QStringLiteral("sig"), "fmt" }),
                    AssistantSegment(ToolUseSegment { "t1", "fs.read", "{}", std::nullopt }) };
            }
            messages.append(message);
        }
    }
    for (const ChatMessageDisplay& value : messages) {
        const QByteArray written = Vorix::Json::serialize(value.toJson());
        const ChatMessageDisplay read = ChatMessageDisplay::fromJson(*Vorix::Json::parse(written));
        EXPECT_EQ(read, value);
        // Equal values must have equal hashes, or a message read back could not be found in a
        // hashed container that holds the original.
        EXPECT_EQ(qHash(read), qHash(value));
        EXPECT_EQ(Vorix::Json::serialize(read.toJson()), written);
    }
}

TEST(TranscriptRecordsJson, WhateverReadsWritesBackToTheSameValue)
{
    // Property over inputs made by changing valid forms at random (a key taken away, added,
    // renamed or given another value, values nested, detail cases doubled): reading either fails
    // with a decoding error, or gives a value that, written as text and read again, is equal to
    // it, and whose written form reads to the same form again. Fixed seed: the same inputs every
    // run.
    std::mt19937 random(115);
    // Gives a number from 0 to count - 1, so count must be at least 1, and callers check for empty
    // containers first. The engine's sequence is fixed by the C++ standard but the distribution's
    // is not, so another standard library may produce other inputs from the same seed.
    const auto pick = [&random](int count) {
        return int(std::uniform_int_distribution<int>(0, count - 1)(random));
    };
    // Valid forms have two uses: they are where each round starts, and anyValue puts them inside
    // other values, which gives details and tool calls that are well formed but sit in the wrong
    // place.
    const QJsonValue seeds[]
        = { call("m", 1).toJson(), ToolResultEntry { "m", "t", true, "c", true }.toJson(),
              ToolGroupDetail(call("m", 3)).toJson(), group().toJson(), fullReport().toJson(),
              TaskReportData { "T", TaskReportStatus::failed, 0, {}, {}, {}, {} }.toJson(),
              fullCard().toJson(), taskReportStatusToJson(TaskReportStatus::timeout),
              toolCall("c").toJson(), fullMessage().toJson(), bareMessage().toJson() };
    // Names are drawn from real fields and case keys, so an added or renamed key often hits one
    // that a reader knows. "x" belongs to no record and tests that unknown keys are passed over.
    const QStringList keys { "messageID", "index", "name", "argsSummary", "argsJSON", "toolName",
        "success", "content", "truncated", "toolCall", "toolResult", "_0", "id", "toolNames",
        "okCount", "errorCount", "createdAt", "details", "title", "status", "roundCount",
        "durationLabel", "summary", "tags", "sessionID", "description", "focus", "kindLabel",
        "triggerLabel", "rawPrompt", "directive", "noSelfPauseChip", "status", "role", "body",
        "modelName", "toolCalls", "isStreaming", "isHidden", "metadata", "streamingPhase",
        "streamingToolLabel", "streamingProgressLabel", "liveReasoning", "assistantTurnID",
        "segments", "requestID", "x" };
    std::function<QJsonValue(int)> anyValue = [&](int depth) -> QJsonValue {
        // The last two choices, arrays and objects, are open only while depth is above zero. Each
        // nesting lowers it by one, so the recursion ends.
        switch (pick(depth > 0 ? 12 : 10)) {
        case 0:
            return QJsonValue::Null;
        case 1:
            return bool(pick(2));
        case 2:
            return qint64(pick(2000)) - 1000;
        case 3:
            // Gives 0 to 3 in steps of a half, so whole values and fractions both turn up where
            // integers are expected.
            return 0.5 * pick(7);
        case 4:
            return QStringLiteral("in_progress");
        case 5:
            return QStringLiteral("2026-12-01T08:00:00.5Z");
        case 6:
            // Has the shape of a time but names a day that does not exist.
            return QStringLiteral("2026-02-30T08:00:00Z");
        case 7:
            // Up to 1,200 code units: past any cut a reader or writer might make.
            return QStringLiteral("\U0001F600").repeated(pick(3) * 300);
        case 8:
            return seeds[pick(std::size(seeds))];
        case 9:
            return QJsonArray {};
        case 10: {
            QJsonArray array;
            // Gives 0 to 3 elements; pick is called once, before the loop, so the length does not
            // change while it runs.
            for (int i = pick(4); i > 0; --i)
                array.append(anyValue(depth - 1));
            return array;
        }
        default: {
            // Up to three members; when a key is drawn twice, the later value replaces the earlier
            // one.
            QJsonObject object;
            for (int i = pick(4); i > 0; --i)
                object.insert(keys.at(pick(keys.size())), anyValue(depth - 1));
            return object;
        }
        }
    };
    // Returns a changed copy and leaves its input alone. It goes down into arrays and objects at
    // random, so a change can land deep inside a record while the rest stays valid.
    std::function<QJsonValue(const QJsonValue&, int)> mutate
        = [&](const QJsonValue& value, int depth) -> QJsonValue {
        if (value.isArray()) {
            QJsonArray array = value.toArray();
            // An empty array can only grow, since there is no element to choose. Otherwise it is
            // an even choice between changing an element and appending one.
            if (!array.isEmpty() && pick(2))
                array[pick(array.size())] = mutate(array.at(pick(array.size())), depth + 1);
            else
                array.append(depth < 4 ? anyValue(2) : QJsonValue(1));
            return array;
        }
        // A scalar mostly keeps its kind, so that the record around it still reads.
        if (value.isString() && pick(2))
            return QStringLiteral("\U0001F600").repeated(pick(700)) + QString(pick(3), u'x');
        // Half of these numbers are small, and the others are the largest 64-bit integer or the
        // one below it. A double cannot tell those two apart, so passing through one would show as
        // a changed value.
        if (value.isDouble() && pick(2))
            return pick(2) ? qint64(pick(2000)) - 1000
                           : std::numeric_limits<qint64>::max() - pick(2);
        if (value.isBool() && pick(2))
            return !value.toBool();
        // Scalars that were not changed within their kind end up here and get any value at all. An
        // object is replaced outright once in eight times, which makes records that are not
        // objects.
        if (!value.isObject() || pick(8) == 0)
            return anyValue(2);
        QJsonObject object = value.toObject();
        const QStringList present = object.keys();
        // Prefers a key the object has, so that removing, renaming and changing take effect. For
        // an empty object a name from the list is used, and removing it then does nothing.
        const QString key
            = present.isEmpty() ? keys.at(pick(keys.size())) : present.at(pick(present.size()));
        switch (pick(4)) {
        case 0:
            object.remove(key);
            break;
        case 1:
            object.insert(keys.at(pick(keys.size())), anyValue(2));
            break;
        case 2:
            // Renames a member: take() removes the value and returns it, and insert() stores it
            // under another name, replacing a member already there.
            object.insert(keys.at(pick(keys.size())), object.take(key));
            break;
        default:
            // Changes the value in place, one level further down. From depth 4 on, null is stored
            // instead, which bounds the recursion.
            object.insert(key, depth < 4 ? mutate(object.value(key), depth + 1) : QJsonValue());
            break;
        }
        return object;
    };
    // Each input is offered to all nine forms and not only to the one it was made from, so one
    // record's JSON is also tried on the readers of the others.
    const Form forms[] = { formOf<ToolCallEntry>("ToolCallEntry"),
        formOf<ToolResultEntry>("ToolResultEntry"), formOf<ToolGroupDetail>("ToolGroupDetail"),
        formOf<ToolGroupSummary>("ToolGroupSummary"), formOf<TaskReportData>("TaskReportData"),
        formOf<ContinuationCardData>("ContinuationCardData"), statusForm(),
        formOf<ToolCallDisplay>("ToolCallDisplay"), formOf<ChatMessageDisplay>("ChatMessageDisplay") };
    int read = 0;
    for (int round = 0; round < 4000; ++round) {
        QJsonValue input = seeds[pick(std::size(seeds))];
        // One to three changes are applied one after another, each working on the result of the
        // last.
        for (int changes = 1 + pick(3); changes > 0; --changes)
            input = mutate(input, 0);
        // Through text, as a stored copy would come back.
        input = *Vorix::Json::parse(Vorix::Json::serialize(input));
        for (const Form& form : forms) {
            QJsonValue written;
            // A DecodingError is an accepted outcome and ends this form's turn. Another exception,
            // such as an encoding error for a value that was just read, would fail the test,
            // because whatever reads must also be writable.
            try {
                written = form.reread(input);
            } catch (const DecodingError&) {
                continue;
            }
            // Counts successful reads, not inputs: one input can add several when more than one
            // form accepts it.
            ++read;
            SCOPED_TRACE(form.name + std::string(" ") + text(input).toStdString());
            EXPECT_TRUE(form.comesBackEqual(input));
            // The first written form may differ from the input, for instance by losing unknown
            // keys or by giving a time in UTC. From then on it must be stable, so writing and
            // reading once more gives the same form.
            const QJsonValue again
                = form.reread(*Vorix::Json::parse(Vorix::Json::serialize(written)));
            EXPECT_EQ(again, written);
        }
    }
    // The changes leave many inputs readable, so the property is tried, not passed over.
    EXPECT_GT(read, 500);
}
