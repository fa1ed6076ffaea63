/*
 * Brings three backend forms of a session into one row type, then works out the row's sidebar tab
 * and title. The two raw forms share one member copy, while the creation response is copied by
 * hand because it fills fewer fields. Type and status stay as texts in the row, and each
 * classification is computed from them when asked, so there is no derived state to keep up to
 * date.
 */
#include "ChatSessionSummary.h"

#include "Core/Chat/ChatTexts.h"

#include "API/Generated/Schemas.h"
#include "API/RawChatSession.h"
#include "API/RawChatSessionSummary.h"

#include "Support/SpaceTrimming.h"

namespace {

// Must follow the order of SessionColorLabel, because the conversions below use the position as
// the enum value: green is 3 in both. Reordering only one side would swap colours.
constexpr QStringView kColorNames[]
    = { u"red", u"orange", u"yellow", u"green", u"blue", u"purple", u"gray" };

// The members a raw list row and a raw session share, under the same names.
template <typename Raw> void copySharedMembers(ChatSessionSummary& summary, const Raw& raw)
{
    // Both raw types must have all of these members for this to compile. The colour label and
    // emoji are left to fromRawSession.
    summary.id = raw.id;
    summary.title = raw.title;
    summary.createdAt = raw.createdAt;
    summary.updatedAt = raw.updatedAt;
    summary.lastActiveAt = raw.lastActiveAt;
    summary.messageCount = raw.messageCount;
    summary.roundCount = raw.roundCount;
    summary.type = raw.type;
    summary.status = raw.status;
    summary.runningSince = raw.runningSince;
    summary.activityCount = raw.activityCount;
}

} // namespace

QString toRaw(SessionColorLabel label) { return kColorNames[int(label)].toString(); }

std::optional<SessionColorLabel> sessionColorLabelFromRaw(QStringView raw)
{
    for (int i = 0; i < int(std::size(kColorNames)); ++i) {
        if (kColorNames[i] == raw)
            return SessionColorLabel(i);
    }
    return std::nullopt;
}

QList<SessionColorLabel> allSessionColorLabels()
{
    QList<SessionColorLabel> labels;
    for (int i = 0; i < int(std::size(kColorNames)); ++i)
        labels.append(SessionColorLabel(i));
    return labels;
}

QJsonValue toJson(SessionColorLabel label) { return QJsonValue(toRaw(label)); }

std::optional<SessionColorLabel> sessionColorLabelFromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // Matched strictly: "Red" gives no label here, while parseSessionColorLabel accepts it.
    return sessionColorLabelFromRaw(value.toString());
}

std::optional<SessionColorLabel> parseSessionColorLabel(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // For example, " Blue " is trimmed to "Blue", lower-cased to "blue" and found in the table. An
    // unknown name gives no label, so the row is still built.
    const QStringView view = Vorix::trimmedSpaces(*text);
    if (view.isEmpty())
        return std::nullopt;
    return sessionColorLabelFromRaw(view.toString().toLower());
}

ChatSessionSummary ChatSessionSummary::fromRawSummary(const RawChatSessionSummary& raw)
{
    ChatSessionSummary row;
    copySharedMembers(row, raw);
    return row;
}

ChatSessionSummary ChatSessionSummary::fromRawSession(const RawChatSession& session)
{
    ChatSessionSummary summary;
    copySharedMembers(summary, session);
    summary.colorLabel = parseSessionColorLabel(session.colorLabel);
    summary.emoji = session.emoji;
    return summary;
}

ChatSessionSummary ChatSessionSummary::fromSessionResponse(
    const VorixAPI::Components::Schemas::ChatSessionResponse& response)
{
    ChatSessionSummary summary;
    summary.id = response.id;
    summary.createdAt = response.createdAt;
    summary.updatedAt = response.updatedAt;
    summary.messageCount = response.messageCount.value_or(0);
    summary.roundCount = response.roundCount.value_or(0);
    summary.type = response._type;
    summary.status = response.status;
    return summary;
}

bool ChatSessionSummary::isAgentSession() const
{
    // An absent type equals no text, so a session without one is not an agent session.
    return type == QLatin1String("agent_task") || type == QLatin1String("cron");
}

SidebarSessionTab ChatSessionSummary::sidebarTab() const
{
    // Tested first, so an archived cron session appears under archived and not under agent.
    if (isArchived())
        return SidebarSessionTab::archived;
    if (isAgentSession())
        return SidebarSessionTab::agent;
    return SidebarSessionTab::my;
}

bool ChatSessionSummary::isMainSession() const { return type == QLatin1String("main"); }

bool ChatSessionSummary::isArchived() const { return status == QLatin1String("archived"); }

QString ChatSessionSummary::displayTitle() const
{
    if (title) {
        QString trimmed = title->trimmed();
        // A title of only whitespace counts as missing and falls through to the fallbacks.
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (isMainSession())
        return ChatTexts::mainSessionFallback();
    // The order matters: an untitled main session keeps its own name whatever its round count, but
    // an untitled cron session with 3 rounds shows the rounds label and gets the cron name only
    // below 1.
    if (roundCount >= 1)
        return ChatTexts::sessionRoundsLabel(roundCount);
    if (type == QLatin1String("cron"))
        return ChatTexts::cronSessionFallback();
    if (type == QLatin1String("agent_task"))
        return ChatTexts::agentSessionFallback();
    return ChatTexts::newChatFallback();
}
