#pragma once

#include "Core/L10n/UserErrorMessage.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// What the settings controllers share: the loading flag, the last failure, and the one way a
// load or an edit settles. A GUI-thread object; a controller derives from it and publishes its
// own record.
//
// A failure is kept as what went wrong (UserErrorMessage), never as the error's own text: the
// backend's answer to a refused request holds its body, which no text the user reads may carry.
// The sentence is made when it is read, in the language shown then.
class SettingsRecordController : public QObject
{
    Q_OBJECT
public:
    bool isLoading() const { return m_isLoading; }
    // The last failure in plain words, in the current language.
    std::optional<QString> lastError() const
    {
        return m_lastError ? std::optional<QString>(m_lastError->text()) : std::nullopt;
    }

Q_SIGNALS:
    void isLoadingChanged();
    void lastErrorChanged();

protected:
    explicit SettingsRecordController(QObject* parent);

    enum class CallKind {
        // The loading flag is up while the request runs.
        load,
        // The loading flag is left alone.
        edit,
    };

    // Awaits `call`. Nothing changes locally before the reply, so a failure only records what
    // went wrong; a success hands the value to `publish` and clears the error. Nothing is touched
    // once this object is gone. Defined in SettingsCall.h, which the controllers' sources include.
    template <typename T, typename Publish>
    QCoro::Task<void> settleCall(CallKind kind, QCoro::Task<T> call, Publish publish);

    void setLoading(bool loading);
    void setLastError(std::optional<UserErrorMessage> error);

private:
    bool m_isLoading = false;
    std::optional<UserErrorMessage> m_lastError;
};
