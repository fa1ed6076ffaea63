#pragma once

#include <QElapsedTimer>
#include <QMap>

#include <array>
#include <limits>
#include <optional>
#include <QString>
#include <QWidget>

class ChatPaneModel;
class ComposerBar;
class QAbstractButton;
class QHBoxLayout;
class QTimer;
class TranscriptRows;
class TranscriptView;
class UnifiedModelMenuButton;
class VorixLabel;
class VorixStateNotice;

// The chat column between the session sidebar and the right panel: a header bar (session
// button, title, the model chooser's place, right panel button), a divider, the transcript with
// its loading row and notices, and the composer. The column owns no data: it shows its model and
// acts through the model's actions. Streamed deltas are gathered to one transcript update per
// frame; the first change after a quiet frame is shown at once. Only the rows of the messages
// that changed are built again.
class CenterChatView : public QWidget
{
    Q_OBJECT
public:
    CenterChatView(ChatPaneModel* model, bool compact, QWidget* parent = nullptr);

    TranscriptView* transcript() const { return m_transcript; }
    ComposerBar* composer() const { return m_composer; }
    VorixLabel* titleLabel() const { return m_title; }
    QAbstractButton* leadingButton() const { return m_leading; }
    QAbstractButton* rightPanelButton() const { return m_rightPanel; }
    // Whether the right panel is shown beside the chat: the panel button reads as pressed
    // while it is.
    void setRightPanelShown(bool shown);
    // The header's place for the model and preset chooser, after the title. The column puts its
    // own chooser there, fed from the model's selection state.
    void setModelChooser(QWidget* chooser);
    UnifiedModelMenuButton* modelMenu() const { return m_modelMenu; }

    QWidget* loadingRow() const { return m_loading; }
    VorixStateNotice* errorNotice() const { return m_errorNotice; }
    VorixStateNotice* deviceNotice() const { return m_deviceNotice; }
    VorixStateNotice* emptyNotice() const { return m_emptyNotice; }
    // Shown while drafts and unsent messages cannot be saved on this computer; a notification,
    // so a screen reader speaks it once as it appears.
    VorixStateNotice* savingNotice() const { return m_savingNotice; }
    // Says that the session shown was deleted elsewhere and, when there was any, that what was
    // typed in it went back to the composer unsent. The keyboard, if it was in the composer or
    // the transcript, rests on the notice, which presses nothing (VorixKeyboardPlace): keys
    // typed on go nowhere, not into the next session's composer. The notice goes once the
    // keyboard moves on from it, or the user opens another session.
    VorixStateNotice* deletedNotice() const { return m_deletedNotice; }

    // Applies the model's transcript now instead of at the next frame.
    void flushTranscript();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildHeader(QWidget* header);
    void refreshHeader();
    void refreshTranscript();
    void refreshSession();
    void refreshModelMenu();
    void refreshSaving();
    // `shown`: the deleted session was the one shown; otherwise its text joined this one's.
    void tellSessionDeleted(const QString& title, bool typedGivenBack, bool shown);
    void updateTexts();

    ChatPaneModel* m_model;
    bool m_compact;
    QHBoxLayout* m_headerLayout = nullptr;
    QAbstractButton* m_leading = nullptr;
    VorixLabel* m_title = nullptr;
    QWidget* m_chooser = nullptr;
    UnifiedModelMenuButton* m_modelMenu = nullptr;
    QAbstractButton* m_rightPanel = nullptr;
    QWidget* m_loading = nullptr;
    VorixLabel* m_loadingText = nullptr;
    VorixStateNotice* m_errorNotice = nullptr;
    VorixStateNotice* m_deviceNotice = nullptr;
    VorixStateNotice* m_emptyNotice = nullptr;
    VorixStateNotice* m_savingNotice = nullptr;
    VorixStateNotice* m_deletedNotice = nullptr;
    // What the deleted session's title was, for the notice's texts in another language.
    QString m_deletedTitle;
    bool m_deletedGivenBack = false;
    // The session shown once the deletion was done: the notice stays while it is.
    std::optional<std::optional<QString>> m_shownAfterDeletion;
    TranscriptView* m_transcript = nullptr;
    ComposerBar* m_composer = nullptr;
    QTimer* m_frame = nullptr;
    QElapsedTimer m_sinceRefresh;
    TranscriptRows* m_rows = nullptr;
    // The model's messages the rows were built for.
    quint64 m_shownRevision = 0;
    qsizetype m_shownMessageCount = -1;
    // The first message whose pieces came since the rows were last built.
    qsizetype m_cutFrom = std::numeric_limits<qsizetype>::max();
    bool m_contextSet = false;
    QMap<QString, QString> m_shownModelNames;
    // What the rows were last laid out for: the viewer and which sub-session actions exist.
    std::array<bool, 4> m_shownViewer {};
};
