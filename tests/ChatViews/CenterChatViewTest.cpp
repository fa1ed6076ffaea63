// The chat column as a real widget: header buttons, the loading row and notices, the transcript
// fed from the model, and a screenshot of the whole column for review.
#include "TranscriptFixtures.h"

#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/HeaderViewModel.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/SessionListStore.h"
#include "API/ChatStreamEvent.h"
#include "Core/Chat/StreamingReply.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Chat/TranscriptStore.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ChatPaneBinding.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/TranscriptRowLayout.h"
#include "VorixUI/Chat/TranscriptView.h"
#include "VorixUI/Chat/UnifiedModelMenuButton.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixStateNotice.h"

#include "support/AccessibleEventLog.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ChatViewsTest;

TEST(CenterChatView, NoticesFollowTheTranscriptState)
{
    struct Case
    {
        const char* name;
        bool loading;
        bool hasMessages;
        std::optional<QString> error;
        bool localTools;
        // loading row, error, device, empty
        std::array<bool, 4> shown;
    };
    const Case cases[] = {
        { "loading, nothing yet", true, false, std::nullopt, false, { true, false, false, false } },
        { "loading with messages", true, true, std::nullopt, true, { false, false, false, false } },
        { "empty session", false, false, std::nullopt, true, { false, false, false, true } },
        { "empty error text", false, false, QString(), true, { false, false, false, false } },
        { "error and no device", false, true, QStringLiteral("boom"), false,
            { false, true, true, false } },
        { "messages", false, true, std::nullopt, true, { false, false, false, false } },
    };
    for (const Case& c : cases) {
        ChatPaneModel model;
        ChatPaneModel::Transcript transcript;
        transcript.isLoading = c.loading;
        if (c.error)
            transcript.lastError = UserErrorMessage::plain(*c.error);
        transcript.localToolsAvailable = c.localTools;
        if (c.hasMessages)
            transcript.messages = { M("u1", ChatRole::user, 1).body(QStringLiteral("hi")) };
        model.setTranscript(transcript);
        CenterChatView view(&model, false);
        const std::array<bool, 4> shown { !view.loadingRow()->isHidden(),
            !view.errorNotice()->isHidden(), !view.deviceNotice()->isHidden(),
            !view.emptyNotice()->isHidden() };
        EXPECT_EQ(shown, c.shown) << c.name;
        if (c.error && !c.error->isEmpty()) {
            EXPECT_EQ(view.errorNotice()->description(), *c.error);
        }
    }
}

TEST(CenterChatView, HeaderButtonsAndTitle)
{
    int sessions = 0, sidebar = 0, panel = 0;
    ChatPaneModel model;
    model.onToggleRightPanel = [&] { ++panel; };
    model.setTitle(QStringLiteral("Nightly restarts"));
    {
        CenterChatView compactWithout(&model, true);
        EXPECT_EQ(compactWithout.leadingButton(), nullptr);
        ASSERT_NE(compactWithout.rightPanelButton(), nullptr);
        QTest::mouseClick(compactWithout.rightPanelButton(), Qt::LeftButton);
        EXPECT_EQ(panel, 1);
        EXPECT_EQ(compactWithout.titleLabel()->text(), QStringLiteral("Nightly restarts"));
        EXPECT_EQ(compactWithout.accessibleName(), QStringLiteral("Dashboard Nightly restarts"));
    }
    model.onShowSessions = [&] { ++sessions; };
    model.onShowSidebar = [&] { ++sidebar; };
    CenterChatView compact(&model, true);
    ASSERT_NE(compact.leadingButton(), nullptr);
    QTest::mouseClick(compact.leadingButton(), Qt::LeftButton);
    CenterChatView desktop(&model, false);
    ASSERT_NE(desktop.leadingButton(), nullptr);
    QTest::mouseClick(desktop.leadingButton(), Qt::LeftButton);
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(sidebar, 1);
    EXPECT_EQ(desktop.leadingButton()->accessibleName(), QStringLiteral("Sessions"));
}

