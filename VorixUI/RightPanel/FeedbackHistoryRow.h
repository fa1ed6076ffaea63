#pragma once

#include "Core/RightPanel/FeedbackItem.h"

#include <QWidget>

// One feedback text the user sent: the text, its status badge, the team's reply when there is
// one, and when it was sent.
class FeedbackHistoryRow : public QWidget
{
    Q_OBJECT
public:
    explicit FeedbackHistoryRow(const FeedbackItem& item, QWidget* parent = nullptr);

    // The feedback the row shows.
    const FeedbackItem& item() const { return m_item; }

    // The date line's "{when}": medium date and short time, today and yesterday named in words.
    static QString dateText(const std::optional<QDateTime>& createdAt, const QDateTime& now);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FeedbackItem m_item;
};
