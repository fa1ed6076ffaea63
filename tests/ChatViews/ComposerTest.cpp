// The composer as real widgets on the offscreen platform: sending, stopping, queued follow-ups,
// attachments from capture, clipboard and drops, and the text input's keys and growth.
#include "TranscriptFixtures.h"

#include "Core/L10n/VorixL10n.h"
#include "Support/VorixError.h"
#include "VorixUI/Chat/AttachmentChip.h"
#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerLineMetrics.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixLabel.h"

#include "support/AccessibleEventLog.h"
#include "support/EventLoopTurns.h"
#include "support/Screenshot.h"
#include "support/TextPrinters.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QCoroTimer>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace ChatViewsTest;

namespace {

// Drives a shown ComposerBar with keys, clicks, the clipboard, drops and a scripted capture
// helper, and checks what reaches the ChatPaneModel and the callbacks set on it. A test changes
// the model or the widgets, lets the event loop turn, then reads the sent list, the model or the
// bar's child widgets. The waits matter because captures, dropped images and height changes arrive
// later than the call that starts them. Each record of a send also keeps the draft as it stood
// inside the callback, which shows whether the input was cleared before the send ran.
struct Sent
{
    QString text;
    QList<ChatComposeAttachment> attachments;
    QString draftWhenSent;
};

// Gives each test its own model, in session s1, and a visible bar bound to it. Tests that need
// stopping, queue removal or capture set those callbacks or the helper path on the model
// themselves.
struct Composer : ::testing::Test
{
    void SetUp() override
    {
        model.setSession(QStringLiteral("s1"), QStringLiteral("s1"));
        model.onSend
            = [this](QString text, QList<ChatComposeAttachment> attachments) -> QCoro::Task<void> {
            // The draft is read here, inside the callback, because after the send it would be
            // empty whichever order the bar used. The body awaits nothing, so the record is
            // complete as soon as the callback has been called.
            sent.append({ text, attachments, model.draft() });
            co_return;
        };
        bar = std::make_unique<ComposerBar>(&model, false);
        bar->resize(720, 200);
        bar->show();
        QTest::qWait(20);
    }
    // Turns the event loop in steps of 10 ms until the condition holds, for about two seconds at
    // most. It returns quietly when the time runs out, so the caller must check the condition
    // again afterwards.
    void waitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 200 && !done(); ++i)
            QTest::qWait(10);
    }

    // Declared before the bar, which was given a pointer to it: members are destroyed in reverse
    // order, so the model outlives the bar.
    ChatPaneModel model;
    std::unique_ptr<ComposerBar> bar;
    QList<Sent> sent;
};

// Writes a 64 by 48 PNG of one colour into the temporary folder and returns its path, for use as a
// dropped file. Files dropped together need different names, since the same name overwrites the
// earlier file.
QString imageFile(const QString& name)
{
    const QString path = QDir(VorixTest::temporaryFolder()).filePath(name);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path, "PNG");
    return path;
}

} // namespace

