/*
 * Holds one diagnostics snapshot and replaces it with what the provider fetches asynchronously.
 * refresh() raises the loading flag, suspends in the fetch, then publishes a changed snapshot
 * before the flag drops, so a listener on isLoadingChanged already reads the new data.
 */
#include "Core/Settings/SettingsDiagnosticsController.h"

#include "Core/Settings/SettingsDiagnosticsProviding.h"

#include <QPointer>

SettingsDiagnosticsController::SettingsDiagnosticsController(
    std::shared_ptr<SettingsDiagnosticsProviding> provider, SettingsDiagnosticsSnapshot snapshot,
    QObject* parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_snapshot(std::move(snapshot))
{
}

SettingsDiagnosticsController::SettingsDiagnosticsController(QObject* parent)
    : SettingsDiagnosticsController(nullptr, SettingsDiagnosticsSnapshot::placeholder(), parent)
{
}

SettingsDiagnosticsController::~SettingsDiagnosticsController() = default;

QCoro::Task<void> SettingsDiagnosticsController::refresh()
{
    if (!m_provider)
        co_return;
    const auto provider = m_provider;
    // If the controller is destroyed during the fetch, this guarded pointer becomes null; it is
    // tested before any member is touched again.
    const QPointer<SettingsDiagnosticsController> self(this);
    setLoading(true);
    SettingsDiagnosticsSnapshot snapshot = co_await provider->fetchSnapshot();
    if (!self)
        co_return;
    if (m_snapshot != snapshot) {
        m_snapshot = std::move(snapshot);
        Q_EMIT snapshotChanged();
    }
    setLoading(false);
}

void SettingsDiagnosticsController::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}
