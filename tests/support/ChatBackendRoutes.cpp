/*
 * Plays a chat service in memory: session rows, their messages, a queue of live events and
 * streamed replies. install() registers handlers on a TestBackend that share one State with this
 * object through a shared_ptr, so the routes keep working after the object is gone. Handlers and
 * public methods lock the State's mutex before they touch it, while State's own methods take no
 * lock and rely on the caller. Changes edit the stored rows, and many also queue a live event,
 * which the next connection to the event stream delivers and removes from the queue.
 */
#include "ChatBackendRoutes.h"

#include "LongReply.h"
#include "TestBackend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QUuid>

#include <map>
#include <mutex>

namespace VorixTest {

namespace {

// Converts to UTC first, so the text ends in Z whatever zone the input had. The milliseconds are
// written even when zero, which gives the times one width and lets them be compared as text.
QString iso(const QDateTime& time) { return time.toUTC().toString(Qt::ISODateWithMs); }

BackendReply json(const QJsonObject& object, int status = 200)
{
    return BackendReply::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

// One server-sent event. The blank line at the end closes it, and compact JSON holds no raw line
// breaks, so the payload stays on its single data line.
QByteArray dataLine(const QJsonObject& object)
{
    return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n";
}

// Gives a new random id at each call. For seeded messages it is only a placeholder, which the last
// loop of seed() replaces with a repeatable one.
QString storedID()
{
    // Stored messages carry the backend's own prefix, which the client recognises.
    return QStringLiteral("msg_") + QUuid::createUuid().toString(QUuid::Id128);
}

// The id of a seeded message: the same at every start, as a real backend keeps its ids across
// restarts. Counted from the session's newest message, so older history seeded before a
// session's own turns leaves their ids alone.
QString seededID(const QString& sessionID, qsizetype fromNewest)
{
    // A version 5 UUID is a hash of this namespace and the name, so the same session and position
    // give the same id in every run. Changing the constant or the form of the name changes every
    // seeded id.
    static const QUuid space = QUuid::fromString(u"6f1d2c4e-8a57-4b0e-9c3d-5e7a1b2f0d41");
    const QString name = sessionID + u'/' + QString::number(fromNewest);
    return QStringLiteral("msg_") + QUuid::createUuidV5(space, name).toString(QUuid::Id128);
}

// The metadata key exists only when a model is given, so messages from the user go without it.
QJsonObject makeMessage(const QString& sessionID, const QString& role, const QString& content,
    const QDateTime& at, const QString& model = {})
{
    QJsonObject message {
        { QStringLiteral("id"), storedID() },
        { QStringLiteral("session_id"), sessionID },
        { QStringLiteral("role"), role },
        { QStringLiteral("content"), content },
        { QStringLiteral("created_at"), iso(at) },
    };
    if (!model.isEmpty())
        message.insert(
            QStringLiteral("metadata"), QJsonObject { { QStringLiteral("model_used"), model } });
    return message;
}

// Dates the creation one hour before the last activity and counts two messages to a round: 4
// messages give a round_count of 2, and an odd count rounds down.
QJsonObject makeSession(
    const QString& id, const QString& title, const QString& type, const QDateTime& at, int messages)
{
    return QJsonObject {
        { QStringLiteral("id"), id },
        { QStringLiteral("title"), title },
        { QStringLiteral("type"), type },
        { QStringLiteral("status"), QStringLiteral("active") },
        { QStringLiteral("created_at"), iso(at.addSecs(-3600)) },
        { QStringLiteral("updated_at"), iso(at) },
        { QStringLiteral("last_active_at"), iso(at) },
        { QStringLiteral("message_count"), messages },
        { QStringLiteral("round_count"), messages / 2 },
    };
}

} // namespace

// What the handlers and the public object share. The methods below expect the mutex to be held
// already; it is not recursive, so none of them may lock it again.
struct ChatBackendRoutes::State
{
    Options options;
    mutable std::mutex mutex;
    QList<QJsonObject> sessions;
    // Whether the key is present matters to the messages route: an empty list gives an empty page,
    // a missing key a 404. Mind operator[], which creates the list when there is none.
    std::map<QString, QList<QJsonObject>> messages;
    // Emptied by the first live connection that reads it, so an event goes into one connection's
    // reply and not into later ones.
    QList<QJsonObject> liveEvents;
    QList<QByteArray> replyScript;
    bool dropAfterReply = false;
    int activityTicks = 0;
    int created = 0;

    // Returns the first row with the id, or -1. The index holds only until rows are added in front
    // or removed, so look it up and use it under the same lock.
    qsizetype indexOf(const QString& id) const
    {
        for (qsizetype i = 0; i < sessions.size(); ++i) {
            if (sessions[i].value(QStringLiteral("id")).toString() == id)
                return i;
        }
        return -1;
    }

    // Call it after the messages are stored, since the count is read from their list. An unknown
    // id returns before messages[id] could create a list for a session that does not exist.
    void touch(const QString& id, const QDateTime& at)
    {
        const qsizetype index = indexOf(id);
        if (index < 0)
            return;
        QJsonObject& row = sessions[index];
        row.insert(QStringLiteral("updated_at"), iso(at));
        row.insert(QStringLiteral("last_active_at"), iso(at));
        row.insert(QStringLiteral("message_count"), int(messages[id].size()));
    }

