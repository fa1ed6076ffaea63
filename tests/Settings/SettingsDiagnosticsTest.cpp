// The diagnostics snapshot: local folder sizes (hidden entries skipped) and the backend's health
// headers, and what a failed backend request leaves in the snapshot.
#include "Core/Settings/LiveSettingsDiagnosticsProvider.h"
#include "Core/Settings/SettingsDiagnosticsController.h"

#include "support/AwaitResult.h"
#include "support/TestBackend.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace VorixTest;

namespace {

// Runs the controller's asynchronous refresh to its end before returning, so a test can read the
// snapshot on the next line. The wrapper coroutine returns true only to give awaitResult a value
// to hand back.
void refresh(SettingsDiagnosticsController& controller)
{
    // The controller comes in as a parameter, not a capture: a coroutine copies its parameters
    // into its own frame, while captures stay in the lambda object, which is a temporary here.
    awaitResult([](SettingsDiagnosticsController* c) -> QCoro::Task<bool> {
        co_await c->refresh();
        co_return true;
    }(&controller));
}

class SettingsDiagnosticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The backend is shared by the tests, so routes and recorded requests of an earlier test
        // must go first; the last test here expects an empty request list.
        TestBackend::shared().reset();
        ASSERT_TRUE(root.isValid());
        // The order matters: application support, logs, caches. The first path ends in a slash on
        // purpose, since the storage test expects it reported without one.
        folders = { root.filePath("data/"), root.filePath("logs"), root.filePath("missing") };
    }

    std::unique_ptr<SettingsDiagnosticsController> controllerFor(const QUrl& baseURL)
    {
        auto provider = std::make_shared<LiveSettingsDiagnosticsProvider>(
            Vorix::VorixDiagnosticsAPI(baseURL, std::optional<QString>(QStringLiteral("t"))),
            folders);
        return std::make_unique<SettingsDiagnosticsController>(
            provider, SettingsDiagnosticsSnapshot::placeholder());
    }

    QTemporaryDir root;
    LiveSettingsDiagnosticsProvider::Folders folders;
};

} // namespace

TEST_F(SettingsDiagnosticsTest, FolderSizeSkipsHiddenEntriesAndMissingFoldersMeasureZero)
{
    ASSERT_TRUE(writeFilled(root.filePath("data/a.bin"), 1000));
    ASSERT_TRUE(writeFilled(root.filePath("data/sub/b.bin"), 500));
    ASSERT_TRUE(writeFilled(root.filePath("data/.hidden"), 7000));
    ASSERT_TRUE(writeFilled(root.filePath("data/.cache/inside.bin"), 9000));
    // The subfolder's own directory entry is part of the sum, and its size depends on the file
    // system, so it is read here. With an entry of 4096 bytes the total is 1000 + 500 + 4096 =
    // 5596; the 7000 and 9000 hidden bytes stay out.
    const quint64 folderEntry = QFileInfo(root.filePath("data/sub")).size();
    EXPECT_EQ(
        LiveSettingsDiagnosticsProvider::folderSize(root.filePath("data")), 1500 + folderEntry);
    EXPECT_EQ(LiveSettingsDiagnosticsProvider::folderSize(root.filePath("missing")), 0u);

    const StorageDiagnostics storage = LiveSettingsDiagnosticsProvider::measureStorage(folders);
    EXPECT_EQ(storage.applicationSupportPath, root.filePath("data"));
    EXPECT_EQ(storage.cachesPath, root.filePath("missing"));
    EXPECT_EQ(storage.cachesSize, QStringLiteral("0 bytes"));
    EXPECT_EQ(storage.cachesBytes, 0u);
    EXPECT_EQ(storage.applicationSupportBytes, 1500 + folderEntry);
}

TEST_F(SettingsDiagnosticsTest, BackendFailureKeepsStorageAndNextSuccessClearsTheError)
{
    ASSERT_TRUE(writeFilled(root.filePath("logs/run.log"), 2000));
    auto& backend = TestBackend::shared();
    auto controller = controllerFor(backend.baseUrl());

    // The body is valid JSON, so only the status 502 can make this request fail.
    backend.route("GET", "/health", BackendReply::json("{}", 502));
    refresh(*controller);
    const SettingsDiagnosticsSnapshot failed = controller->snapshot();
    EXPECT_EQ(failed.backend.baseURL, QStringLiteral("Unavailable"));
    EXPECT_TRUE(failed.backend.authorityHeaders.isEmpty());
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_TRUE(failed.error->contains(QStringLiteral("502"))) << failed.error->toStdString();
    // The folders are measured even though the request failed, and 2000 bytes read as 2.0 kB
    // because a kilobyte counts 1000 here.
    EXPECT_EQ(failed.storage.logsSize, QStringLiteral("2.0 kB"));
    EXPECT_FALSE(controller->isLoading());

    backend.route("GET", "/health", BackendReply::json("{}"));
    refresh(*controller);
    EXPECT_FALSE(controller->snapshot().error.has_value());
    EXPECT_EQ(controller->snapshot().backend.baseURL, backend.baseUrl().toString());
    // Nothing on disk changed between the two refreshes, so the second measurement must equal the
    // first in full.
    EXPECT_EQ(controller->snapshot().storage, failed.storage);
}

TEST_F(SettingsDiagnosticsTest, WithoutAProviderTheControllerKeepsThePlaceholder)
{
    // Built without a provider: a refresh must still finish, leave the loading flag off and send
    // no request.
    SettingsDiagnosticsController controller;
    refresh(controller);
    EXPECT_EQ(controller.snapshot(), SettingsDiagnosticsSnapshot::placeholder());
    EXPECT_FALSE(controller.isLoading());
    EXPECT_TRUE(TestBackend::shared().requests().isEmpty());
}
