#pragma once

#include "Core/Settings/SettingsDiagnosticsSnapshot.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

class SettingsDiagnosticsProviding;

// The current diagnostics snapshot for the settings page. A GUI-thread object; each refresh
// replaces the whole snapshot.
class SettingsDiagnosticsController : public QObject
{
    Q_OBJECT
public:
    SettingsDiagnosticsController(std::shared_ptr<SettingsDiagnosticsProviding> provider,
        SettingsDiagnosticsSnapshot snapshot, QObject* parent = nullptr);
    // No provider, showing the placeholder.
    explicit SettingsDiagnosticsController(QObject* parent = nullptr);
    ~SettingsDiagnosticsController() override;

    const SettingsDiagnosticsSnapshot& snapshot() const { return m_snapshot; }
    bool isLoading() const { return m_isLoading; }

    QCoro::Task<void> refresh();

Q_SIGNALS:
    void snapshotChanged();
    void isLoadingChanged();

private:
    void setLoading(bool loading);

    std::shared_ptr<SettingsDiagnosticsProviding> m_provider;
    SettingsDiagnosticsSnapshot m_snapshot;
    bool m_isLoading = false;
};
