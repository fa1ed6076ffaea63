// The dashboard's feedback card as the user sees it, wired to the right panel controller over the
// loopback backend as the shell wires it: a send the service refuses says so under the text and
// keeps the text; text past the limit the count shows is kept and sent whole; the history names
// today's and yesterday's items in words.
#include "API/VorixAPIClientFactory.h"
#include "API/VorixURLSessionAPI.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixLocale.h"
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/Controls/PlainTextField.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSegmentButton.h"
#include "VorixUI/Controls/VorixSegmentedSelector.h"
#include "VorixUI/RightPanel/FeedbackCard.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/RightPanelActions.h"

#include "support/LaidOutFit.h"
#include "support/Screenshot.h"
#include "support/TestBackend.h"
#include "support/TextPrinters.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct CardFixture
{
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    std::unique_ptr<RightPanelController> panel;
    std::unique_ptr<FeedbackCard> card;

    CardFixture()
    {
        backend.reset();
        const QUrl url = backend.baseUrl();
        auto provider = std::make_shared<GeneratedRightPanelDataProvider>(
            Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("tok")),
            std::optional<Vorix::VorixURLSessionAPI>(std::in_place, url, QStringLiteral("tok")));
        panel = std::make_unique<RightPanelController>(
            provider, nullptr, RightPanelSnapshot::placeholder());
        const RightPanelActions actions = RightPanelActions::forControllers(panel.get(), nullptr);
        card = std::make_unique<FeedbackCard>(actions.submitFeedback, actions.loadFeedbackHistory);
        card->resize(360, 420);
        card->show();
    }
    ~CardFixture()
    {
        card.reset();
        panel.reset();
        backend.reset();
    }

    // A label of the card by name, when it is shown.
    QString shown(const char* name) const
    {
        auto* label = card->findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisible() ? label->text() : QString();
    }
    bool successShown() const
    {
        auto* success = card->findChild<QWidget*>(QStringLiteral("feedbackSuccess"));
        return success && success->isVisible();
    }
};

} // namespace

TEST(FeedbackCard, ASendTheServiceRefusesSaysSoAndKeepsTheText)
{
    CardFixture f;
    f.backend.route("POST", "/api/feedback", VorixTest::BackendReply::json("{}", 500));
    const QString written = QStringLiteral("The export button does nothing");
    f.card->editor()->setFocus();
    QTest::keyClicks(f.card->editor(), written);
    EXPECT_EQ(f.shown("feedbackError"), "");
    QTest::mouseClick(f.card->sendButton(), Qt::LeftButton);

    // The line under the text says the send failed; the text stays to try again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return f.shown("feedbackError") == "Couldn't send feedback. Please try again."; },
        60000))
        << f.shown("feedbackError").toStdString();
    EXPECT_EQ(f.card->editor()->toPlainText(), written);
    EXPECT_FALSE(f.successShown());
    EXPECT_TRUE(f.card->sendButton()->isEnabled());
    EXPECT_EQ(f.card->sendButton()->text(), "Send feedback");
    const auto sent = f.backend.requests("/api/feedback");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(sent.first().body).object().value("content"), written);
    // Laid out for the texts it shows now (the button's is its own again), as the next paint is.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    VorixTest::saveScreenshot(f.card.get(), QStringLiteral("feedback-card-send-failed"));

    // Sent again once the service takes it: the error goes and the thanks show.
    f.backend.route("POST", "/api/feedback", VorixTest::BackendReply::json("{}"));
    QTest::mouseClick(f.card->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.successShown(); }, 60000));
    EXPECT_EQ(f.shown("feedbackError"), "");
}

// A send the service refuses says so beside the count in every language: the note wraps inside
// the card, which keeps its margins, and the Send button keeps its size.
TEST(FeedbackCard, ARefusedSendFitsTheCardInEveryLanguage)
{
    struct FollowSystemAfter
    {
        ~FollowSystemAfter() { LocaleSetting::instance().followSystem(); }
    } restore;
    QStringList misfits;
    for (const VorixLocale locale : VorixL10n::allLocales()) {
        const QString language = VorixL10n::toRaw(locale).toString();
        SCOPED_TRACE(language.toStdString());
        LocaleSetting::instance().setLocale(locale);
        CardFixture f;
        f.backend.route("POST", "/api/feedback", VorixTest::BackendReply::json("{}", 500));
        // About the width the narrowest right panel gives the card.
        f.card->setFixedWidth(360);
        f.card->editor()->setPlainText(QStringLiteral("The export button does nothing"));
        QTest::mouseClick(f.card->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.shown("feedbackError").isEmpty(); }, 60000));
        // As high as the panel lets it grow for the lines it has.
        f.card->resize(360, f.card->heightForWidth(360));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        misfits << VorixTest::laidOutMisfits(f.card.get(), language);
        VorixTest::saveScreenshot(
            f.card.get(), QStringLiteral("feedback-card-send-failed-") + language);
    }
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
}

