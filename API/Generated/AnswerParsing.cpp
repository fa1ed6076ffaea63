#include "AnswerParsing.h"

#include "DecodedBytesBudget.h"

#include "Support/BackgroundAwait.h"

#include <QCoroFuture>
#include <QFutureInterface>

namespace Vorix {

namespace {

// A share of the decoded-bytes budget, given back when it goes.
struct BudgetShare
{
    BudgetShare() = default;
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;
    ~BudgetShare() { DecodedBytesBudget::release(this); }
};

// `bytes` of the budget, once they are granted (the oldest holder is never refused, so this
// always ends); a cancel ends the wait with CancelledError.
QCoro::Task<std::unique_ptr<BudgetShare>> budgetShare(qint64 bytes, CancelToken cancel)
{
    auto share = std::make_unique<BudgetShare>();
    qint64 held = 0;
    while (held < bytes) {
        cancel.throwIfCancelled();
        QFutureInterface<void> woken;
        woken.reportStarted();
        const qint64 granted = DecodedBytesBudget::grant(
            share.get(), bytes - held, [woken]() mutable { woken.reportFinished(); });
        if (granted > 0) {
            held += granted;
            continue;
        }
        QObject waiting;
        cancel.onCancel(&waiting, [woken]() mutable { woken.reportFinished(); });
        co_await woken.future();
    }
    co_return share;
}

} // namespace

QCoro::Task<void> parseInBackground(qsizetype size, std::function<void()> work, CancelToken cancel)
{
    QCoro::Task<std::unique_ptr<BudgetShare>> sharing
        = budgetShare(qint64(size) * parsedBytesPerByte, cancel);
    const std::unique_ptr<BudgetShare> share = co_await std::move(sharing);
    QCoro::Task<void> parsing = awaitInBackground(std::move(work), std::move(cancel));
    co_await std::move(parsing);
}

QCoro::Task<void> parseAnswer(qsizetype size, std::function<void()> work, CancelToken cancel)
{
    if (size > inlineDecodeLimit) {
        QCoro::Task<void> parsing = parseInBackground(size, std::move(work), std::move(cancel));
        co_await std::move(parsing);
        co_return;
    }
    cancel.throwIfCancelled();
    work();
}

} // namespace Vorix