    // Appends the message and queues the event that announces it. It leaves the session row alone,
    // so the caller follows with touch().
    void store(const QString& sessionID, const QJsonObject& message)
    {
        messages[sessionID].append(message);
        liveEvents.append(QJsonObject {
            { QStringLiteral("type"), QStringLiteral("message.appended") },
            { QStringLiteral("session_id"), sessionID }, { QStringLiteral("message"), message } });
    }

    // The summary is a copy of the row as it stands at this call, which fixes the order for
    // callers: change the status first, so an archived event shows the new status, but remove a
    // deleted row only afterwards, or the event goes out without a summary.
    void lifecycle(const QString& id, const char* phase)
    {
        QJsonObject event { { QStringLiteral("type"), QStringLiteral("session.lifecycle_changed") },
            { QStringLiteral("session_id"), id },
            { QStringLiteral("phase"), QLatin1String(phase) } };
        if (const qsizetype index = indexOf(id); index >= 0)
            event.insert(QStringLiteral("summary"), sessions[index]);
        liveEvents.append(event);
    }

    // The order matters: the sessions come first, then the cards and the older history that extend
    // them, and the ids last, once each list has its final length.
    void seed()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Holds bare pointers, so the text has to outlive the add() call; string literals and the
        // static longReply do.
        struct Turn
        {
            const char* user;
            const char* reply;
        };
        // Adds one session with two messages per turn, last active minutesAgo before now. One
        // further field, such as an emoji, can be set through extraKey; null leaves it out.
        const auto add = [&](const char* id, const char* title, const char* type, int minutesAgo,
                             QList<Turn> turns, const char* extraKey = nullptr,
                             const char* extraValue = nullptr) {
            const QDateTime at = now.addSecs(-60 * minutesAgo);
            QJsonObject session = makeSession(QLatin1String(id), QString::fromUtf8(title),
                QLatin1String(type), at, int(turns.size() * 2));
            if (extraKey)
                session.insert(QLatin1String(extraKey), QString::fromUtf8(extraValue));
            sessions.append(session);
            QList<QJsonObject>& list = messages[QLatin1String(id)];
            for (qsizetype i = 0; i < turns.size(); ++i) {
                // Spaces the turns two minutes apart and ends before the session's last activity.
                // With two turns the questions come 240 and 120 seconds before it, each answered
                // 20 seconds later.
                const QDateTime asked = at.addSecs(-120 * (turns.size() - i));
                list.append(makeMessage(QLatin1String(id), QStringLiteral("user"),
                    QString::fromUtf8(turns[i].user), asked));
                list.append(makeMessage(QLatin1String(id), QStringLiteral("assistant"),
                    QString::fromUtf8(turns[i].reply), asked.addSecs(20),
                    QStringLiteral("claude-sonnet")));
            }
        };
        add("demo-main", "Main", "main", 2,
            { { "What can you do?",
                  "I can plan, research and keep track of work across your sessions. Messages "
                  "you send here get a streamed reply from this local demo." },
                { "Summarise my week.",
                    "Three things stand out: the Lisbon trip is booked, the quarterly report "
                    "draft is due Friday, and the nightly digest found two failing builds." } },
            "emoji", "💬");
        add("demo-trip", "Trip to Lisbon", "topic", 35,
            { { "Find a hotel near Alfama for 12–15 March.",
                  "Three options under €180 a night: Memmo Alfama (rooftop, 4.6★), Santiago de "
                  "Alfama (quiet, 4.7★) and Palácio Belmonte (splurge)." },
                { "Book the second one.",
                    "Done: Santiago de Alfama, 12–15 March, confirmation SA-48213. I added it to "
                    "your calendar." } },
            "color_label", "blue");
        add("demo-report", "Quarterly report draft", "topic", 180,
            { { "Outline the Q1 report.",
                "1. Highlights  2. Revenue by region  3. Hiring  4. Risks and next steps." } },
            "color_label", "purple");
        add("demo-digest", "Morning digest", "cron", 300,
            { { "Run the morning digest.",
                "Two builds failed overnight (api-gateway, billing-worker); 14 new issues, 3 "
                "marked urgent." } });
        add("demo-research", "Competitor pricing research", "agent_task", 600,
            { { "Collect current list prices of the five main competitors.",
                "Collected: all five publish per-seat pricing; the median is €24 per seat per "
                "month." } });
        // The sub-sessions of the report's two task cards: each card opens its own.
        add("demo-emea", "Reconcile EMEA revenue with finance", "agent_task", 165,
            { { "Reconcile EMEA revenue in the Q1 draft with the finance sheet.",
                "The gap is invoice INV-4471 (€25,300), booked in April but counted in Q1. "
                "Waiting for the corrected finance export before updating the table." } });
        add("demo-hiring", "Draft the hiring section", "agent_task", 168,
            { { "Draft the hiring section of the Q1 report.",
                "Twelve hires against a plan of fourteen; two roles moved to Q2. The section "
                "is in the draft." } });
        // An answer that shows what the transcript does with long code lines, a wide table,
        // links and formulas, then one of about 80 KB.
        static const QByteArray longReply
            = (QStringLiteral("Here is the whole derivation, one step per section, with the "
                              "iterations measured on the Q2 data first.\n\n")
                + VorixTest::longMarkdownReply(80 * 1024))
                  .toUtf8();
        // The reply is a raw string, so the backslashes of the formulas and the line breaks of the
        // table and the code block reach the client as written.
        add("demo-formats", "Billing rollout and margins", "topic", 90,
            { { "How do I restart the billing worker, and how did the regions do?",
                  R"md(Restart it with one command (the line is long: scroll it sideways):

```bash
kubectl --context prod-eu-west-1 --namespace payments rollout restart deployment/billing-worker && kubectl --context prod-eu-west-1 --namespace payments rollout status deployment/billing-worker --timeout=300s
```

| Region | Q1 revenue | Q2 revenue | Q3 forecast | Growth | Owner | Status | Notes |
|---|---:|---:|---:|---:|---|---|---|
| EMEA | €1,204,554 | €1,305,119 | €1,400,870 | 8.4% | Dana Whitfield | On track | Invoice INV-4471 moved to Q2 after finance closed early |
| Americas | €2,310,002 | €2,401,776 | €2,455,000 | 4.0% | Luis Ortega | On track | Two enterprise renewals signed in June |
| APAC | €804,310 | €779,950 | €820,000 | -3.0% | Mei Tanaka | At risk | Currency effects; volume grew 2% |

The margin is $m = \frac{R - C}{R}$, and the yearly growth from a quarter's growth $g$ is

$$G = (1 + g)^{4} - 1$$

so for a small $g$ it is about four times as large, $\boxed{G \approx 4g}$, and a quarter $q$ falls in the same season as $r$ when $q \equiv r \pmod{4}$.

Sources: the [finance dashboard](https://finance.example.com/q2), the [rollout runbook](https://docs.example.com/runbooks/billing-worker) and [Dana](mailto:dana@example.com). A [local file](file:///etc/hosts) stays plain text.)md" },
                // A long reply, which the transcript shows in pieces.
                { "Walk me through how the margin solver converges, step by step.",
                    longReply.constData() } });
        // The age is in minutes: 60 * 24 * 9 is 12960, or nine days.
        add("demo-old", "Old brainstorm", "topic", 60 * 24 * 9,
            { { "Ideas for the team offsite?",
                "A cooking class, a day hike, or an escape room." } });
        // add() makes every session active, so the status is changed afterwards on the last row.
        // This has to follow directly after the add() it belongs to.
        sessions.last().insert(QStringLiteral("status"), QStringLiteral("archived"));
        // The cards start from 180 minutes ago, ten minutes before the time passed here, and so
        // come after the session's own turn, asked 182 minutes ago. The touch() at the end moves
        // the last activity from 180 to 170 minutes ago.
        seedCards(QStringLiteral("demo-report"), now.addSecs(-60 * 170));
        // The older turns end more than ten minutes ago, and the session's own first question was
        // asked six minutes ago, so the joined list stays in order of time.
        if (options.mainHistory > 0)
            seedHistory(QStringLiteral("demo-main"), options.mainHistory, now.addSecs(-60 * 10));
        for (auto& [sessionID, list] : messages) {
            // Numbers from the end: in a list of four, the first message gets 3 and the last gets
            // 0. Running this before the history is put in front would give the same ids to the
            // session's own turns but leave the older ones random.
            for (qsizetype i = 0; i < list.size(); ++i)
                list[i].insert(QStringLiteral("id"), seededID(sessionID, list.size() - 1 - i));
        }
    }

    // Older turns before a session's own: questions and replies of a few paragraphs, a list or
    // a code block now and then, as a long working session has them.
    void seedHistory(const QString& id, int count, const QDateTime& before)
    {
        QList<QJsonObject> older;
        older.reserve(count);
        for (int i = 0; i < count; ++i) {
            // Two messages make a turn: 6 and 7 both belong to turn 3, so a question and its reply
            // name the same step. An odd count ends on a question without a reply.
            const int turn = i / 2;
            // Places the messages 30 seconds apart up to just before the given time: for a count
            // of 4 they lie 120, 90, 60 and 30 seconds back. The wide type keeps the product from
            // overflowing an int.
            const QDateTime at = before.addSecs(-30 * qint64(count - i));
            if (i % 2 == 0) {
                older.append(makeMessage(id, QStringLiteral("user"),
                    QStringLiteral("Step %1: why does the nightly job restart, and what changed?")
                        .arg(turn),
                    at));
                continue;
            }
            QString reply = QStringLiteral(
                "The restart in step %1 comes from the **health check**, which times out while "
                "the nightly backup holds the disk. Raising the timeout or moving the backup "
                "fixes it; see [the runbook](https://docs.example.com/runbooks/backup).\n\n")
                                .arg(turn);
            // The extras depend only on the turn number, so the replies have the same shapes in
            // every run. Turns divisible by 15, turn 0 among them, get both the list and the code
            // block.
            if (turn % 3 == 0)
                reply += QStringLiteral("- move the backup to 03:00\n- raise the timeout to "
                                        "`30s`\n- watch the next run\n\n");
            if (turn % 5 == 0)
                reply += QStringLiteral("```bash\nsystemctl restart backup.timer\n"
                                        "journalctl -u backup --since today\n```\n\n");
            // Runs from 1 to 7 and starts over: turn 6 says 7 nights, turn 7 says 1.
            reply += QStringLiteral("After the change the job ran %1 nights without a restart.")
                         .arg(turn % 7 + 1);
            older.append(makeMessage(
                id, QStringLiteral("assistant"), reply, at, QStringLiteral("claude-sonnet")));
        }
        QList<QJsonObject>& list = messages[id];
        // Lists run from oldest to newest and the messages route pages from the end, so older
        // turns belong in front.
        list = older + list;
        if (const qsizetype index = indexOf(id); index >= 0) {
            // The row was made when only the session's own turns were counted. With 4 of those and
            // 100 older messages it now says 104 messages and 52 rounds.
            sessions[index].insert(QStringLiteral("message_count"), int(list.size()));
            sessions[index].insert(QStringLiteral("round_count"), int(list.size() / 2));
        }
    }

    // Continues a session's history with every card of the transcript: a turn with reasoning
    // and tool calls, sub-session reports (one still running), an automatic continuation and a
    // failed burst of continuations. No raw prompt: the service keeps those to staff.
    void seedCards(const QString& id, const QDateTime& at)
    {
        QList<QJsonObject>& list = messages[id];
        QDateTime time = at.addSecs(-600);
        // Appends a message 30 seconds after the one before, the first of them 570 seconds before
        // the given time. Empty metadata or an empty turn leaves its key out altogether.
        auto next = [&](const char* role, const QString& content, QJsonObject metadata = {},
                        const QString& turn = {}) {
            time = time.addSecs(30);
            QJsonObject message = makeMessage(id, QLatin1String(role), content, time);
            if (!metadata.isEmpty())
                message.insert(QStringLiteral("metadata"), metadata);
            if (!turn.isEmpty())
                message.insert(QStringLiteral("assistant_turn_id"), turn);
            list.append(message);
        };
        // Given to both the tool calls and the answer after them, which marks the two messages as
        // parts of one assistant turn.
        const QString turn = QStringLiteral("turn-report-2");
        next("user", QStringLiteral("Fill in revenue by region and check it against finance."));
        // The content is itself JSON in text form: an array of two calls, written as two adjacent
        // literals that the compiler joins into one.
        next("tool_call",
            QStringLiteral(R"([{"tool":"fs__read","arguments":{"path":"revenue-q1.csv"}},)"
                           R"({"tool":"shell__run","arguments":{"command":"make totals"}}])"),
            {}, turn);
        next("assistant",
            QStringLiteral("Revenue by region is in the draft. EMEA is **2.1%** above the "
                           "finance sheet; the other regions match to the euro.\n\nI started "
                           "two sub-tasks: one reconciles EMEA, one drafts the hiring section."),
            QJsonObject { { QStringLiteral("model_used"), QStringLiteral("claude-sonnet") },
                { QStringLiteral("reasoning_content"),
                    QStringLiteral("The totals match except EMEA. The gap equals one invoice "
                                   "booked in April, so finance probably closed the quarter "
                                   "earlier. Reconcile first, write hiring in parallel.") } },
            turn);
        // The session_id in the metadata has to match an id that seed() gave to add(), here
        // demo-emea, for the card to lead to a session that exists. The report below does the same
        // with demo-hiring.
        next("assistant", QStringLiteral("Waiting for the finance export."),
            QJsonObject { { QStringLiteral("type"), QStringLiteral("task_report") },
                { QStringLiteral("title"), QStringLiteral("Reconcile EMEA revenue with finance") },
                { QStringLiteral("status"), QStringLiteral("in_progress") },
                { QStringLiteral("round_count"), 3 },
                { QStringLiteral("duration"), QStringLiteral("4m 12s") },
                { QStringLiteral("session_id"), QStringLiteral("demo-emea") },
                { QStringLiteral("summary"),
                    QStringLiteral("Found the April invoice booked into Q1; waiting for the "
                                   "corrected export before updating the table.") },
                { QStringLiteral("tags"),
                    QJsonArray { QStringLiteral("finance"), QStringLiteral("emea"),
                        QStringLiteral("q1") } } });
        next("assistant", QStringLiteral("Hiring section drafted."),
            QJsonObject { { QStringLiteral("type"), QStringLiteral("task_report") },
                { QStringLiteral("title"), QStringLiteral("Draft the hiring section") },
                { QStringLiteral("status"), QStringLiteral("complete") },
                { QStringLiteral("round_count"), 2 },
                { QStringLiteral("duration"), QStringLiteral("1m 40s") },
                { QStringLiteral("session_id"), QStringLiteral("demo-hiring") },
                { QStringLiteral("summary"),
                    QStringLiteral("Twelve hires against a plan of fourteen, two roles moved "
                                   "to Q2; the section is in the draft.") },
                { QStringLiteral("tags"), QJsonArray { QStringLiteral("hiring") } } });
        const QJsonObject card {
            { QStringLiteral("title"), QStringLiteral("Finish the Q1 report draft") },
            { QStringLiteral("summary"),
                QStringLiteral("Vorix picked the report up again after the session had been "
                               "idle for an hour; two sections were still open.") },
            { QStringLiteral("kind_label"), QStringLiteral("Task") },
            { QStringLiteral("trigger_label"), QStringLiteral("Idle resume") },
            { QStringLiteral("focus"),
                QStringLiteral("Update the EMEA row once the export is corrected, then write "
                               "the risks section.") },
        };
        // The message has no text of its own: the card's fields sit under continuation.card, with
        // the policy beside them.
        next("assistant", QString(),
            QJsonObject { { QStringLiteral("type"), QStringLiteral("continuation_card") },
                { QStringLiteral("continuation"),
                    QJsonObject { { QStringLiteral("card"), card },
                        { QStringLiteral("policy"),
                            QJsonObject { { QStringLiteral("allow_self_pause"), false } } } } } });
        // The two counts are strings here, while round_count in the task reports is a number, so
        // code reading this metadata meets both forms.
        next("system", QStringLiteral("Continuing the report failed repeatedly."),
            QJsonObject { { QStringLiteral("type"), QStringLiteral("continuation_burst_failed") },
                { QStringLiteral("error_type"), QStringLiteral("RateLimitError") },
                { QStringLiteral("error_message"),
                    QStringLiteral("The model provider refused three requests in a row (429 Too "
                                   "Many Requests).") },
                { QStringLiteral("consecutive_failures"), QStringLiteral("3") },
                { QStringLiteral("cooldown_seconds"), QStringLiteral("300") } });
        next("user", QStringLiteral("Thanks, tell me when EMEA matches."));
        // Has to come last, as it counts what is stored: the two messages from add() and the eight
        // from here give a message_count of 10.
        touch(id, at);
    }
};

ChatBackendRoutes::ChatBackendRoutes(Options options)
    : m_state(std::make_shared<State>())
{
    m_state->options = options;
    // Needs no lock, because nothing else can reach the State until the constructor is done. The
    // options have to be in place first, since seed() reads mainHistory from them.
    if (options.seed)
        m_state->seed();
}

ChatBackendRoutes::ChatBackendRoutes()
    : ChatBackendRoutes(Options {})
{
}

ChatBackendRoutes::~ChatBackendRoutes() = default;

// Adds the row alone, with no message list and no live event. The messages route answers 404 for
// the session until something creates its list, as addMessage() does.
void ChatBackendRoutes::addSession(const QJsonObject& session)
{
    std::lock_guard lock(m_state->mutex);
    m_state->sessions.append(session);
}

// Quieter than store(): it queues no live event and leaves the count and the times in the
// session's row as they were. The id needs no row.
void ChatBackendRoutes::addMessage(const QString& sessionID, const QJsonObject& message)
{
    std::lock_guard lock(m_state->mutex);
    m_state->messages[sessionID].append(message);
}

// Skips the rule of the DELETE route that a session must be archived first. Without tellLive no
// event is queued, so a client finds out only when it next asks. An unknown id changes nothing and
// queues nothing.
void ChatBackendRoutes::deleteSession(const QString& sessionID, bool tellLive)
{
    std::lock_guard lock(m_state->mutex);
    const qsizetype index = m_state->indexOf(sessionID);
    if (index < 0)
        return;
    if (tellLive)
        m_state->lifecycle(sessionID, "deleted");
    m_state->sessions.removeAt(index);
    m_state->messages.erase(sessionID);
}

// Queues the event as given, without touching the stored rows; a test that wants the session list
// to agree has to change that as well.
void ChatBackendRoutes::pushLiveEvent(const QJsonObject& event)
{
    std::lock_guard lock(m_state->mutex);
    m_state->liveEvents.append(event);
}

// Each entry is the payload alone, as the route adds the data prefix and the blank line. An empty
// list brings the built-in reply back, and dropAfter then has no effect, since only the scripted
// branch reads it.
void ChatBackendRoutes::setReplyScript(const QList<QByteArray>& dataLines, bool dropAfter)
{
    std::lock_guard lock(m_state->mutex);
    m_state->replyScript = dataLines;
    m_state->dropAfterReply = dropAfter;
}

// Follows the order of the rows: sessions added by seeding or addSession() in the order they came,
// those created through the POST route in front.
QStringList ChatBackendRoutes::sessionIDs() const
{
    std::lock_guard lock(m_state->mutex);
    QStringList ids;
    for (const QJsonObject& session : m_state->sessions)
        ids.append(session.value(QStringLiteral("id")).toString());
    return ids;
}

// Uses find() because operator[] would create the missing list and so turn the route's 404 into an
// empty page. The result is a copy, which stays valid once the lock is released.
QList<QJsonObject> ChatBackendRoutes::messages(const QString& sessionID) const
{
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->messages.find(sessionID);
    return it == m_state->messages.end() ? QList<QJsonObject> {} : it->second;
}

QJsonObject ChatBackendRoutes::session(const QString& sessionID) const
{
    std::lock_guard lock(m_state->mutex);
    const qsizetype index = m_state->indexOf(sessionID);
    return index < 0 ? QJsonObject {} : m_state->sessions[index];
}

// The handlers capture the shared State and not this object, and each locks for itself where it
// needs the State, so a test may call the public methods while the backend is answering.
void ChatBackendRoutes::install(TestBackend& backend)
{
    const std::shared_ptr<State> state = m_state;
    const QByteArray base = "/api/agent/sessions";

    backend.route("GET", base, [state](const RecordedRequest& request) {
        const QUrlQuery query(QString::fromUtf8(request.query));
        // Takes several types at once: topic,cron keeps sessions of either. A missing parameter
        // leaves the list empty, which means no filter.
        const QStringList types
            = query.queryItemValue(QStringLiteral("type")).split(u',', Qt::SkipEmptyParts);
        const QString status = query.queryItemValue(QStringLiteral("status"));
        std::lock_guard lock(state->mutex);
        QJsonArray rows;
        for (const QJsonObject& session : state->sessions) {
            if (!types.isEmpty()
                && !types.contains(session.value(QStringLiteral("type")).toString()))
                continue;
            if (!status.isEmpty() && session.value(QStringLiteral("status")).toString() != status)
                continue;
            rows.append(session);
        }
        // The filtered rows go out in one page, so there is no cursor to continue from.
        return json(QJsonObject { { QStringLiteral("sessions"), rows },
            { QStringLiteral("cursor"), QJsonValue::Null },
            { QStringLiteral("has_more"), false } });
    });

    backend.route("POST", base, [state](const RecordedRequest& request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        std::lock_guard lock(state->mutex);
        // Never an id an earlier run gave another session: a client may still hold that one.
        const QString id = QStringLiteral("demo-new-%1-%2")
                               .arg(++state->created)
                               .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        QJsonObject session = makeSession(id, QString(),
            body.value(QStringLiteral("type")).toString(QStringLiteral("topic")),
            QDateTime::currentDateTimeUtc(), 0);
        // makeSession() writes a title even when it is empty. The key is taken out, so a new
        // session has no title at all until a PATCH sets one.
        session.remove(QStringLiteral("title"));
        // Goes in front, so the newest session heads the list. This shifts the index of every
        // other row.
        state->sessions.prepend(session);
        // Looks idle but creates the empty list. Without it the messages route would answer 404
        // for a session that was just made.
        state->messages[id];
        return json(session, 201);
    });

    // The live session-event stream: what happened since the last connection, then the agent's
    // background activity, then the connection ends and the client comes back.
    backend.route("GET", base + "/events/stream", [state](const RecordedRequest& request) {
        const QUrlQuery query(QString::fromUtf8(request.query));
        const QString selected = query.queryItemValue(QStringLiteral("session_id"));
        // A line that starts with a colon is a comment in the event-stream format, which clients
        // ignore. It gives the stream a first chunk even when nothing has happened.
        QList<StreamChunk> chunks { { ": connected\n\n", 0 } };
        std::lock_guard lock(state->mutex);
        for (const QJsonObject& event : std::as_const(state->liveEvents))
            chunks.append({ dataLine(event), 0 });
        // Copying and clearing happen under one lock, so an event queued meanwhile waits for the
        // next connection and is neither lost nor sent twice.
        state->liveEvents.clear();
        const int cycle = state->options.liveConnectionMs;
        // Activity needs the demo-digest row as well as the option, so it stops once that session
        // is deleted and never starts in an unseeded backend that lacks it.
        if (const qsizetype digest = state->indexOf(QStringLiteral("demo-digest"));
            state->options.activity && digest >= 0) {
            const int tick = ++state->activityTicks;
            const QString now = iso(QDateTime::currentDateTimeUtc());
            QJsonObject update { { QStringLiteral("type"),
                                     QStringLiteral("session.metadata_updated") },
                { QStringLiteral("session_id"), QStringLiteral("demo-digest") },
                { QStringLiteral("activity_count"), tick },
                { QStringLiteral("last_active_at"), now } };
            // The list says what the events say, as a real backend's would.
            QJsonObject& row = state->sessions[digest];
            row.insert(QStringLiteral("activity_count"), tick);
            row.insert(QStringLiteral("last_active_at"), now);
            // Runs in threes: tick 1 marks the session as running, tick 2 changes only the counter
            // and the time, tick 3 clears the mark, and tick 4 starts again.
            if (tick % 3 == 1) {
                update.insert(QStringLiteral("running_since"), now);
                row.insert(QStringLiteral("running_since"), now);
            } else if (tick % 3 == 0) {
                // The event has to say null, since a key left out would read as unchanged; the row
                // simply drops the key.
                update.insert(QStringLiteral("running_since"), QJsonValue::Null);
                row.remove(QStringLiteral("running_since"));
            }
            // Half of liveConnectionMs goes with this chunk and half with the stall set below:
            // 4000 gives 2000 and 2000. Without activity only the stall is left.
            chunks.append({ dataLine(update), cycle / 2 });
        }
        Q_UNUSED(selected);
        BackendReply reply = BackendReply::eventStream(chunks);
        reply.stallAfterChunksMs = cycle / 2;
        return reply;
    });

    // Pages backwards from the newest message; the cursor is the number already delivered. With 10
    // stored and a limit of 4, the first page holds indexes 6 to 9 and returns cursor 4, the
    // second holds 2 to 5 with cursor 8, and the last holds 0 and 1 with a null cursor. Rows
    // within a page run from oldest to newest.
    backend.routePrefix("GET", base + "/", [state](const RecordedRequest& request) {
        const QByteArray rest = request.path.mid(qsizetype(qstrlen("/api/agent/sessions/")));
        if (!rest.endsWith("/messages"))
            return BackendReply::json("{\"detail\":\"not found\"}", 404);
        // The suffix is cut off before the id is decoded, so percent-encoded characters in the id
        // cannot be mistaken for part of the path.
        const QString id = QString::fromUtf8(
            QByteArray::fromPercentEncoding(rest.chopped(qsizetype(qstrlen("/messages")))));
        const QUrlQuery query(QString::fromUtf8(request.query));
        const qsizetype limit = query.queryItemValue(QStringLiteral("limit")).toLongLong();
        // A missing or unreadable number becomes 0, which here means to start from the newest
        // message.
        const qsizetype delivered = query.queryItemValue(QStringLiteral("cursor")).toLongLong();
        std::lock_guard lock(state->mutex);
        const auto it = state->messages.find(id);
        if (it == state->messages.end())
            return BackendReply::json("{\"detail\":\"session not found\"}", 404);
        const QList<QJsonObject>& all = it->second;
        // A cursor beyond the oldest message gives 0 here, and so an empty page that says there
        // are no more.
        const qsizetype end = std::max<qsizetype>(0, all.size() - delivered);
        // A limit that is missing, zero or negative counts as 1, so a page moves on while messages
        // are left.
        const qsizetype begin = std::max<qsizetype>(0, end - std::max<qsizetype>(limit, 1));
        QJsonArray rows;
        for (qsizetype i = begin; i < end; ++i)
            rows.append(all[i]);
        QJsonObject page { { QStringLiteral("messages"), rows },
            { QStringLiteral("has_more"), begin > 0 } };
        page.insert(QStringLiteral("cursor"),
            begin > 0 ? QJsonValue(QString::number(delivered + (end - begin))) : QJsonValue::Null);
        return json(page);
    });

    // Serves POST, DELETE and PATCH on one session. The path demo-trip/archive splits into the id
    // demo-trip and the action archive; only POST looks at the action. An unknown id gets a 404
    // whatever the verb.
    const auto sessionAction = [state](const RecordedRequest& request, const QByteArray& verb) {
        QByteArray rest = request.path.mid(qsizetype(qstrlen("/api/agent/sessions/")));
        QByteArray action;
        if (const qsizetype slash = rest.indexOf('/'); slash >= 0) {
            action = rest.mid(slash + 1);
            rest = rest.left(slash);
        }
        const QString id = QString::fromUtf8(QByteArray::fromPercentEncoding(rest));
        std::lock_guard lock(state->mutex);
        const qsizetype index = state->indexOf(id);
        if (index < 0)
            return BackendReply::json("{\"detail\":\"session not found\"}", 404);
        // Refers into the list itself, so edits take effect at once. It is no longer valid after
        // removeAt(), which is why the DELETE branch returns without using it again.
        QJsonObject& row = state->sessions[index];
        if (verb == "DELETE") {
            if (row.value(QStringLiteral("status")).toString() != QLatin1String("archived"))
                return BackendReply::json("{\"detail\":\"archive the session first\"}", 409);
            // Queued while the row still exists, as lifecycle() copies it into the event.
            state->lifecycle(id, "deleted");
            state->sessions.removeAt(index);
            state->messages.erase(id);
            return BackendReply::json("{}");
        }
        if (verb == "PATCH") {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            // Merges the body into the row: null removes a key, any other value replaces it, and
            // keys not named stay. A title of null with a color_label of blue drops the title and
            // sets the label. Nested objects are replaced whole.
            for (auto it = body.begin(); it != body.end(); ++it) {
                if (it.value().isNull())
                    row.remove(it.key());
                else
                    row.insert(it.key(), it.value());
            }
            QJsonObject update { { QStringLiteral("type"),
                                     QStringLiteral("session.metadata_updated") },
                { QStringLiteral("session_id"), id } };
            // Of the changed keys only the title travels with the event, as null when it was
            // removed. Any other change sends an event with just the session's id.
            if (body.contains(QStringLiteral("title")))
                update.insert(QStringLiteral("title"), body.value(QStringLiteral("title")));
            state->liveEvents.append(update);
            return json(row);
        }
        if (action == "archive") {
            // Archiving twice is a conflict and queues nothing the second time. Restoring has no
            // such check: it succeeds on an active session too and queues its event again.
            if (row.value(QStringLiteral("status")).toString() == QLatin1String("archived"))
                return BackendReply::json("{\"detail\":\"already archived\"}", 409);
            row.insert(QStringLiteral("status"), QStringLiteral("archived"));
            state->lifecycle(id, "archived");
        } else if (action == "restore") {
            row.insert(QStringLiteral("status"), QStringLiteral("active"));
            state->lifecycle(id, "restored");
        } else if (action == "cancel") {
            // Takes away the running mark and queues no live event. It succeeds as well when
            // nothing was running.
            row.remove(QStringLiteral("running_since"));
        } else {
            return BackendReply::json("{\"detail\":\"not found\"}", 404);
        }
        return json(row);
    };
    backend.routePrefix("POST", base + "/",
        [sessionAction](const RecordedRequest& request) { return sessionAction(request, "POST"); });
    backend.routePrefix("DELETE", base + "/", [sessionAction](const RecordedRequest& request) {
        return sessionAction(request, "DELETE");
    });
    backend.routePrefix("PATCH", base + "/", [sessionAction](const RecordedRequest& request) {
        return sessionAction(request, "PATCH");
    });

    // A streamed reply: progress, thinking, a tool call, then the answer; the stored copies of
    // both messages follow on the live-event stream.
    backend.route("POST", "/api/agent/message-stream", [state](const RecordedRequest& request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QString text = body.value(QStringLiteral("message")).toString();
        const QString sessionID = body.value(QStringLiteral("session_id")).toString();
        const QString requestID = body.value(QStringLiteral("request_id")).toString();
        std::lock_guard lock(state->mutex);
        const int pause = state->options.replyPieceMs;
        QList<StreamChunk> chunks;
        // A script takes the place of the whole built-in reply and returns before the storing step
        // further down, so a scripted reply leaves no messages and no live events behind.
        if (!state->replyScript.isEmpty()) {
            for (const QByteArray& line : std::as_const(state->replyScript))
                chunks.append({ "data: " + line + "\n\n", pause });
            BackendReply reply = BackendReply::eventStream(chunks);
            reply.dropAfterChunks = state->dropAfterReply;
            return reply;
        }
        // A request without text is answered as a picture and stored below as [image]. The echo is
        // cut to 200 characters, while the stored message keeps the full text.
        const QString answer = text.isEmpty()
            ? QStringLiteral("Nice picture. ")
            : QStringLiteral("You said: “%1”. ").arg(text.left(200));
        // Used twice, once as the deltas of the stream and once joined as the stored answer, so
        // the two texts cannot differ.
        const QStringList answerPieces = { answer, QStringLiteral("This reply streamed from "),
            QStringLiteral("the local demo backend; "),
            QStringLiteral("nothing leaves this machine.") };
        // Only adds to the list. The reply is handed back as data, so the lock is held while it is
        // put together and not while it is played with its pauses.
        const auto event = [&](QJsonObject object) { chunks.append({ dataLine(object), pause }); };
        event({ { "type", "agent.progress" }, { "stage", "context_resolving" } });
        // The segment_index tells which part of the reply a delta belongs to: 0 is the thinking, 1
        // the tool call and 2 the answer.
        event({ { "type", "segment.thinking.delta" }, { "segment_index", 0 },
            { "text_delta", "The user wrote a message. " } });
        event({ { "type", "segment.thinking.delta" }, { "segment_index", 0 },
            { "text_delta", "I will look at the session notes first." } });
        event({ { "type", "agent.progress" }, { "stage", "tool_executing" } });
        // The arguments arrive as JSON cut in two, and only the joined pieces can be parsed:
        // {"session":"current"}. The id and the name of the tool come with the first delta alone.
        event({ { "type", "segment.tool_use.delta" }, { "segment_index", 1 },
            { "tool_use_id", "toolu_demo" }, { "name", "read_notes" },
            { "arguments_delta", "{\"session\":" } });
        event({ { "type", "segment.tool_use.delta" }, { "segment_index", 1 },
            { "arguments_delta", "\"current\"}" } });
        event({ { "type", "tool_status" }, { "tool", "read_notes" }, { "status", "running" } });
        // Names no tool, so it can only be matched with the call reported as running just before.
        event({ { "type", "tool_status" }, { "status", "completed" } });
        event({ { "type", "agent.progress" }, { "stage", "llm_requesting" } });
        for (const QString& piece : answerPieces)
            event({ { "type", "segment.text.delta" }, { "segment_index", 2 },
                { "text_delta", piece } });
        event({ { "type", "done" } });
        // The closing marker is plain text and not a JSON object, so it is written out here
        // instead of going through dataLine().
        chunks.append({ "data: [DONE]\n\n", 0 });

        // An empty or unknown session still gets its streamed reply, but nothing is stored. For a
        // known one both messages are stored before the stream is played, so a live connection may
        // deliver them while the reply is still running.
        if (!sessionID.isEmpty() && state->indexOf(sessionID) >= 0) {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            QJsonObject user = makeMessage(sessionID, QStringLiteral("user"),
                text.isEmpty() ? QStringLiteral("[image]") : text, now);
            // Handed back on the stored copy, so that it can be matched with the request that
            // caused it.
            if (!requestID.isEmpty())
                user.insert(QStringLiteral("request_id"), requestID);
            state->store(sessionID, user);
            // Dated one second after the question, so sorting by time keeps the two in order.
            state->store(sessionID,
                makeMessage(sessionID, QStringLiteral("assistant"), answerPieces.join(QString()),
                    now.addSecs(1), QStringLiteral("claude-sonnet")));
            // Follows both store() calls because it takes the message count from the list.
            state->touch(sessionID, now);
        }
        return BackendReply::eventStream(chunks);
    });

    // The reply in one piece, without streaming. It uses no State, so it needs no lock, and it
    // stores nothing and queues no live event.
    backend.route("POST", "/api/agent/message", [](const RecordedRequest& request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        return json(QJsonObject { { QStringLiteral("message"),
                                      QStringLiteral("You said: “%1”.")
                                          .arg(body.value(QStringLiteral("message")).toString()) },
            { QStringLiteral("model_used"), QStringLiteral("claude-sonnet") } });
    });
}

} // namespace VorixTest