// Names from the backend read in the order they are stored wherever one line shows them: the
// session's title in the chat header, the model's name on the header's chooser and on a reply's
// header (the agent that answered, a sub-session's task). A title stored as "Invoice <right-to-left
// override>fdp.exe" paints exactly as "Invoice fdp.exe", never as "Invoice exe.pdf"; a title of a
// megabyte shows its beginning on one line and stays whole in the label.
TEST(CenterChatView, NamesFromTheBackendReadInTheOrderTheyAreStored)
{
    const struct
    {
        const char* name;
        QString stored;
        QString plain;
    } cases[] = {
        { "an override", QStringLiteral("Invoice \u202Efdp.exe"),
            QStringLiteral("Invoice fdp.exe") },
        { "an embedding and invisible characters",
            QStringLiteral("helper-\u202Btxt.exe\u202C\u200B notes"),
            QStringLiteral("helper-txt.exe notes") },
        { "an isolate and a mark", QStringLiteral("Report \u2067fdp\u2069.exe\u200F"),
            QStringLiteral("Report fdp.exe") },
    };
    struct Shown
    {
        QImage title;
        QImage chooser;
        QStringList turnHeader;
        QStringList taskTitle;
    };
    const auto shownFor = [](const QString& name) {
        ChatPaneModel model;
        model.setTitle(name);
        ModelSelectionState selection;
        selection.mainChatModelLabel = name;
        model.setModelSelection(selection);
        CenterChatView view(&model, false);
        view.resize(900, 300);
        view.show();
        QCoreApplication::processEvents();
        Shown shown;
        shown.title = view.titleLabel()->grab().toImage();
        shown.chooser = view.modelMenu()->grab().toImage();
        TranscriptRowContext context = signedInRowContext();
        context.modelDisplayNames = { { QStringLiteral("model-a"), name } };
        const QList<ChatTranscriptEntry> entries = ChatTranscriptBuilder::entries({
            M("a1", ChatRole::assistant, 1).turn("T1").model("model-a").body(QStringLiteral("ok")),
            M("r1", ChatRole::assistant, 2)
                .meta("type", QStringLiteral("task_report"))
                .meta("title", name)
                .meta("status", QStringLiteral("complete")),
        });
        for (const ChatTranscriptEntry& entry : entries) {
            const auto layout = TranscriptRowLayout::make(entry, 760, context);
            QStringList& texts = entry.item.kind() == ChatTranscriptItem::Kind::assistantTurnHeader
                ? shown.turnHeader
                : shown.taskTitle;
            for (const TranscriptRowLayout::Element& element : layout->elements())
                if (element.kind == TranscriptRowLayout::Element::Kind::text)
                    texts.append(element.text);
        }
        return shown;
    };
    for (const auto& c : cases) {
        const Shown stored = shownFor(c.stored);
        const Shown plain = shownFor(c.plain);
        EXPECT_EQ(stored.title, plain.title) << c.name;
        EXPECT_EQ(stored.chooser, plain.chooser) << c.name;
        EXPECT_TRUE(stored.turnHeader.contains(c.plain)) << c.name;
        EXPECT_EQ(stored.turnHeader, plain.turnHeader) << c.name;
        EXPECT_TRUE(stored.taskTitle.contains(c.plain)) << c.name;
        EXPECT_EQ(stored.taskTitle, plain.taskTitle) << c.name;
    }

    // A megabyte of title: the label keeps all of it, shows its beginning, and measures no
    // wider than a line of a few hundred characters.
    const QString huge = QStringLiteral("Nightly restarts \u202Efdp.exe ").repeated(1 << 15);
    ChatPaneModel model;
    model.setTitle(huge);
    CenterChatView view(&model, false);
    view.resize(900, 300);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.titleLabel()->text(), huge);
    EXPECT_LT(view.titleLabel()->sizeHint().width(), 8000);
    model.setTitle(
        QStringLiteral("Nightly restarts fdp.exe Nightly restarts fdp.exe ").repeated(20));
    QCoreApplication::processEvents();
    const QImage plainStart = view.titleLabel()->grab().toImage();
    model.setTitle(huge);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.titleLabel()->grab().toImage(), plainStart);
    VorixTest::saveScreenshot(&view, QStringLiteral("chat-header-megabyte-title"));
}

