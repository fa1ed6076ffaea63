#pragma once

#include "Core/RightPanel/AttentionItemDisplay.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class AttentionDetailSheet;
class AttentionInteractionArea;
class AttentionReplies;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;

// What an attention view sends: (item, action, snooze minutes, option id(s), reply text).
using AttentionActionCallback = std::function<void(const AttentionItemDisplay&, AttentionAction,
    std::optional<qint64>, std::optional<QString>, std::optional<QString>)>;

// One attention item as a compact card answered in place: source symbol, title and a preview of
// the body; the option chips of its interaction type, a one-line reply with a send button and a
// menu to snooze, dismiss or view it in full. It never changes the item: every answer leaves
// through `onAction`, and the new state arrives with the next snapshot. With `replies` its reply
// line shows the item's one draft (every row of the item shows the same text), and while the
// item's answer is on its way its controls are busy and its line takes no typing.
class AttentionRow : public QWidget
{
    Q_OBJECT
public:
    AttentionRow(const AttentionItemDisplay& item, AttentionActionCallback onAction,
        QWidget* parent = nullptr);
    AttentionRow(const AttentionItemDisplay& item, AttentionActionCallback onAction,
        AttentionReplies* replies, QWidget* parent = nullptr);

    const AttentionItemDisplay& item() const { return m_item; }
    // A newer state of the same item (same feed id), shown in place: what is typed in the reply,
    // the ticked options and the keyboard focus stay.
    void setItem(const AttentionItemDisplay& item);
    void setOnAction(AttentionActionCallback onAction) { m_onAction = std::move(onAction); }
    QString inlineReply() const;
    QSet<QString> selectedOptionIDs() const { return m_selected; }
    bool canSendInlineReply() const;
    // Whether the row holds what the user did that only it keeps: ticked options, or reply text
    // when no shared draft holds it. A list keeps such a row while its item stays.
    bool holdsWhatTheUserDid() const;
    // Sends the reply and the ticked options, then clears both.
    void sendInlineReply();

    // Presents the item in full over the row (raises it when already open, also when an earlier
    // row of the same item opened it). The sheet belongs to the row's parent and follows the
    // item's newer states (AttentionDetailSheet::followItems).
    void openDetail();
    AttentionDetailSheet* detailSheet() const;

Q_SIGNALS:
    // The header, "Open & review" or "View full" asks for the item in full.
    void detailRequested(const AttentionItemDisplay& item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void nameForItem();
    // Shows what of `m_item` the row shows beyond the reply line.
    void showItem();
    void rebuildMenu();
    void rebuildChips();
    void refreshSendState();
    void showDraft();
    void showAnswering();
    void send(AttentionAction action, std::optional<qint64> minutes,
        std::optional<QString> optionId, std::optional<QString> reply);

    AttentionItemDisplay m_item;
    AttentionActionCallback m_onAction;
    QPointer<AttentionReplies> m_replies;
    QSet<QString> m_selected;
    bool m_isReplying = false;
    QAbstractButton* m_header = nullptr;
    QLabel* m_sourceIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QLabel* m_error = nullptr;
    QMenu* m_menu = nullptr;
    AttentionInteractionArea* m_area = nullptr;
    QList<QWidget*> m_chips;
    QLineEdit* m_reply = nullptr;
    QAbstractButton* m_send = nullptr;
    QAbstractButton* m_menuButton = nullptr;
    QPointer<AttentionDetailSheet> m_detail;
};
