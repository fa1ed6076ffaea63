#pragma once

#include "Core/Settings/SettingsRecordController.h"
#include "Core/Settings/SettingsRecords.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class AvailableOptionsProviding;

// The providers and models the user may choose from. A GUI-thread object; a load asks for both
// lists at once and clears the error only when both arrived.
class AvailableOptionsController : public SettingsRecordController
{
    Q_OBJECT
public:
    AvailableOptionsController(std::shared_ptr<AvailableOptionsProviding> provider,
        QList<AvailableOption> providers, QList<AvailableOption> models, QObject* parent = nullptr);
    // No provider, with one provider and two models so the page has something to show.
    explicit AvailableOptionsController(QObject* parent = nullptr);
    ~AvailableOptionsController() override;

    const QList<AvailableOption>& providers() const { return m_providers; }
    const QList<AvailableOption>& models() const { return m_models; }
    bool hasProvider() const { return m_provider != nullptr; }

    // A failing providers request leaves both lists; a failing models request after a good
    // providers request keeps the new providers and the old models.
    QCoro::Task<void> load();

Q_SIGNALS:
    void providersChanged();
    void modelsChanged();

private:
    void setProviders(QList<AvailableOption> providers);
    void setModels(QList<AvailableOption> models);

    std::shared_ptr<AvailableOptionsProviding> m_provider;
    QList<AvailableOption> m_providers;
    QList<AvailableOption> m_models;
};