TEST(CenterChatView, TranscriptFollowsTheModelAndAsksForOlderMessages)
{
    ChatPaneModel model;
    int older = 0;
    model.onLoadOlder = [&] { ++older; };
    model.setSession(QStringLiteral("s1"), QStringLiteral("s1"));
    model.setTitle(QStringLiteral("Why the service restarts"));
    model.setModelDisplayNames({ { QStringLiteral("model-a"), QStringLiteral("Model A") } });
    const QString image = jpegDataURL(360, 200);
    model.composeAttachments = [image](const QString& id) {
        return id == QLatin1String("u2") ? QList<ChatComposeAttachment> { attachment(
                   ChatComposeAttachment::Kind::perceptionCapture, image) }
                                         : QList<ChatComposeAttachment> {};
    };
    ChatPaneModel::Transcript transcript;
    transcript.messages = everyRowKind();
    transcript.hasMoreOlderMessages = true;
    transcript.localToolsAvailable = false;
    model.setTranscript(transcript);
    model.setDraft(QStringLiteral("Can you also check the backup window?"));
    model.setPendingAttachments({ attachment(ChatComposeAttachment::Kind::perceptionCapture,
        jpegDataURL(300, 200, QColor(0x22, 0xc5, 0x5e))) });
    model.setQueuedFollowUps({ { QStringLiteral("And the logs from last week"), {}, {} } });
    model.setAttachmentError(QStringLiteral("No image on clipboard"));
    model.onCancelStream = [](QString) -> QCoro::Task<void> { co_return; };
    model.setStreaming(true);

    CenterChatView view(&model, false);
    view.resize(900, 1100);
    view.show();
    QTest::qWait(60);
    VorixTest::saveScreenshot(&view, QStringLiteral("chat-column"));

    const TranscriptView* list = view.transcript();
    EXPECT_EQ(list->rowCount(), int(ChatTranscriptBuilder::entries(transcript.messages).size()));
    EXPECT_TRUE(list->isAtBottom());
    // The load-older row is above the first entry, out of view at the end of the session.
    EXPECT_TRUE(list->loadOlderRowShown());
    EXPECT_EQ(older, 0);

    // A streamed delta reaches the list within a frame and grows only the live row.
    transcript.messages.last().body = QStringLiteral("Streaming a reply…");
    transcript.messages.last().streamingPhase = StreamingPhase::streaming;
    model.setTranscript(transcript);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->isAtBottom(); }, 60000));

    // Another session opens at its end.
    model.setSession(QStringLiteral("s2"), QStringLiteral("s2"));
    transcript.messages = { M("x1", ChatRole::user, 1).body(QStringLiteral("other session")) };
    transcript.hasMoreOlderMessages = true;
    model.setTranscript(transcript);
    view.flushTranscript();
    QTest::qWait(20);
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(older, 1) << "a short session shows the load-older row at once";
}

