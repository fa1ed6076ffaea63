// The feedback card's state: sending, the history loads (one call for two loads started together)
// and a card that goes away while a send or a load is in flight.
#include "VorixUI/RightPanel/FeedbackCardModel.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using Tab = FeedbackCardModel::Tab;
using FormStatus = FeedbackCardModel::FormStatus;
using HistoryStatus = FeedbackCardModel::HistoryStatus;

namespace {

// A closure the test answers by hand: each call waits until `release` is emitted.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void release();
};

FeedbackItem item(const char* id)
{
    FeedbackItem out;
    out.id = QString::fromLatin1(id);
    out.content = QStringLiteral("text");
    return out;
}

} // namespace

TEST(FeedbackCardModel, SubmitStates)
{
    struct Case
    {
        QString content;
        bool hasSubmit;
        bool accepted;
        FormStatus status;
        QString contentAfter;
        QString sent;
    };
    const Case cases[] = {
        { " \n ", true, true, FormStatus::errorTooShort, " \n ", "" },
        { "ok", false, true, FormStatus::errorFailed, "ok", "" },
        { "  no  ", true, false, FormStatus::errorFailed, "  no  ", "no" },
        { " \thi\n", true, true, FormStatus::success, "", "hi" },
    };
    for (const Case& c : cases) {
        QString sent;
        FeedbackCardModel::Submit submit;
        if (c.hasSubmit)
            submit = [&sent, accepted = c.accepted](QString text) -> QCoro::Task<bool> {
                sent = text;
                co_return accepted;
            };
        FeedbackCardModel model(submit, {});
        model.setSuccessHold(std::chrono::milliseconds(0));
        model.setContent(c.content);
        QCoro::waitFor(model.submit());
        // A success returns to idle on the history tab after the hold.
        const FormStatus expected = c.status == FormStatus::success ? FormStatus::idle : c.status;
        EXPECT_EQ(model.formStatus(), expected) << qPrintable(c.content);
        EXPECT_EQ(model.content(), c.contentAfter);
        EXPECT_EQ(sent, c.sent);
        if (c.status == FormStatus::success) {
            EXPECT_EQ(model.activeTab(), Tab::history);
            EXPECT_EQ(model.historyStatus(), HistoryStatus::loaded);
        }
    }
}

TEST(FeedbackCardModel, SubmitDisabledRules)
{
    FeedbackCardModel without({}, {});
    without.setContent(QStringLiteral("long enough"));
    EXPECT_TRUE(without.isSubmitDisabled());
    FeedbackCardModel model([](QString) -> QCoro::Task<bool> { co_return true; }, {});
    model.setContent(QStringLiteral("  a "));
    EXPECT_TRUE(model.isSubmitDisabled());
    model.setContent(QStringLiteral(" ab "));
    EXPECT_FALSE(model.isSubmitDisabled());
    // One emoji sequence is one character.
    EXPECT_EQ(FeedbackCardModel::characterCount(QString::fromUtf8("\U0001F44D\U0001F3FD")), 1);
    EXPECT_EQ(FeedbackCardModel::characterCount(QString(5001, QLatin1Char('x'))), 5001);
    // Too short is under two characters once trimmed, however long the characters are: the rule
    // reads only the text's start, and agrees with a count of the whole text.
    const QString longMark = QStringLiteral("e") + QString(100, QChar(0x0301));
    for (const QString& text : { QString(), QStringLiteral("  "), QStringLiteral("x"),
             QStringLiteral("xy"), QString::fromUtf8("\U0001F44D\U0001F3FD"),
             QString::fromUtf8(" \U0001F44D\U0001F3FD\U0001F44D "), longMark,
             longMark + QStringLiteral("x"), QStringLiteral(" ") + longMark + QStringLiteral("\n"),
             QString(300'000, QLatin1Char('x')) }) {
        model.setContent(text);
        EXPECT_EQ(model.isSubmitDisabled(), FeedbackCardModel::characterCount(text.trimmed()) < 2)
            << text.left(20).toStdString() << " of " << text.size();
    }
}

TEST(FeedbackCardModel, TwoLoadsTogetherCallOnce)
{
    Gate gate;
    int calls = 0;
    FeedbackCardModel model({}, [&]() -> QCoro::Task<QList<FeedbackItem>> {
        ++calls;
        co_await qCoro(&gate, &Gate::release);
        co_return QList<FeedbackItem> { item("a") };
    });
    auto first = model.loadHistoryIfNeeded();
    auto second = model.loadHistory(true);
    EXPECT_EQ(model.historyStatus(), HistoryStatus::loading);
    QTimer::singleShot(0, &gate, &Gate::release);
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(model.historyStatus(), HistoryStatus::loaded);
    ASSERT_EQ(model.history().size(), 1);
    // A loaded, non-empty list is not fetched again on a visit.
    QCoro::waitFor(model.loadHistoryIfNeeded());
    EXPECT_EQ(calls, 1);
}

TEST(FeedbackCardModel, FailedLoadKeepsItemsAndShowsError)
{
    bool fail = false;
    FeedbackCardModel model({}, [&]() -> QCoro::Task<QList<FeedbackItem>> {
        if (fail)
            throw std::runtime_error("offline");
        co_return QList<FeedbackItem> { item("a"), item("b") };
    });
    QCoro::waitFor(model.loadHistory(true));
    fail = true;
    QCoro::waitFor(model.loadHistory(true));
    EXPECT_EQ(model.historyStatus(), HistoryStatus::error);
    EXPECT_EQ(model.history().size(), 2);
    // Visiting the tab again does not retry after items were loaded once.
    QCoro::waitFor(model.loadHistoryIfNeeded());
    EXPECT_EQ(model.historyStatus(), HistoryStatus::error);

    FeedbackCardModel none({}, {});
    QCoro::waitFor(none.loadHistory(true));
    EXPECT_EQ(none.historyStatus(), HistoryStatus::loaded);
}

// What is typed while a feedback is on its way stays once it has been sent: only the text sent
// leaves the editor.
TEST(FeedbackCardModel, TextTypedWhileSendingStays)
{
    Gate gate;
    FeedbackCardModel model(
        [&](QString) -> QCoro::Task<bool> {
            co_await qCoro(&gate, &Gate::release);
            co_return true;
        },
        []() -> QCoro::Task<QList<FeedbackItem>> { co_return QList<FeedbackItem> {}; });
    model.setSuccessHold(std::chrono::milliseconds(0));
    model.setContent(QStringLiteral("first thought"));
    auto send = model.submit();
    model.setContent(QStringLiteral("first thought, and a second"));
    Q_EMIT gate.release();
    QCoro::waitFor(std::move(send));
    EXPECT_EQ(model.content(), QStringLiteral("first thought, and a second"));
}

TEST(FeedbackCardModel, CardGoneWhileRequestsAreInFlight)
{
    Gate gate;
    auto model = std::make_unique<FeedbackCardModel>(
        [&](QString) -> QCoro::Task<bool> {
            co_await qCoro(&gate, &Gate::release);
            co_return true;
        },
        [&]() -> QCoro::Task<QList<FeedbackItem>> {
            co_await qCoro(&gate, &Gate::release);
            co_return QList<FeedbackItem> { item("a") };
        });
    model->setContent(QStringLiteral("hello"));
    auto send = model->submit();
    model->selectTab(Tab::history);
    auto load = model->loadHistory(true);
    model.reset();
    Q_EMIT gate.release();
    // Both finish without touching the freed model.
    QCoro::waitFor(std::move(send));
    QCoro::waitFor(std::move(load));
}

#include "FeedbackCardModelTest.moc"
