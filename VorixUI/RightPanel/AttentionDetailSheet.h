#pragma once

#include "AttentionRow.h"
#include "Core/L10n/RelativeTimeFormatter.h"
#include "VorixUI/Controls/VorixSheet.h"

#include <QSet>

class AttentionReplies;
class QAbstractButton;
class QMenu;
class PlainTextField;
class QVBoxLayout;
class VorixLabel;

// One attention item in full, with every way of answering it: its options as buttons (or one
// review button when it has none), a checkbox list with Submit for multi-select items, a reply
// composer for text replies, an optional note for the rest, snooze and dismiss in a menu and,
// once the backend's handler took the item up, its outcome with "Open in session" and "Retry".
// Every answer leaves through `onAction`; most close the sheet, the two outcome buttons do not.
// It lives beside the row that opened it, so a row rebuilt for a newer state of the item finds it
// again. setItem() shows a newer state of the same item and keeps what the user typed and ticked.
// With `replies` its reply is the item's one draft, the same text its rows show, and while the
// item's answer is on its way (given in a row or here) the sheet says so, its answers are busy
// and its text takes no typing. When the item leaves the list otherwise, the sheet closes: the
// keyboard rests on the list's place, which acts on no key, and the list says that the item is
// no longer waiting and shows what was typed (AttentionLeftNotice), unless the backend took the
// user's own answer.
class AttentionDetailSheet : public VorixSheet
{
    Q_OBJECT
public:
    AttentionDetailSheet(const AttentionItemDisplay& item, AttentionActionCallback onAction,
        QWidget* parent = nullptr, RelativeTimeFormatter time = {});
    AttentionDetailSheet(const AttentionItemDisplay& item, AttentionActionCallback onAction,
        AttentionReplies* replies, QWidget* parent = nullptr, RelativeTimeFormatter time = {});

    const AttentionItemDisplay& item() const { return m_item; }
    void setItem(const AttentionItemDisplay& item);

    // The shown sheet of the item `feedId` among the children of `owner`, if any.
    static AttentionDetailSheet* openFor(QWidget* owner, const QString& feedId);
    // Every shown sheet below `owner` takes its item's state from `items`; a sheet whose item is
    // no longer listed closes, unless its answer is on its way.
    static void followItems(QWidget* owner, const QList<AttentionItemDisplay>& items);

    QString replyText() const { return m_replyText; }
    QSet<QString> selectedOptionIDs() const { return m_selected; }
    bool canSubmitSelections() const;
    bool canSendReply() const;
    // The item's answer is on its way: the sheet's answers are busy until it ended.
    bool isAnswering() const;
    // The actions of the more menu, for the keyboard and tests.
    QMenu* moreMenu() const { return m_menu; }

    void submitSelections();
    void sendReply();
    // Asks the handler to try a failed item again; the sheet stays open and says that it is
    // running until the item's next state arrives.
    void retry();

private:
    void rebuild();
    // The item left the list: the sheet closes, the keyboard rests on the list's place, and the
    // list says so.
    void closeAsItemLeft();
    // The reply typed here is the item's draft now.
    void keepReply(const QString& text);
    void refreshState();
    void send(AttentionAction action, std::optional<qint64> minutes,
        std::optional<QString> optionId, std::optional<QString> reply);
    // Sends and closes the sheet.
    void answer(AttentionAction action, std::optional<qint64> minutes,
        std::optional<QString> optionId, std::optional<QString> reply);
    QWidget* buildHeader();
    QWidget* buildOutcome();
    QWidget* buildMeta();
    QWidget* buildAnswer();
    PlainTextField* buildEditor(const QString& placeholder, int fontSize, int minimumHeight);
    void rebuildMenu();

    AttentionItemDisplay m_item;
    AttentionActionCallback m_onAction;
    QPointer<AttentionReplies> m_replies;
    RelativeTimeFormatter m_time;
    QString m_replyText;
    bool m_isSending = false;
    bool m_showOptionalNote = false;
    bool m_retrying = false;
    bool m_retryAnswered = false;
    QSet<QString> m_selected;

    QVBoxLayout* m_content = nullptr;
    QMenu* m_menu = nullptr;
    // The button that opens `m_menu`; hidden while the item offers nothing in it.
    QWidget* m_more = nullptr;
    PlainTextField* m_editor = nullptr;
    QAbstractButton* m_submit = nullptr;
    QAbstractButton* m_sendReply = nullptr;
    QAbstractButton* m_noteToggle = nullptr;
    QWidget* m_noteBox = nullptr;
    QWidget* m_answeringNote = nullptr;
    // The buttons that answer the item, busy while its answer is on its way.
    QList<QAbstractButton*> m_answerButtons;
};
