#pragma once

#include "Support/VorixError.h"

#include <QMap>
#include <QString>

#include <exception>
#include <optional>

// The backend reported a failure inside a reply stream; its text is the backend's own.
class ChatStreamError : public Vorix::VorixError
{
public:
    explicit ChatStreamError(QString backendText);
    const QString& backendText() const { return m_backendText; }
    bool operator==(const ChatStreamError& other) const
    {
        return m_backendText == other.m_backendText;
    }

private:
    QString m_backendText;
};

// The short texts of a streaming reply: the line that explains a failed reply in words a user can
// act on, and the progress and tool labels shown under the growing message.
namespace ChatStreamTexts {

// A ChatStreamError's friendly text; for anything else "Stream failed: " and what happened in
// plain words. Every text is in the current language.
QString streamErrorText(const std::exception& error);
QString backendErrorText(const QString& raw);
std::optional<QString> progressLabel(const QMap<QString, QString>& payload);
std::optional<QString> toolStatusLabel(const QMap<QString, QString>& payload);

} // namespace ChatStreamTexts
