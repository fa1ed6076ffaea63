/*
 * Builds one fixed, fully populated snapshot of the right panel without asking a backend.
 * previewSnapshot parses the JSON text below, hands each section to the reader for its kind of
 * record, and sets by hand what the text lacks: the skills, the gateway's health and the session
 * count. readAll turns the arrays into record lists, and a fixed clock stands in for the present
 * moment in the readers that take one. The order of the steps matters near the end, since the
 * counts, the summary texts and the degraded reasons are worked out from lists filled in earlier.
 */
#include "RightPanelController.h"

#include "Core/RightPanel/RightPanelParsing.h"

#include <QJsonArray>
#include <QJsonDocument>

// The preview is read from backend-shaped JSON through the real readers, so it looks exactly like
// what a refresh produces.
namespace {

// The figures agree with each other and should be changed together: the second transaction leaves
// 21000 - 2749.5 = 18250.5, which is also the balance, and the two models add up to 9100 + 3740 =
// 12840, the amount spent under the cap. The entries differ on purpose-relevant members, for
// instance a transaction id as text and one as an integer, so that each form passes through its
// reader. The compiler does not check the JSON, so a syntax slip shows only when the text is
// parsed.
const char kPreviewJSON[] = R"json({
"working_memory": [
  {"id": "wm-1", "content": "## Ship the onboarding flow [WIP]\nSteps below", "kind": "task",
   "lifecycle_status": "in_progress", "pinned_at": "2026-12-10T08:15:00Z", "position": 0,
   "session_id": "s-main", "source": "agent",
   "metadata": {"title": "Ship the onboarding flow", "ordered": true, "continue_policy": "continue",
     "active_subtask_id": "st-2", "budget": {"max_rounds": 12, "max_cost_usd": 2.5},
     "subtasks": [
       {"id": "st-1", "title": "Draft the welcome copy", "status": "completed", "acceptance": true},
       {"id": "st-2", "title": "Wire the sign-up form", "status": "in_progress",
        "subtasks": [{"id": "st-2a", "title": "Validate e-mail", "status": "completed"},
                     {"id": "st-2b", "title": "Show errors inline", "status": "active"}]},
       {"id": "st-3", "title": "Record a demo", "status": "paused"}]}},
  {"id": "wm-2", "content": "Prefers answers in short bullet points.", "kind": "note",
   "pinned_at": "2026-12-09T17:40:00Z", "position": 1, "source": "user"},
  {"id": "wm-3", "content": "Weekly report every Monday", "kind": "plan",
   "lifecycle_status": "completed", "pinned_at": "2026-12-01T09:00:00Z", "position": 2,
   "metadata": {"status": "completed"}},
  {"id": "wm-4", "content": "Old API key rotated", "kind": "note", "is_active": false,
   "pinned_at": "2026-11-20T12:00:00Z", "position": 3}
],
"tools": {
  "server_tools": [
    {"name": "web_search", "safety_level": "safe", "auto_execute": true},
    {"name": "send_email", "safety_level": "restricted"},
    {"name": "execute_command", "safety_level": "dangerous"}],
  "device_tools": [
    {"name": "local.fs.read", "risk": "safe", "device_id": "dev-mac"},
    {"name": "local.shell.exec", "risk": "high-risk", "device_id": "dev-mac", "enabled": false}],
  "devices": [
    {"device_id": "dev-mac", "device_name": "Workstation", "device_type": "computer",
     "ws_connected": true, "tool_count": 2, "last_seen_at": "2026-12-13T09:58:00Z",
     "is_preferred": true},
    {"device_id": "dev-phone", "device_name": "Phone", "platform": "android",
     "last_seen_at": "2026-12-12T21:03:00Z"}]
},
"usage": {
  "balance": {"available": 18250.5},
  "spending_cap": {"monthly_limit_zpu": 50000, "current_spent_zpu": 12840, "hard_stop": true,
                   "monthly_limit_usd": 25, "alert_threshold": 0.75},
  "config": {"web_billing_url": "https://billing.example.com/portal",
    "web_credits_url": "https://billing.example.com/credits",
    "plans": [{"id": "plan-basic", "display_name": "Basic", "description": "For light use",
               "monthly_zpu": 20000, "price_usd_monthly": 9.99},
              {"id": "plan-pro", "display_name": "Pro", "monthly_zpu": 100000,
               "price_usd_monthly": 39, "available": false}],
    "packs": [{"id": "pack-10k", "display_name": "10k pack", "zpu": 10000, "price_usd": 5,
               "discount_pct": 0},
              {"id": "pack-50k", "display_name": "50k pack", "zpu": 50000, "price_usd": 22.5,
               "discount_pct": 10}]},
  "subscription": {"plan_id": "plan-basic", "status": "active",
    "current_period_start": "2026-12-01T00:00:00Z", "current_period_end": "2027-01-01T00:00:00Z"},
  "usage": {"by_day": [{"date": "2026-12-11", "zpu": 820}, {"date": "2026-12-12", "zpu": 1430.5},
                       {"date": "2026-12-13", "zpu": 310}],
            "by_model": [{"model": "large", "zpu": 9100, "pct": 70.9},
                         {"model": "small", "zpu": 3740, "pct": 29.1}],
            "by_purpose": [{"purpose": "chat", "zpu": 8000, "count": 142},
                           {"purpose": "heartbeat", "zpu": 1200, "count": 96}]},
  "transactions": [{"id": "tx-1", "type": "purchase", "amount": 10000, "balance_after": 21000,
                    "created_at": "2026-12-02T10:00:00Z"},
                   {"id": 42, "type": "usage", "amount": -2749.5, "balance_after": 18250.5}]
},
"heartbeat_summary": {"status": "attention", "message": "Two memories disagree",
  "last_checked_at": "2026-12-13T09:55:00Z", "last_surfaced_at": "2026-12-13T08:00:00Z",
  "attention_count": 2, "memory_attention_count": 1,
  "memory_attention_items": [{"subject_id": "m-7", "display_name": "Home address",
                              "conflict_type": "contradiction", "trust_status": "needs_review"}],
  "watch_categories": ["calendar", "memory"],
  "recent_events": [
    {"id": "ev-1", "message": "Checked calendar", "level": "ok", "timestamp": "2026-12-13T09:55:00Z"},
    {"id": "ev-2", "message": "Memory conflict found", "level": "warning", "timestamp": "2026-12-13T09:50:00Z"},
    {"id": "ev-3", "message": "Mail sync failed", "level": "error", "timestamp": "2026-12-13T09:40:00Z"},
    {"id": "ev-4", "message": "Digest queued", "level": "info", "timestamp": "2026-12-13T09:30:00Z"}]},
"heartbeat_tasks": {"tasks": [
    {"key": "calendar_watch", "scope": "system", "cadence_seconds": 900, "last_result": "ok",
     "last_run_at": "2026-12-13T09:55:00Z", "next_run_at": "2026-12-13T10:10:00Z"},
    {"key": "mail_digest", "scope": "user", "cadence_seconds": 3600, "enabled": false,
     "last_result": "error", "last_run_at": "2026-12-13T09:40:00Z"}],
  "pulses": [{"run_at": "2026-12-13T09:55:00Z", "task_key": "calendar_watch", "result": "ok"},
             {"run_at": "2026-12-13T09:40:00Z", "task_key": "mail_digest", "result": "error"},
             {"run_at": "2026-12-13T09:25:00Z", "task_key": "calendar_watch", "result": "skipped"}]},
"cron_jobs": [
  {"job_id": "job-brief", "name": "Morning brief", "description": "News and calendar",
   "prompt": "Summarise my day", "cron_expr": "0 8 * * 1-5", "run_count": 31,
   "next_run_at": "2026-12-14T08:00:00Z", "last_run_at": "2026-12-12T08:00:00Z", "model": "large"},
  {"job_id": "job-inbox", "name": "Inbox sweep", "prompt": "Triage new mail",
   "interval_seconds": 1800, "run_count": 410},
  {"job_id": "job-reminder", "name": "Renew passport", "prompt": "Remind me to renew",
   "run_at": "2026-12-20T09:00:00Z", "enabled": false}],
"attention": {"pending_count": 7, "items": [
  {"feed_id": "f-ack", "source_id": "g-ack", "source_kind": "notice", "title": "Backup finished",
   "body": "All 1,204 files were saved.", "interaction_type": "acknowledge", "priority": 1,
   "created_at": "2026-12-13T09:00:00Z"},
  {"feed_id": "f-bin", "source_id": "g-bin", "source_kind": "question",
   "title": "Book the usual table for Friday?", "interaction_type": "binary", "priority": 3,
   "source_session_id": "s-main"},
  {"feed_id": "f-choice", "source_id": "g-choice", "source_kind": "question",
   "title": "Which flight should I hold?", "interaction_type": "choice",
   "response_options": [{"id": "o1", "label": "07:10 direct"}, {"id": "o2", "label": "09:45 via AMS"}]},
  {"feed_id": "f-multi", "source_id": "g-multi", "source_kind": "question",
   "title": "Which topics go into the digest?", "interaction_type": "multi_select",
   "response_options": [{"id": "t1", "label": "Markets"}, {"id": "t2", "label": "Weather"},
                        {"id": "t3", "label": "Sports"}]},
  {"feed_id": "f-text", "source_id": "g-text", "source_kind": "question",
   "title": "What should the out-of-office reply say?", "interaction_type": "text_reply"},
  {"feed_id": "f-approve", "source_id": "g-approve", "source_kind": "approval",
   "title": "Send the invoice to ACME?", "body": "Amount: 1,250.00 USD",
   "interaction_type": "approve_reject", "priority": 5, "capabilities": ["approve", "reject"]},
  {"feed_id": "f-review", "source_id": "g-review", "source_kind": "review",
   "title": "Review the weekly summary", "interaction_type": "review",
   "outcome_summary": "Draft ready", "outcome_success": true}]}
})json";

