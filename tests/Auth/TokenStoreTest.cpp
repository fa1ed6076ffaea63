/*
 * Round-trips tokens through an in-memory store and a store backed by the desktop keychain, and
 * checks service names and error comparison. The store calls return tasks, so they go through
 * AuthTest::wait, which blocks until the task ends and rethrows its failure; a call with no
 * expectation around it therefore still fails the test if it throws. The tests that touch the real
 * keychain first ask whether a Secret Service can store an item and skip otherwise. They work
 * under a fresh service name and delete what they saved.
 */
#include "Core/Auth/InMemoryTokenStore.h"
#include "Core/Auth/KeychainTokenStore.h"

#include "AuthTestWait.h"

#include <QCoroTask>
#include <QUuid>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

namespace {

// A new UUID on each call keeps one test's items apart from another's, and from those under the
// real slot names.
QString uniqueService()
{
    return QStringLiteral("com.vorix.auth.test-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Whether a Secret Service answers on the session bus (scripts/test starts gnome-keyring).
bool secretServiceAvailable()
{
    // The static makes the probe run once per process; later callers reuse the answer.
    static const bool available = [] {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            std::cerr << "no D-Bus session bus\n";
            return false;
        }
        // A name of its own: test processes run side by side, and one's delete must not take
        // away the item another is probing with.
        KeychainTokenStore probe(uniqueService());
        // Only a full save and delete counts as available, and the delete leaves no probe item
        // behind.
        try {
            AuthTest::wait(probe.saveToken(QStringLiteral("probe")));
            AuthTest::wait(probe.deleteToken());
            return true;
        } catch (const TokenStoreError& error) {
            std::cerr << "the Secret Service cannot store an item: " << error.what() << '\n';
            return false;
        }
    }();
    return available;
}

} // namespace

TEST(TokenStore, SlotScopedService)
{
    EXPECT_EQ(KeychainTokenStore::slotScopedService(QStringLiteral("b")),
        QStringLiteral("com.vorix.auth.b"));
    // An empty slot name falls back to slot "a".
    EXPECT_EQ(KeychainTokenStore::slotScopedService(QString()), QStringLiteral("com.vorix.auth.a"));
    EXPECT_EQ(KeychainTokenStore::defaultAccount(), QStringLiteral("vorix.access_token"));
    KeychainTokenStore store;
    // Only the prefix is checked, so the test holds whichever slot the default store picks.
    EXPECT_TRUE(store.service().startsWith(QStringLiteral("com.vorix.auth.")));
    EXPECT_EQ(store.account(), QStringLiteral("vorix.access_token"));
}

TEST(TokenStore, InMemoryRoundTrip)
{
    InMemoryTokenStore store(QStringLiteral("first"));
    EXPECT_EQ(AuthTest::wait(store.readToken()), QStringLiteral("first"));
    // The leading space and trailing newline would be lost if the store trimmed its tokens.
    AuthTest::wait(store.saveToken(QStringLiteral(" second\n")));
    EXPECT_EQ(AuthTest::wait(store.readToken()), QStringLiteral(" second\n"));
    AuthTest::wait(store.deleteToken());
    // Deleting from an already empty store must succeed.
    AuthTest::wait(store.deleteToken());
    EXPECT_EQ(AuthTest::wait(store.readToken()), std::nullopt);
}

TEST(TokenStore, KeychainRoundTripOnTheSecretService)
{
    if (!secretServiceAvailable())
        GTEST_SKIP() << "no usable Secret Service on the session bus (scripts/test starts one)";

    KeychainTokenStore store(uniqueService());
    EXPECT_EQ(AuthTest::wait(store.readToken()), std::nullopt);
    AuthTest::wait(store.deleteToken()); // nothing there: still succeeds

    AuthTest::wait(store.saveToken(QStringLiteral("token-one")));
    EXPECT_EQ(AuthTest::wait(store.readToken()), QStringLiteral("token-one"));
    // Saving again replaces the one item; the token is kept exactly, white space and all.
    AuthTest::wait(store.saveToken(QStringLiteral(" tøken-twø \n")));
    EXPECT_EQ(AuthTest::wait(store.readToken()), QStringLiteral(" tøken-twø \n"));

    // Another slot sees its own item.
    KeychainTokenStore other(store.service() + QStringLiteral("-other"));
    // The second service name shares the first as its prefix, so this also shows that lookups
    // match the whole name.
    EXPECT_EQ(AuthTest::wait(other.readToken()), std::nullopt);
    AuthTest::wait(other.saveToken(QStringLiteral("other")));
    EXPECT_EQ(AuthTest::wait(store.readToken()), QStringLiteral(" tøken-twø \n"));

    AuthTest::wait(store.deleteToken());
    AuthTest::wait(other.deleteToken());
    EXPECT_EQ(AuthTest::wait(store.readToken()), std::nullopt);
    AuthTest::wait(store.deleteToken());
}

TEST(TokenStore, KeychainItemThatIsNotTextIsInvalidData)
{
    if (!secretServiceAvailable())
        GTEST_SKIP() << "no usable Secret Service on the session bus (scripts/test starts one)";

    KeychainTokenStore store(uniqueService());
    // Writes through QKeychain directly, under the store's own service and key, because saveToken
    // takes text and could not produce these bytes.
    auto* job = new QKeychain::WritePasswordJob(store.service());
    job->setKey(store.account());
    job->setInsecureFallback(false);
    // The byte 0xff never occurs in UTF-8, so the item cannot be decoded as text. The explicit
    // length makes the array exactly three bytes.
    job->setBinaryData(QByteArray("\xff\xfe\x80", 3));
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, [&finished] { finished = true; });
    job->start();
    // The job reports back through the event loop, so events must be pumped here until the
    // finished signal sets the flag.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    try {
        AuthTest::wait(store.readToken());
        FAIL() << "expected invalidData";
    } catch (const TokenStoreError& error) {
        EXPECT_EQ(error.kind(), TokenStoreError::Kind::invalidData);
    }
    // An item that cannot be read must still be deletable.
    AuthTest::wait(store.deleteToken());
}

TEST(TokenStore, ErrorsCompareByCaseAndStatus)
{
    // Equality looks at the status and not at the message: both sides carry 5 but different texts.
    EXPECT_EQ(KeychainTokenStore::failure(5, QStringLiteral("a")),
        KeychainTokenStore::failure(5, QStringLiteral("b")));
    EXPECT_FALSE(TokenStoreError::unexpectedStatus(5) == TokenStoreError::unexpectedStatus(6));
    // The kind counts too, so a status of 0 is not mistaken for invalidData.
    EXPECT_FALSE(TokenStoreError::unexpectedStatus(0) == TokenStoreError::invalidData());
    EXPECT_TRUE(QString::fromUtf8(TokenStoreError::unexpectedStatus(7).what()).contains(u'7'));
}
