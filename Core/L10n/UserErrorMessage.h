#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace VorixL10n {
enum class Key : quint16;
}

// A failure as the user is told about it, kept as what went wrong rather than as a sentence:
// the text is made when it is shown, so a language chosen after the failure applies to it too.
// It holds the reason (a text key with the values of its placeholders, or a text that is not ours
// and is shown as it is) and optionally the action that failed ("Send failed: {reason}").
class UserErrorMessage
{
public:
    UserErrorMessage() = default;

    using Values = QList<std::pair<QString, QString>>;

    // A reason from our texts, each "{name}" of `values` filled with its value.
    static UserErrorMessage keyed(VorixL10n::Key reason, Values values = {});
    // A text that is not ours (the service's own words, or one kept from before): shown as is.
    static UserErrorMessage plain(QString text);

    // This reason inside "<the action> failed: {reason}".
    UserErrorMessage failed(VorixL10n::Key action) const;

    // The text in the current language.
    QString text() const;
    bool isEmpty() const;
    // A write that went out whole and got no answer: the backend may have acted on it, so the
    // text says so by itself and no wording around it may call it unsent.
    bool leavesOutcomeOpen() const;

    bool operator==(const UserErrorMessage&) const = default;

private:
    std::optional<VorixL10n::Key> m_reason;
    Values m_values;
    QString m_plain;
    std::optional<VorixL10n::Key> m_action;
};
