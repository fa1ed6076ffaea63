#pragma once

#include "PasteboardReader.h"

#include "Core/Chat/QueuedFollowUp.h"
#include "Core/LocalAgent/ChatComposeAttachment.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AttachmentChip;
class ChatPaneModel;
class ComposerTextInput;
class QAbstractButton;
class QHBoxLayout;
class QLayout;
class QMenu;
class QMimeData;
class QScrollArea;
class QShortcut;
class VorixLabel;

// The bottom of the chat column, where the user writes, attaches images and sends or stops a
// streamed reply: the queued follow-ups of the selected session, the attachment error, the pending
// images as chips, and the input band (attach menu, text input, send or stop button).
//
// Images come from a screen capture (menu or Ctrl+Shift+S), the clipboard (menu, or an image
// paste in the input) and drops of image data or image files on the bar. Every image is decoded
// and re-encoded off the GUI thread. The bar reads and writes only the composer part of the
// model, and acts through its actions.
class ComposerBar : public QWidget
{
    Q_OBJECT
public:
    ComposerBar(ChatPaneModel* model, bool compact, QWidget* parent = nullptr);

    void setCompact(bool compact);
    ComposerTextInput* input() const { return m_input; }
    QAbstractButton* sendButton() const { return m_send; }
    QAbstractButton* attachButton() const { return m_attach; }
    QMenu* attachMenu() const { return m_menu; }
    QList<AttachmentChip*> attachmentChips() const;
    QList<QWidget*> queuedChips() const;
    VorixLabel* errorLabel() const { return m_error; }
    // "Capturing the screen…" while a capture runs.
    VorixLabel* captureStatus() const { return m_captureStatus; }
    bool captureInFlight() const { return m_captureInFlight; }

    // The draft (trimmed) or an image, and no reply streaming.
    bool canSend() const;
    void send();
    void stopStreaming();
    void captureScreen();
    void pasteFromClipboard();
    // Starts decoding every image item of a drop; returns at once.
    void handleDrop(const QMimeData* data);
    void appendAttachment(const ChatComposeAttachment& attachment);
    void removeAttachment(const QUuid& id);
    void cancelQueuedFollowUp(int index);

    // The text shown for a queued follow-up: its trimmed body, else "[image]" when it carries
    // images, else nothing.
    static QString queuedPreview(const QString& body, bool hasAttachments);

Q_SIGNALS:
    // The user sent a message (or queued it behind the streaming reply).
    void sent();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void rebuildQueued();
    void rebuildAttachments();
    void updateTexts();
    bool takeImagePaste();
    void appendDecoded(QList<PasteboardReader::Candidate> candidates,
        ChatComposeAttachment::Kind kind, bool reportNothing, QString textFallback = {});

    QPointer<ChatPaneModel> m_model;
    bool m_compact = false;
    bool m_captureInFlight = false;
    QWidget* m_queuedRow = nullptr;
    QLayout* m_queuedLayout = nullptr;
    QScrollArea* m_queuedArea = nullptr;
    VorixLabel* m_error = nullptr;
    VorixLabel* m_captureStatus = nullptr;
    QWidget* m_attachmentsRow = nullptr;
    QHBoxLayout* m_attachmentsLayout = nullptr;
    QScrollArea* m_attachmentsArea = nullptr;
    QWidget* m_band = nullptr;
    QAbstractButton* m_attach = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_captureAction = nullptr;
    QAction* m_pasteAction = nullptr;
    ComposerTextInput* m_input = nullptr;
    QAbstractButton* m_send = nullptr;
    QShortcut* m_captureShortcut = nullptr;
    QList<QUuid> m_shownAttachments;
    QList<QueuedFollowUp> m_shownQueued;
    QList<QWidget*> m_queuedChips;
    QList<AttachmentChip*> m_chips;
};
