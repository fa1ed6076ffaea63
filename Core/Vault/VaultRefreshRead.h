#pragma once

// Shared by the two vault controllers' refreshes; include only from their .cpp files.

#include "Support/CancelToken.h"

#include <QCoroTask>

#include <exception>
#include <optional>

namespace VaultRefreshRead {

// Awaits one of a refresh's concurrent reads. The first failure is kept in `failure` and cancels
// the other reads through `cancel`; they are still awaited to their end, so no frame is left
// behind, but their results are dropped.
template <typename T>
QCoro::Task<std::optional<T>> take(
    QCoro::Task<T>& task, std::exception_ptr& failure, const Vorix::CancelToken& cancel)
{
    try {
        T value = co_await std::move(task);
        if (!failure)
            co_return std::optional<T>(std::move(value));
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
            cancel.cancel();
        }
    }
    co_return std::nullopt;
}

} // namespace VaultRefreshRead
