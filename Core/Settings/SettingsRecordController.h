#pragma once

#include "Core/L10n/UserErrorMessage.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// What the settings controllers share: the loading flag, the last failure, the edits on their
// way, and the one way a load or an edit settles. A GUI-thread object; a controller derives from
// it and publishes its own record.
//
// A failure is kept as what went wrong (UserErrorMessage), never as the error's own text: the
// backend's answer to a refused request holds its body, which no text the user reads may carry.
// The sentence is made when it is read, in the language shown then.
class SettingsRecordController : public QObject
{
    Q_OBJECT
public:
    // What an edit changes: a field of a controller's record.
    enum class Edit {
        preferredProvider,
        preferredModel,
        dispatchMode,
        conversationMode,
        personaMode,
        preferredDevice,
        pinnedChatModels,
        monthlyLimit,
        heartbeatEnabled,
    };

    bool isLoading() const { return m_isLoading; }
    // The last failure in plain words, in the current language.
    std::optional<QString> lastError() const
    {
        return m_lastError ? std::optional<QString>(m_lastError->text()) : std::nullopt;
    }
    // A write goes out once per press: while an edit of one field is on its way, the same edit
    // asked again sends nothing, and the control that started it shows that it is busy, until
    // the edit ended, taken or failed.
    bool isOnItsWay(Edit edit) const { return m_editsOnTheirWay->edits.contains(edit); }

Q_SIGNALS:
    void isLoadingChanged();
    void lastErrorChanged();
    void editsOnTheirWayChanged();

protected:
    explicit SettingsRecordController(QObject* parent);
    ~SettingsRecordController() override;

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
    // Claims `edit` for a call about to start: none while one is on its way. The claim is held
    // for as long as the call runs (keep it in the coroutine that awaits it).
    std::shared_ptr<void> claimEdit(Edit edit);

private:
    bool m_isLoading = false;
    std::optional<UserErrorMessage> m_lastError;
    // Shared with the claims, which may end after the controller (`owner` is then none).
    struct EditsOnTheirWay
    {
        QSet<Edit> edits;
        SettingsRecordController* owner = nullptr;
    };
    std::shared_ptr<EditsOnTheirWay> m_editsOnTheirWay;
};