TEST_F(Composer, SendTrimsClearsFirstAndUsesImageForAnImageOnlyMessage)
{
    const ChatComposeAttachment image
        = attachment(ChatComposeAttachment::Kind::pastedImage, jpegDataURL(20, 20));
    struct Case
    {
        QString draft;
        QList<ChatComposeAttachment> attachments;
        bool streaming;
        std::optional<QString> text; // none: nothing is sent
    };
    const Case cases[] = {
        { QStringLiteral("  hello\n"), {}, false, QStringLiteral("hello") },
        { QStringLiteral(" \n\t "), {}, false, std::nullopt },
        { QString(), { image }, false, QStringLiteral("[image]") },
        { QStringLiteral(" look "), { image }, false, QStringLiteral("look") },
        // Return still sends while a reply streams: the controller queues it.
        { QStringLiteral("next"), {}, true, QStringLiteral("next") },
    };
    for (const Case& c : cases) {
        // One model and one bar serve all the cases, so whatever an earlier case left behind is
        // replaced before the next one starts.
        sent.clear();
        model.setStreaming(c.streaming);
        model.setDraft(c.draft);
        model.setPendingAttachments(c.attachments);
        // An old error is planted so that the end of the loop can show that a send clears it.
        model.setAttachmentError(QStringLiteral("old error"));
        // The button needs something to send and no running reply. In the last case it is disabled
        // because a reply streams, yet the Return key below must still send.
        EXPECT_EQ(bar->sendButton()->isEnabled(), c.text.has_value() && !c.streaming)
            << c.draft.toStdString();
        bar->input()->setFocus();
        QTest::keyClick(bar->input(), Qt::Key_Return);
        QTest::qWait(5);
        // A draft of nothing but white space, with no attachment, sends nothing. The checks below
        // need a record in the list, so the case ends here.
        if (!c.text) {
            EXPECT_TRUE(sent.isEmpty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1) << c.draft.toStdString();
        EXPECT_EQ(sent[0].text, *c.text);
        EXPECT_EQ(sent[0].attachments, c.attachments);
        EXPECT_TRUE(sent[0].draftWhenSent.isEmpty()) << "cleared before the send runs";
        EXPECT_TRUE(model.pendingAttachments().isEmpty());
        EXPECT_FALSE(model.attachmentError());
    }
}

// Sent with the keyboard from the send button: the button goes off with the focus on it, and the
// keyboard stays in the composer, in its input, never on whatever follows in the window (a pulse
// dot of the right panel); a reader hears the input take it.
TEST_F(Composer, SentFromTheSendButtonTheKeyboardStaysInTheComposer)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The bar moves out of its own top-level window into one that it shares with another control,
    // so that the focus has somewhere wrong to go.
    bar->setParent(&window);
    // The fixture owns the bar: it leaves the window before the window goes.
    const auto leave = qScopeGuard([this] { bar->setParent(nullptr); });
    layout->addWidget(bar.get());
    // Qt moves the focus along the tab order when the focused widget is disabled, and this button
    // stands next in line. It would take the keyboard if the bar did not claim it for the input.
    auto* next = new QPushButton(QStringLiteral("Next control"), &window);
    layout->addWidget(next);
    window.show();
    window.activateWindow();
    // Keyboard focus is given only within an active window, so the focus checks below would mean
    // nothing without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    model.setDraft(QStringLiteral("hello"));
    ASSERT_TRUE(bar->sendButton()->isEnabled());
    bar->sendButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar->sendButton()->hasFocus());
    // Created once the send button already has the focus, so that the log holds only the moves
    // caused by the key press.
    VorixTest::AccessibleEventLog log;
    QTest::keyClick(bar->sendButton(), Qt::Key_Space);
    waitFor([&] { return !sent.isEmpty(); });
    ASSERT_EQ(sent.size(), 1);
    // The send cleared the draft, so the button has nothing left to send and goes off while it
    // holds the focus. That is the moment the next checks are about.
    EXPECT_FALSE(bar->sendButton()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), bar->input())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                        : "nothing");
    const auto focus = VorixTest::AccessibleEventLog::ofTypes(log.take(), { QAccessible::Focus });
    ASSERT_FALSE(focus.isEmpty());
    // Only the last focus event counts: the focus may pass through another widget, but a screen
    // reader has to end on the input.
    EXPECT_EQ(focus.last().object, bar->input());
}

TEST_F(Composer, ReturnKeysInTheInput)
{
    ComposerTextInput* input = bar->input();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("one"));
    EXPECT_EQ(model.draft(), QStringLiteral("one")) << "edits reach the model";
    // Shift with Return starts a new line instead of sending, and the draft holds it as a plain
    // "\n".
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input, QStringLiteral("two"));
    EXPECT_EQ(model.draft(), QStringLiteral("one\ntwo"));
    EXPECT_TRUE(sent.isEmpty());

    // While an input method composes, Return confirms the composition and sends nothing.
    QInputMethodEvent preedit(QStringLiteral("にほ"), {});
    // An event with preedit text puts the input into composition, and it stays there until an
    // event with an empty preedit arrives.
    QApplication::sendEvent(input, &preedit);
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());
    // A default event has no preedit text, so this one ends the composition and inserts the
    // committed string in one step. The Return after it is an ordinary one again and sends.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(input, &commit);
    QTest::keyClick(input, Qt::Key_Return);
    QTest::qWait(5);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].text, QStringLiteral("one\ntwo日本"));
}