TEST(MessageAttachmentPreviews, StoredChipLabelsAndThumbnailSizes)
{
    using Kind = ChatMessageAttachment::Kind;
    struct Case
    {
        Kind kind;
        const char* mime;
        qint64 bytes;
        const char* label;
    };
    const Case cases[] = {
        { Kind::image, "image/png", 12800, "PNG · 12 KB" },
        { Kind::image, "image/png", 1536, "PNG · 1 KB" },
        { Kind::image, "image/jpeg", 1048576, "JPEG · 1024 KB" },
        { Kind::image, "image/png", -5, "PNG · 1 KB" },
        { Kind::unknown, "application/pdf", 4096, "Attachment · 4 KB" },
        { Kind::image, "IMAGE/PNG", 2048, "IMAGE/PNG · 2 KB" },
        { Kind::image, "", 0, " · 1 KB" },
    };
    for (const Case& c : cases) {
        ChatMessageAttachment a;
        a.kind = c.kind;
        a.mime = QString::fromUtf8(c.mime);
        a.byteSize = c.bytes;
        EXPECT_EQ(TranscriptRowLayout::storedAttachmentLabel(a), QString::fromUtf8(c.label));
    }
    EXPECT_EQ(TranscriptRowLayout::thumbnailSize({ 4000, 1000 }, 456), QSizeF(200, 50));
    EXPECT_EQ(TranscriptRowLayout::thumbnailSize({ 500, 2000 }, 456), QSizeF(60, 240));
}

namespace {

// A shown column bound to a preview controller with its own pending folder.
struct BoundColumn
{
    BoundColumn()
        : controller(ChatController::preview(pending.path()))
    {
        ChatPaneBinding::bind(&model, controller.get(), nullptr);
        view.resize(800, 700);
        view.show();
    }

    QTemporaryDir pending;
    std::unique_ptr<ChatController> controller;
    ChatPaneModel model;
    CenterChatView view { &model, false };
};

} // namespace

TEST(ChatPaneBinding, TheColumnShowsAndWritesTheControllersStores)
{
    BoundColumn column;
    ChatController* controller = column.controller.get();
    CenterChatView& view = column.view;
    QApplication::setActiveWindow(&view);

    // The column follows the store within a frame or so; a loaded machine may take longer.
    TranscriptStore* store = controller->activeTranscript();
    const int storeRows = int(ChatTranscriptBuilder::entries(store->messages()).size());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.transcript()->rowCount() == storeRows; }));
    EXPECT_EQ(view.transcript()->rowCount(), storeRows);
    EXPECT_EQ(view.titleLabel()->text(), controller->headerViewModel()->title());

    // A message that arrives in the store shows within a frame, at the end.
    store->editMessages([](QList<ChatMessageDisplay>& messages) {
        ChatMessageDisplay late = M("late", ChatRole::user, 0).body(QStringLiteral("one more"));
        late.createdAt = QDateTime::currentDateTimeUtc();
        messages.append(late);
    });
    // Frames are timers: on a loaded machine a frame can come late, so wait for it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return view.transcript()->rowID(view.transcript()->rowCount() - 1)
                == QStringLiteral("user-late");
        },
        60000));

    // The draft both ways, and the focus token.
    ComposerTextInput* input = view.composer()->input();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("typed"));
    EXPECT_EQ(controller->composerStore()->draft(), QStringLiteral("typed"));
    controller->composerStore()->setDraft(QStringLiteral("from the store"));
    EXPECT_EQ(input->toPlainText(), QStringLiteral("from the store"));
    view.transcript()->setFocus();
    controller->composerStore()->setComposerFocusToken(QUuid::createUuid());
    QTest::qWait(20);
    EXPECT_TRUE(input->hasFocus());

    // An attachment error set by the composer lands in the store.
    view.composer()->pasteFromClipboard();
    QApplication::clipboard()->setText(QStringLiteral("no image"));
    view.composer()->pasteFromClipboard();
    EXPECT_EQ(
        controller->composerStore()->attachmentError(), QStringLiteral("No image on clipboard"));
}

