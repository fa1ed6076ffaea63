/*
 * Fetches the user's devices and holds them for the settings page, with a loading flag and the
 * last error. A refresh asks the provider, turns a thrown failure into a displayable message and
 * publishes the outcome through change signals. The controller may be destroyed while the request
 * waits, so refresh holds the provider itself and checks that the controller still exists before
 * touching it again.
 */
#include "DevicesController.h"

#include "Core/RightPanel/RightPanelErrorText.h"

#include <QPointer>

LiveDevicesProvider::LiveDevicesProvider(Vorix::VorixURLSessionAPI api)
    : m_api(std::move(api))
{
}

QCoro::Task<QList<DeviceRecord>> LiveDevicesProvider::listDevices()
{
    // The copy lives in the coroutine frame, so the client stays valid if the provider goes away
    // during the request.
    const Vorix::VorixURLSessionAPI api = m_api;
    const QList<QJsonObject> objects = co_await api.getJSONArray(QStringLiteral("/api/devices"));
    QList<DeviceRecord> devices;
    for (const QJsonObject& object : objects) {
        if (std::optional<DeviceRecord> device = DeviceRecord::fromJSON(object))
            devices.append(std::move(*device));
    }
    co_return devices;
}

DevicesController::DevicesController(
    std::shared_ptr<DevicesProviding> provider, QList<DeviceRecord> devices, QObject* parent)
    : QObject(parent)
    , m_provider(std::move(provider))
    , m_devices(std::move(devices))
{
}

DevicesController* DevicesController::preview(QObject* parent)
{
    DeviceRecord mac;
    mac.id = QStringLiteral("dev-mac");
    mac.name = QStringLiteral("Mac Studio (Trivane)");
    mac.platform = QStringLiteral("macos");
    mac.kind = QStringLiteral("computer");
    mac.deviceType = QStringLiteral("computer");
    mac.priority = 1;
    mac.status = QStringLiteral("online");
    mac.wsConnected = true;
    mac.toolCount = 5;
    DeviceRecord phone;
    phone.id = QStringLiteral("dev-iphone");
    phone.name = QStringLiteral("iPhone 15 Pro");
    phone.platform = QStringLiteral("ios");
    phone.kind = QStringLiteral("mobile");
    phone.deviceType = QStringLiteral("mobile");
    phone.priority = 0;
    phone.status = QStringLiteral("online");
    // Without a provider refresh returns at once, so the samples are never replaced.
    return new DevicesController(nullptr, { mac, phone }, parent);
}

QCoro::Task<void> DevicesController::refresh()
{
    // A shared copy keeps the provider alive until its answer is in, even if the controller is
    // gone by then.
    const std::shared_ptr<DevicesProviding> provider = m_provider;
    if (!provider)
        co_return;
    // Becomes null when the controller is destroyed; no member may be used after the await until
    // this has been tested.
    QPointer<DevicesController> self(this);
    setLoading(true);
    std::optional<QList<DeviceRecord>> devices;
    std::optional<UserErrorMessage> failure;
    try {
        devices = co_await provider->listDevices();
    } catch (...) {
        // The failure is kept as a value, so both outcomes pass the same check and both end the
        // loading state.
        failure = RightPanelErrorText::explain(std::current_exception());
    }
    if (!self)
        co_return;
    if (devices) {
        m_devices = std::move(*devices);
        Q_EMIT devicesChanged();
        setLastError(std::nullopt);
    } else {
        setLastError(failure);
    }
    // Cleared last: a listener to isLoadingChanged finds the list and the error already settled.
    setLoading(false);
}

void DevicesController::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void DevicesController::setLastError(std::optional<UserErrorMessage> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}