TEST_F(Composer, TheInputGrowsToItsLineLimitThenScrolls)
{
    // The arguments are font size, line limit and vertical inset. One line is 20, so the least
    // height is 20 + 2 * 8 = 36 and the greatest 6 * 20 + 2 * 8 = 136.
    const ComposerLineMetrics metrics { 14, 6, 8 };
    EXPECT_EQ(metrics.lineHeight(), 20);
    EXPECT_EQ(metrics.minimumHeight(), 36);
    EXPECT_EQ(metrics.maximumHeight(), 136);
    // A limit of 0 counts as one line and a negative inset as none, which leaves 1 * 20 + 0 = 20.
    EXPECT_EQ((ComposerLineMetrics { 14, 0, -3 }.maximumHeight()), 20);

    ComposerTextInput* input = bar->input();
    const int oneLine = input->height();
    EXPECT_EQ(oneLine, 36);
    model.setDraft(QStringLiteral("a\nb\nc"));
    // The height follows the text once the event loop has run, so it is waited for and not read
    // straight after setDraft.
    EXPECT_TRUE(QTest::qWaitFor([&] { return input->height() > oneLine; }, 60000));
    // Forty lines are well past the limit, so the input must stop at its greatest height and not
    // grow with the text.
    model.setDraft(QStringLiteral("line\n").repeated(40));
    const int tallest = int(bar->input()->metrics().maximumHeight());
    EXPECT_TRUE(QTest::qWaitFor([&] { return input->height() == tallest; }, 60000))
        << input->height();
    // An emptied draft must bring the input back down to a single line, as after a send.
    model.setDraft(QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return input->height() == oneLine; }, 60000))
        << input->height();
}

