#pragma once

#include "Core/Settings/SettingsRecordController.h"
#include "Core/Settings/SettingsRecords.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class SpendingCapProviding;

// The user's monthly spending cap. A GUI-thread object; a save changes nothing until the backend
// answers.
class SpendingCapController : public SettingsRecordController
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
    bool hasProvider() const { return m_provider != nullptr; }

    QCoro::Task<void> load();
    // Sends only the limit; without a provider the limit is set locally (ZPU not rounded).
    QCoro::Task<void> save(double monthlyLimitUsd);

Q_SIGNALS:
    void capChanged();

private:
    void setCap(SpendingCap value);
    QCoro::Task<void> applyEdit(QCoro::Task<SpendingCap> call);

    std::shared_ptr<SpendingCapProviding> m_provider;
    SpendingCap m_cap;
};
