// What start-up used and let go of goes back to the system once the window shows where start-up
// led: the login view when no session is stored, the signed-in shell once its first loads have
// ended, not before. The process's resident private memory says whether it went back.
#include "App/GeneratedAuthAPIClient.h"
#include "App/MainWindow.h"
#include "App/ShellFactory.h"
#include "App/StartupEnd.h"
#include "App/VorixApp.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/InMemoryTokenStore.h"
#include "Support/BackgroundWork.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Shell/VorixRootView.h"

#include "support/TestBackend.h"

#include "bench/support/ResidentMemory.h"

#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <malloc.h>

namespace {

using VorixTest::BackendReply;
using VorixTest::RecordedRequest;

// Far more than start-up takes on a busy machine.
constexpr int startupWaitMs = 30000;

// Heap memory written and freed between blocks still held, as start-up's temporaries are freed
// between what the window keeps: it stays resident until it is given back (only a free top of
// the heap goes back by itself).
class FreedHeapHoles
{
public:
    explicit FreedHeapHoles(int megabytes)
    {
        constexpr std::size_t blockSize = 16 << 10;
        std::vector<char*> blocks(std::size_t(megabytes) * (1 << 20) / blockSize);
        for (char*& block : blocks) {
            block = static_cast<char*>(std::malloc(blockSize));
            std::memset(block, 1, blockSize);
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (i % 16 == 15)
                m_held.push_back(blocks[i]);
            else
                std::free(blocks[i]);
        }
    }
    ~FreedHeapHoles()
    {
        for (char* block : m_held)
            std::free(block);
    }
    FreedHeapHoles(const FreedHeapHoles&) = delete;
    FreedHeapHoles& operator=(const FreedHeapHoles&) = delete;

private:
    std::vector<char*> m_held;
};

// Of the 64 MB freed, what the window's own start-up cannot have taken up again.
constexpr int freedMegabytes = 64;
constexpr double givenBackMegabytes = 24;

TEST(StartupEnd, TheLoginViewShownGivesBackWhatStartupFreed)
{
    if (!residentMemoryFollowsTheHeap)
        GTEST_SKIP() << "the resident memory does not follow the heap here";
    VorixApp app(std::make_unique<InMemoryTokenStore>());
    app.window()->resize(1280, 800);
    FreedHeapHoles holes(freedMegabytes);
    const double before = residentMegabytes("RssAnon");
    app.show();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return residentMegabytes("RssAnon") < before - givenBackMegabytes; }, startupWaitMs))
        << "resident private memory " << residentMegabytes("RssAnon") << " MB, " << before
        << " MB before the window";
    auto* root = app.window()->findChild<VorixRootView*>();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->branch(), VorixRootView::Branch::login);
    EXPECT_TRUE(app.startupEnd()->isOver());
}

// Takes up, for as long as it lives, the room freed inside the heap that a block of 128 KiB or
// more could be cut from, whatever earlier work in this process left there: its pieces are
// smaller than that, and together larger than all the heap's free room. Such a block then needs
// memory the heap does not have yet, as a long session's list does once it outgrows what the
// heap holds free.
class HeapRoomTakenUp
{
public:
    HeapRoomTakenUp()
    {
        constexpr std::size_t pieceSize = 64 << 10;
        const std::size_t freeRoom = mallinfo2().fordblks;
        m_pieces.resize(freeRoom / pieceSize + 2);
        for (void*& piece : m_pieces)
            piece = std::malloc(pieceSize);
    }
    ~HeapRoomTakenUp()
    {
        for (void* piece : m_pieces)
            std::free(piece);
    }
    HeapRoomTakenUp(const HeapRoomTakenUp&) = delete;
    HeapRoomTakenUp& operator=(const HeapRoomTakenUp&) = delete;

private:
    std::vector<void*> m_pieces;
};

