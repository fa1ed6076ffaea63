#pragma once

#include "Core/RightPanel/DeviceRecord.h"

#include "API/VorixURLSessionAPI.h"

#include "Core/L10n/UserErrorMessage.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

// Lists the user's registered devices.
class DevicesProviding
{
public:
    virtual ~DevicesProviding() = default;
    virtual QCoro::Task<QList<DeviceRecord>> listDevices() = 0;
};

// GET "/api/devices" through the raw client; objects without an id are dropped.
class LiveDevicesProvider : public DevicesProviding
{
public:
    explicit LiveDevicesProvider(Vorix::VorixURLSessionAPI api);
    QCoro::Task<QList<DeviceRecord>> listDevices() override;

private:
    Vorix::VorixURLSessionAPI m_api;
};

// The observable device list the settings page reads. A failed refresh keeps the list and
// shows the error; main thread only.
class DevicesController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    DevicesController(std::shared_ptr<DevicesProviding> provider, QList<DeviceRecord> devices,
        QObject* parent = nullptr);

    // No provider and two sample devices (a computer and a phone).
    static DevicesController* preview(QObject* parent = nullptr);

    const QList<DeviceRecord>& devices() const { return m_devices; }
    bool isLoading() const { return m_isLoading; }
    // Kept as the failure's kind and worded when read: read it when showing it, and again when the
    // language changes.
    const std::optional<UserErrorMessage>& lastErrorMessage() const { return m_lastError; }
    std::optional<QString> lastError() const
    {
        return m_lastError ? std::optional<QString>(m_lastError->text()) : std::nullopt;
    }

    QCoro::Task<void> refresh();

Q_SIGNALS:
    void devicesChanged();
    void isLoadingChanged();
    void lastErrorChanged();

private:
    void setLoading(bool loading);
    void setLastError(std::optional<UserErrorMessage> error);

    std::shared_ptr<DevicesProviding> m_provider;
    QList<DeviceRecord> m_devices;
    bool m_isLoading = false;
    std::optional<UserErrorMessage> m_lastError;
};
