/*
 * Builds the chat column (header, notices above the transcript, composer) and keeps it in step
 * with the ChatPaneModel. A model signal runs a refresh that reads the model's present state and
 * sets the widgets; user actions go back through the model's methods and callbacks. Transcript
 * changes and finished Markdown cuts share one single-shot timer, so a burst ends in one
 * refreshTranscript, which works from the first changed message on. The deletion notice has its
 * own small state, set by tellSessionDeleted and moved on by refreshSession.
 */
#include "CenterChatView.h"

#include "VorixUI/Controls/VorixAccessibleElement.h"

#include "ChatPaneModel.h"
#include "ComposerBar.h"
#include "ComposerSymbolButton.h"
#include "TranscriptView.h"
#include "UnifiedModelMenuButton.h"

#include "Core/Chat/MarkdownPieceWorker.h"
#include "Core/Chat/TranscriptRows.h"
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixAnnouncer.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSpinner.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Controls/VorixVisibility.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using Role = VorixTheme::ColorRole;
using Key = VorixL10n::Key;

namespace {

// A plain filled area: the header's elevated background, the divider.
class Fill : public QWidget
{
public:
    Fill(Role role, QWidget* parent)
        : QWidget(parent)
        , m_role(role)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour is looked up at each paint, so a repaint is enough to pick up another one
        // from the theme.
        QPainter(this).fillRect(rect(), VorixTheme::color(m_role));
    }

private:
    Role m_role;
};

// The small turning spinner of the loading row.
class Spinner : public QWidget
{
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
        auto* timer = new QTimer(this);
        timer->setInterval(80);
        connect(timer, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees at 80 ms each: one turn takes 0.96 s.
            m_angle = (m_angle + 30) % 360;
            update();
        });
        timer->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        VorixSpinner::paint(&painter, QRectF(rect()), m_angle, VorixTheme::color(Role::textMuted));
    }

private:
    int m_angle = 0;
};

// Frame time: streamed deltas arriving faster than this are applied together.
constexpr int frameMilliseconds = 16;

} // namespace

