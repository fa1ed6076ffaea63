// The right panel of the demo backend: working memory, skills, tools and devices, credits,
// heartbeat, cron jobs, the attention feed, feedback, tags and knowledge, with the panel's
// actions applied to the demo state so the panel reacts as it would against a real backend.
#include "DemoArea.h"
#include "support/TestBackend.h"

#include "Support/CronSchedule.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>
#include <mutex>

using namespace VorixTest;

namespace {

// Gives the time at an offset from now, negative for the past: iso(-300) is five minutes ago and
// iso(14 * 3600) is fourteen hours ahead. The quoted T and Z are literal text in the format, so
// the Z is only true because the calculation starts from a UTC time. Fractions of a second are
// dropped.
QString iso(qint64 secondsFromNow)
{
    return QDateTime::currentDateTimeUtc()
        .addSecs(secondsFromNow)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

BackendReply json(const QJsonValue& value, int status = 200)
{
    // A QJsonDocument holds either an array or an object at its root, so the kind has to be picked
    // here. A plain string, number or null would go through toObject() and come out as an empty
    // object.
    const QJsonDocument document
        = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return BackendReply::json(document.toJson(QJsonDocument::Compact), status);
}

// The plain success answer, {"ok":true} with status 200, for actions whose caller gets no changed
// record back.
BackendReply ok() { return json(QJsonObject { { QStringLiteral("ok"), true } }); }

// Parses the request body as a JSON object. A body that is empty, malformed or an array gives an
// empty object instead of an error, so the handlers simply find no keys in it.
QJsonObject bodyOf(const RecordedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The next run of a job as the service computes it from its schedule, so a saved job shows it.
void setDemoNextRun(QJsonObject& job)
{
    // The clock is read once, so the cron and the interval branch count from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Stays empty when the job has no usable schedule, and the end of the function then takes the
    // field away.
    std::optional<QDateTime> next;
    // The order of the branches is the precedence: cron_expr wins over interval_seconds, which
    // wins over run_at. The mere presence of cron_expr decides, so a job whose expression does not
    // parse ends up with no next run even if it also carries an interval.
    if (job.contains("cron_expr")) {
        if (const auto schedule = Vorix::CronSchedule::parse(job.value("cron_expr").toString()))
            next = schedule->nextRunAfter(now);
    } else if (job.value("interval_seconds").toInteger() > 0) {
        // The interval counts from now, not from last_run_at: a job saved with 1800 shows a next
        // run half an hour after the save.
        next = now.addSecs(job.value("interval_seconds").toInteger());
    } else if (job.contains("run_at")) {
        // A one-time job shows its own run_at, with no check that it still lies ahead. Text that
        // is not an ISO date gives an invalid QDateTime, which the check below filters out.
        next = QDateTime::fromString(job.value("run_at").toString(), Qt::ISODate);
    }
    // The time is converted to UTC before the literal Z is written, since run_at may have been
    // given in another offset. Removing the key in the other case matters for an edited job, which
    // would otherwise keep showing the time of its former schedule.
    if (next && next->isValid())
        job.insert("next_run_at", next->toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    else
        job.remove("next_run_at");
}

// The identifier segment after `prefix`, decoded ("/api/cron/jobs/a%20b/run" -> "a b").
QString segmentAfter(const RecordedRequest& request, const QByteArray& prefix)
{
    // Expects a path that starts with the prefix, which holds when the handler was registered with
    // routePrefix for that same prefix. The length is cut off without comparing the text.
    QByteArray rest = request.path.mid(prefix.size());
    const qsizetype slash = rest.indexOf('/');
    // The cut at the slash comes before the decoding, so an encoded slash inside an identifier
    // does not end it: "a%2Fb/run" is cut to "a%2Fb" and then becomes "a/b". In the other order
    // the result would be "a".
    if (slash >= 0)
        rest = rest.left(slash);
    return QUrl::fromPercentEncoding(rest);
}

// One step of a plan. The status is passed on as written, so the callers decide which states the
// demo shows.
QJsonObject subtask(const char* id, const char* title, const char* status)
{
    return { { "id", id }, { "title", title }, { "status", status } };
}

// Builds the seed list of pinned items. Times are offsets from the moment of the call, so the
// items keep the same age whenever the demo is started.
QJsonArray workingMemory()
{
    // The metadata of the first item: an ordered plan with a budget. Its active_subtask_id names
    // the step st-2, so the two have to be changed together.
    QJsonObject plan { { "title", "Ship the onboarding flow" }, { "ordered", true },
        { "continue_policy", "continue" }, { "active_subtask_id", "st-2" },
        { "budget", QJsonObject { { "max_rounds", 12 }, { "max_cost_usd", 2.5 } } } };
    QJsonObject wire = subtask("st-2", "Wire the sign-up form", "in_progress");
    // The nested steps must go into this object before it is placed in the plan below, because the
    // plan receives a copy and would not see a later insert.
    wire.insert("subtasks",
        QJsonArray { subtask("st-2a", "Validate e-mail", "completed"),
            subtask("st-2b", "Show errors inline", "active") });
    // The three steps cover completed, in progress and paused, and the middle one carries the
    // second level of steps.
    plan.insert("subtasks",
        QJsonArray { subtask("st-1", "Draft the welcome copy", "completed"), wire,
            subtask("st-3", "Record a short demo", "paused") });
    // The items differ on purpose in which fields they carry and how. In wm-launch the "met"
    // values are true, "no" and "YES", one criterion has a description instead of a text, one
    // phase has only a status, and active_phase_index is the string "1". In wm-packing one
    // criterion is a bare string. Tidying these up would remove the variety a reader of this data
    // has to cope with. The array order is also not the position order: wm-key has position 4 but
    // stands last, after 5 and 6.
    return {
        QJsonObject { { "id", "wm-onboarding" }, { "content", "## Ship the onboarding flow [WIP]" },
            { "kind", "task" }, { "lifecycle_status", "in_progress" },
            { "pinned_at", iso(-3 * 3600) }, { "position", 0 }, { "session_id", "demo-main" },
            { "source", "agent" }, { "metadata", plan } },
        QJsonObject { { "id", "wm-style" },
            { "content", "Prefers answers in short bullet points, metric units." },
            { "kind", "note" }, { "pinned_at", iso(-26 * 3600) }, { "position", 1 },
            { "source", "user" } },
        QJsonObject { { "id", "wm-trip" }, { "content", "Lisbon trip: 12-16 March, aisle seat" },
            { "kind", "note" }, { "pinned_at", iso(-50 * 3600) }, { "position", 2 },
            { "session_id", "demo-trip" } },
        QJsonObject { { "id", "wm-report" }, { "content", "Weekly report every Monday" },
            { "kind", "plan" }, { "lifecycle_status", "completed" },
            { "pinned_at", iso(-8 * 86400) }, { "position", 3 },
            { "metadata",
                QJsonObject { { "title", "Weekly report" }, { "status", "completed" } } } },
        QJsonObject { { "id", "wm-launch" },
            { "content", "Launch checklist for the March release\nKeep the changelog short." },
            { "kind", "task" }, { "lifecycle_status", "active" }, { "pinned_at", iso(-5 * 3600) },
            { "position", 5 }, { "session_id", "demo-main" },
            { "metadata",
                QJsonObject { { "title", "Launch checklist for the March release" },
                    { "description", "Everything that must be true before we ship." },
                    { "criteria",
                        QJsonArray { QJsonObject { { "text", "All tests green" }, { "met", true } },
                            QJsonObject { { "text", "Release notes reviewed" }, { "met", "no" } },
                            QJsonObject {
                                { "description", "Rollback plan written" }, { "met", "YES" } } } },
                    { "tasks",
                        QJsonArray {
                            QJsonObject { { "title", "Tag the build" }, { "status", "done" } },
                            QJsonObject { { "title", "Update the status page" },
                                { "status", "in_progress" } },
                            QJsonObject {
                                { "title", "Notify support" }, { "status", "blocked" } } } },
                    { "phases",
                        QJsonArray {
                            QJsonObject { { "title", "Freeze" }, { "status", "completed" } },
                            QJsonObject { { "title", "Staged rollout" },
                                { "description", "10% of users first, then everyone." } },
                            QJsonObject { { "status", "pending" } } } },
                    { "active_phase_index", "1" },
                    { "budget",
                        QJsonObject { { "max_rounds", 30 }, { "max_time_seconds", 5400 } } } } } },
        QJsonObject { { "id", "wm-packing" },
            { "content", "Packing list for Lisbon: adapter, light jacket, walking shoes." },
            { "kind", "note" }, { "pinned_at", iso(-30 * 3600) }, { "position", 6 },
            { "metadata",
                QJsonObject { { "title", "Packing list" },
                    { "criteria",
                        QJsonArray { QJsonObject { { "text", "Adapter" }, { "met", true } },
                            "Light jacket" } } } } },
        QJsonObject { { "id", "wm-key" }, { "content", "Old API key was rotated" },
            { "kind", "note" }, { "is_active", false }, { "pinned_at", iso(-20 * 86400) },
            { "position", 4 } },
    };
}

// The seed skills. The name doubles as the identifier, since the skill routes look entries up by
// it, so two seeds should not share one. The entries run from fully filled to "Daily digest",
// which has only a name and the enabled flag.
QJsonArray skills()
{
    return {
        QJsonObject { { "name", "Travel planner" }, { "description", "Plans trips end to end" },
            { "enabled", true }, { "priority", 10 },
            { "required_tools", QJsonArray { "web_search", "send_email" } },
            { "trigger_conditions", QJsonArray { "trip", "flight", "hotel" } },
            { "instructions", "Compare at least three options and state prices in EUR." },
            { "examples", QJsonArray { "Find me a weekend in Porto" } } },
        QJsonObject { { "name", "Code reviewer" }, { "description", "Reviews pull requests" },
            { "enabled", false }, { "priority", 5 },
            { "required_tools", QJsonArray { "local.fs.read" } },
            { "trigger_conditions", QJsonArray { "review" } },
            { "instructions", "Point out bugs before style." } },
        QJsonObject { { "name", "Daily digest" }, { "enabled", true } },
    };
}

// Server tools state their risk as safety_level and device tools as risk, and a device tool points
// to its device through device_id. The workstation's tool_count of 4 is written by hand and has to
// follow the number of device tools listed for it.
QJsonObject toolsSummary()
{
    return {
        { "server_tools",
            QJsonArray { QJsonObject { { "name", "web_search" }, { "safety_level", "safe" },
                             { "auto_execute", true } },
                QJsonObject { { "name", "send_email" }, { "safety_level", "restricted" } },
                QJsonObject { { "name", "calendar.create_event" }, { "safety_level", "review" } },
                QJsonObject { { "name", "execute_command" }, { "safety_level", "dangerous" } } } },
        { "device_tools",
            QJsonArray { QJsonObject { { "name", "local.fs.read" }, { "risk", "safe" },
                             { "device_id", "demo-workstation" } },
                QJsonObject { { "name", "local.fs.write" }, { "risk", "restricted" },
                    { "device_id", "demo-workstation" } },
                QJsonObject { { "name", "local.shell.exec" }, { "risk", "high-risk" },
                    { "device_id", "demo-workstation" }, { "enabled", false } },
                QJsonObject { { "name", "local.perception.capture" }, { "risk", "restricted" },
                    { "device_id", "demo-workstation" } } } },
        { "devices",
            QJsonArray {
                QJsonObject { { "device_id", "demo-workstation" }, { "device_name", "Workstation" },
                    { "device_type", "computer" }, { "ws_connected", true }, { "tool_count", 4 },
                    { "last_seen_at", iso(-60) }, { "is_preferred", true } },
                QJsonObject { { "device_id", "demo-phone" }, { "device_name", "Phone" },
                    { "platform", "android" }, { "last_seen_at", iso(-11 * 3600) } } } },
    };
}

// The same two devices as in the tools summary, in the shape of the device list. Identifiers,
// names and last-seen offsets are repeated by hand, so a change in one function needs the same
// change in the other, including the four tool names of the workstation.
QJsonArray devices()
{
    return {
        QJsonObject { { "device_id", "demo-workstation" }, { "device_name", "Workstation" },
            { "platform", "linux" }, { "kind", "computer" }, { "device_type", "computer" },
            { "priority", 1 }, { "status", "online" }, { "ws_connected", true },
            { "last_seen_at", iso(-60) }, { "working_directory", "/home/demo" },
            { "tool_descriptors",
                QJsonArray { QJsonObject { { "name", "local.fs.read" } },
                    QJsonObject { { "name", "local.fs.write" } },
                    QJsonObject { { "name", "local.shell.exec" } },
                    QJsonObject { { "name", "local.perception.capture" } } } } },
        QJsonObject { { "device_id", "demo-phone" }, { "device_name", "Phone" },
            { "platform", "android" }, { "kind", "mobile" }, { "status", "offline" },
            { "last_seen_at", iso(-11 * 3600) } },
    };
}

// The heartbeat overview with one memory conflict and four recent events, newest first. The last
// event uses event_id, summary and status where the other three use id, message and level, so both
// spellings are present in the data.
QJsonObject heartbeatSummary()
{
    return {
        { "status", "attention" },
        { "message", "Two memories disagree about your address" },
        { "last_checked_at", iso(-300) },
        { "last_surfaced_at", iso(-7200) },
        { "attention_count", 2 },
        { "memory_attention_count", 1 },
        { "memory_attention_items",
            QJsonArray {
                QJsonObject { { "subject_id", "mem-address" }, { "display_name", "Home address" },
                    { "conflict_type", "contradiction" }, { "trust_status", "needs_review" } } } },
        { "watch_categories", QJsonArray { "calendar", "memory", "mail" } },
        { "recent_events",
            QJsonArray { QJsonObject { { "id", "ev-1" }, { "message", "Checked the calendar" },
                             { "level", "ok" }, { "timestamp", iso(-300) } },
                QJsonObject { { "id", "ev-2" }, { "message", "Memory conflict found" },
                    { "level", "warning" }, { "timestamp", iso(-900) } },
                QJsonObject { { "id", "ev-3" }, { "message", "Mail sync failed: token expired" },
                    { "level", "error" }, { "timestamp", iso(-2400) } },
                QJsonObject { { "event_id", "ev-4" }, { "summary", "Digest queued for 18:00" },
                    { "status", "queued" }, { "timestamp", iso(-3600) } } } },
    };
}

// Builds the list of periodic tasks together with the history of their latest runs.
QJsonObject heartbeatTasks()
{
    QJsonArray pulses;
    // Twelve runs fifteen minutes apart, newest first: i = 0 lies 300 seconds back, i = 1 lies
    // 1200 back and i = 11 lies 10200 back, just under three hours.
    for (int i = 0; i < 12; ++i) {
        // Even runs belong to the calendar and odd ones to the memory review. The failed run 3 and
        // the skipped run 5 are both odd, so the calendar shows only good results and the memory
        // review shows all three kinds.
        const bool calendar = i % 2 == 0;
        pulses.append(QJsonObject { { "run_at", iso(-300 - i * 900) },
            { "task_key", calendar ? "calendar_watch" : "memory_review" },
            { "result", i == 3 ? "error" : (i == 5 ? "skipped" : "ok") } });
    }
    // The third task is disabled and has neither a last result nor run times, the case of a task
    // that has nothing to report yet.
    return {
        { "tasks",
            QJsonArray { QJsonObject { { "key", "calendar_watch" }, { "scope", "system" },
                             { "cadence_seconds", 900 }, { "last_result", "ok" },
                             { "last_run_at", iso(-300) }, { "next_run_at", iso(600) } },
                QJsonObject { { "key", "memory_review" }, { "scope", "system" },
                    { "cadence_seconds", 1800 }, { "last_result", "error" },
                    { "last_run_at", iso(-1200) }, { "next_run_at", iso(600) } },
                QJsonObject { { "key", "mail_digest" }, { "scope", "user" },
                    { "cadence_seconds", 86400 }, { "enabled", false } } } },
        { "pulses", pulses },
    };
}

// The seed jobs cover the three kinds of schedule: a cron expression, an interval in seconds and a
// single run_at. The next_run_at values here are fixed offsets and not worked out from the
// schedule; setDemoNextRun replaces them once a job is edited. The disabled passport job has none.
QJsonArray cronJobs()
{
    return {
        QJsonObject { { "job_id", "job-brief" }, { "name", "Morning brief" },
            { "description", "News, weather and today's calendar" },
            { "prompt", "Summarise my day in five bullet points" }, { "cron_expr", "0 8 * * 1-5" },
            { "run_count", 31 }, { "next_run_at", iso(14 * 3600) },
            { "last_run_at", iso(-10 * 3600) }, { "created_at", iso(-40 * 86400) },
            { "model", "large" }, { "max_tokens", 2048 } },
        QJsonObject { { "job_id", "job-inbox" }, { "name", "Inbox sweep" },
            { "prompt", "Triage new mail and flag anything urgent" }, { "interval_seconds", 1800 },
            { "run_count", 410 }, { "next_run_at", iso(900) }, { "last_run_at", iso(-900) } },
        QJsonObject { { "job_id", "job-passport" }, { "name", "Renew passport" },
            { "prompt", "Remind me to book the passport appointment" },
            { "run_at", iso(6 * 86400) }, { "enabled", false } },
    };
}

// One pending item for each of seven interaction types. The fields shared by all come from the
// helper, and what a type needs in addition, such as its options, is inserted afterwards.
QJsonArray attentionItems()
{
    // Derives the identifiers and the age from its arguments: "flight" becomes feed-flight and
    // src-flight, and priority 4 gives an item created 2400 seconds, or forty minutes, ago. The
    // src- form is the one the inbox route looks for when an item is answered.
    const auto item = [](const char* id, const char* kind, const char* title,
                          const char* interaction, double priority) {
        return QJsonObject { { "feed_id", QStringLiteral("feed-") + id },
            { "source_id", QStringLiteral("src-") + id }, { "source_kind", kind },
            { "title", title }, { "interaction_type", interaction }, { "priority", priority },
            { "status", "pending" }, { "created_at", iso(-int(priority) * 600) } };
    };
    QJsonObject ack = item("backup", "notice", "Backup finished", "acknowledge", 1);
    ack.insert("body", "All 1,204 files were saved to the archive.");
    QJsonObject binary = item("table", "question", "Book the usual table for Friday?", "binary", 3);
    binary.insert("source_session_id", "demo-main");
    QJsonObject choice = item("flight", "question", "Which flight should I hold?", "choice", 4);
    // Each option pairs an id with the label to show, so the ids must be unique within one item.
    choice.insert("response_options",
        QJsonArray { QJsonObject { { "id", "f1" }, { "label", "07:10 direct, 189 EUR" } },
            QJsonObject { { "id", "f2" }, { "label", "09:45 via Madrid, 142 EUR" } } });
    QJsonObject multi
        = item("digest", "question", "Which topics go into the digest?", "multi_select", 2);
    multi.insert("response_options",
        QJsonArray { QJsonObject { { "id", "t1" }, { "label", "Markets" } },
            QJsonObject { { "id", "t2" }, { "label", "Weather" } },
            QJsonObject { { "id", "t3" }, { "label", "Local news" } } });
    QJsonObject text
        = item("ooo", "question", "What should the out-of-office reply say?", "text_reply", 2);
    text.insert("body", "You are away from 12 to 16 March.");
    QJsonObject approve
        = item("invoice", "approval", "Send the invoice to ACME?", "approve_reject", 5);
    approve.insert("body", "Invoice 2026-118, 1,250.00 EUR, due in 30 days.");
    // Having its own capabilities keeps this item out of the defaults that
    // attentionItemsInEveryState adds, so it offers neither snooze nor dismiss.
    approve.insert("capabilities", QJsonArray { "approve", "reject" });
    QJsonObject review = item("summary", "review", "Review the weekly summary", "review", 2);
    // A review is about work already done, so this item has an outcome and a follow-up session
    // although its status is still pending.
    review.insert("outcome_summary", "Draft ready, 3 sections");
    review.insert("outcome_success", true);
    review.insert("follow_up_session_id", "demo-digest");
    // Listed by falling priority, 5, 4, 3, three times 2, then 1. Nothing here sorts the items, so
    // a new one has to be put in its place by hand.
    return { approve, choice, binary, text, multi, review, ack };
}

// ---- Attention items in every answer state ----
// What the attention views need beyond one item per interaction type: snooze and dismiss on every
// item that does not say otherwise, items from several sources so the inbox groups them, the
// handler's outcome states (working, handled, failed) and more items than one page of the feed,
// so the inbox tells how many wait behind the loaded ones.
constexpr int attentionFeedPage = 10;

// Extends the seven basic items to fourteen, four more than one page of the feed holds. If items
// are taken out, the total must stay above attentionFeedPage or none will wait behind the first
// page.
QJsonArray attentionItemsInEveryState()
{
    QJsonArray items = attentionItems();
    // Reading an element gives a copy, so the changed object has to be written back with replace.
    // That is why the loop runs over indexes.
    for (qsizetype i = 0; i < items.size(); ++i) {
        QJsonObject item = items.at(i).toObject();
        if (!item.contains("capabilities"))
            item.insert("capabilities", QJsonArray { "snooze", "dismiss" });
        items.replace(i, item);
    }
    // Differs from the helper in attentionItems in that the status is an argument and the age is a
    // fixed three hours. The priorities used with it are below 1, and the other helper's
    // int(priority) * 600 would turn each of them into an age of zero.
    const auto item = [](const char* id, const char* kind, const char* title,
                          const char* interaction, double priority, const char* status) {
        return QJsonObject { { "feed_id", QStringLiteral("feed-") + id },
            { "source_id", QStringLiteral("src-") + id }, { "source_kind", kind },
            { "title", title }, { "interaction_type", interaction }, { "priority", priority },
            { "status", status }, { "created_at", iso(-3 * 3600) },
            { "capabilities", QJsonArray { "snooze", "dismiss" } } };
    };
    QJsonObject conflict = item("dentist", "calendar", "Dentist overlaps the team sync on Tuesday",
        "choice", 0.9, "pending");
    // The body holds a heading, bold and italic text and a list, so there is one item whose text
    // has more than plain words in it.
    conflict.insert("body",
        "## Conflict\n**Dentist** 10:00-11:00 and *Team sync* 10:30-11:00.\n- Move the sync\n"
        "- Keep both");
    conflict.insert("response_options",
        QJsonArray { QJsonObject { { "id", "move_sync" }, { "label", "Move the sync to 11:30" } },
            QJsonObject { { "id", "keep" }, { "label", "Keep both" } } });
    QJsonObject memory = item("allergy", "memory", "Remember that Sam is allergic to peanuts?",
        "binary", 0.75, "pending");
    // A yes-or-no item that brings its own options and labels, while the restaurant question above
    // has the same interaction type with no options at all.
    memory.insert("response_options",
        QJsonArray { QJsonObject { { "id", "yes" }, { "label", "Yes, remember" } },
            QJsonObject { { "id", "no" }, { "label", "No" } } });
    // The state in which the handler is still working: there is a status and an explanation, but
    // no outcome and no handled_at yet.
    QJsonObject acting = item(
        "refund", "inbox", "Refund request from the bike shop", "acknowledge", 0.5, "acting");
    acting.insert("body", "The agent is drafting the reply to the shop.");
    acting.insert("source_session_id", "demo-main");
    QJsonObject handled
        = item("rent", "guidance", "Pay the March rent", "approve_reject", 0.6, "handled");
    // The options stay on the item after it was handled, next to the outcome fields that tell how
    // it ended.
    handled.insert("response_options",
        QJsonArray { QJsonObject { { "id", "approve" }, { "label", "Approve" } },
            QJsonObject { { "id", "reject" }, { "label", "Reject" } } });
    handled.insert("outcome_summary", "Transfer of 1,150.00 EUR scheduled for 1 March.");
    handled.insert("outcome_success", true);
    handled.insert("handled_at", iso(-2 * 3600));
    handled.insert("follow_up_session_id", "demo-main");
    QJsonObject failed = item(
        "printer", "blocker", "Could not order printer toner", "review", 0.95, "handler_failed");
    failed.insert("body", "The shop rejected the saved card.");
    // A failed item carries outcome_error in place of the summary and success flag of a handled
    // one. It still has a handled_at and a session to follow up in.
    failed.insert("outcome_error", "HTTP 402 payment_required: card expired (04/26)");
    failed.insert("handled_at", iso(-20 * 60));
    failed.insert("follow_up_session_id", "demo-main");
    QJsonObject later1
        = item("visa", "planning", "Apply for the conference visa", "acknowledge", 0.4, "pending");
    QJsonObject later2 = item(
        "plants", "guidance", "Water the plants while you are away?", "binary", 0.3, "pending");
    // The extras go behind the seven basic items, so the first page of ten ends with conflict,
    // memory and acting. The handled, failed and two later items wait behind it and move up as
    // earlier ones are answered.
    for (const QJsonObject& extra : { conflict, memory, acting, handled, failed, later1, later2 })
        items.append(extra);
    return items;
}

// The catalogue of plans and packs. The prices agree with the discounts by hand: five packs of 10k
// at 5 USD would cost 25, and ten per cent off gives the 22.5 of the 50k pack. The quote route
// repeats the figures of the Pro plan and the 50k pack, so they must be changed in both places.
QJsonObject creditsConfig()
{
    return {
        { "web_billing_url", "https://billing.example.com/portal" },
        { "web_credits_url", "https://billing.example.com/credits" },
        { "plans",
            QJsonArray { QJsonObject { { "id", "plan-basic" }, { "display_name", "Basic" },
                             { "description", "For light everyday use" }, { "monthly_zpu", 20000 },
                             { "price_usd_monthly", 9.99 } },
                QJsonObject { { "id", "plan-pro" }, { "display_name", "Pro" },
                    { "description", "Background jobs and long tasks" }, { "monthly_zpu", 100000 },
                    { "price_usd_monthly", 39 } },
                QJsonObject { { "id", "plan-team" }, { "display_name", "Team" },
                    { "monthly_zpu", 500000 }, { "price_usd_monthly", 149 },
                    { "available", false } } } },
        { "packs",
            QJsonArray { QJsonObject { { "id", "pack-10k" }, { "display_name", "10k pack" },
                             { "zpu", 10000 }, { "price_usd", 5 }, { "discount_pct", 0 } },
                QJsonObject { { "id", "pack-50k" }, { "display_name", "50k pack" },
                    { "zpu", 50000 }, { "price_usd", 22.5 }, { "discount_pct", 10 } } } },
    };
}

// The demo's changing state, shared by the handlers (the server answers on its own threads).
struct State
{
    // Guards all members below. Each handler that uses the state takes it first and holds it until
    // its reply is built. It is not recursive, and the helpers for changing arrays do not lock, so
    // they must be called with it already held.
    std::mutex mutex;
    // The leading :: is needed because the member has the same name as the function and would hide
    // it. The seed functions run once, when the State is made, so the times in the lists stay
    // fixed from then on.
    QJsonArray workingMemory = ::workingMemory();
    QJsonArray skills = ::skills();
    QJsonArray cronJobs = ::cronJobs();
    QJsonArray attention = attentionItemsInEveryState();
    QJsonArray feedback {
        QJsonObject { { "id", "fb-1" }, { "content", "The dark theme is lovely." },
            { "status", "answered" }, { "admin_reply", "Thank you!" }, { "is_read", true },
            { "created_at", iso(-5 * 86400) }, { "updated_at", iso(-4 * 86400) } },
    };
    // This value and the one below are what the spending-cap route reports until a PUT replaces
    // them.
    double alertThreshold = 0.8;
    bool hardStop = true;
    // One counter serves pinned items, jobs and feedback. Adding one of each in that order gives
    // wm-new-1, job-new-2 and fb-new-3, so gaps within one list are normal.
    int nextId = 1;
};

// Removes every element whose `key` equals `value`; tells whether one was there.
bool removeWhere(QJsonArray& array, const char* key, const QString& value)
{
    bool removed = false;
    // Runs from the end because removeAt moves the later elements down. Going forward, the element
    // after a removed one would be skipped.
    for (qsizetype i = array.size() - 1; i >= 0; --i) {
        if (array.at(i).toObject().value(QLatin1String(key)).toString() == value) {
            array.removeAt(i);
            removed = true;
        }
    }
    return removed;
}

// Applies `change` to the first element whose `key` equals `value`.
template <typename Change>
bool changeWhere(QJsonArray& array, const char* key, const QString& value, Change change)
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        // This is a copy of the element. The callback edits the copy, and only the replace below
        // puts the result into the array.
        QJsonObject object = array.at(i).toObject();
        if (object.value(QLatin1String(key)).toString() == value) {
            change(object);
            array.replace(i, object);
            // Stops at the first match, unlike removeWhere, which goes on through the whole array.
            // With two elements of the same name, an edit reaches one and a delete removes both.
            return true;
        }
    }
    return false;
}

BackendReply notFound() { return json(QJsonObject { { "detail", "Not Found" } }, 404); }

// Registers the routes for the pinned items. Each handler captures the shared pointer by value, so
// the state lives on after this function returns and for as long as a handler exists.
void installWorkingMemory(TestBackend& backend, const std::shared_ptr<State>& state)
{
    backend.route("GET", "/api/agent/working-memory", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        // The reply is built while the lock is held, so a list is never sent half changed.
        return json(QJsonObject { { "items", state->workingMemory } });
    });
    backend.route("POST", "/api/agent/working-memory", [state](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        QJsonObject item = bodyOf(request);
        // The three inserts come after the body was read, so an id, time or position sent by the
        // client is overwritten.
        item.insert("id", QStringLiteral("wm-new-%1").arg(state->nextId++));
        item.insert("pinned_at", iso(0));
        // Taken before the append, so it is the next index: with the seven seed items, at
        // positions 0 to 6, the new one gets 7.
        item.insert("position", state->workingMemory.size());
        state->workingMemory.append(item);
        return json(item, 201);
    });
    // The trailing slash keeps the list route apart from the routes for a single item. The
    // handlers capture a copy, since this local is gone by the time they run.
    const QByteArray prefix = "/api/agent/working-memory/";
    backend.routePrefix("DELETE", prefix, [state, prefix](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        return removeWhere(state->workingMemory, "id", segmentAfter(request, prefix)) ? ok()
                                                                                      : notFound();
    });
    // Unpinning drops the item from the list, just as DELETE does. The word after the identifier
    // is not looked at, so each POST below the prefix counts as an unpin.
    backend.routePrefix("POST", prefix, [state, prefix](const RecordedRequest& request) {
        // .../{id}/unpin
        std::lock_guard lock(state->mutex);
        return removeWhere(state->workingMemory, "id", segmentAfter(request, prefix)) ? ok()
                                                                                      : notFound();
    });
    backend.routePrefix("PATCH", prefix, [state, prefix](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        const QJsonObject body = bodyOf(request);
        // One handler serves two requests, the change of an item and the change of its scope, and
        // the end of the path tells them apart. The identifier is found in both cases because
        // segmentAfter stops at the slash.
        const bool scope = request.path.endsWith("/scope");
        const bool found = changeWhere(
            state->workingMemory, "id", segmentAfter(request, prefix), [&](QJsonObject& item) {
                if (scope) {
                    // Only the session is touched here. If the body has no session_id, value()
                    // gives an undefined value, and inserting that into a QJsonObject removes the
                    // key, so the item is then bound to no session.
                    item.insert("session_id", body.value("session_id"));
                    return;
                }
                // Merges at the top level only: keys missing from the body stay, but a nested
                // object such as metadata is replaced as a whole, so the client has to send it
                // complete.
                for (auto it = body.begin(); it != body.end(); ++it)
                    item.insert(it.key(), it.value());
                // Keeps the item's own status in step with the one in its metadata:
                // {"metadata":{"status":"paused"}} also sets lifecycle_status to paused. It runs
                // after the merge and so wins over a lifecycle_status in the same body. Without a
                // status in the metadata nothing more changes.
                const QString status = body.value("metadata").toObject().value("status").toString();
                if (!status.isEmpty())
                    item.insert("lifecycle_status", status);
            });
        return found ? ok() : notFound();
    });
}

void installSkillsAndTools(TestBackend& backend, const std::shared_ptr<State>& state)
{
    backend.route("GET", "/api/agent/skills", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        return json(QJsonObject { { "skills", state->skills }, { "source", "demo" } });
    });
    backend.route("POST", "/api/agent/skills", [state](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        // Appends what was sent, with no generated identifier, because skills are addressed by the
        // name they bring along.
        state->skills.append(bodyOf(request));
        return json(bodyOf(request), 201);
    });
    const QByteArray prefix = "/api/agent/skills/";
    // Although it is a PUT, the body is merged into the skill, so fields it leaves out survive. A
    // new name in the body renames the skill, and later requests must use that name in their path.
    backend.routePrefix("PUT", prefix, [state, prefix](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        const QJsonObject body = bodyOf(request);
        return changeWhere(state->skills, "name", segmentAfter(request, prefix),
                   [&](QJsonObject& skill) {
                       for (auto it = body.begin(); it != body.end(); ++it)
                           skill.insert(it.key(), it.value());
                   })
            ? ok()
            : notFound();
    });
    // The on and off switch: only the enabled flag is taken from the body, and other keys in it
    // are ignored.
    backend.routePrefix("PATCH", prefix, [state, prefix](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        const QJsonValue enabled = bodyOf(request).value("enabled");
        return changeWhere(state->skills, "name", segmentAfter(request, prefix),
                   [&](QJsonObject& skill) { skill.insert("enabled", enabled); })
            ? ok()
            : notFound();
    });
    backend.routePrefix("DELETE", prefix, [state, prefix](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        return removeWhere(state->skills, "name", segmentAfter(request, prefix)) ? ok()
                                                                                 : notFound();
    });

