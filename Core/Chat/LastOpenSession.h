#pragma once

#include <QString>

#include <optional>

namespace Vorix {
class UserDefaults;
}

// The session that was open when the application last ran against a backend, kept in the user
// defaults, so that the next start can ask for that session's newest messages together with the
// session list instead of after it. Kept for one backend at a time: another backend's session
// id means nothing to this one.
class LastOpenSession
{
public:
    static inline const QString defaultsKey = QStringLiteral("vorix.chat.lastOpenSession");

    // `backend`: the base URL the sessions belong to.
    LastOpenSession(Vorix::UserDefaults& defaults, QString backend);

    // The session open last time on this backend, if any.
    std::optional<QString> sessionID() const;
    void remember(const QString& sessionID);

private:
    Vorix::UserDefaults& m_defaults;
    QString m_backend;
};
