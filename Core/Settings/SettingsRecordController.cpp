/*
 * Keeps the state the settings controllers share and signals changes to it. Claims on edits hold
 * the same set as the controller, so a claim that ends after the controller can still release its
 * entry.
 */
#include "Core/Settings/SettingsRecordController.h"

SettingsRecordController::SettingsRecordController(QObject* parent)
    : QObject(parent)
    , m_editsOnTheirWay(std::make_shared<EditsOnTheirWay>())
{
    m_editsOnTheirWay->owner = this;
}

// Claims still held after this remove their edit but emit nothing, since there is no controller
// left to signal through.
SettingsRecordController::~SettingsRecordController() { m_editsOnTheirWay->owner = nullptr; }

std::shared_ptr<void> SettingsRecordController::claimEdit(Edit edit)
{
    const std::shared_ptr<EditsOnTheirWay> onTheirWay = m_editsOnTheirWay;
    if (onTheirWay->edits.contains(edit))
        return nullptr;
    onTheirWay->edits.insert(edit);
    Q_EMIT editsOnTheirWayChanged();
    // Points at the set (never deleted through it): a claim is a non-empty pointer.
    return std::shared_ptr<void>(static_cast<void*>(onTheirWay.get()), [onTheirWay, edit](void*) {
        // Removed before the signal, so a listener asking isOnItsWay() already finds the edit
        // free.
        onTheirWay->edits.remove(edit);
        if (onTheirWay->owner)
            Q_EMIT onTheirWay->owner->editsOnTheirWayChanged();
    });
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
