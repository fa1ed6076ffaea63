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

// What went wrong, as the settings page tells it under a section: the cause in plain words (a
// refusal by its status, a request that never arrived...), never the error's own text.
UserErrorMessage explain(std::exception_ptr error);

template <typename T> struct Result
{
    bool ownerGone = false;
    std::optional<T> value;
    std::optional<UserErrorMessage> error;
};

// Awaits `call`; a failure becomes what went wrong. After `ownerGone` the owner must not be
// touched.
template <typename T> QCoro::Task<Result<T>> settle(QPointer<QObject> owner, QCoro::Task<T> call)
{
    Result<T> result;
    try {
        result.value = co_await std::move(call);
    } catch (...) {
        result.error = explain(std::current_exception());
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