// A message the user sends while reading further up brings the conversation to its end, where
// the sent message shows.
TEST(ChatPaneBinding, AnOwnSendBringsTheConversationToItsEnd)
{
    BoundColumn column;
    TranscriptStore* store = column.controller->activeTranscript();
    QList<ChatMessageDisplay> session;
    for (int i = 0; i < 120; ++i)
        session.append(M(QByteArray("r" + QByteArray::number(i)).constData(),
            i % 2 ? ChatRole::system : ChatRole::user, i)
                           .body(QStringLiteral("Message %1").arg(i)));
    store->setMessages(session);
    column.view.flushTranscript();
    TranscriptView* transcript = column.view.transcript();
    QTest::qWait(20);
    transcript->verticalScrollBar()->setValue(0);
    QTest::qWait(20);
    ASSERT_FALSE(transcript->isAtBottom());

    ComposerTextInput* input = column.view.composer()->input();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("One more question"));
    QTest::keyClick(input, Qt::Key_Return);
    const auto sentShown = [&] {
        for (int row = transcript->rowCount() - 1; row >= 0; --row) {
            if (transcript->rowAccessibleName(row).contains(QStringLiteral("One more question"))) {
                const QRect rect = transcript->rowRect(transcript->rowID(row));
                return rect.top() >= 0 && rect.bottom() < transcript->viewport()->height();
            }
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(sentShown, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return transcript->isAtBottom(); }, 60000));
}

// A session pushed whole gives the model a list of its own: the next message added to the
// store copies neither side's list (a long session's every message), and both hold it.
TEST(ChatPaneBinding, AMessageAddedAfterAWholeListCopiesNoList)
{
    BoundColumn column;
    TranscriptStore* store = column.controller->activeTranscript();
    QList<ChatMessageDisplay> session;
    for (int i = 0; i < 2000; ++i)
        session.append(M(QByteArray("w" + QByteArray::number(i)).constData(), ChatRole::user, i)
                           .body(QStringLiteral("question %1").arg(i)));
    store->setMessages(session);
    session.clear();
    ASSERT_EQ(column.model.transcript().messages, store->messages());
    const ChatMessageDisplay* storeData = store->messages().constData();
    const ChatMessageDisplay* modelData = column.model.transcript().messages.constData();
    EXPECT_NE(storeData, modelData);

    store->appendMessage(M("sent", ChatRole::user, 5000).body(QStringLiteral("one more")));
    EXPECT_EQ(store->messages().constData(), storeData);
    EXPECT_EQ(column.model.transcript().messages.constData(), modelData);
    EXPECT_EQ(column.model.transcript().messages, store->messages());
    column.view.flushTranscript();
    EXPECT_EQ(column.view.transcript()->rowID(column.view.transcript()->rowCount() - 1),
        QStringLiteral("user-sent"));
}

#include "Core/Chat/StreamingReply.h"

#include <QRandomGenerator>