// Whatever is pasted, the input is as tall as all its paragraphs laid out, within its line
// limits, and the draft holds every character.
TEST_F(Composer, APasteIsKeptWholeAndTheInputFitsItsText)
{
    // Two thousand different lines make a document far taller than the input, where a height taken
    // from a partial layout would differ from one taken from the whole text.
    QString log;
    for (int i = 0; i < 2000; ++i)
        log += QStringLiteral("2026-12-16 14:56:%1 worker %2 handled a request\n")
                   .arg(i % 60)
                   .arg(i);
    const struct
    {
        const char* name;
        QString text;
    } pastes[] = {
        { "one word", QStringLiteral("hello") },
        { "three lines", QStringLiteral("a\nb\nc") },
        { "a paragraph that wraps", QStringLiteral("words that wrap ").repeated(40) },
        { "a log", log },
        { "one long line", QString(30'000, QLatin1Char('x')) },
    };
    ComposerTextInput* input = bar->input();
    const ComposerLineMetrics& metrics = input->metrics();
    // Works out the expected height from the text itself: the block heights are added up and
    // rounded up, the inset is added above and below, and metrics.height keeps the sum within the
    // line limits.
    const auto fits = [&] {
        QAbstractTextDocumentLayout* layout = input->document()->documentLayout();
        qreal height = 0;
        for (QTextBlock block = input->document()->begin(); block.isValid(); block = block.next())
            height += layout->blockBoundingRect(block).height();
        const qreal text = std::ceil(height);
        return input->height() == int(std::ceil(metrics.height(text + 2 * metrics.verticalInset)));
    };
    for (const auto& paste : pastes) {
        SCOPED_TRACE(paste.name);
        model.setDraft(QString());
        input->setFocus();
        QGuiApplication::clipboard()->setText(paste.text);
        // The paste goes through the real key, so it takes the input's own path for Ctrl+V and not
        // a call that bypasses it.
        QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
        // A character typed straight after the paste must land behind it, so the draft has to
        // equal the pasted text plus "!". This also catches a cursor left in the wrong place.
        QTest::keyClick(input, Qt::Key_Exclam, Qt::ShiftModifier, '!');
        EXPECT_TRUE(model.draft() == paste.text + u'!') << "the draft holds every character";
        // Allows about ten seconds for the layout of the long texts to settle. The check after the
        // loop decides, since the loop also ends when the time is up.
        for (int i = 0; i < 1000 && !fits(); ++i)
            QTest::qWait(10);
        EXPECT_TRUE(fits()) << input->height();
    }
}

TEST_F(Composer, StopAndQueuedFollowUps)
{
    QStringList cancelled;
    QList<std::pair<QString, int>> dropped;
    model.onCancelStream = [&](QString session) -> QCoro::Task<void> {
        cancelled.append(session);
        co_return;
    };
    model.onCancelQueuedFollowUp = [&](QString session, int index) {
        dropped.append({ session, index });
    };
    // With a cancel callback set, streaming turns the same button into the stop button. The object
    // name tells the two apart.
    model.setStreaming(true);
    EXPECT_EQ(bar->sendButton()->objectName(), QStringLiteral("stopButton"));
    QTest::mouseClick(bar->sendButton(), Qt::LeftButton);
    QTest::qWait(5);
    EXPECT_EQ(cancelled, QStringList { QStringLiteral("s1") });

    // Without a way to stop, the send button stays, disabled.
    model.onCancelStream = nullptr;
    // Streaming goes off and on again so that the bar chooses its button anew, now that the
    // callback is gone.
    model.setStreaming(false);
    model.setStreaming(true);
    EXPECT_EQ(bar->sendButton()->objectName(), QStringLiteral("sendButton"));
    EXPECT_FALSE(bar->sendButton()->isEnabled());

    const ChatComposeAttachment image
        = attachment(ChatComposeAttachment::Kind::pastedImage, jpegDataURL(8, 8));
    // The three previews cover trimmed text, an entry with only an image, which reads "[image]",
    // and an entry with nothing in it. The empty one keeps its chip, so that chip positions match
    // positions in the queue.
    model.setQueuedFollowUps({ { QStringLiteral("  first  "), {}, {} },
        { QString(), { image }, {} }, { QString(), {}, {} } });
    ASSERT_EQ(bar->queuedChips().size(), 3);
    QStringList previews;
    for (QWidget* chip : bar->queuedChips())
        previews.append(chip->findChild<VorixLabel*>(QStringLiteral("queuedPreview"))->text());
    EXPECT_EQ(
        previews, (QStringList { QStringLiteral("first"), QStringLiteral("[image]"), QString() }));
    // The middle chip is clicked because its index, 1, differs from both the first and the last,
    // so a fixed or reversed index would show.
    QTest::mouseClick(
        bar->queuedChips()[1]->findChild<QAbstractButton*>(QStringLiteral("cancelQueued")),
        Qt::LeftButton);
    EXPECT_EQ(dropped, (QList<std::pair<QString, int>> { { QStringLiteral("s1"), 1 } }));
}

TEST_F(Composer, TheSendButtonReadsSendOrStopAndIsRenamedOnlyWhenThatChanges)
{
    const QString sendName = VorixL10n::text(VorixL10n::Key::chatSend);
    const QString stopName = VorixL10n::text(VorixL10n::Key::chatStop);
    // If both names were the same words, the comparisons below could not tell a rename from none.
    ASSERT_NE(sendName, stopName);
    const auto cancel = [](QString) -> QCoro::Task<void> { co_return; };
    VorixTest::AccessibleEventLog log;
    struct Step
    {
        const char* what;
        std::function<void()> act;
        QString name;
        int renamed; // name changes a screen reader is told of
    };
    const Step steps[] = {
        { "typing a message", [&] { QTest::keyClicks(bar->input(), QStringLiteral("hello")); },
            sendName, 0 },
        { "a reply streams that can be stopped",
            [&] {
                // The callback is set before streaming starts, because the button becomes a stop
                // button only if there is a way to stop at that point.
                model.onCancelStream = cancel;
                model.setStreaming(true);
            },
            stopName, 1 },
        { "typing while it streams", [&] { QTest::keyClicks(bar->input(), QStringLiteral("!")); },
            stopName, 0 },
        { "the reply ends", [&] { model.setStreaming(false); }, sendName, 1 },
        { "a reply streams that cannot be stopped",
            [&] {
                // Streaming starts without a way to stop, so the button keeps its name and a
                // screen reader must hear nothing.
                model.onCancelStream = nullptr;
                model.setStreaming(true);
            },
            sendName, 0 },
        { "the draft is cleared", [&] { model.setDraft(QString()); }, sendName, 0 },
    };
    bar->input()->setFocus();
    // Drops the events caused by moving the focus. Each step below takes the log again, so every
    // count covers that step alone.
    log.take();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // Lets posted updates run first, so that a rename done later in the event loop is counted
        // in the step that caused it.
        ASSERT_TRUE(VorixTest::runPostedWork());
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(bar->sendButton());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(QAccessible::Name), step.name);
        // Narrowed to the send button, since other parts of the composer may report changes of
        // their own during the same step.
        const auto renamed = VorixTest::AccessibleEventLog::ofTypes(
            VorixTest::AccessibleEventLog::within(log.take(), bar->sendButton()),
            { QAccessible::NameChanged });
        EXPECT_EQ(renamed.size(), step.renamed)
            << VorixTest::AccessibleEventLog::describe(renamed).toStdString();
    }
}