// After start-up, large blocks freed while the user works (a long session's lists as they grow)
// go back to the system at once, even after a far larger block was freed first: their room does
// not stay resident inside the heap until the next time it is given back.
TEST(StartupEnd, AfterStartupLargeBlocksGoBackAsSoonAsTheyAreFreed)
{
    if (!residentMemoryFollowsTheHeap)
        GTEST_SKIP() << "the resident memory does not follow the heap here";
    VorixApp app(std::make_unique<InMemoryTokenStore>());
    app.window()->resize(1280, 800);
    app.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.startupEnd()->isOver(); }, startupWaitMs));
    // Start-up's end gives freed memory back on a background thread. Over first: done later, it
    // would give back the blocks below too, wherever the heap put them.
    ASSERT_TRUE(Vorix::backgroundPool()->waitForDone(startupWaitMs));

    // Both blocks below need memory the heap does not hold free.
    HeapRoomTakenUp roomTakenUp;
    // A far larger block freed first, as a long session's list freed when it grows again.
    void* larger = std::malloc(16 << 20);
    ASSERT_NE(larger, nullptr);
    std::memset(larger, 1, 16 << 20);
    std::free(larger);
    // Then 16 MB in blocks of 256 KiB, with a small block held after them.
    constexpr std::size_t blockSize = 256 << 10;
    std::vector<char*> blocks(64);
    for (char*& block : blocks) {
        block = static_cast<char*>(std::malloc(blockSize));
        std::memset(block, 1, blockSize);
    }
    char* held = static_cast<char*>(std::malloc(64));
    const double before = residentMegabytes("RssAnon");
    for (char* block : blocks)
        std::free(block);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return residentMegabytes("RssAnon") < before - 12; }, startupWaitMs))
        << "resident private memory " << residentMegabytes("RssAnon") << " MB, " << before
        << " MB before the blocks were freed";
    std::free(held);
}

TEST(StartupEnd, TheSignedInShellGivesItBackOnceItsFirstLoadsHaveEnded)
{
    if (!residentMemoryFollowsTheHeap)
        GTEST_SKIP() << "the resident memory does not follow the heap here";
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    backend.reset();
    backend.route("GET", "/api/auth/me",
        BackendReply::json(R"({"owner":"user:1","email":"ada@example.com","roles":["user"]})"));
    // The session list, the chat's first load, is held back until the test lets it go; the
    // right panel's reads find nothing and end at once.
    auto released = std::make_shared<std::atomic<bool>>(false);
    backend.route("GET", "/api/agent/sessions", [released](const RecordedRequest&) {
        for (int waited = 0; !*released && waited < 2 * startupWaitMs; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return BackendReply::json(R"({"sessions":[],"cursor":null,"has_more":false})");
    });
    struct Release
    {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { *flag = true; }
    } release { released };

    // As the application puts them together: a stored session checked against the backend, then
    // the shell.
    AuthController auth(&GeneratedAuthAPIClient::make,
        std::make_unique<InMemoryTokenStore>(StoredToken {
            QStringLiteral("tok"), backend.baseUrl().toString(), QStringLiteral("user:1") }),
        backend.baseUrl().toString(), std::nullopt);
    MainWindow window;
    StartupEnd* startupEnd = nullptr;
    auto* root = new VorixRootView(&auth, [&startupEnd](AuthController* signedIn) -> QWidget* {
        QWidget* shell = ShellFactory::makeShell(signedIn);
        startupEnd->watchShell(qobject_cast<PlaceholderShell*>(shell));
        return shell;
    });
    window.setRootContent(root);
    StartupEnd end(&window, root, &auth);
    startupEnd = &end;
    window.resize(1280, 800);
    FreedHeapHoles holes(freedMegabytes);
    const double before = residentMegabytes("RssAnon");
    window.show();

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return root->branch() == VorixRootView::Branch::shell; }, startupWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !backend.requests("/api/agent/sessions").isEmpty(); }, startupWaitMs));
    // The shell paints its placeholders meanwhile.
    EXPECT_FALSE(QTest::qWaitFor(
        [&] { return residentMegabytes("RssAnon") < before - givenBackMegabytes; }, 1000))
        << "given back while the session list was still coming";
    EXPECT_FALSE(end.isOver());

    *released = true;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return residentMegabytes("RssAnon") < before - givenBackMegabytes; }, startupWaitMs))
        << "resident private memory " << residentMegabytes("RssAnon") << " MB, " << before
        << " MB before the window";
    EXPECT_TRUE(end.isOver());
}

} // namespace
