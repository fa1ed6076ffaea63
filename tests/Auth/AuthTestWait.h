#pragma once

#include "Core/Auth/InMemoryTokenStore.h"

#include <QCoroTask>

#include <exception>
#include <optional>

namespace AuthTest {

// Runs a task to its end on a nested event loop and returns its result or rethrows its failure.
// (QCoro::waitFor alone never returns when the task throws.)
template <typename T> T wait(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    std::optional<T> result;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline void wait(QCoro::Task<void> task)
{
    std::exception_ptr failure;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::waitFor(run());
    if (failure)
        std::rethrow_exception(failure);
}

// The token `store` holds as the controller stored it (the item's whole text when it holds no
// stored session).
inline std::optional<QString> tokenIn(const InMemoryTokenStore& store)
{
    const std::optional<QString> item = store.token();
    const std::optional<StoredToken> stored = item ? StoredToken::decode(*item) : std::nullopt;
    return stored ? std::optional(stored->token) : item;
}

} // namespace AuthTest
