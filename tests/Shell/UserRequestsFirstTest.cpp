// The user's requests never wait behind the reads the application makes by itself. Qt opens at
// most six connections to a host per access manager, and a refresh of the right panel sends more
// reads than that at once: with the backend slow to answer them, they held every connection, and
// a message sent meanwhile waited until they were answered. Tried with the signed-in window on the
// test backend: every read of a refresh (as the backend saw one) held there, then a message sent
// from the composer; it reaches the backend while those reads are all still held.
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Shell/ShellModules.h"

#include "SignedInTestShell.h"

#include <QCoroTask>
#include <QHash>
#include <QTest>

#include <gtest/gtest.h>

namespace userRequestsFirst {

using VorixTest::SignedInTestShell;

constexpr const char* messageStream = "/api/agent/message-stream";

} // namespace userRequestsFirst

using namespace userRequestsFirst;

TEST(UserRequestsFirst, AMessageSentWhileEveryRefreshReadIsHeldReachesTheBackend)
{
    ShellModules::registerAll();
    SignedInTestShell window({ .width = 1600, .panelsFromBackend = true });
    RightPanelController* panel = window.shell->controllers().rightPanel;

    // The reads of one refresh, as the backend receives them.
    const qsizetype before = window.backend.requests().size();
    QCoro::waitFor(panel->refresh(true));
    // Each path with the number of its reads in one refresh.
    QHash<QByteArray, int> reads;
    int readCount = 0;
    const QList<VorixTest::RecordedRequest> log = window.backend.requests();
    for (qsizetype i = before; i < log.size(); ++i) {
        if (log[i].method == "GET") {
            ++reads[log[i].path];
            ++readCount;
        }
    }
    // More than fill the connections Qt opens to a host.
    ASSERT_GT(readCount, 6);

    const auto heldNow = [&] {
        int held = 0;
        for (auto read = reads.cbegin(); read != reads.cend(); ++read)
            held += window.backend.held("GET", read.key());
        return held;
    };
    for (auto read = reads.cbegin(); read != reads.cend(); ++read)
        window.backend.hold("GET", read.key(), read.value());
    auto refreshing = panel->refresh(true);
    // Six is what Qt lets one manager open to a host: the refresh holds every connection it may.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldNow() >= 6; }, 60000)) << heldNow();
    const int heldBeforeSend = heldNow();

    ComposerTextInput* input = window.shell->desktopChat()->composer()->input();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("Ship the release notes"));
    QTest::keyClick(input, Qt::Key_Return);
    // The message goes out while the refresh's reads are still all held: a bound only for a
    // message that waits for them, which would wait for ever.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !window.backend.requests(messageStream).isEmpty(); }, 20000))
        << "the message waits behind the refresh's reads";
    EXPECT_GE(heldNow(), heldBeforeSend) << "a held read was answered meanwhile";

    // Every read of the refresh answered, those that waited for a connection too.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto read = reads.cbegin(); read != reads.cend(); ++read)
                window.backend.release("GET", read.key());
            return refreshing.isReady();
        },
        60000));
}