    // These replies are built once, when the routes are installed, so their last-seen times grow
    // older while the demo runs. They use no shared state and need no lock.
    backend.route("GET", "/api/devices/tools-summary", json(toolsSummary()));
    backend.route("GET", "/api/devices", json(devices()));
    // Answers a device change with success but stores nothing, so the device list stays as it was.
    backend.routePrefix("PUT", "/api/devices/", [](const RecordedRequest&) { return ok(); });
    backend.route("GET", "/api/agent/sessions/count", json(QJsonObject { { "count", 3 } }));
}

void installCredits(TestBackend& backend, const std::shared_ptr<State>& state)
{
    backend.route("GET", "/api/credits/balance",
        json(QJsonObject { { "available", 18250.5 }, { "currency", "ZPU" } }));
    // Limits and spending are fixed; the hard stop and the alert threshold come from the state, so
    // a saved change shows up on the next read.
    backend.route("GET", "/api/credits/spending-cap", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        return json(QJsonObject { { "monthly_limit_zpu", 50000 }, { "current_spent_zpu", 12840 },
            { "hard_stop", state->hardStop }, { "monthly_limit_usd", 25 },
            { "alert_threshold", state->alertThreshold } });
    });
    backend.route("PUT", "/api/credits/spending-cap", [state](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        const QJsonObject body = bodyOf(request);
        // Each setting is changed only if its key is present: a body of {"hard_stop":false} leaves
        // the threshold at its last value instead of setting it to 0.
        if (body.contains("alert_threshold"))
            state->alertThreshold = body.value("alert_threshold").toDouble();
        if (body.contains("hard_stop"))
            state->hardStop = body.value("hard_stop").toBool();
        return ok();
    });
    // Reports success without touching the state, so the spending-cap route answers the same
    // before and after.
    backend.route("POST", "/api/credits/spending-cap/unlock", ok());
    backend.route("GET", "/api/credits/config", json(creditsConfig()));
    // Computes a quote from two facts only: whether the body has a pack_id and whether it has a
    // promo code. The catalog_id echoes the request, while name, price and amount are those of the
    // 50k pack or the Pro plan.
    backend.route("POST", "/api/credits/quote", [](const RecordedRequest& request) {
        const QJsonObject body = bodyOf(request);
        const bool pack = body.contains("pack_id");
        const double base = pack ? 22.5 : 39;
        // A promo code that is not empty takes 5 USD off, whatever its text. A pack then costs
        // 22.5 - 5 = 17.5 and a plan 39 - 5 = 34.
        const double discount = body.value("promo_code").toString().isEmpty() ? 0 : 5;
        return json(QJsonObject { { "kind", pack ? "pack" : "plan" },
            { "catalog_id", pack ? body.value("pack_id") : body.value("plan_id") },
            { "display_name", pack ? "50k pack" : "Pro" }, { "base_price_usd", base },
            { "discount_usd", discount }, { "final_price_usd", base - discount },
            { "zpu_total", pack ? 50000 : 100000 }, { "currency", "USD" },
            { "notes", QJsonArray { "Prices include VAT" } } });
    });
}

