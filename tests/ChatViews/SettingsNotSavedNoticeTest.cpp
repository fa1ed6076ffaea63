// The chat column says that saving on this computer failed while the settings file cannot be
// written (a full disk), as it does for the pending sends: shown once when a write fails, gone
// once one succeeds; the last good file stays as it was meanwhile.
#include "Core/Chat/ChatController.h"
#include "Core/Chat/LastOpenSession.h"
#include "Core/L10n/VorixL10n.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ChatPaneBinding.h"
#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/Controls/VorixStateNotice.h"

#include "support/Screenshot.h"
#include "support/SmallFilesystem.h"
#include "support/TestFiles.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(SettingsNotSavedNotice, ShowsWhileTheSettingsFileCannotBeWritten)
{
    VorixTest::SmallFilesystem disk;
    VORIX_REQUIRE_MOUNTED(disk);
    const QString path = disk.path() + QStringLiteral("/Vorix.conf");
    Vorix::UserDefaults defaults(path);
    LastOpenSession lastOpen(defaults, QStringLiteral("https://backend.example"));
    lastOpen.remember(QStringLiteral("session-1"));
    defaults.sync();
    const QByteArray lastGood = VorixTest::contentOf(path);
    ASSERT_FALSE(lastGood.isEmpty());

    QTemporaryDir home;
    std::unique_ptr<ChatController> controller(
        ChatController::preview(home.filePath(QStringLiteral("pending-sends"))));
    ChatPaneModel model;
    ChatPaneBinding::bind(&model, controller.get(), &defaults);
    auto view = std::make_unique<CenterChatView>(&model, false);
    view->resize(800, 700);
    view->show();
    VorixStateNotice* notice = view->savingNotice();
    EXPECT_TRUE(notice->isHidden());

    // The disk fills up, then a setting changes: written on the event loop, as every change is.
    disk.fill();
    lastOpen.remember(QStringLiteral("session-2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }, 20000));
    EXPECT_EQ(notice->title(), VorixL10n::text(VorixL10n::Key::chatLocalSavingFailedTitle));
    EXPECT_EQ(VorixTest::contentOf(path), lastGood);
    EXPECT_EQ(lastOpen.sessionID(), QStringLiteral("session-2")) << "kept in memory";
    VorixTest::saveScreenshot(view.get(), QStringLiteral("chat-settings-not-saved"));

    // Room again: the next write takes everything set meanwhile, and the notice goes.
    disk.empty();
    lastOpen.remember(QStringLiteral("session-3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice->isHidden(); }, 20000));
    EXPECT_EQ(LastOpenSession(defaults, QStringLiteral("https://backend.example")).sessionID(),
        QStringLiteral("session-3"));
    // What the next start reads.
    const QVariantMap stored
        = QSettings(path, QSettings::IniFormat).value(LastOpenSession::defaultsKey).toMap();
    EXPECT_TRUE(stored.values().contains(QStringLiteral("session-3")))
        << QStringList(stored.keys()).join(u',').toStdString();
}
