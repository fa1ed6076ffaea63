/*
 * Fills two option lists from one provider and announces each real change with its own signal.
 * load() starts both requests together but reads the answers in order, providers first, so a
 * failed providers request ends the load before the models are looked at. After each await it
 * checks that the controller still exists before touching a member.
 */
#include "Core/Settings/AvailableOptionsController.h"

#include "Core/Settings/SettingsCall.h"
#include "Core/Settings/SettingsProviding.h"

AvailableOptionsController::AvailableOptionsController(
    std::shared_ptr<AvailableOptionsProviding> provider, QList<AvailableOption> providers,
    QList<AvailableOption> models, QObject* parent)
    : SettingsRecordController(parent)
    , m_provider(std::move(provider))
    , m_providers(std::move(providers))
    , m_models(std::move(models))
{
}

// With a null provider load() returns at once, so these built-in lists stay as they are.
AvailableOptionsController::AvailableOptionsController(QObject* parent)
    : AvailableOptionsController(nullptr,
        { { QStringLiteral("openai"), QStringLiteral("OpenAI") } },
        { { QStringLiteral("gpt-5.4"), QStringLiteral("GPT-5.4") },
            { QStringLiteral("gpt-4o"), QStringLiteral("GPT-4o") } },
        parent)
{
}

AvailableOptionsController::~AvailableOptionsController() = default;

QCoro::Task<void> AvailableOptionsController::load()
{
    if (!m_provider)
        co_return;
    // The coroutine's own reference keeps the provider alive if the controller is destroyed while
    // a request is pending.
    const auto provider = m_provider;
    setLoading(true);
    // Both requests are on the wire before either answer is read.
    auto providersCall = provider->fetchAvailableProviders();
    auto modelsCall = provider->fetchAvailableModels();
    const QPointer<QObject> self(this);

    auto providers = co_await SettingsCall::settle(self, std::move(providersCall));
    if (providers.ownerGone)
        co_return;
    if (!providers.value) {
        // The models request is dropped: it finishes on its own and its answer is ignored.
        setLastError(providers.error);
        setLoading(false);
        co_return;
    }
    // Published before the models answer is awaited, so listeners may see new providers beside old
    // models for a while.
    setProviders(std::move(*providers.value));

    auto models = co_await SettingsCall::settle(self, std::move(modelsCall));
    if (models.ownerGone)
        co_return;
    if (models.value) {
        setModels(std::move(*models.value));
        setLastError(std::nullopt);
    } else {
        setLastError(models.error);
    }
    setLoading(false);
}

void AvailableOptionsController::setProviders(QList<AvailableOption> providers)
{
    // An equal list emits nothing, so reloading unchanged options causes no signal.
    if (m_providers == providers)
        return;
    m_providers = std::move(providers);
    Q_EMIT providersChanged();
}

void AvailableOptionsController::setModels(QList<AvailableOption> models)
{
    if (m_models == models)
        return;
    m_models = std::move(models);
    Q_EMIT modelsChanged();
}