// Record has to be named at each call because it appears only in the result type, while Reader is
// deduced from the argument. Order is kept, and an object for which the reader gives nothing is
// left out without disturbing its neighbours.
template <typename Record, typename Reader>
QList<Record> readAll(const QJsonArray& array, Reader reader)
{
    QList<Record> records;
    for (const QJsonValue& value : array) {
        // An element that is not an object reaches the reader as an empty object, because
        // toObject() falls back to one, so it is the reader that decides whether such an element
        // is dropped.
        if (std::optional<Record> record = reader(value.toObject()))
            records.append(std::move(*record));
    }
    return records;
}

// Makes a skill directly, as the JSON text has no section for skills. The two lists are taken by
// value and moved into the record, so temporaries passed by the caller are not copied; members not
// set here keep the defaults of SkillDisplay.
SkillDisplay skill(const char* name, const char* description, bool enabled, qint64 priority,
    QStringList tools, QStringList triggers)
{
    SkillDisplay result;
    result.name = QString::fromUtf8(name);
    result.description = QString::fromUtf8(description);
    result.enabled = enabled;
    result.priority = priority;
    result.requiredTools = std::move(tools);
    result.triggerConditions = std::move(triggers);
    result.instructions = QStringLiteral("Follow the user's house style.");
    return result;
}

} // namespace