CenterChatView::CenterChatView(ChatPaneModel* model, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_compact(compact)
{
    setObjectName(QStringLiteral("centerChatView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new Fill(Role::bgElevated, this);
    header->setObjectName(QStringLiteral("chatHeader"));
    // Has to come before setModelChooser below, which finds its place in the header by the right
    // panel button made here.
    buildHeader(header);
    auto* divider = new Fill(Role::border, this);
    divider->setFixedHeight(1);

    auto* body = new Fill(Role::centerBg, this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    auto* notices = new QWidget(body);
    auto* noticeLayout = new QVBoxLayout(notices);
    noticeLayout->setContentsMargins(20, 20, 20, 0);
    noticeLayout->setSpacing(12);

    m_loading = new QWidget(notices);
    m_loading->setObjectName(QStringLiteral("loadingRow"));
    auto* loadingLayout = new QHBoxLayout(m_loading);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->setSpacing(8);
    m_loadingText = new VorixLabel(QString(), VorixFont::system(12), Role::textMuted, m_loading);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new Spinner(m_loading));
    loadingLayout->addWidget(m_loadingText);
    loadingLayout->addStretch(1);

    m_errorNotice
        = new VorixStateNotice(QString(), QString(), VorixStateNotice::Tone::danger, notices);
    m_errorNotice->setObjectName(QStringLiteral("errorNotice"));
    m_deviceNotice
        = new VorixStateNotice(QString(), QString(), VorixStateNotice::Tone::danger, notices);
    m_deviceNotice->setObjectName(QStringLiteral("deviceNotice"));
    m_emptyNotice
        = new VorixStateNotice(QString(), QString(), VorixStateNotice::Tone::neutral, notices);
    m_emptyNotice->setObjectName(QStringLiteral("emptyNotice"));
    m_savingNotice
        = new VorixStateNotice(QString(), QString(), VorixStateNotice::Tone::warning, notices);
    m_savingNotice->setObjectName(QStringLiteral("savingNotice"));
    m_savingNotice->readOutWhenShown();
    m_savingNotice->hide();
    m_deletedNotice
        = new VorixStateNotice(QString(), QString(), VorixStateNotice::Tone::warning, notices);
    m_deletedNotice->setObjectName(QStringLiteral("sessionDeletedNotice"));
    m_deletedNotice->hide();
    // The order of these calls is the order on screen: a deletion is told above everything else,
    // and hidden notices take no room.
    noticeLayout->addWidget(m_deletedNotice);
    noticeLayout->addWidget(m_savingNotice);
    noticeLayout->addWidget(m_loading);
    noticeLayout->addWidget(m_errorNotice);
    noticeLayout->addWidget(m_deviceNotice);
    noticeLayout->addWidget(m_emptyNotice);

    m_transcript = new TranscriptView(body);
    m_transcript->setObjectName(QStringLiteral("transcript"));
    bodyLayout->addWidget(notices);
    // The stretch gives the transcript all the height the notices leave, so it grows and shrinks
    // as they hide and show.
    bodyLayout->addWidget(m_transcript, 1);

    m_composer = new ComposerBar(model, compact, this);

    column->addWidget(header);
    column->addWidget(divider);
    column->addWidget(body, 1);
    column->addWidget(m_composer);

    m_rows = new TranscriptRows(nullptr, this);
    m_frame = new QTimer(this);
    m_frame->setSingleShot(true);
    connect(m_frame, &QTimer::timeout, this, &CenterChatView::refreshTranscript);
    const auto scheduleRefresh = [this] {
        // A refresh is already due and will read the model's state at that time, so this change is
        // covered. Starting the timer again would push the refresh back with every delta, and a
        // steady stream could hold it off for long.
        if (m_frame->isActive())
            return;
        // After a quiet frame the change shows on the next turn of the event loop (a sent
        // message appears at once); changes coming faster wait for the frame's end.
        const qint64 since
            = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : frameMilliseconds;
        // With 5 ms gone since the last refresh the timer waits 11 ms; with 40 ms gone the
        // difference is -24 and is clamped to 0. Before the first refresh the elapsed time counts
        // as a full frame, which also gives 0.
        m_frame->start(int(std::clamp<qint64>(frameMilliseconds - since, 0, frameMilliseconds)));
    };
    connect(m_model, &ChatPaneModel::transcriptChanged, this, scheduleRefresh);
    // A long reply is cut into pieces off the GUI thread: when its pieces come, its rows are
    // built again.
    connect(&MarkdownPieceWorker::shared(), &MarkdownPieceWorker::cut, this,
        [this, scheduleRefresh](const QString& key) {
            const QString id = MarkdownPieceWorker::messageOf(key);
            const QList<ChatMessageDisplay>& messages = m_model->transcript().messages;
            // Mostly the reply that streams in, the last one.
            for (qsizetype i = messages.size() - 1; i >= 0; --i) {
                if (messages[i].id == id) {
                    // Keeps the lowest index among the cuts that arrive before the next refresh:
                    // cuts for messages 7 and then 4 leave 4. The model's own revision does not
                    // tell of a cut, so refreshTranscript takes this index into account beside it.
                    // A key whose message is not in the transcript matches nothing and is ignored.
                    m_cutFrom = std::min(m_cutFrom, i);
                    scheduleRefresh();
                    return;
                }
            }
        });
    // The user's own message is read where it lands: a send while reading further up brings the
    // conversation to its end, and the new message is followed there.
    connect(m_composer, &ComposerBar::sent, this, [this] { m_transcript->scrollToLatest(true); });
    connect(m_model, &ChatPaneModel::sessionChanged, this, &CenterChatView::refreshSession);
    connect(m_model, &ChatPaneModel::sessionDeletedElsewhere, this,
        [this](const QString& title, bool typedGivenBack) {
            tellSessionDeleted(title, typedGivenBack, true);
        });
    connect(m_model, &ChatPaneModel::otherSessionDeletedElsewhere, this,
        [this](const QString& title) { tellSessionDeleted(title, true, false); });
    // The notice may have been given the keyboard by tellSessionDeleted; once the keyboard leaves
    // it, it has been read and goes. With the notice as the context object, the connection ends
    // with it.
    connect(qApp, &QApplication::focusChanged, m_deletedNotice, [this](QWidget* old, QWidget*) {
        if (old == m_deletedNotice)
            m_deletedNotice->hide();
    });
    connect(m_model, &ChatPaneModel::headerChanged, this, &CenterChatView::refreshHeader);
    // A request from the transcript is dropped when there are no older messages or nobody has set
    // onLoadOlder.
    connect(m_transcript, &TranscriptView::loadOlderRequested, this, [this] {
        if (m_model->transcript().hasMoreOlderMessages && m_model->onLoadOlder)
            m_model->onLoadOlder();
    });

    m_modelMenu = new UnifiedModelMenuButton(header);
    m_modelMenu->onSelectModel = [this](const QString& id) { m_model->selectMainChatModel(id); };
    m_modelMenu->onSelectPreset = [this](const QString& id) { m_model->selectPreset(id); };
    m_modelMenu->onTapManage = [this] { m_model->manageModels(); };
    setModelChooser(m_modelMenu);
    connect(
        m_model, &ChatPaneModel::modelSelectionChanged, this, &CenterChatView::refreshModelMenu);
    // The viewer is part of the row context, which refreshTranscript compares and rebuilds, so a
    // change of viewer goes there directly instead of waiting for the frame timer.
    connect(m_model, &ChatPaneModel::viewerChanged, this, &CenterChatView::refreshTranscript);
    connect(m_model, &ChatPaneModel::localSavingChanged, this, &CenterChatView::refreshSaving);

    // The cards' sub-session actions go through the model, read when they are used.
    QPointer<ChatPaneModel> guard(m_model);
    m_transcript->onCancelSubSession
        = [guard](QString sessionID) -> QCoro::Task<std::optional<QString>> {
        // The model may be gone, or the callback unset, by the time a card's button is used; the
        // answer is then no error text.
        if (!guard || !guard->onCancelSubSession)
            co_return std::nullopt;
        // The copy lives in the coroutine's frame, so the function being awaited stays alive even
        // if the model goes or its callback is replaced meanwhile. After the wait the model is not
        // touched again.
        const auto cancel = guard->onCancelSubSession;
        const std::optional<QString> error = co_await cancel(std::move(sessionID));
        co_return error;
    };
    m_transcript->onOpenSubSession = [guard](QString sessionID) -> QCoro::Task<void> {
        if (!guard || !guard->onOpenSubSession)
            co_return;
        // Copied for the same reason as in the cancel action above.
        const auto open = guard->onOpenSubSession;
        co_await open(std::move(sessionID));
    };

    // The first fill comes last because these calls use the notices, the transcript, the header's
    // widgets and m_rows without checking that they exist. No signal is needed for the state the
    // model already has.
    updateTexts();
    refreshSession();
    refreshModelMenu();
    refreshTranscript();
    refreshSaving();
}

void CenterChatView::refreshSaving()
{
    VorixVisibility::setVisible(m_savingNotice, m_model->localSavingFailed());
}

void CenterChatView::refreshModelMenu()
{
    // Null once setModelChooser has put another widget in the menu's place; the model's signal
    // still arrives here after that.
    if (!m_modelMenu)
        return;
    const ModelSelectionState& selection = m_model->modelSelection();
    m_modelMenu->setContent({ selection.mainChatModelLabel, selection.mainChatModelID,
        selection.chooserModels, selection.presetChips, selection.activePresetID });
}

void CenterChatView::buildHeader(QWidget* header)
{
    m_headerLayout = new QHBoxLayout(header);
    const int side = m_compact ? 12 : 24;
    m_headerLayout->setContentsMargins(side, 8, side, 8);
    m_headerLayout->setSpacing(m_compact ? 8 : 16);
    header->setMinimumHeight(m_compact ? 56 : 72);

    // Whether there is a leading button is decided here, once: the model's callback for this
    // layout must be set before the view is made, as setting it later adds no button. The click
    // handlers check the callback again because it may have been cleared since.
    if (m_compact && m_model->onShowSessions) {
        m_leading = new ComposerSymbolButton(QStringLiteral("line.3.horizontal"), 16,
            VorixSymbols::Weight::regular, Role::text, QSize(32, 32), QString(), header);
        connect(m_leading, &QAbstractButton::clicked, this, [this] {
            if (m_model->onShowSessions)
                m_model->onShowSessions();
        });
    } else if (!m_compact && m_model->onShowSidebar) {
        m_leading = new ComposerSymbolButton(QStringLiteral("sidebar.left"), 14,
            VorixSymbols::Weight::regular, Role::textMuted, QSize(28, 28), QString(), header);
        connect(m_leading, &QAbstractButton::clicked, this, [this] {
            if (m_model->onShowSidebar)
                m_model->onShowSidebar();
        });
    }
    // Without a callback m_leading stays null, and the title starts at the header's margin.
    if (m_leading) {
        m_leading->setObjectName(QStringLiteral("sessionsButton"));
        m_headerLayout->addWidget(m_leading);
    }
    m_title = new VorixLabel(QString(), VorixFont::system(14), Role::textPrimary, header);
    m_title->setObjectName(QStringLiteral("chatTitle"));
    // The title takes the width left between the buttons and is cut with an ellipsis at its end,
    // so a long one does not widen the window.
    m_title->setElideMode(Qt::ElideRight);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_headerLayout->addWidget(m_title, 1);
    m_rightPanel = new ComposerSymbolButton(
        m_compact ? QStringLiteral("square.grid.2x2") : QStringLiteral("sidebar.right"), 14,
        VorixSymbols::Weight::regular, Role::textMuted, QSize(28, 28), QString(), header);
    m_rightPanel->setObjectName(QStringLiteral("rightPanelButton"));
    connect(m_rightPanel, &QAbstractButton::clicked, this, [this] {
        if (m_model->onToggleRightPanel)
            m_model->onToggleRightPanel();
    });
    m_headerLayout->addWidget(m_rightPanel);
}

void CenterChatView::setRightPanelShown(bool shown)
{
    // The button turns into a toggle at the first call; until someone reports the panel's state it
    // stays a plain button. A checkable button flips itself on a click, so the panel's real state
    // has to be passed here after each change to keep the two in step.
    if (!m_rightPanel->isCheckable()) {
        VorixAccessibleElement::installButton(m_rightPanel, QAccessible::Button);
        m_rightPanel->setCheckable(true);
    }
    m_rightPanel->setChecked(shown);
}

void CenterChatView::setModelChooser(QWidget* chooser)
{
    // The old chooser is deleted on a later turn of the event loop, so it may be replaced from
    // within one of its own signals.
    if (m_chooser)
        m_chooser->deleteLater();
    // Forgets the built-in menu when another widget replaces it, or refreshModelMenu would use a
    // deleted object.
    if (m_chooser == m_modelMenu && chooser != m_modelMenu)
        m_modelMenu = nullptr;
    m_chooser = chooser;
    // Goes in just before the right panel button, and the layout makes the header its parent. A
    // null chooser leaves the place empty.
    if (chooser)
        m_headerLayout->insertWidget(m_headerLayout->indexOf(m_rightPanel), chooser);
}

// Sets every text that depends on the language, at construction, on a language change and when a
// deletion is told. It reads the stored state (last error, deleted title) and may be run again at
// any time after the constructor has made the widgets.
void CenterChatView::updateTexts()
{
    if (m_leading)
        m_leading->setAccessibleName(VorixL10n::text(Key::navSessionsAria));
    m_rightPanel->setAccessibleName(VorixL10n::text(Key::rightPanelModules));
    m_transcript->setAccessibleName(VorixL10n::text(Key::chatTranscriptAria));
    m_loadingText->setText(VorixL10n::text(Key::chatLoadingSessions));
    m_errorNotice->setTitle(VorixL10n::text(Key::chatError));
    // The error is worded when shown: again in the language chosen now.
    if (const std::optional<UserErrorMessage>& error = m_model->transcript().lastError)
        m_errorNotice->setDescription(error->text());
    m_deviceNotice->setTitle(VorixL10n::text(Key::chatDeviceNotConnectedTitle));
    m_deviceNotice->setDescription(VorixL10n::text(Key::chatDeviceNotConnectedDescription));
    m_emptyNotice->setTitle(VorixL10n::text(Key::chatEmptyTitle));
    m_emptyNotice->setDescription(VorixL10n::text(Key::chatEmptyDescription));
    m_savingNotice->setTitle(VorixL10n::text(Key::chatLocalSavingFailedTitle));
    m_savingNotice->setDescription(VorixL10n::text(Key::chatLocalSavingFailedDescription));
    // A session without a title is named by the fallback for a new chat, looked up here so that it
    // follows the language too.
    m_deletedNotice->setTitle(VorixL10n::text(Key::chatSessionDeletedTitle,
        { { u"title",
            m_deletedTitle.isEmpty() ? VorixL10n::text(Key::chatNewChatFallback)
                                     : m_deletedTitle } }));
    m_deletedNotice->setDescription(
        m_deletedGivenBack ? VorixL10n::text(Key::chatSessionDeletedGivenBack) : QString());
    // If the notice is marked as a keyboard place, it was marked under its former name; mark it
    // again under the new one.
    if (VorixKeyboardPlace::isPlace(m_deletedNotice))
        VorixKeyboardPlace::mark(m_deletedNotice, m_deletedNotice->accessibleName());
    refreshHeader();
}

// Shows, marks and announces the deletion notice. `shown` says whether the deleted session was the
// one on screen. If it was, m_shownAfterDeletion stays unset until refreshSession stores the
// session the view moves to, so this must run before that change of session is signalled. If
// another one was deleted, no move follows and the present selection is stored at once.
void CenterChatView::tellSessionDeleted(const QString& title, bool typedGivenBack, bool shown)
{
    m_deletedTitle = title;
    m_deletedGivenBack = typedGivenBack;
    // The session shown stays for a deletion of another one: opening a session ends the notice.
    m_shownAfterDeletion.reset();
    if (!shown)
        m_shownAfterDeletion = m_model->selectedSessionID();
    // Puts the new title and description in before the notice's name is read for the mark and the
    // announcement.
    updateTexts();
    m_deletedNotice->show();
    const QString told = m_deletedNotice->accessibleName();
    VorixKeyboardPlace::mark(m_deletedNotice, told);
    // Keys meant for the gone session's composer must not go on into the next one's. Keys in
    // the composer of a session that stays go on there.
    if (shown
        && (VorixKeyboardPlace::holdsKeyboard(m_composer)
            || VorixKeyboardPlace::holdsKeyboard(m_transcript)))
        m_deletedNotice->setFocus(Qt::OtherFocusReason);
    VorixAnnouncer::announce(this, told);
}

void CenterChatView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The view keeps its widgets; their texts are set again in the new language.
    if (event->type() == QEvent::LanguageChange)
        updateTexts();
}

void CenterChatView::refreshHeader()
{
    m_title->setText(m_model->title());
    // The title is also part of the view's accessible name, so both are set together.
    setAccessibleName(VorixL10n::text(Key::routeDashboard) + u' ' + m_model->title());
}

void CenterChatView::refreshSession()
{
    // Without a session the transcript still gets a fixed identity, distinct from that of the
    // session shown before.
    m_transcript->setSessionIdentity(
        m_model->sessionIdentity().value_or(QStringLiteral("no-session")));
    // The deletion moves the selection on once; a session opened after that ends the notice.
    if (m_deletedNotice->isHidden())
        return;
    // Example: session A on screen is deleted and the view moves to B, so B is stored and the
    // notice stays; a later change to C differs from B and hides it. A repeated signal for B
    // changes nothing.
    if (!m_shownAfterDeletion)
        m_shownAfterDeletion = m_model->selectedSessionID();
    else if (*m_shownAfterDeletion != m_model->selectedSessionID())
        m_deletedNotice->hide();
}

void CenterChatView::flushTranscript()
{
    // Stops a pending refresh first, since the one made now covers it; otherwise the same state
    // would be read a second time a moment later.
    m_frame->stop();
    refreshTranscript();
}

// Brings notices, row context and rows to the model's present state. It may be called directly or
// by the frame timer, as often as needed: what is already shown is tracked by revision, message
// count and context, so a call without changes ends before the rows are touched.
void CenterChatView::refreshTranscript()
{
    const ChatPaneModel::Transcript& state = m_model->transcript();
    const bool empty = state.messages.isEmpty();
    const bool hasError = state.lastError && !state.lastError->isEmpty();
    // The loading row is for a first load: with messages on screen a reload shows no spinner. The
    // other three notices wait until loading has ended, so an empty list is not called empty while
    // its messages are still on the way.
    VorixVisibility::setVisible(m_loading, state.isLoading && empty);
    VorixVisibility::setVisible(m_errorNotice, hasError && !state.isLoading);
    if (hasError)
        m_errorNotice->setDescription(state.lastError->text());
    VorixVisibility::setVisible(m_deviceNotice, !state.localToolsAvailable && !state.isLoading);
    VorixVisibility::setVisible(m_emptyNotice, !state.isLoading && !state.lastError && empty);

    // A new context lays every row out again: only when the names shown for models, the viewer
    // or the sub-session actions change.
    const std::array<bool, 4> viewer { m_model->viewerAuthenticated(), m_model->viewerIsStaff(),
        bool(m_model->onCancelSubSession), bool(m_model->onOpenSubSession) };
    // m_contextSet forces the first context through, even when the model's values equal the
    // initial ones held here.
    if (!m_contextSet || m_shownModelNames != m_model->modelDisplayNames()
        || viewer != m_shownViewer) {
        m_contextSet = true;
        m_shownModelNames = m_model->modelDisplayNames();
        m_shownViewer = viewer;
        TranscriptRowContext context;
        context.modelDisplayNames = m_shownModelNames;
        context.authenticated = viewer[0];
        context.viewerIsStaff = viewer[1];
        context.canCancelSubSession = viewer[2];
        context.canOpenSubSession = viewer[3];
        QPointer<ChatPaneModel> model(m_model);
        // Looked up when a row asks, not copied into the context, so attachments added later are
        // found without a new context. If the model or its callback is gone, the list is empty.
        context.composeAttachments = [model](const QString& messageID) {
            return model && model->composeAttachments ? model->composeAttachments(messageID)
                                                      : QList<ChatComposeAttachment> {};
        };
        m_transcript->setRowContext(context);
    }
    m_transcript->setLoadOlder(
        state.hasMoreOlderMessages, state.isLoadingOlderMessages, state.isLoading);
    // The frame is measured from here, for direct calls as well as timed ones, so a change right
    // after this waits for the rest of the 16 ms.
    m_sinceRefresh.start();
    // The earlier of two starts: if the model changed from message 9 on and a cut came for message
    // 6, work begins at 6. The model has to be asked with the old revision, before the next line
    // moves it on.
    const qsizetype firstChanged
        = std::min(m_model->firstMessageChangedSince(m_shownRevision), m_cutFrom);
    m_shownRevision = m_model->messagesRevision();
    // The cut has been taken into account; the largest index means that none is waiting and lets
    // the model's answer win the next minimum.
    m_cutFrom = std::numeric_limits<qsizetype>::max();
    // Nothing new, unless the list got shorter: a session whose first page has not come (or
    // failed) shows none of the rows of the one before.
    if (firstChanged >= state.messages.size() && state.messages.size() == m_shownMessageCount)
        return;
    m_shownMessageCount = state.messages.size();
    // firstChanged counts messages while firstRow counts entries, and the two need not be equal.
    // The transcript is told where the changed entries begin so that it need not treat the whole
    // list as new.
    const qsizetype firstRow = m_rows->apply(state.messages, firstChanged);
    m_transcript->setEntries(m_rows->entries(), firstRow);
}