// A stand-in perception helper: records each request it reads, then answers with `reply` and
// exits with `status`.
QString helperScript(const QString& name, const QByteArray& reply, int status, const QString& log)
{
    const QString path = QDir(VorixTest::temporaryFolder()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The script appends its whole input to the log and then a line break, so the log gains a line
    // per run and shows how often the helper was started. cat ends only when the caller closes the
    // input. The short sleep keeps the capture in flight for a moment.
    file.write(
        "#!/bin/sh\ncat >> '" + log.toUtf8() + "'\necho >> '" + log.toUtf8() + "'\nsleep 0.05\n");
    // The quoted EOF keeps the shell from expanding anything in the reply, so the JSON is written
    // as given. An empty reply writes nothing at all.
    if (!reply.isEmpty())
        file.write("cat <<'EOF'\n" + reply + "\nEOF\n");
    file.write("exit " + QByteArray::number(status) + "\n");
    // Closed before it is run, so that its content is written out. Linux also refuses to execute a
    // file that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST_F(Composer, CaptureOutcomesBecomeAnAttachmentOrTheErrorLine)
{
    struct Case
    {
        const char* name;
        QByteArray reply;
        int status;
        std::optional<QString> error;
        bool attached;
    };
    const QByteArray image = jpegDataURL(40, 30).toLatin1();
    // Every failure reads the same plain words; the helper's own reason goes to the log.
    const QString failed = VorixL10n::text(VorixL10n::Key::chatCaptureFailed);
    // Failures of four kinds, from a bad exit status to a refusal, all end in the same error line.
    // A reply that says ok but brings no image is not a failure: it gives neither an error nor an
    // attachment.
    const Case cases[] = {
        { "helper crashed", {}, 3, failed, false },
        { "helper wrote no JSON", "not json", 0, failed, false },
        { "refused with a reason", R"({"ok":false,"error":"target_required"})", 0, failed, false },
        { "refused without a reason", R"({"ok":false})", 0, failed, false },
        { "ok without an image", R"({"ok":true,"data":{}})", 0, std::nullopt, false },
        { "ok with an image",
            R"({"ok":true,"data":{"image":")" + image
                + R"(","level_used":"glance","context":{"app_bundle_id":"org.example.App"}}})",
            0, std::nullopt, true },
    };
    int index = 0;
    for (const Case& c : cases) {
        // The log and the script of a case share one number. The log is named first because the
        // index moves on when the script is named.
        const QString log
            = QDir(VorixTest::temporaryFolder()).filePath(QStringLiteral("requests%1").arg(index));
        model.perceptionHelperPath
            = helperScript(QStringLiteral("helper%1").arg(index++), c.reply, c.status, log);
        model.setPendingAttachments({});
        model.setAttachmentError(std::nullopt);
        // Two starts in a row run one capture.
        bar->captureScreen();
        bar->captureScreen();
        // Checked before the event loop turns: the capture counts as in flight as soon as it is
        // asked for, which is what lets the second call be dropped.
        EXPECT_TRUE(bar->captureInFlight()) << c.name;
        EXPECT_FALSE(bar->attachMenu()->actions().first()->isEnabled()) << c.name;
        // isVisibleTo asks whether the label would show inside the bar, so the answer does not
        // depend on the window being on screen.
        EXPECT_TRUE(bar->captureStatus()->isVisibleTo(bar.get())) << c.name;
        EXPECT_EQ(bar->captureStatus()->text(), "Capturing the screen…") << c.name;
        waitFor([&] { return !bar->captureInFlight(); });
        EXPECT_FALSE(bar->captureStatus()->isVisibleTo(bar.get())) << c.name;
        QFile requests(log);
        requests.open(QIODevice::ReadOnly);
        // Trimming removes the line break written after the request, which would otherwise split
        // off an extra empty entry. An empty log also yields one entry, so it is the comparison of
        // the request below that proves the helper was asked.
        const QList<QByteArray> lines = requests.readAll().trimmed().split('\n');
        ASSERT_EQ(lines.size(), 1) << c.name;
        const QJsonObject request = QJsonDocument::fromJson(lines.first()).object();
        // The whole object is compared, so an extra or missing field in the request fails as well.
        EXPECT_EQ(request, (QJsonObject { { "level", "glance" }, { "target", "screen" } }))
            << c.name;
        EXPECT_EQ(model.attachmentError(), c.error) << c.name;
        ASSERT_EQ(model.pendingAttachments().size(), c.attached ? 1 : 0) << c.name;
        if (c.attached) {
            // level_used is read from the data object itself, while app_bundle_id comes from the
            // context object nested inside it.
            const ChatComposeAttachment& made = model.pendingAttachments().first();
            EXPECT_EQ(made.kind, ChatComposeAttachment::Kind::perceptionCapture);
            EXPECT_EQ(made.levelUsed, QStringLiteral("glance"));
            EXPECT_EQ(made.appBundleId, QStringLiteral("org.example.App"));
            ASSERT_EQ(bar->attachmentChips().size(), 1);
            EXPECT_TRUE(bar->attachmentChips().first()->showsThumbnail());
        }
    }
}

