#pragma once

#include <QString>

#include <optional>

namespace Vorix {
class UserDefaults;
}

// The session that was open when the application last ran for an account, kept in the user
// defaults, so that the next start can ask for that session's newest messages together with the
// session list instead of after it. Kept for one account at a time: another account's session
// (of this backend or another) is none of this one's business.
class LastOpenSession
{
public:
    static inline const QString defaultsKey = QStringLiteral("vorix.chat.lastOpenSession");

    // `account`: the account the sessions belong to (AccountStorage::key).
    LastOpenSession(Vorix::UserDefaults& defaults, QString account);

    // The session open last time for this account, if any.
    std::optional<QString> sessionID() const;
    void remember(const QString& sessionID);

private:
    Vorix::UserDefaults& m_defaults;
    QString m_account;
};
