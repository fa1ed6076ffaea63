#pragma once

#include "FeedbackCardModel.h"
#include "VorixUI/Controls/VorixCard.h"

#include <QtCore/qcontainerfwd.h>

class PanelButton;
class QPlainTextEdit;
class QVBoxLayout;
class VorixLabel;
class VorixLazyColumn;
class VorixSegmentedSelector;

// The dashboard's last card: write feedback to the people who run the service ("Submit") and read
// what was sent with its status and the team's reply ("My feedback"). The card's state and steps
// live in its FeedbackCardModel; this widget draws that state and forwards the user's input.
class FeedbackCard : public VorixCard
{
    Q_OBJECT
public:
    FeedbackCard(FeedbackCardModel::Submit submit, FeedbackCardModel::LoadHistory loadHistory,
        QWidget* parent = nullptr);

    FeedbackCardModel* model() const { return m_model; }
    QPlainTextEdit* editor() const { return m_editor; }
    PanelButton* sendButton() const { return m_send; }
    // The writes of the panel on their way: Send is busy while a feedback is, also one that
    // another copy of the card sent.
    void setWritesOnTheirWay(const QSet<QString>& writing);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshHistory();

    FeedbackCardModel* m_model = nullptr;
    VorixSegmentedSelector* m_tabs = nullptr;
    QWidget* m_submitPage = nullptr;
    QWidget* m_historyPage = nullptr;
    // The history's rows (only those in view are built), then what stands below or instead of
    // them: the refresh link, or the loading, failed or empty line.
    VorixLazyColumn* m_historyRows = nullptr;
    QVBoxLayout* m_historyRest = nullptr;
    QWidget* m_success = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    VorixLabel* m_count = nullptr;
    VorixLabel* m_formError = nullptr;
    PanelButton* m_send = nullptr;
    // What the history page shows now, so it is rebuilt only when that changes.
    QList<FeedbackItem> m_shownHistory;
    int m_shownHistoryStatus = -1;
    // The feedback the rows stand for (kept through a reload).
    QList<FeedbackItem> m_listedHistory;
};