// Each call parses the text again and returns a value of its own. The members not assigned here
// keep their defaults: isLoaded and isOutOfDate stay false, no part is refused and no write is on
// its way.
RightPanelSnapshot RightPanelController::previewSnapshot()
{
    // Malformed text raises no error here: fromJson gives a null document, its object() is empty,
    // and each lookup below then yields an empty object or array.
    const QJsonObject root = QJsonDocument::fromJson(kPreviewJSON).object();
    // Two minutes after the latest last_seen_at in the text (09:58) and ten before the next
    // heartbeat run (10:10), so past and coming times fall on the right side of it. Move it
    // together with the dates in the text.
    const QDateTime readAt(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC);
    // The clock holds its own copy of the time. The reader lambdas below capture the clock by
    // reference instead, which is enough because readAll calls them before it returns.
    const auto clock = [readAt] { return readAt; };
    RightPanelSnapshot snapshot;
    snapshot.workingMemory = readAll<WorkingMemoryItemDisplay>(
        root.value(QStringLiteral("working_memory")).toArray(), [&](const QJsonObject& object) {
            // readAll passes its reader nothing but the object, so this lambda adds the clock as
            // the second argument.
            return WorkingMemoryItemDisplay::fromJSONObject(object, clock);
        });
    // Kept in a variable because it is read twice: for the tools here and for its "devices" list,
    // which becomes the dashboard's nodes.
    const QJsonObject tools = root.value(QStringLiteral("tools")).toObject();
    snapshot.tools = RightPanelParsing::parseToolsSummary(tools);
    // One skill is enabled and one is not, so both states can be seen.
    snapshot.skills = { skill("Travel planner", "Plans trips end to end", true, 10,
                            { QStringLiteral("web_search"), QStringLiteral("send_email") },
                            { QStringLiteral("trip"), QStringLiteral("flight") }),
        skill("Code reviewer", "Reviews pull requests", false, 5,
            { QStringLiteral("local.fs.read") }, { QStringLiteral("review") }) };
    // The outer "usage" groups the separate credit answers; the inner key of the same name, read
    // below, is just the one with the breakdowns by day, model and purpose.
    const QJsonObject usage = root.value(QStringLiteral("usage")).toObject();
    snapshot.usage = RightPanelParsing::assembleUsageSnapshot(
        usage.value(QStringLiteral("balance")).toObject(),
        usage.value(QStringLiteral("spending_cap")).toObject(),
        usage.value(QStringLiteral("config")).toObject(),
        usage.value(QStringLiteral("subscription")).toObject(),
        usage.value(QStringLiteral("usage")).toObject(),
        usage.value(QStringLiteral("transactions")).toArray());

    // A reference into the snapshot, so what is assigned through it below is part of the returned
    // value.
    DashboardSnapshot& dashboard = snapshot.dashboard;
    const QJsonObject summary = root.value(QStringLiteral("heartbeat_summary")).toObject();
    // The event list comes out of the summary object, while the status below is read from that
    // object as a whole.
    dashboard.heartbeatEvents = readAll<HeartbeatEventDisplay>(
        summary.value(QStringLiteral("recent_events")).toArray(), [&](const QJsonObject& object) {
            return HeartbeatEventDisplay::fromJSONObject(object, clock);
        });
    dashboard.heartbeat = HeartbeatStatusDisplay::fromJSONObject(summary);
    // One answer holds both lists, and the dashboard keeps them as two separate members.
    const HeartbeatTasksDisplay tasks = RightPanelParsing::parseHeartbeatTasksResponse(
        root.value(QStringLiteral("heartbeat_tasks")).toObject());
    dashboard.heartbeatTasks = tasks.tasks;
    dashboard.heartbeatPulses = tasks.pulses;
    // Initialised by position, so the values must follow the order in which GatewayHealthDisplay
    // declares its members.
    dashboard.gateway = GatewayHealthDisplay { GatewayHealthDisplay::Status::ok,
        QStringLiteral("2026.12.1"), 42, std::nullopt };
    // NodeDisplay::fromJSONObject needs no clock and can be passed as it is, unlike the two
    // readers wrapped in lambdas above.
    dashboard.nodes = readAll<NodeDisplay>(
        tools.value(QStringLiteral("devices")).toArray(), NodeDisplay::fromJSONObject);
    // The three jobs cover three ways of giving a time: a cron expression, an interval of 1800
    // seconds and a single run_at.
    dashboard.cronJobs = readAll<CronJobDisplay>(
        root.value(QStringLiteral("cron_jobs")).toArray(), CronJobDisplay::fromJSONObject);
    dashboard.activeSessionCount = 3;
    // Has to come after workingMemory is filled, or it would be 0. It counts the records that were
    // read, whatever their lifecycle status.
    dashboard.workingMemoryCount = snapshot.workingMemory.size();
    // Counts the events actually read, not a figure from the summary: four events give "4 recent".
    // The tools are counted the same way, so three server tools and two device tools give "5
    // registered".
    dashboard.heartbeatStatus
        = QString::number(dashboard.heartbeatEvents.size()) + QStringLiteral(" recent");
    dashboard.toolkitStatus
        = QString::number(snapshot.tools.size()) + QStringLiteral(" registered");

    const QJsonObject attention = root.value(QStringLiteral("attention")).toObject();
    // The seven items each have a different interaction_type, so a new type needs an item of its
    // own to appear in the preview.
    snapshot.attention = readAll<AttentionItemDisplay>(
        attention.value(QStringLiteral("items")).toArray(), AttentionItemDisplay::fromJSONObject);
    // Read from the answer's own "pending_count" and not from the length of the list. Both are 7
    // in this text, so adding an item means raising that number too.
    snapshot.attentionPendingCount = RightPanelParsing::readPendingCount(attention);
    snapshot.extras = RightPanelSnapshot::defaultExtras();
    // Comes after the tools and the usage are in place, because the reasons are worked out from
    // those two members.
    snapshot.degradedReasons = degradedReasons(snapshot.tools, snapshot.usage);
    return snapshot;
}
