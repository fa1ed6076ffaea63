#pragma once

#include "Core/Settings/SettingsRecordController.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

// Shared by the settings controllers' sources only: awaiting one provider call.
namespace SettingsCall {

// The error's own description, as the settings page shows it under a section.
QString errorText(std::exception_ptr error);

template <typename T> struct Result
{
    bool ownerGone = false;
    std::optional<T> value;
    std::optional<QString> error;
};

// Awaits `call`; a failure becomes its text. After `ownerGone` the owner must not be touched.
template <typename T> QCoro::Task<Result<T>> settle(QPointer<QObject> owner, QCoro::Task<T> call)
{
    Result<T> result;
    try {
        result.value = co_await std::move(call);
    } catch (...) {
        result.error = errorText(std::current_exception());
    }
    result.ownerGone = owner.isNull();
    co_return result;
}

} // namespace SettingsCall

template <typename T, typename Publish>
QCoro::Task<void> SettingsRecordController::settleCall(
    CallKind kind, QCoro::Task<T> call, Publish publish)
{
    if (kind == CallKind::load)
        setLoading(true);
    auto result = co_await SettingsCall::settle(QPointer<QObject>(this), std::move(call));
    if (result.ownerGone)
        co_return;
    if (result.value) {
        publish(std::move(*result.value));
        setLastError(std::nullopt);
    } else {
        setLastError(result.error);
    }
    if (kind == CallKind::load)
        setLoading(false);
}