TEST(FeedbackCard, TheHistoryNamesTodayAndYesterdayInWords)
{
    CardFixture f;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime yesterday = now.addDays(-1);
    const QDateTime earlier = now.addDays(-9);
    QJsonArray items;
    const std::pair<const char*, QDateTime> sent[] = {
        { "Search is slow", now },
        { "Dark mode please", yesterday },
        { "Love the sidebar", earlier },
    };
    for (const auto& [content, at] : sent)
        items.append(QJsonObject { { "id", QString::fromUtf8(content).left(4) },
            { "content", QString::fromUtf8(content) },
            { "created_at", at.toUTC().toString(Qt::ISODateWithMs) } });
    f.backend.route("GET", "/api/feedback",
        VorixTest::BackendReply::json(QJsonDocument(QJsonObject { { "items", items } }).toJson()));

    auto* tabs = f.card->findChild<VorixSegmentedSelector*>(QStringLiteral("feedbackTabs"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->segments().size(), 2);
    QTest::mouseClick(tabs->segments().last(), Qt::LeftButton);
    QList<QLabel*> dates;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            dates = f.card->findChildren<QLabel*>(QStringLiteral("feedbackDate"));
            return dates.size() == 3 && std::all_of(dates.begin(), dates.end(), [](QLabel* l) {
                return l->isVisible();
            });
        },
        60000));
    ASSERT_EQ(dates.size(), 3);
    EXPECT_TRUE(dates[0]->text().startsWith("Sent Today, ")) << dates[0]->text().toStdString();
    EXPECT_TRUE(dates[1]->text().startsWith("Sent Yesterday, ")) << dates[1]->text().toStdString();
    // An older item shows its date, with the day of the month.
    EXPECT_FALSE(dates[2]->text().contains("Today") || dates[2]->text().contains("Yesterday"))
        << dates[2]->text().toStdString();
    EXPECT_TRUE(dates[2]->text().contains(QString::number(earlier.date().day())))
        << dates[2]->text().toStdString();
    VorixTest::saveScreenshot(f.card.get(), QStringLiteral("feedback-card-history"));
}

TEST(FeedbackCard, TextPastTheShownLimitIsKeptCountedAndSentWhole)
{
    // A paste, and what an input method commits (at the end, and in the middle of the text).
    struct Way
    {
        const char* name;
        std::function<void(QPlainTextEdit*, const QString&)> putIn;
    };
    const QList<Way> ways = {
        { "paste",
            [](QPlainTextEdit* editor, const QString& text) {
                QGuiApplication::clipboard()->setText(text);
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            } },
        { "input method",
            [](QPlainTextEdit* editor, const QString& text) {
                QInputMethodEvent event;
                event.setCommitString(text);
                QCoreApplication::sendEvent(editor, &event);
            } },
        { "input method, between letters",
            [](QPlainTextEdit* editor, const QString& text) {
                QTest::keyClick(editor, Qt::Key_Left);
                QInputMethodEvent event;
                event.setCommitString(text);
                QCoreApplication::sendEvent(editor, &event);
                QTest::keyClick(editor, Qt::Key_End);
            } },
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        CardFixture f;
        f.backend.route("POST", "/api/feedback", VorixTest::BackendReply::json("{}"));
        QPlainTextEdit* editor = f.card->editor();
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("ab"));
        auto* count = f.card->findChild<VorixLabel*>(QStringLiteral("feedbackCount"));
        ASSERT_NE(count, nullptr);
        const VorixTheme::ColorRole within = count->role();
        // Characters of two code points each count once.
        const QString letter = QStringLiteral("e\u0301");
        way.putIn(editor, letter.repeated(300'000));

        const QString held = std::string_view(way.name) == "input method, between letters"
            ? QStringLiteral("a") + letter.repeated(300'000) + QStringLiteral("b")
            : QStringLiteral("ab") + letter.repeated(300'000);
        EXPECT_TRUE(PlainTextField::textOf(editor) == held) << "the whole text, past the limit";
        EXPECT_EQ(f.shown("feedbackCount"), "300002 / 5000 characters");
        EXPECT_EQ(count->role(), within) << "the count keeps its colour past the limit";
        EXPECT_EQ(f.shown("feedbackError"), "");
        QTest::keyClicks(editor, QStringLiteral("xy"));
        EXPECT_EQ(f.shown("feedbackCount"), "300004 / 5000 characters");

        // Sent whole.
        ASSERT_TRUE(f.card->sendButton()->isEnabled());
        QTest::mouseClick(f.card->sendButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.successShown(); }, 60000));
        QList<VorixTest::RecordedRequest> sent = f.backend.requests("/api/feedback");
        sent.removeIf([](const VorixTest::RecordedRequest& r) { return r.method != "POST"; });
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(QJsonDocument::fromJson(sent.first().body).object().value("content")
            == held + QStringLiteral("xy"));
    }
}