TEST_F(Composer, ClipboardPasteAndDropsAddImages)
{
    QClipboard* clipboard = QApplication::clipboard();
    // Text only: the menu reports it, Ctrl+V pastes the text.
    clipboard->setText(QStringLiteral("plain words"));
    // The menu entry wants an image and reports when there is none. The key press below sees the
    // same clipboard and falls back to pasting text.
    bar->pasteFromClipboard();
    EXPECT_EQ(model.attachmentError(), QStringLiteral("No image on clipboard"));
    bar->input()->setFocus();
    QTest::keyClick(bar->input(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(model.draft(), QStringLiteral("plain words"));

    // An image: Ctrl+V attaches it and leaves the text alone; an auto-repeat adds nothing.
    QImage picture(50, 30, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    clipboard->setImage(picture);
    QTest::keyClick(bar->input(), Qt::Key_V, Qt::ControlModifier);
    // The last argument marks the event as an auto-repeat, as when the keys are held down.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"), true);
    QApplication::sendEvent(bar->input(), &repeat);
    waitFor([&] { return !model.pendingAttachments().isEmpty(); });
    // A second attachment from the repeated key would arrive late too, so some time passes before
    // the count is checked.
    QTest::qWait(50);
    ASSERT_EQ(model.pendingAttachments().size(), 1);
    EXPECT_EQ(model.pendingAttachments().first().kind, ChatComposeAttachment::Kind::pastedImage);
    EXPECT_FALSE(model.attachmentError()) << "a new attachment clears the error";
    EXPECT_EQ(model.draft(), QStringLiteral("plain words"));

    // Three dropped image files: three chips, each its own identifier.
    QMimeData drop;
    drop.setUrls({ QUrl::fromLocalFile(imageFile(QStringLiteral("1.png"))),
        QUrl::fromLocalFile(imageFile(QStringLiteral("2.png"))),
        QUrl::fromLocalFile(imageFile(QStringLiteral("3.png"))) });
    bar->handleDrop(&drop);
    // The pasted image is still there, so the three dropped files bring the list to 1 + 3 = 4.
    waitFor([&] { return model.pendingAttachments().size() == 4; });
    ASSERT_EQ(model.pendingAttachments().size(), 4);
    // A set drops duplicates, so a size of 4 proves that no two attachments share an identifier.
    // Removal goes by identifier, and a shared one would make it ambiguous.
    QSet<QUuid> ids;
    for (const ChatComposeAttachment& a : model.pendingAttachments())
        ids.insert(a.id);
    EXPECT_EQ(ids.size(), 4);
    EXPECT_EQ(model.pendingAttachments().last().kind, ChatComposeAttachment::Kind::droppedImage);
    ASSERT_EQ(bar->attachmentChips().size(), 4);

    // Removing one of several keeps the error; removing the last clears it.
    model.setAttachmentError(QStringLiteral("some error"));
    // Goes from 4 attachments to 3, and the error has to stay because others remain.
    QTest::mouseClick(bar->attachmentChips().first()->findChild<QAbstractButton*>(
                          QStringLiteral("removeAttachment")),
        Qt::LeftButton);
    EXPECT_EQ(model.pendingAttachments().size(), 3);
    EXPECT_TRUE(model.attachmentError());
    // A copy: each removal replaces the model's list.
    const QList<ChatComposeAttachment> shown = model.pendingAttachments();
    for (const ChatComposeAttachment& a : shown)
        bar->removeAttachment(a.id);
    EXPECT_FALSE(model.attachmentError());
    // The clipboard belongs to the whole application, so the image would otherwise still be there
    // for the tests that follow.
    clipboard->clear();
}

// An attachment removed from the keyboard: its chip goes once the event loop turns, and the
// keyboard leaves it as it goes, for somewhere no key acts, never for nothing (where a Return
// would reach the window); the Return typed next sends nothing.
TEST_F(Composer, TheKeyboardOnARemovedAttachmentRestsWhereNoKeyActs)
{
    bar->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bar.get()));
    // With an empty draft a stray Return would send nothing anyway, and the last check would pass
    // without proving anything.
    model.setDraft(QStringLiteral("Water the plants"));
    QMimeData drop;
    drop.setUrls({ QUrl::fromLocalFile(imageFile(QStringLiteral("kept.png"))),
        QUrl::fromLocalFile(imageFile(QStringLiteral("removed.png"))) });
    bar->handleDrop(&drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->attachmentChips().size() == 2; }, 60000));
    auto* remove = bar->attachmentChips().last()->findChild<QAbstractButton*>(
        QStringLiteral("removeAttachment"));
    remove->setFocus(Qt::TabFocusReason);
    // The key goes to the window, not to a named widget, so it reaches whatever holds the focus,
    // as real typing does.
    QTest::keyClick(bar->windowHandle(), Qt::Key_Space);
    ASSERT_EQ(model.pendingAttachments().size(), 1);
    // Deletes what is waiting for deferred deletion now, without needing the loop to come round to
    // it. The chip's remove button goes with it, so that pointer must not be used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "the keyboard went to nothing with the chip";
    // Two resting places are accepted: a keyboard place, or a widget that the Tab key does not
    // stop at. An ordinary control in the tab order would act on the next key.
    EXPECT_TRUE(VorixKeyboardPlace::isPlace(focused) || !(focused->focusPolicy() & Qt::TabFocus))
        << "the keyboard went to " << focused->metaObject()->className();
    QTest::keyClick(bar->windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent.isEmpty()) << "a Return sent the message";
}