// The binding passes single edits and appends on alone and everything else whole: after every
// store change the model holds the store's messages, and the column's rows (patched from the
// first changed message) equal a fresh build.
TEST(ChatPaneBinding, AfterEveryStoreChangeTheModelAndTheRowsMatchTheStore)
{
    BoundColumn column;
    ChatController* controller = column.controller.get();
    ChatPaneModel& model = column.model;
    CenterChatView& view = column.view;
    TranscriptStore* store = controller->activeTranscript();
    QRandomGenerator random(11);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int step = 0; step < 200; ++step) {
        const QByteArray id = "b" + QByteArray::number(step);
        ChatMessageDisplay message
            = M(id.constData(), step % 3 ? ChatRole::assistant : ChatRole::user, 0)
                  .turn("T")
                  .body(QStringLiteral("text %1").arg(step));
        message.createdAt = start.addSecs(step);
        switch (random.bounded(8)) {
        case 0:
        case 1:
            store->appendMessage(message);
            break;
        case 2:
            if (!store->messages().isEmpty())
                store->editMessage(store->messages().size() - 1,
                    [](ChatMessageDisplay& last) { last.body += QStringLiteral(" more"); });
            break;
        case 3:
            if (!store->messages().isEmpty())
                store->editMessage(random.bounded(int(store->messages().size())),
                    [](ChatMessageDisplay& any) { any.body += QStringLiteral(" edited"); });
            break;
        case 4:
            store->editMessages([](QList<ChatMessageDisplay>& all) {
                if (!all.isEmpty())
                    all.removeLast();
            });
            break;
        case 5:
            // What another session shows before its first page has come (or when it fails).
            if (step % 4 == 0)
                store->setMessages({});
            break;
        case 6:
            // Stream events that came together, applied as one change: to the last message, or
            // to one a later message follows (a reply still streaming when another came in).
            if (!store->messages().isEmpty()) {
                QList<Vorix::ChatStreamEvent> events;
                for (int i = random.bounded(1, 6); i > 0; --i)
                    events.append(
                        Vorix::ChatStreamEvent { i % 2 ? QStringLiteral("segment.text.delta")
                                                       : QStringLiteral("segment.thinking.delta"),
                            { { QStringLiteral("text_delta"), QStringLiteral(" delta %1").arg(i) },
                                { QStringLiteral("segment_index"), QString::number(i % 2) } } });
                const QList<ChatMessageDisplay>& messages = store->messages();
                const qsizetype grown = random.bounded(2) ? messages.size() - 1
                                                          : random.bounded(int(messages.size()));
                const QString grownID = messages[grown].id;
                StreamingReply::applyStreamEvents(*store, events, grownID);
            }
            break;
        default:
            store->setLastError(step % 2
                    ? std::optional(UserErrorMessage::plain(QStringLiteral("e")))
                    : std::nullopt);
            break;
        }
        ASSERT_EQ(model.transcript().messages, store->messages()) << "step " << step;
        if (step % 5 == 0 || store->messages().isEmpty()) {
            view.flushTranscript();
            const QList<ChatTranscriptEntry> fresh
                = ChatTranscriptBuilder::entries(store->messages());
            ASSERT_EQ(view.transcript()->rowCount(), fresh.size()) << "step " << step;
            for (int row = 0; row < view.transcript()->rowCount(); ++row)
                ASSERT_EQ(view.transcript()->entry(row), fresh[row]) << "step " << step;
        }
    }
}

namespace {

QString savedDraft(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("draft"))
        .toString();
}

