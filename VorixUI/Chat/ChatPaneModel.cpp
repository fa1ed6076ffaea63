/*
 * Keeps the chat column's state and announces changes to it by signal. Apart from setTranscript
 * and setMessage, the setters drop an equal value without a signal. Changes to the messages also
 * raise a revision counter and are either logged or reset the log, from which
 * firstMessageChangedSince tells a reader where its rows stop being valid. Choices made in the
 * chooser go out through optional callbacks, and a chosen model is also written to the local
 * selection.
 */
#include "ChatPaneModel.h"

#include "Support/AsyncKit.h"

#include <algorithm>

ChatPaneModel::ChatPaneModel(QObject* parent)
    : QObject(parent)
{
}

namespace {
// Single-message changes remembered; a reader further behind builds everything again.
constexpr qsizetype changeLogLength = 256;
} // namespace

void ChatPaneModel::setTranscript(Transcript transcript)
{
    // Shared list data proves cheaply that no message changed, as when only a loading flag or the
    // error is pushed along with the model's own list; the revision and log then stay valid.
    if (!transcript.messages.isSharedWith(m_transcript.messages)) {
        ++m_revision;
        // Readers at an earlier revision now get 0, so the emptied log is not mistaken for
        // "nothing changed".
        m_logStart = m_revision;
        m_changeLog.clear();
    }
    m_transcript = std::move(transcript);
    Q_EMIT transcriptChanged();
}

void ChatPaneModel::setMessage(qsizetype index, const ChatMessageDisplay& message)
{
    QList<ChatMessageDisplay>& messages = m_transcript.messages;
    if (index < 0 || index > messages.size())
        return;
    if (index == messages.size())
        messages.append(message);
    else
        messages[index] = message;
    ++m_revision;
    if (m_changeLog.size() >= changeLogLength) {
        // The dropped entry's revision becomes the oldest one still answerable, since a reader
        // there has already seen that change. With revisions 1 to 256 logged, change 257 drops
        // entry 1: a reader at 1 is still served, one at 0 rebuilds everything.
        m_logStart = m_changeLog.first().first;
        m_changeLog.removeFirst();
    }
    m_changeLog.append({ m_revision, index });
    Q_EMIT transcriptChanged();
}

qsizetype ChatPaneModel::firstMessageChangedSince(quint64 revision) const
{
    if (revision < m_logStart)
        return 0;
    qsizetype first = m_transcript.messages.size();
    // Revisions rise along the log, so the walk from the end can stop at the first entry the
    // reader has seen. With (5, 3) and (6, 7) logged, a reader at 5 gets 7 and one at 4 gets 3.
    for (auto it = m_changeLog.crbegin(); it != m_changeLog.crend() && it->first > revision; ++it)
        first = std::min(first, it->second);
    return first;
}

void ChatPaneModel::setSession(
    std::optional<QString> selectedSessionID, std::optional<QString> identity)
{
    if (selectedSessionID == m_selectedSessionID && identity == m_sessionIdentity)
        return;
    // Both values are stored before the one signal, so a listener never sees a new selection with
    // the old identity.
    m_selectedSessionID = std::move(selectedSessionID);
    m_sessionIdentity = std::move(identity);
    Q_EMIT sessionChanged();
}

void ChatPaneModel::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT headerChanged();
}

void ChatPaneModel::setModelDisplayNames(const QMap<QString, QString>& names)
{
    if (names == m_modelDisplayNames)
        return;
    m_modelDisplayNames = names;
    // The revision does not move here, so a listener has to compare the names itself to notice
    // that rows need relabelling.
    Q_EMIT transcriptChanged();
}

void ChatPaneModel::setDraft(const QString& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    Q_EMIT composerChanged();
}

void ChatPaneModel::setPendingAttachments(const QList<ChatComposeAttachment>& attachments)
{
    if (attachments == m_pending)
        return;
    m_pending = attachments;
    Q_EMIT composerChanged();
}

void ChatPaneModel::setAttachmentError(const std::optional<QString>& error)
{
    if (error == m_attachmentError)
        return;
    m_attachmentError = error;
    Q_EMIT composerChanged();
}

void ChatPaneModel::setStreaming(bool streaming)
{
    if (streaming == m_streaming)
        return;
    m_streaming = streaming;
    Q_EMIT composerChanged();
}

void ChatPaneModel::setLocalSavingFailed(bool failed)
{
    if (failed == m_localSavingFailed)
        return;
    m_localSavingFailed = failed;
    Q_EMIT localSavingChanged();
}

void ChatPaneModel::setQueuedFollowUps(const QList<QueuedFollowUp>& followUps)
{
    if (followUps == m_queued)
        return;
    m_queued = followUps;
    Q_EMIT composerChanged();
}

void ChatPaneModel::requestComposerFocus() { Q_EMIT composerFocusRequested(); }

void ChatPaneModel::setModelSelection(const ModelSelectionState& selection)
{
    if (selection == m_modelSelection)
        return;
    m_modelSelection = selection;
    Q_EMIT modelSelectionChanged();
}

void ChatPaneModel::setViewer(bool authenticated, bool isStaff)
{
    if (authenticated == m_viewerAuthenticated && isStaff == m_viewerIsStaff)
        return;
    m_viewerAuthenticated = authenticated;
    m_viewerIsStaff = isStaff;
    Q_EMIT viewerChanged();
}

void ChatPaneModel::selectMainChatModel(const QString& modelID)
{
    if (onSelectMainChatModel) {
        // The task holds its own copy of the callback, so replacing the member does not affect a
        // choice already under way.
        auto persist = onSelectMainChatModel;
        Vorix::startDetached(
            this, [persist, modelID] { return persist(modelID); }, QStringLiteral("choose model"));
    }
    // Shown at once, without waiting for the choice to be stored.
    ModelSelectionState selection = m_modelSelection;
    selection.chooseModel(modelID);
    setModelSelection(selection);
}

void ChatPaneModel::selectPreset(const QString& presetID)
{
    if (presetID == ChatChooserPresetChip::customPresetID) {
        if (onTapCustomPreset)
            onTapCustomPreset();
        // The custom preset never reaches onSelectPreset, even when no settings callback is set.
        return;
    }
    if (onSelectPreset) {
        auto apply = onSelectPreset;
        Vorix::startDetached(
            this, [apply, presetID] { return apply(presetID); }, QStringLiteral("choose preset"));
    }
}

void ChatPaneModel::manageModels()
{
    if (onTapManageModels)
        onTapManageModels();
}
