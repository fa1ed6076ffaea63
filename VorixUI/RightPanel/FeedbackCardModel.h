#pragma once

#include "Core/RightPanel/FeedbackItem.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// The feedback card's own state: the tab, the text being written, the send form's state and the
// loaded history, with the send and load steps. It awaits the two closures it is given and keeps
// their outcome. Main thread. Its coroutines re-check the model after every await, so a card that
// goes away while a send or load is in flight is simply not written to.
class FeedbackCardModel : public QObject
{
    Q_OBJECT
public:
    enum class Tab { submit, history };
    enum class FormStatus { idle, sending, success, errorTooShort, errorFailed };
    enum class HistoryStatus { idle, loading, loaded, error };

    using Submit = std::function<QCoro::Task<bool>(QString)>;
    // May throw the backend's error.
    using LoadHistory = std::function<QCoro::Task<QList<FeedbackItem>>()>;

    // An empty function stands for an absent closure.
    FeedbackCardModel(Submit submit, LoadHistory loadHistory, QObject* parent = nullptr);

    Tab activeTab() const { return m_activeTab; }
    const QString& content() const { return m_content; }
    FormStatus formStatus() const { return m_formStatus; }
    const QList<FeedbackItem>& history() const { return m_history; }
    HistoryStatus historyStatus() const { return m_historyStatus; }
    bool isSubmitDisabled() const;
    // Whether a feedback is on its way, sent from this card or from another copy of it.
    bool isSending() const { return m_formStatus == FormStatus::sending || m_sentElsewhere; }
    // A feedback another copy of the card sent is on its way (or no longer).
    void setSentElsewhere(bool sending);
    bool hasSubmit() const { return bool(m_submit); }

    // The user picked a tab; moving to the history loads it when needed.
    void selectTab(Tab tab);
    void setContent(const QString& content);

    QCoro::Task<void> submit();
    QCoro::Task<void> loadHistory(bool force);
    QCoro::Task<void> loadHistoryIfNeeded();

    // How long the success banner stays after the history reload (tests shorten it).
    void setSuccessHold(std::chrono::milliseconds hold) { m_successHold = hold; }

    // The limit the count shows beside the number; it only informs, nothing is cut or refused.
    static constexpr int maxCharacters = 5000;
    // User-perceived characters: a letter with combining marks or an emoji sequence counts once.
    static qsizetype characterCount(const QString& text);
    // Whether a text is too short to send (under two characters, trimmed): it reads no further
    // than that, so a long text costs no more at each key than a short one.
    static bool isTooShort(const QString& text);

Q_SIGNALS:
    void changed();

private:
    void setActiveTab(Tab tab);

    Submit m_submit;
    LoadHistory m_loadHistory;
    Tab m_activeTab = Tab::submit;
    QString m_content;
    FormStatus m_formStatus = FormStatus::idle;
    bool m_sentElsewhere = false;
    QList<FeedbackItem> m_history;
    HistoryStatus m_historyStatus = HistoryStatus::idle;
    std::chrono::milliseconds m_successHold { 1500 };
};
