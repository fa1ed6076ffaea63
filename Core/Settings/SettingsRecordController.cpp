#include "Core/Settings/SettingsRecordController.h"

SettingsRecordController::SettingsRecordController(QObject* parent)
    : QObject(parent)
{
}

void SettingsRecordController::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void SettingsRecordController::setLastError(std::optional<UserErrorMessage> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}
