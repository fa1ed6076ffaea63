#pragma once

#include "Core/Settings/SettingsRecords.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class SpendingCapProviding;

// The user's monthly spending cap. A GUI-thread object; a save changes nothing until the backend
// answers.
class SpendingCapController : public QObject
{
    Q_OBJECT
public:
    // Without a provider (no usable backend) loads do nothing and edits apply locally.
    SpendingCapController(std::shared_ptr<SpendingCapProviding> provider, SpendingCap initial,
        QObject* parent = nullptr);
    // No provider, starting from SpendingCap::sample.
    explicit SpendingCapController(QObject* parent = nullptr);
    ~SpendingCapController() override;

    const SpendingCap& cap() const { return m_cap; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    bool hasProvider() const { return m_provider != nullptr; }

    QCoro::Task<void> load();
    // Sends only the limit; without a provider the limit is set locally (ZPU not rounded).
    QCoro::Task<void> save(double monthlyLimitUsd);

Q_SIGNALS:
    void capChanged();
    void isLoadingChanged();
    void lastErrorChanged();

private:
    void setCap(SpendingCap value);
    QCoro::Task<void> applyEdit(QCoro::Task<SpendingCap> call);
    void setLoading(bool loading);
    void setLastError(std::optional<QString> error);

    std::shared_ptr<SpendingCapProviding> m_provider;
    SpendingCap m_cap;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
};
