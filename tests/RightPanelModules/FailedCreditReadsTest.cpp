// A read of the credits that fails (an error status, an answer past its cap, a lost connection),
// for each of the three reads the usage view is made of: the usage view shows no figure the
// account does not have. With earlier figures it keeps them and says under the header that they
// may not be current and why; with none it shows no figure at all (never "0 ZPU") and says that
// they could not be loaded, and why. The next read that answers shows what it read.
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"
#include "VorixUI/RightPanel/RefusedPartNotice.h"
#include "VorixUI/RightPanel/UsagePanel.h"
#include "ModulesOverBackend.h"
#include "support/Screenshot.h"

using namespace modulesOverBackend;

namespace failedCreditReads {

struct Failure
{
    const char* name;
    BackendReply reply;
    VorixL10n::Key reason;
};

QList<Failure> failures()
{
    return {
        { "a server error", BackendReply::json(R"({"detail":"unavailable"})", 503),
            VorixL10n::Key::errorServer },
        { "an internal error", BackendReply::json(R"({"detail":"boom"})", 500),
            VorixL10n::Key::errorServer },
        { "an answer past its cap",
            BackendReply::endless(R"({"available":")", QByteArray(64 * 1024, '9'),
                qint64(1024) * 1024 * 1024),
            VorixL10n::Key::errorTooLarge },
    };
}

// Every text the usage view shows.
QStringList textsIn(QWidget* pane)
{
    QStringList texts;
    for (VorixLabel* label : pane->findChildren<VorixLabel*>()) {
        if (label->isVisible())
            texts << label->text();
    }
    return texts;
}

UsagePanel* usageIn(QWidget* pane)
{
    auto* usage = pane->findChild<UsagePanel*>();
    EXPECT_NE(usage, nullptr);
    return usage;
}

bool visibleIn(QWidget* pane, const char* name)
{
    for (QWidget* widget : pane->findChildren<QWidget*>(QString::fromLatin1(name))) {
        if (widget->isVisible())
            return true;
    }
    return false;
}

// The balance figure shown, or nothing.
std::optional<QString> balanceShown(QWidget* pane)
{
    for (VorixLabel* balance : pane->findChildren<VorixLabel*>(QStringLiteral("usageBalance"))) {
        if (balance->isVisible())
            return balance->text();
    }
    return std::nullopt;
}

} // namespace failedCreditReads

using namespace failedCreditReads;

TEST_F(ModulesOverBackend, AFailedCreditReadShowsNoFigureTheAccountDoesNotHave)
{
    for (const char* path :
        { "/api/credits/balance", "/api/credits/spending-cap", "/api/credits/config" }) {
        for (const Failure& failure : failures()) {
            SCOPED_TRACE(std::string(path) + ", " + failure.name);
            const QString reason = VorixL10n::text(failure.reason);

            // Figures read before: kept, and said to be maybe out of date, with why.
            serveData();
            auto panel = controller();
            auto pane = paneFor(panel.get(), AppRoute::usage(UsageMode::default_));
            shown(pane.get());
            ASSERT_EQ(balanceShown(pane.get()), QStringLiteral("10 ZPU"));
            RefusedPartNotice* line = usageIn(pane.get())->refusalNotice();
            EXPECT_FALSE(line->isVisible());
            backend.route("GET", path, failure.reply);
            QCoro::waitFor(panel->refresh(true));
            shown(pane.get());
            EXPECT_FALSE(panel->snapshot().isOutOfDate) << "the other parts are as read";
            EXPECT_EQ(balanceShown(pane.get()), QStringLiteral("10 ZPU"));
            EXPECT_TRUE(line->isVisible());
            EXPECT_TRUE(line->text().startsWith(VorixL10n::text(VorixL10n::Key::commonOutOfDate)))
                << line->text().toStdString();
            EXPECT_TRUE(line->text().contains(reason)) << line->text().toStdString();
            EXPECT_TRUE(visibleIn(pane.get(), "usageSpendingCap"))
                << "the spending cap read before is still shown";

            // None read ever: no figure, no "not yet", only that they could not be loaded.
            pane.reset();
            panel = controller();
            pane = paneFor(panel.get(), AppRoute::usage(UsageMode::default_));
            shown(pane.get());
            line = usageIn(pane.get())->refusalNotice();
            EXPECT_EQ(balanceShown(pane.get()), std::nullopt);
            // Nor any other claim about the account: no amount, no credits "not provisioned".
            for (const QString& text : textsIn(pane.get()))
                EXPECT_FALSE(text.contains(QStringLiteral("ZPU"))) << text.toStdString();
            EXPECT_FALSE(visibleIn(pane.get(), "degradedBanner"));
            EXPECT_FALSE(visibleIn(pane.get(), "usageNotYet"));
            EXPECT_TRUE(line->isVisible());
            EXPECT_TRUE(line->text().startsWith(VorixL10n::text(VorixL10n::Key::commonNotLoaded)))
                << line->text().toStdString();
            EXPECT_TRUE(line->text().contains(reason)) << line->text().toStdString();
            if (QByteArrayView(path) == "/api/credits/balance"
                && QByteArrayView(failure.name) == "a server error")
                VorixTest::saveScreenshot(pane.get(), QStringLiteral("usage-balance-failed"));

            // Answered again: the figures as read, and the line goes.
            serveData();
            backend.route("GET", "/api/credits/balance", BackendReply::json(R"({"available":7})"));
            QCoro::waitFor(panel->refresh(true));
            shown(pane.get());
            EXPECT_FALSE(line->isVisible());
            EXPECT_EQ(balanceShown(pane.get()), QStringLiteral("7 ZPU"));
        }
    }
}