bool writeWholeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// Drafts typed while the state folder refuses every write: each is kept in memory, and the
// column says once, as a notification a screen reader speaks as it appears, that what is typed
// will not survive a restart. Once the folder takes writes again, the next change writes every
// record that was kept back (also one of a session left meanwhile) and the notice goes; one
// that is still kept back when the application goes is written then. Two ways a folder refuses
// that hold for root too, which file modes do not stop: a file where the folder should be, and
// a folder where the session's file should be.
TEST(ChatPaneBinding, DraftsThatCannotBeSavedAreKeptAndTheUserIsToldOnce)
{
    struct Case
    {
        const char* name;
        std::function<bool(const QString& root, const QString& file)> refuse;
        std::function<bool(const QString& root, const QString& file)> accept;
    };
    const Case cases[] = {
        { "a file where the folder is",
            [](const QString& root, const QString&) {
                return QDir(root).removeRecursively() && writeWholeFile(root, "not a folder");
            },
            [](const QString& root, const QString&) { return QFile::remove(root); } },
        { "a folder where the file is",
            [](const QString&, const QString& file) {
                return QFile::remove(file) && QDir().mkdir(file);
            },
            [](const QString&, const QString& file) { return QDir().rmdir(file); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString root = home.filePath(QStringLiteral("pending-sends"));
        std::unique_ptr<ChatController> controller(ChatController::preview(root));
        controller->composerStore()->setDraftSaveDelay(20);
        ChatPaneModel model;
        ChatPaneBinding::bind(&model, controller.get(), nullptr);
        auto view = std::make_unique<CenterChatView>(&model, false);
        view->resize(800, 700);
        view->show();
        PendingMessageStore* pending = controller->pendingStore();
        const QString session = *controller->sessionListStore()->selectedSessionID();
        const QString file = root + u'/' + PendingMessageStore::fileName(session);
        VorixStateNotice* notice = view->savingNotice();
        ComposerTextInput* input = view->composer()->input();
        input->setFocus();
        const auto typeAndWait = [&](const QString& text) {
            QTest::keyClicks(input, text);
            return QTest::qWaitFor(
                [&] { return !controller->composerStore()->isDraftSaveWaiting(); }, 20000);
        };

        ASSERT_TRUE(typeAndWait(QStringLiteral("Ship")));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return savedDraft(file) == QStringLiteral("Ship"); }, 60000));
        EXPECT_TRUE(notice->isHidden());

        VorixTest::AccessibleEventLog log;
        pending->waitForWrites();
        ASSERT_TRUE(c.refuse(root, file));
        ASSERT_TRUE(typeAndWait(QStringLiteral(" it")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }, 60000));
        EXPECT_EQ(notice->title(), VorixL10n::text(VorixL10n::Key::chatLocalSavingFailedTitle));
        EXPECT_EQ(notice->description(),
            VorixL10n::text(VorixL10n::Key::chatLocalSavingFailedDescription));
        QAccessibleInterface* told = QAccessible::queryAccessibleInterface(notice);
        EXPECT_EQ(told->role(), QAccessible::Notification);
        EXPECT_TRUE(told->text(QAccessible::Name).startsWith(notice->title()));
        VorixTest::saveScreenshot(view.get(), QStringLiteral("chat-saving-failed"));

        // More typing, and another session, while it lasts: kept, and not told again.
        ASSERT_TRUE(typeAndWait(QStringLiteral(" today")));
        QCoro::waitFor(controller->selectSession(QStringLiteral("preview-trip")));
        ASSERT_TRUE(typeAndWait(QStringLiteral("Lisbon")));
        QTest::qWait(100);
        EXPECT_EQ(pending->snapshot(session).draft, QStringLiteral("Ship it today"));
        EXPECT_EQ(
            pending->snapshot(QStringLiteral("preview-trip")).draft, QStringLiteral("Lisbon"));
        EXPECT_TRUE(notice->isVisible());
        const QList<VorixTest::AccessibleEventLog::Event> shown
            = VorixTest::AccessibleEventLog::ofTypes(log.take(), { QAccessible::ObjectShow });
        const auto ofNotice = std::count_if(shown.cbegin(), shown.cend(),
            [&](const VorixTest::AccessibleEventLog::Event& e) { return e.object == notice; });
        EXPECT_EQ(ofNotice, 1) << VorixTest::AccessibleEventLog::describe(shown).toStdString();

        // Writes work again: the next change writes both sessions, and the notice goes.
        pending->waitForWrites();
        ASSERT_TRUE(c.accept(root, file));
        ASSERT_TRUE(typeAndWait(QStringLiteral(" in May")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return notice->isHidden(); }, 60000));
        pending->waitForWrites();
        EXPECT_EQ(savedDraft(file), QStringLiteral("Ship it today"));
        EXPECT_EQ(savedDraft(root + QStringLiteral("/preview-trip.json")),
            QStringLiteral("Lisbon in May"));

        // Back in the first session, refused again, then accepted with nothing typed: what is
        // kept back is written as the application goes, into a folder made again if it went.
        QCoro::waitFor(controller->selectSession(session));
        pending->waitForWrites();
        ASSERT_TRUE(c.refuse(root, file));
        ASSERT_TRUE(typeAndWait(QStringLiteral("!")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }, 60000));
        pending->waitForWrites();
        ASSERT_TRUE(c.accept(root, file));
        view.reset();
        controller.reset();
        EXPECT_EQ(savedDraft(file), QStringLiteral("Ship it today!"));
        EXPECT_EQ(savedDraft(root + QStringLiteral("/preview-trip.json")),
            QStringLiteral("Lisbon in May"));
    }
}