TEST(AttachmentChip, TitlesSubtitlesAndThePlaceholder)
{
    using Kind = ChatComposeAttachment::Kind;
    struct Case
    {
        Kind kind;
        std::optional<QString> level, app;
        QString title;
        std::optional<QString> subtitle;
    };
    // The subtitle of a screen capture is its level, or the app if no level is known. For a pasted
    // image the level is ignored, and a dropped one shows its app. With nothing to show there is
    // no subtitle.
    const Case cases[] = {
        { Kind::perceptionCapture, QStringLiteral("glance"), QStringLiteral("org.app"),
            QStringLiteral("Screen capture"), QStringLiteral("glance") },
        { Kind::perceptionCapture, std::nullopt, QStringLiteral("org.app"),
            QStringLiteral("Screen capture"), QStringLiteral("org.app") },
        { Kind::perceptionCapture, std::nullopt, std::nullopt, QStringLiteral("Screen capture"),
            std::nullopt },
        { Kind::pastedImage, QStringLiteral("glance"), std::nullopt, QStringLiteral("Pasted image"),
            std::nullopt },
        { Kind::droppedImage, std::nullopt, QStringLiteral("org.app"), QStringLiteral("Image"),
            QStringLiteral("org.app") },
    };
    for (const Case& c : cases) {
        ChatComposeAttachment a = attachment(c.kind, jpegDataURL(8, 8));
        a.levelUsed = c.level;
        a.appBundleId = c.app;
        EXPECT_EQ(AttachmentChip::title(c.kind), c.title);
        EXPECT_EQ(AttachmentChip::subtitle(a), c.subtitle);
    }
    // The faults lie at different depths: no comma to split at, characters outside base64, base64
    // that holds no image, and good JPEG data with a line break put into it. Each chip must still
    // be built, only without a thumbnail.
    for (const QString& bad :
        { QStringLiteral("no comma"), QStringLiteral("data:image/png;base64,@@"),
            QStringLiteral("data:image/png;base64,QUJD"),
            jpegDataURL(8, 8).insert(40, QLatin1Char('\n')) }) {
        AttachmentChip chip(attachment(Kind::pastedImage, bad));
        EXPECT_FALSE(chip.showsThumbnail()) << bad.left(40).toStdString();
    }
    AttachmentChip chip(attachment(Kind::pastedImage, jpegDataURL(300, 100)));
    EXPECT_TRUE(chip.showsThumbnail());
    int removed = 0;
    // The chip only reports the click. Taking the attachment out of the model is left to whoever
    // listens, so one click must give exactly one signal.
    QObject::connect(&chip, &AttachmentChip::removeClicked, [&] { ++removed; });
    QTest::mouseClick(
        chip.findChild<QAbstractButton*>(QStringLiteral("removeAttachment")), Qt::LeftButton);
    EXPECT_EQ(removed, 1);
}

