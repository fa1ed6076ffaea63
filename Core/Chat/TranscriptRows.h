#pragma once

#include "Core/Chat/ChatTranscriptBuilder.h"
#include "Core/Chat/ChatTranscriptItem.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class TranscriptStore;

// The rows the chat pane shows for one transcript store (or for message lists handed to `apply`),
// brought up to date at most once per turn of the event loop. When only the last message changed
// (a streaming reply growing), only that message's rows are built again; when messages were
// added or changed in the last turn only (a message sent, a reply begun), only the rows from
// the turn's first message on. So a delta or a send costs the same in a long session as in a
// short one. Row identifiers are unique within the list.
class TranscriptRows : public QObject
{
    Q_OBJECT
public:
    explicit TranscriptRows(TranscriptStore* store = nullptr, QObject* parent = nullptr);

    TranscriptStore* store() const;
    void setStore(TranscriptStore* store);

    // The rows, brought up to date first when a change is waiting.
    const QList<ChatTranscriptEntry>& entries();
    // Applies what changed since the last update now (otherwise it runs on the next turn of the
    // event loop).
    void update();
    // Without a store: brings the rows up to date with `messages`, of which only those from
    // `firstChanged` on may differ from the list of the previous call (0: any of them; the count:
    // none). Returns the first row that may differ.
    qsizetype apply(const QList<ChatMessageDisplay>& messages, qsizetype firstChanged);

Q_SIGNALS:
    // Rows from `firstChangedRow` on may differ; rows before it are unchanged.
    void entriesChanged(qsizetype firstChangedRow);

private:
    // What decides where a message sits and which rows it makes, beside its growing content.
    struct Shape
    {
        QString id;
        int role = 0;
        bool isHidden = false;
        bool isStreaming = false;
        qint64 createdAt = 0;
        std::optional<QString> assistantTurnID;
        std::optional<QString> modelName;
        QMap<QString, QString> metadata;
        bool operator==(const Shape&) const = default;
    };

    void onMessagesChanged(qsizetype editedIndex);
    void schedule();
    static std::optional<Shape> lastShape(const QList<ChatMessageDisplay>& messages);

    QPointer<TranscriptStore> m_store;
    QMetaObject::Connection m_connection;
    QList<ChatTranscriptEntry> m_entries;
    ChatTranscriptBuilder::ResumePoint m_point;
    ChatTranscriptBuilder::ResumePoint m_turnPoint;
    std::optional<Shape> m_lastShape;
    // The first message changed since the last update (the count of messages then: none).
    qsizetype m_firstChanged = 0;
    // The messages the rows were last built for; -1 before the first build.
    qsizetype m_messageCount = -1;
    bool m_pending = true;
    bool m_scheduled = false;
};