void installHeartbeatCronAndAttention(TestBackend& backend, const std::shared_ptr<State>& state)
{
    backend.route("GET", "/api/heartbeat/summary", json(heartbeatSummary()));
    backend.route("GET", "/api/heartbeat/tasks", json(heartbeatTasks()));

    backend.route("GET", "/api/cron/jobs", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        return json(QJsonObject { { "items", state->cronJobs } });
    });
    backend.route("POST", "/api/cron/jobs", [state](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        // Starts from the client's fields, then sets the identifier and the creation time over
        // them. The next run is computed last, before the job is stored, so both the list and the
        // reply contain it.
        QJsonObject job = bodyOf(request);
        job.insert("job_id", QStringLiteral("job-new-%1").arg(state->nextId++));
        job.insert("created_at", iso(0));
        setDemoNextRun(job);
        state->cronJobs.append(job);
        return json(job, 201);
    });
    const QByteArray prefix = "/api/cron/jobs/";
    backend.routePrefix("PATCH", prefix, [state, prefix](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        const QJsonObject body = bodyOf(request);
        return changeWhere(state->cronJobs, "job_id", segmentAfter(request, prefix),
                   [&](QJsonObject& job) {
                       // The former schedule has to go before the merge. If a job moved from cron
                       // to an interval and kept its cron_expr, setDemoNextRun would still follow
                       // the cron expression. It also means that the body must contain the
                       // schedule even when that is not what changed, or the job is left without
                       // one.
                       for (const char* key : { "cron_expr", "interval_seconds", "run_at" })
                           job.remove(QLatin1String(key));
                       for (auto it = body.begin(); it != body.end(); ++it)
                           job.insert(it.key(), it.value());
                       // Must follow the merge, because it reads the schedule from the job and not
                       // from the body.
                       setDemoNextRun(job);
                   })
            ? ok()
            : notFound();
    });
    backend.routePrefix("DELETE", prefix, [state, prefix](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        return removeWhere(state->cronJobs, "job_id", segmentAfter(request, prefix)) ? ok()
                                                                                     : notFound();
    });
    // Stands for running a job at once: it counts the run and sets the time of the last one.
    // Nothing is executed, and next_run_at stays as it was.
    backend.routePrefix("POST", prefix, [state, prefix](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        return changeWhere(state->cronJobs, "job_id", segmentAfter(request, prefix),
                   [](QJsonObject& job) {
                       // A job that has never run may lack run_count. toInt() then gives 0, so the
                       // first run stores 1.
                       job.insert("run_count", job.value("run_count").toInt() + 1);
                       job.insert("last_run_at", iso(0));
                   })
            ? ok()
            : notFound();
    });

    // With the fourteen seed items this sends ten items and the count 14, from which a reader can
    // tell that four more are waiting. The detour through a variant list is there for mid(), which
    // also copes with fewer than ten items. Both counts are the size of the whole list, whatever
    // the status of the items.
    backend.route("GET", "/api/attention/feed", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        // One page of the feed; the count tells how many there are in all.
        return json(
            QJsonObject { { "items",
                              QJsonArray::fromVariantList(
                                  state->attention.toVariantList().mid(0, attentionFeedPage)) },
                { "pending_count", state->attention.size() },
                { "total_count", state->attention.size() } });
    });
    const QByteArray inbox = "/api/agent/guidance/inbox/";
    // An answer, a snooze and a dismissal all end the same way: the item leaves the list and the
    // next one moves into the page. The body is not read. The path carries the source_id, not the
    // feed_id, so src-flight finds an item and feed-flight gives a 404.
    backend.routePrefix("POST", inbox, [state, inbox](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        return removeWhere(state->attention, "source_id", segmentAfter(request, inbox))
            ? ok()
            : notFound();
    });

    backend.route("GET", "/api/feedback", [state](const RecordedRequest&) {
        std::lock_guard lock(state->mutex);
        return json(QJsonObject { { "items", state->feedback } });
    });
    backend.route("POST", "/api/feedback", [state](const RecordedRequest& request) {
        std::lock_guard lock(state->mutex);
        // Built from scratch and not from the client's object, so only the content is taken over
        // and the other fields of the request are dropped.
        QJsonObject item { { "id", QStringLiteral("fb-new-%1").arg(state->nextId++) },
            { "content", bodyOf(request).value("content") }, { "status", "received" },
            { "is_read", false }, { "created_at", iso(0) } };
        // Goes to the front, so the list runs from newest to oldest, while new pinned items and
        // jobs go to the end of theirs.
        state->feedback.prepend(item);
        return json(item, 201);
    });
}