TEST_F(Composer, AnEmptyComposerIsOnlyTheInputBand)
{
    model.setDraft(QString());
    model.setPendingAttachments({});
    model.setQueuedFollowUps({});
    model.setAttachmentError(std::nullopt);
    // Gives the bar a turn of the event loop to drop rows and settle its layout before its size
    // hint is read.
    QTest::qWait(10);
    EXPECT_TRUE(bar->queuedChips().isEmpty());
    EXPECT_TRUE(bar->attachmentChips().isEmpty());
    EXPECT_TRUE(bar->errorLabel()->isHidden());
    // 12 above and below the 52-pixel band (36 input plus 8 and 8).
    EXPECT_EQ(bar->sizeHint().height(), 12 + 52 + 12);
    // Shrinks the bar to the height it asks for, so that the picture shows the band without spare
    // space around it.
    bar->resize(720, bar->sizeHint().height());
    VorixTest::saveScreenshot(bar.get(), QStringLiteral("chat-composer-empty"));
}

TEST_F(Composer, TheAttachMenuOpensWithItsIcons)
{
    QMenu* menu = bar->attachMenu();
    QAbstractButton* attach = bar->findChild<QAbstractButton*>(QStringLiteral("attachMenuButton"));
    ASSERT_TRUE(attach);
    QTest::mouseClick(attach, Qt::LeftButton);
    // The click returns while the menu is open, and the menu has to be on screen before its
    // picture is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (const QAction* action : menu->actions())
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
    VorixTest::saveScreenshot(menu, QStringLiteral("chat-composer-attach-menu"));
    // An open popup holds the mouse and keyboard, so it is closed before the fixture takes the bar
    // down.
    menu->hide();
}
