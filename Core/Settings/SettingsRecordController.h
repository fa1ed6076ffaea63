#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// What the settings controllers share: the loading flag, the last error text, and the one way a
// load or an edit settles. A GUI-thread object; a controller derives from it and publishes its
// own record.
class SettingsRecordController : public QObject
{
    Q_OBJECT
public:
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& lastError() const { return m_lastError; }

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

    // Awaits `call`. Nothing changes locally before the reply, so a failure only records its
    // text; a success hands the value to `publish` and clears the error. Nothing is touched once
    // this object is gone. Defined in SettingsCall.h, which the controllers' sources include.
    template <typename T, typename Publish>
    QCoro::Task<void> settleCall(CallKind kind, QCoro::Task<T> call, Publish publish);

    void setLoading(bool loading);
    void setLastError(std::optional<QString> error);

private:
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
};