// Takes no state because the replies here are fixed. The two PATCH routes report success without
// changing anything, so a later read shows the same tags and beliefs as before.
void installAgentDetailAndKnowledge(TestBackend& backend)
{
    backend.route("GET", "/api/agent/tags",
        json(QJsonObject { { "tags",
            QJsonArray { QJsonObject { { "tag_id", "tag-travel" }, { "name", "travel" },
                             { "type", "topic" }, { "confirmed", true }, { "usage_count", 12 },
                             { "created_at", iso(-30 * 86400) } },
                QJsonObject { { "tag_id", "tag-work" }, { "name", "work" }, { "usage_count", 4 },
                    { "created_at", iso(-10 * 86400) } } } } }));
    backend.routePrefix("PATCH", "/api/agent/tags/", [](const RecordedRequest&) { return ok(); });
    // The second subject has subject_kind in place of kind and no last_seen_at, so a reader meets
    // both spellings and a missing time.
    backend.route("GET", "/api/agent/sessions/subjects",
        json(QJsonObject { { "subjects",
            QJsonArray {
                QJsonObject { { "subject_id", "subj-ana" }, { "display_name", "Ana (sister)" },
                    { "kind", "person" }, { "last_seen_at", iso(-86400) } },
                QJsonObject { { "subject_id", "subj-lisbon" }, { "display_name", "Lisbon trip" },
                    { "subject_kind", "project" } } } } }));
    // The second belief is retracted and has a low confidence, next to a current one with a high
    // confidence. Its identifier and that of the search hit below, b-1, come from the same set.
    backend.route("GET", "/knowledge/beliefs",
        json(QJsonObject { { "beliefs",
            QJsonArray { QJsonObject { { "belief_id", "b-1" }, { "subject", "user" },
                             { "predicate", "prefers aisle seats" }, { "confidence", 0.92 } },
                QJsonObject { { "belief_id", "b-2" }, { "subject", "user" },
                    { "predicate", "lives in Porto" }, { "confidence", 0.4 },
                    { "is_retracted", true } } } } }));
    backend.route("GET", "/knowledge/observations",
        json(QJsonObject { { "observations",
            QJsonArray { QJsonObject { { "observation_id", "o-1" },
                { "summary", "Booked three trips to Lisbon this year" },
                { "created_at", iso(-2 * 86400) } } } } }));
    // The same single hit whatever is searched for. It repeats belief b-1 from above, so the two
    // texts should be kept alike.
    backend.route("GET", "/knowledge/search",
        json(QJsonObject { { "hits",
            QJsonArray { QJsonObject { { "id", "b-1" }, { "title", "Aisle seats" },
                { "snippet", "prefers aisle seats" }, { "kind", "belief" } } } } }));
    backend.routePrefix("PATCH", "/knowledge/", [](const RecordedRequest&) { return ok(); });
}

// Makes a new State on each call, so a backend starts from the seed data and shares no changes
// with another one. After the return, only the handlers keep the state alive.
void install(TestBackend& backend)
{
    const auto state = std::make_shared<State>();
    installWorkingMemory(backend, state);
    installSkillsAndTools(backend, state);
    installCredits(backend, state);
    installHeartbeatCronAndAttention(backend, state);
    installAgentDetailAndKnowledge(backend);
}

} // namespace

// The only use of install in this file. The object hands over the area's name and the function
// when it is constructed during static initialisation, so install must not rely on being called
// from here directly.
static const VorixTest::DemoArea area("rightpanel", &install);
