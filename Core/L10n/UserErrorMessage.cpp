/*
 * Builds failure messages and words them on demand. The reason is worded first; if an action is
 * set, that text then fills the placeholder in the action's own text.
 */
#include "Core/L10n/UserErrorMessage.h"

#include "Core/L10n/VorixL10n.h"

#include <vector>

UserErrorMessage UserErrorMessage::keyed(VorixL10n::Key reason, Values values)
{
    UserErrorMessage message;
    message.m_reason = reason;
    message.m_values = std::move(values);
    return message;
}

UserErrorMessage UserErrorMessage::plain(QString text)
{
    UserErrorMessage message;
    message.m_plain = std::move(text);
    return message;
}

UserErrorMessage UserErrorMessage::failed(VorixL10n::Key action) const
{
    // Works on a copy, so the original stays without this action; a second call replaces the
    // action rather than nesting it.
    UserErrorMessage message = *this;
    message.m_action = action;
    return message;
}

QString UserErrorMessage::text() const
{
    QString reason = m_plain;
    if (m_reason) {
        std::vector<VorixL10n::Placeholder> values;
        values.reserve(m_values.size());
        for (const auto& [name, value] : m_values)
            values.push_back({ name, value });
        reason = VorixL10n::text(*m_reason, std::nullopt, values);
    }
    if (!m_action)
        return reason;
    return VorixL10n::text(*m_action, { { u"reason", reason } });
}

bool UserErrorMessage::isEmpty() const { return !m_reason && !m_action && m_plain.isEmpty(); }

bool UserErrorMessage::leavesOutcomeOpen() const
{
    // A message without a keyed reason compares unequal, so a plain text gives false whatever it
    // says; the action plays no part.
    return m_reason == VorixL10n::Key::errorNoAnswer;
}
